#pragma once
// Campaign definitions: ordered sets of single-player missions, one Lua data
// file "*.CAMP" per campaign in "DATA:\SCENARIOS\SP\" of the active mod.
//
// File globals: "Name", "ModName", "MissionVideoFolder" (required), table
// "CampaignIntro" with "movie", "icon" (required in it) and "description",
// and table "Missions" whose entries, in ascending key order, are mission
// tables: "name", "mission_file", "skiptonextmission" (required) and the
// optional "mission_description", "mission_facts" (entries "1", "2", ...
// until one is missing), "mission_audio", "mission_music", "load_music",
// "mission_music_volume" (0..100), "skip_briefing", "last_mission",
// "load_screen_text_line1".."3". Texts may be localisation ids ("$1234").
//
// CampaignList reads every file once, on its first query. Main thread only.
#include "Engine/Loc/LocString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class LuaConfig;

// Required-value readers of Lua data files. A missing value that is
// required throws LuaRead::Exception ("missing table '%s'", "missing
// variable '%s'"); one that is not only returns false.
namespace LuaRead {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr size_t kStringSize = 64;
inline constexpr size_t kLongStringSize = 128;

// Pushes the table when the key names one.
bool ReadTable(LuaConfig& config, const char* key, bool required);
bool ReadWString(LuaConfig& config, const char* key, char16_t (&out)[kStringSize], bool required);
bool ReadString(LuaConfig& config, const char* key, char (&out)[kStringSize], bool required);
bool ReadLongString(LuaConfig& config, const char* key, char (&out)[kLongStringSize], bool required);
bool ReadBool(LuaConfig& config, const char* key, bool& out, bool required);

} // namespace LuaRead

struct CampaignMission {
    LocString name;
    LocString description;
    std::vector<LocString> facts;
    char scenarioFile[64] = {};
    bool skipToNextMission = false;
    char audio[64] = {};
    char music[64] = {};
    char loadMusic[64] = {};
    float musicVolume = -1.0f; // 0..1, -1 when not given
    bool skipBriefing = false;
    bool lastMission = false;
    LocString loadScreenText[3];
};

class Campaign {
public:
    static constexpr int32_t kMaxSupportedMissions = 64;
    enum LoadResult : int32_t { Load_Ok = 0, Load_OtherMod = 1, Load_Failed = 2 };

    // Reads one ".CAMP" file for the mod.
    LoadResult Load(const char* modName, const char* path);

    uint32_t GetMissionCount() const { return static_cast<uint32_t>(m_missions.size()); }
    // The index must be below the count (a fatal error otherwise).
    const CampaignMission& GetMission(uint32_t index) const;
    // By scenario base name, without regard to case; -1 / null when none.
    int32_t FindMissionIndex(const char* scenarioFile) const;
    const CampaignMission* FindMission(const char* scenarioFile) const;

    const LocString& GetName() const { return m_name; }
    const char* GetKey() const { return m_key; }
    const char* GetModName() const { return m_modName; }
    const char* GetMissionVideoFolder() const { return m_missionVideoFolder; }
    const char* GetIntroMovie() const { return m_introMovie; }
    const char* GetIntroIcon() const { return m_introIcon; }
    const LocString& GetIntroDescription() const { return m_introDescription; }

private:
    std::vector<CampaignMission> m_missions;
    LocString m_name;
    char m_key[64] = {};
    char m_modName[64] = {};
    char m_missionVideoFolder[128] = {};
    char m_introMovie[128] = {};
    char m_introIcon[128] = {};
    LocString m_introDescription;
};

class CampaignList {
public:
    explicit CampaignList(const char* modName) : m_modName(modName ? modName : "") {}

    // Reads every campaign file of the mod, once.
    void LoadAll();
    uint32_t GetCount();
    // The index must be below the count (a fatal error otherwise).
    const Campaign& GetCampaign(uint32_t index);
    // By key, without regard to case.
    const Campaign* FindByName(const char* key);
    int32_t IndexOf(const char* key);
    // The first mission (campaigns in order, missions in order) whose
    // scenario is that base name, without regard to case.
    bool FindMissionByScenario(const char* scenarioFile, int32_t& campaignIndex, int32_t& missionIndex);

private:
    std::string m_modName;
    bool m_loaded = false;
    std::vector<Campaign> m_campaigns;
};

// The mod start-up list's global list.
void CreateCampaignList(const char* modName);
void DestroyCampaignList();
CampaignList* GetCampaignList();

inline constexpr const char* kCampaignFolder = "DATA:\\SCENARIOS\\SP\\";
