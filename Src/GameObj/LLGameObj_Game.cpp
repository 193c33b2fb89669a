#include "Src/GameObj/LLGameObj_Game.h"

#include "Engine/Script/LuaConfig.h"

namespace {
// The mission-script state's libraries, in registration order.
const char* const kZarvLibraryNames[] = {
    "lualib_quon", "luacameralib", "luaanimatorlib", "lib_localizer", "Sound", LUALIB_DEBUGGER, "luanisletlib",
};
const char* const kGameMiscLibraryName = "game_misc";
} // namespace

bool LLGameObj_Game::Register(LuaConfig& config)
{
    (void)config;
    return true;
}

bool LLGameObj_Game::Unregister(LuaConfig& config)
{
    ClearLuaBindingObj(config);
    return true;
}

void RegisterZarvLibraries(LuaConfig& config)
{
    for (const char* name : kZarvLibraryNames) {
        config.RegisterLibrary(name);
    }
}

void UnregisterZarvLibraries(LuaConfig& config)
{
    for (const char* name : kZarvLibraryNames) {
        config.DeRegisterLibrary(name);
    }
}

void RegisterGameMiscLibrary(LuaConfig& config)
{
    config.RegisterLibrary(kGameMiscLibraryName);
}

void UnregisterGameMiscLibrary(LuaConfig& config)
{
    config.DeRegisterLibrary(kGameMiscLibraryName);
}
