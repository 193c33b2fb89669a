/*
 * Sets up the mod manager, starts and stops a mod, and loads the blueprints from a mod's folders.
 * LoadModManager needs the configuration loaded first, since the language and its per-mod
 * overrides come from there, and it must succeed before StartMod can find anything.
 * LoadModWithList joins a mod start with the load of the init list and falls back to another
 * choice when a requested mod fails. UnloadModWithList undoes this in reverse order, and the mod
 * may refuse to stop, which the next load has to handle.
 */
#include "Src/GameSetup/AppInitMod.h"
#include "Src/GameSetup/ModWorldRules.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ArchiveManager.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Util/InitList.h"
#include "Engine/Win/AsciiText.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/ModInterface.h"
#include "Simulation/WorldManager.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t kModNameBuffer = 512; // option "modname" and "currentmodvk"

// Cuts the value to N - 1 characters and always ends it with a null: "mods" into a field of 4
// becomes "mod".
template <size_t N>
void CopyField(char (&field)[N], const std::string& value)
{
    const size_t length = std::min(value.size(), N - 1);
    std::memcpy(field, value.data(), length);
    field[length] = '\0';
}

// A Local.ini detail setting 0..2 (default 2); another value is logged and
// replaced by `fallback`.
int ReadDetailSetting(const char* key, const char* message, int fallback)
{
    int value = 2;
    if (ConfigFile* local = AppConfig::GetLocalIni()) local->GetInt(key, value);
    if (value < 0 || value > 2) {
        // `message` is the format string itself, so it must take exactly one int.
        dbTracef(message, value);
        value = fallback;
    }
    return value;
}

// The texture setting is read only so that a bad value gets logged; its result is not used.
ModDetailLevels ReadDetailLevels()
{
    ModDetailLevels levels;
    // The texture setting belongs to the render device; the mod's path
    // tokens always see the full texture level.
    ReadDetailSetting("texturedetail", "Invalid texture detail setting (%d), defaulting to medium.", 1);
    levels.Texture = 0;
    // The ini counts upwards and the levels downwards: setting 2 becomes level 0, and setting 0
    // becomes level 2. An invalid 7 falls back to 2 and so also gives 0.
    levels.Sound = 2 - ReadDetailSetting("sound_quality", "Invalid sound quality setting (%d), defaulting to high.", 2);
    levels.Model = 2 - ReadDetailSetting("modeldetail", "Invalid model detail setting (%d), defaulting to high.", 2);
    return levels;
}

// Remembers the mod for a later StartMod that is given no name. This changes the ini in memory;
// UnloadConfigFiles writes it to disk. Callers come here only after the init list has loaded, so a
// mod that failed is not remembered.
void RecordCurrentMod()
{
    ModInterface* mods = ModInterface::Instance();
    const ModInfo* mod = mods ? mods->GetCurrentModInfo() : nullptr;
    ConfigFile* local = AppConfig::GetLocalIni();
    if (mod && local) local->SetString("currentmodvk", mod->Name);
}

} // namespace

namespace {

// The mod manager reaches the file library's archives through this.
class ArchiveManagerService final : public ModArchiveService {
public:
    // The counter advances even when the load fails, so a number is not used twice: "data" becomes
    // "data1", then "data2".
    int32_t LoadArchive(const char* path, const char* name) override
    {
        // Every mod archive comes with the same name, and the file library
        // keeps archive (and source) names unique: number them.
        const std::string unique = std::string(name ? name : "") + std::to_string(++m_loads);
        const ArchiveID id = ArchiveManager::LoadArchive(path, unique.c_str());
        return id == ::InvalidArchiveID ? ModArchiveService::InvalidArchiveID : static_cast<int32_t>(id);
    }
    bool MapArchiveFilePath(int32_t archiveId, int priority) override
    {
        // Negative ids, the interface's way to say no archive, are turned away before the cast.
        return archiveId >= 0 && ArchiveManager::MapArchiveFilePath(static_cast<ArchiveID>(archiveId), priority);
    }
    bool UnLoadArchive(int32_t archiveId) override
    {
        if (archiveId < 0) return false;
        ArchiveManager::UnLoadArchive(static_cast<ArchiveID>(archiveId));
        return true;
    }

private:
    uint32_t m_loads = 0;
};

// Lives until the program exits, so the pointer given to ModInterface stays valid and the
// numbering runs on from one mod to the next.
ArchiveManagerService& TheArchiveService()
{
    static ArchiveManagerService service;
    return service;
}

} // namespace

