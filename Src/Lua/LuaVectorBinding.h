#pragma once
// Points of the world in typed Lua bindings (Engine/Script/LuaTypedBinding.h):
// a table {x =, y =, z =} (or {x, y, z}) of finite numbers within a float's
// range, read with the type text "unknown"; written as a new table
// {x =, y =, z =}.
#include "Engine/Script/LuaTypedBinding.h"
#include "math/Vector3f.h"

struct lua_State;

namespace LuaBinding {

template <>
struct ParmTraits<Math::Vector3f> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(Math::Vector3f& value, lua_State* state, int index);
    static void Push(lua_State* state, const Math::Vector3f& value);
};

} // namespace LuaBinding
