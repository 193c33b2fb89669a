#pragma once
// A small Flash screen of the campaign map, "MetaMapSelectDifficultyLevel":
// it asks for the difficulty of a new campaign. A button plays the movie's
// exit animation; when the movie reports its end ("OnScreenExitEnd") the
// screen closes and the completion hears (chosen, level): "Easy" 0,
// "Normal" 1, "Hard" 2, "Back" not chosen. The completion stays for later
// showings.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <functional>

#include "Engine/UI/SwfWidget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class MetaMapSelectDifficulty final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "MetaMapSelectDifficultyLevel";
    using Completion = std::function<void(bool chosen, int32_t level)>;

    MetaMapSelectDifficulty() = default;
    ~MetaMapSelectDifficulty() override;

    void OnCreate(UI::Screen* screen) override;
    void SetCompletion(Completion completion) { m_completion = std::move(completion); }

private:
    void Choose(bool chosen, int32_t level);
    void OnExitEnd();

    UI::SwfWidget m_swf;
    Completion m_completion;
    bool m_chosen = false;
    int32_t m_level = 0;
};
// Stores the completion in the difficulty screen and activates it. False,
// with a "CAMPAIGN SCREEN --" warning, when there is no such screen; the
// completion then runs at once as a "Back" (false, 0), so the caller is
// not left waiting.
bool ShowDifficultyScreen(MetaMapSelectDifficulty::Completion completion);
