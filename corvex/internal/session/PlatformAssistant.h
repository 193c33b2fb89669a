#pragma once
// Corvex::PlatformAssistant: the platform's say in hosting and joining. The
// defaults: hosting is allowed only without a host address text (the
// session hosts on this machine's own transport), joining routes the local
// peer over the transport's own address, and notices go nowhere.
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {

class Peer;
class Transport;

class PlatformAssistant : public SessionMemoryPool {
public:
    // `transport` may be null (the session manager has none); not owned.
    explicit PlatformAssistant(Transport* transport) : m_transport(transport) {}
    PlatformAssistant(const PlatformAssistant&) = delete;
    PlatformAssistant& operator=(const PlatformAssistant&) = delete;
    virtual ~PlatformAssistant() = default;

    // May this machine host at `addressText`? Default: only with an empty text.
    virtual bool AllowHost(const basic_string<char>& addressText);
    // Readies a join of `hostPeer` at `addresses`: fills the address the
    // local peer's route takes (`localRoute`) and may fill a second one.
    // Default: the transport's own address as the first host address sees
    // it (Transport::GetOwnAddressFor); false without a transport.
    virtual bool PrepareConnect(Peer* hostPeer, Peer* localPeer, const NetworkArray<shared_ptr<Address>>& addresses,
                                shared_ptr<Address>& localRoute, shared_ptr<Address>& secondAddress);
    // Told the address text the session forgets on a reset. Default: nothing.
    virtual void Notify(const basic_string<char>& addressText);

    Transport* GetTransport() const { return m_transport; }

private:
    Transport* m_transport;
};

} // namespace Corvex
