#include "Mods/Zubr/ZubrWorld.h"

#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"

namespace Zubr {
namespace {

// Warriors hit hardest at arm's length; scouts skirmish; a totem cannot
// walk but strikes far, so an attacker pays on the way in. Every unit has
// full health 1: a warrior fells anything in 20 strikes, a totem needs 50.
constexpr UnitStats kUnits[] = {
    {"zubr_scout", 3.0f, 0.025f},
    {"zubr_totem", 6.0f, 0.02f},
    {"zubr_warrior", 2.0f, 0.05f},
};
constexpr UnitStats kMilitia = {"", 1.5f, 0.02f};

} // namespace

std::span<const UnitStats> GetUnitTable()
{
    return kUnits;
}

const UnitStats& GetUnitStats(const EntityBlueprint* blueprint)
{
    if (blueprint) {
        for (const UnitStats& unit : kUnits)
            if (blueprint->GetName() == unit.name) return unit;
    }
    return kMilitia;
}

World::AttackStats ZubrWorld::GetAttackStats(const Entity& attacker) const
{
    const UnitStats& unit = GetUnitStats(attacker.GetBlueprint());
    return {unit.reach, unit.damage};
}

} // namespace Zubr
