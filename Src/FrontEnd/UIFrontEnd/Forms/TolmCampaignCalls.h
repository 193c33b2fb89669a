#pragma once
// What the expansion's campaign forms (TOLMCampaignMenuForm.h,
// TOLMCampaignMovieForm.h, TolmCampaignMenuPopupForm.h) share: the calls
// they make into the campaign menu, which a test may replace, and the
// look-ups of the profile, the game description and the campaign progress
// they all read. Main thread only.
#include <cstdint>
#include <functional>

#include "Engine/UI/Widget.h"

class Campaign;
class GameInfo;
class LuaConfig;

// What the forms ask of the campaign menu (CampaignMenuForm.h), one
// function each. The forms call the campaign menu's own unless a test set
// its replacement; an empty member keeps the campaign menu's.
struct TolmCampaignCalls {
    std::function<void(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty)> startMission;
    std::function<const Campaign*(int32_t campaignIndex)> savePreferences;
    std::function<void(int32_t campaignIndex)> selectState;
    std::function<void(const Campaign& campaign)> unlockAll;
};
// Process-wide; the default (empty) set restores the campaign menu's.
void SetTolmCampaignCalls(TolmCampaignCalls calls);

// The campaign menu's calls, or the test's replacement where it set one.
void TolmStartMission(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty);
void TolmSavePreferences(int32_t campaignIndex);
void TolmSelectState(int32_t campaignIndex);
void TolmUnlockAll(const Campaign& campaign);

// The current profile's settings; null without a profile.
LuaConfig* TolmProfile();
// The application's game description; null without an application.
GameInfo* TolmGameInfo();
// The position of the current progress state's campaign in the campaign
// list; -1 when no state is current or its campaign is not in the list.
int32_t TolmCurrentCampaignIndex();
// The data of the list's selected item; 0 when none is selected.
int32_t TolmSelectedData(const UI::TextComboBox& list);
