#pragma once
// An entity of the simulation: an id, its blueprint, its owner and squad,
// its transform, the rules' controller and the program's animator.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

class EntityAnimator;
class EntityBlueprint;
class EntityController;
class GroundDynamics;
class Player;
class Squad;

class Chunky;

class alignas(64) Entity {
public:
    static constexpr uint32_t Invalid_Entity = 0;

    // Row-vector 4x3 transform: three axis rows, then the position row.
    using Transform = std::array<float, 12>;

    Entity(uint32_t id, const EntityBlueprint* blueprint);
    virtual ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // Entities come from a slab pool (SlabPool.h): made one after another,
    // they lie one after another, as the world's walks read them. Every
    // `new Entity` (std::make_unique, in the program or a rules module)
    // and the delete of std::unique_ptr<Entity> go through these, so the
    // interfaces keep their plain std::unique_ptr<Entity>. A class derived
    // from Entity that is larger than an entity comes from the heap.
    static void* operator new(std::size_t size, std::align_val_t align);
    static void operator delete(void* memory, std::size_t size, std::align_val_t align) noexcept;

    uint32_t GetID() const { return m_id; }
    const EntityBlueprint* GetBlueprint() const { return m_blueprint; }

    Player* GetOwner() const { return m_owner; }
    // The animator's stored int follows the owner: the owner's player id,
    // the key its team colour is found by. An animator that comes to an
    // entity without owner gets Player::InvalidID; losing the owner keeps
    // the last owner's id (the destroyed entity's body shows its colours).
    void SetOwner(Player* owner);
    Squad* GetSquad() const { return m_squad; }
    void SetSquad(Squad* squad) { m_squad = squad; }

    const Transform& GetTransform() const { return m_transform; }
    void SetTransform(const Transform& transform) { m_transform = transform; }
    // Inline: the world's walks read positions of thousands of entities.
    void SetPosition(float x, float y, float z)
    {
        m_transform[9] = x;
        m_transform[10] = y;
        m_transform[11] = z;
    }
    void GetPosition(float& x, float& y, float& z) const
    {
        x = m_transform[9];
        y = m_transform[10];
        z = m_transform[11];
    }

    // The entity owns its controller.
    void SetController(std::unique_ptr<EntityController> controller);
    EntityController* GetController() const { return m_controller.get(); }
    // The entity owns its animator too: replacing it or destroying the
    // entity deletes the old one (before anything else of the entity goes).
    // A new animator is told the owner's id (see SetOwner).
    void SetAnimator(std::unique_ptr<EntityAnimator> animator);
    EntityAnimator* GetAnimator() const { return m_animator.get(); }

    // Size relative to the blueprint's model (x, y, z).
    void SetScale(const float (&scale)[3]);
    const float* GetScale() const { return m_scale; }
    // Hit points, 0..1 of the blueprint's maximum.
    float GetHealth() const { return m_health; }
    void SetHealth(float health) { m_health = health; }
    // The rules' running state word (orders, stance...).
    uint32_t GetState() const { return m_state; }
    void SetState(uint32_t state) { m_state = state; }

    // A move order: World::Simulate moves the entity toward the point at
    // its blueprint's speed until it arrives.
    void SetMoveTarget(float x, float y, float z);
    void ClearMoveTarget() { m_hasMoveTarget = false; }
    bool HasMoveTarget() const { return m_hasMoveTarget; }
    const float* GetMoveTarget() const { return m_moveTarget; }

    // The entity this one fights (world command Attack), by id; 0 for none.
    // World::Simulate closes in on it and strikes it each frame.
    void SetAttackTarget(uint32_t entityId) { m_attackTarget = entityId; }
    uint32_t GetAttackTarget() const { return m_attackTarget; }

    // A production order (world command Produce): the blueprint id of what
    // the entity makes, 0 for none, and the frames spent on the next one.
    // World::Simulate advances it and brings the unit out when it is due.
    void SetProduct(uint32_t blueprintId)
    {
        m_product = blueprintId;
        m_productionProgress = 0;
    }
    uint32_t GetProduct() const { return m_product; }
    uint32_t GetProductionProgress() const { return m_productionProgress; }
    void SetProductionProgress(uint32_t frames) { m_productionProgress = frames; }

    // The action the world shows on the entity's animator for what the
    // entity does (moving, striking; null: none, the animator's default
    // plays). Visual bookkeeping only: neither saved nor checksummed, as a
    // loaded entity gets a new animator.
    const char* GetShownAction() const { return m_shownAction; }
    void SetShownAction(const char* action) { m_shownAction = action; }
    // The entity the animator was last told it aims at (Invalid_Entity:
    // none). Visual bookkeeping as the shown action.
    uint32_t GetShownTarget() const { return m_shownTarget; }
    void SetShownTarget(uint32_t target) { m_shownTarget = target; }
    // The entity this one fights hand to hand in the visuals
    // (World::GetMeleeTarget; Invalid_Entity: none). Visual bookkeeping as
    // the shown action; only the world sets it.
    uint32_t GetMeleeTarget() const { return m_meleeTarget; }
    void SetMeleeTarget(uint32_t target) { m_meleeTarget = target; }

    // The entity's ground dynamics, made from its blueprint: null unless
    // the blueprint floats.
    const GroundDynamics* GetGroundDynamics() const { return m_groundDynamics.get(); }

    // The cache line of what a strike reads and changes of its target (id,
    // health, transform), and the one of what every walk of a frame reads
    // (blueprint, animator, orders, what the animator shows): for walks
    // that load entities ahead of their use.
    const void* GetStruckPart() const { return &m_id; }
    const void* GetOrdersPart() const { return &m_blueprint; }

    // What a scenario stores of the entity (written inside its chunk), and
    // the running state a saved game adds. Loads throw Chunky::Exception on
    // broken data.
    void SaveBasic(Chunky& chunky) const;
    void LoadBasic(Chunky& chunky);
    void SaveFull(Chunky& chunky) const;
    void LoadFull(Chunky& chunky);

private:
    void TellAnimatorOwner();

    // Laid out by use, one cache line a part (the object is line-aligned).
    // A battle's walks read thousands of entities a frame from all over
    // the heap; each reads the few lines it needs. The first line: what a
    // strike reads and changes of its target (GetStruckPart).
    uint32_t m_id;
    float m_health = 1.0f;
    Transform m_transform{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The second: what every walk of a frame reads of each entity, the
    // orders, what the animator shows and the owner (the rules' walks over
    // an enemy's units test it) (GetOrdersPart).
    const EntityBlueprint* m_blueprint;
    std::unique_ptr<EntityAnimator> m_animator;
    const char* m_shownAction = nullptr;
    float m_moveTarget[3] = {0, 0, 0};
    uint32_t m_attackTarget = Invalid_Entity;
    uint32_t m_meleeTarget = Invalid_Entity;
    uint32_t m_shownTarget = Invalid_Entity;
    uint32_t m_product = 0;
    bool m_hasMoveTarget = false;
    Player* m_owner = nullptr;
    // The rest.
    Squad* m_squad = nullptr;
    std::unique_ptr<EntityController> m_controller;
    std::unique_ptr<GroundDynamics> m_groundDynamics;
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    uint32_t m_state = 0;
    uint32_t m_productionProgress = 0;
};
