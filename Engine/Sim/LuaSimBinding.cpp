#include "Engine/Sim/LuaSimBinding.h"

#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"

extern "C" {
#include <lua.h>
}

namespace {
// The registry key of a state's world (its address, as light userdata).
const char s_worldKey = 0;
} // namespace

void SimScriptWorld::Attach(LuaConfig& config, World* world)
{
    lua_State* L = config.GetState();
    lua_pushlightuserdata(L, const_cast<char*>(&s_worldKey));
    if (world != nullptr)
        lua_pushlightuserdata(L, world);
    else
        lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

World* SimScriptWorld::Find(lua_State* state)
{
    if (state == nullptr) return nullptr;
    lua_pushlightuserdata(state, const_cast<char*>(&s_worldKey));
    lua_rawget(state, LUA_REGISTRYINDEX); // coroutines share the registry
    World* world = static_cast<World*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return world;
}

namespace LuaBinding {

bool ParmTraits<Player*>::Pop(Player*& value, lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TNUMBER) return false;
    int id = 0;
    if (!ParmTraits<int>::Pop(id, state, index)) return false;
    World* world = SimScriptWorld::Find(state);
    Player* player = world ? world->GetPlayerFromID(id) : nullptr;
    if (player == nullptr) return false;
    value = player;
    return true;
}

void ParmTraits<Player*>::Push(lua_State* state, const Player* value)
{
    if (value == nullptr)
        lua_pushnil(state);
    else
        lua_pushnumber(state, value->GetID());
}

} // namespace LuaBinding
