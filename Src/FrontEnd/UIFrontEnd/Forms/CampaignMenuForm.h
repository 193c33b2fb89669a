#pragma once
// The campaign menu ("CampaignMenu", entry 1 of the front end's table): the
// single-player screen on which the player picks one of the active mod's
// campaigns, sees its unlocked missions, picks a difficulty and starts a
// mission, starts or continues the campaign at its current mission, opens
// the load popup or goes back to the main menu.
//
// Lists: the campaign list holds one row per campaign (row = campaign
// index); the mission list one row per unlocked mission, named by the
// mission's scenario file; the difficulty list three rows whose data is the
// difficulty. Every change of the campaign selection makes that campaign's
// progress state current, so the missions shown and started are always the
// selected campaign's. Which of the start and continue buttons shows is
// decided when the menu opens.
//
// Profile: "last_campaign" of "player_preferences" (the campaign's key)
// chooses the campaign the menu opens on (the first when it is missing or
// names another mod's); the top-level "sp_difficulty" becomes the game
// description's difficulty when it is not negative. Both are written back
// when the menu closes, the difficulty from the game description (a
// difficulty chosen without starting a mission is not kept). A stored
// difficulty outside the three rows selects the nearest row.
//
// A campaign whose progress state can be neither found nor created shows a
// notice and leaves the menu usable without a current state (no missions
// listed) instead of stopping the program.
//
// The 3D background ("sceneBackground") is the front end's main scene,
// attached while the menu shows. The load button opens the load popup by its
// screen name.
//
// Registered with the screen manager: binds in OnCreate; the destructor
// unbinds and unloads "CampaignMenu". Main thread only.
#include <cstdint>
#include <memory>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class Campaign;
class FrontEndSceneWidget;

class CampaignMenuForm final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "CampaignMenu";
    // The entry of the front end's table of forms.
    // Localised texts: the difficulty names and their tool tips.
    static constexpr uint32_t kDifficultyText = 2600;
    static constexpr uint32_t kDifficultyTooltipText = 1690;
    static constexpr int32_t kDifficultyCount = 3;
    // The notice of a campaign progress state that cannot be created.
    static constexpr uint32_t kStateFailedTitle = 1820;
    static constexpr uint32_t kStateFailedMessage = 23160;

    CampaignMenuForm();
    // Unbinds the screen's handlers and unloads it.
    ~CampaignMenuForm() override;

    void OnCreate(UI::Screen* screen) override;

    // The tool-tip text of a difficulty; 0 for none.
    static uint32_t DifficultyTooltip(int32_t difficulty);
    // The difficulty row a stored difficulty selects: the nearest of the
    // three.
    static int32_t DifficultyRow(int32_t difficulty);
    // The three difficulty items (each item's data the difficulty itself,
    // with its name and tool tip), the nearest to `difficulty` selected.
    // The expansion's campaign menus show the same list.
    static void FillDifficulties(UI::TextComboBox& list, int32_t difficulty);
    // The campaign's missions that its current progress has unlocked, each
    // named by its scenario file, the progress's current one selected.
    static void FillMissions(UI::TextListBox& list, int32_t campaignIndex);

private:
    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);
    void FillCampaignList();
    void FillMissionList(int32_t campaignIndex);
    void FillDifficultyList();
    // The campaign row the profile names (0 when none), and the profile's
    // difficulty into the game description.
    int32_t ReadPreferences();
    void StartMissionItem(int32_t item);
    void StartAtCurrentMission();
    static void BackToMainMenu();

    UI::TextListBox m_missions;
    UI::TextComboBox m_campaigns;
    UI::TextComboBox m_difficulty;
    UI::Button m_back;
    UI::Button m_start;
    UI::Button m_loadSaved;
    UI::Button m_cheat;
    UI::ArtLabel m_logo;
    UI::TextLabel m_thought;
    UI::Button m_startCampaign;
    UI::Button m_continueCampaign;
    Plat::ComboKey m_escape;
    bool m_escapeKnown = false;
    std::unique_ptr<FrontEndSceneWidget> m_scene;
};

// The one road from a campaign mission to a running battle: fills the
// application's game description from the mission's scenario (a
// single-player mission, not a campaign-map battle) with the difficulty and
// closes the front end's screens; then a mission flagged "skip_briefing"
// asks the application for the game start, any other opens the briefing
// screen on it. False, with a trace line and nothing changed, when the
// campaign, the mission or its scenario is not there.
bool StartCampaignMission(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty);

// Stores the campaign in the current profile ("last_campaign" of its
// "player_preferences", the campaign's key) and the game description's
// difficulty ("sp_difficulty"). The campaign, or null (nothing stored) when
// the index names none.
const Campaign* SaveCampaignPreferences(int32_t campaignIndex);

// Makes the campaign's progress state (named by the campaign's display
// name; created when there is none) current. Nothing for an index of no
// campaign. False when the state can be neither found nor created: the
// notice shows and no state is current.
bool SelectCampaignState(int32_t campaignIndex);

// Unlocks every mission of the campaign in its progress state (created
// when there is none) and leaves the state that was current current again.
// False, with the notice and no state changed, when the state can be
// neither found nor created.
bool UnlockAllCampaignMissions(const Campaign& campaign);
