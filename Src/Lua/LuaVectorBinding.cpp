/*
 * Converts between a Lua table and a Math::Vector3f, one component at a time.
 */
#include "Src/Lua/LuaVectorBinding.h"

#include <cmath>

extern "C" {
#include <lua.h>
}

namespace LuaBinding {

bool ParmTraits<Math::Vector3f>::Pop(Math::Vector3f& value, lua_State* state, int index)
{
    if (!lua_istable(state, index)) return false;
    // Each field read pushes a value, so a relative index is made absolute first: -1 with three
    // values on the stack becomes 3. Pseudo-indices stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(state) + 1;
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    const char* const names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        lua_getfield(state, index, names[i]);
        // The fallback is chosen per component, so {x = 1, 5, 6, 7} reads as (1, 6, 7).
        if (lua_isnil(state, -1)) {
            lua_pop(state, 1);
            lua_rawgeti(state, index, i + 1);
        }
        // Testing the type itself refuses numeric strings such as "5", which lua_tonumber would
        // convert.
        const bool number = lua_type(state, -1) == LUA_TNUMBER;
        const double component = number ? lua_tonumber(state, -1) : 0.0;
        lua_pop(state, 1);
        // Not a number or past a float's range would poison every position
        // computed from it.
        if (!number || !std::isfinite(component) || std::fabs(component) > 3.0e38) return false;
        xyz[i] = static_cast<float>(component);
    }
    value = Math::Vector3f(xyz[0], xyz[1], xyz[2]);
    return true;
}

void ParmTraits<Math::Vector3f>::Push(lua_State* state, const Math::Vector3f& value)
{
    lua_createtable(state, 0, 3);
    lua_pushnumber(state, value.x);
    lua_setfield(state, -2, "x");
    lua_pushnumber(state, value.y);
    lua_setfield(state, -2, "y");
    lua_pushnumber(state, value.z);
    lua_setfield(state, -2, "z");
}

} // namespace LuaBinding
