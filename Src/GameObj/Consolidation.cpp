/*
 * Settles, for each lost peer, up to which sequence its commands are held by the remaining peers.
 * StartConsolidation takes the lost peer's queue out of the active state, lists the voters and
 * casts the local vote; incoming votes and resent commands then change the tally or the queue.
 * Each change of the tally leads to CheckConsolidation, which on agreement closes the queue and
 * erases the entry. Any call that votes or checks can therefore destroy the Consolidation it was
 * given, so callers look it up again or stop using it.
 */
#include "Src/GameObj/Consolidation.h"

#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/PeerNetworkServices.h"

namespace {
// Room for a vote or a drop request.
constexpr size_t kSmallMessageScratch = 256;
} // namespace

// --- one consolidation ---------------------------------------------------------

void Consolidation::AddVoter(uint32_t peer)
{
    // Adding a peer that is already a voter wipes its vote, and the consolidation waits for it
    // again.
    m_votes[peer] = kNoVote;
    Recompute();
}

bool Consolidation::AddVote(uint32_t voter, uint32_t vote)
{
    const auto entry = m_votes.find(voter);
    // "No vote" is not a vote: it would let a voter count as voting for
    // the first time again and again.
    if (entry == m_votes.end() || vote == kNoVote) return false;
    // Must be read before the vote is overwritten, since the old value is what tells a first vote
    // from a changed one.
    const bool first = entry->second == kNoVote;
    entry->second = vote;
    Recompute();
    return first;
}

bool Consolidation::IsDone() const
{
    const int received = static_cast<int>(m_votes.size());
    // Before any vote is cast the lowest is kNoVote and the highest 0, so they differ and this
    // returns false. With votes 12 and 12 and a third still awaited both are 12, and only the loop
    // below finds the voter that has not voted.
    if (m_lowest != m_highest) {
        dbTracef("Consolidation::IsDone (%x) - not done, lowest %d highest %d, %d votes received", m_lostPeer, m_lowest,
                 m_highest, received);
        return false;
    }
    for (const auto& [voter, vote] : m_votes) {
        if (vote != m_highest) {
            dbTracef("Consolidation::IsDone (%x) - not done, vote by %x is for %d, highest %d, %d votes received",
                     m_lostPeer, voter, vote, m_highest, received);
            return false;
        }
    }
    return true;
}

void Consolidation::OnPeerDestroyed(uint32_t peer)
{
    dbTracef("Consolidation::OnPeerDestroyed (%x) - erasing records of peer %d", m_lostPeer, peer);
    m_votes.erase(peer);
    // Recompute on an empty map would leave kNoVote and 0, which differ, and the consolidation
    // could never finish. Equal zeros make IsDone true once the last voter is gone.
    if (m_votes.empty()) {
        m_lowest = 0;
        m_highest = 0;
    } else {
        Recompute();
    }
}

void Consolidation::DumpConsolidation() const
{
    for (const auto& [voter, vote] : m_votes) {
        dbTracef("Consolidation::DumpConsolidation (%x) - %x voted for %d", m_lostPeer, voter, vote);
    }
}

void Consolidation::Recompute()
{
    // The start values are the opposite ends of the range, so the first real vote replaces both or
    // matches them. Votes of 12, 15 and kNoVote give 12 and 15; without the skip below kNoVote,
    // the largest value, would become the highest.
    m_lowest = kNoVote;
    m_highest = 0;
    for (const auto& [voter, vote] : m_votes) {
        if (vote == kNoVote) continue;
        if (vote < m_lowest) m_lowest = vote;
        if (vote > m_highest) m_highest = vote;
    }
}

// --- the network's consolidations ----------------------------------------------

bool Consolidations::IsActivePeer(uint32_t peer) const
{
    const auto queue = m_peers.find(peer);
    return queue != m_peers.end() && queue->second.GetState() == ReceiveQueue::State_Active;
}

Consolidation* Consolidations::Find(uint32_t lostPeer)
{
    for (Consolidation& consolidation : m_consolidations) {
        if (consolidation.GetLostPeer() == lostPeer) return &consolidation;
    }
    return nullptr;
}

