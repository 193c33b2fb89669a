#pragma once
// The Zubr rules' units and the world they fight in: how far and how hard
// each kind of unit strikes. The blueprints (data files) give speed and
// size; these numbers are the rules' own, so every machine of a game and
// the game-data checksum see the same values.
#include "Engine/Sim/World.h"

#include <span>

class EntityBlueprint;

namespace Zubr {

struct UnitStats {
    const char* name; // the blueprint's name
    float reach;      // world units between positions
    float damage;     // health per strike (health is 0..1)
};

// Every unit kind the rules know, in name order.
std::span<const UnitStats> GetUnitTable();
// The stats of the blueprint's unit kind; a blueprint the table does not
// name (or none) fights as a militia: short reach, light strikes.
const UnitStats& GetUnitStats(const EntityBlueprint* blueprint);

class ZubrWorld final : public World {
public:
    AttackStats GetAttackStats(const Entity& attacker) const override;
};

} // namespace Zubr
