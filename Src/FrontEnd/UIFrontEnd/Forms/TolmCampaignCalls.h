#pragma once
// What the expansion's campaign forms ask of the campaign menu: the road
// from a (campaign, mission, difficulty) triple to the battle, the choice
// the profile remembers, and the campaign progress the menu keeps. The
// campaign menu defines them. Main thread only.
#include <cstdint>

class Campaign;

void StartCampaignMission(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty);
const Campaign* SaveCampaignPreferences(int32_t campaignIndex);
void SelectCampaignState(int32_t campaignIndex);
void UnlockAllCampaignMissions(const Campaign& campaign);
