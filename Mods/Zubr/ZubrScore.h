#pragma once
// The post-game summary of a Zubr game: what the rules count while a game
// runs (GameTally), the figures kept once the game has ended (ScoreRecord)
// and the score interface that shows them (Score).
//
// The summary has two tabs. "Army", the units that walk (scouts and
// warriors): the player's team, the units fielded, raised by the player's
// totems, lost and still standing. "Totems": fielded, lost and standing. A
// unit is fielded once it is the player's (at the start, raised, or given
// later) and lost once it is gone, however it went, so fielded - lost =
// standing in every row.
#include "Mods/ModApi/ModGameInterfaces.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ByteStreamAdapter;
class EntityBlueprint;
class World;

namespace Zubr {

// What the summary counts a player's entity as: a unit that walks, a totem
// (a unit that stands), or neither (scenery such as the map's trees).
enum class UnitKind : uint8_t { Scenery, Walker, Totem };
UnitKind KindOf(const EntityBlueprint* blueprint);

struct UnitCounts {
    int32_t fielded = 0;
    int32_t raised = 0;
    int32_t lost = 0;
    int32_t standing = 0;
};

struct PlayerTally {
    int32_t id = 0;
    int32_t team = 0;
    std::u16string name; // the world's name for the player
    bool dead = false;
    UnitCounts walkers;
    UnitCounts totems;
    // The player's entities at the last capture, ascending ids.
    std::vector<std::pair<uint32_t, UnitKind>> owned;
};

// Counted while a game runs: the world of the game (ZubrWorld) captures
// its players after every frame and once more when it goes, and counts the
// units its totems raise as they come out. A capture compares each player's
// entities with those of the one before, so a unit is fielded once and
// lost once whether it fell in a fight or went by a command between frames.
class GameTally {
public:
    void Capture(const World& world);
    // A unit the player's producer brought out (not yet the player's: the
    // next capture fields it).
    void CountRaised(int32_t playerId, const EntityBlueprint& product);
    void SetDecidedByTimeLimit() { m_timeLimit = true; }

    // The tally in a saved game, so that the summary of a game played on
    // from a save counts it from its start; the frames, the result and the
    // standing come from the loaded world at its next capture:
    //   u8 decided by the time limit | u32 players | per player: i32 id |
    //   i32 walkers fielded, raised, lost | i32 totems fielded, raised, lost |
    //   u32 entities | per entity, ids ascending: u32 id | u8 kind (0
    //   scenery, 1 walker, 2 totem)
    // The read replaces the tally; on broken data it throws
    // ByteStream::Exception (too short) or Chunky::Exception (a count
    // beyond the data, an unknown kind, ids out of order) and leaves the
    // tally as it was.
    void Write(ByteStreamAdapter& adapter) const;
    void Read(ByteStreamAdapter& adapter);

    // At the last capture.
    uint32_t GetFrames() const { return m_frames; }
    bool IsGameOver() const { return m_gameOver; }
    bool DecidedByTimeLimit() const { return m_timeLimit; }
    // Null for a player no capture has seen.
    const PlayerTally* Find(int32_t playerId) const;
    const std::vector<PlayerTally>& GetPlayers() const { return m_players; }

private:
    PlayerTally& Entry(int32_t playerId);

    uint32_t m_frames = 0;
    bool m_gameOver = false;
    bool m_timeLimit = false;
    std::vector<PlayerTally> m_players; // in the order they were first seen
    std::vector<std::pair<uint32_t, UnitKind>> m_scratch;
};

// A player's line of the summary.
struct ScorePlayer {
    int32_t id = 0;
    std::u16string name;
    int32_t team = 0;
    int32_t result = ScoreInterface::kUndecided;
    UnitCounts walkers;
    UnitCounts totems;
};

// The figures of a game that ended, kept by the library for its summary.
struct ScoreRecord {
    int32_t seconds = 0;         // of game time
    std::u16string winCondition; // what decided the game; empty: nothing did
    std::vector<ScorePlayer> players;
};

// The summary's table over a record. Winners come first, then the players
// in the record's order.
class Score final : public ScoreInterface {
public:
    static constexpr int32_t kArmyTab = 0;
    static constexpr int32_t kTotemTab = 1;

    explicit Score(ScoreRecord record) : m_record(std::move(record)) {}
    ~Score() override = default;

    int32_t GetGameTime() override { return m_record.seconds; }
    void GetWinCondition(LocString& out) override;
    int32_t GetPlayerCount() override { return static_cast<int32_t>(m_record.players.size()); }
    int32_t GetPlayerID(int32_t index) override;
    int32_t GetPlayerResult(int32_t playerId) override;
    void GetPlayerName(LocString& out, int32_t playerId) override;
    bool GetPlayerOrder(int32_t playerA, int32_t playerB) override;
    int32_t GetTabCount() override;
    void GetTabTitle(LocString& out, int32_t tab) override;
    bool HasColumn(int32_t tab, int32_t column) override;
    void GetColumnTitle(LocString& out, int32_t tab, int32_t column) override;
    int32_t GetColumnKind(int32_t tab, int32_t column) override;
    int32_t GetBestRule(int32_t tab, int32_t column) override;
    int32_t GetNumber(int32_t tab, int32_t column, int32_t playerId) override;
    void GetText(LocString& out, int32_t tab, int32_t column, int32_t playerId) override;
    void GetSecondText(LocString& out, int32_t tab, int32_t column, int32_t playerId) override;

    const ScoreRecord& GetRecord() const { return m_record; }

private:
    // Index into the record's players; -1 when unknown.
    int32_t IndexOf(int32_t playerId) const;

    ScoreRecord m_record;
};

} // namespace Zubr
