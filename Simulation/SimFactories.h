#pragma once
// The program's entity and squad factories: every object gets a 32-bit id
// (entities from 1000, squads from 50000, restarting with every new pair of
// factories), the game rules (WorldRules) build the object and its
// controller, and the factory keeps an id-ordered map of what lives.
//
// The objects belong to the world the factory is attached to (SetWorld):
// created objects are added to it, destroyed ones removed from it. Deleting
// a factory frees only its maps; the world still holds the objects.
//
// Misuse (null blueprint, invalid or colliding id, an object not made here,
// no world) is a fatal error. Main thread only.
#include "Engine/Sim/SimEngineInterface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class AnimatorBlueprint;
namespace Inv {
class Resource;
}
class World;

class EntityFactoryImp final : public EntityFactory {
public:
    static constexpr uint32_t kFirstId = 1000;

    Entity* CreateEntity(const EntityBlueprint* blueprint, const Math::Matrix43f& transform) override;
    void DestroyEntity(Entity* entity) override;
    const Entity* GetEntityConst(uint32_t id) const override;
    Entity* GetEntity(uint32_t id) override;

    Entity* CreateEntityWithId(const EntityBlueprint* blueprint, const Math::Matrix43f& transform, uint32_t id);
    // Ascending id order.
    void GetAllEntities(std::vector<Entity*>& out) const;
    uint32_t GetNextId() const { return m_nextId; }
    // A saved game's next id, so that the objects made after loading get
    // the ids they got in the game that was saved; never below what the
    // objects already made need, and never the last id, after which the
    // count would wrap to the invalid id 0 (a damaged or forged save).
    void RestoreNextId(uint32_t next)
    {
        if (next > m_nextId && next != UINT32_MAX) m_nextId = next;
    }

    void SetWorld(World* world) { m_world = world; }
    World* GetWorld() const { return m_world; }

    // The visual blueprint of the entity blueprint (the warehouse's
    // "Art/EBPs/<blueprint name>"), fetched on first use and held while the
    // factory lives; null for no blueprint. A blueprint without visual is
    // reported (a warning) and asked for only once.
    AnimatorBlueprint* GetVisualBlueprint(const EntityBlueprint* blueprint);

    EntityFactoryImp();
    ~EntityFactoryImp() override;

private:
    struct Visual {
        const EntityBlueprint* blueprint = nullptr;
        Inv::Resource* resource = nullptr; // counted; null when it has none
    };

    World* m_world = nullptr;             // not owned
    std::map<uint32_t, Visual> m_visuals; // by entity blueprint id
    // What lives, by id. The ids handed out one by one from kFirstId live
    // in a table at id - kFirstId (null: none), so a look-up, an addition
    // or a removal touches one slot, where a tree walked nodes scattered
    // over the heap (a battle removes many a frame); ids a file gave
    // outside the table's reach live in the map.
    static constexpr uint32_t kTableIds = 1u << 18;
    static bool InTable(uint32_t id) { return id - kFirstId < kTableIds; }
    std::vector<Entity*> m_table;
    size_t m_tableCount = 0;
    std::map<uint32_t, Entity*> m_otherIds;
    uint32_t m_nextId = kFirstId;
};

class SquadFactoryImp final : public SquadFactory {
public:
    static constexpr uint32_t kFirstId = 50000;

    Squad* CreateSquad(const SquadBlueprint* blueprint) override;
    const Squad* GetSquadConst(uint32_t id) const override;
    Squad* GetSquad(uint32_t id) override;
    void DestroySquad(Squad* squad) override;

    Squad* CreateSquadWithId(const SquadBlueprint* blueprint, uint32_t id);
    void GetAllSquads(std::vector<Squad*>& out) const;
    uint32_t GetNextId() const { return m_nextId; }
    // As EntityFactoryImp::RestoreNextId.
    void RestoreNextId(uint32_t next)
    {
        if (next > m_nextId && next != UINT32_MAX) m_nextId = next;
    }

    void SetWorld(World* world) { m_world = world; }
    World* GetWorld() const { return m_world; }

private:
    World* m_world = nullptr; // not owned
    std::map<uint32_t, Squad*> m_squads;
    uint32_t m_nextId = kFirstId;
};

// Hands the current factories to the game rules.
class SimInterfaceImp final : public SimEngineInterface {
public:
    static SimInterfaceImp* Instance();
    EntityFactory* GetEntityFactory() override;
    SquadFactory* GetSquadFactory() override;
    // The world the current entity factory is attached to.
    World* GetWorld() override;
};

// The current factories (null while no game world exists). Create makes a
// new one (replacing any), Destroy deletes it.
bool CreateEntityFactory();
bool CreateSquadFactory();
void DestroyEntityFactory();
void DestroySquadFactory();
EntityFactoryImp* GetEntityFactory();
SquadFactoryImp* GetSquadFactory();
// Attaches the world to both current factories.
void AttachFactoriesToWorld(World* world);
