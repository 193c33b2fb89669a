/*
 * Finds the installed mods, starts one of them and hands out the interfaces of its rules library.
 * The scan turns each ".module" file in the working directory into a ModInfo, opening the named
 * library briefly to check its version and read its title. InitMod then picks an entry and runs
 * the registered steps, which load text resources, the library, archives and folders before the
 * library's own Initialize. Those steps take no arguments: they read the chosen mod, detail levels
 * and loader from the shared Data, so InitMod fills these in first. Game, score and team colour
 * interfaces exclude one another, and ShutdownMod refuses to unload while one is held.
 */
#include "Src/GameSetup/ModInterface.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/File.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Util/InitList.h"
#include "Engine/Win/AsciiText.h"
#include "Engine/Win/DynamicLibrary.h"
#include "Engine/Win/FloatControl.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "math/StringHash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

// Everything the load steps share. Each load step records here what it acquired, and its unload
// partner releases exactly that and clears the record, so a second unload finds nothing to do.
struct ModInterface::Data {
    std::vector<ModInfo> modList;
    // Index into modList of the mod being started or running; empty when there is none.
    // GetCurrentModInfo turns it into a pointer on demand.
    std::optional<size_t> current;
    // Non-null means a mod counts as loaded: InitMod, ShutdownMod and the destructor all test this
    // pointer. It is set and cleared together with module, whose code it points into.
    ModDllInterface* library = nullptr;
    bool debug = false;
    // At most one of game, teamColour and score is non-null, because each Create method refuses
    // while another is held. All three must go back to the library before it is freed.
    ModGameInterface* game = nullptr;
    TeamColourInterface* teamColour = nullptr;
    ScoreInterface* score = nullptr;
    std::string language;
    // Searched in order by LanguageFor, so the first entry for a mod wins.
    std::vector<ModLanguageOverride> overrides;
    ModDetailLevels levels;
    ModBlueprintLoader loader = nullptr;
    struct MappedArchive {
        int32_t id;
        std::string path;
    };
    // Only archives that were both loaded and mapped are listed, in mapping order.
    std::vector<MappedArchive> archives;
    // Source names exactly as given to AddAlias; UnloadFolders needs the same text to remove them.
    std::vector<std::string> folderSources;
    bool movieSource = false;
    std::vector<Localizer::ResourceList> localeResources;
    InitList::Manager initList{"Mod Interface Init"};
    Win::ModuleHandle module = nullptr;
};

