#pragma once
// "MetaMapAutoResolve" (entry 5 of the front end's table): the map view
// opens it during the computer's turn when an army attacks a territory of
// the player. The sidebar shows both sides, the bonus the territory holds
// and the map's armies and arrows; then the player either
//
// - resolves the battle at once ("Resolve"): the campaign decides it, the
//   outcome goes into the application's game-end record and the victory
//   screen opens over this one; when this screen is top-most again it
//   closes on its next update, or
// - fights it ("Play"): the application's game description becomes a
//   skirmish on the territory's mission against the attacker's computer
//   players, and the game starts. A mission file that names no
//   single-player scenario starts nothing: a message box says so and the
//   screen stays usable.
//
// Both buttons leave through the sidebar's exit animation. Registered with
// the screen manager: it binds in OnCreate and its destructor unbinds and
// unloads its screen. Main thread only.
#include <cstdint>

#include "Engine/UI/SwfWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

class CampaignInterface;
class GameInfo;

class MetaMapAutoResolve final : public MetaMapBase {
public:
    static constexpr const char* kScreenName = "MetaMapAutoResolve";
    static constexpr int32_t kEnterTutorial = 10;
    static constexpr const char* kVictoryScreen = "MetaMapVictoryScreen";

    MetaMapAutoResolve();
    ~MetaMapAutoResolve() override;

    void OnCreate(UI::Screen* screen) override;

    float GetStrikeTimer() const { return m_strikeTimer; }
    bool IsVictoryScreenOpened() const { return m_victoryOpened; }

    // Fills the game description for the battle for the campaign's
    // defending territory. False, with the warning and the description
    // untouched, when its mission file names no single-player scenario.
    static bool FillBattleDescription(CampaignInterface& campaign, GameInfo& info);

private:
    void Enter();
    void RefreshMap(CampaignInterface& campaign);
    void ShowBonus(CampaignInterface& campaign, int32_t defending);
    void Resolve();
    void StartBattle();
    void OnTopMost(bool topMost);
    void OnUpdate(float dt);

    UI::SwfWidget m_swf;
    float m_strikeTimer = 0.0f;
    bool m_victoryOpened = false;
    bool m_closeOnNextUpdate = false;
};
