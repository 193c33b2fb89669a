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
// The other simulation types, read in the same world:
//   Entity*, Squad*   its id, a whole number naming an object the world has;
//                     written as the id (nil for none)
//   EGroup*, SGroup*  a mission-script group by its name (a string): the
//                     world's group of that name, made empty when there is
//                     none yet (scripts name the groups a function fills)
// All of them read with the type text "unknown".
//
// A world's mission-script state (Zarv::GetState) is attached to its world
// for the world's life; the game attaches the global state to the running
// world while a game runs.
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"

class EGroup;
class Entity;
class Player;
class SGroup;
class Squad;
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

template <>
struct ParmTraits<Entity*> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(Entity*& value, lua_State* state, int index);
    static void Push(lua_State* state, const Entity* value);
};

template <>
struct ParmTraits<Squad*> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(Squad*& value, lua_State* state, int index);
    static void Push(lua_State* state, const Squad* value);
};

template <>
struct ParmTraits<EGroup*> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(EGroup*& value, lua_State* state, int index);
};

template <>
struct ParmTraits<SGroup*> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(SGroup*& value, lua_State* state, int index);
};

} // namespace LuaBinding
