#pragma once
// The simulated world: its players, entities and squads, all keyed by id in
// ordered containers so that every walk over them is the same on every
// machine, and the tick count.
//
// The world owns what is added to it. Entities and squads come from the
// program's factories (SimEngineInterface), which ask the game rules to
// create them; ids must be unique within their kind.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Engine/Sim/Zarv.h"

class Chunky;
class Entity;
class Player;
class Squad;

class World {
public:
    World();
    virtual ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // False (the player is destroyed) for a null player or a taken id.
    bool AddPlayer(std::unique_ptr<Player> player);
    Player* GetPlayerFromID(int32_t id) const;
    size_t GetPlayerCount() const { return m_players.size(); }
    // Players in the order they were added; null out of range.
    Player* GetPlayerAt(size_t index) const;

    // False (the object is destroyed) for null or a taken id.
    bool AddEntity(std::unique_ptr<Entity> entity);
    Entity* GetEntity(uint32_t id) const;
    // Destroys the entity, detaching it from its owner and squad.
    bool DestroyEntity(uint32_t id);
    size_t GetEntityCount() const { return m_entities.size(); }

    bool AddSquad(std::unique_ptr<Squad> squad);
    Squad* GetSquad(uint32_t id) const;
    // Destroys the squad; its members stay, without a squad.
    bool DestroySquad(uint32_t id);
    size_t GetSquadCount() const { return m_squads.size(); }

    // One simulation frame.
    virtual void Simulate();
    uint32_t GetGameTicks() const { return m_ticks; }

    // The mission-scripting state.
    Zarv& GetZarv() { return m_zarv; }

    // The world's own running state (saved games); the load throws
    // Chunky::Exception on broken data.
    void Save(Chunky& chunky) const;
    void Load(Chunky& chunky);
    // Called for every object once a world has been read from a file, after
    // all objects exist: re-links what refers to other objects.
    void RestoreEntity(Entity& entity);
    void RestoreSquad(Squad& squad);

private:
    std::vector<std::unique_ptr<Player>> m_players;
    std::map<uint32_t, std::unique_ptr<Entity>> m_entities;
    std::map<uint32_t, std::unique_ptr<Squad>> m_squads;
    uint32_t m_ticks = 0;
    Zarv m_zarv;
};
