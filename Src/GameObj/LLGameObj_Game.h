#pragma once
// The game's Lua library "gameobj_game" and the name tables of the
// mission-script state.
//
// The library object is a global registered with LuaLibMan before main runs
// (see RegisterGameObjLuaLibrary); a script state registers it by name.
#include "Engine/Script/LuaLibrary.h"

class LuaConfig;

class LLGameObj_Game final : public LuaLibrary {
public:
    static constexpr const char* kName = "gameobj_game";
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;
};

// Registers the libraries of the mission-script state in `config`, in this
// order: "lualib_quon", "luacameralib", "luaanimatorlib", "lib_localizer",
// "Sound", LUALIB_DEBUGGER, "luanisletlib". A name nobody added to LuaLibMan
// is skipped (the script library traces it). UnregisterZarvLibraries takes
// the same seven out again.
void RegisterZarvLibraries(LuaConfig& config);
void UnregisterZarvLibraries(LuaConfig& config);
// The single-name table ("game_misc"), registered and deregistered on its own.
void RegisterGameMiscLibrary(LuaConfig& config);
void UnregisterGameMiscLibrary(LuaConfig& config);

// The game's libraries in the global Lua state (the console's): the
// "Lua Reset" start-up step registers "gameobj_game", and in developer mode
// "Sound", "simvis", "GameEngine", "game_misc", "lualib_quon" and
// "luacameralib" as well (names nobody added are skipped, traced by the
// script library); its unload takes them out again. Without a global state
// both do nothing.
void RegisterGameLuaLibraries(bool developerMode);
void UnregisterGameLuaLibraries(bool developerMode);
