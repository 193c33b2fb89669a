#include "Engine/Sim/World.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/EntityMeleeInterface.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SimEngineInterface.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/WorldCommand.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// The world's walks over thousands of entities wait on memory more than
// they compute: the entities and their animators lie scattered over the
// heap. A walk asks for the lines it reads of the entity kAhead places on
// (Entity::GetStruckPart, GetOrdersPart) and for that entity's animator
// half as far on, so the loads of the coming entities overlap the work on
// this one. A hint changes no result.
constexpr size_t kAhead = 8;

void PrefetchBytes(const void* at, size_t bytes)
{
    if (bytes == 0) return;
    const char* from = static_cast<const char*>(at);
    for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(from + offset);
    __builtin_prefetch(from + bytes - 1); // the last line of an unaligned run
}

// Reads the entity (asked for kAhead / 2 places ago) for its animator.
void PrefetchAnimatorOf(const Entity* entity)
{
    if (const EntityAnimator* animator = entity ? entity->GetAnimator() : nullptr) __builtin_prefetch(animator);
}

void PrefetchTickBytesOf(const Entity* entity)
{
    if (const EntityAnimator* animator = entity ? entity->GetAnimator() : nullptr)
        PrefetchBytes(reinterpret_cast<const char*>(animator) + animator->GetTickBytesOffset(),
                      animator->GetTickBytes());
}

} // namespace

World::World()
{
    m_zarv.SetWorld(this);
}

World::~World()
{
    SimulatePost();
    // Squads first: they detach their members, which still exist.
    m_squadIndex.Clear();
    m_squads.clear();
    m_entityIndex.Clear();
    m_entities.clear();
    m_players.clear();
    m_playerIds.clear();
}

bool World::AddPlayer(std::unique_ptr<Player> player)
{
    if (!player) return false;
    if (player->GetID() == Player::InvalidID || GetPlayerFromID(player->GetID())) {
        dbTracef("SIM -- Player id %d is invalid or taken", player->GetID());
        return false;
    }
    m_playerIds.push_back(player->GetID());
    m_players.push_back(std::move(player));
    return true;
}

Player* World::GetPlayerAt(size_t index) const
{
    return index < m_players.size() ? m_players[index].get() : nullptr;
}

bool World::AddEntity(std::unique_ptr<Entity> entity)
{
    if (!entity) return false;
    const uint32_t id = entity->GetID();
    if (id == Entity::Invalid_Entity || m_entityIndex.Find(id)) {
        dbTracef("SIM -- Entity id %u is invalid or taken", id);
        return false;
    }
    Entity* added = entity.get();
    m_entities.emplace(id, std::move(entity));
    m_entityIndex.Insert(id, added);
    return true;
}

bool World::DestroyEntity(uint32_t id)
{
    // The index holds every entity of the array.
    Entity* found = m_entityIndex.Find(id);
    if (!found) return false;
    Entity& entity = *found;
    EndMeleeOf(id);
    if (Squad* squad = entity.GetSquad()) squad->RemoveEntity(entity);
    if (Player* owner = entity.GetOwner()) owner->RemoveEntity(entity);
    m_entityIndex.Erase(id);
    // A frame's fallen leave their places in the array to be closed at
    // once by the next walk.
    m_entities.EraseLater(id);
    return true;
}

bool World::AddSquad(std::unique_ptr<Squad> squad)
{
    if (!squad) return false;
    const uint32_t id = squad->GetID();
    if (id == Squad::Invalid_Squad || m_squadIndex.Find(id)) {
        dbTracef("SIM -- Squad id %u is invalid or taken", id);
        return false;
    }
    Squad* added = squad.get();
    m_squads.emplace(id, std::move(squad));
    m_squadIndex.Insert(id, added);
    return true;
}

bool World::DestroySquad(uint32_t id)
{
    auto it = m_squads.find(id);
    if (it == m_squads.end()) return false;
    if (Player* owner = it->second->GetOwner()) owner->RemoveSquad(*it->second);
    m_squadIndex.Erase(id);
    m_squads.erase(it);
    return true;
}

World::AttackStats World::GetAttackStats(const Entity& attacker) const
{
    (void)attacker;
    return kDefaultAttackStats;
}

uint32_t World::GetMeleeTarget(uint32_t attackerId) const
{
    const Entity* attacker = GetEntity(attackerId);
    return attacker ? attacker->GetMeleeTarget() : Entity::Invalid_Entity;
}

void World::PairMelee(Entity& attacker, const Entity& target)
{
    if (attacker.GetMeleeTarget() == target.GetID()) return;
    EndMelee(attacker);
    attacker.SetMeleeTarget(target.GetID());
    if (m_melee && attacker.GetAnimator() && target.GetAnimator())
        m_melee->BeginMelee(attacker.GetAnimator(), target.GetAnimator());
}

