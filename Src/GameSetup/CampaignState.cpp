/*
 * Keeps the player's campaign progress, one numbered folder per state, and decides which missions
 * are open. ScanStates fills the list of states; SelectState points the "campaign" alias at one
 * folder and loads its file into m_progress, on which the mission methods then work. JumpToMission
 * and CompleteMission move the current position, widen the unlocked set and save. DeselectState
 * saves once more before it resets the values and drops the alias, so the alias and m_progress
 * must change together.
 */
#include "Src/GameSetup/CampaignState.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Win/AsciiText.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Resolved through the alias, so it names a different file for each selected state. It is the same
// campaignstate.lua from which ScanStates reads "statename" and "campaignid".
constexpr const char* kProgressFile = "Campaign:campaignstate.lua";
constexpr const char* kAlias = "campaign";
constexpr const char* kAliasSource = "current campaign";

std::unique_ptr<CampaignState>& StateSlot()
{
    static std::unique_ptr<CampaignState> state;
    return state;
}

// One letter per mission position, 'U' for unlocked and 'L' for locked; at the start only position
// 0 is open.
std::string StartUnlockText()
{
    return "U" + std::string(CampaignState::kUnlockPositions - 1, 'L');
}

// The number after the last "state" of a folder path, 0 when none.
uint32_t StateNumber(const std::string& folder)
{
    std::string text = Win::ToLowerAscii(folder);
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    // The last "state" counts, so a parent folder with that word in its name does no harm:
    // "campaignstates/state12/" gives 12. Anything but digits after it, as in "state12b", gives 0,
    // and a number too large for 32 bits stops at UINT32_MAX.
    const size_t at = text.rfind("state");
    if (at == std::string::npos) return 0;
    uint64_t n = 0;
    size_t i = at + 5;
    if (i >= text.size()) return 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
        n = std::min<uint64_t>(n * 10 + uint64_t(text[i] - '0'), UINT32_MAX);
    }
    return static_cast<uint32_t>(n);
}

template <size_t N>
void CopyText(char (&to)[N], const std::string& from)
{
    const size_t n = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// A null source gives an empty string; longer text is cut to N - 1 characters.
template <size_t N>
void CopyWide(char16_t (&to)[N], const char16_t* from)
{
    size_t n = 0;
    if (from) {
        while (n < N - 1 && from[n]) ++n;
        std::memcpy(to, from, n * sizeof(char16_t));
    }
    to[n] = 0;
}

} // namespace

CampaignState::~CampaignState()
{
    // Destroying the object with a state selected still writes its progress.
    DeselectState();
}

void CampaignState::RefreshStates()
{
    m_loaded = false;
    ScanStates();
}

void CampaignState::ScanStates()
{
    m_states.clear();
    const std::string pattern = std::string(kCampaignStateFolder) + "state*";
    for (const std::string& path : FilePath::FindFiles(pattern.c_str(), false, FilePath::Search_Folders)) {
        if (StateNumber(path) == 0) continue;
        if (FilePath::GetFileType(path.c_str()) != FilePath::Type_Folder) continue;
        const std::string file = path + "/campaignstate.lua";
        if (FilePath::GetFileType(file.c_str()) != FilePath::Type_File) continue;
        LuaConfig config;
        if (!LuaConfigSave::LoadLua(config, file.c_str())) continue;
        CampaignStateEntry entry;
        char16_t name[65] = {};
        char id[65] = {};
        // Both values are required: a folder whose file lacks either one is left out of the list.
        if (!LCGetWString(config, "statename", name, 65) || !LCGetString(config, "campaignid", id, 65)) continue;
        CopyWide(entry.stateName, name);
        CopyText(entry.campaignId, id);
        CopyText(entry.folder, Win::ToLowerAscii(path));
        m_states.push_back(entry);
    }
    m_loaded = true;
}

const CampaignStateEntry& CampaignState::GetState(uint32_t index) const
{
    if (index >= m_states.size()) dbFatalf("GAME -- campaign state %u out of range", index);
    return m_states[index];
}

int32_t CampaignState::FindStateByName(const char16_t* name) const
{
    if (!name) return -1;
    for (size_t i = 0; i < m_states.size(); ++i) {
        if (std::u16string_view(m_states[i].stateName) == std::u16string_view(name)) return int32_t(i);
    }
    return -1;
}

