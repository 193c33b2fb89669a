/*
 * Lists the colour schemes, badges and banners found on disk, the user's own apart from the
 * presets, and picks out those that fit a race. The reload methods fill the lists and the queries
 * read only them, so a file added from outside shows up after the next reload. Saving and deleting
 * a scheme change both the list and the disk. A scheme entry holds just name, path and race; the
 * full choice is loaded from its path when asked for. Where user and preset entries share a name,
 * the user's wins.
 */
#include "Src/GameSetup/UnitCustomizationManager.h"

#include "Cross/RenderAnim/Image.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Win/AsciiText.h"

#include <algorithm>

namespace {

std::unique_ptr<UnitCustomizationManager>& CustomizationSlot()
{
    static std::unique_ptr<UnitCustomizationManager> manager;
    return manager;
}

// The buffer starts zeroed, so the result is an empty string if nothing is written to it.
std::string MakePath(const char* alias, const char* folder, const char* file, const char* ext)
{
    char out[FilePath::kMaxPath] = {};
    FilePath::MakePath(out, alias, folder, file, ext);
    return out;
}

// The comparison key of an insignia name: folder and file without alias and
// extension, '/' separators, lower case (a name without alias in "DATA:").
std::string InsigniaKey(const std::string& name)
{
    // User names carry an alias and preset names do not; adding one lets both be split the same
    // way. The folder stays in the key, so a user file with key "red" hides the preset "red" but
    // not "elves/red".
    const std::string path = fs::HasAlias(name.c_str()) ? name : "DATA:" + name;
    char folder[FilePath::kMaxPath] = {}, file[FilePath::kMaxPath] = {};
    FilePath::SplitPath(path.c_str(), nullptr, folder, file, nullptr);
    std::string key = std::string(folder) + file;
    std::replace(key.begin(), key.end(), '\\', '/');
    return Win::ToLowerAscii(key);
}

// Each file has to be loaded, because the force name and race are stored inside it. Files that do
// not load are left out of the list.
void ReloadSchemeList(std::vector<UnitCustomizationManager::Scheme>& list, const std::string& pattern, bool recurse)
{
    list.clear();
    for (const std::string& path : FilePath::FindFiles(pattern.c_str(), recurse, FilePath::Search_Files)) {
        std::unique_ptr<TeamColour::UserChoice> choice = TeamColour::LoadUserChoice(path.c_str());
        if (!choice) continue;
        list.push_back(
            {choice->GetUnitCustomization().GetForceName(), path, choice->GetLocalInfo().GetAssociatedRace()});
    }
}

// User files are listed under their full path, with an empty folder, and only if they load.
// Presets are listed without being loaded, under a name relative to the preset folder and without
// extension.
template <class Loader>
void ReloadInsignia(std::vector<UnitCustomizationManager::Insignia>& user,
                    std::vector<UnitCustomizationManager::Insignia>& presets, const std::string& userPattern,
                    const char* presetFolder, Loader load)
{
    user.clear();
    for (const std::string& path : FilePath::FindFiles(userPattern.c_str(), false, FilePath::Search_Files)) {
        if (load(path.c_str())) user.push_back({path, std::string()});
    }

    presets.clear();
    // Folder and base are both brought to lower case and '/' so that the search below finds one in
    // the other whatever the spelling on disk.
    std::string baseKey = Win::ToLowerAscii(presetFolder);
    std::replace(baseKey.begin(), baseKey.end(), '\\', '/');
    const std::string pattern = MakePath("DATA", presetFolder, "*", ".tga");
    for (const std::string& path : FilePath::FindFiles(pattern.c_str(), true, FilePath::Search_Files)) {
        char folderPart[FilePath::kMaxPath] = {}, file[FilePath::kMaxPath] = {};
        FilePath::SplitPath(path.c_str(), nullptr, folderPart, file, nullptr);
        std::string folder = Win::ToLowerAscii(folderPart);
        std::replace(folder.begin(), folder.end(), '\\', '/');
        const size_t at = folder.find(baseKey);
        // Cuts off everything up to the end of the base: "art/badges/elves/" becomes "elves/".
        if (at != std::string::npos) folder = folder.substr(at + baseKey.size());
        // The name becomes "elves/red" and the folder "elves", without the slash, as
        // CollectInsignia compares it with a race name. A preset directly in the base folder has
        // an empty folder text, where size() - 1 would wrap around.
        presets.push_back({folder + file, folder.empty() ? std::string() : folder.substr(0, folder.size() - 1)});
    }
}

void CollectInsignia(std::vector<UnitCustomizationManager::Insignia>& out,
                     const std::vector<UnitCustomizationManager::Insignia>& user,
                     const std::vector<UnitCustomizationManager::Insignia>& presets, const char* race, bool withUser,
                     bool withPresets)
{
    out.clear();
    // User insignia belong to no race, so they are added whatever race is asked for.
    if (withUser) out.insert(out.end(), user.begin(), user.end());
    if (!withPresets) return;
    for (const auto& preset : presets) {
        // The whole folder text must equal the race, so a preset in "elves/old" does not show up
        // for "elves". A null race takes all presets.
        if (race && !Win::EqualsNoCase(preset.folder, race)) continue;
        if (withUser) {
            const std::string key = InsigniaKey(preset.name);
            const bool hidden =
                std::any_of(user.begin(), user.end(), [&](const auto& u) { return InsigniaKey(u.name) == key; });
            if (hidden) continue;
        }
        out.push_back(preset);
    }
}

} // namespace

