#pragma once
// The screen shown while a game loads ("GameLoadScreen"): a progress bar
// ("loadProgress"), a message line ("txtMessage") and, once loading is
// done, the start button ("btnStart").
//
// The game UI (GameUI) makes the form when loading starts, after loading
// the screen, and activates the screen; it deactivates the screen and
// deletes the form when the game starts. On activation the start button is
// hidden and disabled, the message shows the loading text (string 1861),
// progress is 0 and the platform cursor is hidden. The running game then
// feeds it: progress after every start-up step, the waiting text (string
// 1860) while other machines still load, and the start button when the
// mission waits for the player. The button, Enter or Space (while the
// button is enabled) call the start callback.
//
// This first version has no loading picture, briefing, player lists or
// loading music. Main thread only.
#include "Engine/Loc/LocString.h"
#include "Engine/Plat/Input.h"
#include "Engine/Sound/SoundTypes.h"
#include "Engine/UI/Widget.h"

#include <functional>

namespace UI {
class Screen;
}

class GameLoadScreenForm {
public:
    static constexpr const char* kScreenName = "GameLoadScreen";
    static constexpr uint32_t kLoadingText = 1861;
    static constexpr uint32_t kWaitingText = 1860;

    // Binds the form's widgets and handlers on the screen (not owned; it
    // must be the loaded screen "GameLoadScreen").
    GameLoadScreenForm(UI::Screen* screen, std::function<void()> onStart);
    // Takes the form's handlers off the screen while it is still loaded.
    ~GameLoadScreenForm();
    GameLoadScreenForm(const GameLoadScreenForm&) = delete;
    GameLoadScreenForm& operator=(const GameLoadScreenForm&) = delete;

    // 0 to 1; values outside are clamped.
    void SetLoadProgress(float fraction);
    float GetLoadProgress() const { return m_progressValue; }
    void SetMessage(const LocString& text);
    void ShowLoadingText();
    void ShowWaitingText();
    // Shows and enables the start button, hides progress and message,
    // shows the platform cursor and stops the loading music.
    void ShowStartButton();

private:
    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);
    void OnStartClicked();

    UI::Screen* m_screen;
    std::function<void()> m_onStart;
    UI::WidgetProxy m_progress;
    UI::WidgetProxy m_message;
    UI::Button m_start;
    float m_progressValue = 0.0f;
    se::ChannelHandle m_music;
};