bool LoadModManager()
{
    std::vector<ModLanguageOverride> overrides;
    if (ConfigFile* regions = AppConfig::GetRegionsIni()) {
        char previous[256] = {};
        // Moves the ini to [mods], where each key is a mod name and each value its language. The
        // former section is put back after the loop because other readers use whichever section is
        // current.
        regions->SetSection("mods", previous, sizeof previous);
        for (size_t i = 0; i < regions->GetKeyCount(); ++i) {
            std::string key, value;
            if (!regions->GetKeyAt(i, key, value)) continue;
            ModLanguageOverride entry;
            CopyField(entry.ModName, key);
            CopyField(entry.Language, value);
            overrides.push_back(entry);
        }
        regions->SetSection(previous);
    }
    // Comes before the registrations, so a failure here leaves none of them behind.
    if (!ModInterface::Create(AppConfig::GetLanguage(), overrides)) return false;
    ModInterface::SetArchiveService(&TheArchiveService());
    // Scenario lists show what the current mod accepts.
    GetWorldManager().SetScenarioAcceptor([](const char* modName) {
        const ModInterface* mods = ModInterface::Instance();
        return mods && mods->AcceptsScenario(modName);
    });
    // Worlds, players and units are made by the current mod's rules.
    RegisterModWorldRules();
    return true;
}

void UnloadModManager()
{
    // The acceptor and the rules go before the manager they depend on. The archive service is
    // cleared last, so it is still reachable while the manager is being destroyed.
    GetWorldManager().SetScenarioAcceptor(nullptr);
    UnregisterModWorldRules();
    ModInterface::Destroy();
    ModInterface::SetArchiveService(nullptr);
}

// The first source that applies decides: the argument, the option "modname", then "currentmodvk"
// in Local.ini. An unknown or unplayable choice is logged and replaced by the default mod; false
// means that the default is missing too, or that InitMod failed.
bool StartMod(const char* name)
{
    ModInterface* mods = ModInterface::Instance();
    if (!mods) return false;

    std::string wanted = name ? name : "";
    if (wanted.empty()) {
        if (const char* option = Plat::Options::Get("modname")) {
            wanted = option;
        } else if (ConfigFile* local = AppConfig::GetLocalIni()) {
            local->GetString("currentmodvk", wanted);
        }
        // Applies to a name from the option or the ini, which is cut to 511 characters; a name
        // passed by the caller is left as it is.
        if (wanted.size() >= kModNameBuffer) wanted.resize(kModNameBuffer - 1);
    }

    const ModInfo* mod = nullptr;
    if (!wanted.empty()) {
        mod = mods->FindMod(wanted.c_str());
        if (!mod) {
            dbTracef("GAME -- Unable to load MOD '%s' -- trying to use default MOD!", wanted.c_str());
        } else if (mod->Playable == 0) {
            dbTracef("GAME -- Unable to load the DLL for MOD '%s' -- please use the matching executable!",
                     wanted.c_str());
            mod = nullptr;
        }
    }
    if (!mod) {
        mod = mods->FindMod(kDefaultModName);
        if (!mod) {
            dbTracef("GAME -- Unable to load MOD '%s'!", kDefaultModName);
            return false;
        }
    }

    const ModDetailLevels levels = ReadDetailLevels();
    const std::string modName = mod->Name; // the record may move if the list is rescanned
    if (!mods->InitMod(modName.c_str(), levels, Plat::Options::Exist("debug"), &BlueprintLoaderCallback)) {
        dbTracef("GAME -- Failed to initialize MOD '%s'!", modName.c_str());
        return false;
    }
    return true;
}

