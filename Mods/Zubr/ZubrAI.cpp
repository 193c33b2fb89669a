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
    std::vector<const Entity*> idle;
    for (uint32_t id : self.GetEntityIDs()) {
        const Entity* unit = world.GetEntity(id);
        if (unit && !world.GetEntity(unit->GetAttackTarget())) idle.push_back(unit);
    }
    if (idle.empty()) return;
    std::vector<const Entity*> enemies;
    world.ForEachEntity([&](const Entity& entity) {
        const Player* owner = entity.GetOwner();
        if (owner && owner != &self && owner->GetTeam() != self.GetTeam() && !owner->IsPlayerDead())
            enemies.push_back(&entity);
    });

    // The nearest enemy to any idle unit that may take it; ties go to the
    // lowest id (enemies are walked in id order).
    const Entity* target = nullptr;
    float best = 0.0f;
    for (const Entity* unit : idle) {
        for (const Entity* enemy : enemies) {
            const float distance = DistanceSquared(*unit, *enemy);
            if (!CanEngage(world, *unit, distance)) continue;
            if (!target || distance < best || (distance == best && enemy->GetID() < target->GetID())) {
                target = enemy;
                best = distance;
            }
        }
    }
    if (!target) return;

    std::vector<WorldCommandReceiver> receivers;
    for (const Entity* unit : idle) {
        if (receivers.size() == kMaxReceivers) break;
        if (CanEngage(world, *unit, DistanceSquared(*unit, *target)))
            receivers.push_back({WorldCommandReceiver::Kind_Entity, unit->GetID()});
    }
    m_commands->SubmitCommand(std::make_unique<WorldCommand>(
        WorldCommandType::Attack, 0, 0, &self, std::move(receivers),
        std::vector<WorldCommandTarget>{WorldCommandTarget(EntityGroup{target->GetID()})}));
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
