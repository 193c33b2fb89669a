/*
 * Loads the campaign's screens behind a single label and then picks the one the player sees first.
 * A program-wide counter paces it: activation sets it to zero, the first update returns at once,
 * and the second does all the loading, closes the screen and calls OpenFirstScreen. That choice is
 * a chain of early returns, so the order of its tests decides the result.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapLoadForm.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapCampaignNuggetForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameEndState.h"

namespace {

// Counted across the whole program: the load screen is one per run.
int32_t g_loadScreenUpdates = 0;

constexpr const char* kLoadMainMenuScreen = "MetaMapMainMenu";
constexpr const char* kLoadMapViewScreen = "MetaMapMapView";
constexpr const char* kLoadVictoryScreen = "MetaMapVictoryScreen";

} // namespace

// The size is fixed at 13 here and in the header; with fewer names the remaining entries would be
// null and still be handed to LoadExistingScreen.
const char* const MetaMapLoad::kCampaignScreens[13] = {
    "MetaMapAutoResolve",
    "MetaMapCampaignNugget",
    "MetaMapCommander",
    "MetaMapMapView",
    "MetaMapMessageBox",
    "MetaMapMovie",
    "MetaMapRaceSelection",
    "MetaMapReinforcement",
    "MetaMapSaveGame",
    "MetaMapMapHistory",
    "MetaMapVictoryScreen",
    "MetaMapWarGearSelection",
    "MetaMapSelectDifficultyLevel",
};

MetaMapLoad::~MetaMapLoad()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapLoad::OnCreate(UI::Screen* screen)
{
    m_legal.Bind(screen, "txtLegal");
    m_legal.SetText(Localizer::GetString(kLegalText));
    screen->BindActivate([](UI::Screen*, bool active) {
        if (active) g_loadScreenUpdates = 0;
    });
    screen->BindUpdate([this](UI::Screen*, float, bool, bool) { OnUpdate(); });
}

int32_t MetaMapLoad::GetUpdateCount()
{
    return g_loadScreenUpdates;
}

void MetaMapLoad::OnUpdate()
{
    // The first update only lets the screen be drawn before the work.
    if (++g_loadScreenUpdates <= 1) return;
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // The results are dropped on purpose: a screen that does not load stops neither the others nor
    // the opening of the first one.
    for (const char* name : kCampaignScreens) (void)screens.LoadExistingScreen(name);
    // Back at zero, a further update would count as a first one again and return without repeating
    // the load.
    g_loadScreenUpdates = 0;
    DeactivateScreenByName(kScreenName);
    OpenFirstScreen();
}

void MetaMapLoad::OpenFirstScreen()
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr || !campaign->HasCampaign()) {
        ActivateScreenByName(kLoadMainMenuScreen, 0);
        return;
    }
    if (campaign->ShouldResumeOnMap()) {
        ActivateScreenByName(kLoadMapViewScreen, 0);
        return;
    }
    ApplicationServices* app = ApplicationServices::Instance();
    // Without the application or its end state the battle counts as not won, and the victory
    // screen opens directly, as it does after a lost battle.
    const GameEndState* end = app != nullptr ? app->GetAppGameEndState() : nullptr;
    if (end != nullptr && end->GetPlayerWon()) {
        const int32_t winner = end->GetWinner();
        const int32_t territory = end->GetDefendingTerritory();
        if (campaign->HasTerritoryNugget(territory) && campaign->IsTerritoryNuggetFor(territory, winner)) {
            // The nugget screen tells the territory's story and then opens
            // the victory screen itself.
            ShowCampaignNugget({}, territory, true);
            return;
        }
    }
    ActivateScreenByName(kLoadVictoryScreen, 0);
}
