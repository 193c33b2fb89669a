#pragma once
// Lag complaints in a peer-to-peer game: one record per peer with how long
// it has been lagging and what the others said about it. The lag-vote
// screen asks whether to show itself and sends the local player's votes
// through it; the others' complaints arrive as lag-complaint messages; the
// peer network updates it once a frame.
//
// A player about whom enough of the others complain drops himself. The
// complaints about the local player count only while the local player is
// really the one the others wait on: the owner marks that with SetLagging
// on the local player's peer (only it can see it), and the episode must
// have reached the lag threshold. So no peer can make
// another leave by its word alone, not even in a match of two, and a
// complaint that arrives while nobody waits on this machine drops nobody.
// Complaints count only from peers of the game, never from a peer about
// itself.
//
// Peers are matched by the low 32 bits of their ids, as the game keeps
// them. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class PeerNetworkServices;

struct LagComplaint {
    uint64_t complainer = 0; // low 32 bits of the complainer's peer id
    uint8_t vote = 0;        // non-zero: asks for the peer's drop
};

struct LagRecord {
    uint64_t peerId = 0;
    float totalLag = 0.0f;   // seconds, counted once an episode reaches the threshold
    float currentLag = 0.0f; // seconds of the current episode
    uint8_t lagging = 0;
    std::vector<LagComplaint> complaints; // by complainer, one each
};

class LagTracker {
public:
    static constexpr float kLagThreshold = 2.0f;
    static constexpr float kTotalLagThreshold = 45.0f;

    // One record per peer, in list order. The services must outlive the
    // tracker.
    LagTracker(const std::vector<uint64_t>& peers, PeerNetworkServices& services);

    // Whether the peer lags (for the local player's peer: whether the
    // others wait on this machine). Unknown peers are ignored.
    void SetLagging(uint64_t peer, bool lagging);
    // Lag times, then the self-drop check, with the time step in seconds.
    void Update(float dt);
    // The local player's vote about a lagging peer: broadcast and kept,
    // once per peer.
    void Complain(uint64_t laggingPeer, uint8_t vote);
    // A peer's vote about a lagging peer; a later vote of the same
    // complainer replaces its earlier one. Ignored unless both are peers of
    // the game and differ.
    void AddComplaint(uint32_t complainer, uint32_t laggingPeer, uint8_t vote);
    // The local player has voted about the peer.
    bool HasComplained(uint64_t laggingPeer) const;
    // Whether the lag-vote screen should ask: with onlyUnanswered only
    // about peers that lagged long in total and were not voted on.
    bool ShouldShowLagDialog(bool onlyUnanswered) const;
    // The peer is gone: its record goes and every complaint starts afresh.
    void RemovePeer(uint32_t peer);
    void Clear() { m_records.clear(); }

    // Complaints needed to drop a player among `records` peers.
    static int32_t ComplaintsNeeded(size_t records);

    const std::vector<LagRecord>& GetRecords() const { return m_records; }
    const LagRecord* FindRecord(uint64_t peer) const;
    // Whether this tracker has asked for the local peer's drop.
    bool HasRequestedDrop() const { return m_dropRequested; }

private:
    LagRecord* FindRecordToChange(uint64_t peer);
    static bool HoldsComplaintBy(const LagRecord& record, uint64_t complainer);

    PeerNetworkServices& m_services;
    std::vector<LagRecord> m_records;
    float m_lagThreshold = kLagThreshold;
    float m_totalLagThreshold = kTotalLagThreshold;
    bool m_dropRequested = false;
};
