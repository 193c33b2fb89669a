// The developer library "blueprint": "blueprint_dump()" writes the
// statistics of the loaded visual blueprints (BlueprintManager.h). The
// application's "app" library brings it into its state in developer mode.
#include "Src/Lua/ScriptLibraries.h"

#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Src/Lua/BlueprintManager.h"

bool LuaBlueprintLib::Register(LuaConfig& config)
{
    StoreLuaBindingObj(config, LuaBinding::BindVoidFn(config, "blueprint_dump", BlueprintDump));
    return true;
}

bool LuaBlueprintLib::Unregister(LuaConfig& config)
{
    ClearLuaBindingObj(config);
    return true;
}