Consolidation* Consolidations::StartConsolidation(uint32_t lostPeer)
{
    if (Find(lostPeer) != nullptr) return nullptr;
    // This also turns away a peer whose queue is already consolidating or closed, and it
    // guarantees that the at() below finds an entry.
    if (!IsActivePeer(lostPeer)) return nullptr;
    // The others consolidate what this machine sent; it does not vote on
    // itself.
    if (lostPeer == PeerKey(m_services.GetLocalPeerId())) return nullptr;
    dbTracef("P2PNET -- Starting consolidation for peer %08x", lostPeer);
    m_peers.at(lostPeer).SetConsolidating();
    // The entry lives in a list, so this reference survives additions and removals of other
    // entries, but not its own removal.
    Consolidation& consolidation = m_consolidations.emplace_back(lostPeer);
    for (const auto& [peer, queue] : m_peers) {
        if (peer != lostPeer && queue.GetState() == ReceiveQueue::State_Active) consolidation.AddVoter(peer);
    }
    VoteForConsolidation(consolidation);
    // Looked up again because the local vote may already have settled it: if the local peer is the
    // only voter, the entry is erased during the call above and the result is null.
    return Find(lostPeer);
}

void Consolidations::VoteForConsolidation(Consolidation& consolidation)
{
    const uint32_t lostPeer = consolidation.GetLostPeer();
    const auto queue = m_peers.find(lostPeer);
    // Without a queue for the lost peer the vote is 0.
    const uint32_t vote = queue != m_peers.end() ? queue->second.LastSequenceHeld() : 0;
    dbTracef("P2PNET -- Voting for consolidation of %08x (frame %d)", lostPeer, vote);
    BroadcastGameNetMessage(m_services,
                            GameMsgConsolidationVote(static_cast<int32_t>(lostPeer), static_cast<int32_t>(vote)),
                            kSmallMessageScratch);
    consolidation.AddVote(PeerKey(m_services.GetLocalPeerId()), vote);
    // Has to come last, as the reference may be dead afterwards.
    CheckConsolidation(consolidation);
}

void Consolidations::CheckConsolidation(const Consolidation& consolidation)
{
    if (!consolidation.IsDone()) return;
    // Copied now because the parameter refers to the list element erased below, and the id is
    // still needed up to that point.
    const uint32_t lostPeer = consolidation.GetLostPeer();
    int agreeing = 0;
    for (const auto& [voter, vote] : consolidation.GetVotes()) {
        // Once IsDone is true no entry holds kNoVote, so this counts the voters. With none left it
        // stays 0: the queue still closes, but no drop request is sent.
        if (vote != Consolidation::kNoVote) ++agreeing;
    }
    dbTracef("P2PNET -- Consolidation for %08x is completed", lostPeer);
    if (const auto queue = m_peers.find(lostPeer); queue != m_peers.end()) queue->second.SetClosed();
    // One machine's word alone drops nobody (in a match of two it would be
    // the only voter).
    if (agreeing >= 2) {
        SendGameNetMessage(m_services, lostPeer, GameMsgDropRequest(GameMsgDropRequest::Drop_TooMuchLag, 0),
                           kSmallMessageScratch);
    }
    for (auto it = m_consolidations.begin(); it != m_consolidations.end(); ++it) {
        if (it->GetLostPeer() == lostPeer) {
            m_consolidations.erase(it);
            // The erase invalidates the iterator, so the loop must not advance it.
            break;
        }
    }
    for (const Consolidation& other : m_consolidations) {
        dbTracef("P2PNET -- still consolidating %08x", other.GetLostPeer());
    }
}

