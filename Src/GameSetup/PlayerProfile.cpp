#include "Src/GameSetup/PlayerProfile.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/AtomicWrite.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Win/AsciiText.h"
#include "Src/GameSetup/DamagedFile.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace stdfs = std::filesystem;

namespace {

constexpr const char* kConfigPath = "globalplayer:playercfg.lua";
constexpr const char* kPlayerAlias = "player";
constexpr const char* kPlayerSource = "current profile";
constexpr const char* kGlobalAlias = "globalplayer";
constexpr const char* kGlobalSource = "current global profile";
constexpr const char* kFolderPrefix = "Profile";
constexpr size_t kMaxNameUnits = ProfileEntry::kNameSize - 1;
constexpr size_t kNameFileMaxSize = 2 + 2 * kMaxNameUnits + 1; // mark, units, zero byte

std::unique_ptr<PlayerProfileMan>& GlobalManager()
{
    static std::unique_ptr<PlayerProfileMan> manager;
    return manager;
}

// Copies at most kMaxNameUnits units, never ending inside a surrogate pair.
void CopyName(char16_t (&to)[ProfileEntry::kNameSize], const char16_t* from)
{
    size_t n = 0;
    if (from) {
        while (n < kMaxNameUnits && from[n]) ++n;
        if (n == kMaxNameUnits && from[n] && from[n - 1] >= 0xD800 && from[n - 1] <= 0xDBFF) --n;
        std::memcpy(to, from, n * sizeof(char16_t));
    }
    to[n] = 0;
}

void CopyText(char* to, size_t size, const std::string& from)
{
    const size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// The number after "Profile" in a global folder name, 0 when none.
uint32_t FolderNumber(const char* folder)
{
    const std::string text = folder;
    if (!Win::StartsWithNoCase(text, kFolderPrefix)) return 0;
    uint64_t n = 0;
    for (size_t i = std::strlen(kFolderPrefix); i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
         ++i) {
        n = std::min<uint64_t>(n * 10 + uint64_t(text[i] - '0'), UINT32_MAX);
    }
    return static_cast<uint32_t>(n);
}

enum class NameFile { Ok, Missing, Damaged };

// Missing also covers a file that cannot be opened: only one whose bytes
// were read and found wrong counts as damaged.
NameFile ReadNameFile(const stdfs::path& path, char16_t (&name)[ProfileEntry::kNameSize])
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return NameFile::Missing;
    // One byte more than the longest name file, so that bytes appended show.
    uint8_t bytes[kNameFileMaxSize + 1];
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    return PlayerProfileMan::DecodeNameFile(bytes, size_t(in.gcount()), name) ? NameFile::Ok : NameFile::Damaged;
}

// Deletes a folder with everything in it; false at the first entry that
// cannot be deleted (what follows it is left).
bool DeleteFolderTree(const stdfs::path& folder)
{
    std::error_code error;
    stdfs::directory_iterator it(folder, error);
    if (error) return false;
    for (const stdfs::directory_entry& entry : it) {
        const bool isFolder = entry.is_directory(error) && !entry.is_symlink(error);
        if (isFolder) {
            if (!DeleteFolderTree(entry.path())) return false;
        } else if (!stdfs::remove(entry.path(), error) || error) {
            return false;
        }
    }
    return stdfs::remove(folder, error) && !error;
}

// Copies one file in blocks of 1024 bytes, replacing the target whole: a
// failed write leaves no half-copied file.
void CopyFileBlocks(const std::string& source, const stdfs::path& target)
{
    ByteStreamProxy in = FilePath::OpenStream(source.c_str(), FilePath::Mode_Read);
    if (!in) return;
    std::error_code error;
    stdfs::create_directories(target.parent_path(), error);
    AtomicWrite::WriteOSFile(target.string(), [&](ByteStream& out) {
        char block[1024];
        for (;;) {
            const size_t got = in->Read(block, sizeof block);
            if (got == 0) return true;
            if (out.Write(block, got) != got) return false;
        }
    });
}

} // namespace

// ---------------------------------------------------------------- PlayerProfile

PlayerProfile::PlayerProfile(const char16_t* name)
{
    CopyName(m_name, name);
}

