#include "Mods/Zubr/ZubrAI.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SimEngineInterface.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Mods/ModApi/CommandInterface.h"
#include "Mods/Zubr/ZubrWorld.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Zubr {
namespace {

constexpr uint32_t kStateChunk = Chunky::MakeID("ZAIS");
constexpr uint32_t kStateVersion = 1;

float DistanceSquared(const Entity& a, const Entity& b)
{
    // Over the ground, as the world measures reach.
    float ax, ay, az, bx, by, bz;
    a.GetPosition(ax, ay, az);
    b.GetPosition(bx, by, bz);
    (void)ay;
    (void)by;
    const float dx = bx - ax, dz = bz - az;
    return dx * dx + dz * dz;
}

bool CanWalk(const Entity& entity)
{
    return entity.GetBlueprint() && entity.GetBlueprint()->m_speed > 0.0f;
}

// Whether the unit may take a target that far: a walker goes anywhere, a
// unit that cannot walk only fights what it reaches.
bool CanEngage(const World& world, const Entity& unit, float distanceSquared)
{
    if (CanWalk(unit)) return true;
    const float reach = world.GetAttackStats(unit).reach;
    return distanceSquared <= reach * reach;
}

} // namespace

void ZubrAIPlayer::Init(CommandInterface* commands, GameScreen*)
{
    m_commands = commands;
}

void ZubrAIPlayer::Shutdown()
{
    m_commands = nullptr;
}

void ZubrAIPlayer::Update()
{
    if (m_level <= 0 || !m_commands || !m_sim) return;
    World* world = m_sim->GetWorld();
    if (!world || world->IsGameOver()) return;
    Player* self = world->GetPlayerFromID(m_playerId);
    if (!self || self->IsPlayerDead()) return;
    // Once per frame at most, on the frames of the rhythm: the frame count
    // is the same on every machine and in a loaded game.
    const int32_t frame = world->GetFramesSimulated();
    if (frame == m_lastThought || frame % kThinkPeriod != 0) return;
    m_lastThought = frame;
    Think(*world, *self);
}

void ZubrAIPlayer::Think(World& world, Player& self)
{
    Produce(world, self);
    Fight(world, self);
}

void ZubrAIPlayer::Produce(World& world, Player& self)
{
    if (!m_blueprints) return;
    // The first line of the production table a building of ours can run
    // and that makes a loaded blueprint; one command for every idle
    // building of that line.
    uint32_t product = 0;
    std::vector<WorldCommandReceiver> receivers;
    for (const ProductionStats& line : GetProductionTable()) {
        const EntityBlueprint* made = nullptr;
        for (const EntityBlueprint* blueprint : *m_blueprints)
            if (blueprint && blueprint->GetName() == line.product) made = blueprint;
        if (!made) continue;
        for (uint32_t id : self.GetEntityIDs()) {
            if (receivers.size() == kMaxReceivers) break;
            const Entity* building = world.GetEntity(id);
            if (building && building->GetProduct() == 0 && world.GetProductionPeriod(*building, *made) > 0)
                receivers.push_back({WorldCommandReceiver::Kind_Entity, id});
        }
        if (!receivers.empty()) {
            product = made->GetID();
            break;
        }
    }
    if (receivers.empty()) return;
    m_commands->SubmitCommand(
        std::make_unique<WorldCommand>(WorldCommandType::Produce, product, 0, &self, std::move(receivers)));
}

