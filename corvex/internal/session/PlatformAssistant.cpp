/*
 * Supplies the default platform answers for hosting and joining; only joining does any work,
 * turning the transport's own address into the local peer's route.
 */
#include "corvex/internal/session/PlatformAssistant.h"

#include "corvex/internal/session/Transport.h"

namespace Corvex {

bool PlatformAssistant::AllowHost(const basic_string<char>& addressText)
{
    return addressText.IsEmpty();
}

bool PlatformAssistant::PrepareConnect(Peer*, Peer*, const NetworkArray<shared_ptr<Address>>& addresses,
                                       shared_ptr<Address>& localRoute, shared_ptr<Address>&)
{
    if (m_transport == nullptr) return false;
    // The address the host sees us at: loopback when joining a host on this
    // machine through loopback.
    const Address* host = nullptr;
    // Stops at the first non-null entry. With an empty list, or only null entries, `host` stays
    // null and the transport's general own address is used.
    for (uint32_t i = 0; i < addresses.Count() && host == nullptr; ++i) host = addresses[i].get();
    shared_ptr<Address> own = host != nullptr ? m_transport->GetOwnAddressFor(*host) : m_transport->GetOwnAddress();
    if (!own) return false;
    basic_string<char> text;
    own->ToString(text);
    localRoute = m_transport->GetAddressFromText(text.c_str());
    return true;
}

void PlatformAssistant::Notify(const basic_string<char>&) {}

} // namespace Corvex
