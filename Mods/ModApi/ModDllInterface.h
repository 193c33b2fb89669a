#pragma once
// The contract between the program and a mod's game-rules library.
//
// A rules library is a shared library that exports two C functions:
//   GetDllVersion()   -> the interface version it was built for; the program
//                        accepts exactly kModDllVersion (3.0)
//   GetDllInterface() -> its ModDllInterface, owned by the library (the
//                        program never releases it)
// Everything else is reached through virtual calls on the main thread. The
// program and every library compile against these headers with the same
// compiler, so the operations are ordinary C++ virtual functions.
//
// The program asks for a sub-interface anew at each use and keeps no pointer
// to one, except the three exclusive interfaces (game, score, team colours),
// which the mod manager holds between their creation and release.
#include <cstdint>
#include <string>
#include <vector>

class EntityBlueprint;
class SimEngineInterface;
struct RulesGameSetup; // the game description as the rules see it (game setup)

class RaceInterface;
class CampaignInterface;
class ModGameInterface;
class ScoreInterface;
class TeamColourInterface;

// Upper 16 bits major, lower 16 bits minor. 3.1: the score interface's win
// condition, player names and order, tabs and columns (a 3.0 library lacks
// those operations and is refused).
inline constexpr uint32_t kModDllVersion = 0x30001;

// The library's view of the mod it belongs to: everything the program knows
// of the mod from its module file, from the version on. Widths include the
// terminator. Paths are relative to the game's working folder.
struct ModDllModInfo {
    static constexpr size_t kVersionSize = 16;
    static constexpr size_t kDescriptionSize = 256;
    static constexpr size_t kDllNameSize = 32;
    static constexpr size_t kPathSize = 260;
    static constexpr size_t kListEntryMax = 256;  // data folders, archive files
    static constexpr size_t kRequiredModMax = 32; // required-mod names

    char ModVersion[kVersionSize] = {};
    char Description[kDescriptionSize] = {};
    char DllName[kDllNameSize] = {}; // file name with ".dll"
    int32_t Playable = 0;            // 0: the mod cannot be chosen
    char ModFolder[kPathSize] = {};
    char LocaleFolder[kPathSize] = {};     // "Locale\" + the mod's language
    char TextureFE[kPathSize] = {};        // optional, "" when absent
    char TextureIcon[kPathSize] = {};      // optional, "" when absent
    std::vector<std::string> DataFolders;  // "DataFolder.N", N = 1, 2, ...
    std::vector<std::string> ArchiveFiles; // "ArchiveFile.N"
    std::vector<std::string> RequiredMods; // "RequiredMod.N": mods whose data this one builds on
};

// Handed to the library's Initialize: loads the entity blueprints (".mgd")
// found in folder + subFolder into `blueprints` (appended in name order). An
// empty subFolder loads nothing.
using ModBlueprintLoader = void (*)(const char* folder, const char* subFolder,
                                    std::vector<const EntityBlueprint*>& blueprints);

class ModDllInterface {
public:
    // Title of the mod, at most 63 characters; asked of a freshly loaded
    // library before Initialize.
    virtual const char* GetName() = 0;
    // The last step of a mod's start: true when the library is ready.
    virtual bool Initialize(const ModDllModInfo& modInfo, bool debug, ModBlueprintLoader loader) = 0;
    // The first step of a mod's unload.
    virtual void Shutdown() = 0;

    // Exclusive interfaces: null on failure; each is released through the
    // matching release with the pointer it gave.
    virtual TeamColourInterface* CreateTeamColourInterface() = 0;
    virtual void ReleaseTeamColourInterface(TeamColourInterface* teamColour) = 0;

    // Valid while the library is initialised.
    virtual RaceInterface* GetRaceInterface() = 0;
    virtual CampaignInterface* GetCampaignInterface() = 0;

    // The running game's rules. `sim` gives the program's entity and squad
    // factories; `reserved` is always 0.
    virtual ModGameInterface* CreateGameInterface(SimEngineInterface* sim, const RulesGameSetup* setup,
                                                  int32_t reserved) = 0;
    virtual void ReleaseGameInterface(ModGameInterface* game) = 0;

    virtual ScoreInterface* CreateScoreInterface() = 0;
    virtual void ReleaseScoreInterface(ScoreInterface* score) = 0;

    // Whether a scenario made for the named mod (at most 31 characters) can
    // be played with this one.
    virtual bool AcceptsScenario(const char* modName) = 0;

protected:
    // The library owns its interface; the program never deletes it.
    virtual ~ModDllInterface() = default;
};

// The exports, looked up by name.
extern "C" {
using GetDllVersionFunc = uint32_t (*)();
using GetDllInterfaceFunc = ModDllInterface* (*)();
}
inline constexpr const char* kGetDllVersionExport = "GetDllVersion";
inline constexpr const char* kGetDllInterfaceExport = "GetDllInterface";
