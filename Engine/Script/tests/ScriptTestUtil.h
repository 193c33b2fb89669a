#pragma once
// Small helpers shared by the script library's tests.
#include <string>

#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"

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
