/*
 * Converts between Lua stack values and the simulation's objects. Each Pop finds the world
 * attached to the calling state, reads an id or a group name from the stack and looks the object
 * up in that world; the out parameter is written only on success. Each Push writes the object's
 * id, or nil for null, which the matching Pop reads back as an object or refuses.
 */
#include "Engine/Sim/LuaSimBinding.h"

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"

extern "C" {
#include <lua.h>
}

#include <string>

namespace {

bool PopObjectId(uint32_t& id, lua_State* state, int index)
{
    // Checked by type because Lua's own number conversion also accepts strings such as "12", which
    // must not pass as an id.
    if (lua_type(state, index) != LUA_TNUMBER) return false;
    unsigned int value = 0;
    if (!LuaBinding::ParmTraits<unsigned int>::Pop(value, state, index)) return false;
    id = value;
    return true;
}

bool PopGroupName(std::string& name, lua_State* state, int index)
{
    // Numbers are refused before lua_tolstring, which would turn a number into a string in place
    // on the caller's stack. The explicit length keeps zero bytes inside a name.
    if (lua_type(state, index) != LUA_TSTRING) return false;
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    name.assign(text, length);
    return true;
}

} // namespace

namespace LuaBinding {

bool ParmTraits<Player*>::Pop(Player*& value, lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TNUMBER) return false;
    // Read as a signed int, unlike entity and squad ids, since player ids are signed.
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

bool ParmTraits<Entity*>::Pop(Entity*& value, lua_State* state, int index)
{
    uint32_t id = 0;
    World* world = SimScriptWorld::Find(state);
    // Without a world the id is not even read, and both cases end in the same null check.
    Entity* entity = world && PopObjectId(id, state, index) ? world->GetEntity(id) : nullptr;
    if (entity == nullptr) return false;
    value = entity;
    return true;
}

void ParmTraits<Entity*>::Push(lua_State* state, const Entity* value)
{
    if (value == nullptr)
        lua_pushnil(state);
    else
        lua_pushnumber(state, value->GetID());
}

bool ParmTraits<Squad*>::Pop(Squad*& value, lua_State* state, int index)
{
    uint32_t id = 0;
    World* world = SimScriptWorld::Find(state);
    Squad* squad = world && PopObjectId(id, state, index) ? world->GetSquad(id) : nullptr;
    if (squad == nullptr) return false;
    value = squad;
    return true;
}

void ParmTraits<Squad*>::Push(lua_State* state, const Squad* value)
{
    if (value == nullptr)
        lua_pushnil(state);
    else
        lua_pushnumber(state, value->GetID());
}

bool ParmTraits<EGroup*>::Pop(EGroup*& value, lua_State* state, int index)
{
    std::string name;
    World* world = SimScriptWorld::Find(state);
    if (world == nullptr || !PopGroupName(name, state, index)) return false;
    // An unknown name does not fail the read: Obtain supplies the group.
    value = &world->GetZarv().GetEGroupManager().Obtain(name);
    return true;
}

bool ParmTraits<SGroup*>::Pop(SGroup*& value, lua_State* state, int index)
{
    std::string name;
    World* world = SimScriptWorld::Find(state);
    if (world == nullptr || !PopGroupName(name, state, index)) return false;
    value = &world->GetZarv().GetSGroupManager().Obtain(name);
    return true;
}

} // namespace LuaBinding