namespace {

// Owns the single instance. Instance returns null before Create and after Destroy.
std::unique_ptr<ModInterface> g_modInterface;
// Borrowed pointer, not deleted here. It may be null, in which case each archive is reported as
// failed and skipped.
ModArchiveService* g_archiveService = nullptr;

// Base numbers from which each entry's running index is subtracted. Folders start 300 above
// archives, so up to 300 folders (500 down to 201) all keep higher numbers than any archive.
constexpr int kArchivePriority = 200;
constexpr int kFolderPriority = 500;
constexpr const char* kMovieSourceName = "Mod Movies HD Data";

// Copies as much as fits a fixed field, always terminated.
template <size_t N>
void CopyModField(char (&field)[N], const std::string& value)
{
    // One place is kept for the terminator: a 40-character value in a 32-byte field keeps 31
    // characters. Fields where a cut would matter, such as the mod and library names, are
    // length-checked by the caller first.
    const size_t length = std::min(value.size(), N - 1);
    std::memcpy(field, value.data(), length);
    field[length] = '\0';
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Joins a folder and an entry with one backslash between them.
std::string Combine(const std::string& folder, const std::string& entry)
{
    // An empty side gives the other side unchanged, with no separator added.
    if (folder.empty()) return entry;
    if (entry.empty()) return folder;
    std::string joined = folder;
    if (!IsSeparator(joined.back())) joined += '\\';
    // Leading separators of the entry are dropped, so "Mods\" and "/Data" give "Mods\Data" and not
    // a doubled separator.
    size_t start = 0;
    while (start < entry.size() && IsSeparator(entry[start])) ++start;
    return joined + entry.substr(start);
}

// Replaces the extension of the last path component (or adds one).
std::string SetExtension(const std::string& path, const char* extension)
{
    const size_t lastSeparator = path.find_last_of("/\\:");
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last separator or colon. "Mods\v1.2\Art" has its dot in a folder
    // name, so the extension is appended; "Mods\Art.old" has its ending replaced.
    const bool hasExtension = dot != std::string::npos && (lastSeparator == std::string::npos || dot > lastSeparator);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

// A path from a module file that stays inside the game folder: relative, no
// drive or alias, no ".." component.
bool IsContainedPath(const std::string& path)
{
    // Empty passes: it adds no component and so names the folder it is joined to.
    if (path.empty()) return true;
    if (IsSeparator(path[0]) || path.find(':') != std::string::npos) return false;
    size_t start = 0;
    // Walks the components one by one. For "data\..\x" the second component spans positions 5 to
    // 7, equals ".." and fails the path, while a name such as "a..b" passes because only a whole
    // component counts. A trailing separator merely yields an empty last component.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// A library name from a module file: a plain file name in the executable's
// folder.
bool IsPlainFileName(const std::string& name)
{
    // Stricter than IsContainedPath: no separators at all, and ".." is refused anywhere in the
    // name, since the name is appended directly to the executable's folder.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

std::string LevelText(int32_t level, const char* const (&names)[3])
{
    // Levels outside 0 to 2 give an empty text, so the token simply vanishes from the path.
    return level >= 0 && level < 3 ? names[level] : "";
}

} // namespace

// --- Life -------------------------------------------------------------------

ModInterface::ModInterface(const std::string& language, const std::vector<ModLanguageOverride>& overrides)
    : m_data(std::make_unique<Data>())
{
    // Language and overrides are set only here, which keeps the pointers returned by LanguageFor
    // valid for the life of the object.
    m_data->language = language;
    m_data->overrides = overrides;
    // Registration fixes the list of steps. "Mod Init" calls through the library pointer without a
    // test, so "Dll" has to have succeeded before it; keep that order when adding steps.
    InitList::Manager& list = m_data->initList;
    list.Register(
        std::make_unique<InitList::EntryTemplate>(this, &ModInterface::LoadLocale, &ModInterface::UnloadLocale),
        "Locale", 1.0f);
    list.Register(std::make_unique<InitList::EntryTemplate>(this, &ModInterface::LoadRulesLibrary,
                                                            &ModInterface::UnloadRulesLibrary),
                  "Dll", 1.0f);
    list.Register(
        std::make_unique<InitList::EntryTemplate>(this, &ModInterface::LoadArchives, &ModInterface::UnloadArchives),
        "Archives", 1.0f);
    list.Register(
        std::make_unique<InitList::EntryTemplate>(this, &ModInterface::LoadFolders, &ModInterface::UnloadFolders),
        "HD Folders", 1.0f);
    list.Register(
        std::make_unique<InitList::EntryTemplate>(this, &ModInterface::LoadModInit, &ModInterface::UnloadModInit),
        "Mod Init", 1.0f);
}

ModInterface::~ModInterface()
{
    // A library must not outlive its manager: release what is still held
    // and unload the list even if the application forgot the shutdown.
    if (m_data->library) {
        // The interfaces go first because releasing them calls into the library, which the unload
        // frees.
        ReleaseExclusiveInterfaces();
        m_data->initList.Unload();
        m_data->current.reset();
    }
}

bool ModInterface::Create(const std::string& language, const std::vector<ModLanguageOverride>& overrides)
{
    // The old instance is destroyed before the new one is built, so two managers never hold
    // libraries, archives or aliases at the same time. A single reset with the new object would
    // construct it first.
    g_modInterface.reset();
    g_modInterface.reset(new ModInterface(language, overrides));
    return true;
}

void ModInterface::Destroy()
{
    g_modInterface.reset();
}

ModInterface* ModInterface::Instance()
{
    return g_modInterface.get();
}

void ModInterface::SetArchiveService(ModArchiveService* service)
{
    // Archives are unloaded through whichever service is set at that time, so the service must
    // stay set until the mod that mapped them is shut down.
    g_archiveService = service;
}

// --- Installed mods -----------------------------------------------------------

const std::vector<ModInfo>& ModInterface::GetModList()
{
    // The scan runs on first use and its result is kept. As long as the list has entries it is not
    // rebuilt, so pointers and the current index into it stay valid.
    if (m_data->modList.empty()) ScanModules();
    return m_data->modList;
}

const ModInfo* ModInterface::FindMod(const char* name)
{
    // A null name matches nothing. Names compare without regard to case, and the first lookup may
    // trigger the whole scan, including the loading of each mod's library.
    if (!name) return nullptr;
    for (const ModInfo& mod : GetModList()) {
        if (StrEqualsNoCase(mod.Name, name)) return &mod;
    }
    return nullptr;
}

const ModInfo* ModInterface::GetCurrentModInfo() const
{
    return m_data->current ? &m_data->modList[*m_data->current] : nullptr;
}

void ModInterface::ScanModules()
{
    // Clearing the list invalidates every ModInfo pointer handed out before. GetModList calls this
    // only when the list is empty, so no such pointer exists then.
    m_data->modList.clear();
    std::vector<std::string> files;
    std::error_code error;
    // The error code form is used so that an unreadable directory ends the scan quietly instead of
    // throwing. An entry whose type cannot be read is skipped, and the next increment sets the
    // error code afresh.
    for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const std::string name = it->path().filename().string();
        if (!Win::EndsWithNoCase(name, ".module")) continue;
        files.push_back(name.substr(0, FilePath::kMaxPath - 1));
    }
    // The directory's own order differs between file systems; name order is
    // the same everywhere.
    std::sort(files.begin(), files.end(), FilePath::FileSet::StrAlpha);
    for (const std::string& file : files) {
        // Loading a library may change the floating-point environment.
        Win::FloatEnvironmentGuard guard;
        // A fresh record for each file: ParseModule fills it step by step and may fail half-way,
        // and a partly filled one is dropped here.
        ModInfo mod;
        if (ParseModule(file.c_str(), mod)) m_data->modList.push_back(std::move(mod));
    }
}

const char* ModInterface::LanguageFor(const char* modName) const
{
    for (const ModLanguageOverride& entry : m_data->overrides) {
        if (StrEqualsNoCase(entry.ModName, modName)) return entry.Language;
    }
    return m_data->language.c_str();
}

// Fills one record from a module file and proves that its library can be used. Cheap text and path
// checks come first and the library is opened last, so a malformed file never gets foreign code
// loaded. Any failure is traced and returns false, leaving the record incomplete.
bool ModInterface::ParseModule(const char* fileName, ModInfo& mod) const
{
    ConfigFile file;
    if (!file.Load(fileName)) {
        dbTracef("MOD -- (mod manager) Could not parse MOD Definition File '%s'", fileName);
        return false;
    }

    const std::string fullName = fileName;
    const size_t dot = fullName.find_last_of('.');
    const std::string stem = dot == std::string::npos ? fullName : fullName.substr(0, dot);
    // Too long a name is refused, not cut, because Name is the lookup key: two long names with the
    // same first 31 characters would become one.
    if (stem.size() >= ModInfo::kNameSize) {
        dbTracef("MOD -- (mod manager) Mod filename is too long! (max 31 chars)");
        return false;
    }
    CopyModField(mod.Name, Win::ToLowerAscii(stem));

    std::string uiName, description, dllName, modFolder, modVersion;
    int playable = 0;
    // All six keys are mandatory, and reading stops at the first one missing.
    const bool haveAll = file.GetString("UIName", uiName) && file.GetString("Description", description) &&
                         file.GetString("DllName", dllName) && file.GetInt("Playable", playable) &&
                         file.GetString("ModFolder", modFolder) && file.GetString("ModVersion", modVersion);
    if (!haveAll) {
        dbTracef("MOD -- (mod manager) Failed to read field from MOD definition file '%s'", fileName);
        return false;
    }
    CopyModField(mod.Description, description);
    mod.Playable = playable;
    CopyModField(mod.ModVersion, modVersion);

    // The results are ignored on purpose: the two textures are optional.
    std::string textureFE, textureIcon;
    file.GetString("TextureFE", textureFE);
    file.GetString("TextureIcon", textureIcon);
    CopyModField(mod.TextureFE, textureFE);
    CopyModField(mod.TextureIcon, textureIcon);

    // The library is opened from the executable's folder and the mod's files
    // must stay inside the game folder, whatever the file says.
    if (!IsPlainFileName(dllName)) {
        dbTracef("MOD -- (mod manager) Unsafe library name '%s' in MOD definition file '%s'", dllName.c_str(),
                 fileName);
        return false;
    }
    // The 4 is the length of ".dll", and the >= keeps room for the terminator, so the copy below
    // cannot cut the name.
    if (dllName.size() + 4 >= ModDllModInfo::kDllNameSize) {
        dbTracef("MOD -- (mod manager) Library name '%s' is too long in MOD definition file '%s'", dllName.c_str(),
                 fileName);
        return false;
    }
    CopyModField(mod.DllName, dllName + ".dll");
    if (!IsContainedPath(modFolder)) {
        dbTracef("MOD -- (mod manager) Unsafe path '%s' in MOD definition file '%s'", modFolder.c_str(), fileName);
        return false;
    }

    if (FilePathHDRaw::UnaliasedFileType(modFolder.c_str()) != FilePath::Type_Folder) {
        dbTracef("MOD -- (mod manager) Mod folder '%s' does not exist.", modFolder.c_str());
        return false;
    }

    // The locale folder is relative to the mod folder and depends on the mod's own language. A mod
    // "foo" overridden to "french" gets "Locale\french" while others keep the default language.
    const std::string localeFolder = std::string("Locale\\") + LanguageFor(mod.Name);
    const std::string localePath = Combine(modFolder, localeFolder);
    // The joined path is measured because it is what gets opened; each part is no longer than the
    // whole, so this check also bounds the two values copied below.
    if (localePath.size() >= ModDllModInfo::kPathSize) {
        dbTracef("MOD -- (mod manager) Mod folder '%s' is too long in MOD definition file '%s'", modFolder.c_str(),
                 fileName);
        return false;
    }
    CopyModField(mod.ModFolder, modFolder);
    CopyModField(mod.LocaleFolder, localeFolder);

    {
        // The identifier can be resolved only while the mod's text is loaded. The resources are
        // loaded just for this lookup, the text is copied into the record, and they are unloaded
        // again so that scanned mods leave no text behind.
        const Localizer::ResourceList resources = Localizer::ResLoadFolder(localePath.c_str());
        const std::u16string display = Localizer::ConvertLocIDToString(std::string_view(uiName)).text;
        const size_t length = std::min(display.size(), ModInfo::kUINameSize - 1);
        std::copy_n(display.begin(), length, mod.UIName);
        mod.UIName[length] = u'\0';
        Localizer::ResUnload(resources);
    }

    // Reads numbered keys from 1 until one is missing, so numbers must have no gaps: with
    // DataFolder.1, .2 and .4 the last is never read. Values that are too long are cut to
    // maxLength.
    auto readList = [&file](const char* format, size_t maxLength, std::vector<std::string>& out) {
        for (int number = 1;; ++number) {
            char key[64];
            std::snprintf(key, sizeof key, format, number);
            std::string value;
            if (!file.GetString(key, value)) break;
            if (value.size() > maxLength) value.resize(maxLength);
            out.push_back(std::move(value));
        }
    };
    readList("DataFolder.%d", ModDllModInfo::kListEntryMax, mod.DataFolders);
    readList("ArchiveFile.%d", ModDllModInfo::kListEntryMax, mod.ArchiveFiles);
    readList("RequiredMod.%d", ModDllModInfo::kRequiredModMax, mod.RequiredMods);
    // Checked after the cut in readList, so the text tested is the text stored. RequiredMods needs
    // no path check because its entries are only compared with mod names.
    for (const auto* list : {&mod.DataFolders, &mod.ArchiveFiles}) {
        for (const std::string& entry : *list) {
            if (!IsContainedPath(entry)) {
                dbTracef("MOD -- (mod manager) Unsafe path '%s' in MOD definition file '%s'", entry.c_str(), fileName);
                return false;
            }
        }
    }

    std::string errorText;
    // A trial load: the library is opened for its version and title and freed again on every path
    // below. InitMod loads it anew for real use.
    Win::ModuleHandle module = LoadLibraryBesideExe(mod.DllName, &errorText);
    if (!module) {
        dbTracef("MOD -- (mod manager) Failed to load mod dll '%s' from MOD definition file '%s' (%s)", mod.DllName,
                 fileName, errorText.c_str());
        return false;
    }
    auto getVersion = reinterpret_cast<GetDllVersionFunc>(Win::GetProcAddress(module, kGetDllVersionExport));
    auto getInterface = reinterpret_cast<GetDllInterfaceFunc>(Win::GetProcAddress(module, kGetDllInterfaceExport));
    if (!getVersion || !getInterface) {
        dbTracef("MOD Manager -- Invalid DLL for MOD definition file '%s'!", fileName);
        Win::FreeLibrary(module);
        return false;
    }
    // The version is checked before the interface is touched: a library of
    // another version may lay its interface out differently.
    const uint32_t version = getVersion();
    if (version != kModDllVersion) {
        Win::FreeLibrary(module);
        // The version packs two numbers, the first in the upper 16 bits and the second in the
        // lower: 0x00020003 prints as 2.3. Both must match exactly.
        dbTracef("MOD Manager -- Dll Interface Version does not match.  Exe needs version %i.%i and Dll is version "
                 "%i.%i for MOD definition file '%s'",
                 static_cast<int>(kModDllVersion >> 16), static_cast<int>(kModDllVersion & 0xFFFF),
                 static_cast<int>(version >> 16), static_cast<int>(version & 0xFFFF), fileName);
        return false;
    }
    ModDllInterface* library = getInterface();
    if (!library) {
        dbTracef("MOD Manager -- Invalid DLL for MOD definition file '%s'!", fileName);
        Win::FreeLibrary(module);
        return false;
    }
    const char* title = library->GetName();
    // Copied before the library is freed, since the returned text may lie in the library's own
    // memory. A null title becomes an empty one.
    CopyModField(mod.Title, title ? title : "");
    Win::FreeLibrary(module);
    return true;
}

// Opens a library by its full path in the executable's folder, so the working directory plays no
// part. Returns null on failure; errorText may be null when the caller has no use for the reason.
// The caller owns the handle and must free it.
void* ModInterface::LoadLibraryBesideExe(const char* fileName, std::string* errorText)
{
    if (!fileName || !*fileName) {
        if (errorText) *errorText = "Generic Failure";
        return nullptr;
    }
    const std::string path = std::string(Plat::File::GetPathExe()) + fileName;
    Win::ModuleHandle module = nullptr;
    {
        // Needed here as well as in the scan, because LoadRulesLibrary arrives without a guard of
        // its own.
        Win::FloatEnvironmentGuard guard;
        module = Win::LoadLibrary(path);
    }
    if (!module && errorText) {
        // Trailing line breaks are stripped so that the text fits inside a single trace line.
        std::string text = Win::GetLastLibraryError();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        *errorText = text.empty() ? "Generic Failure" : text;
    }
    return module;
}

// --- Path tokens ------------------------------------------------------------------

std::string ModInterface::TokenValue(const std::string& token, const char* localeFolder) const
{
    // Indexed by level, 0 being the first name. The two tables differ: level 1 is "Med" for sound
    // but "Medium" for models, and folder names in a mod must match these spellings.
    static const char* const kSoundLevels[3] = {"Full", "Med", "Low"};
    static const char* const kModelLevels[3] = {"High", "Medium", "Low"};
    const ModDetailLevels& levels = m_data->levels;
    // Only level 0 has a name here; any other texture level gives an empty text.
    if (StrEqualsNoCase(token.c_str(), "TEXTURE-LEVEL")) return levels.Texture == 0 ? "Full" : "";
    if (StrEqualsNoCase(token.c_str(), "SOUND-LEVEL")) return LevelText(levels.Sound, kSoundLevels);
    if (StrEqualsNoCase(token.c_str(), "MODEL-LEVEL")) return LevelText(levels.Model, kModelLevels);
    if (StrEqualsNoCase(token.c_str(), "LOCALE")) return localeFolder ? localeFolder : "";
    // Unknown tokens expand to nothing, so a misspelt one disappears from the path and does not
    // stay visible in it.
    return {};
}

// Replaces each %TOKEN% by its value. With model level 1, "Art-%MODEL-LEVEL%" has its signs at 4
// and 16; the 13 characters between and including them become "Medium", giving "Art-Medium", and
// scanning resumes at position 10.
std::string ModInterface::ExpandPathTokens(const std::string& path, const char* localeFolder) const
{
    std::string text = path;
    // Scanning goes on after each inserted value, so a value that itself
    // holds a '%' (a language name from an ini file) cannot loop.
    size_t from = 0;
    for (;;) {
        const size_t open = text.find('%', from);
        if (open == std::string::npos) break;
        const size_t close = text.find('%', open + 1);
        // Without a closing sign the rest of the text is taken as the token, so the loop still
        // moves forward and ends.
        const size_t end = close == std::string::npos ? text.size() : close + 1;
        const std::string token = text.substr(open + 1, (close == std::string::npos ? text.size() : close) - open - 1);
        const std::string value = TokenValue(token, localeFolder);
        text.replace(open, end - open, value);
        from = open + value.size();
    }
    return text;
}

const ModDetailLevels& ModInterface::GetDetailLevels() const
{
    return m_data->levels;
}

// --- Mod start and stop -----------------------------------------------------------

bool ModInterface::IsModLoaded() const
{
    return m_data->library != nullptr;
}

// Starts the named mod. Only one can run at a time, so a second call fails until ShutdownMod has
// succeeded. An unknown or null name also fails, before any state is changed.
bool ModInterface::InitMod(const char* name, const ModDetailLevels& levels, bool debug, ModBlueprintLoader loader)
{
    if (m_data->library) {
        dbTracef("MOD -- Mod DLL already initialized!");
        return false;
    }
    const ModInfo* mod = FindMod(name);
    if (!mod) {
        dbTracef("MOD -- No MOD definition file matches the MOD '%s'", name ? name : "");
        return false;
    }
    dbTracef("MOD -- Initializing Mod %s, %s", mod->Name, mod->ModVersion);
    // Levels, loader, current mod and debug flag must all be in place before LoadAll: the archive
    // and folder steps expand paths from the levels, and the last step passes the loader and flag
    // to the library.
    m_data->levels = levels;
    m_data->loader = loader;
    // The pointer comes from modList itself, so the difference is its index.
    m_data->current = static_cast<size_t>(mod - m_data->modList.data());
    m_data->debug = debug;
    if (!m_data->initList.LoadAll()) {
        m_data->current.reset();
        return false;
    }
    return true;
}

bool ModInterface::ShutdownMod()
{
    // Nothing loaded counts as success, so callers may shut down without asking first.
    if (!m_data->library) return true;
    const ModInfo* mod = GetCurrentModInfo();
    // An active interface is an object made by the library; freeing the library under it would
    // leave calls into unloaded code. Callers destroy the interface and then try again.
    if (m_data->game || m_data->score || m_data->teamColour) {
        dbTracef("MOD -- Mod '%s' stays loaded: an exclusive interface is active", mod ? mod->Name : "");
        return false;
    }
    dbTracef("MOD -- Shutting down Mod '%s'...", mod ? mod->Name : "");
    m_data->initList.Unload();
    m_data->current.reset();
    return true;
}

// --- The steps of "Mod Interface Init" ----------------------------------------------

bool ModInterface::LoadLocale()
{
    // The current mod is set for the whole of LoadAll, so the steps dereference it untested. The
    // reference survives the FindMod calls below, as the list is not empty and is not rescanned.
    const ModInfo& mod = *GetCurrentModInfo();
    auto loadFor = [this](const ModInfo& info) {
        m_data->localeResources.push_back(Localizer::ResLoadFolder(Combine(info.ModFolder, info.LocaleFolder).c_str()));
    };
    loadFor(mod);
    // Only the mods this one names are loaded. Requirements of a required mod are not followed, so
    // a mod must list every one it needs.
    for (const std::string& required : mod.RequiredMods) {
        const ModInfo* other = FindMod(required.c_str());
        if (!other) {
            dbTracef("MOD Manager -- Unable to find required MOD '%s'!", required.c_str());
            // Takes back what this step had already loaded before it reports failure; LoadArchives
            // and LoadFolders do the same.
            UnloadLocale();
            return false;
        }
        loadFor(*other);
    }
    return true;
}

void ModInterface::UnloadLocale()
{
    // Later loads cover earlier ones: take them back in reverse.
    for (auto it = m_data->localeResources.rbegin(); it != m_data->localeResources.rend(); ++it) {
        Localizer::ResUnload(*it);
    }
    m_data->localeResources.clear();
}

bool ModInterface::LoadRulesLibrary()
{
    const ModInfo& mod = *GetCurrentModInfo();
    Win::ModuleHandle module = LoadLibraryBesideExe(mod.DllName, nullptr);
    if (!module) return false;
    auto getInterface = reinterpret_cast<GetDllInterfaceFunc>(Win::GetProcAddress(module, kGetDllInterfaceExport));
    auto getVersion = reinterpret_cast<GetDllVersionFunc>(Win::GetProcAddress(module, kGetDllVersionExport));
    ModDllInterface* library = nullptr;
    // The version is asked again because this is a new load, and the file may differ from the one
    // the scan saw. The interface is requested only after a match.
    if (getInterface && getVersion && getVersion() == kModDllVersion) library = getInterface();
    if (!library) {
        Win::FreeLibrary(module);
        return false;
    }
    // Stored only on success, so Data never holds a module without its interface.
    m_data->module = module;
    m_data->library = library;
    return true;
}

void ModInterface::UnloadRulesLibrary()
{
    if (m_data->module) Win::FreeLibrary(m_data->module);
    m_data->module = nullptr;
    // Cleared along with the module, since the pointer leads into the code just freed. From here
    // on the manager reports no mod loaded.
    m_data->library = nullptr;
}

void ModInterface::MapModArchive(const std::string& entry, const char* modFolder, int index, const char* localeFolder)
{
    // The extension is set before the tokens are expanded, so a dot inside a token's value is not
    // mistaken for the start of an extension.
    const std::string path = ExpandPathTokens(SetExtension(Combine(modFolder, entry), ".sga"), localeFolder);
    const int32_t id = g_archiveService ? g_archiveService->LoadArchive(path.c_str(), "ModArchive_")
                                        : ModArchiveService::InvalidArchiveID;
    // A missing service takes this path too, which is why the pointer can be used untested below.
    // A failed archive is only a warning and the mod still starts without it.
    if (id == ModArchiveService::InvalidArchiveID) {
        dbTracef("MOD -- Warning: Failed to load archive '%s'", path.c_str());
        return;
    }
    if (!g_archiveService->MapArchiveFilePath(id, kArchivePriority - index)) {
        dbTracef("MOD -- Warning: Failed to map archive '%s'.", path.c_str());
        // Loaded but not mapped: it is not recorded, so it has to be released here or nobody
        // would.
        g_archiveService->UnLoadArchive(id);
        return;
    }
    m_data->archives.push_back({id, path});
}

bool ModInterface::LoadArchives()
{
    const ModInfo& mod = *GetCurrentModInfo();
    // One index runs on through the required mods, so the mod's own archives get the higher
    // numbers. With two of its own and one from a required mod the priorities are 200, 199 and
    // 198. An archive that fails still uses up its number.
    int index = 0;
    // Each mod's entries are expanded with that mod's own locale folder, as its language may be
    // overridden.
    for (const std::string& entry : mod.ArchiveFiles) MapModArchive(entry, mod.ModFolder, index++, mod.LocaleFolder);
    for (const std::string& required : mod.RequiredMods) {
        const ModInfo* other = FindMod(required.c_str());
        if (!other) {
            dbTracef("MOD -- Error: Unable to find required MOD '%s'!", required.c_str());
            UnloadArchives();
            return false;
        }
        for (const std::string& entry : other->ArchiveFiles) {
            MapModArchive(entry, other->ModFolder, index++, other->LocaleFolder);
        }
    }
    return true;
}

void ModInterface::UnloadArchives()
{
    for (const Data::MappedArchive& archive : m_data->archives) {
        // A failure is traced and the loop goes on, so one bad archive does not keep the others
        // loaded.
        if (!g_archiveService || !g_archiveService->UnLoadArchive(archive.id)) {
            dbTracef("MOD -- Warning: Failed to unload archive '%s'", archive.path.c_str());
        }
    }
    m_data->archives.clear();
}

// Adds one folder as a source of the DATA alias. A folder that is absent or cannot be mapped is
// only a warning, so a path whose tokens name a missing detail level does not stop the mod.
void ModInterface::MapModFolder(const std::string& entry, const char* modFolder, int index, const char* localeFolder)
{
    const std::string path = ExpandPathTokens(Combine(modFolder, entry), localeFolder);
    if (FilePathHDRaw::UnaliasedFileType(path.c_str()) != FilePath::Type_Folder) {
        dbTracef("MOD -- Warning: Failed to open folder '%s'.", path.c_str());
        return;
    }
    const int priority = kFolderPriority - index;
    char sourceName[320];
    // The priority is part of the name to keep it unique: if a mod and its required mod both list
    // "Data", the sources are "ModFolders_Data-500" and "ModFolders_Data-499", and each can be
    // removed separately.
    std::snprintf(sourceName, sizeof sourceName, "ModFolders_%s-%d", entry.c_str(), priority);
    std::unique_ptr<FilePath::Source> source = FilePathHD::Create(path.c_str(), FilePath::Mode_Read);
    if (!source || !FilePath::AddAlias("DATA", sourceName, priority, std::move(source))) {
        dbTracef("MOD -- Warning: Failed to map folder '%s'.", path.c_str());
        return;
    }
    // Recorded only once the alias exists, so the unload does not try to remove sources that were
    // never added.
    m_data->folderSources.push_back(sourceName);
}

bool ModInterface::LoadFolders()
{
    const ModInfo& mod = *GetCurrentModInfo();
    // Numbered as in LoadArchives: own folders first from 500 downwards, then those of the
    // required mods.
    int index = 0;
    for (const std::string& entry : mod.DataFolders) MapModFolder(entry, mod.ModFolder, index++, mod.LocaleFolder);
    for (const std::string& required : mod.RequiredMods) {
        const ModInfo* other = FindMod(required.c_str());
        if (!other) {
            dbTracef("MOD -- Error: Unable to find required MOD '%s'!", required.c_str());
            UnloadFolders();
            return false;
        }
        for (const std::string& entry : other->DataFolders) {
            MapModFolder(entry, other->ModFolder, index++, other->LocaleFolder);
        }
    }
    // The movies folder is a fixed name and optional; its absence is not even traced. Only the
    // current mod's folder is looked at, not those of required mods, so one source name is enough.
    const std::string movies = Combine(mod.ModFolder, "movies");
    if (FilePathHDRaw::UnaliasedFileType(movies.c_str()) == FilePath::Type_Folder) {
        std::unique_ptr<FilePath::Source> source = FilePathHD::Create(movies.c_str(), FilePath::Mode_Read);
        if (source && FilePath::AddAlias("movies", kMovieSourceName, kFolderPriority, std::move(source))) {
            m_data->movieSource = true;
        } else {
            dbTracef("MOD -- Warning: Failed to map folder '%s'.", movies.c_str());
        }
    }
    return true;
}

void ModInterface::UnloadFolders()
{
    for (const std::string& name : m_data->folderSources) {
        if (!FilePath::RemoveAlias("data", name.c_str())) {
            dbTracef("MOD -- Warning: Failed to remove Mod source '%s'.", name.c_str());
        }
    }
    m_data->folderSources.clear();
    // The flag guards the removal, as the alias exists only if the folder was found and mapped.
    if (m_data->movieSource) FilePath::RemoveAlias("movies", kMovieSourceName);
    m_data->movieSource = false;
}

bool ModInterface::LoadModInit()
{
    // Hands over just the base part of the record, which is all the library's interface knows
    // about. A false result fails the whole start.
    return m_data->library->Initialize(GetCurrentModInfo()->GetDllView(), m_data->debug, m_data->loader);
}

void ModInterface::UnloadModInit()
{
    // Must run while the library is still loaded: once UnloadRulesLibrary has cleared the pointer,
    // the library's Shutdown would be skipped.
    if (m_data->library) m_data->library->Shutdown();
}

// --- Exclusive interfaces -------------------------------------------------------

bool ModInterface::CreateGameInterface(SimEngineInterface* sim, const RulesGameSetup* setup)
{
    Data& data = *m_data;
    if (!data.library) {
        dbTracef("MOD -- Error: The Mod DLL is not loaded!  Please ensure your module file and working directory are "
                 "set properly!");
        return false;
    }
    if (data.score || data.teamColour || data.game) {
        dbTracef("MOD -- Error: Another MOD is already loaded!  Please ensure your module file and working directory "
                 "are set properly!");
        return false;
    }
    data.game = data.library->CreateGameInterface(sim, setup, 0);
    if (!data.game) {
        dbTracef("MOD -- Error: Unable to initialize MOD!  Please ensure your module file and working directory are "
                 "set properly!");
        return false;
    }
    return true;
}

// Returns false when there was nothing to destroy. Pointers obtained earlier through the game
// getters should not be used after this call.
bool ModInterface::DestroyGameInterface()
{
    Data& data = *m_data;
    if (!data.library || !data.game) return false;
    data.library->ReleaseGameInterface(data.game);
    data.game = nullptr;
    return true;
}

bool ModInterface::CreateScoreInterface()
{
    Data& data = *m_data;
    // The same exclusion as for the game interface, but refused without a trace. If the library
    // returns null, the slot stays free and a later attempt is possible.
    if (!data.library || data.game || data.score || data.teamColour) return false;
    data.score = data.library->CreateScoreInterface();
    return data.score != nullptr;
}

void ModInterface::DestroyScoreInterface()
{
    Data& data = *m_data;
    if (!data.library || !data.score) return;
    data.library->ReleaseScoreInterface(data.score);
    data.score = nullptr;
}

ScoreInterface* ModInterface::GetScoreInterface() const
{
    return m_data->score;
}

bool ModInterface::CreateTeamColourInterface()
{
    Data& data = *m_data;
    if (!data.library) {
        dbTracef("MOD -- Error: DLL is not initialized properly!");
        return false;
    }
    // The conditions are tested one at a time only so that the trace can name the one that blocks.
    if (data.game) {
        dbTracef("MOD -- Error: Exclusive game interface is active!");
        return false;
    }
    if (data.score) {
        dbTracef("MOD -- Error: Exclusive score interface is active!");
        return false;
    }
    if (data.teamColour) {
        dbTracef("MOD -- Error: Team colour interface is already active!");
        return false;
    }
    data.teamColour = data.library->CreateTeamColourInterface();
    return data.teamColour != nullptr;
}

void ModInterface::DestroyTeamColourInterface()
{
    Data& data = *m_data;
    if (!data.library || !data.teamColour) {
        // Unlike the score version this traces a call without an active interface, which is why
        // ReleaseExclusiveInterfaces tests the pointer first.
        dbTracef("MOD -- Error: DLL or Setup interface is not active!");
        return;
    }
    data.library->ReleaseTeamColourInterface(data.teamColour);
    data.teamColour = nullptr;
}

TeamColourInterface* ModInterface::GetTeamColourInterface() const
{
    return m_data->teamColour;
}

// Used by the destructor to free the library of all its objects before unloading. At most one is
// active, so the order of the calls does not matter.
void ModInterface::ReleaseExclusiveInterfaces()
{
    DestroyGameInterface();
    DestroyScoreInterface();
    if (m_data->teamColour) DestroyTeamColourInterface();
}

// --- Forwarders -------------------------------------------------------------------

RaceInterface* ModInterface::GetRaceInterface() const
{
    // Race and campaign data come from the library itself, so they are available as soon as a mod
    // is loaded, without a game interface.
    return m_data->library ? m_data->library->GetRaceInterface() : nullptr;
}

CampaignInterface* ModInterface::GetCampaignInterface() const
{
    return m_data->library ? m_data->library->GetCampaignInterface() : nullptr;
}

bool ModInterface::AcceptsScenario(const char* modName) const
{
    // Without a loaded mod or a name the answer is false, and the library is never called with a
    // null name.
    return m_data->library && modName && m_data->library->AcceptsScenario(modName);
}

AIInterface* ModInterface::GetAIInterface() const
{
    // This getter and those below go through the game object: they return null until
    // CreateGameInterface succeeds and again after DestroyGameInterface, so callers must test the
    // result.
    return m_data->game ? m_data->game->GetAIInterface() : nullptr;
}

GameUIInterface* ModInterface::GetGameUIInterface() const
{
    return m_data->game ? m_data->game->GetGameUIInterface() : nullptr;
}

GameRulesInterface* ModInterface::GetGameRulesInterface() const
{
    return m_data->game ? m_data->game->GetGameRulesInterface() : nullptr;
}

TerrainTypeInterface* ModInterface::GetTerrainOverlaySource() const
{
    return m_data->game ? m_data->game->GetTerrainOverlaySource() : nullptr;
}

ScenarioDataInterface* ModInterface::GetScenarioDataInterface() const
{
    return m_data->game ? m_data->game->GetScenarioDataInterface() : nullptr;
}