void UnitCustomizationManager::Reload()
{
    ReloadSchemes();
    ReloadBadges();
    ReloadBanners();
}

// The player's folder is searched flat, the data folder with its subfolders.
void UnitCustomizationManager::ReloadSchemes()
{
    ReloadSchemeList(m_userSchemes, MakePath("PLAYER", "Schemes/", "*", ".teamcolour"), false);
    ReloadSchemeList(m_presetSchemes, MakePath("DATA", "Art/Team_Colours/", "*", ".teamcolour"), true);
}

void UnitCustomizationManager::ReloadBadges()
{
    // The lambda reduces loading to a yes or no; the loaded badge itself is dropped at once.
    ReloadInsignia(m_userBadges, m_presetBadges, MakePath("Badges", nullptr, "*", ".tga"), "Art/Badges/",
                   [](const char* path) { return TeamColour::LoadBadge(path) != nullptr; });
}

void UnitCustomizationManager::ReloadBanners()
{
    ReloadInsignia(m_userBanners, m_presetBanners, MakePath("Banners", nullptr, "*", ".tga"), "Art/Banners/",
                   [](const char* path) { return TeamColour::LoadBanner(path) != nullptr; });
}

std::unique_ptr<TeamColour::UserChoice> UnitCustomizationManager::LoadScheme(const char* path) const
{
    return TeamColour::LoadUserChoice(path);
}

// Finds the scheme by force name and loads it from disk. An unknown name gives a blank choice with
// a warning, but a listed scheme whose file no longer loads gives null, so callers must check the
// result.
std::unique_ptr<TeamColour::UserChoice> UnitCustomizationManager::GetTeamColourForForce(const char16_t* forceName) const
{
    const std::u16string_view name = forceName ? forceName : u"";
    // No force chosen yet (no profile, or a profile before its army is
    // picked): the blank choice is what the caller asked for, not a fault.
    if (name.empty()) return std::make_unique<TeamColour::UserChoice>();
    // The user's list is searched first, so a user scheme wins over a preset of the same name.
    for (const std::vector<Scheme>* list : {&m_userSchemes, &m_presetSchemes}) {
        for (const Scheme& scheme : *list) {
            if (Localizer::CompareEqual(scheme.forceName, name)) return LoadScheme(scheme.path.c_str());
        }
    }
    dbWarningf(DB_CODE("ART"), "UnitCustomizationManager missing TeamColour for Force (%S).",
               forceName ? forceName : u"");
    return std::make_unique<TeamColour::UserChoice>();
}

