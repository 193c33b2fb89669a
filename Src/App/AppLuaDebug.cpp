/*
 * Keeps at most one Lua library, which lets scripts reach a native flag as a variable. Create adds
 * it to LuaLibMan and its destructor takes it out again; Register and Unregister bind and unbind
 * the flag in one script state.
 */
#include "Src/App/AppLuaDebug.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"

#include <memory>

namespace {

std::unique_ptr<LuaDebugAppLib>& CurrentDebugLib()
{
    static std::unique_ptr<LuaDebugAppLib> library;
    return library;
}

} // namespace

LuaDebugAppLib* LuaDebugAppLib::Create()
{
    // The old library must leave LuaLibMan first, as the new one is added under the same name.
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
    // Without a library the answer is false.
    return CurrentDebugLib() && CurrentDebugLib()->GetFlag();
}

LuaDebugAppLib::~LuaDebugAppLib()
{
    LuaLibMan::RemLibrary(kName, this);
}

bool LuaDebugAppLib::Register(LuaConfig& config)
{
    // A failed bind is only traced; registration still succeeds.
    if (!LuaBinding::BindVariable(config, kVariableName, &m_drawNetworkDebugText)) {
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
