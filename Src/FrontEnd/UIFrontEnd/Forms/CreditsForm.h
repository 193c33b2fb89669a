#pragma once
// The credits ("Credits", entry 51 of the front end's table): a movie plays
// behind the scrolling credit lines; when the lines are over (or on Escape)
// the screen closes and either the main menu comes back or the finished
// action its opener gave runs (with 1).
//
// Each opening reads "Data:Credits.lua": "movie" (the movie's name,
// "movies:<movie>.lua"), "locStrStart" and "locStrEnd" (the localised lines,
// both ends included). A file that does not load keeps what an earlier one
// gave (before any, no movie and no lines: the screen closes after the
// text widget's end pause). The music playlist stops while the credits run
// and starts again when they close.
//
// The finished action belongs to one showing: it is taken when the credits
// end or close, so a later opening from the main menu returns to the main
// menu and does not run an action left from an earlier ShowCredits.
//
// Loaded with LoadOrCreateScreen: it binds in its constructor. Main thread
// only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/GameObj/GUI/MovieWidget.h"

class CreditsTextWidget;
class LuaConfig;

class CreditsForm final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "Credits";
    static constexpr const char* kCreditsFile = "Data:Credits.lua";
    using FinishedAction = std::function<void(int32_t)>;

    // The screen must exist (the front end loads or creates it first).
    CreditsForm();
    // Unbinds the screen's handlers, closes the movie and unloads the screen.
    ~CreditsForm() override;

    // Gives the front end's credits the action to run when they end and
    // opens them. False (nothing opened) without the menu front end or its
    // credits form.
    static bool ShowCredits(FinishedAction action);

    // What a credits file gives; a key it lacks (or a value that is no
    // whole 32-bit number) keeps the value passed in.
    struct CreditsFile {
        std::string movie; // at most 255 characters are kept
        int32_t firstString = 0;
        int32_t lastString = -1;
    };
    static void ReadCreditsFile(const LuaConfig& config, CreditsFile& values);

    // Reads the credits file, lays out the lines, stops the music and starts
    // the movie (each opening does this).
    void LoadCredits();
    // Closes the credits and runs the finished action, else opens
    // "MainMenu".
    void Finish();
    // The screen's input handler: Escape finishes (consumed).
    bool OnInput(const Plat::InputEvent& event);

    const std::string& GetMovieName() const { return m_file.movie; }
    CreditsTextWidget* GetTextWidget() const { return m_text.get(); }
    bool HasFinishedAction() const { return static_cast<bool>(m_finished); }

private:
    void OnActivate(bool active);
    void OnUpdate(float dt);

    FinishedAction m_finished;
    UI::TextLabel m_titleStyle;
    UI::TextLabel m_subtitleStyle;
    UI::TextLabel m_normalStyle;
    MovieWidget m_movie;
    std::unique_ptr<CreditsTextWidget> m_text;
    CreditsFile m_file; // no movie and no lines until a file gives them
};
