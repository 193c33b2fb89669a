/*
 * Runs a two-sided campaign menu around one piece of shared state, the current entry of the
 * progress store. OnCreate binds the widgets once; each activation then loads the scene, resets
 * the controls and reselects a side that already has progress. SelectSide makes a side's state
 * current, and the continue button later works from that current state without being told a side.
 * Each update turns changes in the pointer's position into scene highlights. Leaving the menu
 * unloads the scene, while the form and its bindings stay for the next activation.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/TOLMCampaignMenuForm.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/UI/ScreenManager.h"
#include "math/StringHash.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/LoadGamePopupForm.h"
#include "Src/FrontEnd/CampaignFrontEndScene.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/CampaignFrontEndSceneWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CampaignMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GUI/MovieWidget.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TolmCampaignCalls.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TOLMCampaignMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TolmCampaignMenuPopupForm.h"

namespace {

constexpr const char* kTolmMainMenu = "MainMenu";
constexpr const char* kTolmFirstSideButton = "btnOrder";
constexpr const char* kTolmSecondSideButton = "btnDisorder";

// Null when there is no campaign list, so callers must check the result. Any side other than
// kOrder is looked up as the second campaign; SelectSide rejects such values before it gets here.
const Campaign* TolmCampaignOfSide(int32_t side)
{
    CampaignList* list = GetCampaignList();
    if (list == nullptr) return nullptr;
    return list->FindByName(side == CampaignFrontEndScene::kOrder ? TolmCampaignMenuForm::kFirstCampaign
                                                                  : TolmCampaignMenuForm::kSecondCampaign);
}

// The campaign's progress state; -1 when it has none (or there is no
// campaign or no progress store).
int32_t TolmStateOf(const Campaign* campaign)
{
    // A null campaign is accepted here, so a lookup result can be passed straight in. It follows
    // that a result of 0 or more also proves the campaign is not null.
    CampaignState* states = GetCampaignState();
    if (campaign == nullptr || states == nullptr) return -1;
    return states->FindStateByName(campaign->GetName().c_str());
}

// A widget that cannot be found counts as not hovered, so WatchPointer sees it as the pointer
// being elsewhere.
bool TolmIsWidgetHovered(const char* screenName, const char* widgetName)
{
    const UI::Widget* widget = UI::ScreenManager::i().FindWidget(screenName, widgetName);
    return widget != nullptr && widget->hovered;
}

} // namespace

// Out of line: the scene widget's type is complete only here.
TolmCampaignMenuForm::TolmCampaignMenuForm() = default;

// The order matters: the update, activate and input handlers capture this and some use m_scene, so
// they are unbound before the scene widget is destroyed.
TolmCampaignMenuForm::~TolmCampaignMenuForm()
{
    UnbindAndUnloadScreen(kScreenName);
    m_scene.reset();
}

void TolmCampaignMenuForm::OnCreate(UI::Screen* screen)
{
    m_scene = std::make_unique<CampaignFrontEndSceneWidget>(screen, "sceneBackground");
    m_difficulty.Bind(screen, "cmbDifficulty");
    m_difficultyLabel.Bind(screen, "cmbDifficultyLabel");
    m_back.Bind(screen, "btnBacktoMain");
    m_firstStart.Bind(screen, "btnOrderStartCampaign");
    m_firstContinue.Bind(screen, "btnOrderContinueCampaign");
    m_firstLoad.Bind(screen, "btnOrderLoadSaved");
    m_secondStart.Bind(screen, "btnDisorderStartCampaign");
    m_secondContinue.Bind(screen, "btnDisorderContinueCampaign");
    m_secondLoad.Bind(screen, "btnDisorderLoadSaved");
    m_firstSide.Bind(screen, kTolmFirstSideButton);
    m_secondSide.Bind(screen, kTolmSecondSideButton);
    m_secondGroup.Bind(screen, "grpButtonsDisorder");
    m_firstGroup.Bind(screen, "grpButtonsOrder");
    m_cheat.Bind(screen, "btnCheat");

    m_back.BindButtonClicked([this](const std::string&) { BackToMainMenu(); });
    m_firstSide.BindButtonClicked([this](const std::string&) { SelectSide(CampaignFrontEndScene::kOrder); });
    m_secondSide.BindButtonClicked([this](const std::string&) { SelectSide(CampaignFrontEndScene::kDisorder); });
    // One handler serves both sides because it needs no side: ShowSide leaves just the picked
    // side's group visible, and SelectSide has already made that side's progress current. The same
    // holds for the continue buttons below.
    for (UI::Button* start : {&m_firstStart, &m_secondStart}) {
        start->BindButtonClicked([](const std::string&) { ActivateScreenByName(TolmCampaignBox::kScreenName, 0); });
    }
    for (UI::Button* resume : {&m_firstContinue, &m_secondContinue}) {
        resume->BindButtonClicked([this](const std::string&) { ContinueCampaign(); });
    }
    for (UI::Button* load : {&m_firstLoad, &m_secondLoad}) {
        load->BindButtonClicked([](const std::string&) { ShowFrontEndLoadPopup(LoadSaveForm::Kind_Campaign); });
    }
    m_difficulty.BindListBoxSelChanged([this](int32_t item) {
        // A negative index means nothing is selected, so there is no item data to store.
        if (item < 0) return;
        // Stored at once: leaving the menu without a mission keeps it.
        if (LuaConfig* profile = TolmProfile()) LCSetInt(*profile, kDifficultyKey, m_difficulty.GetItemData(item));
    });
    m_cheat.BindButtonClicked([this](const std::string&) { UnlockAll(); });

    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindUpdate([this](UI::Screen*, float frameTime, bool, bool) { OnUpdate(frameTime); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    m_cheat.SetVisible(false);
}

// Activation and deactivation are a pair: the scene loaded by Activate is unloaded here. Clearing
// the hover flags makes WatchPointer start from "not over" next time.
void TolmCampaignMenuForm::OnActivate(bool active)
{
    if (active) {
        Activate();
        return;
    }
    if (m_scene != nullptr) m_scene->Unload();
    m_overFirst = false;
    m_overSecond = false;
}

void TolmCampaignMenuForm::Activate()
{
    // The steps run from general to specific: the scene is loaded and both sides are reset to
    // unpicked first, because SelectSide at the end disables one side button, shows one group and
    // highlights the scene on top of that state.
    if (m_scene != nullptr) m_scene->Load();
    m_secondSide.SetEnabled(true);
    m_firstSide.SetEnabled(true);
    m_back.SetEnabled(true);
    m_difficulty.SetVisible(true);
    m_difficultyLabel.SetVisible(true);

    // A stored difficulty outside the three selects the first.
    int32_t difficulty = 0;
    LuaConfig* profile = TolmProfile();
    // All failures end in 0: no profile, no stored value, or one out of range. With three
    // difficulties, a stored 2 is kept, while 3 or -1 becomes 0.
    if (profile == nullptr || !LCGetInt(*profile, kDifficultyKey, difficulty) || difficulty < 0 ||
        difficulty >= CampaignMenuForm::kDifficultyCount) {
        difficulty = 0;
    }
    CampaignMenuForm::FillDifficulties(m_difficulty, difficulty);

    m_firstGroup.SetVisible(false);
    m_secondGroup.SetVisible(false);
    // The pointer is looked at afresh: a side button it rests on counts as
    // entered on the next update.
    m_overFirst = false;
    m_overSecond = false;

    const Campaign* first = TolmCampaignOfSide(CampaignFrontEndScene::kOrder);
    const Campaign* second = TolmCampaignOfSide(CampaignFrontEndScene::kDisorder);
    const bool firstBegun = TolmStateOf(first) >= 0;
    const bool secondBegun = TolmStateOf(second) >= 0;
    int32_t side = CampaignFrontEndScene::kNoSide;
    // With progress on both sides, the store's current entry decides. If there is no current
    // entry, or it belongs to some other campaign, side stays kNoSide and the menu opens with both
    // groups hidden. Both pointers are safe to dereference inside this branch, since TolmStateOf
    // gives -1 for a null campaign.
    if (firstBegun && secondBegun) {
        CampaignState* states = GetCampaignState();
        const CampaignStateEntry* current = states != nullptr ? states->GetCurrentEntry() : nullptr;
        if (current != nullptr && StrEqualsNoCase(current->campaignId, first->GetKey())) {
            side = CampaignFrontEndScene::kOrder;
        } else if (current != nullptr && StrEqualsNoCase(current->campaignId, second->GetKey())) {
            side = CampaignFrontEndScene::kDisorder;
        }
    } else if (firstBegun) {
        side = CampaignFrontEndScene::kOrder;
    } else if (secondBegun) {
        side = CampaignFrontEndScene::kDisorder;
    }
    // A side gets here only if its state exists, so SelectSide takes its existing-progress path
    // and opening the menu does not begin a campaign or play the intro.
    if (side != CampaignFrontEndScene::kNoSide) SelectSide(side);
}

// Has two outcomes: a side with progress stays in this menu and shows its buttons, while a side
// without progress gets a new state and leaves for the intro or the first mission.
void TolmCampaignMenuForm::SelectSide(int32_t side)
{
    if (side != CampaignFrontEndScene::kOrder && side != CampaignFrontEndScene::kDisorder) return;
    CampaignState* states = GetCampaignState();
    const Campaign* campaign = TolmCampaignOfSide(side);
    if (states == nullptr || campaign == nullptr) {
        dbTracef("GAME -- No campaign %s for the campaign menu",
                 side == CampaignFrontEndScene::kOrder ? kFirstCampaign : kSecondCampaign);
        return;
    }
    const int32_t existing = TolmStateOf(campaign);
    if (existing >= 0) {
        // Made current before the buttons appear, because ContinueCampaign reads the current state
        // rather than the side shown.
        states->SelectState(existing);
        ShowSide(side);
        return;
    }

    const int32_t created = states->CreateState(campaign->GetName().c_str(), campaign->GetKey());
    if (created < 0) {
        // No progress to make current: playing the intro would end in a
        // mission of no campaign. The player is told and stays here.
        dbTracef("GAME -- Could not create the campaign state of %s", campaign->GetKey());
        ShowMessageBoxLoc(kNoProgressTitle, kNoProgressMessage, UIMessageBox::Button_Ok);
        return;
    }
    // The new state must be current before the next line, which asks for the campaign index
    // without naming a campaign.
    states->SelectState(created);
    const int32_t campaignIndex = TolmCurrentCampaignIndex();
    const int32_t difficulty = TolmSelectedData(m_difficulty);
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    TolmCampaignMovieForm* movie = frontEnd != nullptr ? frontEnd->GetFormAs<TolmCampaignMovieForm>() : nullptr;
    if (movie == nullptr) {
        // Without the intro screen the mission starts at once.
        TolmStartMission(campaignIndex, 0, difficulty);
        return;
    }
    // The intro form is given its campaign, mission 0 and difficulty before its screen is
    // activated, so they are in place when it opens.
    movie->Setup(campaignIndex, 0, difficulty);
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(TolmCampaignMovieForm::kScreenName, 0);
}

void TolmCampaignMenuForm::ShowSide(int32_t side)
{
    // The picked side's button is disabled and the other stays enabled for switching. For kOrder,
    // first is true: m_firstSide is disabled, m_secondSide enabled, and only the first group is
    // visible. The scene call passes false, where pointing with the mouse passes true.
    const bool first = side == CampaignFrontEndScene::kOrder;
    m_firstSide.SetEnabled(!first);
    m_secondSide.SetEnabled(first);
    m_firstGroup.SetVisible(first);
    m_secondGroup.SetVisible(!first);
    if (m_scene != nullptr) m_scene->Highlight(side, false);
}

void TolmCampaignMenuForm::ContinueCampaign()
{
    CampaignState* states = GetCampaignState();
    const int32_t campaignIndex = TolmCurrentCampaignIndex();
    // A negative index means no current campaign was found, and nothing is started then.
    if (states == nullptr || campaignIndex < 0) {
        dbTracef("GAME -- No current campaign to continue");
        return;
    }
    TolmStartMission(campaignIndex, static_cast<int32_t>(states->GetCurrentMission()), TolmSelectedData(m_difficulty));
}

void TolmCampaignMenuForm::UnlockAll()
{
    const Campaign* first = TolmCampaignOfSide(CampaignFrontEndScene::kOrder);
    const Campaign* second = TolmCampaignOfSide(CampaignFrontEndScene::kDisorder);
    if (first != nullptr) TolmUnlockAll(*first);
    if (second != nullptr) TolmUnlockAll(*second);
    CampaignState* states = GetCampaignState();
    // Looked up after the unlocking, so the result reflects whatever that did to the store. The
    // first side's state becomes current before the mission popup opens; without one, the current
    // state is left as it was.
    const int32_t state = TolmStateOf(first);
    if (states != nullptr && state >= 0) states->SelectState(state);
    ActivateScreenByName(TolmCampaignBox::kScreenName, 0);
}

void TolmCampaignMenuForm::BackToMainMenu()
{
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(kTolmMainMenu, 0);
}

void TolmCampaignMenuForm::OnUpdate(float frameTime)
{
    // The pointer is checked before the scene advances, so a changed highlight is already set for
    // this frame's update.
    WatchPointer();
    if (m_scene != nullptr) m_scene->Update(frameTime);
}

// Compares this frame's hover state with the last one and reports just the differences. Moving
// from the first button to the second within one frame gives two calls: leaving the first sets
// kNoSide, then entering the second sets kDisorder.
void TolmCampaignMenuForm::WatchPointer()
{
    const bool overFirst = TolmIsWidgetHovered(kScreenName, kTolmFirstSideButton);
    const bool overSecond = TolmIsWidgetHovered(kScreenName, kTolmSecondSideButton);
    // Leaving first, so that moving straight from one button to the other
    // ends with the new one pointed out.
    if (m_overFirst && !overFirst) OnPointerOver(kTolmFirstSideButton, false);
    if (m_overSecond && !overSecond) OnPointerOver(kTolmSecondSideButton, false);
    if (!m_overFirst && overFirst) OnPointerOver(kTolmFirstSideButton, true);
    if (!m_overSecond && overSecond) OnPointerOver(kTolmSecondSideButton, true);
    // Stored after the comparisons, which need the previous frame's values. A pointer at rest
    // therefore causes no further calls.
    m_overFirst = overFirst;
    m_overSecond = overSecond;
}

void TolmCampaignMenuForm::OnPointerOver(const std::string& widgetName, bool entered)
{
    // Leaving clears the highlight without looking at the widget name; entering a widget that is
    // neither side button changes nothing.
    if (m_scene == nullptr) return;
    if (!entered) {
        m_scene->Highlight(CampaignFrontEndScene::kNoSide, false);
    } else if (widgetName == kTolmFirstSideButton) {
        m_scene->Highlight(CampaignFrontEndScene::kOrder, true);
    } else if (widgetName == kTolmSecondSideButton) {
        m_scene->Highlight(CampaignFrontEndScene::kDisorder, true);
    }
}

bool TolmCampaignMenuForm::OnInput(const Plat::InputEvent& event)
{
    // The key is looked up by name on the first input event and kept for later ones.
    if (!m_escapeKnown) {
        m_escape = Plat::Input::GetComboKeyFromName("escape");
        m_escapeKnown = true;
    }
    if (!Plat::Input::IsComboKeyPressed(m_escape, event)) return false;
    // A popup over the menu keeps its own Escape.
    const UI::Screen* current = UI::ScreenManager::i().GetCurrentScreen();
    // Returning false reports the press as unused by this menu.
    if (current == nullptr || current->GetName() != kScreenName) return false;
    BackToMainMenu();
    return true;
}
