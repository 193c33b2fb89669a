#pragma once
// The game's one simulation world and the handle whose existence means it
// is loaded. The world is the game world of the simulation library: the one
// the current entity and squad factories are attached to, which the world
// manager saves and the terrain holder hands its terrain to. The world
// object itself is kept here from a successful load until the world is
// destroyed.
//
// The game object keeps the holder through an owning pointer; deleting the
// holder destroys whichever world is current, so a caller that replaces
// its holder deletes the old one before it loads the next world. Main
// thread only.
#include <memory>

class AppDataBase;
class ScenarioInfo;
class TerrainHM;
class World;

class WorldHolder {
public:
    // Loads the validated scenario or saved game of `info` into a new world
    // through the world manager; `infoOut` receives the description of the
    // scenario as read. The application's saved-game sections are used for
    // a saved game only. On success the terrain editor is freed (the
    // terrain stays) and a holder is returned; on failure no world is left
    // behind and the result is null.
    static std::unique_ptr<WorldHolder> Load(const ScenarioInfo& info, ScenarioInfo& infoOut,
                                             AppDataBase* savedGameSections, bool singlePlayerLookup = false);

    ~WorldHolder();
    WorldHolder(const WorldHolder&) = delete;
    WorldHolder& operator=(const WorldHolder&) = delete;

private:
    WorldHolder() = default;
};

// The game world, or null while none exists.
World* GetSimWorld();
// The game world's terrain when it is a height map; null without a world,
// without a terrain or for a terrain of another kind.
TerrainHM* GetWorldTerrainHM();
