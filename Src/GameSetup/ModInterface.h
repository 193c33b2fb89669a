#pragma once
// The mod manager: knows every installed mod from its "*.module" file in the
// working folder, makes one mod current and brings it into the program in a
// fixed order (the list "Mod Interface Init"):
//   "Locale"      the mod's string tables (and those of the mods it requires)
//   "Dll"         its game-rules library, loaded beside the executable
//   "Archives"    its archives (and the required mods'), mapped on "data" at
//                 priorities 200, 199, ...
//   "HD Folders"  its data folders (and the required mods'), added to "data"
//                 at priorities 500, 499, ...; its "movies" folder to "movies"
//   "Mod Init"    the library's own Initialize
// Afterwards it hands out the library's interfaces and guards the three that
// may exist only one at a time: the running game's, the score and the team
// colours' interface.
//
// Module files are ini-style key files (no section). A module whose stem has
// 32 characters or more, that lacks a required key, whose folder is missing,
// whose library cannot be loaded or reports another interface version than
// 3.0, or that names an unsafe path is left out of the list with a trace
// line. Unsafe: a DllName that is absolute, holds a separator or "..", or a
// ModFolder, DataFolder.N or ArchiveFile.N that is absolute or climbs out
// with "..": a mod's files stay inside the game folder.
//
// Library names are written for Windows ("Zubr" in the module file means
// "Zubr.dll"); the platform's suffix replaces ".dll" when it is opened.
//
// Process-wide singleton (Create / Destroy), main thread only.
#include "Src/GameSetup/ModInfo.h"
#include "Mods/ModApi/ModDllInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AIInterface;
class GameUIInterface;
class GameRulesInterface;
class TerrainTypeInterface;
class ScenarioDataInterface;

// The file library's archive manager as the mod manager needs it: open an
// archive file, map it as a source of the alias "data", close it. Whoever
// owns the archive manager registers it with ModInterface::SetArchiveService;
// without one every archive of a mod fails to load, which is a warning only.
class ModArchiveService {
public:
    static constexpr int32_t InvalidArchiveID = -1;
    virtual ~ModArchiveService() = default;
    virtual int32_t LoadArchive(const char* path, const char* name) = 0;
    virtual bool MapArchiveFilePath(int32_t archiveId, int priority) = 0;
    virtual bool UnLoadArchive(int32_t archiveId) = 0;
};

class ModInterface {
public:
    struct Data;

    // Creates the singleton with the default language (Regions.ini "lang")
    // and the per-mod language overrides; registers the five steps of "Mod
    // Interface Init". Replaces (and destroys) an earlier instance.
    static bool Create(const std::string& language, const std::vector<ModLanguageOverride>& overrides);
    // Destroys the singleton. A mod still loaded is shut down first (its
    // exclusive interfaces released), so no library stays loaded.
    static void Destroy();
    static ModInterface* Instance();

    // Not owned; null switches archives off. Kept across Create/Destroy.
    static void SetArchiveService(ModArchiveService* service);

    ~ModInterface();
    ModInterface(const ModInterface&) = delete;
    ModInterface& operator=(const ModInterface&) = delete;

    // --- Installed mods ---------------------------------------------------
    // The mods in the order their files were found; scans the working folder
    // first while the list is empty (so with no module file every call scans
    // again).
    const std::vector<ModInfo>& GetModList();
    // The mod of that name (any letter case), scanning first while the list
    // is empty; null when none.
    const ModInfo* FindMod(const char* name);
    // Null when no mod is current.
    const ModInfo* GetCurrentModInfo() const;

    // Makes the named mod current and loads its start-up list. False (and the
    // mod is not current) when a library is already loaded, the mod is
    // unknown or a step fails; the steps already loaded are undone.
    bool InitMod(const char* name, const ModDetailLevels& levels, bool debug, ModBlueprintLoader loader);
    // Unloads the current mod's start-up list and clears the current mod.
    // Refused while a game, score or team-colour interface is active: the
    // mod then stays loaded and the answer is false. True when the mod was
    // unloaded or no library was loaded.
    bool ShutdownMod();
    // Whether a game-rules library is loaded (between "Dll" and its unload).
    bool IsModLoaded() const;

    // --- Exclusive interfaces -----------------------------------------------
    // At most one of game, score and team colours exists at a time, and only
    // while a library is loaded.
    bool CreateGameInterface(SimEngineInterface* sim, const RulesGameSetup* setup);
    bool DestroyGameInterface();
    bool CreateScoreInterface();
    void DestroyScoreInterface();
    ScoreInterface* GetScoreInterface() const;
    bool CreateTeamColourInterface();
    void DestroyTeamColourInterface();
    TeamColourInterface* GetTeamColourInterface() const;

    // Names other parts of the program use for the same operations.
    bool EnableTeamColourInterface() { return CreateTeamColourInterface(); }
    void ReleaseTeamColourInterface() { DestroyTeamColourInterface(); }
    void ReleaseScoreInterface() { DestroyScoreInterface(); }

    // --- Forwarders to the library ------------------------------------------
    // Null (false) without a loaded library; the game forwarders also without
    // a game interface.
    RaceInterface* GetRaceInterface() const;
    CampaignInterface* GetCampaignInterface() const;
    bool AcceptsScenario(const char* modName) const;
    AIInterface* GetAIInterface() const;
    GameUIInterface* GetGameUIInterface() const;
    GameRulesInterface* GetGameRulesInterface() const;
    TerrainTypeInterface* GetTerrainOverlaySource() const;
    TerrainTypeInterface* GetTerrainTypeInterface() const { return GetTerrainOverlaySource(); }
    ScenarioDataInterface* GetScenarioDataInterface() const;

    // --- Helpers (public for the start-up steps and tests) -------------------
    // Replaces each "%NAME%" marker of the path by the token's value (a "%"
    // without a partner takes the rest of the text as the name). Names, any
    // case: TEXTURE-LEVEL, SOUND-LEVEL, MODEL-LEVEL (from the detail levels
    // of the last InitMod), LOCALE (the locale folder given); others are "".
    std::string ExpandPathTokens(const std::string& path, const char* localeFolder) const;
    std::string TokenValue(const std::string& token, const char* localeFolder) const;
    const ModDetailLevels& GetDetailLevels() const;

    // Opens a library that sits beside the running executable (".dll" in the
    // name becomes the platform's suffix), keeping the floating-point
    // environment across the load. Null on failure, with the system's text
    // in errorText when given.
    static void* LoadLibraryBesideExe(const char* fileName, std::string* errorText);

private:
    ModInterface(const std::string& language, const std::vector<ModLanguageOverride>& overrides);

    void ScanModules();
    bool ParseModule(const char* fileName, ModInfo& mod) const;
    const char* LanguageFor(const char* modName) const;

    // The steps of "Mod Interface Init".
    bool LoadLocale();
    void UnloadLocale();
    bool LoadRulesLibrary();
    void UnloadRulesLibrary();
    bool LoadArchives();
    void UnloadArchives();
    bool LoadFolders();
    void UnloadFolders();
    bool LoadModInit();
    void UnloadModInit();

    void MapModArchive(const std::string& entry, const char* modFolder, int index, const char* localeFolder);
    void MapModFolder(const std::string& entry, const char* modFolder, int index, const char* localeFolder);
    // Releases whichever exclusive interface is active.
    void ReleaseExclusiveInterfaces();

    std::unique_ptr<Data> m_data;
};
