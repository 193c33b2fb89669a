#pragma once
// Player profiles: named sets of the player's own data under the folder
// "Profiles" of the working folder.
//
//   Profiles/Profile<N>/              global folder of one profile (N >= 1)
//   Profiles/Profile<N>/name.dat      display name: FF FE, n UTF-16LE units
//                                     (n <= 20), one zero byte (2n + 3 bytes)
//   Profiles/Profile<N>/playercfg.lua the configuration table (Lua data)
//   Profiles/Profile<N>/<mod>/        the player folder for one mod, filled
//                                     from "Data:DefProfile/" on first load
//
// While a profile is loaded the alias "globalplayer" (priority 100) points at
// its global folder and "player" (priority 101) at its player folder; other
// parts reach the profile's files only through them.
//
// PlayerProfileMan owns the list of known profiles and the one loaded
// profile. One global manager exists between CreatePlayerProfileMan and
// DestroyPlayerProfileMan. Main thread only.
//
// Files the player would miss (name.dat, playercfg.lua) are written to a
// temporary file that then replaces the old one.
#include "Engine/Script/LuaConfig.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ConfigFile;

// One known profile; a plain record copied by value.
struct ProfileEntry {
    static constexpr size_t kNameSize = 21; // 20 characters and a terminator
    static constexpr size_t kFolderSize = 261;

    char16_t name[kNameSize] = {};
    // "<global folder>/<mod>" relative to "Profiles"; empty until the profile
    // is first loaded in this run.
    char playerFolder[kFolderSize] = {};
    // "Profile<N>".
    char globalFolder[kFolderSize] = {};
};

// The loaded profile.
class PlayerProfile {
public:
    explicit PlayerProfile(const char16_t* name);
    PlayerProfile(const PlayerProfile&) = delete;
    PlayerProfile& operator=(const PlayerProfile&) = delete;

    const char16_t* GetName() const { return m_name; }

    // A boolean of the current profile's configuration inside the named
    // table (the top level for a null or empty name); a missing entry is
    // stored with the default, which is answered. Without a current
    // profile the default is answered and nothing is stored.
    static bool GetBoolWithDefault(const char* table, const char* entry, bool& out, bool fallback);
    // A text of the current profile's configuration inside the named table
    // (the top level for a null or empty name); a missing entry is stored
    // with the default, which is answered. An entry that is there but not a
    // text answers the default and is left as it is. Without a current
    // profile the default is answered and nothing is stored.
    static std::string GetStringOrDefault(const char* table, const char* entry, const char* fallback);
    LuaConfig& GetConfig() { return m_config; }
    const LuaConfig& GetConfig() const { return m_config; }

    // Reads "globalplayer:playercfg.lua" into the configuration (keys the
    // file lacks keep their values). False when it is missing or unreadable.
    // An unreadable file is renamed aside (KeepDamagedFileAside), so that
    // the next save does not destroy what it still holds; when that fails,
    // this profile's saves fail instead.
    bool Load();
    // Writes the configuration to "globalplayer:playercfg.lua"; logs
    // "GAME -- Failed to save player profile %S: <reason>" on failure.
    bool Save();

private:
    char16_t m_name[ProfileEntry::kNameSize] = {};
    LuaConfig m_config;
    bool m_keepFile = false; // an unreadable file could not be moved aside
};

class PlayerProfileMan {
public:
    // Told of every switch; registered observers are not owned.
    class Observer {
    public:
        virtual ~Observer() = default;
        // False refuses the new profile (the load is undone).
        virtual bool OnProfileLoaded() = 0;
        // Before the current profile is saved.
        virtual void OnProfileSaving() = 0;
        // Before the current profile is unloaded.
        virtual void OnProfileUnloading() = 0;
    };

    // Gives the name of the active mod (the player folder's name).
    using ModNameSource = std::function<std::string()>;

    // profilesFolder: the operating-system folder that holds the profiles
    // ("Profiles" of the working folder in the game). modName: the active
    // mod's name; by default the mod manager's current mod.
    explicit PlayerProfileMan(std::string profilesFolder = "Profiles", ModNameSource modName = {});
    ~PlayerProfileMan();
    PlayerProfileMan(const PlayerProfileMan&) = delete;
    PlayerProfileMan& operator=(const PlayerProfileMan&) = delete;

    uint32_t GetProfileCount() const { return static_cast<uint32_t>(m_entries.size()); }
    // Throws std::out_of_range("vector") at or past the count.
    const ProfileEntry& GetProfileEntry(uint32_t index) const;

