// Address checks (probing candidate addresses of new peers), route checks
// among the local peer's introductions, and proxying: the host passes
// messages between clients that cannot reach each other directly.
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/Packet.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/SessionRouteRules.h"

namespace Corvex {

// Only records the address; ProcessCheckAddressList sends the probes later. The time is wall-clock
// seconds, the clock that pass also hands to AddressChecks::Pass, so both must keep using the same
// one for their times to compare.
void Session::CheckAddress(const shared_ptr<Address>& address)
{
    AddressChecks::Add(m_addressChecks, address, GetWallSeconds());
}

void Session::CheckAddressSuccess(const Address& address)
{
    AddressChecks::Succeeded(m_addressChecks, address);
}

// Probes go out through the local peer, so without one the pass does nothing and the list waits.
// The lambda captures the peer pointer alone and does not reach back into the session.
void Session::ProcessCheckAddressList()
{
    if (m_localPeer == nullptr) return;
    Peer* local = m_localPeer;
    AddressChecks::Pass(m_addressChecks, m_lastAddressCheckRun, GetWallSeconds(),
                        [local](const Address& address) { local->ProbeAddress(address); });
}

// Collects what waits in the proxy manager and sends it to the host, which passes it on in
// ProcessProxyMessage. Waiting messages are cleared, not kept, when there is no host to carry them
// or when this side is the host.
void Session::ProcessOutgoingProxyMessages()
{
    if (!m_proxyManager) return;
    Peer* host = GetHostPeer();
    if (host == nullptr) {
        NetworkLog("Session::ProcessOutgoingProxyMessages hostPeer is null, why?");
        m_proxyManager->Clear();
        return;
    }
    if (host == m_localPeer) {
        // The host reaches everybody itself; nothing goes through it to itself.
        m_proxyManager->Clear();
        return;
    }
    NetworkArray<shared_ptr<SessionMessage::ProxyMessage>> ready;
    // The host's payload limit applies here, not the final receiver's, because the packed message
    // travels over the connection to the host. The source id is 0 when there is no local peer.
    m_proxyManager->GetProxyMessages(host->GetLargestPayload(), m_localPeer != nullptr ? m_localPeer->GetId() : 0,
                                     ready);
    for (const shared_ptr<SessionMessage::ProxyMessage>& message : ready) {
        if (message) host->SendProxy(*message);
    }
}

// Gathers facts, lets JudgeRouteCheck decide, and only then changes anything: first the route is
// adopted, then an answer may go back. The three ignore verdicts return before the peer is
// touched.
void Session::ProcessRouteCheckIntroduction(const Peer::NewConnectionMessage& introduction, const char* addressText)
{
    // The type test is what makes the static_cast below valid, so it has to stay in front of it.
    if (!introduction.message || introduction.message->type != SessionMessage::kRouteCheck) return;
    const auto& check = static_cast<const SessionMessage::RouteCheckMessage&>(*introduction.message);
    const char* where = addressText != nullptr ? addressText : "noaddr/relay";
    Peer* peer = FindPeer(check.peerId);
    const shared_ptr<Address>& from = introduction.details.address;
    RouteCheckFacts facts;
    facts.sameSession = check.sessionId == m_sessionId;
    facts.peerExists = peer != nullptr;
    // A route check names its peer itself. Only an address the peer is
    // known at (its join's, its validated list, the host we connected to)
    // may become its route: anyone else's would speak for it from then on.
    facts.addressKnown = peer != nullptr && from && peer->IsKnownAddress(*from);
    // Counted wide: a hostile count of 65535 must not wrap round to an answer.
    facts.answerCount = uint32_t(check.relayCount) + 1;
    facts.relayLimit = Peer::kRouteCheckRelayLimit;
    const RouteCheckVerdict verdict = JudgeRouteCheck(facts);
    switch (verdict) {
    case RouteCheckVerdict::IgnoreOtherSession:
        BudgetLog(m_routeCheckLog,
                  "Session::ProcessPeerIntroductionMessages - ignoring RouteCheck for SID=%I64X, my SID=%I64X",
                  check.sessionId, m_sessionId);
        return;
    case RouteCheckVerdict::IgnoreUnknownPeer:
        BudgetLog(m_routeCheckLog,
                  "Session::ProcessPeerIntroductionMessages ignoring RouteCheck for non-existent Peer %u @ %s",
                  unsigned(check.peerId), where);
        return;
    case RouteCheckVerdict::IgnoreUnknownAddress:
        BudgetLog(m_routeCheckLog,
                  "Session::ProcessPeerIntroductionMessages ignoring RouteCheck for Peer %u from unknown address %s",
                  unsigned(check.peerId), where);
        return;
    case RouteCheckVerdict::AcceptAndAnswer:
    case RouteCheckVerdict::AcceptAtRelayLimit: break;
    }
    NetworkLog("Session::PeerIntroduction - Got routecheck for existing Peer %u, from address %s",
               unsigned(check.peerId), where);
    // The route is adopted before the relay limit is looked at: reaching the limit stops the
    // answer, not the route. The peer is not tested for null again, so the accepting verdicts must
    // imply that it exists.
    Peer::AcceptRoute(peer, introduction.connectionId, from);
    const auto answer = static_cast<unsigned short>(facts.answerCount);
    if (verdict == RouteCheckVerdict::AcceptAtRelayLimit) {
        NetworkLog("Session::ProcessPeerIntroductionMessages ignoring RouteCheck response #%hu to Peer %u @ %s (relay "
                   "limit reached)",
                   answer, unsigned(check.peerId), where);
        return;
    }
    NetworkLog("Session::ProcessPeerIntroductionMessages sending RouteCheck response #%hu to Peer %u @ %s", answer,
               unsigned(check.peerId), where);
    // Each answer carries the received count plus one: a check with relayCount 2 is answered with
    // 3. The far side treats that answer the same way, so the exchange of checks ends when the
    // count reaches the limit.
    SendRouteCheck(peer, static_cast<uint16_t>(facts.answerCount));
}

// The message carries the local peer's own id, because the receiver looks up the sender by that id
// and compares the session id with its own before it accepts the route.
void Session::SendRouteCheck(Peer* peer, uint16_t relayCount)
{
    if (peer == nullptr || m_localPeer == nullptr) return;
    SessionMessage::RouteCheckMessage check;
    check.sessionId = m_sessionId;
    check.peerId = m_localPeer->GetId();
    check.relayCount = relayCount;
    Peer::Send(true, peer, check, true, true, true, m_proxyManager.Get(), 0);
}

// Judges each enclosed info separately, so one message can be delivered, forwarded and dropped in
// parts. If the infos cannot be unpacked, none of them is handled.
void Session::ProcessProxyMessage(Peer* sender, const SessionMessage::ProxyMessage& message)
{
    if (sender == nullptr) return;
    DefaultPacketAllocator allocator;
    NetworkArray<SessionMessage::ProxyMessage::ProxyInfo> infos;
    if (!message.GetProxyInfos(infos, allocator)) return;
    const unsigned sourceId = message.sourcePeer;
    const unsigned senderId = sender->GetId();
    const bool weAreHost = m_localPeer != nullptr && m_localPeer->IsHost();
    for (const SessionMessage::ProxyMessage::ProxyInfo& info : infos) {
        const unsigned destinationId = info.peerId;
        // Both peers are looked up again for each info, so no pointer from one turn is used in the
        // next.
        Peer* source = FindPeer(message.sourcePeer);
        Peer* destination = FindPeer(info.peerId);
        ProxyFacts facts;
        facts.sourceExists = source != nullptr;
        // The sender is not null here, so an unknown source, which is null, cannot pass as the
        // sender.
        facts.sourceIsSender = source == sender;
        facts.sourceIsHost = source != nullptr && source->IsHost();
        facts.senderIsHost = sender->IsHost();
        facts.senderIsLocal = sender == m_localPeer;
        facts.destinationIsLocal = m_localPeer != nullptr && info.peerId == m_localPeer->GetId();
        facts.destinationExists = destination != nullptr;
        facts.relayHeld = static_cast<bool>(m_relay);
        facts.weAreHost = weAreHost;
        switch (JudgeProxyInfo(facts)) {
        case ProxyVerdict::DropUnknownSource:
            NetworkLog("Session::ProcessPeerMessages dropping PROXY message from unknown peerID %u via peerID %u for "
                       "peerID %u",
                       sourceId, senderId, destinationId);
            break;
        case ProxyVerdict::DropSelfProxy:
            NetworkLog("Session::ProcessPeerMessages dropping PROXY message (self proxy attempt) from peerID %u via "
                       "peerID %u for peerID %u",
                       sourceId, senderId, destinationId);
            break;
        case ProxyVerdict::DropClaimedHost:
            NetworkLog("Session::ProcessPeerMessages dropping PROXY message (claimed source is host) from peerID %u "
                       "via peerID %u for peerID %u",
                       sourceId, senderId, destinationId);
            break;
        case ProxyVerdict::DropSpoofedSource:
            NetworkLog("Session::ProcessPeerMessages dropping PROXY message (claimed source is not the sender) from "
                       "peerID %u via peerID %u for peerID %u",
                       sourceId, senderId, destinationId);
            break;
        case ProxyVerdict::DropNotHost:
            NetworkLog("Session::ProcessPeerMessages dropping PROXY message from peerID %u via peerID %u for peer %u "
                       "(we're not host)",
                       sourceId, senderId, destinationId);
            break;
        case ProxyVerdict::DropUnknownDestination:
            NetworkLog("Session::ProcessPeerMessages dropping PROXY message from peerID %u via peerID %u for peerID "
                       "%u (unknown dst)",
                       sourceId, senderId, destinationId);
            break;
        // The enclosed message is written into a packet of its own and queued on the source peer,
        // not on the sender. A message from peer 3 that came through host 1 thus counts as peer
        // 3's. A failed step skips only this info, since the break leaves the switch and not the
        // loop.
        case ProxyVerdict::Deliver: {
            if (!info.message) break;
            shared_ptr<Packet> packet = allocator.AllocatePacket();
            if (!packet || !info.message->Write(packet)) break;
            source->QueueProxiedPacket(packet);
            break;
        }
        // Builds a new message around this one info and keeps the original source id, since the
        // receiver sees the host as the sender. If peer 2 encloses infos for peers 3 and 4, the
        // host sends two messages, both naming peer 2 as source.
        case ProxyVerdict::Forward: {
            SessionMessage::ProxyMessage forward;
            forward.sourcePeer = message.sourcePeer;
            if (forward.AddProxyInfo(info)) destination->SendProxy(forward);
            break;
        }
        }
    }
}

} // namespace Corvex
