// The library "simvis": the developer console's and the scripts' switches
// of the simulation visuals' render handlers, found by name in SimVis.
// Raw Lua functions that read their optional arguments from the stack.
#include "Cross/FX/FXManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
#include "Simulation/CameraManager.h"
#include "Src/Lua/ScriptLibraries.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/DebugHandlers.h"
#include "simvis/EffectHandlers.h"
#include "simvis/ObjectHandlers.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisHandler.h"

#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The mouse-over statistics switch (on at start), kept for the whole run.
bool& MouseOverStats()
{
    // The static is built on the first call and handed out by reference, so the toggle function
    // below writes the same variable that LuaSimVis::IsMouseOverStatsOn reads. Unregistering the
    // library does not reset it.
    static bool s_on = true;
    return s_on;
}

// To the calling script's output, as Lua's own print does it.
void SimVisPrint(lua_State* state, const std::string& text)
{
    // The global is looked up on each call, so a script that has replaced print receives the text
    // itself. If print is no longer a function, the value is popped and the text is dropped.
    lua_getglobal(state, "print");
    if (!lua_isfunction(state, -1)) {
        lua_pop(state, 1);
        return;
    }
    lua_pushstring(state, text.c_str());
    // A successful call consumes the function and its argument and leaves nothing; a failed one
    // leaves an error message, which is popped. Either way the stack ends as it began, and the
    // caller's own arguments keep their indexes.
    if (lua_pcall(state, 1, 0, 0) != 0) lua_pop(state, 1);
}

// A number as argument 1 sets the switch (non-zero: on); anything else
// flips it.
bool SimVisWantedSwitch(lua_State* state, bool current)
{
    // Lua also counts a numeric string as a number, so "0" switches off just as 0 does. A boolean
    // is not a number: passing false while the switch is off flips it on.
    return lua_isnumber(state, 1) ? lua_tonumber(state, 1) != 0 : !current;
}

// The handler of that name and class, or null after printing
// "Handler '<name>' not found.".
template <typename Handler>
Handler* FindSimVisHandler(lua_State* state)
{
    SimVis* simVis = SimVis::Instance();
    // Both the name and the class must match: a handler of another class under this name gives
    // null and the same message as a missing one.
    Handler* handler = simVis ? dynamic_cast<Handler*>(simVis->FindHandler(Handler::kName)) : nullptr;
    if (!handler) SimVisPrint(state, std::string("Handler '") + Handler::kName + "' not found.");
    return handler;
}

int SimVisList(lua_State* state)
{
    std::vector<std::string> names;
    SimVis* simVis = SimVis::Instance();
    if (simVis) simVis->GetHandlerNames(names);
    if (names.empty()) {
        SimVisPrint(state, "No channels to list");
        return 0;
    }
    SimVisPrint(state, "Channels");
    SimVisPrint(state, "--------");
    // Only the order suffix goes through this buffer; the name is joined as a std::string, so its
    // length does not matter here.
    char line[64];
    for (const std::string& name : names) {
        const SimVisHandler* handler = simVis->FindHandler(name.c_str());
        std::snprintf(line, sizeof line, " : %f", handler ? static_cast<double>(handler->GetOrder()) : 0.0);
        SimVisPrint(state, name + line);
    }
    return 0;
}

int SimVisToggle(lua_State* state)
{
    // Numbers pass this test too, and lua_tolstring then converts the argument in place, so 12 is
    // looked up as "12".
    if (!lua_isstring(state, 1)) {
        SimVisPrint(state, "simvis_toggle( \"channel name\" )");
        return 0;
    }
    size_t length = 0;
    const char* text = lua_tolstring(state, 1, &length);
    // No handler has a name this long: such a name (console or script
    // input) is reported shortened instead of overrunning a buffer.
    const std::string name(text, std::min(length, LuaSimVis::kMaxChannelName));
    SimVis* simVis = SimVis::Instance();
    // The test uses the full length, not that of the shortened copy, so an overlong name cannot
    // match a handler by its first characters.
    SimVisHandler* handler =
        simVis && length <= LuaSimVis::kMaxChannelName ? simVis->FindHandler(name.c_str()) : nullptr;
    if (!handler) {
        SimVisPrint(state, "unable to find channel '" + name + "'");
        return 0;
    }
    // The state is read back after the change, so the script receives what the handler reports,
    // not the value that was requested.
    handler->SetEnabled(!handler->IsEnabled());
    lua_pushboolean(state, handler->IsEnabled() ? 1 : 0);
    return 1;
}

