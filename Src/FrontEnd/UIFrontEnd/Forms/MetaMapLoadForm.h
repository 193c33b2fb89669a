#pragma once
// The campaign map's load screen, "MetaMapLoad": it is shown whenever the
// campaign map is entered. It is drawn once, then loads every campaign
// screen, closes itself and opens the first screen: the campaign main menu
// without a campaign, the map when the campaign goes on there, else the
// outcome of the battle just played (the territory's nugget first when the
// player won one meant for the winner, then the victory screen).
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>

#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class MetaMapLoad final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "MetaMapLoad";
    static constexpr uint32_t kLegalText = 1971;

    MetaMapLoad() = default;
    ~MetaMapLoad() override;

    void OnCreate(UI::Screen* screen) override;

    // The campaign screens loaded before the first one opens, in order.
    static const char* const kCampaignScreens[13];
    // The updates since the screen was last activated (program-wide).
    static int32_t GetUpdateCount();

private:
    void OnUpdate();
    static void OpenFirstScreen();

    UI::TextLabel m_legal;
};
