// The library "GameEngine": the developer console's switches and dumps of
// the rendering engine. Raw Lua functions that read their optional
// arguments from the stack themselves, return nothing and raise no errors.
//
// Terrain switches act on the render terrain of the terrain holder and do
// nothing without one. The x-ray and rainbow views override every draw
// with a shader of their own (device control 27) and switch the device's
// debug views (controls 29 and 30); they save the render states they
// change and put them back when switched off.
#include "Src/Lua/ScriptLibraries.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"

#include <lua.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>

namespace {

// The device's debug override controls.
constexpr int32_t kControlOverrideShader = 27; // the shader, null ends it
constexpr int32_t kControlDebugViewA = 29;     // 1 on, 0 off
constexpr int32_t kControlDebugViewB = 30;

constexpr int32_t kDepthAlways = 7;
constexpr int32_t kFillWireframe = 1;
constexpr int32_t kFillSolid = 0;
constexpr uint32_t kXrayColour = 0xFF404040; // opaque grey
constexpr int32_t kRainbowFilter = 5;
constexpr const char* kRainbowTexture = "DATA:Art\\rainbow.dds";

// What the console switched, kept for the whole run (across games); the
// shaders live from a view's first switching on until the library leaves
// the global state.
struct EngineViews {
    // The fog distances "fog_toggle" switched off, to be put back (0, 0:
    // none kept).
    float keptFogStart = 0.0f;
    float keptFogEnd = 0.0f;

    vx::Shader* xrayShader = nullptr;
    bool xrayOn = false;
    bool xrayStatesRead = false;
    bool xrayFog = false;
    bool xrayDepthWrite = false;
    int32_t xrayDepthFunc = 0;

