#pragma once
// Campaign progress: the current profile's campaign states, each a folder
// "player:singleplayer/campaign/state<N>/" holding "campaignstate.lua":
//
//   statename            the state's display name (wide)
//   campaignid           the campaign's key
//   scenario             position of the mission to play next (0 when absent)
//   maxmission           furthest mission position reached (0 when absent)
//   unlockedmissionsstr  64 characters, one per position 0-63: "U" unlocked,
//                        "L" locked; it starts as "U" and 63 "L"
//   mostrecentsave       emptied each time a mission is completed
//
// While a state is selected the alias "campaign" points at its folder (the
// campaign-map saves live there) and the progress configuration belongs to
// it. Saves write a temporary file that then replaces the old one.
//
// Positions of 64 and above have no unlock flag: unlocking them does
// nothing and they never test as unlocked. Main thread only.
#include "Engine/Script/LuaConfig.h"

#include <cstdint>
#include <vector>

class Campaign;
class GameEndState;
class GameInfo;
class ScenarioInfo;

struct CampaignStateEntry {
    char16_t stateName[64] = {};
    char campaignId[64] = {};
    char folder[256] = {}; // lower case, "player:..." form
};

class CampaignState {
public:
    static constexpr uint32_t kUnlockPositions = 64;

    CampaignState() = default;
    // Deselects (and so saves) the current state.
    ~CampaignState();
    CampaignState(const CampaignState&) = delete;
    CampaignState& operator=(const CampaignState&) = delete;

    // Marks the list unread and scans the current profile's states again.
    void RefreshStates();
    uint32_t GetStateCount() const { return static_cast<uint32_t>(m_states.size()); }
    const CampaignStateEntry& GetState(uint32_t index) const;
    // Exact comparison; -1 when none.
    int32_t FindStateByName(const char16_t* name) const;
    // A new state folder state<largest N + 1> with its progress file; the
    // new index, or -1 for an existing name or a folder or file that cannot
    // be written. The new state is not selected.
    int32_t CreateState(const char16_t* name, const char* campaignKey);
    void SelectState(int32_t index);
    void DeselectState();

    int32_t GetCurrentIndex() const { return m_current; }
    const CampaignStateEntry* GetCurrentEntry() const;
    // Null when the list is unread, no state is current or no campaign has
    // the state's key.
    const Campaign* GetCurrentCampaign() const;
    uint32_t GetCurrentMission() const;
    bool IsCampaignGame(const GameInfo& gameInfo) const;

    bool IsMissionUnlocked(uint32_t position);
    // With `all`, positions 0 to position; else that position only. Not
    // saved.
    void UnlockMissions(uint32_t position, bool all);
    bool GetMissionScenario(uint32_t position, ScenarioInfo& out) const;
    bool JumpToMission(uint32_t position, ScenarioInfo& out);
    // Called when a game ends: a won single-player game of the current
    // campaign moves the progress on.
    void CompleteMission(const GameInfo& gameInfo, const GameEndState& endState);

    LuaConfig& GetProgress() { return m_progress; }

private:
    void ScanStates();
    void SaveProgress();
    std::string UnlockText() const;

    bool m_loaded = false;
    std::vector<CampaignStateEntry> m_states;
    int32_t m_current = -1;
    LuaConfig m_progress;
};

// The profile start-up list's global object.
void CreateCampaignState();
void DestroyCampaignState();
CampaignState* GetCampaignState();

inline constexpr const char* kCampaignStateFolder = "player:singleplayer/campaign/";