void ZubrAIPlayer::Fight(World& world, Player& self)
{
    std::vector<const Entity*> idleWalkers;
    std::vector<const Entity*> fighters; // idle units that go for a target now
    const Entity* home = nullptr;        // the first unit that cannot walk
    for (uint32_t id : self.GetEntityIDs()) {
        const Entity* unit = world.GetEntity(id);
        if (!unit) continue;
        if (!home && !CanWalk(*unit)) home = unit;
        if (world.GetEntity(unit->GetAttackTarget())) continue;
        if (CanWalk(*unit))
            idleWalkers.push_back(unit);
        else
            fighters.push_back(unit);
    }
    if (idleWalkers.empty() && fighters.empty()) return;
    std::vector<const Entity*> enemies;
    world.ForEachEntity([&](const Entity& entity) {
        const Player* owner = entity.GetOwner();
        if (owner && owner != &self && owner->GetTeam() != self.GetTeam() && !owner->IsPlayerDead())
            enemies.push_back(&entity);
    });
    if (enemies.empty()) return;
    const float alert = kAlertRadius * kAlertRadius;

    // The walkers fight at once when an enemy is close; else they set out
    // as a wave against the nearest enemy building.
    bool threatened = !home;
    for (const Entity* enemy : enemies) {
        if (threatened) break;
        if (home && DistanceSquared(*home, *enemy) <= alert) threatened = true;
        for (const Entity* walker : idleWalkers)
            if (DistanceSquared(*walker, *enemy) <= alert) threatened = true;
    }
    if (threatened) fighters.insert(fighters.end(), idleWalkers.begin(), idleWalkers.end());
    if (!threatened) {
        const Entity* goal = nullptr;
        float goalDistance = 0.0f;
        for (const Entity* enemy : enemies) {
            if (CanWalk(*enemy)) continue;
            const float distance = DistanceSquared(*home, *enemy);
            if (!goal || distance < goalDistance) {
                goal = enemy;
                goalDistance = distance;
            }
        }
        if (goal) {
            // A full wave sets out, leaving the guard at home; walkers
            // already past halfway press on.
            const size_t leaving = idleWalkers.size() >= kWaveSize + kHomeGuard ? idleWalkers.size() - kHomeGuard : 0;
            std::vector<WorldCommandReceiver> wave;
            std::vector<const Entity*> staying;
            for (const Entity* walker : idleWalkers) {
                if (wave.size() < kMaxReceivers &&
                    (wave.size() < leaving || DistanceSquared(*walker, *goal) < DistanceSquared(*walker, *home)))
                    wave.push_back({WorldCommandReceiver::Kind_Entity, walker->GetID()});
                else
                    staying.push_back(walker);
            }
            if (!wave.empty()) {
                m_commands->SubmitCommand(std::make_unique<WorldCommand>(
                    WorldCommandType::Attack, 0, 0, &self, std::move(wave),
                    std::vector<WorldCommandTarget>{WorldCommandTarget(EntityGroup{goal->GetID()})}));
            }
            idleWalkers = std::move(staying);
        } else {
            // No enemy building left: every walker hunts what remains.
            fighters.insert(fighters.end(), idleWalkers.begin(), idleWalkers.end());
            threatened = true;
        }
    }

    // The nearest enemy to any fighter that may take it; ties go to the
    // lowest id (enemies are walked in id order).
    const Entity* target = nullptr;
    float best = 0.0f;
    for (const Entity* unit : fighters) {
        for (const Entity* enemy : enemies) {
            const float distance = DistanceSquared(*unit, *enemy);
            if (!CanEngage(world, *unit, distance)) continue;
            if (!target || distance < best || (distance == best && enemy->GetID() < target->GetID())) {
                target = enemy;
                best = distance;
            }
        }
    }
    if (target) {
        std::vector<WorldCommandReceiver> receivers;
        for (const Entity* unit : fighters) {
            if (receivers.size() == kMaxReceivers) break;
            if (CanEngage(world, *unit, DistanceSquared(*unit, *target)))
                receivers.push_back({WorldCommandReceiver::Kind_Entity, unit->GetID()});
        }
        m_commands->SubmitCommand(std::make_unique<WorldCommand>(
            WorldCommandType::Attack, 0, 0, &self, std::move(receivers),
            std::vector<WorldCommandTarget>{WorldCommandTarget(EntityGroup{target->GetID()})}));
    }
    if (threatened || !home) return;

    // The rest gather: the rally point lies toward the enemy nearest home.
    const Entity* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (const Entity* enemy : enemies) {
        const float distance = DistanceSquared(*home, *enemy);
        if (!nearest || distance < nearestDistance) {
            nearest = enemy;
            nearestDistance = distance;
        }
    }
    float hx, hy, hz, ex, ey, ez;
    home->GetPosition(hx, hy, hz);
    nearest->GetPosition(ex, ey, ez);
    const float length = std::sqrt(nearestDistance);
    const float step = length > 0.0f ? kRallyDistance / length : 0.0f;
    // On whole units: a command carries positions in tenths, so the point
    // arrives as it was chosen.
    const WorldPosition rally(std::round(hx + (ex - hx) * step), std::round(hy), std::round(hz + (ez - hz) * step));
    std::vector<WorldCommandReceiver> receivers;
    for (const Entity* walker : idleWalkers) {
        if (receivers.size() == kMaxReceivers) break;
        if (walker->HasMoveTarget()) continue; // on its way
        float x, y, z;
        walker->GetPosition(x, y, z);
        const float dx = rally.x - x, dz = rally.z - z;
        if (dx * dx + dz * dz > 1.0f) receivers.push_back({WorldCommandReceiver::Kind_Entity, walker->GetID()});
    }
    if (receivers.empty()) return;
    m_commands->SubmitCommand(
        std::make_unique<WorldCommand>(WorldCommandType::Move, 0, 0, &self, std::move(receivers),
                                       std::vector<WorldCommandTarget>{WorldCommandTarget(rally)}));
}

void ZubrAIPlayer::OnRemoteToolMessage(const void*, size_t, void* reply, size_t replySize)
{
    if (reply && replySize > 0) std::memset(reply, 0, replySize);
}

void ZubrAIPlayer::Save(Chunky& writer)
{
    writer.WriteDataChunk(kStateChunk, kStateVersion);
    writer.GetAdapter().Write(m_level);
    writer.GetAdapter().Write(m_lastThought);
    writer.PopChunk();
}

void ZubrAIPlayer::Load(Chunky& reader)
{
    reader.ReadDataChunk(kStateChunk, kStateVersion);
    ByteStreamAdapter& in = reader.GetAdapter();
    Chunky::CheckFitsInChunk(in, 2, sizeof(int32_t), "ZubrAIPlayer: state past the chunk's end");
    const int32_t level = in.ReadInt32();
    const int32_t lastThought = in.ReadInt32();
    reader.PopChunk();
    m_level = level;
    m_lastThought = lastThought;
}

} // namespace Zubr