bool PlayerProfile::Load()
{
    // A new profile has no settings file until its first save: there is
    // nothing to read and nothing wrong, so no failure line either.
    if (FilePath::GetFileType(kConfigPath) == FilePath::Type_None) return false;
    if (LuaConfigSave::LoadLua(m_config, kConfigPath)) return true;
    // A file that is there but does not read (cut short when the machine
    // went down during a save by another program, say) would be replaced by
    // the defaults at the next save: move it aside first. One that cannot be
    // moved is never written over.
    if (FilePath::GetFileType(kConfigPath) == FilePath::Type_File) {
        std::string osPath = kConfigPath;
        if (!FilePath::ConvertFromAlias(osPath, FilePath::Mode_Read) || KeepDamagedFileAside(osPath).empty())
            m_keepFile = true;
    }
    return false;
}

bool PlayerProfile::Save()
{
    std::string reason = "its unreadable configuration file could not be kept aside";
    if (!m_keepFile && LuaConfigSave::SaveLua(m_config, true, true, kConfigPath, &reason)) return true;
    dbTracef("GAME -- Failed to save player profile %S: %s", m_name, reason.c_str());
    return false;
}

// ---------------------------------------------------------------- PlayerProfileMan

PlayerProfileMan::PlayerProfileMan(std::string profilesFolder, ModNameSource modName) : m_modName(std::move(modName))
{
    std::error_code error;
    const stdfs::path absolute = stdfs::absolute(profilesFolder, error);
    m_folder = error ? profilesFolder : absolute.lexically_normal().string();
    while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
}

PlayerProfileMan::~PlayerProfileMan()
{
    UnloadProfile();
}

const ProfileEntry& PlayerProfileMan::GetProfileEntry(uint32_t index) const
{
    if (index >= m_entries.size()) throw std::out_of_range("vector");
    return m_entries[index];
}

const char16_t* PlayerProfileMan::GetCurrentProfileName() const
{
    return m_current ? m_current->GetName() : nullptr;
}

bool PlayerProfileMan::HasProfileNamed(const char16_t* name) const
{
    if (!name) return false;
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const ProfileEntry& e) { return Localizer::CompareEqual(e.name, name); });
}

std::vector<uint8_t> PlayerProfileMan::EncodeNameFile(const char16_t* name)
{
    char16_t cut[ProfileEntry::kNameSize];
    CopyName(cut, name);
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (const char16_t* p = cut; *p; ++p) {
        bytes.push_back(uint8_t(*p));
        bytes.push_back(uint8_t(*p >> 8));
    }
    bytes.push_back(0);
    return bytes;
}

