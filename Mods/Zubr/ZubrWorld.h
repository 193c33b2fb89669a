#pragma once
// The Zubr rules' units and the world they fight in: how far, how hard and
// how surely each kind of unit strikes, which building makes which unit at
// which pace, and how a game that drags on is decided. The blueprints (data
// files) give speed and size; these numbers are the rules' own, so every
// machine of a game and the game-data checksum see the same values.
#include "Engine/Sim/World.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class EntityBlueprint;

namespace Zubr {

class GameTally;

struct UnitStats {
    const char* name;    // the blueprint's name
    float reach;         // world units between positions
    float damage;        // health per strike (health is 0..1)
    uint32_t hitPercent; // chance that a strike lands
    bool melee;          // strikes hand to hand (the melee visuals pair the two)
};

// Every unit kind the rules know, in name order.
std::span<const UnitStats> GetUnitTable();
// The stats of the blueprint's unit kind; a blueprint the table does not
// name (or none) fights as a militia: short reach, light strikes.
const UnitStats& GetUnitStats(const EntityBlueprint* blueprint);
// Whether the table names the blueprint (false for none): a unit, which
// fights and can be ordered, where anything else (a tree) is scenery.
bool IsUnitBlueprint(const EntityBlueprint* blueprint);

// What a building makes: units of `product` (a blueprint name), one every
// `period` frames.
struct ProductionStats {
    const char* producer;
    const char* product;
    uint32_t period;
};
std::span<const ProductionStats> GetProductionTable();

// The rules' limits, in frames of the game's 8 a second.
inline constexpr uint32_t kFramesPerSecond = 8;
// A player owning this many entities makes no more until some fall.
inline constexpr size_t kPopulationCap = 12;
// The stalemate rule: a game still undecided after this many frames (12
// minutes) goes to the team of the greatest fighting strength, the sum
// over its living players' units of health x damage x hit chance (the
// health it takes off per frame); every player of the other teams loses.
// Among teams level in strength, the world's random generator picks the
// winner (the seed decides a mirrored stalemate).
inline constexpr uint32_t kTimeLimitFrames = 12 * 60 * kFramesPerSecond;

class ZubrWorld final : public World {
public:
    // `blueprints` (not owned; outlives the world; may be null) are the
    // loaded ones a production order names by id.
    // `tally` (shared with the rules; may be null) counts the game for the
    // post-game summary: after every frame and when the world goes.
    explicit ZubrWorld(const std::vector<const EntityBlueprint*>* blueprints = nullptr,
                       std::shared_ptr<GameTally> tally = nullptr);
    ~ZubrWorld() override;

    // A frame of the stand-in world, then the stalemate rule; then the
    // tally's capture.
    void Simulate() override;
    AttackStats GetAttackStats(const Entity& attacker) const override;
    // Nobody strikes first by its ids: each frame's order is drawn.
    bool StrikesInRandomOrder() const override { return true; }
    uint32_t GetProductionPeriod(const Entity& producer, const EntityBlueprint& product) const override;
    const EntityBlueprint* FindProductBlueprint(uint32_t blueprintId) const override;
    // Through the program's entity factory when there is one; none while
    // the producer's owner is at the population cap, so a full army waits.
    // A unit that comes out counts as raised by the producer's owner.
    Entity* SpawnEntity(const EntityBlueprint& blueprint, const Entity& producer, float x, float y, float z) override;

    // The teams of living players of the greatest fighting strength, in
    // the order of their first players in the world (empty: none alive).
    std::vector<int32_t> StrongestTeams() const;
    // The fighting strength of a team's living players (see above).
    float GetTeamStrength(int32_t team) const;

private:
    void ApplyStalemateRule();

    const std::vector<const EntityBlueprint*>* m_blueprints; // not owned
    std::shared_ptr<GameTally> m_tally;                      // may be null
};

} // namespace Zubr
