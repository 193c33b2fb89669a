#include "corvex/internal/session/PlatformAssistant.h"

#include "corvex/internal/session/Transport.h"

namespace Corvex {

bool PlatformAssistant::AllowHost(const basic_string<char>& addressText)
{
    return addressText.IsEmpty();
}

bool PlatformAssistant::PrepareConnect(Peer*, Peer*, const NetworkArray<shared_ptr<Address>>&,
                                       shared_ptr<Address>& localRoute, shared_ptr<Address>&)
{
    if (m_transport == nullptr) return false;
    shared_ptr<Address> own = m_transport->GetOwnAddress();
    if (!own) return false;
    basic_string<char> text;
    own->ToString(text);
    localRoute = m_transport->GetAddressFromText(text.c_str());
    return true;
}

void PlatformAssistant::Notify(const basic_string<char>&) {}

} // namespace Corvex