// Unlike the switches that use FindSimVisHandler, this one prints nothing when the handler is
// missing, and it returns no value to the script.
int ShadowToggle(lua_State* state)
{
    SimVis* simVis = SimVis::Instance();
    auto* shadows = simVis ? dynamic_cast<ShadowHandler*>(simVis->FindHandler(ShadowHandler::kName)) : nullptr;
    if (!shadows) return 0;
    // Truncated towards zero; numbers beyond int (and NaN) count as out of
    // range, which flips the handler like any other.
    int n = 0;
    // Without a numeric argument n stays 0, so a bare call switches the shadows off and does not
    // flip them.
    if (lua_isnumber(state, 1)) {
        const double number = std::trunc(lua_tonumber(state, 1));
        // The range is tested before the cast because converting a double that int cannot hold is
        // undefined in C++. For example 2.9 becomes 2, -0.5 becomes 0, 6 becomes -1, and NaN fails
        // both comparisons and also becomes -1.
        n = number >= 0.0 && number <= 5.0 ? static_cast<int>(number) : -1;
    }
    // 0 and 1 set the handler outright, while 3, 4 and 5 each flip one drawing option through its
    // own setter.
    switch (n) {
    case 0: shadows->SetEnabled(false); break;
    case 1: shadows->SetEnabled(true); break;
    case 3: shadows->SetShadowVolumes(!shadows->GetShadowVolumes()); break;
    case 4: shadows->SetDrawShadowMaps(!shadows->GetDrawShadowMaps()); break;
    case 5: shadows->SetDrawBlobs(!shadows->GetDrawBlobs()); break;
    default: shadows->SetEnabled(!shadows->IsEnabled()); break; // 2 and out of range
    }
    return 0;
}

// Bound to both shadow_debug and shadow_detail: scripts may call either name with any arguments,
// without effect.
int ShadowNothing(lua_State* state)
{
    (void)state;
    return 0;
}

int SubVolumeToggle(lua_State* state)
{
    if (auto* volumes = FindSimVisHandler<BoundVolumeHandler>(state))
        volumes->SetSubVolumes(SimVisWantedSwitch(state, volumes->GetSubVolumes()));
    return 0;
}

// The occlusion switch is static in AnimatorHandler, so the lookup serves only as a condition:
// without a registered handler the message is printed and the switch stays as it is.
int AnimatorToggleOcclusion(lua_State* state)
{
    if (FindSimVisHandler<AnimatorHandler>(state))
        AnimatorHandler::SetOcclusionShown(SimVisWantedSwitch(state, AnimatorHandler::IsOcclusionShown()));
    return 0;
}

int AnimatorDebug(lua_State* state)
{
    if (auto* animators = FindSimVisHandler<AnimatorHandler>(state))
        animators->SetDepthDebug(SimVisWantedSwitch(state, animators->GetDepthDebug()));
    return 0;
}

// Arguments are ignored here and in AnimatorToggleDrawState: each call flips, so a script cannot
// ask for a definite state as it can with AnimatorDebug.
int AnimatorToggleDrawDistance(lua_State* state)
{
    if (auto* animators = FindSimVisHandler<AnimatorHandler>(state))
        animators->SetDrawDistance(!animators->GetDrawDistance());
    return 0;
}

int AnimatorToggleDrawState(lua_State* state)
{
    if (auto* animators = FindSimVisHandler<AnimatorHandler>(state))
        animators->SetDrawAnimatorState(!animators->GetDrawAnimatorState());
    return 0;
}

int SimVisFxRefresh(lua_State* state)
{
    (void)state;
    if (FXManager* effects = FXManager::Instance()) effects->Reset();
    return 0;
}

