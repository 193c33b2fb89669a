#pragma once
// The expansion's mission popup ("TolmCampaignMenuPopup"): campaign,
// mission and difficulty lists over the campaign menu; its start button
// ends in the campaign menu's StartCampaignMission. Registered with the
// screen manager: it binds in OnCreate and its destructor unbinds and
// unloads its screen. Main thread only.
#include <cstdint>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class TolmCampaignBox final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "TolmCampaignMenuPopup";

    TolmCampaignBox() = default;
    ~TolmCampaignBox() override;

    void OnCreate(UI::Screen* screen) override;

    // Escape closes the popup (consumed) unless the message box shows.
    bool OnInput(const Plat::InputEvent& event);

private:
    void OnActivate(bool active);
    void FillCampaigns();
    void FillMissions(int32_t campaignIndex);
    void StartMissionItem(int32_t item);

    UI::TextComboBox m_campaigns;
    UI::TextComboBox m_difficulty;
    UI::TextListBox m_missions;
    UI::Button m_back;
    UI::Button m_start;
    UI::Button m_cheat;
};
