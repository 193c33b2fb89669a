// The library "GameEngine": raw Lua functions that read their optional
// arguments from the stack themselves.
#include "lua/ScriptLibraries.h"

#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"

#include <lua.h>

#include <cmath>
#include <iterator>

namespace {

// The fog distances "fog_toggle" switched off, to be put back (0, 0: none
// kept). Kept for the whole run, across games.
struct KeptFog {
    float start = 0.0f;
    float end = 0.0f;
};

KeptFog& TheKeptFog()
{
    static KeptFog s_fog;
    return s_fog;
}

// Null without a holder or a render terrain; the console functions then do nothing.
Terrain* ConsoleTerrain()
{
    TerrainHolder* holder = TerrainHolder::Instance();
    return holder ? holder->GetRenderTerrain() : nullptr;
}

// A number as argument 1 sets the switch (non-zero: on); anything else
// flips it.
bool WantedSwitch(lua_State* state, bool current)
{
    // Called with 0 it gives off, with 2 on. Without an argument, or with a boolean, it flips the
    // current state, since a boolean is no number to Lua; a numeric string such as "0" does count
    // as one.
    return lua_isnumber(state, 1) ? lua_tonumber(state, 1) != 0 : !current;
}

// To the calling script's output, as Lua's own print does it.
void PrintLine(lua_State* state, const char* text)
{
    lua_getglobal(state, "print");
    // A script can set the global print to something else; the looked-up value is popped so the
    // stack stays balanced.
    if (!lua_isfunction(state, -1)) {
        lua_pop(state, 1);
        return;
    }
    lua_pushstring(state, text);
    // The call consumes the function and its argument; a failure leaves one error message, which
    // is popped, so the error never reaches the caller.
    if (lua_pcall(state, 1, 0, 0) != 0) lua_pop(state, 1);
}

int DecalToggle(lua_State* state)
{
    if (Terrain* terrain = ConsoleTerrain())
        terrain->SetDecalsVisible(WantedSwitch(state, terrain->AreDecalsVisible()));
    return 0;
}

int DetailToggle(lua_State* state)
{
    if (Terrain* terrain = ConsoleTerrain()) terrain->SetDetailEnabled(WantedSwitch(state, terrain->IsDetailEnabled()));
    return 0;
}

int TerrainLodToggle(lua_State* state)
{
    if (Terrain* terrain = ConsoleTerrain()) terrain->SetLodEnabled(WantedSwitch(state, terrain->IsLodEnabled()));
    return 0;
}

int TerrainLodDistance(lua_State* state)
{
    // Both numbers are required; otherwise the usage line is printed and the terrain keeps its
    // distances.
    if (!lua_isnumber(state, 1) || !lua_isnumber(state, 2)) {
        PrintLine(state, "terrlod_dist( minDist, levelWidth )");
        return 0;
    }
    if (Terrain* terrain = ConsoleTerrain()) {
        terrain->SetLodDistance(static_cast<float>(lua_tonumber(state, 1)), static_cast<float>(lua_tonumber(state, 2)));
    }
    return 0;
}

int FogToggle(lua_State* state)
{
    Terrain* terrain = ConsoleTerrain();
    if (!terrain) return 0;
    const float start = terrain->GetFogStart();
    const float end = terrain->GetFogEnd();
    // Fog counts as on when start and end differ and end is not zero: 20 and 100 are on, 50 and 50
    // are off.
    const bool on = std::fabs(start - end) > 0.0f && end != 0.0f;
    const bool wanted = WantedSwitch(state, on);
    KeptFog& kept = TheKeptFog();
    if (on && !wanted) {
        // Both distances are saved before end is zeroed, since that alone makes the fog read as
        // off. From 20 and 100, switching off keeps that pair and leaves the terrain at 20 and 0;
        // switching on puts back 20 and 100.
        kept.start = start;
        kept.end = end;
        terrain->SetFogEnd(0.0f);
    } else if (!on && wanted && (kept.start != 0.0f || kept.end != 0.0f)) {
        // Reached only with a kept pair; without one, a request to switch on changes nothing.
        terrain->SetFogStart(kept.start);
        terrain->SetFogEnd(kept.end);
        // The pair is used up, so a later switch-on needs a new switch-off through this function
        // first.
        kept = KeptFog{};
    }
    return 0;
}

// Register and Unregister share this table, so exactly the names that were bound are cleared.
const LuaBinding::StaticBound kGameEngineTable[] = {
    {"decal_toggle", &DecalToggle},        {"fog_toggle", &FogToggle},
    {"detail_toggle", &DetailToggle},      {"terrlod_toggle", &TerrainLodToggle},
    {"terrlod_dist", &TerrainLodDistance},
};

} // namespace

bool LuaGameEngine::Register(LuaConfig& config)
{
    LuaBinding::StaticBind(config, kGameEngineTable, std::size(kGameEngineTable));
    return true;
}

bool LuaGameEngine::Unregister(LuaConfig& config)
{
    // The bound functions go first, then the base class clears the state's binding object.
    LuaBinding::StaticClear(config, kGameEngineTable, std::size(kGameEngineTable));
    return NamedScriptLibrary::Unregister(config);
}
