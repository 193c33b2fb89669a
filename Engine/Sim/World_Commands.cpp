// The world's side of the lockstep game: commands, the random generator's
// lock, the frame's start and end.
#include "Engine/Sim/World.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SimEngineInterface.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/UniqueIds.h"
#include "Engine/Sim/WorldCommand.h"

#include <algorithm>
#include <cmath>

namespace {
// A scatter further than this many tenths is taken as this far.
constexpr uint32_t kMaxScatterTenths = 100000;

// Tells the types in which a later command can stand in for an earlier one to the same receivers.
// GiveResources is not one of them: two of those add up, so both must run.
bool IsOrder(uint32_t type)
{
    return type == WorldCommandType::Move || type == WorldCommandType::Stop || type == WorldCommandType::Attack;
}
} // namespace

void World::SimulatePre()
{
    if (CRCBlockManager* manager = CRCBlockManager::Instance()) manager->SetWorld(this);
}

void World::SimulatePost()
{
    // Another world may have registered itself since SimulatePre, and its pointer must stay.
    if (CRCBlockManager* manager = CRCBlockManager::Instance(); manager && manager->GetWorld() == this)
        manager->SetWorld(nullptr);
}

uint32_t World::RandomUInt32()
{
    // A draw moves the generator on, so an extra one on a single machine would change the later
    // numbers there and part its world from the others.
    if (m_randomLocked) dbFatalf("SIM -- World random generator used while locked");
    return m_random.GetUInt32();
}

int World::RandomMax(int n)
{
    if (m_randomLocked) dbFatalf("SIM -- World random generator used while locked");
    return m_random.GetMax(n);
}

// Compares neither targets nor parameters, so a Stop matches a queued Move of the same player to
// the same receivers. The receivers must agree in order too: 5, 7 does not match 7, 5.
bool World::CommandIsADuplicate(const WorldCommand& newer, const WorldCommand& queued) const
{
    return IsOrder(newer.GetType()) && IsOrder(queued.GetType()) && newer.GetPlayer() == queued.GetPlayer() &&
           newer.GetReceivers() == queued.GetReceivers();
}

void World::CancelCommand(const WorldCommand& command)
{
    (void)command;
    ++m_commandsCancelled;
}

// Takes the command over and frees it on return; a null one is neither run nor counted.
void World::ExecuteCommand(std::unique_ptr<WorldCommand> command)
{
    if (command) ExecuteCommand(*command);
}

