// Stand-in until the campaign menu's own definitions land.
//
// StartCampaignMission and SaveCampaignPreferences come from
// CampaignStart.cpp meanwhile; the two below are the campaign menu's.
#include "Src/FrontEnd/UIFrontEnd/Forms/TolmCampaignCalls.h"

#include "Engine/Debug/Debug.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"

namespace {

// The campaign's progress state, created when there is none; -1 when it
// can be neither found nor created.
int32_t StandInFindOrCreateState(CampaignState& states, const Campaign& campaign)
{
    const int32_t found = states.FindStateByName(campaign.GetName().c_str());
    return found >= 0 ? found : states.CreateState(campaign.GetName().c_str(), campaign.GetKey());
}

} // namespace

void SelectCampaignState(int32_t campaignIndex)
{
    CampaignList* list = GetCampaignList();
    CampaignState* states = GetCampaignState();
    if (list == nullptr || states == nullptr || campaignIndex < 0 ||
        static_cast<uint32_t>(campaignIndex) >= list->GetCount()) {
        return;
    }
    const int32_t state = StandInFindOrCreateState(*states, list->GetCampaign(static_cast<uint32_t>(campaignIndex)));
    if (state < 0) dbFatalf("GAME -- Fatal Error could not create new Campaign State");
    states->SelectState(state);
}

void UnlockAllCampaignMissions(const Campaign& campaign)
{
    CampaignState* states = GetCampaignState();
    if (states == nullptr) return;
    const int32_t state = StandInFindOrCreateState(*states, campaign);
    if (state < 0) return;
    const int32_t before = states->GetCurrentIndex();
    states->SelectState(state);
    if (campaign.GetMissionCount() > 0) {
        ScenarioInfo scratch;
        states->JumpToMission(campaign.GetMissionCount() - 1, scratch);
    }
    if (before != -1) states->SelectState(before);
}
