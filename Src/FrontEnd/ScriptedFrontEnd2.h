#pragma once
// The Lua-scripted front end: a script (the value of the option "Init")
// decides what a player would choose in the menus, through its phase
// functions SCRIPT_Before, SCRIPT_Connect, SCRIPT_GameStart and
// SCRIPT_After. When the script says no more games, or anything fails, the
// program quits and the quit code becomes the exit code.
//
// Quit codes: 4 the mod does not load, -2 the script does not load, -4/-5
// SCRIPT_Before fails/returns false, -7 the script set no game up, -16
// SCRIPT_After fails, 0 SCRIPT_After asks for no further game.
#include <cstdint>
#include <memory>
#include <string>

#include "Src/FrontEnd/FrontEnd.h"

class ScriptedFrontEnd2 final : public FrontEnd {
public:
    // Phases (GetPhase).
    enum Phase : int32_t {
        kNone = 0,
        kReady = 1,
        kBefore = 2,
        kConnect = 3,
        kStarted = 4,
        kAfter = 5,
    };

    explicit ScriptedFrontEnd2(std::string scriptPath);
    ~ScriptedFrontEnd2() override;

    bool Begin(int32_t startMode, const void* data) override;
    void End(int32_t reason) override;
    void ShowQuitPopup() override;
    void Update(bool active, float dt) override;

    // The program quits with `code` at the next Update.
    void RequestQuit(int32_t code);
    int32_t GetPhase() const;
    bool IsQuitPending() const;
    int32_t GetExitCode() const;

    struct Data;

private:
    bool Init();
    bool OnBefore();
    bool OnAfter();

    std::unique_ptr<Data> m_data;
};

class ScriptedFrontEnd2Factory final : public FrontEndFactory {
public:
    explicit ScriptedFrontEnd2Factory(const char* scriptName);
    std::unique_ptr<FrontEnd> Create() override;

private:
    std::string m_scriptName;
};
