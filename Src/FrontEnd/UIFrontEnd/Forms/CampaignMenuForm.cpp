/*
 * Lets the player pick a campaign, a mission and a difficulty, and turns the choice into a
 * prepared game. Activation reads the profile's preferences, selects the campaign's progress state
 * and fills the lists. The mission list depends on the current state of the shared CampaignState,
 * so that state has to be selected first. Starting goes from a list row to a mission index and on
 * to StartCampaignMission, which fills the GameInfo and opens the briefing or requests the game at
 * once. Leaving the screen writes the campaign and the GameInfo's difficulty back to the profile.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/CampaignMenuForm.h"

#include <string>
#include <vector>

#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "math/StringHash.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/LoadGamePopupForm.h"
#include "Src/FrontEnd/FrontEndScene.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/FrontEndSceneWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/BriefingScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"

namespace {

constexpr const char* kCampPreferences = "player_preferences";
constexpr const char* kCampLastCampaign = "last_campaign";
constexpr const char* kCampDifficultyKey = "sp_difficulty";
// The load popup (its form opens it for campaign saves).

// (difficulty, tool-tip text) rows.
constexpr int32_t kCampDifficultyTooltips[][2] = {{0, 1690}, {1, 1691}, {2, 1692}};

// Null for a missing list or an index outside it, so callers can pass a list box selection
// unchecked. The result points at the list's own campaign, not at a copy.
const Campaign* CampFind(int32_t campaignIndex)
{
    CampaignList* list = GetCampaignList();
    if (list == nullptr || campaignIndex < 0 || static_cast<uint32_t>(campaignIndex) >= list->GetCount()) {
        return nullptr;
    }
    return &list->GetCampaign(static_cast<uint32_t>(campaignIndex));
}

// Null also when there is no application object, so a non-null result proves that
// ApplicationServices exists; StartCampaignMission relies on this.
GameInfo* CampGameInfo()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

// The campaign's progress state, found by its display name or made; -1
// when there is no progress store or the state cannot be made.
int32_t CampFindOrCreateState(CampaignState& states, const Campaign& campaign)
{
    const char16_t* name = campaign.GetName().text.c_str();
    const int32_t found = states.FindStateByName(name);
    // 0 is a valid state index, hence the test against 0 and not for non-zero. A negative result
    // of CreateState passes through to the caller.
    return found >= 0 ? found : states.CreateState(name, campaign.GetKey());
}

// Reports the failure in the trace and to the player but changes no state; what becomes of the
// current selection is left to the caller.
void CampStateFailed(const Campaign& campaign)
{
    dbTracef("GAME -- could not create the campaign state of campaign %s", campaign.GetKey());
    ShowMessageBoxLoc(CampaignMenuForm::kStateFailedTitle, CampaignMenuForm::kStateFailedMessage,
                      UIMessageBox::Button_Ok);
}

} // namespace

// Binds nothing yet: the widgets are bound in OnCreate, which is handed the screen.
CampaignMenuForm::CampaignMenuForm() = default;

CampaignMenuForm::~CampaignMenuForm()
{
    // The scene widget was made on this screen, so it is destroyed before the screen is unloaded.
    m_scene.reset();
    UnbindAndUnloadScreen(kScreenName);
}

void CampaignMenuForm::OnCreate(UI::Screen* screen)
{
    if (screen == nullptr) return;
    m_scene = std::make_unique<FrontEndSceneWidget>(screen, "sceneBackground");
    m_scene->BindSceneRender();
    m_missions.Bind(screen, "lstBoxMissions");
    m_campaigns.Bind(screen, "cmbCampaigns");
    m_difficulty.Bind(screen, "cmbDifficulty");
    m_back.Bind(screen, "btnBack");
    m_start.Bind(screen, "btnStart");
    m_loadSaved.Bind(screen, "btnLoadSaved");
    m_cheat.Bind(screen, "btnCheat");
    m_logo.Bind(screen, "artLogo");
    m_thought.Bind(screen, "txtThought");
    m_startCampaign.Bind(screen, "btnStartCampaign");
    m_continueCampaign.Bind(screen, "btnContinueCampaign");

    m_missions.BindListBoxItemActivated([this](int32_t item) {
        if (item != UI::TextListBox::LBI_Null) StartMissionItem(item);
    });
    m_campaigns.BindListBoxSelChanged([this](int32_t item) {
        if (item == UI::TextListBox::LBI_Null) return;
        // The row number serves as the campaign index, since FillCampaignList adds one row per
        // campaign in list order. The state is selected first because FillMissionList reads the
        // unlocked missions from it; if that fails, the mission list ends up empty.
        SelectCampaignState(item);
        FillMissionList(item);
    });
    m_back.BindButtonClicked([](const std::string&) { BackToMainMenu(); });
    m_start.BindButtonClicked([this](const std::string&) {
        const int32_t item = m_missions.GetSelectedIndex();
        if (item != UI::TextListBox::LBI_Null) StartMissionItem(item);
    });
    // The load popup's form is reached by its screen until it offers its
    // own road to the campaign saves.
    m_loadSaved.BindButtonClicked([](const std::string&) { ShowFrontEndLoadPopup(LoadSaveForm::Kind_Campaign); });
    m_cheat.BindButtonClicked([this](const std::string&) {
        const int32_t selected = m_campaigns.GetSelectedIndex();
        const Campaign* campaign = CampFind(selected);
        if (campaign == nullptr) return;
        UnlockAllCampaignMissions(*campaign);
        // Unlocking changes the progress but not the rows on show, so the list is filled again.
        FillMissionList(selected);
    });
    // Both buttons do the same thing; FillCampaignList shows at most one of them, depending on the
    // progress.
    m_startCampaign.BindButtonClicked([this](const std::string&) { StartAtCurrentMission(); });
    m_continueCampaign.BindButtonClicked([this](const std::string&) { StartAtCurrentMission(); });

    SetRandomThoughtText(m_thought);
    SetModTitleArt(m_logo);
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindUpdate([this](UI::Screen*, float frameTime, bool, bool) {
        if (m_scene) m_scene->Update(frameTime);
    });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    m_cheat.SetVisible(false);
}

// Looks the text up by value: 1 gives 1691, and a difficulty without a row, such as 7, gives 0.
uint32_t CampaignMenuForm::DifficultyTooltip(int32_t difficulty)
{
    for (const auto& row : kCampDifficultyTooltips) {
        if (row[0] == difficulty) return static_cast<uint32_t>(row[1]);
    }
    return 0;
}

// Holds a stored difficulty to the existing rows: -2 gives row 0, and kDifficultyCount or more
// gives the last row. Row and difficulty agree because FillDifficulties adds the values in
// ascending order from 0.
int32_t CampaignMenuForm::DifficultyRow(int32_t difficulty)
{
    if (difficulty < 0) return 0;
    return difficulty >= kDifficultyCount ? kDifficultyCount - 1 : difficulty;
}

void CampaignMenuForm::OnActivate(bool active)
{
    if (!active) {
        if (m_scene) m_scene->Detach();
        // With an empty campaign list there is no choice to save, so the stored preferences stay
        // as they were.
        if (m_campaigns.GetItemCount() > 0) SaveCampaignPreferences(m_campaigns.GetSelectedIndex());
        return;
    }
    if (UIFrontEnd* frontEnd = UIFrontEnd::FromApp()) {
        if (m_scene) m_scene->Attach(frontEnd->GetFrontEndScene());
        UpdateFrontEndSceneRace();
    }
    // This order matters: filling the campaigns reads the preferences, which puts the stored
    // difficulty into the GameInfo, and FillDifficultyList then takes it from there.
    FillCampaignList();
    FillDifficultyList();
}

void CampaignMenuForm::FillCampaignList()
{
    m_campaigns.DeleteAllItems();
    CampaignList* list = GetCampaignList();
    const uint32_t count = list != nullptr ? list->GetCount() : 0;
    if (count == 0) {
        // The widgets have different types, so their addresses are cast to the common base to
        // share one loop.
        for (UI::WidgetProxy* off :
             {static_cast<UI::WidgetProxy*>(&m_campaigns), static_cast<UI::WidgetProxy*>(&m_difficulty),
              static_cast<UI::WidgetProxy*>(&m_start), static_cast<UI::WidgetProxy*>(&m_loadSaved),
              static_cast<UI::WidgetProxy*>(&m_cheat)}) {
            off->SetEnabled(false);
        }
        m_startCampaign.SetVisible(false);
        m_continueCampaign.SetVisible(false);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        m_campaigns.AddItem("", list->GetCampaign(i).GetName().text, UI::TextListBox::NULLITEMDATA, false);
    }
    const int32_t selected = ReadPreferences();
    // State and mission list are set here directly, so the result does not depend on SelectItem
    // calling the selection handler.
    SelectCampaignState(selected);
    m_campaigns.SelectItem(selected);
    FillMissionList(selected);
    CampaignState* states = GetCampaignState();
    // Without a current state (it could not be made) there is nothing to
    // start or continue.
    const bool hasState = states != nullptr && states->GetCurrentIndex() >= 0;
    // Missions count from 0, so a current mission of 0 shows the start button and one of 3 shows
    // the continue button.
    const bool atStart = hasState && states->GetCurrentMission() == 0;
    m_startCampaign.SetVisible(atStart);
    m_continueCampaign.SetVisible(hasState && !atStart);
}

// Uses whichever progress state is current, not one looked up from campaignIndex, so the caller
// selects the matching state first. Without a campaign or a current state the list is left empty.
void CampaignMenuForm::FillMissions(UI::TextListBox& list, int32_t campaignIndex)
{
    list.DeleteAllItems();
    const Campaign* campaign = CampFind(campaignIndex);
    CampaignState* states = GetCampaignState();
    if (campaign == nullptr || states == nullptr || states->GetCurrentIndex() < 0) return;
    const uint32_t current = states->GetCurrentMission();
    for (uint32_t i = 0; i < campaign->GetMissionCount(); ++i) {
        if (!states->IsMissionUnlocked(i)) continue;
        const CampaignMission& mission = campaign->GetMission(i);
        // The scenario file becomes the row's name, by which StartMissionItem finds the mission
        // again. Locked missions get no row, so with mission 1 locked, mission 2 sits in row 1.
        const int32_t item =
            list.AddItem(mission.scenarioFile, mission.name.text, UI::TextListBox::NULLITEMDATA, false);
        if (i == current) list.SelectItem(item);
    }
}

void CampaignMenuForm::FillMissionList(int32_t campaignIndex)
{
    FillMissions(m_missions, campaignIndex);
}

// The names have consecutive text ids, so difficulty 2 takes kDifficultyText + 2. The value is
// also stored as item data, from which StartMissionItem reads the player's choice.
void CampaignMenuForm::FillDifficulties(UI::TextComboBox& list, int32_t difficulty)
{
    list.DeleteAllItems();
    for (int32_t d = 0; d < kDifficultyCount; ++d) {
        const int32_t item =
            list.AddItem("", Localizer::GetString(kDifficultyText + static_cast<uint32_t>(d)).text, d, false);
        list.SetItemToolTip(item, Localizer::GetString(DifficultyTooltip(d)).text);
    }
    list.SelectItem(DifficultyRow(difficulty));
}

void CampaignMenuForm::FillDifficultyList()
{
    const GameInfo* info = CampGameInfo();
    // Without a GameInfo the lowest difficulty is preselected.
    FillDifficulties(m_difficulty, info != nullptr ? info->GetDifficulty() : 0);
}

// Returns the campaign to preselect and, as a side effect, puts the stored difficulty into the
// GameInfo. The campaign is stored by key and not by index, so it is still found when the list's
// order changes. A missing profile, a missing entry or an unknown key gives 0, the first campaign.
int32_t CampaignMenuForm::ReadPreferences()
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (config == nullptr) return 0;
    std::string last;
    config->PushTable(kCampPreferences);
    if (!LCGetString(*config, kCampLastCampaign, last)) last.clear();
    config->PopTable();
    CampaignList* list = GetCampaignList();
    const int32_t found = list != nullptr && !last.empty() ? list->IndexOf(last.c_str()) : -1;
    int32_t difficulty = 0;
    // Read after PopTable because SaveCampaignPreferences writes this key outside the preferences
    // table. A negative value is ignored; one that is too large goes to the GameInfo unchanged,
    // and DifficultyRow limits just the row that is selected.
    if (LCGetInt(*config, kCampDifficultyKey, difficulty) && difficulty >= 0) {
        if (GameInfo* info = CampGameInfo()) info->SetDifficulty(difficulty);
    }
    return found >= 0 ? found : 0;
}

// Row numbers and mission numbers can differ, so the campaign is searched for the mission whose
// file names this row. When none matches, nothing is started.
void CampaignMenuForm::StartMissionItem(int32_t item)
{
    const int32_t campaignIndex = m_campaigns.GetSelectedIndex();
    const Campaign* campaign = CampFind(campaignIndex);
    if (campaign == nullptr) return;
    const int32_t difficultyItem = m_difficulty.GetSelectedIndex();
    const int32_t difficulty = difficultyItem != UI::TextListBox::LBI_Null ? m_difficulty.GetItemData(difficultyItem)
                                                                           : UI::TextListBox::NULLITEMDATA;
    // The row is named by its mission's scenario file.
    for (uint32_t i = 0; i < campaign->GetMissionCount(); ++i) {
        if (m_missions.FindItem(campaign->GetMission(i).scenarioFile) == item) {
            StartCampaignMission(campaignIndex, static_cast<int32_t>(i), difficulty);
            return;
        }
    }
}

void CampaignMenuForm::StartAtCurrentMission()
{
    CampaignState* states = GetCampaignState();
    // Without a current state there is no current mission to start.
    if (states == nullptr || states->GetCurrentIndex() < 0) return;
    m_missions.SelectItem(static_cast<int32_t>(states->GetCurrentMission()));
    const int32_t item = m_missions.GetSelectedIndex();
    if (item != UI::TextListBox::LBI_Null) StartMissionItem(item);
}

void CampaignMenuForm::BackToMainMenu()
{
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName("MainMenu", 0);
}

bool CampaignMenuForm::OnInput(const Plat::InputEvent& event)
{
    // The key is looked up by name at the first event and kept for later ones.
    if (!m_escapeKnown) {
        m_escape = Plat::Input::GetComboKeyFromName("escape");
        m_escapeKnown = true;
    }
    if (!Plat::Input::IsComboKeyPressed(m_escape, event)) return false;
    // A popup over the menu keeps its own escape.
    UI::Screen* current = UI::ScreenManager::i().GetCurrentScreen();
    if (current == nullptr || current->GetName() != kScreenName) return false;
    BackToMainMenu();
    return true;
}

// Checks everything it needs before it changes anything: a missing mission, GameInfo or scenario
// is traced and returns false, with the game description and the open screens left as they were.
bool StartCampaignMission(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty)
{
    const Campaign* campaign = CampFind(campaignIndex);
    ApplicationServices* app = ApplicationServices::Instance();
    GameInfo* info = CampGameInfo();
    if (campaign == nullptr || missionIndex < 0 || static_cast<uint32_t>(missionIndex) >= campaign->GetMissionCount() ||
        info == nullptr) {
        dbTracef("GAME -- Could not find mission %d in campaign %d", missionIndex, campaignIndex);
        return false;
    }
    const CampaignMission& mission = campaign->GetMission(static_cast<uint32_t>(missionIndex));
    std::vector<ScenarioInfo> scenarios;
    GetWorldManager().ListSinglePlayerScenarios(scenarios, true);
    // Points into the local vector, so it is valid only while that vector exists and is not
    // changed.
    const ScenarioInfo* found = nullptr;
    for (const ScenarioInfo& scenario : scenarios) {
        // Case is ignored in the file names, and the first match is taken.
        if (StrEqualsNoCase(scenario.GetFileName(), mission.scenarioFile)) {
            found = &scenario;
            break;
        }
    }
    if (found == nullptr) {
        dbTracef("GAME -- Could not find mission %s in campaign %d", mission.scenarioFile, campaignIndex);
        return false;
    }
    info->Clear();
    info->SetupSinglePlayerMission(*found, false, 0);
    // Set after Clear and the setup, so neither can overwrite it, and before the screens close,
    // because this menu's deactivation saves the GameInfo's difficulty to the profile.
    info->SetDifficulty(difficulty);
    DeactivateAllScreensAndFlush();
    if (mission.skipBriefing) {
        // app needs no check of its own: info came through it and was found non-null above.
        app->RequestGameStart();
        return true;
    }
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    BriefingScreenForm* briefing = frontEnd != nullptr ? frontEnd->GetFormAs<BriefingScreenForm>() : nullptr;
    // The briefing reads its mission when it is activated, so the indices are handed over first.
    if (briefing != nullptr) briefing->SetMission(campaignIndex, missionIndex);
    ActivateScreenByName(BriefingScreenForm::kScreenName, 0);
    return true;
}

// Returns the campaign even when there is no profile to write to; null means that the index names
// no campaign.
const Campaign* SaveCampaignPreferences(int32_t campaignIndex)
{
    const Campaign* campaign = CampFind(campaignIndex);
    if (campaign == nullptr) return nullptr;
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (config == nullptr) return campaign;
    config->PushTable(kCampPreferences);
    config->SetString(kCampLastCampaign, campaign->GetKey());
    config->PopTable();
    if (const GameInfo* info = CampGameInfo()) config->SetNumber(kCampDifficultyKey, info->GetDifficulty());
    return campaign;
}

bool SelectCampaignState(int32_t campaignIndex)
{
    const Campaign* campaign = CampFind(campaignIndex);
    // An index without a campaign does not count as a failure: the current state stays and no
    // message is shown.
    if (campaign == nullptr) return true;
    CampaignState* states = GetCampaignState();
    const int32_t index = states != nullptr ? CampFindOrCreateState(*states, *campaign) : -1;
    if (index < 0) {
        // No other campaign's progress may stand in for this one's.
        if (states != nullptr) states->DeselectState();
        CampStateFailed(*campaign);
        return false;
    }
    // states cannot be null here, since a missing store gives index -1 and returns above.
    states->SelectState(index);
    return true;
}

bool UnlockAllCampaignMissions(const Campaign& campaign)
{
    CampaignState* states = GetCampaignState();
    const int32_t index = states != nullptr ? CampFindOrCreateState(*states, campaign) : -1;
    if (index < 0) {
        CampStateFailed(campaign);
        return false;
    }
    const int32_t remembered = states->GetCurrentIndex();
    // JumpToMission works on the selected state, so this campaign's state is selected for the call
    // and the former one is put back afterwards. With ten missions the jump goes to index 9, the
    // last one. scratch is there because the call takes it; its content is not used.
    states->SelectState(index);
    if (campaign.GetMissionCount() > 0) {
        ScenarioInfo scratch;
        states->JumpToMission(campaign.GetMissionCount() - 1, scratch);
    }
    // -1 means that no state was selected before; this campaign's state then stays selected.
    if (remembered != -1) {
        states->SelectState(remembered);
    }
    return true;
}
