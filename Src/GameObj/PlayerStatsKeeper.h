#pragma once
// What the match report needs to know beyond the simulation: the simulation
// knows players only by simulation id, the online service only by user id,
// and a game that ends early (a drop or a synchronisation error) has no
// regular winner. When loading has finished the game object records every
// human seat here (RegisterPlayerStats); an early end marks the result
// (MarkResult); the match report reads both back.
//
// Main thread only.
#include <cstdint>
#include <map>

class GameInfo;

// One human seat, copied from the game description's seat as five 32-bit
// values.
struct PlayerStatsRecord {
    uint32_t simIdLow = 0;
    uint32_t simIdHigh = 0;
    uint32_t userIdLow = 0;
    uint32_t userIdHigh = 0;
    int32_t team = 0;

    // The key of the keeper's map: the low half of the simulation id.
    int32_t SimId() const { return static_cast<int32_t>(simIdLow); }
    uint64_t UserId() const { return (uint64_t{userIdHigh} << 32) | userIdLow; }
};

class PlayerStatsKeeper {
public:
    static constexpr int32_t kNoTeam = -1;

    // The program-wide keeper, made on first use and destroyed at exit.
    static PlayerStatsKeeper& Instance();

    // Tests make their own; the game uses Instance.
    PlayerStatsKeeper() = default;
    virtual ~PlayerStatsKeeper();
    PlayerStatsKeeper(const PlayerStatsKeeper&) = delete;
    PlayerStatsKeeper& operator=(const PlayerStatsKeeper&) = delete;

    // No players, result unknown, result team kNoTeam.
    void Reset();
    // Files the record under its simulation id; an id already present keeps
    // its first record.
    void AddPlayer(const PlayerStatsRecord& record);
    // The record of that simulation id, or null.
    const PlayerStatsRecord* FindPlayer(int32_t simId) const;
    // The game ended early: the result becomes known, and the result team is
    // the local player's team in its online match slot (kNoTeam when the
    // match has none for it). A later mark overwrites the team.
    void MarkResult();
    // Whether the result is known; `team` gets the result team either way.
    bool GetResult(int32_t& team) const;

private:
    std::map<int32_t, PlayerStatsRecord> m_players;
    bool m_resultKnown = false;
    int32_t m_resultTeam = kNoTeam;
};

// The game object's step at the end of loading: resets the keeper, then adds
// every local or remote human seat of `info` in seat order. Computers,
// observers, open and closed seats get no record. A null `info` is logged and
// leaves the keeper empty.
void RegisterPlayerStats(PlayerStatsKeeper& keeper, const GameInfo* info);

// A player's line in the online match report.
enum class MatchResult : int32_t { Lost = 0, Won = 1, Abstain = 3 };

// The reported result of a player on `team`: with end code 2 the player won
// when its final state is 5 and lost otherwise; any other end code abstains,
// but for a machine whose own player was defeated while the others played
// on (`ownDefeated`): it left before a game over, yet a player dead in its
// world (final state 4), its own among them, is known to have lost.
// An early end (the keeper's result is known) has no winner: every player
// lost, also the one whose team the local match slot names. That team is
// only this machine's own view of the match; after a drop or a sync error it
// may be the very machine that was dropped, which must not claim the win.
MatchResult DecideMatchResult(int32_t endCode, int32_t finalState, int32_t team, const PlayerStatsKeeper& keeper,
                              bool ownDefeated = false);
