#pragma once
// The front end: everything the player sees between games. The application
// owns exactly one front end per device cycle, made by a FrontEndFactory,
// and drives it through Begin, Update, End and ShowQuitPopup.
//
// Two front ends exist: UIFrontEnd (the menus, UIFrontEnd/UIFrontEnd.h) and
// the Lua-scripted ScriptedFrontEnd2 (ScriptedFrontEnd2.h), chosen by the
// option "Init".
//
// Main thread only.
#include <cstdint>
#include <memory>

// Start modes of FrontEnd::Begin.
enum FrontEndStartMode : int32_t {
    FESM_Normal = 1,       // normal start
    FESM_AfterGame = 2,    // a game ended
    FESM_LoadGame = 3,     // load a saved game; data is a ScenarioInfo
    FESM_RestartGame = 4,  // restart the last game
    FESM_Playback = 5,     // play a recorded game; data is its file name (const char*)
    FESM_AfterRestart = 6, // start after the application restarted itself
};

// Reasons of FrontEnd::End.
enum FrontEndEndReason : int32_t {
    FEER_Quit = 0,
    FEER_Play = 1,
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // False when the front end cannot begin (the application then ends the
    // device cycle with exit code 4 at start-up).
    virtual bool Begin(int32_t startMode, const void* data) = 0;
    virtual void End(int32_t reason) = 0;
    virtual void ShowQuitPopup() = 0;
    // Once a frame while no game runs.
    virtual void Update(bool active, float dt) = 0;
    // True, with the code, when the front end has asked to quit with an exit
    // code of its own that no Update has handed on yet (a Begin that failed
    // at start-up leaves it for the application).
    virtual bool GetPendingQuit(int32_t& code) const
    {
        (void)code;
        return false;
    }
    // The process quits with `code` while a game runs (the game has just
    // ended): the exit code it leaves with. By default the quit's own; a
    // front end that asked for the game to be played to its end says that
    // it was not.
    virtual int32_t OnQuitDuringGame(int32_t code) { return code; }
};

class FrontEndFactory {
public:
    virtual ~FrontEndFactory() = default;
    // A new front end, owned by the caller.
    virtual std::unique_ptr<FrontEnd> Create() = 0;
};

// The front end's global sound channel handles (invalid until a front-end
// screen plays something) are kept by the screens that use them.

// The multiplayer menu's button flags: which 0 is "btnDirectHost", which 1
// "btnDirectJoin". Does nothing: no front end makes that menu screen.
void MultiplayerMenuSetButtonFlag(int32_t which, bool flag);
