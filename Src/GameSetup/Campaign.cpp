/*
 * Turns campaign data files into mission lists and answers lookups on them. The LuaRead functions
 * fetch single values and throw when a required one is missing; Campaign::Load turns that
 * exception into a result code, which CampaignList::LoadAll uses to keep, log or pass over the
 * file. Queries on the list run LoadAll first, and after that first pass the campaigns stay
 * unchanged. The list itself sits in one global slot that must be filled by CreateCampaignList
 * before GetCampaignList gives anything but null.
 */
#include "Src/GameSetup/Campaign.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Win/AsciiText.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "math/StringHash.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

std::unique_ptr<CampaignList>& Global()
{
    static std::unique_ptr<CampaignList> list;
    return list;
}

[[noreturn]] void Missing(const char* what, const char* key)
{
    throw LuaRead::Exception(std::string("missing ") + what + " '" + key + "'");
}

LocString Converted(const char16_t* text)
{
    return Localizer::ConvertLocIDToString(std::u16string_view(text));
}

// Cuts text that does not fit and still terminates it: with a 64-character array, a 70-character
// name keeps its first 63 characters.
template <size_t N>
void CopyText(char (&to)[N], const char* from)
{
    const size_t n = std::min(std::strlen(from), N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Expects the mission's own table to be pushed already and leaves it pushed on return. A missing
// required value throws out of here, so the caller must do the popping in that case too.
CampaignMission ReadMission(LuaConfig& config)
{
    CampaignMission mission;
    char16_t wide[LuaRead::kStringSize];
    LuaRead::ReadWString(config, "name", wide, true);
    mission.name = Converted(wide);
    if (LuaRead::ReadWString(config, "mission_description", wide, false)) mission.description = Converted(wide);
    if (LuaRead::ReadTable(config, "mission_facts", false)) {
        // Stops at the first gap in the numbering: with entries "1", "2" and "4", two facts are
        // kept and "4" is not read.
        for (int i = 1;; ++i) {
            const std::string key = std::to_string(i);
            if (!LuaRead::ReadWString(config, key.c_str(), wide, false)) break;
            mission.facts.push_back(Converted(wide));
        }
        config.PopTable();
    }
    LuaRead::ReadString(config, "mission_file", mission.scenarioFile, true);
    LuaRead::ReadBool(config, "skiptonextmission", mission.skipToNextMission, true);
    LuaRead::ReadString(config, "mission_audio", mission.audio, false);
    LuaRead::ReadString(config, "mission_music", mission.music, false);
    LuaRead::ReadString(config, "load_music", mission.loadMusic, false);
    int32_t volume = 0;
    if (LCGetInt(config, "mission_music_volume", volume)) {
        // A value of 35 becomes 0.35 and 150 is clamped to 1.0. Without the key the field keeps
        // its -1, which is how "not given" differs from a volume of 0.
        mission.musicVolume = float(std::clamp(volume, 0, 100)) / 100.0f;
    }
    LuaRead::ReadBool(config, "skip_briefing", mission.skipBriefing, false);
    LuaRead::ReadBool(config, "last_mission", mission.lastMission, false);
    const char* lines[3] = {"load_screen_text_line1", "load_screen_text_line2", "load_screen_text_line3"};
    for (int i = 0; i < 3; ++i) {
        if (LuaRead::ReadWString(config, lines[i], wide, false)) mission.loadScreenText[i] = Converted(wide);
    }
    return mission;
}

} // namespace

// ---------------------------------------------------------------- LuaRead

namespace LuaRead {

// A true result means the table is now pushed and the caller owes one PopTable; on false or an
// exception nothing was pushed.
bool ReadTable(LuaConfig& config, const char* key, bool required)
{
    if (config.GetType(key) == LuaConfig::TypeTable) {
        config.PushTable(key);
        return true;
    }
    if (required) Missing("table", key);
    return false;
}

bool ReadWString(LuaConfig& config, const char* key, char16_t (&out)[kStringSize], bool required)
{
    if (LCGetWString(config, key, out, kStringSize)) return true;
    if (required) Missing("variable", key);
    return false;
}

bool ReadString(LuaConfig& config, const char* key, char (&out)[kStringSize], bool required)
{
    if (LCGetString(config, key, out, kStringSize)) return true;
    if (required) Missing("variable", key);
    return false;
}

bool ReadLongString(LuaConfig& config, const char* key, char (&out)[kLongStringSize], bool required)
{
    if (LCGetString(config, key, out, kLongStringSize)) return true;
    if (required) Missing("variable", key);
    return false;
}

bool ReadBool(LuaConfig& config, const char* key, bool& out, bool required)
{
    // The type is checked first, so a number or a string under the key counts as missing instead
    // of being taken as a truth value.
    if (config.GetType(key) == LuaConfig::TypeBoolean && LCGetBool(config, key, out)) return true;
    if (required) Missing("variable", key);
    return false;
}

} // namespace LuaRead

// ---------------------------------------------------------------- Campaign

Campaign::LoadResult Campaign::Load(const char* modName, const char* path)
{
    LuaConfig config;
    if (!LuaConfigSave::LoadLua(config, path)) return Load_Failed;
    try {
        char16_t wide[LuaRead::kStringSize];
        LuaRead::ReadWString(config, "Name", wide, true);
        m_name = Converted(wide);
        LuaRead::ReadString(config, "ModName", m_modName, true);
        // Tested before the remaining required values, so a file of another mod ends as
        // Load_OtherMod, which LoadAll passes over without a warning of its own, even if its later
        // sections are incomplete.
        if (!StrEqualsNoCase(m_modName, modName)) {
            dbTracef("GAME -- Warning: Skipping MOD '%s' campaign '%s'.", m_modName, path);
            return Load_OtherMod;
        }
        LuaRead::ReadLongString(config, "MissionVideoFolder", m_missionVideoFolder, true);

        // Records whether the intro table was pushed. If the table itself is missing there is
        // nothing to pop; if only "movie" or "icon" is missing, the handler must pop it, or
        // "Missions" would be looked up inside the intro table. Either way the campaign goes on
        // loading.
        bool entered = false;
        try {
            entered = LuaRead::ReadTable(config, "CampaignIntro", true);
            LuaRead::ReadLongString(config, "movie", m_introMovie, true);
            LuaRead::ReadLongString(config, "icon", m_introIcon, true);
            if (LuaRead::ReadWString(config, "description", wide, false)) m_introDescription = Converted(wide);
            config.PopTable();
        } catch (const LuaRead::Exception&) {
            dbTracef("GAME -- Warning: Campaign '%s': the section CampaingIntro is missing!", path);
            if (entered) config.PopTable();
        }

        // Fetched once before the loop, as the list serves to check the scenario of each mission.
        std::vector<ScenarioInfo> scenarios;
        GetWorldManager().ListSinglePlayerScenarios(scenarios, true);

        LuaRead::ReadTable(config, "Missions", true);
        for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) {
            LuaRead::ReadTable(config, it.GetName(), true);
            CampaignMission mission;
            try {
                mission = ReadMission(config);
            } catch (...) {
                // Two tables are open at this point, the mission's and "Missions", so both are
                // popped before the exception travels on to the outer handler.
                config.PopTable();
                config.PopTable();
                throw;
            }
            config.PopTable();
            const bool listed = std::any_of(scenarios.begin(), scenarios.end(), [&](const ScenarioInfo& s) {
                return StrEqualsNoCase(s.GetFileName(), mission.scenarioFile);
            });
            // A mission without a scenario is logged but still added, so the positions of the
            // missions after it do not shift.
            if (!listed) {
                dbTracef("GAME -- Error: Campaign '%s': The scenario for mission '%s' is missing!", path,
                         mission.scenarioFile);
            }
            m_missions.push_back(std::move(mission));
        }
        config.PopTable();
        // This only logs; missions beyond the limit stay in the list and count in GetMissionCount.
        if (m_missions.size() > size_t(kMaxSupportedMissions)) {
            dbTracef("Currently a maximum of %d missions per campaign are supported", kMaxSupportedMissions);
        }

        // The key comes from the file name, lower-cased and cut to 63 characters, not from the
        // "Name" text, which may change with the language. CampaignState finds its campaign again
        // through this key.
        char file[FilePath::kMaxPath] = {};
        FilePath::SplitPath(path, nullptr, nullptr, file, nullptr);
        for (char* p = file; *p; ++p) *p = Win::ToLowerAscii(*p);
        CopyText(m_key, file);
        return Load_Ok;
    } catch (const std::exception&) {
        return Load_Failed;
    }
}

