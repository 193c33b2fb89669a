#pragma once
// The game description: what kind of game, on which scenario, who sits in
// which seat with which race, team, colours and ids, which options and win
// conditions, the random seed and the team mode. Every game is started,
// saved, recorded, replayed and negotiated from one. The application holds
// one; readers of saved and recorded games fill temporary ones.
//
// Topics by source file:
//   GameInfo.cpp             the record, seats and simple queries
//   GameInfo_Chunks.cpp      the chunk tree stored in saves and recordings
//   GameSetupRules.cpp       the start check, options and win conditions,
//                            scenario changes, single-player missions
//   TeamSetup.cpp            teams, computer players, random races, colours
//   GameSetupRecord.cpp      the record handed to the game-rules library
//   ProfilePreferences.cpp   preferences kept in the player profile
//
// A seat index passed to a "checked" operation must be below the seat count
// (a fatal error otherwise); an "ignored" one makes the call do nothing.
//
// The game-rules library, the profile and team colours are reached through
// GameInfoServices. Main thread only.
#include "Simulation/ScenarioInfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Chunky;
class LuaConfig;
class Random;
struct RulesGameSetup;
// The repeatable random state of one player slot (seed, draws, count).
struct SlotRandomState {
    uint32_t seed = 0;
    uint32_t index = 0;
    int32_t count = 0;
};

namespace TeamColour {
class UserChoice;
class Badge;
class Banner;
} // namespace TeamColour

enum class PlayerType : int32_t {
    Human = 0,           // human on this machine
    AI = 1,              // computer run by this machine
    Remote = 2,          // human on another peer
    RemoteAI = 3,        // computer run by another peer
    Observer = 4,        // observer seat held by a human
    MissingObserver = 5, // observer seat nobody holds
    Missing = 6,         // player seat nobody holds
    Closed = 7,          // seat not in use (files store 5 and 6 as 7)
};

enum class GameType : int32_t { None = 0, SinglePlayer = 1, Skirmish = 2, Multi = 3 };
enum class TeamType : int32_t { AutoTeams = 0, FreeForAll = 1, ChosenTeams = 2, RandomTeams = 3 };
enum class LoadStatus : int32_t { Ok = 0, ChunkError = 1, ScenarioMissing = 3, OtherError = 4 };

struct GameOption {
    int32_t id = 0;
    uint32_t choice = 0;
    friend bool operator==(const GameOption&, const GameOption&) = default;
};

// One seat. Copies share the team colour, badge and banner objects.
struct GameInfoPlayer {
    PlayerType type = PlayerType::Missing;
    std::u16string name;
    std::string race; // race key of the game-rules library; "" none
    bool randomRace = false;
    std::shared_ptr<TeamColour::UserChoice> teamColour;
    std::string armyName;
    std::shared_ptr<TeamColour::Badge> badge;
    std::shared_ptr<TeamColour::Banner> banner;
    uint32_t team = 0;
    uint64_t peerKey = 0; // not saved
    uint64_t simPlayerId = 0;
    uint64_t userId = 0;
    // -1: the default. kIdleComputer: a computer that gives no orders.
    int32_t aiDifficulty = -1;
    bool ready = false; // not saved
    float metaMapRatios[2] = {0.0f, 0.0f};
    float metaMapExtras[2] = {0.0f, 0.0f};
    int32_t metaMapValues[4] = {0, 0, 0, 0};
    float metaMapScale = 1.0f;
    // A seat of a campaign battle and its campaign value (not saved).
    bool campaignPlayer = false;
    int32_t campaignValue = 0;

    // The AI difficulty of a computer seat whose player stands without
    // orders all game long (its AI runs at level 0, as for the player a
    // user left): a party on the map held as a human who never plays holds
    // it. Stored and recorded as any difficulty, so a saved game or a
    // replay keeps it.
    static constexpr int32_t kIdleComputer = -2;

    void SetTeam(uint32_t newTeam) { team = newTeam; }
    // Types 0 to 3.
    bool IsPlayer() const;
};

// Start-check reasons.
enum GameStartReason : uint32_t {
    StartReason_Ok = 0,
    StartReason_NoScenario = 2,
    StartReason_NoSeats = 3,
    StartReason_TooFewAutoTeams = 5,
    StartReason_BadSeatType = 6,
    StartReason_RemoteOutsideMulti = 7,
    StartReason_NoRace = 8,
    StartReason_NoName = 9,
    StartReason_TeamTooHigh = 10,
    StartReason_NotReady = 11,
    StartReason_SeveralHumans = 12,
    StartReason_TooFewPlayers = 14,
    StartReason_TooFewTeams = 15,
    StartReason_BadOption = 16,
    StartReason_UnknownRace = 17,
    StartReason_NoRemote = 18,
    StartReason_ClosedSeat = 19,
    StartReason_ObserverOutsideMulti = 20,
    StartReason_Other = 21,
};

