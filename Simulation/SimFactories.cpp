/*
 * Creates, finds and destroys the entities and squads of the current world. The rules build each
 * object, the world takes ownership, and the factories keep plain pointers indexed by id. Creation
 * indexes the object before giving it a controller, and destruction runs the other way: the object
 * leaves the index, loses its controller and is then destroyed by the world. Both factories live
 * in one static holder and need AttachFactoriesToWorld before they can create anything.
 */
#include "Simulation/SimFactories.h"

#include "Cross/RenderAnim/AnimatorBlueprint.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/WorldRules.h"
#include "math/Matrix43f.h"

#include <algorithm>

namespace {

// The current pair, owned here (one of each while a game world exists).
struct FactoryHolder {
    std::unique_ptr<EntityFactoryImp> entities;
    std::unique_ptr<SquadFactoryImp> squads;
};

// The holder is built on first use and lasts until the program exits; the factories inside come
// and go through the Create and Destroy functions below.
FactoryHolder& Factories()
{
    static FactoryHolder holder;
    return holder;
}

// Flattens the four rows of three values one after another, so row 3, column 1 lands at index 3 *
// 3 + 1 = 10.
Entity::Transform ToTransform(const Math::Matrix43f& m)
{
    Entity::Transform t{};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) t[static_cast<size_t>(row * 3 + col)] = m.m[row][col];
    }
    return t;
}

// Every entity carries its visual animator (the entity deletes it), made by
// the registered simulation visuals; without them (tools, tests) it has none.
void AttachAnimator(Entity& entity, const AnimatorBlueprint* visual)
{
    if (EntityVisuals* visuals = GetEntityVisuals()) entity.SetAnimator(visuals->CreateAnimator(entity, visual));
}

// The entity's animator is filed with the simulation visuals (while they
// exist): an entity with a controller has dynamics, is interpolated unless
// it is a unit (kind 1) and stays drawn once seen when it is a static
// object (kind 2); one without a controller has none of the three.
void RegisterWithSimVis(Entity& entity)
{
    EntityVisuals* visuals = GetEntityVisuals();
    if (!visuals) return;
    const EntityController* controller = entity.GetController();
    // A unit is thus filed with the flags true, false, false, a static object with true, true,
    // true, and an entity without a controller with three times false.
    const int kind = controller ? controller->GetKind() : 0;
    visuals->AddAnimator(entity, controller != nullptr, controller && kind != EntityController::Kind_Unit,
                         controller && kind == EntityController::Kind_Static);
}

} // namespace

EntityFactoryImp::EntityFactoryImp() = default;

// Gives back the resource reference held for each cached visual; entries whose load failed hold
// none.
EntityFactoryImp::~EntityFactoryImp()
{
    for (auto& [id, visual] : m_visuals)
        if (visual.resource) visual.resource->Release();
}

// Looks the visual up by blueprint id and loads it on the first request. The result may be null,
// in which case the entity is still created.
AnimatorBlueprint* EntityFactoryImp::GetVisualBlueprint(const EntityBlueprint* blueprint)
{
    if (blueprint == nullptr) return nullptr;
    auto found = m_visuals.find(blueprint->GetID());
    if (found == m_visuals.end()) {
        Visual visual{blueprint, nullptr};
        LoadAnimatorBlueprint(visual.resource, blueprint->GetName().c_str());
        if (!visual.resource)
            dbWarningf(DB_CODE("ART"), "GAME -- Entity blueprint '%s' has no visual", blueprint->GetName().c_str());
        // A failed load is cached as well, so a blueprint without a visual is searched for and
        // warned about once, not for every entity.
        found = m_visuals.emplace(blueprint->GetID(), visual).first;
    }
    Inv::Resource* resource = found->second.resource;
    return resource && resource->GetData() ? resource->GetDataAs<AnimatorBlueprint>() : nullptr;
}

Entity* EntityFactoryImp::CreateEntity(const EntityBlueprint* blueprint, const Math::Matrix43f& transform)
{
    return CreateEntityWithId(blueprint, transform, m_nextId);
}