void World::EndMeleeOf(uint32_t attackerId)
{
    if (Entity* attacker = GetEntity(attackerId)) EndMelee(*attacker);
}

void World::EndMelee(Entity& attacker)
{
    if (attacker.GetMeleeTarget() == Entity::Invalid_Entity) return;
    attacker.SetMeleeTarget(Entity::Invalid_Entity);
    if (m_melee && attacker.GetAnimator()) m_melee->EndMelee(attacker.GetAnimator());
}

bool World::SimulateCombat()
{
    // Fights whose attacker was given other orders end first, in attacker
    // order. The attackers go by id, each looked up again at its turn: an
    // earlier strike of the frame may have destroyed it or its target.
    // The list's room is kept from frame to frame (a battle's thousands of
    // ids made a heap block every frame).
    std::vector<CombatTurn> turns = std::move(m_combatTurns);
    turns.clear();
    m_producerIds.clear();
    const auto entries = m_entities.begin();
    const size_t count = m_entities.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(entries[static_cast<std::ptrdiff_t>(i + kAhead)].second->GetOrdersPart());
        const auto& entry = entries[static_cast<std::ptrdiff_t>(i)];
        Entity& entity = *entry.second;
        if (entity.GetAttackTarget() != Entity::Invalid_Entity)
            turns.push_back({entity.GetStruckPart(), entity.GetOrdersPart(), entry.first, entity.GetAttackTarget()});
        else if (entity.GetMeleeTarget() != Entity::Invalid_Entity)
            EndMelee(entity);
        // The production part's list, from the same walk: a fight makes
        // no producer and sets no order, and a producer it destroys is
        // looked for in vain at its turn.
        if (entity.GetProduct() != 0) m_producerIds.push_back(entry.first);
    }
    if (turns.size() > 1 && StrikesInRandomOrder()) {
        // Fisher-Yates from the back: one draw per attacker but the first.
        for (size_t i = turns.size() - 1; i > 0; --i)
            std::swap(turns[i], turns[static_cast<size_t>(RandomMax(static_cast<int>(i + 1)))]);
    }
    bool destroyed = false;
    for (size_t k = 0; k < turns.size(); ++k) {
        // The shuffled order reads the entities at random: the lines a
        // turn reads of the attacker and of its target kAhead turns on.
        // Each turn kept its entity's lines and its target's id for these
        // hints alone (the entity may be gone by then: a hint never faults,
        // and the addresses were taken while it lived); the turn itself
        // reads both afresh.
        if (k + kAhead < turns.size()) {
            const CombatTurn& next = turns[k + kAhead];
            __builtin_prefetch(next.struckPart);
            __builtin_prefetch(next.ordersPart);
            if (const Entity* nextTarget = GetEntity(next.target)) __builtin_prefetch(nextTarget->GetStruckPart());
        }
        const uint32_t id = turns[k].id;
        Entity* attacker = GetEntity(id);
        if (!attacker) continue;
        Entity* target = GetEntity(attacker->GetAttackTarget());
        if (!target) {
            attacker->SetAttackTarget(Entity::Invalid_Entity);
            attacker->ClearMoveTarget();
            EndMelee(*attacker);
            continue;
        }
        float ax, ay, az, tx, ty, tz;
        attacker->GetPosition(ax, ay, az);
        (void)ay;
        target->GetPosition(tx, ty, tz);
        // Reach is measured over the ground: a unit standing on a slope
        // must not miss a target standing a little above or below it.
        const float dx = tx - ax, dz = tz - az;
        const AttackStats stats = GetAttackStats(*attacker);
        if (dx * dx + dz * dz > stats.reach * stats.reach) {
            EndMelee(*attacker);
            // Chase the target where it stands now; the move below takes
            // the step.
            if (attacker->GetBlueprint() && attacker->GetBlueprint()->m_speed > 0.0f)
                attacker->SetMoveTarget(tx, ty, tz);
            continue;
        }
        attacker->ClearMoveTarget();
        if (stats.melee)
            PairMelee(*attacker, *target);
        else
            EndMelee(*attacker);
        if (stats.hitPercent < 100 && RandomMax(100) >= static_cast<int>(stats.hitPercent)) continue; // a miss
        target->SetHealth(target->GetHealth() - stats.damage);
        if (target->GetHealth() <= 0.0f) {
            attacker->SetAttackTarget(Entity::Invalid_Entity);
            EndMelee(*attacker);
            // Its animator shows the fall for as long as it is left.
            ShowAction(*target, kDieAction);
            if (EntityAnimator* animator = target->GetAnimator()) animator->LeaveBody();
            const Squad* squad = target->GetSquad();
            const uint32_t squadId = squad ? squad->GetID() : Squad::Invalid_Squad;
            DestroyReceiver(WorldCommandReceiver::Kind_Entity, target->GetID());
            // A squad whose last member fell is gone too, so a beaten
            // player owns nothing.
            if (const Squad* left = GetSquad(squadId); left && left->GetEntities().empty())
                DestroyReceiver(WorldCommandReceiver::Kind_Squad, squadId);
            destroyed = true;
        }
    }
    m_combatTurns = std::move(turns);
    return destroyed;
}

