#pragma once
// Small helpers shared by the script library's tests.
#include <memory>
#include <string>

#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"

extern "C" {
#include <lua.h>
#include <lualib.h>
}

// A script state with the base library open, as the game's scripts see it.
inline std::unique_ptr<LuaConfig> ScriptState()
{
    auto config = std::make_unique<LuaConfig>("script");
    lua_State* L = config->GetState();
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    lua_settop(L, 0);
    return config;
}

// The text of a global, empty when it is not set.
inline std::string Global(const LuaConfig& config, const char* name)
{
    std::string text;
    config.GetString(name, text);
    return text;
}

inline bool LoadText(LuaConfig& config, const std::string& text)
{
    RamStream stream(text.data(), text.size());
    return LuaConfigSave::LoadLua(config, stream);
}

inline std::string SaveText(LuaConfig& config, bool readable, bool positional, bool* ok = nullptr)
{
    RamStream stream;
    const bool saved = LuaConfigSave::SaveLua(config, readable, positional, stream);
    if (ok) *ok = saved;
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}
