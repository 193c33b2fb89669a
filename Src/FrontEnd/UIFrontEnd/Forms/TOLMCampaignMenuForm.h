#pragma once
// The expansion's campaign menu ("TOLMCampaignMenu"). The expansion tells
// its story from two sides, each a campaign of its own ("tolm_order" the
// first side, "tolm_disorder" the second), and offers three screens in
// place of the campaign list: this menu, the intro screen
// (TOLMCampaignMovieForm.h) and the mission popup
// (TolmCampaignMenuPopupForm.h).
//
// The menu shows a 3D scene of both sides, a button per side and, for the
// side picked, its start, continue and load buttons. Picking a side that
// has progress makes that progress current and shows its buttons; picking
// one without progress begins it: the intro screen plays, then its first
// mission starts. The difficulty is stored in the profile
// ("sp_difficulty") as soon as it changes.
//
// All three end in the campaign menu's StartCampaignMission. Registered
// with the screen manager: each binds in OnCreate and its destructor
// unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class CampaignFrontEndSceneWidget;

class TolmCampaignMenuForm final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "TOLMCampaignMenu";
    static constexpr const char* kFirstCampaign = "tolm_order";
    static constexpr const char* kSecondCampaign = "tolm_disorder";
    static constexpr const char* kDifficultyKey = "sp_difficulty";
    // The notice that a side's progress could not be begun.
    static constexpr uint32_t kNoProgressTitle = 23150;
    static constexpr uint32_t kNoProgressMessage = 23161;

    TolmCampaignMenuForm();
    ~TolmCampaignMenuForm() override;

    void OnCreate(UI::Screen* screen) override;

    // Side 1 (first) or 2 (second), as its button's click does.
    void SelectSide(int32_t side);
    // The current progress state's campaign at its current mission.
    void ContinueCampaign();
    // The pointer came onto (`entered`) or left the widget: over a side
    // button the scene points that side out, and leaving clears it.
    void OnPointerOver(const std::string& widgetName, bool entered);

    // Null until OnCreate.
    CampaignFrontEndSceneWidget* GetScene() const { return m_scene.get(); }

private:
    void OnActivate(bool active);
    void OnUpdate(float frameTime);
    bool OnInput(const Plat::InputEvent& event);
    void Activate();
    void ShowSide(int32_t side);
    void BackToMainMenu();
    void UnlockAll();
    // Watches the side buttons' pointer-over state; each change is an
    // OnPointerOver.
    void WatchPointer();

    UI::TextComboBox m_difficulty;
    UI::TextLabel m_difficultyLabel;
    UI::Button m_back;
    UI::Button m_cheat;
    UI::GenericWidget m_firstGroup;
    UI::Button m_firstSide;
    UI::Button m_firstStart;
    UI::Button m_firstContinue;
    UI::Button m_firstLoad;
    UI::GenericWidget m_secondGroup;
    UI::Button m_secondSide;
    UI::Button m_secondStart;
    UI::Button m_secondContinue;
    UI::Button m_secondLoad;
    std::unique_ptr<CampaignFrontEndSceneWidget> m_scene;
    Plat::ComboKey m_escape;
    bool m_escapeKnown = false;
    bool m_overFirst = false;
    bool m_overSecond = false;
};
