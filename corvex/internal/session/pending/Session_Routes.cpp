// Stand-in until address checks, route checks and proxying land
// (Session_Routes.cpp): peers reach each other over the routes that joining
// opens (host and client) and through the host; nothing is probed.
#include "corvex/internal/session/Session.h"

namespace Corvex {

void Session::CheckAddress(const shared_ptr<Address>&) {}
void Session::CheckAddressSuccess(const Address&) {}
void Session::ProcessCheckAddressList() {}

void Session::ProcessOutgoingProxyMessages()
{
    if (m_proxyManager) m_proxyManager->Clear();
}

void Session::ProcessRouteCheckIntroduction(const Peer::NewConnectionMessage&, const char*) {}
void Session::SendRouteCheck(Peer*, uint16_t) {}
void Session::ProcessProxyMessage(Peer*, const SessionMessage::ProxyMessage&) {}

} // namespace Corvex
