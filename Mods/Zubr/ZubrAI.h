#pragma once
// The Zubr rules' computer player. Every few frames it decides, and sends
// what it decided as a few world commands submitted as a human's orders
// are:
//  - Produce: each of its buildings that can make a unit of the rules'
//    production table and makes nothing starts making it;
//  - Attack: when an enemy comes within kAlertRadius of its first building
//    or of an idle walker (or it has no building left), its idle units (no
//    target) that may fight go for the nearest enemy unit; a unit that
//    cannot walk (a totem) only takes a target within its reach. Otherwise
//    its idle walkers set out in waves against the enemy building nearest
//    to its first building: once kWaveSize + kHomeGuard of them are idle,
//    all but kHomeGuard go; a walker nearer that building than home goes
//    on at once. With no enemy building left, every idle walker goes for
//    the nearest enemy unit;
//  - Move: the idle walkers that stay gather at the rally point,
//    kRallyDistance from its first building toward the enemy nearest to it.
// Everything it decides on comes from the world, so a saved game goes on as
// the original would; its own state is its level and the frame it last
// thought at.
//
// Enemies are the units of living players of another team.
#include "Mods/ModApi/AIPlayer.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CommandInterface;
class EntityBlueprint;
class GameScreen;
class Player;
class SimEngineInterface;
class World;

namespace Zubr {

// Points on the ground (x, z) bucketed on a uniform grid over their
// bounding box, about one point per cell, so that the nearest point to a
// place is found by looking at the cells around it ring by ring instead of
// at every point. Distances are the squared ground distances the computer
// player compares, computed as it computes them; the search picks exactly
// what a look at every point picks.
class PointGrid {
public:
    struct Point {
        float x = 0.0f;
        float z = 0.0f;
        uint32_t id = 0;
    };
    // The best point found so far: the nearest, of equally near ones the
    // lowest id. `index` is -1 while none is found.
    struct Best {
        int32_t index = -1;
        float distance = 0.0f;
        uint32_t id = 0;
    };

    explicit PointGrid(std::vector<Point> points);

    const std::vector<Point>& GetPoints() const { return m_points; }
    // Improves `best` with the points within `limit` (squared, inclusive)
    // of (x, z) that are nearer than it, or as near with a lower id.
    void Search(float x, float z, float limit, Best& best) const;

    // (bx - ax)^2 + (bz - az)^2 in float, in this order.
    static float DistanceSquared(float ax, float az, float bx, float bz)
    {
        const float dx = bx - ax, dz = bz - az;
        return dx * dx + dz * dz;
    }

private:
    int32_t CellX(double x) const;
    int32_t CellZ(double z) const;

    std::vector<Point> m_points;
    double m_minX = 0.0;
    double m_minZ = 0.0;
    double m_cell = 1.0; // side of a cell
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    std::vector<uint32_t> m_cellStart; // per cell (row-major), its first entry of m_order; one more at the end
    std::vector<uint32_t> m_order;     // indices of m_points, cell by cell
};

class ZubrAIPlayer final : public AIPlayer {
public:
    // Frames between two decisions (one second at the default rate).
    static constexpr int32_t kThinkPeriod = 8;
    // Receivers of one command: keeps it well inside a frame's share of a
    // sync command; the rest wait for the next decision.
    static constexpr size_t kMaxReceivers = 64;
    // Idle walkers that set out together.
    static constexpr size_t kWaveSize = 8;
    // Idle walkers that stay home when a wave sets out.
    static constexpr size_t kHomeGuard = 3;
    // World units around the first building and an idle walker within
    // which an enemy is fought at once.
    static constexpr float kAlertRadius = 6.0f;
    static constexpr float kRallyDistance = 10.0f;

    // `sim` (not owned, may be null: the player then does nothing) gives the
    // current world at each update; `blueprints` (not owned, may be null:
    // the player then produces nothing) are the loaded ones, which the
    // production table names.
    ZubrAIPlayer(int32_t playerId, SimEngineInterface* sim,
                 const std::vector<const EntityBlueprint*>* blueprints = nullptr)
        : m_playerId(playerId), m_sim(sim), m_blueprints(blueprints)
    {}

    void Init(CommandInterface* commands, GameScreen* screen) override;
    void Shutdown() override;
    int32_t GetPlayerID() const override { return m_playerId; }
    // Level 0 (or below) gives no orders at all.
    void SetAILevel(int32_t level) override { m_level = level; }
    int32_t GetAILevel() const { return m_level; }
    void Update() override;
    // The player has nothing to report: the reply is cleared.
    void OnRemoteToolMessage(const void* message, size_t size, void* reply, size_t replySize) override;
    // "ZAIS" data chunk v1: i32 level | i32 frame last thought at (-1: none).
    // The load throws Chunky::Exception on a missing or broken chunk.
    void Save(Chunky& writer) override;
    void Load(Chunky& reader) override;
    void SetGameCallback(GameCallback callback) override { m_callback = std::move(callback); }

private:
    void Think(World& world, Player& self);
    void Produce(World& world, Player& self);
    void Fight(World& world, Player& self);

    int32_t m_playerId;
    SimEngineInterface* m_sim;                               // not owned
    const std::vector<const EntityBlueprint*>* m_blueprints; // not owned
    CommandInterface* m_commands = nullptr;                  // not owned; between Init and Shutdown
    GameCallback m_callback;                                 // never needed: the player asks the user nothing
    int32_t m_level = 0;
    int32_t m_lastThought = -1;
};

} // namespace Zubr
