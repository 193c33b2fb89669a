#pragma once
// The simulation's types in typed Lua bindings (LuaTypedBinding.h).
//
// A script names a player by its simulation id (a whole number). The reader
// finds that player in the world attached to the calling state
// (SimScriptWorld): a number that names no player of that world, a state
// without a world, nil and every other value fail the read with the type
// text "unknown", so a bound function never sees a null or stale player.
// The writer pushes the player's id (nil for none).
//
// A world's mission-script state (Zarv::GetState) is attached to its world
// for the world's life; the game attaches the global state to the running
// world while a game runs.
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"

class Player;
class World;
struct lua_State;

class SimScriptWorld {
public:
    // The world the players of config's scripts belong to (null detaches).
    // The world must outlive the attachment.
    static void Attach(LuaConfig& config, World* world);
    static void Detach(LuaConfig& config) { Attach(config, nullptr); }
    // The world of the state (or of the coroutine's state), or null.
    static World* Find(lua_State* state);
};

namespace LuaBinding {

template <>
struct ParmTraits<Player*> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(Player*& value, lua_State* state, int index);
    static void Push(lua_State* state, const Player* value);
};

} // namespace LuaBinding
