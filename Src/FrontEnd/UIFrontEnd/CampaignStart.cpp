/*
 * Turns a campaign and mission index into a started single-player game, and stores the campaign
 * choice in the player's profile. Both entry points resolve the index through the same
 * range-checked lookup. Starting a mission finds its scenario by file name, fills the
 * application's shared GameInfo and then requests the start. Saving reads the difficulty back from
 * that same GameInfo.
 */
#include "Src/FrontEnd/UIFrontEnd/CampaignStart.h"

#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Simulation/ScenarioInfo.h"
#include "math/StringHash.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"

namespace {

const Campaign* FindCampaign(int32_t campaignIndex)
{
    CampaignList* list = GetCampaignList();
    // The sign is tested before the cast, since -1 as unsigned would be a huge index.
    if (list == nullptr || campaignIndex < 0 || static_cast<uint32_t>(campaignIndex) >= list->GetCount()) {
        return nullptr;
    }
    return &list->GetCampaign(static_cast<uint32_t>(campaignIndex));
}

} // namespace

void StartCampaignMission(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty)
{
    const Campaign* campaign = FindCampaign(campaignIndex);
    ApplicationServices* app = ApplicationServices::Instance();
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    if (campaign == nullptr || missionIndex < 0 || static_cast<uint32_t>(missionIndex) >= campaign->GetMissionCount() ||
        info == nullptr) {
        dbTracef("GAME -- Could not find mission %d in campaign %d", missionIndex, campaignIndex);
        return;
    }
    const CampaignMission& mission = campaign->GetMission(static_cast<uint32_t>(missionIndex));
    std::vector<ScenarioInfo> scenarios;
    GetWorldManager().ListSinglePlayerScenarios(scenarios, true);
    // Points into the local scenario list, so it must be used before that list goes out of scope.
    const ScenarioInfo* found = nullptr;
    for (const ScenarioInfo& scenario : scenarios) {
        if (StrEqualsNoCase(scenario.GetFileName(), mission.scenarioFile)) {
            found = &scenario;
            break;
        }
    }
    if (found == nullptr) {
        dbTracef("GAME -- Could not find mission %s in campaign %d", mission.scenarioFile, campaignIndex);
        return;
    }
    // Reached only when every lookup has succeeded, so a failed call leaves the previous game
    // description as it was. The difficulty is set after Clear and the mission setup so that
    // neither can replace it.
    info->Clear();
    info->SetupSinglePlayerMission(*found, false, 0);
    info->SetDifficulty(difficulty);
    DeactivateAllScreensAndFlush();
    // The briefing screen comes with the campaign menus; until then every
    // mission starts at once.
    app->RequestGameStart();
}

const Campaign* SaveCampaignPreferences(int32_t campaignIndex)
{
    const Campaign* campaign = FindCampaign(campaignIndex);
    if (campaign == nullptr) return nullptr;
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    // Without a profile the campaign is still returned; null is kept for a bad index.
    if (config == nullptr) return campaign;
    config->PushTable("player_preferences");
    config->SetString("last_campaign", campaign->GetKey());
    config->PopTable();
    ApplicationServices* app = ApplicationServices::Instance();
    if (GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr) {
        // Written after PopTable, so it lies beside "player_preferences" and not inside it.
        config->SetNumber("sp_difficulty", info->GetDifficulty());
    }
    return campaign;
}
