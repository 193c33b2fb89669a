#pragma once
// Peer-loss consolidation: when a peer is lost, the remaining peers agree
// on how many of its sync commands they hold. Each expected voter votes the
// last sequence of the lost peer's commands it holds in an unbroken run;
// peers that hold more resend them to everyone (so the others' runs grow
// and they vote again), and the consolidation is complete when every
// expected voter has voted the same number.
//
// Consolidation is one such vote; Consolidations is the peer network's
// part that runs them over its receive queues (one per peer, the local one
// included) and reaches the session through PeerNetworkServices.
//
// What a peer cannot do alone:
// - a vote counts only from a peer that is an expected voter (a peer of
//   the game, active, not the lost one); anyone else's vote neither starts
//   a consolidation nor changes one;
// - resent commands are taken only from the expected voters of a
//   consolidation in progress;
// - the lost peer is sent a drop request only when the consolidation has
//   completed with at least two voters agreeing, never on a single
//   message.
//
// Main thread only.
#include <cstdint>
#include <list>
#include <map>

#include "Src/GameObj/ReceiveQueue.h"

class GameMsgConsolidationSyncCmd;
class GameMsgConsolidationVote;
class PeerNetworkServices;

class Consolidation {
public:
    static constexpr uint32_t kNoVote = 0xFFFFFFFFu;

    explicit Consolidation(uint32_t lostPeer) : m_lostPeer(lostPeer) {}

    // The peer's vote is expected (kNoVote until it comes).
    void AddVoter(uint32_t peer);
    // False (and nothing changes) for a peer that is not an expected
    // voter. Else stores the vote; true when it is the voter's first.
    bool AddVote(uint32_t voter, uint32_t vote);
    // Every voter has voted, and all alike (also true without voters).
    bool IsDone() const;
    uint32_t GetResult() const { return m_lowest; }
    // The peer left: its vote is no longer expected.
    void OnPeerDestroyed(uint32_t peer);
    void DumpConsolidation() const;

    uint32_t GetLostPeer() const { return m_lostPeer; }
    bool IsVoter(uint32_t peer) const { return m_votes.count(peer) != 0; }
    const std::map<uint32_t, uint32_t>& GetVotes() const { return m_votes; }
    uint32_t GetLowest() const { return m_lowest; }
    uint32_t GetHighest() const { return m_highest; }

private:
    void Recompute();

    uint32_t m_lostPeer;
    std::map<uint32_t, uint32_t> m_votes; // voter to vote
    uint32_t m_lowest = kNoVote;          // lowest vote cast
    uint32_t m_highest = 0;               // highest vote cast
};

// The peer network's receive queues, by the low 32 bits of the peer id.
using PeerQueues = std::map<uint32_t, ReceiveQueue>;

class Consolidations {
public:
    // Both must outlive this object; the queues are the network's.
    Consolidations(PeerQueues& peers, PeerNetworkServices& services) : m_peers(peers), m_services(services) {}

    // Starts a consolidation for an active peer of the game that has none
    // (its queue goes to consolidating), with every other active peer as a
    // voter, and votes on it. The consolidation while it is in progress,
    // else null.
    Consolidation* StartConsolidation(uint32_t lostPeer);
    // Broadcasts the local peer's vote and records it, then checks. May
    // complete (and so remove) the consolidation.
    void VoteForConsolidation(Consolidation& consolidation);
    // When every voter agrees: the lost peer's queue closes, the lost peer
    // is told it is dropped (with at least two agreeing voters), and the
    // consolidation is removed.
    void CheckConsolidation(const Consolidation& consolidation);
    // A peer's vote (message type 3).
    void OnConsolidationVote(const GameMsgConsolidationVote& message, uint64_t sender);
    // A lost peer's sync command resent by a peer (message type 4).
    void OnConsolidationSyncCmd(const GameMsgConsolidationSyncCmd& message, uint64_t sender);
    // Another peer left the session: no consolidation waits for it.
    void OnPeerDestroyed(uint32_t peer);
    // Forgets every consolidation (the local peer left).
    void Clear() { m_consolidations.clear(); }
    // Forgets the consolidation of that peer, if any (the bundles dropped
    // it, the same on every machine: nothing is left to agree on).
    void Forget(uint32_t lostPeer);

    Consolidation* Find(uint32_t lostPeer);
    const std::list<Consolidation>& GetConsolidations() const { return m_consolidations; }
    void DumpConsolidations() const;

private:
    // A peer of the game whose queue is active.
    bool IsActivePeer(uint32_t peer) const;

    PeerQueues& m_peers;
    PeerNetworkServices& m_services;
    std::list<Consolidation> m_consolidations; // in creation order
};
