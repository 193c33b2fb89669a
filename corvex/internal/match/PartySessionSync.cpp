#include "corvex/internal/match/PartySessionSync.h"

#include <algorithm>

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

int32_t PartySyncReliableOrdered()
{
    return MessageInternal::GetSendMode(MessageInternal::Channel{0, true, true});
}

} // namespace

void PartySessionSync::Reset()
{
    m_hub.Reset();
    m_hubSession = -1;
}

std::vector<uint8_t> PartySessionSync::SessionPlayers(Session& session)
{
    std::vector<uint8_t> players;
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

void PartySessionSync::StartHub(Session& session)
{
    const int64_t id = session.GetSessionID();
    if (m_hub.IsStarted() && m_hubSession == id) return;
    m_hub.Start(SessionPlayers(session));
    m_hubSession = id;
}

void PartySessionSync::DropGonePlayers(Session& session, std::vector<DirectSyncHub::Bundle>& bundles,
                                       std::vector<std::vector<uint8_t>>& reports)
{
    const std::vector<uint8_t> present = SessionPlayers(session);
    const std::vector<uint8_t> players = m_hub.GetPlayers();
    for (uint8_t player : players) {
        if (std::find(present.begin(), present.end(), player) == present.end()) {
            NetworkLog("PartySessionSync: peer %u left the lockstep", unsigned(player));
            m_hub.RemovePlayer(player, bundles, reports);
        }
    }
}

bool PartySessionSync::OnSend(Session& session, const NetworkMessage& message)
{
    const uint8_t channel = message.GetChannel();
    const uint32_t length = message.data.Count();
    if (length == 0 || length > 0xFFFF) return false;
    const bool frameChecksum = channel == MessageInternal::kChecksumChannel && message.data[0] == 0;
    if (channel != MessageInternal::kSyncChannel && !frameChecksum) {
        // Any other checksum report goes to every member as it is.
        return session.SendData(PartySyncReliableOrdered(), 0, channel, message.data.begin(),
                                static_cast<uint16_t>(length));
    }
    if (!session.IsHost()) {
        const uint8_t host = session.GetHostPeerID();
        if (host == 0) return false;
        return session.SendData(PartySyncReliableOrdered(), host, channel, message.data.begin(),
                                static_cast<uint16_t>(length));
    }
    const uint8_t local = session.GetLocalPeerID();
    if (local == 0) return false;
    StartHub(session);
    std::vector<DirectSyncHub::Bundle> bundles;
    std::vector<std::vector<uint8_t>> reports;
    DropGonePlayers(session, bundles, reports);
    const std::vector<uint8_t> bytes(message.data.begin(), message.data.end());
    if (frameChecksum) {
        m_hub.AddChecksum(local, bytes, reports);
    } else {
        m_hub.AddCommand(local, bytes, bundles);
    }
    Send(session, bundles, reports);
    return true;
}

bool PartySessionSync::OnReceived(const GameDataReceivedEvent& event)
{
    if (m_delivering || event.peer.local) return false;
    const uint8_t channel = event.channel;
    const bool sync = channel == MessageInternal::kSyncChannel;
    const bool frameChecksum =
        channel == MessageInternal::kChecksumChannel && !event.data.IsEmpty() && event.data[0] == 0;
    const bool bundle = channel == DirectSyncHub::kBundleChannel;
    const bool report = channel == MessageInternal::kChecksumChannel && !frameChecksum;
    if (!sync && !frameChecksum && !bundle && !report) return false;
    Session* session = m_sessions.FindSession(event.sessionId);
    if (session == nullptr) return true; // the session is gone: nothing to play
    const bool host = session->IsHost();
    if (report) {
        // Reports speak for the match: the host's alone reach the game.
        return host || session->GetHostPeerID() != event.peer.id;
    }
    if (bundle) {
        DirectSyncHub::Bundle taken;
        if (host || event.peer.id != session->GetHostPeerID() ||
            !DirectSyncHub::ReadBundle(event.data.begin(), event.data.Count(), taken)) {
            NetworkLog("PartySessionSync: bundle from peer %u dropped", unsigned(event.peer.id));
            return true;
        }
        Deliver(*session, taken);
        return true;
    }
    if (!host) {
        NetworkLog("PartySessionSync: sync data from peer %u dropped, only the host bundles", unsigned(event.peer.id));
        return true;
    }
    StartHub(*session);
    std::vector<DirectSyncHub::Bundle> bundles;
    std::vector<std::vector<uint8_t>> reports;
    DropGonePlayers(*session, bundles, reports);
    const std::vector<uint8_t> bytes(event.data.begin(), event.data.end());
    if (sync) {
        m_hub.AddCommand(event.peer.id, bytes, bundles);
    } else {
        m_hub.AddChecksum(event.peer.id, bytes, reports);
    }
    Send(*session, bundles, reports);
    return true;
}

void PartySessionSync::Send(Session& session, std::vector<DirectSyncHub::Bundle>& bundles,
                            std::vector<std::vector<uint8_t>>& reports)
{
    for (const DirectSyncHub::Bundle& bundle : bundles) {
        const std::vector<uint8_t> bytes = DirectSyncHub::WriteBundle(bundle);
        if (bytes.size() <= 0xFFFF) {
            session.SendData(PartySyncReliableOrdered(), 0, DirectSyncHub::kBundleChannel, bytes.data(),
                             static_cast<uint16_t>(bytes.size()));
        }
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
    if (m_messages == nullptr) return;
    MultiGameDataReceivedEvent event(session.GetSessionID());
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