uint32_t World::GetProductionPeriod(const Entity& producer, const EntityBlueprint& product) const
{
    (void)producer;
    (void)product;
    return 0;
}

const EntityBlueprint* World::FindProductBlueprint(uint32_t blueprintId) const
{
    return EntityBlueprintFactory::Instance()->GetBlueprintByID(blueprintId);
}

Entity* World::SpawnEntity(const EntityBlueprint& blueprint, const Entity& producer, float x, float y, float z)
{
    (void)producer;
    if (m_entityFactory) {
        dbTracef("SIM -- World cannot place a produced '%s' through the program's factory",
                 blueprint.GetName().c_str());
        return nullptr;
    }
    const uint32_t id = m_entities.empty() ? 1 : m_entities.back().first + 1;
    if (id == Entity::Invalid_Entity) return nullptr; // ids ran out
    auto entity = std::make_unique<Entity>(id, &blueprint);
    entity->SetPosition(x, y, z);
    Entity* made = entity.get();
    return AddEntity(std::move(entity)) ? made : nullptr;
}

void World::SimulateProduction()
{
    // By id (the list SimulateCombat's walk made), looked up again at each
    // turn: a produced unit joins the world during the walk.
    std::vector<uint32_t> producers = std::move(m_producerIds);
    for (uint32_t id : producers) {
        Entity* producer = GetEntity(id);
        if (!producer) continue;
        Player* owner = producer->GetOwner();
        if (!owner || owner->IsPlayerDead()) continue;
        const EntityBlueprint* product = FindProductBlueprint(producer->GetProduct());
        const uint32_t period = product ? GetProductionPeriod(*producer, *product) : 0;
        if (period == 0) {
            producer->SetProduct(0);
            continue;
        }
        if (producer->GetProductionProgress() < period)
            producer->SetProductionProgress(producer->GetProductionProgress() + 1);
        if (producer->GetProductionProgress() < period) continue;
        // Out in front of the producer (toward +z), clear of both.
        float x, y, z;
        producer->GetPosition(x, y, z);
        const float gap =
            (producer->GetBlueprint() ? producer->GetBlueprint()->m_boundsRadius : 0.0f) + product->m_boundsRadius;
        Entity* unit = SpawnEntity(*product, *producer, x, y, z + gap);
        if (!unit) continue; // still due
        unit->SetPosition(x, y, z + gap);
        owner->AddEntity(*unit);
        producer->SetProductionProgress(0);
    }
    m_producerIds = std::move(producers);
}

void World::Simulate()
{
    ++m_ticks;
    if (SimulateCombat()) CheckForGameOver();
    SimulateProduction();
    const auto entries = m_entities.begin();
    const size_t count = m_entities.size();
    const auto entityAt = [&entries](size_t i) { return entries[static_cast<std::ptrdiff_t>(i)].second.get(); };
    for (size_t i = 0; i < count; ++i) {
        // Most of a battle stands: the walk reads the orders' line of each.
        if (i + kAhead < count) __builtin_prefetch(entityAt(i + kAhead)->GetOrdersPart());
        Entity& entity = *entityAt(i);
        if (!entity.HasMoveTarget()) continue;
        MoveTowardTarget(entity);
        if (m_terrain) {
            // A move never takes an entity below the ground.
            float x, y, z;
            entity.GetPosition(x, y, z);
            const float ground = m_terrain->GetHeight(x, z);
            if (y < ground) entity.SetPosition(x, ground, z);
        }
    }
    // The visuals follow once every entity has moved.
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            // The animator reads the transform; the world the orders.
            __builtin_prefetch(entityAt(i + kAhead)->GetStruckPart());
            __builtin_prefetch(entityAt(i + kAhead)->GetOrdersPart());
        }
        if (i + kAhead / 2 < count) PrefetchAnimatorOf(entityAt(i + kAhead / 2));
        if (i + kAhead / 4 < count) PrefetchTickBytesOf(entityAt(i + kAhead / 4));
        const auto& entry = entries[static_cast<std::ptrdiff_t>(i)];
        if (EntityAnimator* animator = entry.second->GetAnimator()) {
            animator->UpdateTransform();
            ShowAction(*entry.second, ActionFor(*entry.second));
            ShowTarget(*entry.second, *animator);
        }
    }
    // The mission scripts' rules see the frame's end state; then the events
    // whose waits have ended go on, in the same step, so that what a
    // script does to the world falls on the same frame everywhere.
    m_zarv.GetEventSystem().RunRules();
    m_zarv.GetEventSystem().Poll();
}