int32_t CampaignState::CreateState(const char16_t* name, const char* campaignKey)
{
    // A name that is already taken is refused, as FindStateByName compares exactly, including
    // case, and returns the first match.
    if (!name || FindStateByName(name) >= 0) return -1;
    uint32_t largest = 0;
    for (const CampaignStateEntry& e : m_states) largest = std::max(largest, StateNumber(e.folder));
    // Adding 1 would wrap to 0, the number that StateNumber returns for folders that are no state.
    if (largest == UINT32_MAX) return -1;
    // One above the highest number in use, so gaps stay unfilled: with state1 and state3 present,
    // the new folder is state4.
    const std::string folder =
        Win::ToLowerAscii(std::string(kCampaignStateFolder) + "state" + std::to_string(largest + 1) + "/");

    // The standard library knows nothing of the engine's aliases, so the directory is created from
    // a converted copy, while the save below uses the alias path.
    std::string disk = folder;
    if (!FilePath::ConvertFromAlias(disk, FilePath::Mode_ReadWrite)) return -1;
    std::error_code error;
    std::filesystem::create_directories(disk, error);
    if (error) return -1;

    LuaConfig config;
    LCSetWString(config, "statename", name);
    LCSetString(config, "campaignid", campaignKey ? campaignKey : "");
    if (!LuaConfigSave::SaveLua(config, true, true, (folder + "campaignstate.lua").c_str())) return -1;

    // The entry joins the list only after its file was written, so a failed save returns -1 and
    // leaves the list as it was.
    CampaignStateEntry entry;
    CopyWide(entry.stateName, name);
    CopyText(entry.campaignId, campaignKey ? campaignKey : "");
    CopyText(entry.folder, folder);
    m_states.push_back(entry);
    return int32_t(m_states.size() - 1);
}

void CampaignState::SelectState(int32_t index)
{
    if (index == m_current) return;
    if (index < 0 || size_t(index) >= m_states.size()) {
        dbFatalf("GAME -- campaign state %d out of range", index);
    }
    // Must come before the alias is moved: it saves the old state's progress through the alias,
    // which still has to point at the old folder.
    DeselectState();
    m_current = index;
    std::string disk = m_states[size_t(index)].folder;
    FilePath::ConvertFromAlias(disk, FilePath::Mode_Read);
    FilePath::RemoveAlias(kAlias, kAliasSource);
    FilePath::AddAlias(kAlias, kAliasSource, 100, FilePathHD::Create(disk.c_str(), FilePath::Mode_ReadWrite));
    LuaConfigSave::LoadLua(m_progress, kProgressFile);
}

void CampaignState::DeselectState()
{
    if (m_current < 0) return;
    // Saving comes first for two reasons: the lines below overwrite the progress with start
    // values, and the file's path stops resolving to this state once the alias is gone.
    SaveProgress();
    LCSetULong(m_progress, "scenario", 0);
    LCSetULong(m_progress, "maxmission", 0);
    // A state without the unlock text does not gain one here; UnlockText treats its absence as the
    // start text anyway.
    if (m_progress.GetType("unlockedmissionsstr") != LuaConfig::TypeNil) {
        LCSetString(m_progress, "unlockedmissionsstr", StartUnlockText());
    }
    FilePath::RemoveAlias(kAlias, kAliasSource);
    m_current = -1;
}

void CampaignState::SaveProgress()
{
    // A failed save is not reported to the caller; the trace line says it.
    LuaConfigSave::SaveLua(m_progress, true, true, kProgressFile);
}

const CampaignStateEntry* CampaignState::GetCurrentEntry() const
{
    return m_current >= 0 && size_t(m_current) < m_states.size() ? &m_states[size_t(m_current)] : nullptr;
}

const Campaign* CampaignState::GetCurrentCampaign() const
{
    const CampaignStateEntry* entry = GetCurrentEntry();
    CampaignList* list = GetCampaignList();
    if (!m_loaded || !entry || !list) return nullptr;
    // Null when the campaign list holds no campaign with the stored key. The first call may read
    // all the campaign files, since FindByName loads them on demand.
    return list->FindByName(entry->campaignId);
}

uint32_t CampaignState::GetCurrentMission() const
{
    uint32_t scenario = 0;
    LCGetULong(m_progress, "scenario", scenario);
    return scenario;
}

bool CampaignState::IsCampaignGame(const GameInfo& gameInfo) const
{
    return gameInfo.GetGameType() == GameType::SinglePlayer && m_current >= 0;
}

std::string CampaignState::UnlockText() const
{
    // A text of another length (a damaged file) is brought to 64 places, so
    // no position is ever looked up past its end.
    std::string text;
    if (!LCGetString(m_progress, "unlockedmissionsstr", text)) return StartUnlockText();
    text.resize(kUnlockPositions, 'L');
    return text;
}

void CampaignState::UnlockMissions(uint32_t position, bool all)
{
    // With `all`, a position past the end is clamped and opens everything; without it, such a
    // position is ignored.
    if (!all && position >= kUnlockPositions) return;
    std::string text = UnlockText();
    const uint32_t last = std::min(position, kUnlockPositions - 1);
    // For position 3, `all` sets places 0 to 3, while without it place 3 alone changes. Nothing is
    // ever locked again here.
    for (uint32_t i = all ? 0 : last; i <= last; ++i) text[i] = 'U';
    LCSetString(m_progress, "unlockedmissionsstr", text);
}

