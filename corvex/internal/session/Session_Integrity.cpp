// Integrity checks: what each peer tells the others during a host
// migration (its proposed host, the peers it still counts, its stage), the
// votes recorded from them, and how the new host brings every voter's peer
// list in line with its own.
#include <cstdio>
#include <vector>

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/SessionMigrationRules.h"

namespace Corvex {

namespace {

constexpr int32_t kIntegrityDropCode = 2;

basic_string<char> IntegrityText(const char* format, unsigned value)
{
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return basic_string<char>(buffer);
}

} // namespace

void Session::SendIntegrityCheck(uint8_t proposedHost, Peer* target, bool final, int32_t migrateState)
{
    SessionMessage::IntegrityCheckMessage check;
    check.proposedHost = proposedHost;
    check.migrateState = static_cast<uint8_t>(migrateState);
    // A peer not yet accepted has no place in a migration: it is dropped
    // here, and the new host hides it from the others.
    std::vector<Peer*> doomed;
    for (Peer* peer : m_peers) {
        if (peer->IsDying()) continue;
        if (peer->IsPending()) {
            peer->SetDying(true);
            doomed.push_back(peer);
            continue;
        }
        check.peerIds.PushBack(peer->GetId());
    }
    bool targetGone = false;
    for (Peer* peer : doomed) {
        targetGone = targetGone || peer == target;
        // Its accept event goes with it, so the owner's accept or deny never
        // looks for a peer that is no more.
        const SessionPeerInfo info = MakePeerInfo(peer);
        for (uint32_t i = 0; i < m_events.Count();) {
            SessionEvent* event = m_events[i];
            if (event->type == SessionEvent::kNewPeerAccepted &&
                static_cast<NewPeerAcceptedEventEx*>(event)->peer.id == info.id &&
                static_cast<NewPeerAcceptedEventEx*>(event)->peer.uid == info.uid) {
                m_events.Erase(m_events.begin() + i, m_events.begin() + i + 1);
                delete event;
            } else {
                ++i;
            }
        }
        DestroyPeer(peer);
    }
    if (target == nullptr || targetGone) return;
    if (target == m_localPeer) {
        OnIntegrityCheck(target, check);
        return;
    }
    Peer::Send(true, target, check, !final, false, false, nullptr, 0);
}

void Session::OnIntegrityCheck(Peer* sender, const SessionMessage::IntegrityCheckMessage& check)
{
    if (sender == nullptr) return;
    const bool weAreHost = m_localPeer != nullptr && m_localPeer->IsHost();
    NetworkLog("Session::OnIntegrityCheck - we peer %u %s migrateState %s  Got INTEGRITYCHECK from peer %u proposing "
               "peer %u migrateState %u",
               unsigned(m_localPeer != nullptr ? m_localPeer->GetId() : 0),
               weAreHost ? "(we're host)" : "(we're not host)", Migration::StateName(m_migrateState),
               unsigned(sender->GetId()), unsigned(check.proposedHost), unsigned(check.migrateState));
    if (sender->IsPending() && sender != m_localPeer) {
        // A peer not yet accepted has no say in a migration, and answering
        // it would destroy it (every check drops the pending peers) while
        // its own messages are still being read.
        NetworkLog("Session::OnIntegrityCheck - ignoring INTEGRITYCHECK from pending peer %u",
                   unsigned(sender->GetId()));
        return;
    }
    if (m_migrateState == MIGRATE_IDLE && check.migrateState == MIGRATE_MIGRATING && sender != m_localPeer) {
        // We still have a host: say so, and do not start migrating.
        Peer* host = GetHostPeer();
        SendIntegrityCheck(host != nullptr ? host->GetId() : 0, sender, false, MIGRATE_IDLE);
        return;
    }
    for (MigrationVote& vote : m_votes) {
        if (vote.sender == sender->GetId()) {
            vote.peerIds = check.peerIds;
            vote.proposedHost = check.proposedHost;
            vote.migrateState = check.migrateState;
            return;
        }
    }
    MigrationVote vote;
    vote.sender = sender->GetId();
    vote.proposedHost = check.proposedHost;
    vote.peerIds = check.peerIds;
    vote.migrateState = check.migrateState;
    m_votes.PushBack(vote);
}

bool Session::FindMigrationVote(uint8_t peerId, MigrationVote& out)
{
    for (const MigrationVote& vote : m_votes) {
        if (vote.sender == peerId) {
            out = vote;
            return true;
        }
    }
    return false;
}

void Session::ReconcilePeerLists()
{
    if (m_localPeer == nullptr) return;
    const uint8_t localId = m_localPeer->GetId();
    std::vector<Migration::ReconcileStep> steps;
    {
        const Migration::Snapshot snapshot = Migration::TakeSnapshot(*this);
        steps = Migration::PlanReconciliation(localId, snapshot.peers, snapshot.ballots);
    }
    using Kind = Migration::ReconcileStep::Kind;
    for (const Migration::ReconcileStep& step : steps) {
        Peer* voter = FindPeer(step.voter);
        switch (step.kind) {
        case Kind::DropVoter: {
            const basic_string<char> text = IntegrityText(
                "Session - EndMigrationStage - Drop Peer don't think I am the host (they've chosen %d)", step.peerId);
            SendRemovePeer(step.voter, kIntegrityDropCode, text.c_str());
            SchedulePeerRemove(step.voter, kIntegrityDropCode, text.c_str());
            break;
        }
        case Kind::RemoveFromVoter: {
            SessionMessage::RemovePeerMessage remove;
            remove.peerId = step.peerId;
            remove.reason = kIntegrityDropCode;
            remove.reasonText = "Session - INTEGRITYCHECK - Dropped PeerID";
            if (step.pendingHere) {
                remove.reasonText = IntegrityText("hiding pending peer %u", step.peerId);
                NetworkLog("%s", remove.reasonText.c_str());
            }
            const shared_ptr<SessionMessage::DropoutPeerMessage> dropout = FindDropout(step.peerId);
            if (dropout) {
                dropout->reasonText += IntegrityText(" EndMigration - New Host handled peer dropped: %u", step.peerId);
                SchedulePeerRemove(dropout->peerId, dropout->reason, dropout->reasonText.c_str());
            }
            if (voter != nullptr) Peer::Send(true, voter, remove, false, false, false, m_proxyManager.Get(), 0);
            break;
        }
        case Kind::AddToVoter:
            NetworkLog("Session - local peer %u has peer: %u, sender peer: %u doesnt, tell sender to add this peer",
                       unsigned(localId), unsigned(step.peerId), unsigned(step.voter));
            if (voter != nullptr) SendAddPeer(FindPeer(step.peerId), voter);
            break;
        case Kind::HidePending:
            NetworkLog("Session - Got integrity check, hiding pending peer %u, remote side known status = %d",
                       unsigned(step.peerId), step.known ? 1 : 0);
            break;
        case Kind::HideDying:
            NetworkLog("Session - Got integrity check, hiding markfordeath peer %u", unsigned(step.peerId));
            break;
        }
    }
}

} // namespace Corvex