int IngameSelectUiToggle(lua_State* state)
{
    if (auto* decorators = FindSimVisHandler<DecoratorHandler>(state))
        decorators->SetSelectionOutlinesOn(SimVisWantedSwitch(state, decorators->IsSelectionOutlinesOn()));
    return 0;
}

int IngameStatsToggle(lua_State* state)
{
    if (auto* decorators = FindSimVisHandler<DecoratorHandler>(state))
        decorators->SetDecoratorsOn(SimVisWantedSwitch(state, decorators->IsDecoratorsOn()));
    return 0;
}

// Needs no handler, so it works even when SimVis has no instance.
int IngameStatsMouseoverToggle(lua_State* state)
{
    MouseOverStats() = SimVisWantedSwitch(state, MouseOverStats());
    return 0;
}

// Writes to the debug trace, not through SimVisPrint, so the calling script's print does not see
// this output.
int CameraInfo(lua_State* state)
{
    (void)state;
    const ra::CameraManager* cameras = ra::CameraManager::Instance();
    if (!cameras) return 0;
    const CameraDesc& camera = cameras->GetCamera();
    dbTracef("Camera Info:");
    dbTracef("    Near Clip: %0.2f, Far Clip: %0.2f, FOV: %0.2f, Aspect: %0.2f, Screen Aspect:%0.2f",
             static_cast<double>(camera.near), static_cast<double>(camera.far), static_cast<double>(camera.fov),
             static_cast<double>(camera.aspect), static_cast<double>(camera.windowAspect));
    dbTracef("    Viewport: (xmin: %0.2f, ymin: %0.2f - xmax: %0.2f, ymax: %0.2f)",
             static_cast<double>(camera.viewport.x0), static_cast<double>(camera.viewport.y0),
             static_cast<double>(camera.viewport.x1), static_cast<double>(camera.viewport.y1));
    dbTracef("    Blended Matrix:");
    // Each printed row takes component k from all four m entries: the first row is m[0][0],
    // m[1][0], m[2][0], m[3][0].
    for (int k = 0; k < 3; ++k) {
        dbTracef("            %0.2f\t%0.2f\t%0.2f\t%0.2f", static_cast<double>(camera.view.m[0][k]),
                 static_cast<double>(camera.view.m[1][k]), static_cast<double>(camera.view.m[2][k]),
                 static_cast<double>(camera.view.m[3][k]));
    }
    return 0;
}

// Register and Unregister both walk this table and take its size with std::size, so a new row is
// bound and cleared with no other change.
const LuaBinding::StaticBound kSimVisTable[] = {
    {"simvis_list", &SimVisList},
    {"simvis_toggle", &SimVisToggle},
    {"shadow_toggle", &ShadowToggle},
    {"shadow_debug", &ShadowNothing},
    {"shadow_detail", &ShadowNothing},
    {"subvolume_toggle", &SubVolumeToggle},
    {"animator_debug", &AnimatorDebug},
    {"animator_toggle_occlusion", &AnimatorToggleOcclusion},
    {"animator_toggle_draw_distance_to_camera", &AnimatorToggleDrawDistance},
    {"animator_toggle_draw_animator_state", &AnimatorToggleDrawState},
    {"simvis_fx_refresh", &SimVisFxRefresh},
    {"ingame_select_ui_toggle", &IngameSelectUiToggle},
    {"ingame_stats_toggle", &IngameStatsToggle},
    {"ingame_stats_mouseover_toggle", &IngameStatsMouseoverToggle},
    {"camera_info", &CameraInfo},
};

} // namespace

bool LuaSimVis::Register(LuaConfig& config)
{
    LuaBinding::StaticBind(config, kSimVisTable, std::size(kSimVisTable));
    return true;
}

// The table's functions are cleared first, then the base class does its own part and decides the
// result.
bool LuaSimVis::Unregister(LuaConfig& config)
{
    LuaBinding::StaticClear(config, kSimVisTable, std::size(kSimVisTable));
    return NamedScriptLibrary::Unregister(config);
}

bool LuaSimVis::IsMouseOverStatsOn()
{
    return MouseOverStats();
}
