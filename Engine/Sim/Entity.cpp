#include "Engine/Sim/Entity.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Sim/GroundDynamics.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SlabPool.h"

namespace {
constexpr uint32_t kBasicId = Chunky::MakeID("ESBA");
constexpr uint32_t kFullId = Chunky::MakeID("ESFU");

// This copy of the library's entities (a rules module has its own: a slot
// finds its slab by its address, whichever copy frees it).
SlabPool& EntityPool()
{
    static SlabPool pool(sizeof(Entity), alignof(Entity));
    return pool;
}

bool FitsASlot(std::size_t size, std::align_val_t align)
{
    return size <= sizeof(Entity) && static_cast<std::size_t>(align) <= alignof(Entity);
}
} // namespace

static_assert(alignof(Entity) == 64 && sizeof(Entity) <= 3 * 64, "an entity is three cache lines");

Entity::Entity(uint32_t id, const EntityBlueprint* blueprint) : m_id(id), m_blueprint(blueprint)
{
    if (blueprint && blueprint->m_floats)
        m_groundDynamics = std::make_unique<GroundDynamics>(true, blueprint->m_floatHeight);
}

void* Entity::operator new(std::size_t size, std::align_val_t align)
{
    return FitsASlot(size, align) ? EntityPool().Allocate() : ::operator new(size, align);
}

void Entity::operator delete(void* memory, std::size_t size, std::align_val_t align) noexcept
{
    if (FitsASlot(size, align))
        SlabPool::Free(memory);
    else
        ::operator delete(memory, align);
}

Entity::~Entity()
{
    // The animator refers to the entity: it goes while the entity is whole.
    m_animator.reset();
}

void Entity::SetAnimator(std::unique_ptr<EntityAnimator> animator)
{
    // The old animator is deleted before the new one takes its place, so
    // the entity never has two.
    m_animator.reset();
    m_animator = std::move(animator);
    TellAnimatorOwner();
}

void Entity::SetOwner(Player* owner)
{
    m_owner = owner;
    // An entity leaves its owner as it is destroyed, before its animator
    // goes: the body and the ghost the visuals keep of it still show its
    // owner's colours, so losing the owner leaves the key as it was.
    if (owner) TellAnimatorOwner();
}

void Entity::TellAnimatorOwner()
{
    if (m_animator) m_animator->SetStoredInt(m_owner ? m_owner->GetID() : Player::InvalidID);
}

void Entity::SetMoveTarget(float x, float y, float z)
{
    m_moveTarget[0] = x;
    m_moveTarget[1] = y;
    m_moveTarget[2] = z;
    m_hasMoveTarget = true;
}

void Entity::SetController(std::unique_ptr<EntityController> controller)
{
    m_controller = std::move(controller);
}

void Entity::SetScale(const float (&scale)[3])
{
    for (int i = 0; i < 3; ++i) m_scale[i] = scale[i];
}

void Entity::SaveBasic(Chunky& chunky) const
{
    chunky.WriteDataChunk(kBasicId, 1);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.WriteArray(m_scale, 3);
    out.Write(m_health);
    chunky.PopChunk();
}

void Entity::LoadBasic(Chunky& chunky)
{
    chunky.ReadDataChunk(kBasicId, 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    in.ReadArray(m_scale, 3);
    m_health = in.ReadFloat();
    chunky.PopChunk();
}

// ESFU v4: f32 health | u32 state | u8 has move order | 3 x f32 its point |
// u32 attack target | u32 product | u32 production progress (v3 ended
// before the product: none; v2 before the attack target: none; v1 after
// the state: no move order either).
void Entity::SaveFull(Chunky& chunky) const
{
    chunky.WriteDataChunk(kFullId, 4);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(m_health);
    out.Write(m_state);
    out.Write(static_cast<uint8_t>(m_hasMoveTarget ? 1 : 0));
    out.WriteArray(m_moveTarget, 3);
    out.Write(m_attackTarget);
    out.Write(m_product);
    out.Write(m_productionProgress);
    chunky.PopChunk();
}

void Entity::LoadFull(Chunky& chunky)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kFullId, 4);
    ByteStreamAdapter& in = chunky.GetAdapter();
    const float health = in.ReadFloat();
    const uint32_t state = in.ReadUInt32();
    bool moving = false;
    float target[3] = {0, 0, 0};
    uint32_t attackTarget = Invalid_Entity;
    uint32_t product = 0;
    uint32_t progress = 0;
    if (header.GetVersion() >= 2) {
        moving = in.ReadUInt8() != 0;
        in.ReadArray(target, 3);
    }
    if (header.GetVersion() >= 3) attackTarget = in.ReadUInt32();
    if (header.GetVersion() >= 4) {
        product = in.ReadUInt32();
        progress = in.ReadUInt32();
    }
    m_health = health;
    m_state = state;
    m_hasMoveTarget = moving;
    for (int i = 0; i < 3; ++i) m_moveTarget[i] = target[i];
    m_attackTarget = attackTarget;
    m_product = product;
    m_productionProgress = progress;
    chunky.PopChunk();
}
