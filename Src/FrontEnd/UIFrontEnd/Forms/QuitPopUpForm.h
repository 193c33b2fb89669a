#pragma once
// The quit question ("QuitPopUp", entry 23 of the front end's table): Yes
// (or Enter) ends the program with exit code 0, No (or Escape) closes the
// popup. Registered with the screen manager (CreateScreen), it binds in
// OnCreate and puts a random thought line into "txtThoughtQuit" then, so
// the line changes once per creation of the screen, not per opening.
#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class QuitForm final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "QuitPopUp";

    QuitForm();
    // Unbinds the screen's handlers and unloads it.
    ~QuitForm() override;

    void OnCreate(UI::Screen* screen) override;
    // The screen's input handler: true when it used the event.
    bool OnInput(const Plat::InputEvent& event);

private:
    void OnYes();
    void OnNo();

    UI::Button m_yes;
    UI::Button m_no;
};
