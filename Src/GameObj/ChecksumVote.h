#pragma once
// The majority vote over checksums of one state that every machine of a
// lockstep game should share: the peer network's for frame checksums (when
// the session reports that a frame's checksums disagree), the game
// object's for the data checksums of the loaded game.
//
// Peers that disagree with the majority are reported once each as out of
// synchronisation, and the checksum blocks around the frame are dumped.
// A vote keys its checksums by the peer ids its owner gives (compared by
// their low 32 bits, as the game keeps them) and reports a peer under the
// very id it was given, so the report finds the peer's player where the
// game looks it up by its full id. The preferred peer is given the same
// way.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <set>

class GameObj;

// Where a vote reports: the game object and its sync-error dump.
class SyncErrorReport {
public:
    virtual ~SyncErrorReport() = default;
    // `peer` is out of step at `frame`; `text` says how
    // ("Checksum: %X != %X").
    virtual void OnSyncError(uint64_t peer, int32_t frame, const char* text) = 0;
    // Writes the checksum blocks around the frame (DumpSyncErrorBlocks).
    virtual void DumpSyncErrorBlocks(int32_t frame) = 0;
};

// Reports to a running game object (GameObj::OnSyncError) and dumps with
// ::DumpSyncErrorBlocks.
class GameSyncErrorReport final : public SyncErrorReport {
public:
    explicit GameSyncErrorReport(GameObj& game) : m_game(game) {}
    void OnSyncError(uint64_t peer, int32_t frame, const char* text) override;
    void DumpSyncErrorBlocks(int32_t frame) override;

private:
    GameObj& m_game;
};

class ChecksumVote {
public:
    // The report must outlive the vote.
    explicit ChecksumVote(SyncErrorReport& report) : m_report(report) {}

    // Stores the peer's checksum, replacing an earlier one; with the
    // option "NoCRC" every peer's checksum is stored as 1.
    void AddChecksum(uint64_t peer, int32_t checksum);
    // Runs the vote over the checksums stored and empties them. The
    // majority value is the one most peers hold; when no value is held by
    // more peers than the preferred peer's, the preferred peer's wins, and
    // among equal counts of two or more the lowest value (unsigned). Every
    // peer that differs and was not reported before is reported; when any
    // was, the blocks around `frame` are dumped once.
    void Vote(uint64_t preferredPeer, int32_t frame);
    // Forgets the checksums and the peers reported: the vote of a new game,
    // where a peer reported in the last one must be reported again.
    void Reset();

    // Low 32 bits of the peer to its checksum.
    std::map<uint32_t, int32_t> GetChecksums() const;
    const std::set<uint32_t>& GetReported() const { return m_reported; }

private:
    struct Held {
        uint64_t peer = 0; // as the owner gave it
        int32_t checksum = 0;
    };

    SyncErrorReport& m_report;
    std::map<uint32_t, Held> m_checksums; // by the peer's low 32 bits
    std::set<uint32_t> m_reported;        // never emptied
};
