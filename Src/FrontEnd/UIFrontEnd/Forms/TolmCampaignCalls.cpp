/*
 * Passes the campaign forms' requests either to a replacement function or to the campaign menu's
 * own. The four requests share one process-wide set of functions, and each falls back separately
 * when its member is empty. The look-ups below them read the profile, the game description and the
 * campaign progress afresh on each call and keep nothing.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/TolmCampaignCalls.h"

#include <utility>

#include "Src/FrontEnd/UIFrontEnd/Forms/CampaignMenuForm.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/GameInfoServices.h"

namespace {

TolmCampaignCalls& TolmCalls()
{
    // Built on the first call, so it is ready whatever the order in which other statics are set
    // up.
    static TolmCampaignCalls calls;
    return calls;
}

} // namespace

void TolmStartMission(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty)
{
    if (TolmCalls().startMission) {
        TolmCalls().startMission(campaignIndex, missionIndex, difficulty);
    } else {
        StartCampaignMission(campaignIndex, missionIndex, difficulty);
    }
}

void TolmSavePreferences(int32_t campaignIndex)
{
    if (TolmCalls().savePreferences) {
        // The campaign a replacement returns is dropped; callers get no result.
        TolmCalls().savePreferences(campaignIndex);
    } else {
        SaveCampaignPreferences(campaignIndex);
    }
}

void TolmSelectState(int32_t campaignIndex)
{
    if (TolmCalls().selectState) {
        TolmCalls().selectState(campaignIndex);
    } else {
        SelectCampaignState(campaignIndex);
    }
}

void TolmUnlockAll(const Campaign& campaign)
{
    if (TolmCalls().unlockAll) {
        TolmCalls().unlockAll(campaign);
    } else {
        UnlockAllCampaignMissions(campaign);
    }
}

LuaConfig* TolmProfile()
{
    return GameInfoServices::Get().GetCurrentProfileConfig();
}

GameInfo* TolmGameInfo()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

// The position of the current progress state's campaign in the campaign
// list; -1 when no state is current or its campaign is not in the list.
int32_t TolmCurrentCampaignIndex()
{
    CampaignList* list = GetCampaignList();
    CampaignState* states = GetCampaignState();
    const CampaignStateEntry* entry = states != nullptr ? states->GetCurrentEntry() : nullptr;
    if (list == nullptr || entry == nullptr) return -1;
    return list->IndexOf(entry->campaignId);
}

int32_t TolmSelectedData(const UI::TextComboBox& list)
{
    const int32_t selected = list.GetSelectedIndex();
    return selected >= 0 ? list.GetItemData(selected) : 0;
}

void SetTolmCampaignCalls(TolmCampaignCalls calls)
{
    // The whole set is replaced: a member left empty goes back to the campaign menu's function
    // even if an earlier call had set it.
    TolmCalls() = std::move(calls);
}