void Consolidations::OnConsolidationVote(const GameMsgConsolidationVote& message, uint64_t sender)
{
    const uint32_t lostPeer = static_cast<uint32_t>(message.GetLostPeer());
    const uint32_t vote = static_cast<uint32_t>(message.GetVote());
    const uint32_t voter = PeerKey(sender);
    dbTracef("P2PNET -- Received consolidation vote for %08x (frame %d)", lostPeer, vote);
    Consolidation* consolidation = Find(lostPeer);
    if (consolidation == nullptr) {
        if (!IsActivePeer(lostPeer)) {
            dbTracef("P2PNET -- couldn't find or create a consolidation");
            return;
        }
        if (voter == lostPeer || !IsActivePeer(voter)) {
            dbTracef("P2PNET -- Ignoring consolidation vote for %08x from %08x, not a voter", lostPeer, voter);
            return;
        }
        // The local vote is cast inside this call, yet a remote sender is listed there as a voter
        // without a vote, which keeps the entry alive until its vote is added below. Null comes
        // back, for one, when the lost peer is the local one.
        consolidation = StartConsolidation(lostPeer);
        if (consolidation == nullptr) {
            dbTracef("P2PNET -- couldn't find or create a consolidation");
            return;
        }
    }
    if (!consolidation->IsVoter(voter)) {
        dbTracef("P2PNET -- Ignoring consolidation vote for %08x from %08x, not a voter", lostPeer, voter);
        return;
    }
    // A first vote of 12 makes the queue send what follows 12; later votes from the same peer only
    // move its number, so the same commands are not sent again for each.
    if (consolidation->AddVote(voter, vote)) {
        // The voter's first vote: give it what it lacks.
        if (const auto queue = m_peers.find(lostPeer); queue != m_peers.end()) {
            queue->second.SendPacketsAfter(vote, m_services);
        }
    }
    // Checked after changed votes as well: a voter moving from 12 to 15 may be the one that
    // completes the agreement.
    CheckConsolidation(*consolidation);
}

void Consolidations::OnConsolidationSyncCmd(const GameMsgConsolidationSyncCmd& message, uint64_t sender)
{
    const uint32_t lostPeer = static_cast<uint32_t>(message.GetLostPeer());
    dbTracef("P2PNET -- Received consolidation sync command for %08x", lostPeer);
    Consolidation* consolidation = Find(lostPeer);
    const auto queue = m_peers.find(lostPeer);
    if (consolidation == nullptr || queue == m_peers.end()) return;
    if (!consolidation->IsVoter(PeerKey(sender))) {
        dbTracef("P2PNET -- Ignoring consolidation sync command for %08x from %08x, not a voter", lostPeer,
                 PeerKey(sender));
        return;
    }
    // A new vote goes out only when the unbroken run grows. Holding up to 12, the arrival of 14
    // changes nothing; 13 then takes the run to 14 and brings one vote for 14.
    const uint32_t before = queue->second.LastSequenceHeld();
    queue->second.AddSyncCommand(&message.GetSyncCommand(), sender);
    if (queue->second.LastSequenceHeld() != before) VoteForConsolidation(*consolidation);
}

void Consolidations::OnPeerDestroyed(uint32_t peer)
{
    // Checking may remove consolidations: walk a copy of their peers.
    std::vector<uint32_t> lostPeers;
    for (const Consolidation& consolidation : m_consolidations) lostPeers.push_back(consolidation.GetLostPeer());
    for (const uint32_t lostPeer : lostPeers) {
        // Found afresh by id on each pass, since the copied ids may outlive their entries. The
        // check is needed because the departed peer may have been the last one whose vote was
        // missing or different.
        Consolidation* consolidation = Find(lostPeer);
        if (consolidation == nullptr) continue;
        consolidation->OnPeerDestroyed(peer);
        CheckConsolidation(*consolidation);
    }
}

void Consolidations::Forget(uint32_t lostPeer)
{
    for (auto it = m_consolidations.begin(); it != m_consolidations.end(); ++it) {
        if (it->GetLostPeer() == lostPeer) {
            dbTracef("P2PNET -- Consolidation for %08x ends: the peer left the bundles", lostPeer);
            // Only the entry goes: unlike a completed consolidation, this neither closes the queue
            // nor sends a drop request.
            m_consolidations.erase(it);
            return;
        }
    }
}

void Consolidations::DumpConsolidations() const
{
    for (const Consolidation& consolidation : m_consolidations) consolidation.DumpConsolidation();
}
