#pragma once
// The load screen ("AppLoadScreen"), shown while the application loads the
// mod. It starts the mod load one update after it became visible, so that
// it is drawn at least once, and then asks the front end for the post-mod
// forms (step 3). It works through its screen's activate and update
// handlers, which the widget library calls. It shows the legal line
// ("txtLegal", text 1971) over the background "iconBackground".
#include <cstdint>

#include "Engine/Plat/Time.h"
#include "Engine/UI/Widget.h"

#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

class UIFrontEnd;

class AppLoadScreenForm final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "AppLoadScreen";

    // The screen must exist (the front end loads or creates it first); the
    // form binds its handlers to it.
    explicit AppLoadScreenForm(UIFrontEnd& frontEnd);
    // Unbinds the handlers and unloads the screen.
    ~AppLoadScreenForm() override;

    // The screen's activate handler: activation requests the mod load and
    // a cleared back buffer; deactivation switches clearing back on, which
    // the updates had switched off while the screen covered the frame.
    void OnActivate(bool active);
    // The screen's update handler, once a frame while the screen is active.
    void OnUpdate(float dt);

    bool IsModLoadRequested() const { return m_modLoadRequested; }

    // The background's texture: the later one with the option "remove10th"
    // or after 1 November 2014 (local time `now`), else the anniversary one.
    static const char* ChooseBackground(const Plat::DateTime& now);

private:
    UIFrontEnd& m_frontEnd; // owns this form
    UI::TextLabel m_legal;
    UI::ArtLabel m_background;
    bool m_modLoadRequested = false;
    bool m_firstUpdate = true;
};
