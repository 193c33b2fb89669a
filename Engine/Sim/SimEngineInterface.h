#pragma once
// Interfaces the simulation library declares and the program implements:
// the factories through which every entity and squad is created, and the
// world they fill, handed to the game rules when a game starts.
#include <cstdint>

namespace Math {
struct Matrix43f;
}
class Entity;
class EntityBlueprint;
class Squad;
class SquadBlueprint;
class World;

class EntityFactory {
public:
    virtual Entity* CreateEntity(const EntityBlueprint* blueprint, const Math::Matrix43f& transform) = 0;
    virtual void DestroyEntity(Entity* entity) = 0;
    virtual const Entity* GetEntityConst(uint32_t id) const = 0;
    virtual Entity* GetEntity(uint32_t id) = 0;
    virtual ~EntityFactory() = default;
};

class SquadFactory {
public:
    virtual Squad* CreateSquad(const SquadBlueprint* blueprint) = 0;
    virtual const Squad* GetSquadConst(uint32_t id) const = 0;
    virtual Squad* GetSquad(uint32_t id) = 0;
    virtual void DestroySquad(Squad* squad) = 0;
    virtual ~SquadFactory() = default;
};

class SimEngineInterface {
public:
    virtual ~SimEngineInterface() = default;
    virtual EntityFactory* GetEntityFactory() = 0;
    virtual SquadFactory* GetSquadFactory() = 0;
    // The game world the factories fill; null while no world is loaded.
    virtual World* GetWorld() = 0;
};
