// Stand-in until host migration lands (Session_Migration.cpp): a session
// whose host is lost stays without one; the host choice of a disconnecting
// client is still made and reported.
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/Session.h"

namespace Corvex {

void Session::BeginMigration() {}
void Session::ProcessMigration() {}
void Session::EndMigrationStage() {}

void Session::ResetMigration()
{
    m_migrateState = MIGRATE_IDLE;
    m_migrationStart = 0;
    m_lastVoteBroadcast = 0;
    m_votes.Clear();
}

uint8_t Session::GetPreferredHostID()
{
    return GetLocalPeerID();
}

bool Session::AllVotesAgree()
{
    return false;
}

bool Session::IsHostCandidate(uint8_t id)
{
    Peer* peer = FindPeer(id);
    return peer != nullptr && !peer->IsDying() && !peer->IsPending();
}

shared_ptr<SessionMessage::DropoutPeerMessage> Session::FindDropout(uint8_t id)
{
    for (const auto& dropout : m_dropouts) {
        if (dropout && dropout->peerId == id) return dropout;
    }
    return shared_ptr<SessionMessage::DropoutPeerMessage>();
}

void Session::SelectNewSessionHost(uint8_t peerId)
{
    Peer* oldHost = GetHostPeer();
    Peer* newHost = FindPeer(peerId);
    if (newHost == nullptr) return;
    if (oldHost != nullptr) oldHost->SetHost(false);
    newHost->SetHost(true);
    auto* event = new PeerHostMigrationEvent(m_sessionId);
    event->oldHost = MakePeerInfo(oldHost);
    event->newHost = MakePeerInfo(newHost);
    QueueEvent(event);
    if (newHost == m_localPeer && m_proxyManager) m_proxyManager->Clear();
}

} // namespace Corvex