void World::ExecuteCommand(const WorldCommand& cmd)
{
    ++m_commandsExecuted;

    // The entities a command acts through, by id and in receiver order:
    // resolved again at each use, since an earlier step may destroy one.
    // Each acts once, at its first mention.
    std::vector<uint32_t> actors;
    for (const WorldCommandReceiver& receiver : cmd.GetReceivers()) {
        if (receiver.kind == WorldCommandReceiver::Kind_Entity && GetEntity(receiver.id)) {
            actors.push_back(receiver.id);
        } else if (receiver.kind == WorldCommandReceiver::Kind_Squad) {
            if (const Squad* squad = GetSquad(receiver.id))
                for (const Entity* member : squad->GetEntities()) actors.push_back(member->GetID());
        } else if (receiver.kind == WorldCommandReceiver::Kind_Player) {
            if (const Player* player = GetPlayerFromID(static_cast<int32_t>(receiver.id)))
                actors.insert(actors.end(), player->GetEntityIDs().begin(), player->GetEntityIDs().end());
        }
    }
    // Entity 7 followed by a squad of 7 and 9 gives 7, 7, 9, which becomes 7, 9 here. Otherwise a
    // Scatter would move entity 7 twice and draw extra random numbers.
    KeepFirstOfEachId(actors, m_actorScratch);

    switch (cmd.GetType()) {
    case WorldCommandType::Move: {
        bool found = false;
        float x = 0, y = 0, z = 0;
        // Targets are tried in order and the first that gives a point wins, so a living entity
        // named before a position is chosen over it.
        for (const WorldCommandTarget& target : cmd.GetTargets()) {
            if (target.GetKind() == WorldCommandTarget::Kind_Position) {
                x = target.GetPosition().x, y = target.GetPosition().y, z = target.GetPosition().z;
                found = true;
                break;
            }
            if (target.GetKind() == WorldCommandTarget::Kind_Entities) {
                for (uint32_t id : target.GetEntities()) {
                    if (const Entity* goal = GetEntity(id)) {
                        // The goal's position is read once, now; receivers do not follow it if it
                        // moves afterwards.
                        goal->GetPosition(x, y, z);
                        found = true;
                        break;
                    }
                }
                if (found) break;
            }
        }
        // The flag is needed because 0, 0, 0 is a valid goal. Without a goal the receivers keep
        // their present orders.
        if (!found) break;
        for (uint32_t id : actors) {
            if (Entity* entity = GetEntity(id)) {
                entity->SetMoveTarget(x, y, z);
                entity->SetAttackTarget(Entity::Invalid_Entity);
            }
        }
        break;
    }
    case WorldCommandType::Stop:
        for (uint32_t id : actors) {
            if (Entity* entity = GetEntity(id)) {
                entity->ClearMoveTarget();
                entity->SetAttackTarget(Entity::Invalid_Entity);
            }
        }
        break;
    case WorldCommandType::Attack: {
        uint32_t victim = Entity::Invalid_Entity;
        for (const WorldCommandTarget& target : cmd.GetTargets()) {
            if (target.GetKind() == WorldCommandTarget::Kind_Entities) {
                for (uint32_t id : target.GetEntities()) {
                    if (GetEntity(id)) {
                        victim = id;
                        break;
                    }
                }
            } else if (target.GetKind() == WorldCommandTarget::Kind_Squads) {
                for (uint32_t id : target.GetSquads()) {
                    const Squad* squad = GetSquad(id);
                    if (squad && !squad->GetEntities().empty()) {
                        victim = squad->GetEntities().front()->GetID();
                        break;
                    }
                }
            }
            // A target whose entities or squads are gone or empty leaves victim unset, so the
            // search goes on to the next target.
            if (victim != Entity::Invalid_Entity) break;
        }
        if (victim == Entity::Invalid_Entity) break;
        for (uint32_t id : actors) {
            if (Entity* entity = GetEntity(id); entity && id != victim) entity->SetAttackTarget(victim);
        }
        break;
    }
    case WorldCommandType::Destroy: {
        // Works from the receivers, not from actors, since a squad itself has to go as well as its
        // members. DestroyReceiver does nothing for a player receiver.
        for (const WorldCommandReceiver& receiver : cmd.GetReceivers()) DestroyReceiver(receiver.kind, receiver.id);
        for (const WorldCommandTarget& target : cmd.GetTargets()) {
            if (target.GetKind() == WorldCommandTarget::Kind_Entities)
                for (uint32_t id : target.GetEntities()) DestroyReceiver(WorldCommandReceiver::Kind_Entity, id);
            else if (target.GetKind() == WorldCommandTarget::Kind_Squads)
                for (uint32_t id : target.GetSquads()) DestroyReceiver(WorldCommandReceiver::Kind_Squad, id);
        }
        CheckForGameOver();
        break;
    }
    case WorldCommandType::GiveResources: {
        Player* player = cmd.GetPlayer();
        for (const WorldCommandTarget& target : cmd.GetTargets()) {
            if (target.GetKind() == WorldCommandTarget::Kind_Player && target.GetPlayer()) {
                player = target.GetPlayer();
                break;
            }
        }
        // A parameter of 0xFFFFFFF6 counts as -10 here: 100 resources become 90.
        if (player) {
            // Wraps rather than overflowing: every machine wraps alike.
            player->SetResources(static_cast<int32_t>(static_cast<uint32_t>(player->GetResources()) + cmd.GetParam()));
        }
        break;
    }
    case WorldCommandType::Scatter:
        // Random numbers are drawn in the order of actors, so that order is part of the result.
        for (uint32_t id : actors)
            if (Entity* entity = GetEntity(id)) Scatter(*entity, std::min(cmd.GetParam(), kMaxScatterTenths));
        break;
    case WorldCommandType::Produce: {
        const EntityBlueprint* product = cmd.GetParam() != 0 ? FindProductBlueprint(cmd.GetParam()) : nullptr;
        for (uint32_t id : actors) {
            Entity* entity = GetEntity(id);
            if (!entity) continue;
            if (cmd.GetParam() == 0)
                entity->SetProduct(0);
            else if (product && GetProductionPeriod(*entity, *product) > 0 && entity->GetProduct() != cmd.GetParam())
                entity->SetProduct(cmd.GetParam());
        }
        break;
    }
    case WorldCommandType::Surrender:
        if (cmd.GetPlayer()) {
            cmd.GetPlayer()->Kill();
            CheckForGameOver();
        }
        break;
    default: break;
    }
}

// Destroys an entity, or a squad with its members, through the factory when the world has one and
// directly otherwise. Ids that resolve to nothing and other kinds are ignored.
void World::DestroyReceiver(uint8_t kind, uint32_t id)
{
    if (kind == WorldCommandReceiver::Kind_Entity) {
        Entity* entity = GetEntity(id);
        if (!entity) return;
        EndMeleeOf(id); // before its animator goes
        if (m_entityFactory)
            m_entityFactory->DestroyEntity(entity);
        else
            DestroyEntity(id);
    } else if (kind == WorldCommandReceiver::Kind_Squad) {
        Squad* squad = GetSquad(id);
        if (!squad) return;
        // A squad goes with its members.
        std::vector<uint32_t> members;
        // The ids are copied first because the squad's member list must not be read once the squad
        // is destroyed.
        for (const Entity* member : squad->GetEntities()) members.push_back(member->GetID());
        if (m_squadFactory)
            m_squadFactory->DestroySquad(squad);
        else
            DestroySquad(id);
        // A member that is no longer found is skipped. The recursion goes one level deep, as the
        // entity branch makes no further call.
        for (uint32_t member : members) DestroyReceiver(WorldCommandReceiver::Kind_Entity, member);
    }
}

