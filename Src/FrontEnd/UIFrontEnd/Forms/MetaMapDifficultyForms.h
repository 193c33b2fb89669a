#pragma once
// Two small Flash screens of the campaign map:
//
// - "MetaMapSelectDifficultyLevel" (entry 19 of the front end's table) asks
//   for the difficulty of a new campaign. A button plays the movie's exit
//   animation; when the movie reports its end ("OnScreenExitEnd") the screen
//   closes and the completion hears (chosen, level): "Easy" 0, "Normal" 1,
//   "Hard" 2, "Back" not chosen. The completion stays for later showings.
// - "MetaMapMapHistory" (entry 16) shows the history of the territory named
//   by the screen's integer custom data over the map or the reinforcement
//   screen; "Back" closes it.
//
// Registered with the screen manager: each binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/UI/SwfWidget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class MetaMapSelectDifficulty final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "MetaMapSelectDifficultyLevel";
    static constexpr int kEntry = 19;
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

class MetaMapTerritoryHistory final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "MetaMapMapHistory";
    static constexpr int kEntry = 16;
    static constexpr const char* kPresence = "Territory History Screen";

    MetaMapTerritoryHistory() = default;
    ~MetaMapTerritoryHistory() override;

    void OnCreate(UI::Screen* screen) override;

private:
    void Enter(const UI::Screen& screen);

    UI::SwfWidget m_swf;
};

// Stores the completion in the difficulty screen and activates it. False,
// with a "CAMPAIGN SCREEN --" warning, when there is no such screen; the
// completion then runs at once as a "Back" (false, 0), so the caller is
// not left waiting.
bool ShowDifficultyScreen(MetaMapSelectDifficulty::Completion completion);