    PlayerProfile* GetCurrentProfile() const { return m_current.get(); }
    bool HasCurrentProfile() const { return m_current != nullptr; }
    const char16_t* GetCurrentProfileName() const;

    // An entry's name equals `name` under Localizer::CompareEqual.
    bool HasProfileNamed(const char16_t* name) const;

    // Rebuilds the list from disk (creating the profiles folder when
    // missing). Folders without a readable name.dat are left out; a name.dat
    // that is there but does not decode is logged and kept aside as
    // "name.dat.damaged" (KeepDamagedFileAside).
    void EnumerateProfiles();
    // Creates Profile<largest N + 1> with its name.dat (name cut to 20
    // characters); a higher number while a folder of that name exists
    // already (an unlisted profile's, whose files are never taken over).
    // False for a duplicate name, and false with a "GAME -- Failed to create
    // player profile <name>: <reason>" line when the folder or the file
    // cannot be made (nothing is left behind then). Nothing is loaded.
    bool CreateProfile(const char16_t* name);
    // Deletes the profile of that name (unloading it without saving when it
    // is the current one) and its folder tree. The entry goes whatever
    // happens on disk; the answer is false when no entry had the name or
    // when the folder could not be deleted completely.
    bool DeleteProfile(const char16_t* name);
    // Saves and unloads the current profile, then loads the entry whose name
    // equals `entry`'s; null only saves and unloads (answer false).
    bool SetCurrentProfile(const ProfileEntry* entry);
    void SaveCurrentProfile();
    // Unloads without saving.
    void UnloadProfile();
    // Saves the current profile and records its global folder under
    // "PlayerProfile" (empty when none is loaded).
    void WriteChoiceToIni(ConfigFile& ini);
    // Saves and unloads the current profile, then loads the one recorded
    // under "PlayerProfile" (global folder compared without regard to case).
    void ReadChoiceFromIni(ConfigFile& ini);

    // A second registration of the same observer changes nothing.
    void AddObserver(Observer* observer);
    void RemoveObserver(Observer* observer);

    // The operating-system path of the profiles folder.
    const std::string& GetProfilesFolder() const { return m_folder; }

    // name.dat as bytes (FF FE, the name's UTF-16LE units, one zero byte),
    // and back: false (name unchanged) unless the bytes are exactly that
    // form with at most 20 units, none a control character, surrogates
    // only in pairs.
    static std::vector<uint8_t> EncodeNameFile(const char16_t* name);
    static bool DecodeNameFile(const uint8_t* bytes, size_t size, char16_t (&name)[ProfileEntry::kNameSize]);

private:
    bool LoadProfile(ProfileEntry& entry);
    std::string ActiveModName() const;

    std::vector<ProfileEntry> m_entries;
    std::unique_ptr<PlayerProfile> m_current;
    std::vector<Observer*> m_observers;
    std::string m_folder;
    ModNameSource m_modName;
};

// Creates the global manager and enumerates the profiles ("Profiles" of the
// working folder); an earlier one is replaced.
void CreatePlayerProfileMan();
// Unloads the current profile without saving and deletes the manager.
void DestroyPlayerProfileMan();
// The global manager, null outside its lifetime.
PlayerProfileMan* GetPlayerProfileMan();

// Reads a float of the profile data: in table `table` (none when empty),
// key `key`. A missing value or one outside [minimum, maximum] becomes
// `fallback`, which is written back under the key.
void ReadFloatPreference(LuaConfig& config, const char* table, const char* key, float& out, float fallback,
                         float minimum, float maximum);

// The profile's race and army ("player_preferences": "race", "force_name"),
// cut to kMaxPreferenceText characters (a profile is a file anybody may
// edit); empty when absent.
inline constexpr size_t kMaxPreferenceText = 260;
std::string ReadProfileRace(LuaConfig& config);
std::u16string ReadProfileForceName(LuaConfig& config);

// The four sound volumes of a profile (table "Sound": "VolumeSfx",
// "VolumeVoice", "VolumeAmbient", "VolumeMusic"), each 0 to 1 with 0.75 for
// a missing or out-of-range value, which is written back.
struct ProfileSoundVolumes {
    float sfx = 0.75f;
    float voice = 0.75f;
    float ambient = 0.75f;
    float music = 0.75f;
};
ProfileSoundVolumes ReadProfileSoundVolumes(LuaConfig& config);
