/*
 * Keeps one global library object that holds the watcher by value, so the two are created and
 * destroyed together. Create adds the library to LuaLibMan and its destructor takes it out again.
 * Update turns the type and value of each watched global into text that GetWatches exposes.
 */
#include "lua/LCWatcher.h"

#include <cstdio>

#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"

namespace {
std::unique_ptr<LuaLCWatcherLib> g_watcherLib;
} // namespace

LCWatcher* LCWatcher::Instance()
{
    return g_watcherLib ? &g_watcherLib->GetWatcher() : nullptr;
}

void LCWatcher::AddWatch(const std::string& expression)
{
    // The value stays empty until the next active Update; adding the same expression twice gives
    // two entries.
    m_watches.push_back({expression, std::string()});
}

void LCWatcher::ClearWatches()
{
    m_watches.clear();
}

void LCWatcher::Update()
{
    // While inactive, the watches keep the text of their last reading.
    if (!m_active || !GlobalLua::IsInitialized()) {
        return;
    }
    LuaConfig& state = GlobalLua::GetState();
    for (Watch& watch : m_watches) {
        // The watched value is a global of the script state.
        switch (state.GetType(watch.expression.c_str())) {
        case LuaConfig::TypeNil: watch.value = "nil"; break;
        case LuaConfig::TypeBoolean: watch.value = state.GetBoolean(watch.expression.c_str()) ? "true" : "false"; break;
        case LuaConfig::TypeNumber: {
            char text[64];
            // Up to 14 significant digits without trailing zeros: 42.0 becomes "42".
            std::snprintf(text, sizeof(text), "%.14g", state.GetNumber(watch.expression.c_str()));
            watch.value = text;
            break;
        }
        case LuaConfig::TypeString: state.GetString(watch.expression.c_str(), watch.value); break;
        case LuaConfig::TypeTable: watch.value = "table"; break;
        case LuaConfig::TypeFunction: watch.value = "function"; break;
        default: watch.value = "?"; break;
        }
    }
}

LuaLCWatcherLib* LuaLCWatcherLib::Create()
{
    // The old library's destructor removes its entry before the new one is added under the same
    // name.
    Destroy();
    g_watcherLib = std::make_unique<LuaLCWatcherLib>(CreateKey());
    LuaLibMan::AddLibrary(kName, g_watcherLib.get());
    return g_watcherLib.get();
}

LuaLCWatcherLib* LuaLCWatcherLib::Instance()
{
    return g_watcherLib.get();
}

void LuaLCWatcherLib::Destroy()
{
    g_watcherLib.reset();
}

LuaLCWatcherLib::~LuaLCWatcherLib()
{
    // LuaLibMan was given a raw pointer to this object, so the entry must go before the memory
    // does.
    LuaLibMan::RemLibrary(kName, this);
}

bool LuaLCWatcherLib::Register(LuaConfig& config)
{
    (void)config;
    return true;
}

bool LuaLCWatcherLib::Unregister(LuaConfig& config)
{
    ClearLuaBindingObj(config);
    return true;
}
