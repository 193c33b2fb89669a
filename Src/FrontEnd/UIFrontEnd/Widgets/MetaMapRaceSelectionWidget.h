#pragma once
// The race models of the campaign race selection screen: one model per army
// of the campaign (model index = army id; "Dummy" for an army not in the
// campaign), of which only the one the player points at is shown, viewed
// through that model's own camera. Confirming the choice sets the model's
// "Screen_Exit" variable so that it plays its exit animation.
//
// Until the first SelectRace every model is shown through a camera path
// that follows no model. Main thread only.
#include "Src/FrontEnd/UIFrontEnd/Widgets/ModelWidget.h"

#include <cstdint>

class MetaMapRaceSelectionWidget : public ModelWidget {
public:
    static constexpr const char* kCameraName = "RaceSelectionCamera";
    static constexpr const char* kDummyModel = "Dummy";

    MetaMapRaceSelectionWidget(UI::Screen* screen, const char* widgetName);
    ~MetaMapRaceSelectionWidget() override;

    void Load() override;
    void Unload() override;

    // Shows only that army's model (restarting its "default" action), its
    // "Screen_Exit" false, through its first camera, in the army's ambient
    // colour.
    void SelectRace(int32_t army);
    void ExitRace(int32_t army);
};