const CampaignMission& Campaign::GetMission(uint32_t index) const
{
    if (index >= m_missions.size()) dbFatalf("GAME -- campaign mission %u out of range", index);
    return m_missions[index];
}

int32_t Campaign::FindMissionIndex(const char* scenarioFile) const
{
    // When two missions share a scenario, the lower index wins.
    for (size_t i = 0; i < m_missions.size(); ++i) {
        if (StrEqualsNoCase(m_missions[i].scenarioFile, scenarioFile)) return int32_t(i);
    }
    return -1;
}

const CampaignMission* Campaign::FindMission(const char* scenarioFile) const
{
    const int32_t index = FindMissionIndex(scenarioFile);
    return index < 0 ? nullptr : &m_missions[size_t(index)];
}

// ---------------------------------------------------------------- CampaignList

void CampaignList::LoadAll()
{
    if (m_loaded) return;
    const std::string pattern = std::string(kCampaignFolder) + "*" + ".CAMP";
    for (const std::string& path : FilePath::FindFiles(pattern.c_str(), false, FilePath::Search_Files)) {
        // Each file gets a fresh object because Load appends to the mission list without clearing
        // it, and a failed Load can leave it half filled.
        Campaign campaign;
        switch (campaign.Load(m_modName.c_str(), path.c_str())) {
        case Campaign::Load_Ok:
            if (campaign.GetMissionCount() > 0) {
                m_campaigns.push_back(std::move(campaign));
            } else {
                dbTracef("GAME -- Error: Campaign '%s' does not contain any missions!", path.c_str());
            }
            break;
        case Campaign::Load_Failed:
            dbTracef("GAME -- Warning: Unable to load campaign file '%s'.", path.c_str());
            break;
        case Campaign::Load_OtherMod: break;
        }
    }
    // Set even when no file was found or loaded, so later queries do not search the folder again.
    m_loaded = true;
}