void UnitCustomizationManager::CollectSchemesForRace(std::vector<Scheme>& out, const char* race, bool withUser,
                                                     bool withPresets) const
{
    out.clear();
    const auto raceMatches = [race](const Scheme& s) { return !race || Win::EqualsNoCase(s.race, race); };
    if (withUser) {
        for (const Scheme& s : m_userSchemes)
            if (raceMatches(s)) out.push_back(s);
    }
    if (!withPresets) return;
    for (const Scheme& s : m_presetSchemes) {
        if (!raceMatches(s)) continue;
        // The test covers all user schemes, not just those that passed the race filter. That
        // agrees with GetTeamColourForForce, where the user's scheme of that name would be found
        // first.
        if (withUser && std::any_of(m_userSchemes.begin(), m_userSchemes.end(),
                                    [&](const Scheme& u) { return Localizer::CompareEqual(u.forceName, s.forceName); }))
            continue;
        out.push_back(s);
    }
}

void UnitCustomizationManager::CollectBadges(std::vector<Insignia>& out, const char* race, bool withUser,
                                             bool withPresets) const
{
    CollectInsignia(out, m_userBadges, m_presetBadges, race, withUser, withPresets);
}

void UnitCustomizationManager::CollectBanners(std::vector<Insignia>& out, const char* race, bool withUser,
                                              bool withPresets) const
{
    CollectInsignia(out, m_userBanners, m_presetBanners, race, withUser, withPresets);
}

// The force name selects the entry whose file is overwritten, with the choice's own name used when
// it is null. Without a match a new entry and file are made.
bool UnitCustomizationManager::SaveUserScheme(const TeamColour::UserChoice& choice, const char16_t* forceName)
{
    const std::u16string_view key = forceName ? forceName : choice.GetUnitCustomization().GetForceName();
    auto it = std::find_if(m_userSchemes.begin(), m_userSchemes.end(),
                           [&](const Scheme& s) { return Localizer::CompareEqual(s.forceName, key); });
    const bool added = it == m_userSchemes.end();
    if (added) {
        std::string path;
        // Takes the lowest free number: with Scheme_0 and Scheme_2 on disk the new file is
        // Scheme_1.
        for (int n = 0;; ++n) {
            path = MakePath("PLAYER", "Schemes/", ("Scheme_" + std::to_string(n)).c_str(), ".teamcolour");
            if (FilePath::GetFileType(path.c_str()) != FilePath::Type_File) break;
        }
        m_userSchemes.push_back(
            {choice.GetUnitCustomization().GetForceName(), path, choice.GetLocalInfo().GetAssociatedRace()});
        // The push_back may have moved the entries, so the iterator has to be set again before it
        // is used.
        it = m_userSchemes.end() - 1;
    }
    if (TeamColour::SaveUserChoice(it->path.c_str(), choice)) return true;
    // A scheme whose file was never written is no scheme of the user's.
    if (added) m_userSchemes.pop_back();
    return false;
}

// Searches only the user's list, so a preset cannot be deleted this way and gives false.
bool UnitCustomizationManager::DeleteUserScheme(const TeamColour::UserChoice& choice)
{
    const std::u16string_view key = choice.GetUnitCustomization().GetForceName();
    auto it = std::find_if(m_userSchemes.begin(), m_userSchemes.end(),
                           [&](const Scheme& s) { return Localizer::CompareEqual(s.forceName, key); });
    if (it == m_userSchemes.end()) return false;
    // The path is copied because erase destroys the entry that holds it. The entry is gone even
    // when removing the file fails; the result reports the file alone.
    const std::string path = it->path;
    m_userSchemes.erase(it);
    return FilePath::RemoveFile(path.c_str());
}

// A manager that already exists is replaced and destroyed, so pointers fetched earlier must not be
// used after this call.
UnitCustomizationManager* CreateUnitCustomizationManager()
{
    CustomizationSlot() = std::make_unique<UnitCustomizationManager>();
    return CustomizationSlot().get();
}

void DestroyUnitCustomizationManager()
{
    CustomizationSlot().reset();
}

// Null before the first create and after a destroy.
UnitCustomizationManager* GetUnitCustomizationManager()
{
    return CustomizationSlot().get();
}