// All parameter checks come before any change, so a refused call leaves the factory as it was. The
// entity is returned complete, with transform, scale, animator and controller, and stays owned by
// the world.
Entity* EntityFactoryImp::CreateEntityWithId(const EntityBlueprint* blueprint, const Math::Matrix43f& transform,
                                             uint32_t id)
{
    if (!blueprint || id == Entity::Invalid_Entity) {
        dbFatalf("GAME -- EntityFactory failed to create entity due to invalid parameters");
        return nullptr;
    }
    if (GetEntity(id)) {
        dbFatalf("GAME -- EntityFactory failed to create entity due to colliding id");
        return nullptr;
    }
    if (!m_world) {
        dbFatalf("GAME -- EntityFactory has no world to create entities in");
        return nullptr;
    }
    // Ids from a file may be anything; the next free one stays above them.
    if (id >= m_nextId) m_nextId = id + 1;

    const AnimatorBlueprint* visual = GetVisualBlueprint(blueprint);
    WorldRules& rules = GetWorldRules();
    std::unique_ptr<Entity> made = rules.CreateEntity(id, blueprint);
    // The index and the world both rely on the id, so an entity that came back with another one is
    // discarded here.
    if (!made || made->GetID() != id) {
        dbFatalf("GAME -- EntityFactory failed to create entity due to MOD failure");
        return nullptr;
    }
    // The plain pointer is taken before the move, which leaves made empty.
    Entity* entity = made.get();
    if (!m_world->AddEntity(std::move(made))) {
        dbFatalf("GAME -- EntityFactory failed to create entity due to colliding id");
        return nullptr;
    }
    if (InTable(id)) {
        const size_t index = id - kFirstId;
        // Growing to at least double the size keeps repeated creation cheap: a full table of 8
        // asked for index 8 becomes 16. New slots are null, which GetEntity reads as "no entity".
        if (index >= m_table.size()) m_table.resize(std::max(index + 1, 2 * m_table.size()), nullptr);
        m_table[index] = entity;
        ++m_tableCount;
    } else {
        m_otherIds.emplace(id, entity);
    }
    // The order matters from here on. The entity is already indexed and placed when its controller
    // is made, registration needs the controller to read its kind, and the rules are told last,
    // when everything is in place.
    entity->SetTransform(ToTransform(transform));
    entity->SetScale(blueprint->m_scale);
    AttachAnimator(*entity, visual);
    entity->SetController(rules.CreateEntityController(*entity));
    RegisterWithSimVis(*entity);
    rules.OnEntityCreated(*entity);
    return entity;
}

void EntityFactoryImp::DestroyEntity(Entity* entity)
{
    if (!entity) {
        dbFatalf("GAME -- EntityFactory asked to destroy an invalid entity");
        return;
    }
    // Read now, because the pointer is no longer usable once the world has destroyed the entity.
    const uint32_t id = entity->GetID();
    // Comparing the pointer, not just the id, also refuses an entity that is not the one filed
    // under its id here.
    if (GetEntity(id) != entity) {
        dbFatalf("GAME -- EntityFactory asked to destroy an inexisting entity");
        return;
    }
    // The visuals drop the node of the entity's animator first; the
    // animator goes with the entity.
    if (EntityVisuals* visuals = GetEntityVisuals()) visuals->RemoveAnimator(*entity);
    if (InTable(id)) {
        m_table[id - kFirstId] = nullptr;
        --m_tableCount;
    } else {
        m_otherIds.erase(id);
    }
    // The controller goes while the entity still exists, but after lookups by id have stopped
    // finding it.
    entity->SetController(nullptr);
    if (m_world) m_world->DestroyEntity(id);
}

const Entity* EntityFactoryImp::GetEntityConst(uint32_t id) const
{
    // The cast is harmless because GetEntity changes nothing; it keeps the lookup in one place.
    return const_cast<EntityFactoryImp*>(this)->GetEntity(id);
}

Entity* EntityFactoryImp::GetEntity(uint32_t id)
{
    if (id == Entity::Invalid_Entity) return nullptr;
    if (InTable(id)) {
        const size_t index = id - kFirstId;
        // The table grows on demand, so an id in its range may lie beyond the current end and
        // simply has no entity.
        return index < m_table.size() ? m_table[index] : nullptr;
    }
    auto it = m_otherIds.find(id);
    return it == m_otherIds.end() ? nullptr : it->second;
}

// Replaces the contents of out with the entities in ascending id order, whatever order they were
// created in. Empty table slots are skipped.
void EntityFactoryImp::GetAllEntities(std::vector<Entity*>& out) const
{
    out.clear();
    out.reserve(m_tableCount + m_otherIds.size());
    // The map's ids below the table, the table's, then the map's above it.
    const auto above = m_otherIds.lower_bound(kFirstId);
    for (auto it = m_otherIds.begin(); it != above; ++it) out.push_back(it->second);
    for (Entity* entity : m_table)
        if (entity) out.push_back(entity);
    for (auto it = above; it != m_otherIds.end(); ++it) out.push_back(it->second);
}

Squad* SquadFactoryImp::CreateSquad(const SquadBlueprint* blueprint)
{
    return CreateSquadWithId(blueprint, m_nextId);
}

