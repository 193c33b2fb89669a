#pragma once
// The expansion's campaign forms. The expansion tells its story from two
// sides, each a campaign of its own ("tolm_order" the first side,
// "tolm_disorder" the second), and offers three screens in place of the
// campaign list:
//
// - the campaign menu ("TOLMCampaignMenu", entry 2 of the front end's
//   table): a 3D scene of both sides, a button per side and, for the side
//   picked, its start, continue and load buttons. Picking a side that has
//   progress makes that progress current and shows its buttons; picking one
//   without progress begins it: the intro screen plays, then its first
//   mission starts. The difficulty is stored in the profile
//   ("sp_difficulty") as soon as it changes;
// - the intro screen ("TOLMCampaignMovie", entry 3): the campaign's text
//   and icon over its intro movie; when the movie ends, cannot start, or
//   Escape is pressed, the mission set up for it starts;
// - the mission popup ("TolmCampaignMenuPopup", entry 4): campaign, mission
//   and difficulty lists over the menu.
//
// All three end in the campaign menu's StartCampaignMission. Registered
// with the screen manager: each binds in OnCreate and its destructor
// unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class Campaign;
class CampaignFrontEndSceneWidget;
class MovieWidget;

// What the forms ask of the campaign menu (CampaignMenuForm.h), one
// function each. The forms call the campaign menu's own unless a test set
// its replacement; an empty member keeps the campaign menu's.
struct TolmCampaignCalls {
    std::function<void(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty)> startMission;
    std::function<const Campaign*(int32_t campaignIndex)> savePreferences;
    std::function<void(int32_t campaignIndex)> selectState;
    std::function<void(const Campaign& campaign)> unlockAll;
};
// Process-wide; the default (empty) set restores the campaign menu's.
void SetTolmCampaignCalls(TolmCampaignCalls calls);

class TolmCampaignMenuForm final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "TOLMCampaignMenu";
    static constexpr const char* kFirstCampaign = "tolm_order";
    static constexpr const char* kSecondCampaign = "tolm_disorder";
    static constexpr const char* kDifficultyKey = "sp_difficulty";
    // The notice that a side's progress could not be begun.
    static constexpr uint32_t kNoProgressTitle = 23150;
    static constexpr uint32_t kNoProgressMessage = 23151;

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

class TolmCampaignMovieForm final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "TOLMCampaignMovie";
    // Its entry in the front end's table.
    static constexpr int kEntry = 3;
    static constexpr const char* kIconFolder = "DATA:Art/UI/Textures/";

    TolmCampaignMovieForm();
    ~TolmCampaignMovieForm() override;

    void OnCreate(UI::Screen* screen) override;

    // The mission the screen starts, and the campaign's intro text, icon
    // and movie. A campaign index that names no campaign keeps the three
    // numbers and shows no text, icon or movie.
    void Setup(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty);
    // Stops the movie (its finished callback does not run), closes every
    // screen and starts the mission set up.
    void Finish();
    // Escape finishes (consumed).
    bool OnInput(const Plat::InputEvent& event);

    bool IsPlaying() const { return m_playing; }
    const std::string& GetMovieName() const { return m_movieName; }

private:
    void OnActivate(bool active);
    void OnUpdate();

    std::unique_ptr<MovieWidget> m_movie;
    UI::ArtLabel m_icon;
    UI::TextLabel m_text;
    bool m_playing = false;
    int32_t m_campaign = 0;
    int32_t m_mission = 0;
    int32_t m_difficulty = 0;
    std::string m_movieName;
    Plat::ComboKey m_escape;
    bool m_escapeKnown = false;
};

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