const char* World::ActionFor(const Entity& entity)
{
    if (entity.HasMoveTarget()) return kMoveAction;
    // An attacker within reach stands (its move order was cleared).
    if (entity.GetAttackTarget() != Entity::Invalid_Entity) return kAttackAction;
    return nullptr;
}

// By text: a rules module linked on its own holds its own copies of the
// names.
static bool SameAction(const char* a, const char* b)
{
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

void World::ShowAction(Entity& entity, const char* action)
{
    EntityAnimator* animator = entity.GetAnimator();
    const char* shown = entity.GetShownAction();
    if (animator == nullptr || SameAction(shown, action)) return;
    if (shown) {
        // A fight's blows lie over the attack it shows: the fight ends
        // first.
        if (SameAction(shown, kAttackAction)) EndMeleeOf(entity.GetID());
        animator->PopAction(shown);
    }
    entity.SetShownAction(action);
    if (action == nullptr) return;
    EntityAnimator::PushAction(animator, action, __FILE__, __LINE__);
    if (SameAction(action, kMoveAction))
        ++m_shownActionCounts.move;
    else if (SameAction(action, kAttackAction))
        ++m_shownActionCounts.attack;
    else if (SameAction(action, kDieAction))
        ++m_shownActionCounts.die;
}

void World::ShowTarget(Entity& entity, EntityAnimator& animator)
{
    // While it strikes, the animator aims at what it strikes (events that
    // lay their decal under the target or send an effect to it); otherwise
    // at nothing.
    const uint32_t target =
        SameAction(entity.GetShownAction(), kAttackAction) ? entity.GetAttackTarget() : Entity::Invalid_Entity;
    if (target == entity.GetShownTarget()) return;
    entity.SetShownTarget(target);
    animator.SetTargetEntity(animator.GetTargetIndex(kStrikeTarget),
                             target == Entity::Invalid_Entity ? nullptr : GetEntity(target));
}

// WSTA v2: u32 ticks | u32 random seed | u32 random index | u8 game over.
// Version 1 held the ticks only; the rest then keeps its defaults.
void World::Save(Chunky& chunky) const
{
    chunky.WriteDataChunk(Chunky::MakeID("WSTA"), 2);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(m_ticks);
    out.Write(m_random.GetSeed());
    out.Write(m_random.GetIndex());
    out.Write(static_cast<uint8_t>(m_gameOver ? 1 : 0));
    chunky.PopChunk();
}

void World::Load(Chunky& chunky)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(Chunky::MakeID("WSTA"), 2);
    ByteStreamAdapter& in = chunky.GetAdapter();
    const uint32_t ticks = in.ReadUInt32();
    if (header.GetVersion() >= 2) {
        const uint32_t seed = in.ReadUInt32();
        const uint32_t index = in.ReadUInt32();
        const bool gameOver = in.ReadUInt8() != 0;
        // The generator resumes exactly where the saved game left it.
        m_random.SetSeed(seed);
        m_random.SetIndex(index);
        m_gameOver = gameOver;
    }
    m_ticks = ticks;
    chunky.PopChunk();
}

void World::RestoreEntity(Entity& entity)
{
    // A member whose squad link was lost (a squad saved before it joined)
    // keeps no dangling squad pointer.
    if (Squad* squad = entity.GetSquad(); squad && !GetSquad(squad->GetID())) entity.SetSquad(nullptr);
}

void World::RestoreSquad(Squad& squad)
{
    (void)squad;
}

void World::SetTransformOverride(uint32_t entityId, TransformOverride callback)
{
    if (callback)
        m_transformOverrides[entityId] = std::move(callback);
    else
        m_transformOverrides.erase(entityId);
}

bool World::ApplyTransformOverride(uint32_t entityId, std::array<float, 12>& out)
{
    auto it = m_transformOverrides.find(entityId);
    if (it == m_transformOverrides.end()) return false;
    // The callback may replace or drop overrides: call a copy.
    TransformOverride callback = it->second;
    if (callback(out)) return true;
    it = m_transformOverrides.find(entityId);
    if (it != m_transformOverrides.end()) m_transformOverrides.erase(it);
    return false;
}
