#pragma once
// The world manager's scenario side: describes scenario and saved-game files
// from their header chunk, lists the scenario folders, takes and checks the
// file checksum peers compare, and stores descriptions in three forms: the
// header chunk WMHD (top of every scenario and saved game), the reference
// chunk SDSC (a scenario named from a saved game or a game description) and
// the network form of lobby messages.
//
// Header WMHD v2001 (data chunk; v2000 lacks the description):
//   u32 max players, i32 map size, narrow mod name, wide name id,
//   wide description id, i32 scenario type
// Reference SDSC v2 (v1 adds a flagged narrow string after the path and a
// wide string after the checksum, both skipped), and the network form:
//   i32 scenario type, i32 file kind, u32 max players, i32 map size,
//   narrow mod name, wide name id, narrow path, 16 checksum bytes
//
// Counts read from a file or a peer are bounded: a scenario declaring more
// than kMaxScenarioPlayers players is broken data (Chunky::Exception, type
// 7), never a reason to allocate.
//
// A description read from a file or received from a peer is not validated.
// ValidateScenario resolves it to a scenario found in the local scenario
// folders by its base name (a saved game: to an aliased path only), so a
// path carried by foreign data is never opened as it stands.
//
// Which mods' scenarios may be listed is the game-rules library's answer;
// the application registers it with SetScenarioAcceptor (without one no
// scenario is accepted). Main thread only.
#include "Simulation/ScenarioInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppDataBase;
class Chunky;
class ByteStreamAdapter;
class World;

// A campaign save as the load menu lists it.
struct SaveGameEntry {
    std::string fileName;       // base name, no extension
    std::u16string displayName; // empty when the file could not be read
};
using SaveGameList = std::vector<SaveGameEntry>;

class WorldManager {
public:
    static constexpr uint32_t kMaxScenarioPlayers = 8;
    static constexpr uint32_t kHeaderVersion = 2001;
    static constexpr uint32_t kReferenceVersion = 2;

    enum ValidateResult : int { Validate_Ok = 0, Validate_HeaderUnreadable = 1, Validate_Mismatch = 2 };

    using ScenarioAcceptor = std::function<bool(const char* modName)>;
    void SetScenarioAcceptor(ScenarioAcceptor acceptor) { m_acceptor = std::move(acceptor); }
    bool AcceptsScenario(const char* modName) const { return m_acceptor && m_acceptor(modName); }

    // Fills max players, map size, mod name, name, description and scenario
    // type from the file's WMHD. False (logged) when the file has no
    // readable header; false without a line when it cannot be opened.
    bool ReadScenarioHeader(ScenarioInfo& info) const;
    // Sets the checksum of a validated description from its file unless it
    // has one. False (logged, no checksum set) when the file cannot be read.
    bool ComputeScenarioChecksum(ScenarioInfo& info) const;
    // 0 ok, 1 header unreadable (or not a local scenario), 2 checksum
    // mismatch (only when strict; the mismatch is logged either way).
    int ValidateScenario(ScenarioInfo& info, bool strict) const;
    // Points a description read from foreign data at the local file of the
    // same base name (scenarios) or accepts only an aliased path (saved
    // games). False when there is none.
    bool ResolveLocalScenario(ScenarioInfo& info) const;

    static void WriteScenarioHeader(Chunky& chunky, const ScenarioInfo& info);
    // Reads the WMHD data chunk at the current level into info.
    static void ReadScenarioHeaderChunk(Chunky& chunky, ScenarioInfo& info);
    // The writers compute the checksum first; false when that failed (the
    // chunk is still written, with a zero checksum).
    bool WriteScenarioReference(Chunky& chunky, ScenarioInfo& info) const;
    static void ReadScenarioReference(Chunky& chunky, ScenarioInfo& info);
    bool WriteScenarioInfo(ByteStreamAdapter& adapter, ScenarioInfo& info) const;
    static void ReadScenarioInfo(ByteStreamAdapter& adapter, ScenarioInfo& info);