uint32_t CampaignList::GetCount()
{
    LoadAll();
    return static_cast<uint32_t>(m_campaigns.size());
}

const Campaign& CampaignList::GetCampaign(uint32_t index)
{
    LoadAll();
    if (index >= m_campaigns.size()) dbFatalf("GAME -- campaign %u out of range", index);
    // The reference stays valid as long as the list exists, since nothing adds or removes
    // campaigns after LoadAll. It must not be kept across DestroyCampaignList or a new
    // CreateCampaignList.
    return m_campaigns[index];
}

const Campaign* CampaignList::FindByName(const char* key)
{
    const int32_t index = IndexOf(key);
    return index < 0 ? nullptr : &m_campaigns[size_t(index)];
}

int32_t CampaignList::IndexOf(const char* key)
{
    LoadAll();
    for (size_t i = 0; i < m_campaigns.size(); ++i) {
        if (StrEqualsNoCase(m_campaigns[i].GetKey(), key)) return int32_t(i);
    }
    return -1;
}

bool CampaignList::FindMissionByScenario(const char* scenarioFile, int32_t& campaignIndex, int32_t& missionIndex)
{
    LoadAll();
    for (size_t c = 0; c < m_campaigns.size(); ++c) {
        // Both outputs are written together on a match; when the result is false they keep the
        // caller's values.
        const int32_t m = m_campaigns[c].FindMissionIndex(scenarioFile);
        if (m >= 0) {
            campaignIndex = int32_t(c);
            missionIndex = m;
            return true;
        }
    }
    return false;
}

void CreateCampaignList(const char* modName)
{
    // Replaces a list that already exists, which ends the life of every Campaign pointer taken
    // from it. No file is read until the first query.
    Global() = std::make_unique<CampaignList>(modName);
}

void DestroyCampaignList()
{
    Global().reset();
}

CampaignList* GetCampaignList()
{
    return Global().get();
}
