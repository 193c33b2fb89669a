#include "Engine/Sim/LuaSimBinding.h"

#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"

extern "C" {
#include <lua.h>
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