bool CampaignState::IsMissionUnlocked(uint32_t position)
{
    uint32_t maxMission = 0;
    LCGetULong(m_progress, "maxmission", maxMission);
    std::string stored;
    const bool present = LCGetString(m_progress, "unlockedmissionsstr", stored);
    // The stored text is used as it stands only if it has the full length and shows the furthest
    // mission as open. The range test on maxMission comes before the lookup, so the text is not
    // indexed past its end.
    const bool consistent =
        present && stored.size() == kUnlockPositions && (maxMission >= kUnlockPositions || stored[maxMission] == 'U');
    if (consistent) return position < kUnlockPositions && stored[position] == 'U';
    // Rebuilds the text from "maxmission": with 5 stored and no text, places 0 to 5 open, and a
    // query for 6 answers false. This changes m_progress in memory but does not save it.
    UnlockMissions(maxMission, true);
    return position < kUnlockPositions && position <= maxMission;
}

bool CampaignState::GetMissionScenario(uint32_t position, ScenarioInfo& out) const
{
    // Cleared first, so the early exits leave the caller with an empty scenario instead of an old
    // one.
    out.Clear();
    if (m_current < 0) return false;
    const Campaign* campaign = GetCurrentCampaign();
    if (!campaign || campaign->GetMissionCount() == 0 || position >= campaign->GetMissionCount()) return false;
    out = GetWorldManager().FindScenarioByFileName(campaign->GetMission(position).scenarioFile, false);
    return !out.IsEmpty();
}

bool CampaignState::JumpToMission(uint32_t position, ScenarioInfo& out)
{
    LCSetULong(m_progress, "scenario", position);
    uint32_t maxMission = 0;
    LCGetULong(m_progress, "maxmission", maxMission);
    // Jumping back leaves the furthest mission and the unlocks alone; jumping from a maximum of 2
    // to 5 opens everything from 0 to 5.
    if (maxMission < position) {
        if (position > kUnlockPositions) {
            dbTracef("Jumping to campaign mission past allowable maximum of %d", int(kUnlockPositions));
        }
        LCSetULong(m_progress, "maxmission", position);
        UnlockMissions(position, true);
    }
    // Without a scenario the jump returns before saving, so the file is not written by this call.
    if (!GetMissionScenario(position, out)) return false;
    SaveProgress();
    return true;
}

void CampaignState::CompleteMission(const GameInfo& gameInfo, const GameEndState& endState)
{
    if (gameInfo.GetGameType() != GameType::SinglePlayer || m_current < 0 || !endState.IsWon()) return;
    const Campaign* campaign = GetCurrentCampaign();
    if (!campaign) return;
    const uint32_t count = campaign->GetMissionCount();

    uint32_t position = GetCurrentMission();
    const int32_t played = campaign->FindMissionIndex(gameInfo.GetScenarioInfo().GetFileName());
    // The scenario really played outranks the stored position, for example when an earlier mission
    // was replayed.
    if (played >= 0 && uint32_t(played) != position) position = uint32_t(played);

    // A mission flagged as last keeps its position, even if the end state names a next one.
    const bool last = position < count && campaign->GetMission(position).lastMission;
    if (!last) {
        const int32_t named =
            endState.HasNextMission() ? campaign->FindMissionIndex(endState.GetNextMission().c_str()) : -1;
        if (named >= 0) {
            // The named mission may lie anywhere in the campaign. After winning mission 1 with
            // mission 4 named, the position becomes 4, whereas with no name it becomes 2.
            position = uint32_t(named);
        } else if (count > 0 && position < count - 1) {
            // No next mission named, or one the campaign does not have: the
            // mission after this one.
            position = position + 1;
        }
    }

    LCSetULong(m_progress, "scenario", position);
    uint32_t maxMission = 0;
    LCGetULong(m_progress, "maxmission", maxMission);
    if (maxMission < position) {
        LCSetULong(m_progress, "maxmission", position);
        if (position > kUnlockPositions) {
            dbTracef("Completed campaign mission past allowable maximum of %d", int(kUnlockPositions));
        }
    }
    // Opens just the new position, so missions jumped over stay locked. As "maxmission" was raised
    // above, its place must be marked too, or IsMissionUnlocked would find the two at odds and
    // open everything up to it.
    UnlockMissions(position, false);
    LCSetString(m_progress, "mostrecentsave", "");
    SaveProgress();
}

void CreateCampaignState()
{
    // Starts with no state selected; a previous object is destroyed by the assignment and saves
    // its progress as it goes.
    StateSlot() = std::make_unique<CampaignState>();
}

void DestroyCampaignState()
{
    StateSlot().reset(); // deselects and saves
}

CampaignState* GetCampaignState()
{
    return StateSlot().get();
}