bool PlayerProfileMan::DecodeNameFile(const uint8_t* bytes, size_t size, char16_t (&name)[ProfileEntry::kNameSize])
{
    // Exactly what EncodeNameFile writes: the mark, whole units, one zero
    // byte. A file cut short or with bytes after its end is damaged.
    if (bytes == nullptr || size < 3 || (size - 3) % 2 != 0 || bytes[0] != 0xFF || bytes[1] != 0xFE ||
        bytes[size - 1] != 0) {
        return false;
    }
    if (size > kNameFileMaxSize) return false;
    const size_t units = (size - 3) / 2;
    char16_t read[ProfileEntry::kNameSize] = {};
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = char16_t(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
        // Nobody types a control character into a name; a zero would cut it.
        if (unit < 0x20 || unit == 0x7F) return false;
        read[i] = unit;
    }
    // Surrogates only in pairs, high then low.
    for (size_t i = 0; i < units; ++i) {
        const bool high = read[i] >= 0xD800 && read[i] <= 0xDBFF;
        const bool low = read[i] >= 0xDC00 && read[i] <= 0xDFFF;
        if (low) return false;
        if (high) {
            if (i + 1 >= units || read[i + 1] < 0xDC00 || read[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    CopyName(name, read);
    return true;
}

void PlayerProfileMan::EnumerateProfiles()
{
    std::error_code error;
    if (!stdfs::is_directory(m_folder, error)) stdfs::create_directories(m_folder, error);

    // The system lists folders in no fixed order: take them by number (then
    // name) so that every run sees the same list.
    std::vector<std::string> names;
    for (const stdfs::directory_entry& entry : stdfs::directory_iterator(m_folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == "." || name == ".." || !Win::StartsWithNoCase(name, kFolderPrefix)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const uint32_t na = FolderNumber(a.c_str()), nb = FolderNumber(b.c_str());
        return na != nb ? na < nb : a < b;
    });

    m_entries.clear();
    for (const std::string& name : names) {
        ProfileEntry entry;
        const stdfs::path nameFile = stdfs::path(m_folder) / name / "name.dat";
        const NameFile read = ReadNameFile(nameFile, entry.name);
        if (read == NameFile::Damaged) {
            // Kept aside rather than left to be written over when a new
            // profile takes this folder's number.
            dbTracef("GAME -- Profile folder '%s' has a damaged name file; the profile is not listed", name.c_str());
            KeepDamagedFileAside(nameFile.string());
        }
        if (read != NameFile::Ok) continue;
        CopyText(entry.globalFolder, sizeof entry.globalFolder, name);
        m_entries.push_back(entry);
    }
}

bool PlayerProfileMan::CreateProfile(const char16_t* name)
{
    if (!name || HasProfileNamed(name)) return false;
    uint32_t largest = 0;
    for (const ProfileEntry& e : m_entries) largest = std::max(largest, FolderNumber(e.globalFolder));
    // A new profile gets a folder nobody used: an unlisted one still holds
    // what its profile left (a damaged name file kept aside or not, its
    // playercfg.lua, its saves), which the new one must not take over.
    std::error_code error;
    uint64_t number = uint64_t(largest) + 1;
    std::string folderName;
    stdfs::path folder;
    for (;; ++number) {
        if (number > UINT32_MAX) {
            dbTracef("GAME -- Failed to create player profile %S: no free folder number in '%s'", name,
                     m_folder.c_str());
            return false;
        }
        folderName = kFolderPrefix + std::to_string(number);
        folder = stdfs::path(m_folder) / folderName;
        if (stdfs::exists(stdfs::symlink_status(folder, error))) continue;
        // The folder is new: made here, not found. Another game sharing the
        // folder may make the same one between the look and this; then the
        // next number is taken.
        if (stdfs::create_directories(folder, error) && !error) break;
        if (error) {
            dbTracef("GAME -- Failed to create player profile %S: cannot make the folder '%s': %s", name,
                     folder.string().c_str(), error.message().c_str());
            return false;
        }
    }
    const std::vector<uint8_t> nameFile = EncodeNameFile(name);
    const std::string namePath = (folder / "name.dat").string();
    if (const AtomicWrite::Result written = AtomicWrite::WriteOSFile(namePath, nameFile.data(), nameFile.size());
        !written) {
        dbTracef("GAME -- Failed to create player profile %S: cannot write '%s': %s", name, namePath.c_str(),
                 written.Reason().c_str());
        // An empty folder would only take a number from the next profile.
        stdfs::remove(folder, error);
        return false;
    }

    ProfileEntry entry;
    CopyName(entry.name, name);
    CopyText(entry.globalFolder, sizeof entry.globalFolder, folderName);
    m_entries.push_back(entry);
    return true;
}

bool PlayerProfileMan::DeleteProfile(const char16_t* name)
{
    if (!name) return false;
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const ProfileEntry& e) { return Localizer::CompareEqual(e.name, name); });
    if (it == m_entries.end()) return false;
    // The loaded profile carries the entry's own name, which may differ in
    // case from the name asked for.
    if (m_current && Localizer::CompareStrict(m_current->GetName(), it->name)) UnloadProfile();

    bool deleted = true;
    const stdfs::path folder = stdfs::path(m_folder) / it->globalFolder;
    std::error_code error;
    if (stdfs::exists(folder, error)) deleted = DeleteFolderTree(folder);
    if (!deleted) dbTracef("GAME -- Could not delete the profile folder '%s'", folder.string().c_str());
    m_entries.erase(it);
    return deleted;
}

std::string PlayerProfileMan::ActiveModName() const
{
    if (m_modName) return m_modName();
    ModInterface* mods = ModInterface::Instance();
    const ModInfo* info = mods ? mods->GetCurrentModInfo() : nullptr;
    return info ? std::string(info->Name) : std::string();
}

bool PlayerProfileMan::LoadProfile(ProfileEntry& entry)
{
    const std::string mod = ActiveModName();
    std::string playerFolder = entry.globalFolder;
    if (!mod.empty()) playerFolder += "/" + mod;
    CopyText(entry.playerFolder, sizeof entry.playerFolder, playerFolder);

    const stdfs::path globalPath = stdfs::path(m_folder) / entry.globalFolder;
    const stdfs::path playerPath = stdfs::path(m_folder) / playerFolder;

    // First load under this mod: the player folder starts as a copy of the
    // default profile.
    std::error_code error;
    if (!stdfs::is_directory(playerPath, error) && stdfs::create_directories(playerPath, error) && !error) {
        const char* base = "Data:DefProfile/";
        for (const std::string& file : FilePath::FindFiles("Data:DefProfile/*", true, FilePath::Search_Files)) {
            std::string relative = file.size() > std::strlen(base) ? file.substr(std::strlen(base)) : file;
            std::replace(relative.begin(), relative.end(), '\\', '/');
            CopyFileBlocks(file, playerPath / relative);
        }
    }

    FilePath::RemoveAlias(kPlayerAlias, kPlayerSource);
    FilePath::RemoveAlias(kGlobalAlias, kGlobalSource);
    FilePath::AddAlias(kPlayerAlias, kPlayerSource, 101,
                       FilePathHD::Create(playerPath.string().c_str(), FilePath::Mode_ReadWrite));
    FilePath::AddAlias(kGlobalAlias, kGlobalSource, 100,
                       FilePathHD::Create(globalPath.string().c_str(), FilePath::Mode_ReadWrite));

    m_current = std::make_unique<PlayerProfile>(entry.name);
    LuaConfig& config = m_current->GetConfig();
    config.PushTable("player_preferences");
    config.SetBoolean("campaign_played_order", false);
    config.SetBoolean("campaign_played_disorder", false);
    config.PopTable();
    m_current->Load();

    // An observer may unregister itself (or others) while being told.
    const std::vector<Observer*> observers = m_observers;
    for (Observer* observer : observers) {
        if (!observer->OnProfileLoaded()) {
            dbTracef("GAME -- Failed to switch to player profile %S", entry.name);
            UnloadProfile();
            return false;
        }
    }
    dbTracef("GAME -- Using player profile %S", entry.name);
    return true;
}

void PlayerProfileMan::UnloadProfile()
{
    if (!m_current) return;
    const std::vector<Observer*> observers = m_observers;
    for (Observer* observer : observers) observer->OnProfileUnloading();
    FilePath::RemoveAlias(kPlayerAlias, kPlayerSource);
    FilePath::RemoveAlias(kGlobalAlias, kGlobalSource);
    m_current.reset();
}

void PlayerProfileMan::SaveCurrentProfile()
{
    if (!m_current) return;
    const std::vector<Observer*> observers = m_observers;
    for (Observer* observer : observers) observer->OnProfileSaving();
    m_current->Save();
}

bool PlayerProfileMan::SetCurrentProfile(const ProfileEntry* entry)
{
    ProfileEntry* found = nullptr;
    if (entry) {
        for (ProfileEntry& e : m_entries) {
            if (Localizer::CompareEqual(e.name, entry->name)) {
                found = &e;
                break;
            }
        }
    }
    // Copy before unloading: observers may change the list.
    const bool haveEntry = found != nullptr;
    const size_t index = haveEntry ? size_t(found - m_entries.data()) : 0;
    if (m_current) {
        SaveCurrentProfile();
        UnloadProfile();
    }
    if (!haveEntry || index >= m_entries.size()) return false;
    return LoadProfile(m_entries[index]);
}

void PlayerProfileMan::WriteChoiceToIni(ConfigFile& ini)
{
    const ProfileEntry* match = nullptr;
    if (m_current) {
        for (const ProfileEntry& e : m_entries) {
            if (Localizer::CompareEqual(e.name, m_current->GetName())) {
                match = &e;
                break;
            }
        }
    }
    if (match) {
        SaveCurrentProfile();
        ini.SetString("PlayerProfile", match->globalFolder);
    } else {
        ini.SetString("PlayerProfile", "");
    }
}

void PlayerProfileMan::ReadChoiceFromIni(ConfigFile& ini)
{
    SaveCurrentProfile();
    UnloadProfile();
    char chosen[256] = {};
    if (!ini.GetString("PlayerProfile", chosen, sizeof chosen)) return;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (Win::EqualsNoCase(m_entries[i].globalFolder, chosen)) {
            const ProfileEntry entry = m_entries[i];
            SetCurrentProfile(&entry);
            return;
        }
    }
}

void PlayerProfileMan::AddObserver(Observer* observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
}

void PlayerProfileMan::RemoveObserver(Observer* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

// ---------------------------------------------------------------- globals

void CreatePlayerProfileMan()
{
    GlobalManager().reset();
    GlobalManager() = std::make_unique<PlayerProfileMan>();
    GlobalManager()->EnumerateProfiles();
}

void DestroyPlayerProfileMan()
{
    GlobalManager().reset(); // the destructor unloads without saving
}

PlayerProfileMan* GetPlayerProfileMan()
{
    return GlobalManager().get();
}

void ReadFloatPreference(LuaConfig& config, const char* table, const char* key, float& out, float fallback,
                         float minimum, float maximum)
{
    // PushTable enters a table in every case (a fresh one when the name is
    // missing), so every push is matched by one pop.
    const bool inTable = table && *table;
    if (inTable) config.PushTable(table);
    float value = 0.0f;
    if (!LCGetFloat(config, key, value) || !(value >= minimum && value <= maximum)) {
        value = fallback;
        LCSetFloat(config, key, value);
    }
    out = value;
    if (inTable) config.PopTable();
}

std::string ReadProfileRace(LuaConfig& config)
{
    char race[kMaxPreferenceText + 1] = {};
    config.PushTable("player_preferences");
    if (!LCGetString(config, "race", race, sizeof race)) race[0] = '\0';
    config.PopTable();
    return race;
}

std::u16string ReadProfileForceName(LuaConfig& config)
{
    char16_t force[kMaxPreferenceText + 1] = {};
    config.PushTable("player_preferences");
    if (!LCGetWString(config, "force_name", force, kMaxPreferenceText + 1)) force[0] = u'\0';
    config.PopTable();
    return force;
}

ProfileSoundVolumes ReadProfileSoundVolumes(LuaConfig& config)
{
    ProfileSoundVolumes v;
    ReadFloatPreference(config, "Sound", "VolumeSfx", v.sfx, 0.75f, 0.0f, 1.0f);
    ReadFloatPreference(config, "Sound", "VolumeVoice", v.voice, 0.75f, 0.0f, 1.0f);
    ReadFloatPreference(config, "Sound", "VolumeAmbient", v.ambient, 0.75f, 0.0f, 1.0f);
    ReadFloatPreference(config, "Sound", "VolumeMusic", v.music, 0.75f, 0.0f, 1.0f);
    return v;
}

std::string PlayerProfile::GetStringOrDefault(const char* table, const char* entry, const char* fallback)
{
    std::string out = fallback != nullptr ? fallback : "";
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (config == nullptr || entry == nullptr) return out;
    const bool inTable = table != nullptr && table[0] != 0;
    if (inTable) config->PushTable(table);
    if (config->GetType(entry) == LuaConfig::TypeNil) {
        config->SetString(entry, out);
    } else {
        std::string stored;
        if (config->GetString(entry, stored)) out = std::move(stored);
    }
    if (inTable) config->PopTable();
    return out;
}

bool PlayerProfile::GetBoolWithDefault(const char* table, const char* entry, bool& out, bool fallback)
{
    out = fallback;
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (config == nullptr || entry == nullptr) return out;
    const bool inTable = table != nullptr && table[0] != 0;
    if (inTable) config->PushTable(table);
    if (config->GetType(entry) == LuaConfig::TypeNil) {
        config->SetBoolean(entry, fallback);
    } else {
        out = config->GetBoolean(entry);
    }
    if (inTable) config->PopTable();
    return out;
}
