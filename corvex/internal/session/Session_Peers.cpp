// The session's peer list: ids, the join handshake on the host and the
// clients, leaving, and the per-tick poll that hands every received message
// to its handler.

#include <cinttypes>
#include <cstring>
#include <utility>

#include "Engine/Plat/System.h"
#include "corvex/internal/core/NetworkClock.h"
#include "Engine/Debug/LogText.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/KeptArray.h"
#include "corvex/internal/session/Session.h"

namespace Corvex {

namespace {

// Two empty arrays count as equal. The count is tested before memcmp because memcmp needs valid
// pointers even for a length of zero, and an empty array may have no block to point at.
bool SameBytes(const NetworkArray<uint8_t>& a, const NetworkArray<uint8_t>& b)
{
    return a.Count() == b.Count() && (a.Count() == 0 || std::memcmp(a.begin(), b.begin(), a.Count()) == 0);
}

uint32_t RandomWord()
{
    uint32_t value = 0;
    if (!Plat::System::GetCryptoRandom(&value, sizeof(value))) {
        value = static_cast<uint32_t>(GetTimeMS() * 2654435761u);
    }
    return value;
}

} // namespace

// --- ids and look-ups ----------------------------------------------------------

uint8_t Session::GetNextPeerID()
{
    // The search goes round the 8-bit ids from the last one handed out, so an id just freed is not
    // reused at once. With m_lastPeerId at 254 and peers 1 and 255 present, it passes 255 (taken),
    // 0 (means "no id") and 1 (taken), and returns 2.
    const uint8_t start = m_lastPeerId;
    for (;;) {
        m_lastPeerId = static_cast<uint8_t>(m_lastPeerId + 1);
        // Back at the start after a full circle, with m_lastPeerId as it was on entry. The start
        // value itself is not tried. The caller must take the 0 as a failure, not as an id.
        if (m_lastPeerId == start) {
            NetworkLog("Session::GetNextPeerID() - out of address space");
            return 0;
        }
        if (m_lastPeerId != 0 && FindPeer(m_lastPeerId) == nullptr) return m_lastPeerId;
    }
}

// Makes the peer that stands for this machine. It starts pending and gets no id here: on a client,
// HandleAddPeer fills the id in when the host's message with localFlag set arrives.
void Session::CreateLocalPeer(bool host, const NetworkArray<uint8_t>& customData)
{
    Peer* peer = new Peer(this);
    peer->SetPending(true);
    m_localPeer = peer;
    // Held in 64 bits so that the shift by 32 keeps every bit: a high word of 1 and a low word of
    // 2 give the uid 0x100000002.
    const uint64_t high = RandomWord();
    const uint64_t low = RandomWord();
    peer->SetUid(high << 32 | low);
    peer->SetLocal(true);
    peer->SetHost(host);
    peer->GetCustomData() = customData;
}

// Pending and dying peers are found too, so callers that need a live peer must check for
// themselves. Peers still waiting for an id share the id 0, and a search for 0 gives the first of
// them.
Peer* Session::FindPeer(uint8_t id) const
{
    for (Peer* peer : m_peers) {
        if (peer->GetId() == id) return peer;
    }
    return nullptr;
}

Peer* Session::GetHostPeer() const
{
    for (Peer* peer : m_peers) {
        if (peer->IsHost()) return peer;
    }
    return nullptr;
}

// The uid has to match in either pass; an address alone finds nobody. The first pass prefers the
// peer that also has a route to this address, and the second settles for the uid, which covers a
// null address and a peer reached by a new route.
Peer* Session::FindPeerByAddress(const Address* address, uint64_t uid) const
{
    if (address != nullptr) {
        for (Peer* peer : m_peers) {
            if (peer->GetUid() != uid) continue;
            for (uint32_t i = 0; i < peer->GetRouteCount(); ++i) {
                const shared_ptr<Address>& route = peer->GetRoute(i)->GetAddress();
                if (route && *route == *address) return peer;
            }
        }
    }
    for (Peer* peer : m_peers) {
        if (peer->GetUid() == uid) return peer;
    }
    return nullptr;
}

// Ends the pending state, after which broadcasts and the live pass of the poll include the peer.
// Returns null when the id is no longer in the list, for example because a migration destroyed the
// peer in between.
Peer* Session::AcceptPendingPeer(uint8_t id)
{
    Peer* peer = FindPeer(id);
    if (peer != nullptr) peer->SetPending(false);
    return peer;
}

// Copies the values, so an event can still describe a peer that has since been deleted. A null
// peer gives the default info; SelectNewSessionHost relies on this when there was no old host.
SessionPeerInfo Session::MakePeerInfo(const Peer* peer)
{
    SessionPeerInfo info;
    if (peer != nullptr) {
        info.id = peer->GetId();
        info.local = peer->IsLocal();
        info.host = peer->IsHost();
        info.uid = peer->GetUid();
    }
    return info;
}

// --- control messages ------------------------------------------------------------

void Session::SendAddPeer(Peer* described, Peer* target)
{
    if (described == nullptr || target == nullptr) return;
    SessionMessage::AddPeerMessage add;
    add.peerId = described->GetId();
    add.customData = described->GetCustomData();
    add.addresses = described->GetAddressListText();
    add.peerUid = described->GetUid();
    Peer* host = GetHostPeer();
    // The two flags let a receiver recognise peers whose ids it does not know yet. When host 1
    // writes to joiner 3, the message about 1 has hostFlag 1, the one about 3 has localFlag 1, and
    // the one about peer 2 has neither.
    add.hostFlag = host != nullptr && described->GetId() == host->GetId() ? 1 : 0;
    add.localFlag = described->GetId() == target->GetId() ? 1 : 0;
    Peer::Send(true, target, add, false, false, false, m_proxyManager.Get(), 0);
}

// Goes out through BroadcastControlMessage, which skips dying peers. To tell the removed peer as
// well, call this before SchedulePeerRemove marks it.
void Session::SendRemovePeer(uint8_t peerId, int32_t code, const char* text)
{
    SessionMessage::RemovePeerMessage remove;
    remove.peerId = peerId;
    remove.reason = code;
    remove.reasonText = text != nullptr ? text : "";
    BroadcastControlMessage(remove);
}

void Session::SendDropout(int32_t code, const char* text)
{
    SessionMessage::DropoutPeerMessage dropout;
    dropout.peerId = m_localPeer != nullptr ? m_localPeer->GetId() : 0;
    dropout.reason = code;
    dropout.reasonText = text != nullptr ? text : "";
    BroadcastControlMessage(dropout);
}

void Session::BroadcastControlMessage(SessionMessage::Message& message)
{
    for (Peer* peer : m_peers) {
        if (peer->IsPending() || peer->IsDying() || peer == m_localPeer) continue;
        Peer::Send(true, peer, message, false, false, false, m_proxyManager.Get(), 0);
    }
}

// Says goodbye to the listed peers by id, without the pending and dying checks of
// BroadcastControlMessage. Ids that have left the list meanwhile are skipped.
void Session::SendDepartureOutsideWindow(const NetworkArray<uint8_t>& peerIds, int32_t code, const char* text)
{
    if (m_localPeer == nullptr || peerIds.Count() == 0) return;
    SessionMessage::RemovePeerMessage remove;
    SessionMessage::DropoutPeerMessage dropout;
    SessionMessage::Message* notice = &dropout;
    // The kind of notice has to fit the role: HandleDropout ignores a dropout from the host, while
    // a host's removal of its own id reaches SchedulePeerRemove at the receiver and starts the
    // migration there.
    if (m_localPeer->IsHost()) notice = &remove;
    remove.peerId = dropout.peerId = m_localPeer->GetId();
    remove.reason = dropout.reason = code;
    remove.reasonText = dropout.reasonText = text != nullptr ? text : "";
    for (uint8_t id : peerIds) {
        Peer* peer = FindPeer(id);
        if (peer == nullptr) continue;
        // Unreliable and unordered: delivered on arrival whatever waits on
        // the series. Twice, as the reliable notice goes, against one loss.
        for (int i = 0; i < 2; ++i) Peer::Send(true, peer, *notice, true, true, false, m_proxyManager.Get(), 0);
    }
}

// --- removal -------------------------------------------------------------------

void Session::SchedulePeerRemove(uint8_t peerId, int32_t code, const char* text)
{
    // Marks the peer and tells the owner, but does not delete it, so callers further up may go on
    // using the pointer. The dying check makes a repeated call harmless: one disconnection event
    // per peer, however many notices arrive.
    Peer* peer = FindPeer(peerId);
    if (peer == nullptr || peer->IsDying()) return;
    auto* event = new PeerDisconnectionEvent(m_sessionId);
    event->reason = SessionOperationInfo(code, text);
    event->peer = MakePeerInfo(peer);
    event->customData = peer->GetCustomData();
    QueueEvent(event);
    peer->SetDying(true);
    // A vote from a peer that is leaving must not count in a migration already under way. Erase
    // shifts the array under the loop, so the loop has to end right after it.
    for (MigrationVote& vote : m_votes) {
        if (vote.sender == peerId) {
            m_votes.Erase(&vote, &vote + 1);
            break;
        }
    }
    // Comes after SetDying, so the snapshots taken for the vote already show the old host as
    // dying. BeginMigration does nothing if a migration is already running. The local peer is left
    // out, since a host that leaves does not elect its own successor.
    if (peer->IsHost() && peer != m_localPeer) BeginMigration();
    // The reason can be a peer's own text (its dropout, the host's removal).
    NetworkLog("Session::SchedulePeerRemove - Scheduling peerID: %u to disconnect, reasonCode:%u, reason:%s ",
               unsigned(peerId), unsigned(code), db::EscapeForLog(text != nullptr ? text : "").c_str());
}

// Unlinks and deletes the peer at once. Pointers held elsewhere dangle afterwards, which is why
// the poll asks Contains before it touches a peer from its own lists.
void Session::DestroyPeer(Peer* peer)
{
    if (peer == nullptr) return;
    if (peer == m_localPeer) m_localPeer = nullptr;
    for (Peer*& entry : m_peers) {
        if (entry == peer) {
            m_peers.Erase(&entry, &entry + 1);
            break;
        }
    }
    // A pending peer's accept event must not outlive it: the owner's accept
    // or refuse would find no peer (a migration destroys pending peers).
    if (peer->IsPending()) {
        // The index moves on only when nothing was erased, because Erase brings the next event to
        // the same place. Both id and uid must match, so an event for another peer with the same
        // id stays queued.
        for (uint32_t i = 0; i < m_events.Count();) {
            auto* accept = m_events[i]->type == SessionEvent::kNewPeerAccepted
                               ? static_cast<NewPeerAcceptedEventEx*>(m_events[i])
                               : nullptr;
            if (accept != nullptr && accept->peer.id == peer->GetId() && accept->peer.uid == peer->GetUid()) {
                delete accept;
                m_events.Erase(m_events.begin() + i, m_events.begin() + i + 1);
            } else {
                ++i;
            }
        }
    }
    NetworkLog("Session::DestroyPeer - deallocating peer %u", unsigned(peer->GetId()));
    delete peer;
}

// --- the poll ------------------------------------------------------------------

void Session::PollTransportEvents()
{
    // Without a live local peer there is nobody to receive for, and the whole pass is skipped,
    // including the tear-down step below.
    if (m_localPeer == nullptr || m_localPeer->IsDying()) return;

    // By index, re-reading the list: a handler may remove peers. The lists
    // are the session's, kept from pass to pass.
    KeptArray<Peer*> keptPending(m_pendingScratch);
    NetworkArray<Peer*>& pending = keptPending.Get();
    // Pending peers come first, so a join answer is dealt with before any traffic from the live
    // peers. The list is a copy because handlers change m_peers during the loop.
    for (Peer* peer : m_peers) {
        if (peer->IsPending() && !peer->IsDying()) pending.PushBack(peer);
    }
    for (Peer* peer : pending) {
        if (!Contains(peer)) continue;
        peer->Upkeep(m_proxyManager.Get());
        // False means the host refused the join. The remaining pending peers are about to be
        // deleted, so their messages no longer matter.
        if (!ProcessPeerMessages(peer)) break;
    }

    // The tear-down waits until here because the refusal is found deep inside ProcessPeerMessages,
    // where the sender is still in use. The event that tells the owner was queued there.
    if (m_tearDown) {
        DeleteAllPeers();
        m_state = STATE_DISCONNECTED;
        m_tearDown = false;
        return;
    }
    // A handler may have ended the session in the pending pass, for instance through the host's
    // removal of the local peer.
    if (m_localPeer == nullptr) return;

    ProcessPeerIntroductionMessages(m_localPeer);

    KeptArray<Peer*> keptLive(m_liveScratch);
    NetworkArray<Peer*>& live = keptLive.Get();
    // Gathered only now, so that peers accepted or added during the steps above are sorted by
    // their present state.
    for (Peer* peer : m_peers) {
        if (!peer->IsPending() && !peer->IsDying()) live.PushBack(peer);
    }
    for (Peer* peer : live) {
        // Contains must be the first test: the pointer may belong to a peer an earlier handler
        // deleted, and the other two tests read the peer.
        if (!Contains(peer) || peer->IsDying() || peer->IsPending()) continue;
        // The local peer's introductions were handled and cleared just above, so none of them is
        // lost here.
        peer->ClearIntroductions();
        peer->Upkeep(m_proxyManager.Get());
        ProcessPeerMessages(peer);
        if (m_localPeer == nullptr) return;
    }

    ProcessOutgoingProxyMessages();
    ProcessCheckAddressList();
}

// Compares addresses and does not read through the pointer, so it may be asked about a peer that
// is already deleted.
bool Session::Contains(const Peer* peer) const
{
    for (Peer* entry : m_peers) {
        if (entry == peer) return true;
    }
    return false;
}

void Session::ProcessPeerIntroductionMessages(Peer* localPeer)
{
    if (localPeer == nullptr) return;
    // Taken out first: handling one may open routes that add introductions.
    NetworkArray<Peer::NewConnectionMessage*>& introductions = localPeer->GetIntroductions();
    // Count() is read again on each turn, so introductions that a handler appends are handled in
    // the same pass. The entries are pointers, so the reference below stays good when the array
    // grows.
    for (uint32_t index = 0; index < introductions.Count(); ++index) {
        const Peer::NewConnectionMessage& introduction = *introductions[index];
        const shared_ptr<Address>& address = introduction.details.address;
        const basic_string<char> addressText =
            address ? AddressText(address.get()) : basic_string<char>("noaddr/relay");
        // Of what strangers send, only route checks and join requests are looked at; other types
        // are passed over and dropped by the clear at the end.
        if (!introduction.message) continue;
        if (introduction.message->type == SessionMessage::kRouteCheck) {
            ProcessRouteCheckIntroduction(introduction, TextOrEmpty(addressText));
            continue;
        }
        if (introduction.message->type != SessionMessage::kRequestJoin) continue;
        HandleJoinRequest(introduction, static_cast<const SessionMessage::RequestJoinMessage&>(*introduction.message),
                          TextOrEmpty(addressText));
    }
    FlushJoinLog(GetTimeMS());
    localPeer->ClearIntroductions();
}

// --- received messages ---------------------------------------------------------

bool Session::ProcessPeerMessages(Peer* sender)
{
    using namespace SessionMessage;
    // A break inside the switch leaves only the switch. This flag carries the stop out to the loop
    // and on to the poll.
    bool goOn = true;
    // Kept aside: a handler may release or add messages. The peer's list
    // and the session's spare trade blocks, so neither allocates per pass.
    KeptArray<shared_ptr<Message>> kept(m_receivedScratch);
    NetworkArray<shared_ptr<Message>>& messages = kept.Get();
    std::swap(messages, sender->GetReceivedMessages());
    for (const shared_ptr<Message>& message : messages) {
        if (!message) continue;
        switch (message->type) {
        case kIntegrityCheck: OnIntegrityCheck(sender, static_cast<const IntegrityCheckMessage&>(*message)); break;
        case kRequestJoinDenied: {
            const auto& deny = static_cast<const RequestJoinDeniedMessage&>(*message);
            // A challenge is a step of the join, not a refusal: it is answered and the session
            // goes on.
            if (deny.reason == kDenyChallenge) {
                TakeJoinChallenge(sender, deny);
                break;
            }
            // A refusal counts only from the host and only if it returns the custom data of our
            // own request, so one meant for another request does not end this session.
            if (sender->IsHost() && m_localPeer != nullptr &&
                SameBytes(deny.customData, m_localPeer->GetCustomData())) {
                QueueConnectionEvent(deny.reason, TextOrEmpty(deny.debugText));
                m_tearDown = true;
                goOn = false;
            }
            break;
        }
        case kAddPeer: HandleAddPeer(sender, static_cast<const AddPeerMessage&>(*message)); break;
        case kRemovePeer: HandleRemovePeer(sender, static_cast<const RemovePeerMessage&>(*message)); break;
        case kDropoutPeer: HandleDropout(sender, static_cast<const DropoutPeerMessage&>(*message)); break;
        case kGameData: {
            // Id 0 means the host's ADDPEER for this machine has not been handled yet, so the data
            // is dropped.
            if (m_localPeer == nullptr || m_localPeer->GetId() == 0) {
                NetworkLog("Session::ProcessPeerMessages GAMEDATA showed up before ADDPEER - ignoring out of order "
                           "delivery?");
                break;
            }
            const auto& data = static_cast<const GameDataMessage&>(*message);
            auto* event = new GameDataReceivedEvent(m_sessionId);
            event->peer = MakePeerInfo(sender);
            event->channel = data.channel;
            // A kept block for the bytes (their size, unless inflated).
            PacketRecycler::TakeBytes(event->data, data.payload.Count());
            if (!UnpackGameData(data.payload, event->data)) {
                delete event; // corrupt game data never reaches the game
                break;
            }
            // The queue takes the event over here. On the failed path above it was not queued yet,
            // so it had to be deleted by hand.
            QueueEvent(event);
            break;
        }
        case kMultiGameData:
            if (m_localPeer == nullptr || m_localPeer->GetId() == 0) {
                NetworkLog("Session::ProcessPeerMessages SYNCDATA showed up before ADDPEER - ignoring out of order "
                           "delivery?");
                break;
            }
            // The handler accepts bundles only when the sender is the local peer, since the
            // relay's own frames are delivered to that peer.
            HandleMultiGameData(sender, static_cast<const MultiGameDataMessage&>(*message));
            break;
        case kGameVoice: {
            auto* event = new GameVoiceReceivedEvent(m_sessionId);
            event->peer = MakePeerInfo(sender);
            event->voiceData = static_cast<const GameVoiceMessage&>(*message).voiceData;
            QueueEvent(event);
            break;
        }
        case kProxy: ProcessProxyMessage(sender, static_cast<const ProxyMessage&>(*message)); break;
        case kStartObserveResponse: {
            const auto& answer = static_cast<const StartObserveResponseMessage&>(*message);
            if (answer.result != 0) {
                QueueConnectionEvent(SessionOperationInfo::kTimeout, "Failed to start observing");
            } else {
                QueueConnectionEvent(SessionOperationInfo::kSuccess, "Succeeded to start observing");
            }
            break;
        }
        // Join requests do not belong here: they arrive as introductions of the local peer.
        default: break;
        }
        if (!goOn) break;
        // The sender may be gone (a remove about the local peer ends the
        // session); what is left of its messages goes with it.
        if (!Contains(sender)) return goOn;
    }
    sender->ReleaseReceivedMessages();
    return goOn;
}

void Session::HandleAddPeer(Peer* sender, const SessionMessage::AddPeerMessage& add)
{
    // Only the host may extend the list, and id 0 is refused because it stands for a peer without
    // an id.
    if (!sender->IsHost() || add.peerId == 0) return;
    // Pending peers are found too, so a repeated message for a peer not yet accepted queues no
    // second event.
    if (FindPeer(add.peerId) != nullptr) {
        NetworkLog("Session::PollTransportEvents AddPeerMessage ignored, peer %u already in m_peers",
                   unsigned(add.peerId));
        return;
    }
    // The host vouches for the list, but it is checked as strictly as a
    // joiner's before anything is probed: loopback only from a loopback host.
    NetworkArray<shared_ptr<Address>> listed;
    const Address* hostAddress = m_connectAddresses.IsEmpty() ? nullptr : m_connectAddresses[0].get();
    if (!ValidateAddressList(TextOrEmpty(add.addresses), hostAddress, listed)) {
        NetworkLog("Session::PollTransportEvents AddPeerMessage for peer %u names an address list that is refused",
                   unsigned(add.peerId));
    }
    Peer* peer = nullptr;
    // The host and local entries of a joining client exist before their ids are known, so they are
    // matched by role. With both at id 0, a message with id 1 and hostFlag 1 fills in the host,
    // and one with id 3 and localFlag 1 fills in the local peer.
    for (Peer* candidate : m_peers) {
        if (!candidate->IsPending()) continue;
        const bool matches = candidate->GetId() == add.peerId ||
                             (candidate->GetId() == 0 && ((candidate->IsHost() && add.hostFlag != 0) ||
                                                          (candidate->IsLocal() && add.localFlag != 0)));
        if (matches) {
            peer = candidate;
            break;
        }
    }
    if (peer != nullptr) {
        if (!peer->IsLocal() && !peer->IsHost()) {
            NetworkLog("Session::PollTransportEvents AddPeerMessage from peer %u ignored, peer %u already in pending",
                       unsigned(sender->GetId()), unsigned(add.peerId));
            return;
        }
        NetworkLog(peer->IsLocal() ? "Session::PollTransportEvents AddPeerMessage from peer %u recv'd for existing "
                                     "pending peer %u, the local peer"
                                   : "Session::PollTransportEvents AddPeerMessage from peer %u recv'd for existing "
                                     "pending peer %u, the host",
                   unsigned(sender->GetId()), unsigned(add.peerId));
        peer->SetId(add.peerId);
        peer->SetUid(add.peerUid);
        peer->GetCustomData() = add.customData;
        peer->SetAddressListText(MakeAddressListText(listed));
        if (peer->IsHost()) SetHostKnownAddresses(peer, listed);
    } else {
        NetworkLog("Session::PollTransportEvents AddPeerMessage from peer %u recv'd for unknown peer at address list "
                   "%s",
                   unsigned(sender->GetId()), db::EscapeForLog(TextOrEmpty(add.addresses)).c_str());
        peer = new Peer(this);
        // The new peer stays pending until the owner answers the event queued below and
        // AcceptPendingPeer clears the flag.
        peer->SetPending(true);
        peer->SetId(add.peerId);
        peer->SetUid(add.peerUid);
        peer->GetCustomData() = add.customData;
        peer->SetAddressListText(MakeAddressListText(listed));
        peer->SetKnownAddresses(listed);
        for (const shared_ptr<Address>& address : listed) CheckAddress(address);
        m_peers.PushBack(peer);
    }
    // Clients follow the highest id too, since any of them may become host and then hand out ids
    // itself. After 5 has been seen, a later message for 2 leaves the mark at 5, and GetNextPeerID
    // goes on from 6.
    if (add.peerId >= m_lastPeerId) {
        m_lastPeerId = add.peerId;
        NetworkLog("Session - highest peerID now : %d", int(m_lastPeerId));
    }
    // Made after the id and uid are set: DestroyPeer finds this event by that pair if the peer
    // goes before the owner has answered.
    auto* event = new NewPeerAcceptedEventEx(m_sessionId);
    event->peer = MakePeerInfo(peer);
    event->customData = peer->GetCustomData();
    QueueEvent(event);
}

void Session::HandleRemovePeer(Peer* sender, const SessionMessage::RemovePeerMessage& remove)
{
    if (!sender->IsHost()) {
        // Only the host removes others; anyone may say it leaves itself.
        if (remove.peerId != sender->GetId() || sender->IsPending() || sender->IsDying() || sender == m_localPeer) {
            NetworkLog("Session::ProcessPeerMessages, Peer %u sent a REMOVEPEER for Peer %u, ignoring: not the host",
                       unsigned(sender->GetId()), unsigned(remove.peerId));
            return;
        }
        NetworkLog("Removing peer %u from session due to its own REMOVEPEER", unsigned(remove.peerId));
        // The host passes the departure on to the others. This goes before SchedulePeerRemove, so
        // the leaving peer still gets it as a confirmation.
        if (m_localPeer != nullptr && m_localPeer->IsHost()) {
            SendRemovePeer(sender->GetId(), remove.reason, TextOrEmpty(remove.reasonText));
        }
        SchedulePeerRemove(sender->GetId(), remove.reason, TextOrEmpty(remove.reasonText));
        return;
    }
    if (m_localPeer != nullptr && remove.peerId == m_localPeer->GetId()) {
        NetworkLog("Removing local peer %u from session due to REMOVEPEER from host PeerID %u", unsigned(remove.peerId),
                   unsigned(sender->GetId()));
        // Ends the session on this machine. The sender may be gone afterwards, so nothing below
        // may touch it.
        Disconnect(SessionOperationInfo(remove.reason, TextOrEmpty(remove.reasonText)));
        return;
    }
    NetworkLog("Removing peer %u from session due to REMOVEPEER from host PeerID %u", unsigned(remove.peerId),
               unsigned(sender->GetId()));
    // The id may be the host's own, when it leaves; the removal then starts a migration. An
    // unknown id is ignored inside.
    SchedulePeerRemove(remove.peerId, remove.reason, TextOrEmpty(remove.reasonText));
}

void Session::HandleDropout(Peer* sender, const SessionMessage::DropoutPeerMessage& dropout)
{
    NetworkLog("Session::ProcessPeerMessages - Got DROPOUT from peer %u", unsigned(sender->GetId()));
    if (sender->IsHost()) {
        NetworkLog("Session::ProcessPeerMessages, ignoring dropout message that claims to come from the host, who "
                   "doesn't send Dropout messages");
        return;
    }
    if (dropout.peerId != sender->GetId()) {
        NetworkLog("Session::ProcessPeerMessages, Peer %u sent a dropout message for Peer %u, ignoring because they "
                   "don't match",
                   unsigned(sender->GetId()), unsigned(dropout.peerId));
        return;
    }
    if (sender->IsDying()) {
        NetworkLog("Session::ProcessPeerMessages, Peer %u already marked for death", unsigned(sender->GetId()));
        return;
    }
    if (m_localPeer != nullptr && m_localPeer->IsHost()) {
        // Must come before the next call, which marks the sender as dying and so takes it out of
        // the broadcast.
        SendRemovePeer(sender->GetId(), dropout.reason, TextOrEmpty(dropout.reasonText));
        SchedulePeerRemove(sender->GetId(), dropout.reason, TextOrEmpty(dropout.reasonText));
    } else if (shared_ptr<SessionMessage::DropoutPeerMessage> copy =
                   SessionMessage::DropoutPeerMessage::Copy(dropout)) {
        // A client does not remove the peer itself; that waits for the host's REMOVEPEER. Until
        // then the kept notice makes FindDropout report the peer, so IsHostCandidate turns it down
        // as a new host.
        m_dropouts.PushBack(copy);
    }
}

} // namespace Corvex