// True also when there is no manager. False means the mod refused to shut down and is still
// loaded.
bool StopMod()
{
    ModInterface* mods = ModInterface::Instance();
    return !mods || mods->ShutdownMod();
}

void BlueprintLoaderCallback(const char* folder, const char* subFolder, std::vector<const EntityBlueprint*>& blueprints)
{
    if (!subFolder || !*subFolder) return;
    const std::string pattern = std::string(folder ? folder : "") + subFolder + "/*.*";
    if (pattern.size() >= FilePath::kMaxPath) {
        dbTracef("GAME -- Blueprint folder '%s%s' is too long", folder ? folder : "", subFolder);
        return;
    }
    FilePath::FileSet files = FilePath::FindFiles(pattern.c_str(), true, FilePath::Search_Files);
    // Gives a load order that does not depend on how the file system lists the files.
    std::sort(files.begin(), files.end(), FilePath::FileSet::StrAlpha);
    EntityBlueprintFactory* factory = EntityBlueprintFactory::Instance();
    for (const std::string& file : files) {
        if (!Win::EndsWithNoCase(file, ".mgd")) continue;
        if (const EntityBlueprint* blueprint = factory->LoadBlueprint(file.c_str())) blueprints.push_back(blueprint);
    }
}

// A requested mod that fails sets modLoadFailed even if a fallback then loads, so the caller can
// tell the two apart. The return value says only whether some mod is running.
bool LoadModWithList(ModLoadState& state, InitList::Manager& appInitMod)
{
    state.modLoadFailed = false;
    ModInterface* mods = ModInterface::Instance();
    if (!mods) return state.modLoaded = false;

    // A mod that an earlier stop had to leave loaded (an exclusive interface
    // was active) is stopped now; if that is still refused it stays the
    // mod, since no other can be started beside it.
    if (mods->IsModLoaded() && !StopMod()) {
        if (!state.pendingModName.empty()) {
            const ModInfo* current = mods->GetCurrentModInfo();
            // Only the requested name is lowered, so the match counts on ModInfo names being lower
            // case already.
            if (!current || Win::ToLowerAscii(state.pendingModName) != current->Name) state.modLoadFailed = true;
            state.pendingModName.clear();
        }
        // The init list is loaded again for the mod that stayed.
        state.modLoaded = appInitMod.LoadAll();
        if (state.modLoaded) RecordCurrentMod();
        return state.modLoaded;
    }
    state.modLoaded = false;

    for (;;) {
        if (StartMod(state.pendingModName.c_str())) {
            if (appInitMod.LoadAll()) {
                state.modLoaded = true;
            } else {
                // The mod started but its init list did not load, so it is stopped before another
                // is tried.
                StopMod();
            }
        }
        // Ends after two passes at most: if "foo" fails, its name is cleared, and the second pass
        // lets StartMod choose from the option, the ini or the default.
        if (state.modLoaded || state.pendingModName.empty()) break;
        state.modLoadFailed = true;
        state.pendingModName.clear();
    }
    if (state.modLoaded) RecordCurrentMod();
    return state.modLoaded;
}

void UnloadModWithList(ModLoadState& state, InitList::Manager& appInitMod)
{
    // The list goes first, while the mod it was loaded on is still there.
    appInitMod.Unload();
    // If the stop is refused, modLoaded keeps its value, and the next LoadModWithList tries to
    // stop the mod again.
    if (StopMod()) {
        state.modLoaded = false;
    } else {
        dbTracef("GAME -- The MOD stays loaded while one of its exclusive interfaces is in use");
    }
}
