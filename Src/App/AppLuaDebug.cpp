#include "Src/App/AppLuaDebug.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"

#include <memory>

extern "C" {
#include <lua.h>
}

namespace {

std::unique_ptr<LuaDebugAppLib>& CurrentDebugLib()
{
    static std::unique_ptr<LuaDebugAppLib> library;
    return library;
}

// The flag a bound variable's functions were given as their first upvalue.
bool* BoundFlag(lua_State* state)
{
    if (lua_type(state, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) {
        dbFatalf("LUA -- Invalid LuaBinding Var stack ");
    }
    return static_cast<bool*>(lua_touserdata(state, lua_upvalueindex(1)));
}

int GetBoundFlag(lua_State* state)
{
    const bool* flag = BoundFlag(state);
    lua_pushboolean(state, *flag ? 1 : 0);
    return 1;
}

int SetBoundFlag(lua_State* state)
{
    bool* flag = BoundFlag(state);
    const int type = lua_type(state, -1);
    if (type == LUA_TBOOLEAN) {
        *flag = lua_toboolean(state, -1) != 0;
    } else if (type == LUA_TNUMBER) {
        *flag = lua_tonumber(state, -1) != 0;
    } else {
        luax_error(state, false, "%s", "bound variable set to invalid value");
    }
    return 0;
}

} // namespace

LuaDebugAppLib* LuaDebugAppLib::Create()
{
    Destroy();
    auto library = std::make_unique<LuaDebugAppLib>(CreateKey());
    if (!LuaLibMan::AddLibrary(kName, library.get())) {
        dbTracef("APP -- Lua library '%s' is registered twice", kName);
        return nullptr; // the library goes with `library`
    }
    CurrentDebugLib() = std::move(library);
    return CurrentDebugLib().get();
}

void LuaDebugAppLib::Destroy()
{
    CurrentDebugLib().reset();
}

LuaDebugAppLib* LuaDebugAppLib::Instance()
{
    return CurrentDebugLib().get();
}

bool LuaDebugAppLib::GetDrawNetworkDebugText()
{
    return CurrentDebugLib() && CurrentDebugLib()->GetFlag();
}

LuaDebugAppLib::~LuaDebugAppLib()
{
    LuaLibMan::RemLibrary(kName, this);
}

bool LuaDebugAppLib::Register(LuaConfig& config)
{
    LuaConfig::LuaFunc getter;
    getter.function = &GetBoundFlag;
    getter.upvalueCount = 1;
    getter.upvalues[0] = &m_drawNetworkDebugText;
    LuaConfig::LuaFunc setter = getter;
    setter.function = &SetBoundFlag;
    if (!config.BindVar(kVariableName, getter, setter)) {
        dbTracef("APP -- Unable to bind '%s'", kVariableName);
    }
    return true;
}

bool LuaDebugAppLib::Unregister(LuaConfig& config)
{
    ClearLuaBindingObj(config);
    config.UnbindVar(kVariableName);
    return true;
}
