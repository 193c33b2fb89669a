#pragma once
// The campaign map itself, "MetaMapMapView": the map view widget draws the territories in 3D under the Flash
// sidebar, and everything shown comes from the rules module's campaign
// interface, fetched at each use.
//
// - The player's turn: territories are selected by their buttons (3D or
//   Flash), the sidebar's buttons move the army, or leave the map through
//   the exit protocol (attack, reinforce and inspect zoom in and open the
//   reinforcement screen on top; the map zooms out when it is top-most
//   again).
// - The computer's turn: once a frame while top-most and not zoomed in, one
//   computer action is asked for and shown for the time the campaign gives
//   (attacks with arrows, sounds and the orbital strike pause); Escape skips
//   the showing. An attack on the player zooms in and opens the
//   auto-resolve screen at once.
// - Arrival (integer custom data 1, set by the screens that start a battle
//   or a campaign): the armies play "die", input is locked and the map is
//   redrawn only after kArrivalSeconds; the sidebar events cannot run that
//   step early.
// - The end: when no rival army holds its home territory any more, the end
//   movies and the credits play, the campaign ends and the application
//   restarts into the front end.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

class CampaignInterface;
class MetaMapMapViewWidget;

class MetaMapMapView final : public MetaMapBase {
public:
    static constexpr const char* kScreenName = "MetaMapMapView";
    static constexpr const char* kPresence = "World Map";
    // The arrival step runs this long after entering.
    static constexpr float kArrivalSeconds = 5.0f;
    // The orbital strike holds the computer action on show this long.
    static constexpr float kStrikeSeconds = 3.0f;
    static constexpr int32_t kTerritoryBonusIcons = 3;
    static constexpr int32_t kArmySquadIcons = 16;
    // The platform's input codes the map reacts to.
    static constexpr int32_t kSelectCode = Plat::InputKey::MouseLeft;
    static constexpr int32_t kSkipCode = Plat::InputKey::Escape;

    MetaMapMapView();
    ~MetaMapMapView() override;

    void OnCreate(UI::Screen* screen) override;

    // The orbital strike of an attacking army with the ability "qelar_gun"
    // on the selected territory (player's turn) or the defending one; false
    // when there is none to play. The reinforcement and auto-resolve
    // screens call it.
    bool PlayStrikeEffect();

    MetaMapMapViewWidget* GetMapWidget() const { return m_map.get(); }
    int32_t GetSelectedTerritory() const { return m_selectedTerritory; }
    int32_t GetFocusTerritory() const { return m_focusTerritory; }
    int32_t GetZoomTerritory() const { return m_zoomTerritory; }
    bool IsZoomedIn() const { return m_zoomedIn; }
    bool IsBlackedOut() const { return m_blackedOut; }
    bool IsInputLocked() const { return m_inputLocked; }
    bool IsArrivalWaiting() const { return m_arrivalWait; }
    bool IsSkippingAnimations() const { return m_skipAnimations; }
    float GetActionTimer() const { return m_actionTimer; }
    float GetStrikeTimer() const { return m_strikeTimer; }
    bool IsStrikePending() const { return m_strikePending; }
    const std::vector<int32_t>& GetTerritoryOwners() const { return m_territoryOwners; }

private:
    void OnActivate(bool active);
    void Enter(UI::Screen* screen);
    void FinishEnter();
    void Leave();
    void OnTopMost(bool topMost);
    void OnUpdate(float dt);
    bool OnInput(const Plat::InputEvent& event);
    void OnSidebarEvent();

    bool IsCampaignOver(CampaignInterface& campaign);
    void UpdateComputerTurn(CampaignInterface& campaign, float dt);
    void StartPlayerTurn(CampaignInterface& campaign);
    void ShowComputerResult(CampaignInterface& campaign);

    void RefreshRequisition(CampaignInterface& campaign);
    void RefreshActionButtons(CampaignInterface& campaign);
    void RefreshReinforceButton(CampaignInterface& campaign);
    void RefreshEndTurnButton(CampaignInterface& campaign);
    void RefreshArrows();
    bool HasMovesLeft(CampaignInterface& campaign);

    void ShowStats();
    void ShowTerritoryStats(CampaignInterface& campaign, int32_t territory);
    void ShowArmyStats(CampaignInterface& campaign, int32_t territory);
    void SelectTerritoryByName(const std::string& name);
    void BindTerritoryButtons(UI::Screen* screen, CampaignInterface& campaign);
    void RegisterEnterTutorials(CampaignInterface& campaign);
    // The focus for a tutorial: the first territory of the player's army
    // that passes the test; the focus is left as it is when none does.
    template <class Test>
    void FocusFirstPlayerTerritory(Test test);

    void ZoomIn(int32_t territory);
    void ZoomOut();
    void OnZoomOutDone();
    // The buttons that open a screen over the map for the selected territory.
    void OpenReinforcement(const char* mode);
    void EndTurn();
    void LeaveTo(const char* screen, bool zoomOut);
    void OpenHistory();
    void SetOverlay(int32_t player, int32_t all);

    void PlayCampaignSound(const char* event, int32_t first, int32_t second);
    void PlayAttackSounds(CampaignInterface& campaign, int32_t territory, const char* word);
    void SetAiRace(bool shown);

    void BeginCampaignEnd();
    void OnEndMovieDone();
    void OnCreditsDone();
    void FinishCampaign();

    bool m_blackedOut = false;
    bool m_topMost = false;
    bool m_zoomedIn = false;
    std::vector<int32_t> m_territoryOwners;
    int32_t m_selectedTerritory = -1;
    int32_t m_focusTerritory = -1;
    int32_t m_zoomTerritory = -1;
    float m_actionTimer = 0.0f;
    bool m_strikePending = false;
    float m_strikeTimer = 0.0f;
    UI::SwfWidget m_swf;
    std::vector<std::unique_ptr<UI::Button>> m_territoryButtons;
    std::unique_ptr<MetaMapMapViewWidget> m_map;
    bool m_skipAnimations = false;
    bool m_newTurn = true;
    bool m_inputLocked = false;
    bool m_arrivalWait = false;
    bool m_zoomOutRunning = false;
    UI::Screen* m_screen = nullptr; // the screen manager's; outlives the binding
};
