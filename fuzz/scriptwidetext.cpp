// Texts that mission scripts hand the localisation library "lib_localizer"
// (lua/LuaLocalizer.cpp): the bytes as a plain string, as the text of a
// marked wide-text table and as a number's text, through each kind of
// call. Malformed UTF-8 becomes U+FFFD; a bad value is a script error;
// nothing may crash or throw out of the call.
#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "fuzz/FuzzSupport.h"
#include "Src/Lua/ScriptLibraries.h"

extern "C" {
#include <lua.h>
}

#include <cstddef>
#include <cstdint>

namespace {

// Pushes the bytes as argument: 0 plain, 1 a marked table, 2 a table marked
// with the bytes as its mark.
void PushScriptWideText(lua_State* state, const uint8_t* data, size_t size, int form)
{
    const char* text = reinterpret_cast<const char*>(data);
    if (form == 0) {
        lua_pushlstring(state, text, size);
        return;
    }
    lua_createtable(state, 1, 0);
    lua_createtable(state, 0, 1);
    if (form == 1) {
        lua_pushstring(state, "wstring");
    } else {
        lua_pushlstring(state, text, size);
    }
    lua_setfield(state, -2, "metatype");
    lua_setmetatable(state, -2);
    lua_pushlstring(state, text, size);
    lua_rawseti(state, -2, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const ScriptLibraries libraries;
    LuaConfig config("fuzz");
    config.RegisterLibrary("lib_localizer");
    lua_State* state = config.GetState();
    for (int form = 0; form < 3; ++form) {
        lua_getglobal(state, "Loc_FormatText2");
        lua_pushnumber(state, 100);
        PushScriptWideText(state, data, size, form);
        PushScriptWideText(state, data, size, 0);
        lua_pcall(state, 3, 1, 0);
        lua_settop(state, 0);
        lua_getglobal(state, "Loc_ConvertNumber");
        PushScriptWideText(state, data, size, form);
        lua_pcall(state, 1, 1, 0);
        lua_settop(state, 0);
    }
    config.DeRegisterLibrary("lib_localizer");
    Localizer::ResUnloadAll();
    return 0;
}
