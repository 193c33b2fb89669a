#pragma once
// The application's mod steps: the "Mod Interface" step of the global
// start-up list (the mod manager's life), the mod start and stop of a device
// cycle, the blueprint folder loader handed to the game-rules library, and
// the mod loading with its fallback that the application runs while the
// front end loads.
#include "Mods/ModApi/ModDllInterface.h"

#include <string>
#include <vector>

namespace InitList {
class Manager;
}

// The mod every start falls back to.
inline constexpr const char* kDefaultModName = "zubr";

// "Mod Interface" load: reads the [mods] section of Regions.ini (mod name =
// language) into the language overrides and creates the mod manager with
// the configuration's language. Its result is the step's.
bool LoadModManager();
// "Mod Interface" unload: destroys the mod manager.
void UnloadModManager();

// Starts a mod: the named one, or without a name (null or "") the option
// "modname", else Local.ini "currentmodvk". An unknown or unplayable mod
// (or none named) falls back to "zubr". Reads the detail levels from
// Local.ini and starts the mod with the option "debug". False, with a log
// line, when no mod could be started.
bool StartMod(const char* name);
// Shuts the current mod down. False when the mod manager refused because an
// exclusive interface is active: the mod is then still loaded.
bool StopMod();

// The folder loader handed to the game-rules library: loads every ".mgd"
// file of folder + subFolder (alphabetical order) through the entity
// blueprint factory and appends the blueprints. An empty subFolder does
// nothing.
void BlueprintLoaderCallback(const char* folder, const char* subFolder,
                             std::vector<const EntityBlueprint*>& blueprints);

// What the application keeps of its mod between device cycles.
struct ModLoadState {
    std::string pendingModName; // the mod a restart asked for; "" = configured
    bool modLoaded = false;
    bool modLoadFailed = false;
};

// The application's mod loading (TellanApp::LoadMod): starts the pending mod
// (or the configured or default one) and loads the application's mod list
// "AppInitMod"; a named mod that fails is dropped (modLoadFailed set, the
// pending name emptied) and the configured or default mod is tried instead.
// When a mod is loaded its name is written to Local.ini "currentmodvk".
// A mod that a refused StopMod left loaded is kept rather than started
// again. Returns modLoaded.
bool LoadModWithList(ModLoadState& state, InitList::Manager& appInitMod);
// The application's mod unloading (TellanApp::UnloadMod and the device
// shutdown): unloads "AppInitMod" and stops the mod. modLoaded is cleared
// only when the mod really was unloaded.
void UnloadModWithList(ModLoadState& state, InitList::Manager& appInitMod);