// Follows the same steps as entity creation, without visuals, transform or scale.
Squad* SquadFactoryImp::CreateSquadWithId(const SquadBlueprint* blueprint, uint32_t id)
{
    if (!blueprint || id == Squad::Invalid_Squad) {
        dbFatalf("GAME -- SquadFactory failed to create squad due to invalid parameters");
        return nullptr;
    }
    if (GetSquad(id)) {
        dbFatalf("GAME -- SquadFactory failed to create squad due to colliding id");
        return nullptr;
    }
    if (!m_world) {
        dbFatalf("GAME -- SquadFactory has no world to create squads in");
        return nullptr;
    }
    if (id >= m_nextId) m_nextId = id + 1;

    WorldRules& rules = GetWorldRules();
    std::unique_ptr<Squad> made = rules.CreateSquad(id, blueprint);
    if (!made || made->GetID() != id) {
        dbFatalf("GAME -- SquadFactory failed to create squad due to MOD failure");
        return nullptr;
    }
    Squad* squad = made.get();
    if (!m_world->AddSquad(std::move(made))) {
        dbFatalf("GAME -- SquadFactory failed to create squad due to colliding id");
        return nullptr;
    }
    // Filed after the world has accepted the squad and before its controller is made, so GetSquad
    // already finds it from there on.
    m_squads.emplace(id, squad);
    squad->SetController(rules.CreateSquadController(*squad));
    rules.OnSquadCreated(*squad);
    return squad;
}

const Squad* SquadFactoryImp::GetSquadConst(uint32_t id) const
{
    return const_cast<SquadFactoryImp*>(this)->GetSquad(id);
}

Squad* SquadFactoryImp::GetSquad(uint32_t id)
{
    if (id == Squad::Invalid_Squad) return nullptr;
    auto it = m_squads.find(id);
    return it == m_squads.end() ? nullptr : it->second;
}

void SquadFactoryImp::DestroySquad(Squad* squad)
{
    if (!squad) {
        dbFatalf("GAME -- SquadFactory asked to destroy an invalid squad");
        return;
    }
    auto it = m_squads.find(squad->GetID());
    // The pointer must match as well as the id, otherwise a different squad could be removed from
    // the index.
    if (it == m_squads.end() || it->second != squad) {
        dbFatalf("GAME -- SquadFactory asked to destroy an inexisting squad");
        return;
    }
    m_squads.erase(it);
    // The squad is still alive after the erase, since the index holds a plain pointer and the
    // world owns the object.
    const uint32_t id = squad->GetID();
    squad->SetController(nullptr);
    if (m_world) m_world->DestroySquad(id);
}

void SquadFactoryImp::GetAllSquads(std::vector<Squad*>& out) const
{
    out.clear();
    out.reserve(m_squads.size());
    for (const auto& entry : m_squads) out.push_back(entry.second);
}

SimInterfaceImp* SimInterfaceImp::Instance()
{
    static SimInterfaceImp instance;
    return &instance;
}

EntityFactory* SimInterfaceImp::GetEntityFactory()
{
    // The leading :: selects the free function; without it the member would call itself.
    return ::GetEntityFactory();
}
SquadFactory* SimInterfaceImp::GetSquadFactory()
{
    return ::GetSquadFactory();
}
// The world is taken from the entity factory, so the result is null while that factory does not
// exist or has no world attached.
World* SimInterfaceImp::GetWorld()
{
    const EntityFactoryImp* entities = ::GetEntityFactory();
    return entities ? entities->GetWorld() : nullptr;
}

// Calling this again destroys the previous factory, along with its index and visual references.
// The new one must be attached to the world afresh.
bool CreateEntityFactory()
{
    Factories().entities = std::make_unique<EntityFactoryImp>();
    return true;
}

bool CreateSquadFactory()
{
    Factories().squads = std::make_unique<SquadFactoryImp>();
    return true;
}

// Does nothing when no factory exists. Entities are not destroyed with it, as they belong to the
// world.
void DestroyEntityFactory()
{
    Factories().entities.reset();
}
void DestroySquadFactory()
{
    Factories().squads.reset();
}
EntityFactoryImp* GetEntityFactory()
{
    return Factories().entities.get();
}
SquadFactoryImp* GetSquadFactory()
{
    return Factories().squads.get();
}

// Call this after both factories are created, since one that is missing is passed to the world as
// null. A null world detaches the factories: further creation then fails with a fatal error.
void AttachFactoriesToWorld(World* world)
{
    EntityFactoryImp* entities = GetEntityFactory();
    SquadFactoryImp* squads = GetSquadFactory();
    if (entities) entities->SetWorld(world);
    if (squads) squads->SetWorld(world);
    // Commands that destroy objects go through the factories, which take
    // the visuals and their own indices along.
    if (world) world->SetFactories(entities, squads);
}
