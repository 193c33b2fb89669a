// Host migration: when a client loses its host, the peers left vote through
// integrity checks (Session_Integrity.cpp) for the lowest usable peer id;
// the elected peer waits for the others, they make it host, and it brings
// their peer lists in line. The voting rules are SessionMigrationRules.h.
#include <vector>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/SessionMigrationRules.h"

namespace Corvex {

namespace Migration {

Snapshot TakeSnapshot(Session& session)
{
    Snapshot snapshot;
    for (Peer* peer : session.GetPeers()) {
        PeerStanding standing;
        standing.id = peer->GetId();
        standing.local = peer->IsLocal();
        standing.dying = peer->IsDying();
        standing.pending = peer->IsPending();
        standing.droppedOut = static_cast<bool>(session.FindDropout(peer->GetId()));
        standing.reachability = peer->GetReachability();
        snapshot.peers.push_back(standing);
    }
    for (const Session::MigrationVote& vote : session.GetVotes()) {
        Ballot ballot;
        ballot.sender = vote.sender;
        ballot.proposedHost = vote.proposedHost;
        ballot.peerIds = std::span<const uint8_t>(vote.peerIds.begin(), vote.peerIds.Count());
        ballot.migrateState = vote.migrateState;
        snapshot.ballots.push_back(ballot);
    }
    return snapshot;
}

} // namespace Migration

namespace {

uint32_t MigrationNowMS()
{
    return static_cast<uint32_t>(GetTimeMS());
}

} // namespace

void Session::BeginMigration()
{
    if (m_migrateState != MIGRATE_IDLE) return;
    ResetMigration();
    m_migrationStart = MigrationNowMS();
    m_migrateState = MIGRATE_MIGRATING;
    NetworkLog("Session::BeginMigration - my PeerID %u", unsigned(m_localPeer != nullptr ? m_localPeer->GetId() : 0));
}

void Session::ResetMigration()
{
    m_migrateState = MIGRATE_IDLE;
    m_migrationStart = 0;
    m_lastVoteBroadcast = 0;
    m_votes.Clear();
}

void Session::ProcessMigration()
{
    const uint32_t now = MigrationNowMS();
    const unsigned localId = m_localPeer != nullptr ? m_localPeer->GetId() : 0;
    switch (m_migrateState) {
    case MIGRATE_MIGRATING: {
        if (Migration::Elapsed(now, m_lastVoteBroadcast, kVoteBroadcastMS)) {
            m_lastVoteBroadcast = now;
            const uint8_t preferred = GetPreferredHostID();
            // The peers of the list as the broadcast starts; the first check
            // destroys the pending ones, which then get none.
            const std::vector<Peer*> targets(m_peers.begin(), m_peers.end());
            for (Peer* target : targets) {
                bool present = false;
                for (Peer* peer : m_peers) present = present || peer == target;
                if (present) SendIntegrityCheck(preferred, target, false, MIGRATE_MIGRATING);
            }
        }
        const bool timedOut = Migration::Elapsed(now, m_migrationStart, kMigrationTimeoutMS);
        if (AllVotesAgree() || timedOut) {
            if (timedOut) NetworkLog("Local Peer %u Migration Timed Out", localId);
            EndMigrationStage();
        }
        break;
    }
    case MIGRATE_HOST_WAITING: {
        const Migration::Snapshot snapshot = Migration::TakeSnapshot(*this);
        const bool done =
            Migration::Electorate(static_cast<uint8_t>(localId), snapshot.peers, snapshot.ballots).OthersReportIdle();
        const bool timedOut = Migration::Elapsed(now, m_migrationStart, kHostWaitingTimeoutMS);
        if (done || timedOut) {
            if (timedOut) NetworkLog("Local Peer %u HOST_WAITING_MIGRATION_COMPLETE Timed Out", localId);
            EndMigrationStage();
        }
        break;
    }
    default: break;
    }
}

void Session::EndMigrationStage()
{
    if (m_migrateState == MIGRATE_IDLE || m_localPeer == nullptr) return;
    const uint8_t preferred = GetPreferredHostID();
    if (m_migrateState == MIGRATE_MIGRATING && preferred == m_localPeer->GetId()) {
        // This machine will be host: it waits for the others to say so.
        m_migrateState = MIGRATE_HOST_WAITING;
        return;
    }
    SelectNewSessionHost(preferred);
    if (m_localPeer == nullptr) return;
    if (!m_localPeer->IsHost()) {
        Peer* host = GetHostPeer();
        const uint8_t hostId = host != nullptr ? host->GetId() : 0;
        NetworkLog("Session::EndMigrationStage - my PeerID %u not host, send final IntegrityCheck to host %u",
                   unsigned(m_localPeer->GetId()), unsigned(hostId));
        ResetMigration();
        if (host != nullptr) SendIntegrityCheck(hostId, host, true, MIGRATE_IDLE);
        return;
    }
    NetworkLog("Session::EndMigrationStage - my PeerID %u I am the host", unsigned(m_localPeer->GetId()));
    ReconcilePeerLists();
    ResetMigration();
}

uint8_t Session::GetPreferredHostID()
{
    const Migration::Snapshot snapshot = Migration::TakeSnapshot(*this);
    return Migration::Electorate(m_localPeer != nullptr ? m_localPeer->GetId() : 0, snapshot.peers, snapshot.ballots)
        .GetPreferredHostID();
}

bool Session::AllVotesAgree()
{
    const Migration::Snapshot snapshot = Migration::TakeSnapshot(*this);
    return Migration::Electorate(m_localPeer != nullptr ? m_localPeer->GetId() : 0, snapshot.peers, snapshot.ballots)
        .AllVotesAgree();
}

bool Session::IsHostCandidate(uint8_t id)
{
    const Peer* peer = FindPeer(id);
    return peer != nullptr && !peer->IsDying() && !peer->IsPending() && !FindDropout(id);
}

shared_ptr<SessionMessage::DropoutPeerMessage> Session::FindDropout(uint8_t id)
{
    for (const shared_ptr<SessionMessage::DropoutPeerMessage>& dropout : m_dropouts) {
        if (dropout && dropout->peerId == id) return dropout;
    }
    return shared_ptr<SessionMessage::DropoutPeerMessage>();
}

void Session::SelectNewSessionHost(uint8_t peerId)
{
    Peer* oldHost = GetHostPeer();
    Peer* newHost = FindPeer(peerId);
    if (newHost == nullptr) {
        // Nobody to hand the session to: keep what there is rather than
        // leave it without a host.
        NetworkLog("Session::SelectNewSessionHost - peer %u is not in the session, host unchanged", unsigned(peerId));
        return;
    }
    if (newHost->IsPending()) {
        NetworkLog("Session::SelectNewSessionHost - peer %u is pending can't be host", unsigned(peerId));
    }
    if (newHost == oldHost) {
        NetworkLog("Session::SelectNewSessionHost - peer %u is same as old host, why did we try to select new host if "
                   "host didn't change",
                   unsigned(peerId));
    }
    NetworkLog("Session::SelectNewSessionHost - Select peer %u to be next host (previously peer %u)", unsigned(peerId),
               unsigned(oldHost != nullptr ? oldHost->GetId() : 0));
    if (oldHost != nullptr) oldHost->SetHost(false);
    newHost->SetHost(true);

    auto* event = new PeerHostMigrationEvent(m_sessionId);
    event->oldHost = MakePeerInfo(oldHost);
    event->newHost = MakePeerInfo(newHost);
    QueueEvent(event);
    // The new host counts as heard from now, so it is not given up as lost
    // before it had a chance to speak.
    newHost->SetLastHeardTime(GetTimeMS());
    // A host proxies for others and has no host to proxy through.
    if (newHost == m_localPeer && m_proxyManager) m_proxyManager->Clear();
}

} // namespace Corvex