class GameInfo {
public:
    static constexpr size_t kNameSize = 26;
    // The game's seat limit: slot random states, team numbers and random
    // teams exist for this many, and stored descriptions hold no more.
    static constexpr uint32_t kMaxSeats = 8;
    static constexpr uint32_t kMaxTeamNumber = 8;
    // Bounds of the stored option and win-condition lists.
    static constexpr uint32_t kMaxStoredOptions = 256;
    static constexpr uint32_t kMaxStoredWinConditions = 256;
    static constexpr uint64_t kNoUserId = ~uint64_t{0};

    GameInfo();
    GameInfo(const GameInfo& other);
    GameInfo& operator=(const GameInfo& other);
    ~GameInfo();

    void Clear();

    GameType GetGameType() const { return m_gameType; }
    void SetGameType(GameType type) { m_gameType = type; }
    const char16_t* GetGameName() const { return m_name.data(); }
    void SetGameName(const char16_t* name);
    const ScenarioInfo& GetScenarioInfo() const { return m_scenario; }
    void CopyScenarioInfo(const ScenarioInfo& scenario) { m_scenario.Assign(scenario); }

    uint32_t GetPlayerCount() const { return static_cast<uint32_t>(m_players.size()); }
    GameInfoPlayer& GetPlayer(uint32_t index);
    const GameInfoPlayer& GetPlayerConst(uint32_t index) const;
    void SetPlayerCount(uint32_t count);
    void ResetPlayer(uint32_t index, PlayerType type);
    void RemovePlayer(uint32_t index);

    uint32_t GetRandomSeed() const { return m_randomSeed; }
    void SetRandomSeed(uint32_t seed) { m_randomSeed = seed; }
    TeamType GetTeamType() const { return m_teamType; }
    uint32_t GetNumTeams() const { return m_numTeams; }
    // numTeams changes only for n above 1 (signed); the type always.
    void SetTeamType(TeamType type, int32_t numTeams);
    int32_t GetDifficulty() const { return m_difficulty; }
    void SetDifficulty(int32_t difficulty) { m_difficulty = difficulty; }
    LoadStatus GetLoadStatus() const { return m_loadStatus; }
    const std::string& GetPlaybackFile() const { return m_playbackFile; }
    void SetPlaybackFile(const std::string& file) { m_playbackFile = file; }
    bool IsTutorial() const { return m_tutorial; }
    void SetTutorial(bool tutorial) { m_tutorial = tutorial; }
    bool IsCampaignBattle() const { return m_campaignBattle; }
    void SetCampaignBattle(bool battle) { m_campaignBattle = battle; }
    uint32_t GetCampaignValue() const { return m_campaignValue; }
    void SetCampaignValue(uint32_t value) { m_campaignValue = value; }
    bool IsPasswordProtected() const { return m_passwordProtected; }
    void SetPasswordProtected(bool on) { m_passwordProtected = on; }
    uint64_t GetLocalUserId() const { return m_localUserId; }
    void SetLocalUserId(uint64_t id) { m_localUserId = id; }

    std::vector<GameOption> GetOptions() const { return m_options; }
    void SetOptions(const std::vector<GameOption>& options);
    std::vector<int32_t> GetWinConditions() const { return m_winConditions; }
    void SetWinConditions(const std::vector<int32_t>& ids);

    // Ignored indices.
    void SetPlayerMetaMapRatios(uint32_t index, float a, float b);
    void SetPlayerMetaMapValues(uint32_t index, int32_t v0, int32_t v1, int32_t v2, int32_t v3);
    void SetPlayerMetaMapScale(uint32_t index, float scale);
    void SetPlayerMetaMapText(uint32_t index, const char* text);

    int32_t FindPlayerBySimId(uint64_t id) const;
    int32_t FindPlayerByPeerId(uint64_t peerId) const;
    int32_t GetLocalPlayerIndex() const;
    uint32_t CountPlayersOfType(PlayerType type) const;
    uint32_t CountSeats() const;
    bool IsTeamUsed(uint32_t team) const;
    int32_t FindFreeTeam() const;
    bool AreSlotsEmptyFrom(uint32_t first) const;
    void TeamDebug() const;

