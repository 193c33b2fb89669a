#pragma once
// The one road from a campaign mission to a running battle, and the
// campaign choice the profile remembers. Shared by the campaign menus and
// the front end's return after a campaign mission.
#include <cstdint>

class Campaign;

// Fills the application's game description from the mission's scenario (a
// single-player mission, not a campaign-map battle) with the difficulty,
// closes the front end's screens and asks the application to start the
// game. A trace line and nothing changed when the campaign, the mission or
// its scenario is not there.
void StartCampaignMission(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty);

// Stores the campaign in the current profile ("last_campaign" of its
// "player_preferences", the campaign's key) and the game description's
// difficulty ("sp_difficulty"). The campaign, or null (nothing stored) when
// the index names none.
const Campaign* SaveCampaignPreferences(int32_t campaignIndex);
