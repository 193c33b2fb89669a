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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

class CommandInterface;
class Entity;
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

    PointGrid() = default;
    explicit PointGrid(std::vector<Point> points);

    // Starts over without points; the storage stays for the next ones.
    void Clear();
    void Add(const Point& point) { m_points.push_back(point); }
    // Takes the points added since Clear in: to call before searching.
    void Place();

    const std::vector<Point>& GetPoints() const { return m_points; }
    // Improves `best` with the points within `limit` (squared, inclusive)
    // of (x, z) that are nearer than it, or as near with a lower id.
    // (Inline up to the test against the points' bounding box, which
    // answers most of the computer player's searches.)
    void Search(float x, float z, float limit, Best& best) const
    {
        if (m_points.empty()) return;
        const double bound = best.index >= 0 ? std::min<double>(limit, best.distance) : limit;
        if (bound < std::numeric_limits<double>::infinity() && BeyondBox(x, z, bound)) return;
        SearchGrid(x, z, limit, bound, best);
    }
    // Whether any point lies within `limit` (squared, inclusive) of (x, z):
    // what a fresh Search would find something for, stopping at the first.
    bool AnyWithin(float x, float z, float limit) const
    {
        if (m_points.empty() || !(limit >= 0.0f)) return false;
        if (limit < std::numeric_limits<float>::infinity() && BeyondBox(x, z, limit)) return false;
        return AnyWithinGrid(x, z, limit);
    }

    // (bx - ax)^2 + (bz - az)^2 in float, in this order.
    static float DistanceSquared(float ax, float az, float bx, float bz)
    {
        const float dx = bx - ax, dz = bz - az;
        return dx * dx + dz * dz;
    }

private:
    // A point as the cells hold it: its place and id beside its index in
    // the points, so that a search reads the cells' points in a row.
    struct Entry {
        float x = 0.0f;
        float z = 0.0f;
        uint32_t id = 0;
        uint32_t index = 0;
    };

    // Whether every point lies farther than `bound` (squared) from (x, z)
    // by the points' bounding box: most places the computer player asks
    // about lie far from every enemy. (The float distances may round below
    // the true ones by a few parts in 10^7, and by less than 10^-44 where
    // they get too small to keep their digits.) False for a bound that is
    // not a number.
    bool BeyondBox(float x, float z, double bound) const
    {
        const double boxX = std::max({m_minX - x, x - m_maxX, 0.0}), boxZ = std::max({m_minZ - z, z - m_maxZ, 0.0});
        return (boxX * boxX + boxZ * boxZ) * (1.0 - 1e-5) > bound + 1e-40;
    }
    // Search and AnyWithin past the bounding box.
    void SearchGrid(float x, float z, float limit, double bound, Best& best) const;
    bool AnyWithinGrid(float x, float z, float limit) const;
    // Takes the entry for `best` if it is within `limit` of (x, z) and
    // nearer than the best, or as near with a lower id: whether it did.
    static bool Offer(const Entry& entry, float x, float z, float limit, Best& best);
    // Buckets the points on their cells: on the first search that gets
    // past their bounding box (most searches of the computer player do
    // not), so a grid is searched from one thread at a time.
    void LayOut() const;
    int32_t CellX(double x) const;
    int32_t CellZ(double z) const;
    // Looks at the cells around (x, z) ring by ring until the rest lie
    // beyond the best found or `limit`: for a search without a bound yet.
    void SearchRings(float x, float z, float limit, Best& best) const;
    // Looks at the rows of cells the disk of squared radius `bound` around
    // (x, z) covers, from the row of (x, z) outward, each over the columns
    // the disk spans there; the disk shrinks to the best found so far.
    // Stops at the first point within `limit` if `first`; returns whether
    // it found one.
    bool SearchDisk(float x, float z, float limit, double bound, bool first, Best& best) const;

    std::vector<Point> m_points;
    double m_minX = 0.0; // the points' bounding box
    double m_minZ = 0.0;
    double m_maxX = 0.0;
    double m_maxZ = 0.0;
    // The cells, laid out on the first search that needs them.
    mutable bool m_laidOut = false;
    mutable double m_cell = 1.0; // side of a cell
    mutable int32_t m_columns = 0;
    mutable int32_t m_rows = 0;
    mutable std::vector<uint32_t>
        m_cellStart;                        // per cell (row-major), its first entry of m_entries; one more at the end
    mutable std::vector<Entry> m_entries;   // the points cell by cell, each cell's in their order
    mutable std::vector<uint32_t> m_cellOf; // while laying out: each point's cell
    mutable std::vector<uint32_t> m_next;   // while laying out: each cell's next entry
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
    // One of our units as a thought sees it, read from it once.
    struct OwnUnit {
        const Entity* entity = nullptr;
        const EntityBlueprint* kind = nullptr;
        float x = 0.0f; // where it stands on the ground
        float z = 0.0f;
        uint32_t id = 0;
        uint32_t attackTarget = 0;
        uint32_t product = 0;
        bool walks = false;
        bool moving = false; // has a move target
    };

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
    // The thoughts' lists and grid, kept between thoughts for their storage
    // only: each thought starts them afresh.
    std::vector<OwnUnit> m_own;                                    // our units in our order
    std::vector<std::pair<const EntityBlueprint*, bool>> m_makers; // Produce: whether a blueprint makes the line's
    std::vector<const OwnUnit*> m_idleWalkers;
    std::vector<const OwnUnit*> m_fighters;
    std::vector<const Entity*> m_enemies;
    std::vector<const OwnUnit*> m_staying;
    PointGrid m_enemyGrid;
};

} // namespace Zubr
