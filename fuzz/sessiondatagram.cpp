// Datagrams as they arrive from the network, through the transport into
// the peer layer: the transport's checks and record splitting, a peer's
// envelope reader, acknowledgements, reordering, fragment reassembly,
// decompression and the message factory, a local host peer's
// introductions, and the relay receive path.
//
// Input: a series of items, each u8 path | u16 length | length bytes, where
// path % 3 is 0 for a datagram from the known peer's address, 1 for one from
// an address nobody holds, 2 for a packet handed over by the relay. Items
// share one set of peers, so the fuzzer can build up reliability state
// across them. Nothing may crash, read past a packet or leak session memory.
//
// The transport draws its tokens and cookie secret from a fixed series
// (kSeed), and the route to the known peer completes its handshake with the
// cookie kKnownCookie before the first item, so inputs can carry the token
// pair of that route (receiver's token: the first 8 bytes of the series;
// sender's: kKnownCookie) and valid cookies for the unknown address (the
// secret: the next 32 bytes of the series). The seeds do both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/session/Peer.h"
#include "corvex/internal/session/TransportMemory.h"

using namespace Corvex;

namespace {

const Address kKnown(0x0A000001, 6112);
const Address kUnknown(0x0A000009, 6112);
const Address kHere(0x0A000002, 6112);
constexpr uint64_t kSeed = 0x5EED;
constexpr uint64_t kKnownCookie = 0x1122334455667788ull;

class FuzzSession final : public PeerSessionLink {
public:
    explicit FuzzSession(Transport& transport) : m_transport(transport) {}
    Transport* GetPeerTransport() override { return &m_transport; }
    ILobbyRelay* GetPeerRelay() override { return nullptr; }
    bool UsesRelay() override { return false; }
    Peer* GetLocalPeer() override { return local; }
    int64_t GetSessionId() override { return 77; }
    void CheckAddressSuccess(const Address&) override {}
    Peer* local = nullptr;

private:
    Transport& m_transport;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool heapReady = [] {
        SetSessionMemoryAccessor(OwningPtr<MemoryAccessor>(new StandardMemoryAccessor));
        return true;
    }();
    (void)heapReady;
    const int32_t blocksBefore = GetSessionAllocationCount();
    {
        TestClock clock;
        MemoryNetwork network;
        MemoryTransport transport(network, kHere);
        transport.SetRandomSeed(kSeed);
        network.Record(true);
        FuzzSession session(transport);
        auto local = std::make_unique<Peer>(&session);
        local->SetId(2);
        local->SetHost(true);
        local->SetLocal(true);
        session.local = local.get();
        auto remote = std::make_unique<Peer>(&session);
        remote->SetId(1);
        Peer::AcceptRoute(remote.get(), 0, MakeAddress(kKnown.GetHost(), kKnown.GetPort()));
        // The known peer answers the route's hello.
        transport.Flush();
        for (const MemoryNetwork::SentDatagram& sent : network.TakeRecorded()) {
            if (sent.bytes.size() != Transport::kHandshakeSize || sent.bytes[2] != Transport::kHello) continue;
            uint8_t challenge[Transport::kHandshakeSize] = {Transport::kHandshakeType, Transport::kVersion,
                                                            Transport::kChallenge};
            for (int i = 0; i < 8; ++i) challenge[3 + i] = static_cast<uint8_t>(kKnownCookie >> (8 * i));
            std::memcpy(challenge + 11, sent.bytes.data() + 3, 8);
            network.Inject(kKnown, kHere, challenge, sizeof(challenge));
        }
        network.Record(false);
        transport.ReceivePackets();

        size_t offset = 0;
        while (size - offset >= 3) {
            const uint8_t path = data[offset] % 3;
            const uint32_t length = uint32_t(data[offset + 1]) | (uint32_t(data[offset + 2]) << 8);
            offset += 3;
            if (length > size - offset) break;
            const uint8_t* bytes = data + offset;
            offset += length;
            if (path == 2) {
                DefaultPacketAllocator allocator;
                shared_ptr<Packet> packet = allocator.AllocatePacket();
                if (packet && packet->Write(0, bytes, length)) remote->ReceiveFromRelay(packet);
            } else {
                network.Inject(path == 0 ? kKnown : kUnknown, kHere, bytes, length);
                transport.ReceivePackets();
            }
            remote->Upkeep(nullptr);
            local->Upkeep(nullptr);
            clock.Advance(50);
            for (const auto& message : remote->GetReceivedMessages()) message->GetDebugText();
            remote->ReleaseReceivedMessages();
            local->ClearIntroductions();
        }
        remote->LogStatus();
        transport.Shutdown();
        remote.reset();
        local.reset();
    }
    if (GetSessionAllocationCount() != blocksBefore) std::abort();
    return 0;
}