void World::Scatter(Entity& entity, uint32_t radiusTenths)
{
    // Counts the tenths from -radius to +radius: 50 gives 101 values, where a draw of 0 means -5.0
    // units and one of 100 means +5.0. ExecuteCommand's cap on the radius keeps this within int.
    const int span = static_cast<int>(radiusTenths) * 2 + 1;
    // Drawn in two statements so that dx takes the first number; as arguments of one call their
    // order would be unspecified.
    const int dx = RandomMax(span) - static_cast<int>(radiusTenths);
    const int dz = RandomMax(span) - static_cast<int>(radiusTenths);
    float x, y, z;
    entity.GetPosition(x, y, z);
    entity.SetPosition(x + static_cast<float>(dx) / 10.0f, y, z + static_cast<float>(dz) / 10.0f);
    // An old move order would otherwise walk the entity on from its new place.
    entity.ClearMoveTarget();
}

// Compares each living player's team with that of the living one before: teams 1 and 2 return
// early, 2 and 2 reach the end. With nobody alive the game is over too; with fewer than two
// players it is not ended here.
void World::CheckForGameOver()
{
    if (m_players.size() < 2) return;
    bool anyAlive = false;
    int32_t team = 0;
    for (const auto& player : m_players) {
        if (player->IsPlayerDead()) continue;
        if (anyAlive && player->GetTeam() != team) return; // two teams still fight
        anyAlive = true;
        team = player->GetTeam();
    }
    m_gameOver = true;
}

void World::GetCurrentPlayerStats(PlayerStats& out) const
{
    // Clears what an earlier call left, since slots past the last player are not written below.
    out = PlayerStats{};
    size_t index = 0;
    for (const auto& player : m_players) {
        if (index == PlayerStats::kMaxPlayers) break;
        PlayerStats::Entry& entry = out.entries[index++];
        const bool dead = player->IsPlayerDead();
        entry.finalState = dead ? PlayerStats::kLost : m_gameOver ? PlayerStats::kWon : PlayerStats::kPlaying;
        entry.team = player->GetTeam();
        entry.inUse = 1;
        entry.units = static_cast<int32_t>(player->GetEntityIDs().size());
        entry.resources = player->GetResources();
        entry.simPlayerId = player->GetID();
    }
}

// Moves the entity one step, at most its speed long. It must have a move target, as the three
// floats are read directly.
void World::MoveTowardTarget(Entity& entity)
{
    const float* target = entity.GetMoveTarget();
    float x, y, z;
    entity.GetPosition(x, y, z);
    const float dx = target[0] - x;
    const float dy = target[1] - y;
    const float dz = target[2] - z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    float speed = entity.GetBlueprint() ? entity.GetBlueprint()->m_speed : 0.0f;
    // Written as a negated test so that NaN, like a zero or negative speed, becomes 1.
    if (!(speed > 0.0f)) speed = 1.0f;
    // Lands exactly on the target instead of stepping past it. As speed is above 0, this also
    // keeps a distance of 0 out of the division below.
    if (distance <= speed) {
        entity.SetPosition(target[0], target[1], target[2]);
        FaceAlong(entity, dx, dz);
        entity.ClearMoveTarget();
        return;
    }
    // With speed 2 and distance 5 the step is 0.4, which leaves 3; the next call leaves 1 and the
    // one after lands.
    const float step = speed / distance;
    entity.SetPosition(x + dx * step, y + dy * step, z + dz * step);
    FaceAlong(entity, dx, dz);
}

void World::FaceAlong(Entity& entity, float dx, float dz)
{
    const float length = std::sqrt(dx * dx + dz * dz);
    if (!(length > 1e-6f)) return; // a move straight up or down keeps the heading
    const float fx = dx / length, fz = dz / length;
    // Upright, the third axis forward, the first to its right.
    Entity::Transform t = entity.GetTransform();
    // Heading along z (fx 0, fz 1) gives the identity; heading along x gives the rows 0 0 -1, 0 1
    // 0 and 1 0 0.
    const float rows[9] = {fz, 0.0f, -fx, 0.0f, 1.0f, 0.0f, fx, 0.0f, fz};
    // Just the first nine values change; whatever follows them in the transform is kept.
    for (size_t i = 0; i < 9; ++i) t[i] = rows[i];
    entity.SetTransform(t);
}
