#pragma once
// What the world manager and the factories need from layers above them,
// declared here and implemented there:
//
//  - WorldRules: the game-rules side that builds worlds, players, entities,
//    squads and their controllers, and writes its own extras into a saved
//    game. The application registers the mod's; without one a plain
//    default builds bare objects (tools, tests).
//  - AppDataBase: the saved-game section handler (slot order fixed). It
//    writes and enters its own folders: the game sections are the folder
//    APPD (v2, "App Data") holding GINF, the application state the folder
//    APST (v2, "App State"); the world manager calls it where each belongs.
//  - CampaignStateIO: the campaign map's state inside a campaign save.
//  - EntityVisuals: the simulation visuals' side of every entity the
//    entity factory makes: the animator the entity carries, filed with the
//    visuals while they exist. The application registers the visuals' for
//    its whole run; without one, entities carry no animator (tools, tests).
//
// Registrations are not owned; unregister (null) before destroying.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimatorBlueprint;
class Chunky;
class Entity;
class EntityAnimator;
class EntityBlueprint;
class EntityController;
class ImpassEditArray;
class Player;
class ScenarioInfo;
class Squad;
class SquadBlueprint;
class SquadController;
class World;

// One terrain type of the game rules: its byte code in its layer, its
// colour (0xAARRGGBB) and its name.
struct TerrainTypeInfo {
    uint8_t code = 0;
    uint32_t colour = 0;
    std::string name;
};

class WorldRules {
public:
    virtual ~WorldRules() = default;
    virtual std::unique_ptr<World> CreateWorld();
    virtual std::unique_ptr<Player> CreatePlayer(int32_t id);
    virtual std::unique_ptr<Entity> CreateEntity(uint32_t id, const EntityBlueprint* blueprint);
    virtual std::unique_ptr<EntityController> CreateEntityController(Entity& entity);
    virtual std::unique_ptr<Squad> CreateSquad(uint32_t id, const SquadBlueprint* blueprint);
    virtual std::unique_ptr<SquadController> CreateSquadController(Squad& squad);
    // Told after the factories made an object (the game UI's hooks).
    virtual void OnEntityCreated(Entity& entity) { (void)entity; }
    virtual void OnSquadCreated(Squad& squad) { (void)squad; }
    // The rules' impassability inside a scenario's terrain folder WSTC,
    // after the terrain editor's chunks: written from the editor's grid
    // (empty without one), read back once the world has the scenario's
    // terrain. The chunks and their form are the rules' own; by default
    // nothing is stored.
    virtual void WriteImpassability(Chunky& chunky, const ImpassEditArray& grid)
    {
        (void)chunky;
        (void)grid;
    }
    virtual void ReadImpassability(Chunky& chunky) { (void)chunky; }
    // The terrain editor's impassability of a world rectangle (minimum x,
    // maximum x, maximum z, minimum z) after an edit or a load: the grid is
    // the editor's whole impassability grid, filled inside the rectangle.
    // By default ignored.
    virtual void ApplyImpassability(float minX, float maxX, float maxZ, float minZ, const ImpassEditArray& grid)
    {
        (void)minX;
        (void)maxX;
        (void)maxZ;
        (void)minZ;
        (void)grid;
    }
    // Whether the rules block a square of the impassability grid (shown in
    // the impassability overlay); by default none.
    virtual bool IsSquareBlocked(int32_t column, int32_t row) const
    {
        (void)column;
        (void)row;
        return false;
    }
    // Saved-game extras: written at the top level of the saved game, read
    // back from a chunk with id XWLD (the reader is positioned before it).
    virtual void WriteWorldExtras(Chunky& chunky) { (void)chunky; }
    virtual void ReadWorldExtras(Chunky& chunky) { (void)chunky; }
    // What describes a scenario saved from the running game.
    virtual const char* GetModName() const { return ""; }
    virtual uint32_t GetMaxPlayers(bool multiplayer) const
    {
        (void)multiplayer;
        return 0;
    }
    // Width of the height grid; negative when no terrain is loaded.
    virtual int32_t GetMapSize() const { return -1; }
    // The rules' terrain types, which the terrain editor names in the
    // height map when it builds a terrain: how many layers, and the types
    // of one layer in the rules' order (emptied first). By default none.
    virtual int32_t GetTerrainTypeLayerCount() const { return 0; }
    virtual void GetTerrainTypes(int32_t layer, std::vector<TerrainTypeInfo>& types) const
    {
        (void)layer;
        types.clear();
    }
};

// The registered rules, or the plain default.
WorldRules& GetWorldRules();
void SetWorldRules(WorldRules* rules);

class AppDataBase {
public:
    virtual ~AppDataBase() = default;
    // Writes APPD.
    virtual void WriteGameSections(Chunky& chunky) = 0;
    // Reads APPD into the application's game description.
    virtual void ReadGameSectionsToApp(Chunky& chunky) = 0;
    // Reads APPD into the handler's own target description.
    virtual void ReadGameSections(Chunky& chunky) = 0;
    // Takes a saved game's summary into the target description.
    virtual void TakeScenarioInfo(const ScenarioInfo& info) = 0;
    // Writes / reads APST for the given world.
    virtual void WriteAppState(Chunky& chunky, World& world) = 0;
    virtual void ReadAppState(Chunky& chunky, World& world) = 0;
};

class CampaignStateIO {
public:
    virtual ~CampaignStateIO() = default;
    virtual void LoadCampaignState(Chunky& chunky) = 0;
    virtual void SaveCampaignState(Chunky& chunky) = 0;
    virtual bool PostLoad() = 0;
};

// The registered campaign interface, or null.
CampaignStateIO* GetCampaignStateIO();
void SetCampaignStateIO(CampaignStateIO* campaign);

class EntityVisuals {
public:
    virtual ~EntityVisuals() = default;
    // The animator a new entity carries from its creation on (the entity
    // owns it), for the visual blueprint of its entity blueprint (null when
    // that has none: the entity still gets an animator).
    virtual std::unique_ptr<EntityAnimator> CreateAnimator(Entity& entity, const AnimatorBlueprint* visual) = 0;
    // Files the entity's animator with the visuals once the entity has its
    // controller; nothing while no visuals exist. The factory decides the
    // three flags from the controller.
    virtual void AddAnimator(Entity& entity, bool hasDynamics, bool interpolate, bool staysOnceSeen) = 0;
    // Takes it out again as the factory destroys the entity; nothing while
    // no visuals exist.
    virtual void RemoveAnimator(Entity& entity) = 0;
};

// The registered visuals, or null.
EntityVisuals* GetEntityVisuals();
void SetEntityVisuals(EntityVisuals* visuals);
