#include "Engine/Script/StaticLuaLibrary.h"

#include "Engine/Debug/Debug.h"

extern "C" {
#include <lua.h>
}

StaticLuaLibrary::StaticLuaLibrary(const char* name, const LuaBinding::StaticBound* table, size_t count)
    : m_name(name), m_table(table), m_count(count)
{
    if (!LuaLibMan::AddLibrary(name, this)) dbTracef("LUA -- Lua library '%s' is registered twice", name ? name : "");
}

StaticLuaLibrary::~StaticLuaLibrary()
{
    LuaLibMan::RemLibrary(m_name, this);
}

bool StaticLuaLibrary::Register(LuaConfig& config)
{
    LuaBinding::StaticBind(config, m_table, m_count);
    return true;
}

bool StaticLuaLibrary::Unregister(LuaConfig& config)
{
    LuaBinding::StaticClear(config, m_table, m_count);
    return true;
}

namespace LuaLibArgs {

void CheckCount(lua_State* state, const char* function, int count)
{
    const int given = lua_gettop(state);
    if (given != count) {
        LuaBinding::Exception::ThrowMessage("Invalid number of arguments in call to '%s': %d expected, %d given",
                                            function, count, given);
    }
}

float GetFloat(lua_State* state, int index, const char* function)
{
    if (!lua_isnumber(state, index)) LuaBinding::Exception::ThrowInvalidParameters(index, "float", function);
    return static_cast<float>(lua_tonumber(state, index));
}

bool GetBool(lua_State* state, int index, const char* function)
{
    switch (lua_type(state, index)) {
    case LUA_TBOOLEAN:
        return lua_toboolean(state, index) != 0;
    case LUA_TNUMBER:
        return lua_tonumber(state, index) != 0;
    default:
        LuaBinding::Exception::ThrowInvalidParameters(index, "bool", function);
    }
}

const char* GetString(lua_State* state, int index, const char* function)
{
    if (!lua_isstring(state, index)) LuaBinding::Exception::ThrowInvalidParameters(index, "const char*", function);
    return lua_tostring(state, index);
}

void PushNumber(lua_State* state, double value)
{
    lua_pushnumber(state, value);
}

void PushBool(lua_State* state, bool value)
{
    lua_pushboolean(state, value ? 1 : 0);
}

void PushStringArray(lua_State* state, const std::vector<std::string>& lines)
{
    lua_createtable(state, static_cast<int>(lines.size()), 0);
    int key = 1;
    for (const std::string& line : lines) {
        lua_pushlstring(state, line.data(), line.size());
        lua_rawseti(state, -2, key++);
    }
}

} // namespace LuaLibArgs
