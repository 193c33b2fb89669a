#include "Mods/Zubr/ZubrGame.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"

#include <iterator>

namespace Zubr {
namespace {

constexpr uint32_t kWorldDataChunk = Chunky::MakeID("ZWLD");
constexpr uint32_t kWorldDataVersion = 1;

// A unit walks when its blueprint gives it a speed; anything else stands.
class UnitController final : public EntityController {
public:
    explicit UnitController(int kind) : m_kind(kind) {}
    int GetKind() const override { return m_kind; }

private:
    int m_kind;
};

class SquadOrders final : public SquadController {
public:
    void ResetState() override { m_order = 0; }

private:
    int32_t m_order = 0; // 0 idle
};

struct TerrainType {
    uint8_t code;
    const char* name;
    uint32_t argb;
};

const TerrainType kTerrainTypes[] = {
    {0, "ground", 0xFF6B8E23},
    {1, "water", 0xFF1E5AA8},
    {2, "impassable", 0xFF505050},
};

} // namespace

void GameRules::ReadWorldExtras(Chunky& chunky)
{
    chunky.ReadDataChunk(kWorldDataChunk, kWorldDataVersion);
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    m_entitiesCreated = adapter.ReadUInt32();
    m_squadsCreated = adapter.ReadUInt32();
    chunky.PopChunk();
}

void GameRules::WriteWorldExtras(Chunky& chunky)
{
    chunky.WriteDataChunk(kWorldDataChunk, kWorldDataVersion);
    ByteStreamAdapter& adapter = chunky.GetAdapter();
    adapter.Write(m_entitiesCreated);
    adapter.Write(m_squadsCreated);
    chunky.PopChunk();
}

std::unique_ptr<World> GameRules::CreateWorld()
{
    return std::make_unique<World>();
}

std::unique_ptr<Player> GameRules::CreatePlayer(int32_t playerId)
{
    if (playerId == Player::InvalidID) return nullptr;
    m_players.push_back(playerId);
    return std::make_unique<Player>(playerId);
}

std::unique_ptr<Entity> GameRules::CreateEntity(uint32_t entityId, const EntityBlueprint* blueprint)
{
    if (!blueprint || entityId == Entity::Invalid_Entity) return nullptr;
    auto entity = std::make_unique<Entity>(entityId, blueprint);
    ++m_entitiesCreated;
    return entity;
}

std::unique_ptr<EntityController> GameRules::CreateEntityController(Entity* entity)
{
    if (!entity || !entity->GetBlueprint()) return nullptr;
    const bool moves = entity->GetBlueprint()->m_speed > 0.0f;
    return std::make_unique<UnitController>(moves ? EntityController::Kind_Unit : EntityController::Kind_Static);
}

std::unique_ptr<Squad> GameRules::CreateSquad(uint32_t squadId, const SquadBlueprint* blueprint)
{
    if (!blueprint || squadId == Squad::Invalid_Squad) return nullptr;
    auto squad = std::make_unique<Squad>(squadId, blueprint);
    ++m_squadsCreated;
    return squad;
}

std::unique_ptr<SquadController> GameRules::CreateSquadController(Squad* squad)
{
    if (!squad) return nullptr;
    return std::make_unique<SquadOrders>();
}

bool GameRules::AreAllies(int32_t otherPlayerId, int32_t playerId)
{
    // Every player fights for itself until the game setup assigns teams.
    return otherPlayerId == playerId;
}

void GameUI::OnEntityCreated(Entity* entity)
{
    if (entity) ++m_entitiesSeen;
}

void GameUI::OnSquadCreated(Squad* squad)
{
    if (squad) ++m_squadsSeen;
}

bool AI::CanCreateAIPlayer(int32_t simPlayerId)
{
    return simPlayerId != Player::InvalidID;
}

int32_t TerrainTypes::GetLayerCount()
{
    return 1;
}

int32_t TerrainTypes::GetTypeCount(int32_t layer)
{
    return layer == 0 ? static_cast<int32_t>(std::size(kTerrainTypes)) : 0;
}

uint8_t TerrainTypes::GetTypeCode(int32_t n, int32_t layer)
{
    return n >= 0 && n < GetTypeCount(layer) ? kTerrainTypes[n].code : 0xFF;
}

bool TerrainTypes::GetTypeColour(uint32_t& argb, uint8_t code, int32_t layer)
{
    if (layer != 0) return false;
    for (const TerrainType& type : kTerrainTypes) {
        if (type.code == code) {
            argb = type.argb;
            return true;
        }
    }
    return false;
}

const char* TerrainTypes::GetTypeName(uint8_t code, int32_t layer)
{
    if (layer != 0) return "";
    for (const TerrainType& type : kTerrainTypes) {
        if (type.code == code) return type.name;
    }
    return "";
}

int32_t ScenarioData::GetMaxPlayers(bool multiplayer)
{
    return multiplayer ? 8 : 4;
}

} // namespace Zubr
