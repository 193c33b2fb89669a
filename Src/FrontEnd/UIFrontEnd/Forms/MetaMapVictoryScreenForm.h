#pragma once
// "MetaMapVictoryScreen" (entry 17 of the front end's table) tells the
// outcome of a campaign battle, fought or auto-resolved, from the
// application's game-end record, and lists what the territory brought: its
// bonus squad, its ability, a rival's stronghold, the race power and the
// war gear awarded (war gear only after a victory, though the count of
// rewards always includes it). Each reward is numbered from 1 in that
// order.
//
// "Continue", Enter or Space leave through the exit animation: to the war
// gear screen when war gear was awarded, else to the game's or the
// campaign's main menu when the campaign says it is over (ending it), or
// back to the map.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>

#include "Engine/Plat/Input.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

class CampaignInterface;

class MetaMapVictoryScreen final : public MetaMapBase {
public:
    static constexpr const char* kScreenName = "MetaMapVictoryScreen";
    static constexpr const char* kPresence = "Post Game Screen";
    static constexpr uint32_t kWonText = 1665000;
    static constexpr uint32_t kLostText = 1665001;
    static constexpr uint32_t kHomeLostText = 3900050;
    static constexpr const char* kWarGearScreen = "MetaMapWarGearSelection";

    MetaMapVictoryScreen();
    ~MetaMapVictoryScreen() override;

    void OnCreate(UI::Screen* screen) override;

    bool IsWarGearAwarded() const { return m_warGearAwarded; }

private:
    void Enter();
    // Sends the rewards and returns how many were listed.
    int32_t ShowRewards(CampaignInterface& campaign, bool won, int32_t winner, int32_t loser, int32_t territory);
    bool OnInput(const Plat::InputEvent& event);
    void Continue();
    void Leave();

    UI::ArtLabel m_background;
    UI::SwfWidget m_swf;
    bool m_warGearAwarded = false;
};
