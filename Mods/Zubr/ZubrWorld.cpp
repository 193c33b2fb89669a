#include "Mods/Zubr/ZubrWorld.h"

#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SimEngineInterface.h"
#include "math/Matrix43f.h"
#include "Mods/Zubr/ZubrScore.h"

#include <algorithm>
#include <string_view>

namespace Zubr {
namespace {

// Warriors hit hardest at arm's length; scouts skirmish and rarely miss; a
// totem cannot walk but strikes far, so a raid pays on the way in. Every
// unit has full health 1: a warrior or a totem fells anything in 20
// strikes that land.
// Warriors and militia fight hand to hand.
constexpr UnitStats kUnits[] = {
    {"zubr_scout", 3.0f, 0.025f, 80, false},
    {"zubr_totem", 6.0f, 0.05f, 70, false},
    {"zubr_warrior", 2.0f, 0.05f, 75, true},
};
constexpr UnitStats kMilitia = {"", 1.5f, 0.02f, 75, true};

// A totem raises a warrior every 6 seconds.
constexpr ProductionStats kProduction[] = {
    {"zubr_totem", "zubr_warrior", 48},
};

} // namespace

std::span<const UnitStats> GetUnitTable()
{
    return kUnits;
}

const UnitStats& GetUnitStats(const EntityBlueprint* blueprint)
{
    if (blueprint) {
        // Asked for every attacker of every frame: the lengths tell most
        // names apart before their texts are compared.
        const std::string_view name = blueprint->GetName();
        for (const UnitStats& unit : kUnits)
            if (name == std::string_view(unit.name)) return unit;
    }
    return kMilitia;
}

bool IsUnitBlueprint(const EntityBlueprint* blueprint)
{
    return blueprint != nullptr && &GetUnitStats(blueprint) != &kMilitia;
}

std::span<const ProductionStats> GetProductionTable()
{
    return kProduction;
}

ZubrWorld::ZubrWorld(const std::vector<const EntityBlueprint*>* blueprints, std::shared_ptr<GameTally> tally)
    : m_blueprints(blueprints), m_tally(std::move(tally))
{}

ZubrWorld::~ZubrWorld()
{
    // The world as the game left it: what a player lost after the last
    // frame (a peer dropped, a command) is in the summary too.
    if (m_tally) m_tally->Capture(*this);
}

World::AttackStats ZubrWorld::GetAttackStats(const Entity& attacker) const
{
    const UnitStats& unit = GetUnitStats(attacker.GetBlueprint());
    return {unit.reach, unit.damage, unit.hitPercent, unit.melee};
}

uint32_t ZubrWorld::GetProductionPeriod(const Entity& producer, const EntityBlueprint& product) const
{
    if (!producer.GetBlueprint()) return 0;
    for (const ProductionStats& line : kProduction)
        if (producer.GetBlueprint()->GetName() == line.producer && product.GetName() == line.product)
            return line.period;
    return 0;
}

const EntityBlueprint* ZubrWorld::FindProductBlueprint(uint32_t blueprintId) const
{
    if (!m_blueprints) return World::FindProductBlueprint(blueprintId);
    for (const EntityBlueprint* blueprint : *m_blueprints)
        if (blueprint && blueprint->GetID() == blueprintId) return blueprint;
    return nullptr;
}

Entity* ZubrWorld::SpawnEntity(const EntityBlueprint& blueprint, const Entity& producer, float x, float y, float z)
{
    if (producer.GetOwner() && producer.GetOwner()->GetEntityIDs().size() >= kPopulationCap) return nullptr;
    EntityFactory* factory = GetEntityFactory();
    Entity* unit = nullptr;
    if (factory) {
        Math::Matrix43f at;
        at.SetTranslation({x, y, z});
        unit = factory->CreateEntity(&blueprint, at);
    } else {
        unit = World::SpawnEntity(blueprint, producer, x, y, z);
    }
    if (unit && m_tally && producer.GetOwner()) m_tally->CountRaised(producer.GetOwner()->GetID(), blueprint);
    return unit;
}

void ZubrWorld::Simulate()
{
    World::Simulate();
    if (!IsGameOver() && GetGameTicks() >= kTimeLimitFrames) {
        ApplyStalemateRule();
        if (m_tally) m_tally->SetDecidedByTimeLimit();
    }
    if (m_tally) m_tally->Capture(*this);
}

float ZubrWorld::GetTeamStrength(int32_t team) const
{
    float strength = 0.0f;
    for (size_t i = 0; i < GetPlayerCount(); ++i) {
        const Player& player = *GetPlayerAt(i);
        if (player.IsPlayerDead() || player.GetTeam() != team) continue;
        for (uint32_t id : player.GetEntityIDs()) {
            const Entity* unit = GetEntity(id);
            if (!unit) continue;
            const UnitStats& stats = GetUnitStats(unit->GetBlueprint());
            strength += unit->GetHealth() * stats.damage * static_cast<float>(stats.hitPercent) / 100.0f;
        }
    }
    return strength;
}

std::vector<int32_t> ZubrWorld::StrongestTeams() const
{
    std::vector<int32_t> teams;
    std::vector<float> strengths;
    for (size_t i = 0; i < GetPlayerCount(); ++i) {
        const Player& player = *GetPlayerAt(i);
        if (player.IsPlayerDead() || std::find(teams.begin(), teams.end(), player.GetTeam()) != teams.end()) continue;
        teams.push_back(player.GetTeam());
        strengths.push_back(GetTeamStrength(player.GetTeam()));
    }
    if (teams.empty()) return teams;
    const float best = *std::max_element(strengths.begin(), strengths.end());
    std::vector<int32_t> strongest;
    for (size_t i = 0; i < teams.size(); ++i)
        if (strengths[i] == best) strongest.push_back(teams[i]);
    return strongest;
}

void ZubrWorld::ApplyStalemateRule()
{
    const std::vector<int32_t> strongest = StrongestTeams();
    if (!strongest.empty()) {
        // A draw in a frame, like every other draw of the game.
        const int32_t winner = strongest.size() == 1
                                   ? strongest[0]
                                   : strongest[static_cast<size_t>(RandomMax(static_cast<int>(strongest.size())))];
        for (size_t i = 0; i < GetPlayerCount(); ++i) {
            Player& player = *GetPlayerAt(i);
            if (!player.IsPlayerDead() && player.GetTeam() != winner) player.Kill();
        }
    }
    CheckForGameOver();
    // A world of one player has no teams to decide; the limit ends it all
    // the same.
    SetGameOver(true);
}

} // namespace Zubr
