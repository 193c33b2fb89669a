/*
 * Runs a lockstep over a session looked up in the session manager: the followed host gathers sync
 * commands and frame checksums in its hub and sends out bundles and reports, while the other
 * machines send to that host and take its bundles back. Local broadcasts enter through OnSend and
 * session events through OnReceived, and both routes end in Deliver, which hands bundles to the
 * message channels. The state belongs to one session id at a time, and FollowedHost clears it when
 * the id changes, so it runs before that state is read. The followed host can lag behind the
 * session's own host until the migration event is handled; commands from that gap wait in m_outbox
 * and m_held.
 */
#include "corvex/internal/match/PartySessionSync.h"

#include <algorithm>
#include <deque>

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/NetworkMessage.h"
#include "corvex/internal/session/Peer.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/SessionEvents.h"
#include "corvex/internal/session/SessionManager.h"

namespace Corvex {

namespace {

// One send mode for everything sent here. The hand-over after a migration relies on it: the kept
// commands must reach the new host ahead of later ones.
int32_t PartySyncReliableOrdered()
{
    return MessageInternal::GetSendMode(MessageInternal::Channel{0, true, true});
}

} // namespace

// Session id -1 and host 0 stand for none, so the next FollowedHost call takes both from the
// session it is given.
void PartySessionSync::Reset()
{
    m_hub.Reset();
    m_hubSession = -1;
    m_outbox.Clear();
    m_held.clear();
    m_syncSession = -1;
    m_syncHost = 0;
}

// Lists the local peer and the peers that are neither pending nor dying, without id 0, sorted and
// without duplicates. With local peer 3, peer 1 connected and peer 2 pending, the result is {1,
// 3}.
std::vector<uint8_t> PartySessionSync::SessionPlayers(Session& session)
{
    std::vector<uint8_t> players;
    // The network thread ticks the session meanwhile, so the peers are read under the manager
    // mutex; the caller gets a copy it can use after the lock is released.
    NetworkMutex::ScopedLock lock(m_sessions.GetMutex());
    const uint8_t local = session.GetLocalPeerID();
    if (local != 0) players.push_back(local);
    for (Peer* peer : session.GetPeers()) {
        if (peer == nullptr || peer->IsPending() || peer->IsDying() || peer->GetId() == 0) continue;
        if (std::find(players.begin(), players.end(), peer->GetId()) == players.end()) players.push_back(peer->GetId());
    }
    std::sort(players.begin(), players.end());
    return players;
}

// Leaves a running hub of the same session alone, so what it has gathered survives repeated calls.
// The players are those present at the start; later calls take players out through DropGonePlayers
// but add none.
void PartySessionSync::StartHub(Session& session)
{
    const int64_t id = session.GetSessionID();
    if (m_hub.IsStarted() && m_hubSession == id) return;
    m_hub.Start(SessionPlayers(session));
    m_hubSession = id;
}

// Removing a player can put bundles and reports into the two vectors, so the caller must pass them
// on to Send afterwards.
void PartySessionSync::DropGonePlayers(Session& session, std::vector<DirectSyncHub::Bundle>& bundles,
                                       std::vector<std::vector<uint8_t>>& reports)
{
    const std::vector<uint8_t> present = SessionPlayers(session);
    // A copy, so that RemovePlayer can change the hub's own list during the loop.
    const std::vector<uint8_t> players = m_hub.GetPlayers();
    for (uint8_t player : players) {
        if (std::find(present.begin(), present.end(), player) == present.end()) {
            NetworkLog("PartySessionSync: peer %u left the lockstep", unsigned(player));
            m_hub.RemovePlayer(player, bundles, reports);
        }
    }
}

// Returns the host this machine's lockstep follows, which is not necessarily the session's current
// one. If it follows 1 and the session already names 2, the answer stays 1 until OnHostMigration
// switches it.
uint8_t PartySessionSync::FollowedHost(Session& session)
{
    const int64_t id = session.GetSessionID();
    if (m_syncSession != id) {
        // Another game: nothing of the last one counts.
        m_hub.Reset();
        m_hubSession = -1;
        m_outbox.Clear();
        m_held.clear();
        m_syncSession = id;
        m_syncHost = 0;
    }
    // While the session names no host this stays 0 and is asked again at the next call.
    if (m_syncHost == 0) m_syncHost = session.GetHostPeerID();
    return m_syncHost;
}

bool PartySessionSync::OnSend(Session& session, const NetworkMessage& message)
{
    const uint8_t channel = message.GetChannel();
    const uint32_t length = message.data.Count();
    // The length is cast to 16 bits for SendData: 65536 bytes would turn into 0, so anything above
    // 65535 is refused here.
    if (length == 0 || length > 0xFFFF) return false;
    // On the checksum channel a first byte of 0 marks a frame checksum, which is input for the
    // hub; other first bytes mark a report.
    const bool frameChecksum = channel == MessageInternal::kChecksumChannel && message.data[0] == 0;
    if (channel != MessageInternal::kSyncChannel && !frameChecksum) {
        // Any other checksum report goes to every member as it is.
        return session.SendData(PartySyncReliableOrdered(), 0, channel, message.data.begin(),
                                static_cast<uint16_t>(length));
    }
    const uint8_t followed = FollowedHost(session);
    const uint8_t local = session.GetLocalPeerID();
    if (followed == 0 || local == 0) return false;
    const std::vector<uint8_t> bytes(message.data.begin(), message.data.end());
    bool kept = false;
    if (channel == MessageInternal::kSyncChannel) {
        kept = m_outbox.Add(bytes);
        // The session knows a new host this machine has not yet followed:
        // the command waits with the kept ones for the migration.
        if (kept && session.GetHostPeerID() != followed) return true;
    }
    if (followed != local) {
        const bool sent = session.SendData(PartySyncReliableOrdered(), followed, channel, message.data.begin(),
                                           static_cast<uint16_t>(length));
        // Refused, it never reaches a bundle: not kept for a new host.
        if (!sent && kept) m_outbox.DropLast();
        return sent;
    }
    // This machine is the followed host, so its own input goes straight into the hub under its
    // local id instead of through the session.
    StartHub(session);
    std::vector<DirectSyncHub::Bundle> bundles;
    std::vector<std::vector<uint8_t>> reports;
    DropGonePlayers(session, bundles, reports);
    if (frameChecksum) {
        m_hub.AddChecksum(local, bytes, reports);
    } else {
        m_hub.AddCommand(local, bytes, bundles);
    }
    Send(session, bundles, reports);
    return true;
}

// True means the event ends here; false leaves it to the caller. A migration is handled and still
// returns false, so the caller sees it too.
bool PartySessionSync::OnReceived(const SessionEvent& event)
{
    // Deliver and DeliverReport hand their own events to the message channels, and one that comes
    // back here meanwhile must pass untouched.
    if (m_delivering) return false;
    if (event.type == SessionEvent::kPeerHostMigration) {
        const auto& migration = static_cast<const PeerHostMigrationEvent&>(event);
        if (Session* session = m_sessions.FindSession(event.sessionId))
            OnHostMigration(*session, migration.oldHost.id, migration.newHost.id, migration.newHost.local);
        return false;
    }
    if (event.type != SessionEvent::kGameDataReceived) return false;
    const auto& data = static_cast<const GameDataReceivedEvent&>(event);
    if (data.peer.local) return false;
    Session* session = m_sessions.FindSession(event.sessionId);
    if (session == nullptr) {
        // The session is gone: nothing of the lockstep is played any more.
        return data.channel == MessageInternal::kSyncChannel || data.channel == DirectSyncHub::kBundleChannel ||
               data.channel == MessageInternal::kChecksumChannel;
    }
    return OnData(*session, data);
}

bool PartySessionSync::OnData(Session& session, const GameDataReceivedEvent& event)
{
    const uint8_t channel = event.channel;
    const bool sync = channel == MessageInternal::kSyncChannel;
    // The emptiness check comes first because byte 0 is read next; empty data on the checksum
    // channel therefore counts as a report.
    const bool frameChecksum =
        channel == MessageInternal::kChecksumChannel && !event.data.IsEmpty() && event.data[0] == 0;
    const bool bundle = channel == DirectSyncHub::kBundleChannel;
    const bool report = channel == MessageInternal::kChecksumChannel && !frameChecksum;
    if (!sync && !frameChecksum && !bundle && !report) return false;
    const uint8_t followed = FollowedHost(session);
    const uint8_t local = session.GetLocalPeerID();
    const bool hub = followed != 0 && followed == local;
    // When following host 1, a report from 1 returns false and goes on to the game, while one from
    // peer 2 returns true and is dropped. The hub machine drops received reports, as it makes its
    // own.
    if (report) {
        // Reports speak for the match: the followed host's alone reach the
        // game.
        return hub || event.peer.id != followed;
    }
    if (bundle) {
        DirectSyncHub::Bundle taken;
        // The sender is checked before the bytes, so a bundle from a peer other than the followed
        // host is not even parsed.
        if (hub || event.peer.id != followed ||
            !DirectSyncHub::ReadBundle(event.data.begin(), event.data.Count(), taken)) {
            NetworkLog("PartySessionSync: bundle from peer %u dropped", unsigned(event.peer.id));
            return true;
        }
        Deliver(session, taken);
        return true;
    }
    if (!hub) {
        // A member that already handled an election of this machine sends
        // here before this machine did: it waits for that.
        if (sync && session.GetHostPeerID() == local && m_held.size() < DirectSyncHub::kMaxWaiting &&
            event.data.Count() <= DirectSyncHub::kMaxCommandBytes) {
            m_held.emplace_back(event.peer.id, std::vector<uint8_t>(event.data.begin(), event.data.end()));
        } else {
            NetworkLog("PartySessionSync: sync data from peer %u dropped, only the host bundles",
                       unsigned(event.peer.id));
        }
        return true;
    }
    StartHub(session);
    std::vector<DirectSyncHub::Bundle> bundles;
    std::vector<std::vector<uint8_t>> reports;
    DropGonePlayers(session, bundles, reports);
    const std::vector<uint8_t> bytes(event.data.begin(), event.data.end());
    if (sync) {
        m_hub.AddCommand(event.peer.id, bytes, bundles);
    } else {
        m_hub.AddChecksum(event.peer.id, bytes, reports);
    }
    Send(session, bundles, reports);
    return true;
}

// Switches the lockstep to the new host. Unbundled commands are collected before the switch, then
// either sent to that host or, when this machine was elected, fed into a fresh hub.
void PartySessionSync::OnHostMigration(Session& session, uint8_t oldHost, uint8_t newHost, bool local)
{
    // Called for its side effect: if the event belongs to a new session, leftovers of the last one
    // are cleared before the outbox is read.
    FollowedHost(session);
    // Every machine has delivered the same bundles: what this one still
    // keeps is what no bundle holds, and goes to the new host before
    // anything sent later.
    const std::deque<std::vector<uint8_t>> resend = m_outbox.Unbundled();
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> held;
    // Takes the held commands out so they count once; if another machine was elected, they are
    // discarded with this local vector.
    held.swap(m_held);
    m_syncHost = newHost;
    m_hub.Reset();
    m_hubSession = -1;
    NetworkLog("PartySessionSync: following host %u after %u, %u commands to hand over", unsigned(newHost),
               unsigned(oldHost), unsigned(resend.size()));
    if (!local) {
        for (const std::vector<uint8_t>& bytes : resend) {
            session.SendData(PartySyncReliableOrdered(), newHost, MessageInternal::kSyncChannel, bytes.data(),
                             static_cast<uint16_t>(bytes.size()));
        }
        return;
    }
    StartHub(session);
    std::vector<DirectSyncHub::Bundle> bundles;
    std::vector<std::vector<uint8_t>> reports;
    // The session may still list the old host among its peers, so it is removed by name rather
    // than left to DropGonePlayers. The comparison keeps the new host from removing itself.
    if (oldHost != newHost) m_hub.RemovePlayer(oldHost, bundles, reports);
    DropGonePlayers(session, bundles, reports);
    const uint8_t self = session.GetLocalPeerID();
    for (const std::vector<uint8_t>& bytes : resend) m_hub.AddCommand(self, bytes, bundles);
    // Held commands enter under the id of the peer that sent them, in arrival order.
    for (const auto& [sender, bytes] : held) m_hub.AddCommand(sender, bytes, bundles);
    Send(session, bundles, reports);
}

// Reached on the followed host alone. Target peer 0 addresses every member.
void PartySessionSync::Send(Session& session, std::vector<DirectSyncHub::Bundle>& bundles,
                            std::vector<std::vector<uint8_t>>& reports)
{
    for (const DirectSyncHub::Bundle& bundle : bundles) {
        const std::vector<uint8_t> bytes = DirectSyncHub::WriteBundle(bundle);
        if (bytes.size() <= 0xFFFF) {
            session.SendData(PartySyncReliableOrdered(), 0, DirectSyncHub::kBundleChannel, bytes.data(),
                             static_cast<uint16_t>(bytes.size()));
        }
        // The host gets its own bundles here, since OnData drops any bundle that reaches the hub
        // machine from the session.
        Deliver(session, bundle);
    }
    for (const std::vector<uint8_t>& report : reports) {
        session.SendData(PartySyncReliableOrdered(), 0, MessageInternal::kChecksumChannel, report.data(),
                         static_cast<uint16_t>(report.size()));
        DeliverReport(session, report);
    }
}

void PartySessionSync::Deliver(Session& session, const DirectSyncHub::Bundle& bundle)
{
    const uint8_t local = session.GetLocalPeerID();
    // Tells the outbox which of this machine's commands came back, so they are not handed to a
    // later host. It stands before the null check because this bookkeeping is needed without
    // message channels too.
    if (local != 0) m_outbox.Delivered(bundle, local);
    if (m_messages == nullptr) return;
    MultiGameDataReceivedEvent event(session.GetSessionID());
    // Bundles travel on their own channel, but the game expects them as events of the sync
    // channel.
    event.channel = MessageInternal::kSyncChannel;
    for (const DirectSyncHub::Entry& entry : bundle) {
        SessionMessage::MultiGameDataMessage::MessageData* data = event.entries.EmplaceBack();
        if (data == nullptr) continue;
        data->senderId = entry.sender;
        data->empty = entry.empty;
        data->data.Assign(entry.bytes.begin(), entry.bytes.end());
    }
    m_delivering = true;
    m_messages->OnSessionEvent(event);
    m_delivering = false;
}

// Shows the host its own report as a game data event. The event is marked local and host because
// Send, the caller, runs on the followed host.
void PartySessionSync::DeliverReport(Session& session, const std::vector<uint8_t>& report)
{
    if (m_messages == nullptr) return;
    GameDataReceivedEvent own(session.GetSessionID());
    own.peer.id = session.GetLocalPeerID();
    own.peer.local = true;
    own.peer.host = true;
    own.channel = MessageInternal::kChecksumChannel;
    own.data.Assign(report.begin(), report.end());
    m_delivering = true;
    m_messages->OnSessionEvent(own);
    m_delivering = false;
}

} // namespace Corvex
