#pragma once
// The application's Lua library "app": scripts (front-end and game scripts,
// the developer console) load saved games, restart, quit, show and hide the
// cursor, set sound volumes, read the clock and save statistics through it;
// in developer mode also toggle the UI, fix the frame rate, set the
// screenshot format, sleep, and get the developer libraries.
//
// The one instance is made on first use (the start-up step "Lua", which
// registers it with the global script state) and lives until the process
// exits; making it adds it to LuaLibMan under "app", destroying it takes it
// out again. Its functions act on the application object of the moment
// (TellanApp::Instance) and do nothing without one.
//
// Main thread only.
#include "Engine/Script/LuaLibrary.h"

#include <cstddef>

class LuaLibraryApp final : public LuaLibrary {
public:
    static constexpr const char* kName = "app";

    // Where "load" and "loadsp" find saved games by name.
    static constexpr const char* kMultiplayerSaveFolder = "Player:Multiplayer/SaveGames/";
    static constexpr const char* kCampaignSaveFolder = "Campaign:";

    // The libraries registered with the library in developer mode, in
    // registration order.
    static const char* const kDeveloperLibraries[];
    static const size_t kDeveloperLibraryCount;

    // The library, made (and added to LuaLibMan) on the first call.
    static LuaLibraryApp& Instance();

    ~LuaLibraryApp() override;

    // Binds the functions (the developer ones only in developer mode),
    // always registers the statistics library (LUALIB_STATGRAPH) and, in
    // developer mode, the developer libraries; true.
    bool Register(LuaConfig& config) override;
    // Removes the functions and the libraries again; true.
    bool Unregister(LuaConfig& config) override;

    // The test "crash" applies to its argument: a fixed three-character
    // code, so that no ordinary text ends the game.
    static bool IsCrashCode(const char* text);

private:
    LuaLibraryApp();
};