    vx::Shader* rainbowShader = nullptr;
    // The rainbow picture, taken from its texture resource for the shader,
    // whose nodes do not own their textures: released with the shader.
    vx::Texture* rainbowTexture = nullptr;
    bool rainbowOn = false;
    bool rainbowStatesRead = false;
    bool rainbowFog = false;
};

EngineViews& Views()
{
    static EngineViews s_views;
    return s_views;
}

Terrain* ConsoleTerrain()
{
    TerrainHolder* holder = TerrainHolder::Instance();
    return holder ? holder->GetRenderTerrain() : nullptr;
}

// A number as argument 1 sets the switch (non-zero: on); anything else
// flips it.
bool WantedSwitch(lua_State* state, bool current)
{
    return lua_isnumber(state, 1) ? lua_tonumber(state, 1) != 0 : !current;
}

// To the calling script's output, as Lua's own print does it.
void PrintLine(lua_State* state, const char* text)
{
    lua_getglobal(state, "print");
    if (!lua_isfunction(state, -1)) {
        lua_pop(state, 1);
        return;
    }
    lua_pushstring(state, text);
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
    if (!lua_isnumber(state, 1) || !lua_isnumber(state, 2)) {
        PrintLine(state, "terrlod_dist( minDist, levelWidth )");
        return 0;
    }
    if (Terrain* terrain = ConsoleTerrain()) {
        terrain->SetLodDistance(static_cast<float>(lua_tonumber(state, 1)), static_cast<float>(lua_tonumber(state, 2)));
    }
    return 0;
}

// Fog counts as on while start and end differ and end is not 0. Off keeps
// both and sets end 0; on puts a kept pair back (nothing without one).
int FogToggle(lua_State* state)
{
    Terrain* terrain = ConsoleTerrain();
    if (!terrain) return 0;
    const float start = terrain->GetFogStart();
    const float end = terrain->GetFogEnd();
    const bool on = std::fabs(start - end) > 0.0f && end != 0.0f;
    const bool wanted = WantedSwitch(state, on);
    EngineViews& views = Views();
    if (on && !wanted) {
        views.keptFogStart = start;
        views.keptFogEnd = end;
        terrain->SetFogEnd(0.0f);
    } else if (!on && wanted && (views.keptFogStart != 0.0f || views.keptFogEnd != 0.0f)) {
        terrain->SetFogStart(views.keptFogStart);
        terrain->SetFogEnd(views.keptFogEnd);
        views.keptFogStart = 0.0f;
        views.keptFogEnd = 0.0f;
    }
    return 0;
}

int ToggleWireframe(lua_State*)
{
    vxSetFillMode(vxGetFillMode() == kFillWireframe ? kFillSolid : kFillWireframe);
    return 0;
}

void ReadXrayStates(EngineViews& views)
{
    views.xrayFog = vxIsFogEnabled();
    views.xrayDepthWrite = vxGetDepthWrite();
    views.xrayDepthFunc = vxGetDepthFunc();
}

vx::Shader* MakeXrayShader()
{
    vx::Shader* shader = vxCreateShader();
    if (!shader) return nullptr;
    vx::ShaderNode* colour = shader->CreateNode(vx::NODE_COLOUR);
    shader->SetColourSource(colour, vx::COLOUR_CONSTANT);
    shader->SetConstantColour(colour, kXrayColour);
    shader->SetRoot(colour);
    shader->SetBlendFactors(vx::Blend_One, vx::Blend_One);
    return shader;
}

void XrayOff(const EngineViews& views)
{
    vxControl(kControlDebugViewB, reinterpret_cast<void*>(intptr_t{0}));
    vxControl(kControlDebugViewA, reinterpret_cast<void*>(intptr_t{0}));
    vxControl(kControlOverrideShader, nullptr);
    vxSetDepthFunc(views.xrayDepthFunc);
    vxSetDepthWrite(views.xrayDepthWrite);
    vxEnableFog(views.xrayFog);
}

int ToggleXray(lua_State*)
{
    EngineViews& views = Views();
    if (!views.xrayStatesRead) {
        ReadXrayStates(views);
        views.xrayStatesRead = true;
    }
    views.xrayOn = !views.xrayOn;
    if (!views.xrayOn) {
        XrayOff(views);
        return 0;
    }
    if (!views.xrayShader) views.xrayShader = MakeXrayShader();
    ReadXrayStates(views);
    vxControl(kControlOverrideShader, views.xrayShader);
    vxSetDepthFunc(kDepthAlways);
    vxSetDepthWrite(false);
    vxControl(kControlDebugViewA, reinterpret_cast<void*>(intptr_t{1}));
    vxEnableFog(false);
    vxControl(kControlDebugViewB, reinterpret_cast<void*>(intptr_t{1}));
    return 0;
}

// The shader draws the rainbow picture; a picture that cannot be loaded
// leaves its texture node empty (traced), so the view still switches.
vx::Shader* MakeRainbowShader(EngineViews& views)
{
    vx::Shader* shader = vxCreateShader();
    if (!shader) return nullptr;
    std::unique_ptr<Texture> texture = Texture::LoadFromFile(kRainbowTexture, false);
    vx::Texture* picture = texture ? texture->GetDeviceTexture() : nullptr;
    if (!picture) dbTracef("GameEngine -- Could not load %s", kRainbowTexture);
    vx::ShaderNode* node = shader->CreateNode(vx::NODE_TEXTURE);
    shader->SetTexture(node, picture);
    shader->SetFilter(node, kRainbowFilter);
    shader->SetRoot(node);
    shader->SetBlendFactors(vx::Blend_One, vx::Blend_Zero);
    // The picture stays with the shader when its resource goes.
    if (texture) texture->SetDeviceTexture(nullptr, false);
    views.rainbowTexture = picture;
    return shader;
}

void RainbowOff(const EngineViews& views)
{
    vxControl(kControlDebugViewB, reinterpret_cast<void*>(intptr_t{0}));
    vxControl(kControlOverrideShader, nullptr);
    vxEnableFog(views.rainbowFog);
}

int ToggleRainbow(lua_State*)
{
    EngineViews& views = Views();
    if (!views.rainbowStatesRead) {
        views.rainbowFog = vxIsFogEnabled();
        views.rainbowStatesRead = true;
    }
    views.rainbowOn = !views.rainbowOn;
    if (!views.rainbowOn) {
        RainbowOff(views);
        return 0;
    }
    if (!views.rainbowShader) views.rainbowShader = MakeRainbowShader(views);
    views.rainbowFog = vxIsFogEnabled();
    vxEnableFog(false);
    vxControl(kControlOverrideShader, views.rainbowShader);
    vxControl(kControlDebugViewB, reinterpret_cast<void*>(intptr_t{1}));
    return 0;
}

int DynamicDecalDump(lua_State*)
{
    if (Terrain* terrain = ConsoleTerrain()) terrain->DumpDynamicDecals();
    return 0;
}

int StaticDecalDump(lua_State*)
{
    if (Terrain* terrain = ConsoleTerrain()) terrain->DumpStaticDecals();
    return 0;
}

int EffectsDump(lua_State*)
{
    if (FXManager* effects = FXManager::Instance()) effects->DumpStatistics();
    return 0;
}

const LuaBinding::StaticBound kGameEngineTable[] = {
    {"decal_toggle", &DecalToggle},
    {"fog_toggle", &FogToggle},
    {"detail_toggle", &DetailToggle},
    {"terrlod_toggle", &TerrainLodToggle},
    {"terrlod_dist", &TerrainLodDistance},
    {"render_togglewireframe", &ToggleWireframe},
    {"render_togglexray", &ToggleXray},
    {"render_togglerainbow", &ToggleRainbow},
    {"dynamicdecal_dump", &DynamicDecalDump},
    {"staticdecal_dump", &StaticDecalDump},
    {"fx_dump", &EffectsDump},
};

} // namespace

bool LuaGameEngine::Register(LuaConfig& config)
{
    LuaBinding::StaticBind(config, kGameEngineTable, std::size(kGameEngineTable));
    return true;
}

bool LuaGameEngine::Unregister(LuaConfig& config)
{
    LuaBinding::StaticClear(config, kGameEngineTable, std::size(kGameEngineTable));
    // A view still on would leave the device drawing with a shader about to
    // be deleted: it is switched off first, its states put back, so the
    // next toggle switches it on again.
    EngineViews& views = Views();
    if (views.xrayOn) {
        XrayOff(views);
        views.xrayOn = false;
    }
    if (views.rainbowOn) {
        RainbowOff(views);
        views.rainbowOn = false;
    }
    if (views.xrayShader) views.xrayShader->Release();
    if (views.rainbowShader) views.rainbowShader->Release();
    if (views.rainbowTexture) views.rainbowTexture->Release();
    views.xrayShader = nullptr;
    views.rainbowShader = nullptr;
    views.rainbowTexture = nullptr;
    return NamedScriptLibrary::Unregister(config);
}
