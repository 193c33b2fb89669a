#pragma once
// The game's Lua library "gameobj_game" and the name tables of the
// mission-script state.
//
// The library object is a global registered with LuaLibMan before main runs
// (see RegisterGameObjLuaLibrary); a script state registers it by name.
#include "Engine/Script/LuaLibrary.h"

class LuaConfig;
class World;
class Zarv;

class LLGameObj_Game final : public LuaLibrary {
public:
    static constexpr const char* kName = "gameobj_game";
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;
};

// Registers the libraries of the mission-script state in `config`, in this
// order: "lualib_quon", "luacameralib", "luaanimatorlib", "lib_localizer",
// "Sound", LUALIB_DEBUGGER, "luanisletlib" (a name nobody added to LuaLibMan
// is skipped, traced by the script library), then attaches the game's
// objects to the camera, animator, cinematics and sound libraries (see
// GameLuaLinks). UnregisterZarvLibraries takes the same seven out again and
// detaches the animator, camera, cinematics and sound libraries, in this
// order.
void RegisterZarvLibraries(LuaConfig& config, World* world, void* cameraController);
void UnregisterZarvLibraries(LuaConfig& config);
// The single-name table ("game_misc"), registered and deregistered on its own.
void RegisterGameMiscLibrary(LuaConfig& config);
void UnregisterGameMiscLibrary(LuaConfig& config);

// The game's libraries in the global Lua state (the console's): the
// "Lua Reset" start-up step registers "gameobj_game". In developer mode it
// goes on: "Sound", "simvis", "GameEngine", "game_misc", "lualib_quon" and
// "luacameralib" (names nobody added are skipped, traced by the script
// library), the camera library gets the camera controller and the event
// system, and the mod's rules and AI add their developer functions. The
// unload takes all of it out again. Without a global state both do nothing.
void RegisterGameLuaLibraries(bool developerMode, void* cameraController, Zarv* events);
void UnregisterGameLuaLibraries(bool developerMode);
// The mod's game UI adds its functions to the global Lua state (from the
// "UI" step to its unload); nothing without a global state or a game UI.
void RegisterGameUILua(bool developerMode);
void UnregisterGameUILua(bool developerMode);
