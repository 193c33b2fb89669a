/*
 * Elects the host from the recorded ballots and plans how a new host settles its peer list with
 * each voter. Electorate only reads the peers and ballots it is given: both lookups scan in list
 * order, candidacy builds on them, the preferred host builds on candidacy, and unanimity is
 * measured against that preferred host. PlanReconciliation uses an Electorate for its ballot
 * lookup alone and tracks removals in a copy of the peers, so it returns steps and leaves the
 * caller's data unchanged.
 */
#include "corvex/internal/session/SessionMigrationRules.h"

#include <algorithm>

#include "corvex/internal/core/NetworkLog.h"

namespace Corvex::Migration {

namespace {

bool Lists(const Ballot& ballot, uint8_t id)
{
    return std::find(ballot.peerIds.begin(), ballot.peerIds.end(), id) != ballot.peerIds.end();
}

// Null counts as not accepted, so a lookup result can be passed straight in. A drop-out notice is
// not considered here; IsHostCandidate adds that condition.
bool AcceptedAndLive(const PeerStanding* peer)
{
    return peer != nullptr && !peer->dying && !peer->pending;
}

} // namespace

const char* StateName(int32_t state)
{
    switch (state) {
    case kIdle: return "IDLE";
    case kMigrating: return "MIGRATING";
    case kHostWaiting: return "HOST_WAITING";
    default: return "UNKNOWN";
    }
}

const PeerStanding* Electorate::Find(uint8_t id) const
{
    for (const PeerStanding& peer : m_peers) {
        if (peer.id == id) return &peer;
    }
    return nullptr;
}

// If a sender has several ballots, the first one in the span is used.
const Ballot* Electorate::FindBallot(uint8_t sender) const
{
    for (const Ballot& ballot : m_ballots) {
        if (ballot.sender == sender) return &ballot;
    }
    return nullptr;
}

bool Electorate::IsHostCandidate(uint8_t id) const
{
    const PeerStanding* peer = Find(id);
    return AcceptedAndLive(peer) && !peer->droppedOut;
}

uint8_t Electorate::GetPreferredHostID() const
{
    // The local id is the starting bound, so with no ballots the local peer is elected, and a
    // voter can only lower the result.
    uint8_t best = m_localId;
    for (const Ballot& ballot : m_ballots) {
        // Only voters that still count may sway the choice.
        if (!IsHostCandidate(ballot.sender)) continue;
        // A proposed host that cast a ballot is judged on its own, and the voter's peer list is
        // not consulted even if that host is no candidate.
        if (FindBallot(ballot.proposedHost) != nullptr) {
            if (IsHostCandidate(ballot.proposedHost) && ballot.proposedHost < best) best = ballot.proposedHost;
            continue;
        }
        // Example: local id 5, voter 3 proposes 2, which has no ballot, and lists 2, 3 and 4. Ids
        // 2 and 3 are skipped as proposal and sender, so 4 becomes best if it is a candidate.
        for (uint8_t id : ballot.peerIds) {
            if (id <= best && id != ballot.proposedHost && id != ballot.sender && IsHostCandidate(id)) {
                best = id;
                NetworkLog("Session::GetPreferredHostID - my PeerID %u using peerlist and found peerID %u, instead of "
                           "using proposedHostID %u by Peer:%u",
                           unsigned(m_localId), unsigned(best), unsigned(ballot.proposedHost), unsigned(ballot.sender));
            }
        }
    }
    return best;
}

bool Electorate::AllVotesAgree() const
{
    if (m_ballots.empty()) return false;
    size_t live = 0;
    for (const PeerStanding& peer : m_peers) {
        if (peer.pending || peer.dying || peer.droppedOut) continue;
        // Peers with any other reachability value do not raise the number of ballots needed.
        if (peer.reachability == 1 || peer.reachability == 2 || peer.reachability == 4) ++live;
    }
    // With three counted peers and two ballots the answer is false before any proposal is
    // compared.
    if (m_ballots.size() < live) return false;
    const uint8_t preferred = GetPreferredHostID();
    for (const Ballot& ballot : m_ballots) {
        if (ballot.proposedHost != preferred) return false;
    }
    NetworkLog("Session::AllVotesAgree - my peerID: %u everyone agreed this is rare", unsigned(m_localId));
    return true;
}

bool Electorate::OthersReportIdle() const
{
    return std::all_of(m_ballots.begin(), m_ballots.end(), [this](const Ballot& ballot) {
        // The local peer's own ballot is passed over, so its migration state cannot hold back the
        // answer.
        return ballot.sender == m_localId || ballot.migrateState == kIdle;
    });
}

std::vector<ReconcileStep> PlanReconciliation(uint8_t localId, std::span<const PeerStanding> peers,
                                              std::span<const Ballot> ballots)
{
    // A working copy: the removals of earlier voters' steps count for later ones.
    std::vector<PeerStanding> standing(peers.begin(), peers.end());
    // The returned pointer stays valid because the copy never grows or shrinks; only flags in it
    // change.
    auto find = [&standing](uint8_t id) -> PeerStanding* {
        for (PeerStanding& peer : standing) {
            if (peer.id == id) return &peer;
        }
        return nullptr;
    };
    auto remove = [&find](uint8_t id) {
        if (PeerStanding* peer = find(id)) peer->dying = true;
    };
    const Electorate votes(localId, {}, ballots);

    std::vector<ReconcileStep> steps;
    for (size_t v = 0; v < standing.size(); ++v) {
        const PeerStanding voter = standing[v];
        if (voter.pending || voter.dying || voter.id == localId) continue;
        const Ballot* ballot = votes.FindBallot(voter.id);
        // A voter without a ballot counts as having chosen 0, which a nonzero local id never
        // matches, so it is dropped before the ballot is read below.
        const uint8_t chosen = ballot != nullptr ? ballot->proposedHost : 0;
        if (chosen != localId) {
            steps.push_back({ReconcileStep::Kind::DropVoter, voter.id, chosen});
            remove(voter.id);
            continue;
        }
        for (uint8_t id : ballot->peerIds) {
            const PeerStanding* here = find(id);
            if (AcceptedAndLive(here)) continue;
            ReconcileStep step{ReconcileStep::Kind::RemoveFromVoter, voter.id, id};
            step.pendingHere = here != nullptr && here->pending;
            step.droppedOut = here != nullptr ? here->droppedOut : false;
            // Marking it dying now means a later voter that lists the same id also gets a removal
            // step.
            if (step.droppedOut) remove(id);
            steps.push_back(step);
        }
        // Runs after the removals above, so it sees their flags. Pending is tested before dying,
        // so a peer that is both yields HidePending. The voter and the local peer are not exempt:
        // either one missing from the ballot's list gets an AddToVoter step.
        for (const PeerStanding& peer : standing) {
            const bool known = Lists(*ballot, peer.id);
            if (peer.pending) {
                ReconcileStep step{ReconcileStep::Kind::HidePending, voter.id, peer.id};
                step.known = known;
                steps.push_back(step);
            } else if (peer.dying) {
                steps.push_back({ReconcileStep::Kind::HideDying, voter.id, peer.id});
            } else if (!known) {
                steps.push_back({ReconcileStep::Kind::AddToVoter, voter.id, peer.id});
            }
        }
    }
    return steps;
}

} // namespace Corvex::Migration
