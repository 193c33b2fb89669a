/*
 * Keeps a single LuaConfig in a static slot that Initialize fills, GetState lends out by reference
 * and Shutdown empties.
 */
#include "Engine/Script/GlobalLua.h"

#include <memory>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaInternal.h"

extern "C" {
#include <lua.h>
#include <lualib.h>
}

namespace {

// The named singleton's one slot.
std::unique_ptr<LuaConfig>& GlobalState()
{
    // Built on first use, so the slot exists however early a caller reaches it.
    static std::unique_ptr<LuaConfig> state;
    return state;
}

} // namespace

void GlobalLua::Initialize()
{
    std::unique_ptr<LuaConfig>& slot = GlobalState();
    if (slot) return;
    auto config = std::make_unique<LuaConfig>("global");
    std::string error;
    lua_pushstring(config->GetState(), "");
    if (!LuaScript::ProtectedCall(config->GetState(), luaopen_base, 1, 0, error))
        dbFatalf("LUA -- cannot open the base library: %s", error.c_str());
    // Stored only once the base library is open; until then IsInitialized still returns false.
    slot = std::move(config);
}

bool GlobalLua::IsInitialized()
{
    return GlobalState() != nullptr;
}

LuaConfig& GlobalLua::GetState()
{
    std::unique_ptr<LuaConfig>& slot = GlobalState();
    if (!slot) dbFatalf("LUA -- the global script state is used before GlobalLua::Initialize");
    return *slot;
}

void GlobalLua::Shutdown()
{
    // Harmless on an empty slot; references from GetState dangle afterwards, and Initialize may
    // then build a fresh state.
    GlobalState().reset();
}