    void ScanScenarioFolder(const char* folder, int32_t kind, int32_t type, std::vector<ScenarioInfo>& out,
                            size_t limit, bool withChecksum) const;
    void ListSinglePlayerScenarios(std::vector<ScenarioInfo>& out, bool asMissions = true) const;
    void ListMultiplayerScenarios(std::vector<ScenarioInfo>& out) const;
    void ListAllScenarios(std::vector<ScenarioInfo>& out) const;
    void ListSavedGames(const char* folder, std::vector<ScenarioInfo>& out, size_t limit, bool withChecksum) const;
    static void SortByFileTime(std::vector<ScenarioInfo>& list);

    ScenarioInfo FindScenarioByFileName(const char* name, bool multiplayer) const;
    ScenarioInfo FindScenarioByPath(const char* path) const;
    ScenarioInfo BuildScenarioInfo(const char* name, const char* folder) const;
    int32_t ReadScenarioSummary(const char* path, std::u16string& nameId, std::u16string& descriptionId) const;

    // --- Scenario and saved-game files (WorldManager_Files.cpp). Every save
    // is written to "<file>.tmp", flushed to the disk and renamed over the
    // target only once complete (AtomicWrite), so a failed save leaves the
    // previous file as it was.

    // Writes "<path>.sgb" from the game world (the world the current
    // factories are attached to).
    bool SaveScenario(const char* path, const char16_t* nameId, const char16_t* descriptionId, AppDataBase* handler,
                      int32_t scenarioType) const;
    // Writes a ".sav" into the folder (a unique "savegameN" name when
    // fileName is null; the campaign flag numbers after the ".cmp" files).
    // `nameOut` receives the base name written.
    bool SaveGame(const char* folder, bool campaign, const char16_t* displayName, const ScenarioInfo& running,
                  AppDataBase* handler, const char* fileName, char* nameOut, size_t nameSize) const;
    // A new world read from the validated description's file, attached to
    // the current factories (made when missing). Null on failure (logged):
    // the half-read world is destroyed and the factories start afresh.
    std::unique_ptr<World> LoadScenario(const ScenarioInfo& info, AppDataBase* handler, ScenarioInfo* infoOut,
                                        bool singlePlayerLookup) const;
    std::unique_ptr<World> LoadScenarioFile(const char* path, int32_t fileKind, AppDataBase* handler) const;
    // Reads the scenario's terrain into the terrain holder (without a
    // holder: checks only that the file's SCEN opens). False on failure.
    bool LoadScenarioTerrain(const ScenarioInfo& info) const;
    bool ReadSavedGameSummary(const ScenarioInfo& savedGame, AppDataBase& handler) const;
    void DescribeCurrentWorld(ScenarioInfo& info, int32_t scenarioType) const;
    static void MakeUniqueSaveName(const char* folder, const char* stem, const char* extension, char* buffer,
                                   size_t size);
    bool DeleteSavedGame(const ScenarioInfo& info) const;
    void OnWorldDestroyed() const {}

    // --- Campaign-map saves ("<folder><name>.cmp", WorldManager_Files.cpp).
    bool SaveCampaign(const char* folder, const char16_t* displayName, const char* fileName, char* nameOut,
                      size_t nameSize) const;
    bool LoadCampaign(const char* path, bool withState, std::u16string& displayName) const;
    bool LoadCampaignByName(const char* folder, const char* fileName) const;
    void ListCampaignSaves(SaveGameList& list, const char* folder, bool newestFirst) const;
    // True when the campaign save is gone; its battle ".sav" is removed too
    // when there is one.
    bool DeleteCampaignSave(const char* folder, const char* fileName) const;
    bool InitCampaignAfterLoad() const;

private:
    void FilterAccepted(std::vector<ScenarioInfo>& list, bool needsTwoPlayers) const;

    ScenarioAcceptor m_acceptor;
};

// The process's world manager.
WorldManager& GetWorldManager();

inline constexpr const char* kSinglePlayerScenarioFolder = "Data:Scenarios/SP/";
inline constexpr const char* kMultiplayerScenarioFolder = "Data:Scenarios/MP/";
