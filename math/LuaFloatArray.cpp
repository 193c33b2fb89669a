/*
 * Copies the leading numbers of a Lua table into a float buffer, leaving the table again however
 * the loop ends.
 */
#include "math/LuaFloatArray.h"

#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"

#include <string>

int32_t ReadLuaFloatArray(LuaConfig& config, const char* name, float* out, int32_t count)
{
    if (name == nullptr || config.GetType(name) != LuaConfig::TypeTable) return 0;
    config.PushTable(name);
    int32_t read = 0;
    while (read < count && out != nullptr) {
        // Lua rows count from 1, so out[0] is filled from key "1".
        const std::string key = std::to_string(read + 1);
        if (!LCGetFloat(config, key.c_str(), out[read])) break;
        ++read;
    }
    config.PopTable();
    return read;
}
