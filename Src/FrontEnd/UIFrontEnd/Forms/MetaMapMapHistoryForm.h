#pragma once
// A small Flash screen of the campaign map, "MetaMapMapHistory": it shows
// the history of the territory named by the screen's integer custom data
// over the map or the reinforcement screen; "Back" closes it.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include "Engine/UI/SwfWidget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class MetaMapTerritoryHistory final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "MetaMapMapHistory";
    static constexpr const char* kPresence = "Territory History Screen";

    MetaMapTerritoryHistory() = default;
    ~MetaMapTerritoryHistory() override;

    void OnCreate(UI::Screen* screen) override;

private:
    void Enter(const UI::Screen& screen);

    UI::SwfWidget m_swf;
};
