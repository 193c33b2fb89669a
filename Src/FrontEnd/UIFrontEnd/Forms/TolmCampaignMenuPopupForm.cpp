/*
 * Fills and runs the mission popup. Activation fills the campaign list, then the missions of the
 * selected campaign, then the difficulties; picking another campaign selects its progress and
 * refills the missions. Activating a mission row and pressing the start button both lead to
 * StartMissionItem, which turns the row back into a mission index. Closing the popup saves the
 * selected campaign in the preferences.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/TolmCampaignMenuPopupForm.h"

#include <string>

#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CampaignMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TOLMCampaignMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TolmCampaignCalls.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/GameInfo.h"
#include "math/StringHash.h"

namespace {

constexpr const char* kTolmMessageBox = "MessageBox";

} // namespace

TolmCampaignBox::~TolmCampaignBox()
{
    UnbindAndUnloadScreen(kScreenName);
}

void TolmCampaignBox::OnCreate(UI::Screen* screen)
{
    m_campaigns.Bind(screen, "cmbCampaigns");
    m_missions.Bind(screen, "lstBoxMissions");
    m_difficulty.Bind(screen, "cmbDifficulty");
    m_back.Bind(screen, "btnBack");
    m_start.Bind(screen, "btnStart");
    m_cheat.Bind(screen, "btnCheat");

    m_missions.BindListBoxItemActivated([this](int32_t item) {
        if (item != UI::TextListBox::LBI_Null) StartMissionItem(item);
    });
    m_start.BindButtonClicked([this](const std::string&) {
        const int32_t item = m_missions.GetSelectedIndex();
        if (item != UI::TextListBox::LBI_Null) StartMissionItem(item);
    });
    m_campaigns.BindListBoxSelChanged([this](int32_t item) {
        if (item == UI::TextListBox::LBI_Null) return;
        TolmSelectState(item);
        FillMissions(item);
    });
    m_back.BindButtonClicked([](const std::string&) { DeactivateScreenByName(kScreenName); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    m_cheat.SetVisible(false);
}

void TolmCampaignBox::OnActivate(bool active)
{
    if (!active) {
        // An empty list has no selected campaign to save.
        if (m_campaigns.GetItemCount() > 0) TolmSavePreferences(m_campaigns.GetSelectedIndex());
        return;
    }
    FillCampaigns();
    if (m_campaigns.GetItemCount() > 0) {
        FillMissions(m_campaigns.GetSelectedIndex());
    } else {
        // Clears rows that an earlier opening may have left, since no campaign owns them now.
        m_missions.DeleteAllItems();
    }
    // Read after FillCampaigns, which may just have copied the profile's difficulty into the game
    // description.
    const GameInfo* info = TolmGameInfo();
    CampaignMenuForm::FillDifficulties(m_difficulty, info != nullptr ? info->GetDifficulty() : 0);
}

void TolmCampaignBox::FillCampaigns()
{
    m_campaigns.DeleteAllItems();
    CampaignList* list = GetCampaignList();
    if (list == nullptr || list->GetCount() == 0) return;
    // Rows are added in campaign order without gaps, so a row's index is also its campaign index.
    // The selection handler, the saving and StartMissionItem all depend on this.
    for (uint32_t i = 0; i < list->GetCount(); ++i)
        m_campaigns.AddItem("", list->GetCampaign(i).GetName().text, 0, false);
    int32_t selected = TolmCurrentCampaignIndex();
    if (selected < 0) selected = 0;

    int32_t difficulty = -1;
    LuaConfig* profile = TolmProfile();
    GameInfo* info = TolmGameInfo();
    // The profile's difficulty wins over the game description's if it is there and not negative;
    // otherwise the game description keeps its own.
    if (profile != nullptr && info != nullptr && LCGetInt(*profile, TolmCampaignMenuForm::kDifficultyKey, difficulty) &&
        difficulty >= 0) {
        info->SetDifficulty(difficulty);
    }

    // A progress that cannot be made is told, and no mission shows for it.
    TolmSelectState(selected);
    m_campaigns.SelectItem(selected);
}

void TolmCampaignBox::FillMissions(int32_t campaignIndex)
{
    CampaignMenuForm::FillMissions(m_missions, campaignIndex);
}

void TolmCampaignBox::StartMissionItem(int32_t item)
{
    CampaignList* list = GetCampaignList();
    const int32_t campaignIndex = m_campaigns.GetSelectedIndex();
    // The widget itself is fetched because the row's name, which holds the scenario file, is read
    // from its items.
    const UI::Widget* missions = UI::ScreenManager::i().FindWidget(kScreenName, "lstBoxMissions");
    if (list == nullptr || missions == nullptr || campaignIndex < 0 ||
        static_cast<uint32_t>(campaignIndex) >= list->GetCount() || item < 0 ||
        static_cast<size_t>(item) >= missions->items.size()) {
        return;
    }
    const Campaign& campaign = list->GetCampaign(static_cast<uint32_t>(campaignIndex));
    const std::string& file = missions->items[static_cast<size_t>(item)].name;
    int32_t missionIndex = -1;
    // The mission is found by scenario file, ignoring case, and not by row number, so the rows
    // need not follow the campaign's mission order. The first match wins; without one, -1 is
    // passed on.
    for (uint32_t i = 0; i < campaign.GetMissionCount(); ++i) {
        if (StrEqualsNoCase(campaign.GetMission(i).scenarioFile, file.c_str())) {
            missionIndex = static_cast<int32_t>(i);
            break;
        }
    }
    TolmStartMission(campaignIndex, missionIndex, TolmSelectedData(m_difficulty));
}

bool TolmCampaignBox::OnInput(const Plat::InputEvent& event)
{
    // Reacts to the press alone, so the release of the same key passes through unused.
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    // The message box over the popup answers its own Escape.
    if (UI::ScreenManager::i().IsScreenActive(kTolmMessageBox)) return false;
    DeactivateScreenByName(kScreenName);
    return true;
}