    // ---- chunks (GameInfo_Chunks.cpp)
    // False when the scenario's checksum could not be taken (the tree is
    // still written whole, with a zero checksum).
    static bool WriteChunks(Chunky& chunky, GameInfo& info);
    static void WritePlayerChunk(Chunky& chunky, const GameInfoPlayer& player);
    // Replaces the description; on failure clears it, sets the load status
    // and throws (Chunky::Exception, or the standard exception met).
    static void ReadChunks(Chunky& chunky, GameInfo& info);
    static void ReadPlayerChunk(Chunky& chunky, GameInfoPlayer& player);

    // ---- setup rules (GameSetupRules.cpp)
    bool CheckCanStart(bool teamsCount, uint32_t& reason) const;
    bool ValidateAgainstMod(uint32_t& reason) const;
    bool IsValidForMod() const;
    void SetDefaultOptions();
    void SetDefaultWinConditions();
    void SetWinConditionsByName(const std::vector<std::string>& names);
    bool FindExclusiveWinCondition(int32_t& id) const;
    uint32_t CountPrimaryWinConditions() const;
    bool ChangeScenario(const ScenarioInfo& scenario);
    bool CompactSlots(uint32_t count);
    // False (description untouched) for a scenario without players.
    bool SetupSinglePlayerMission(const ScenarioInfo& scenario, bool campaignBattle, uint32_t campaignValue);
    void NormaliseOptions();
    void NormaliseWinConditions();

    // ---- teams, computers, random picks (TeamSetup.cpp)
    void AssignTeams();
    void FillAndDealTeams(const std::vector<int32_t>& excludedRaces);
    void FillAndRandomTeams();
    void AssignTeamPerPlayer();
    void CompactTeamNumbers();
    void NameComputerPlayers();
    void PickTeamColour(uint32_t index, bool shuffle);
    void PickRandomRace(SlotRandomState& state, uint32_t index);
    void PickRandomRaceUnseeded(uint32_t index);
    void AdvanceRandomRaceState(SlotRandomState& state, uint32_t index) const;

    // ---- rules-library record (GameSetupRecord.cpp)
    static void BuildRulesGameSetup(const GameInfo& info, RulesGameSetup& setup);

    // ---- profile preferences (ProfilePreferences.cpp); the table is the
    // current profile's (GameInfoServices), nothing happens without one.
    void SavePlayerPreferences(uint32_t index) const;
    void WritePlayerPreferenceTable(LuaConfig& config, const GameInfoPlayer& player) const;
    void LoadPlayerPreferences(uint32_t index, bool local, bool useStored);
    void ApplyPlayerPreferences(LuaConfig& config, uint32_t index, bool useStored);
    void SaveGamePreferences(const char* modName) const;
    void LoadGamePreferences(const char* modName);

private:
    void CheckIndex(uint32_t index) const;
    // Removes seats from `first` on (the count shrinks).
    void ErasePlayersFrom(uint32_t first);
    // The computer filling shared by the two team modes: false (nothing
    // done) when there can be no team; else the player seats before adding,
    // the teams and the computers added.
    bool AddComputers(bool dealt, const std::vector<int32_t>& excludedRaces, Random& random, uint32_t& players,
                      uint32_t& teams, uint32_t& added);

    uint64_t m_localUserId = kNoUserId;
    GameType m_gameType = GameType::None;
    std::array<char16_t, kNameSize> m_name{};
    ScenarioInfo m_scenario;
    std::vector<GameInfoPlayer> m_players;
    std::vector<GameOption> m_options;
    std::vector<int32_t> m_winConditions;
    uint32_t m_randomSeed = 0;
    TeamType m_teamType = TeamType::ChosenTeams;
    uint32_t m_numTeams = 2;
    bool m_passwordProtected = false;
    bool m_tutorial = false;
    bool m_campaignBattle = false;
    uint32_t m_campaignValue = 0;
    std::string m_playbackFile;
    int32_t m_difficulty = 0;
    LoadStatus m_loadStatus = LoadStatus::Ok;
};

// Single-id tests against the game-rules library (false for id 0 and
// without a library).
bool IsWinConditionKnown(int32_t id);
bool IsWinConditionExclusive(int32_t id);
bool IsWinConditionPrimary(int32_t id);
bool IsOptionChoiceValid(int32_t id, uint32_t choice);
