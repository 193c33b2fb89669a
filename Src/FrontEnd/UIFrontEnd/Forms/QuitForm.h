#pragma once
// The quit question ("QuitPopUp", entry 23 of the front end's table): Yes
// ends the program with exit code 0, No closes the popup.
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class QuitForm final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "QuitPopUp";

    QuitForm();
    ~QuitForm() override;

    void OnCreate(UI::Screen* screen) override;
};
