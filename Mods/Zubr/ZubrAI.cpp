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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace Zubr {
namespace {

constexpr uint32_t kStateChunk = Chunky::MakeID("ZAIS");
constexpr uint32_t kStateVersion = 1;

// Over the ground, as the world measures reach.
float DistanceSquared(const Entity& a, const Entity& b)
{
    float ax, ay, az, bx, by, bz;
    a.GetPosition(ax, ay, az);
    b.GetPosition(bx, by, bz);
    return PointGrid::DistanceSquared(ax, az, bx, bz);
}

PointGrid::Point GroundPoint(const Entity& entity)
{
    float x, y, z;
    entity.GetPosition(x, y, z);
    return {x, z, entity.GetID()};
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

PointGrid::PointGrid(std::vector<Point> points) : m_points(std::move(points))
{
    if (m_points.empty()) return;
    double minX = m_points[0].x, maxX = minX, minZ = m_points[0].z, maxZ = minZ;
    for (const Point& point : m_points) {
        minX = std::min(minX, static_cast<double>(point.x));
        maxX = std::max(maxX, static_cast<double>(point.x));
        minZ = std::min(minZ, static_cast<double>(point.z));
        maxZ = std::max(maxZ, static_cast<double>(point.z));
    }
    m_minX = minX;
    m_minZ = minZ;
    const double width = maxX - minX, depth = maxZ - minZ;
    const double count = static_cast<double>(m_points.size());
    m_columns = m_rows = 1;
    // A few points are quicker looked at all together, in one cell.
    constexpr size_t kFewPoints = 16;
    if (m_points.size() > kFewPoints && std::isfinite(width) && std::isfinite(depth)) {
        // About one point a cell; at most about four cells a point however
        // the points lie (all on a line, a few far apart).
        double cell = std::sqrt(width * depth / count);
        if (!(cell > 0.0)) cell = std::max(width, depth) / count;
        if (!(cell > 0.0)) cell = 1.0;
        while ((std::floor(width / cell) + 1.0) * (std::floor(depth / cell) + 1.0) > 4.0 * count + 16.0) cell *= 2.0;
        m_cell = cell;
        m_columns = static_cast<int32_t>(std::floor(width / cell)) + 1;
        m_rows = static_cast<int32_t>(std::floor(depth / cell)) + 1;
    }
    // Counting sort of the points by cell; a cell keeps them in their order.
    const size_t cells = static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows);
    if (cells == 1) {
        m_cellStart = {0, static_cast<uint32_t>(m_points.size())};
        m_order.resize(m_points.size());
        std::iota(m_order.begin(), m_order.end(), 0u);
        return;
    }
    m_cellStart.assign(cells + 1, 0);
    std::vector<uint32_t> cellOf(m_points.size());
    for (size_t i = 0; i < m_points.size(); ++i) {
        cellOf[i] = static_cast<uint32_t>(CellZ(m_points[i].z) * m_columns + CellX(m_points[i].x));
        ++m_cellStart[cellOf[i] + 1];
    }
    for (size_t cell = 0; cell < cells; ++cell) m_cellStart[cell + 1] += m_cellStart[cell];
    m_order.resize(m_points.size());
    std::vector<uint32_t> next(m_cellStart.begin(), m_cellStart.end() - 1);
    for (size_t i = 0; i < m_points.size(); ++i) m_order[next[cellOf[i]]++] = static_cast<uint32_t>(i);
}

int32_t PointGrid::CellX(double x) const
{
    const double cell = std::floor((x - m_minX) / m_cell);
    if (!(cell >= 0.0)) return 0;
    return cell >= m_columns - 1 ? m_columns - 1 : static_cast<int32_t>(cell);
}

int32_t PointGrid::CellZ(double z) const
{
    const double cell = std::floor((z - m_minZ) / m_cell);
    if (!(cell >= 0.0)) return 0;
    return cell >= m_rows - 1 ? m_rows - 1 : static_cast<int32_t>(cell);
}

void PointGrid::Search(float x, float z, float limit, Best& best) const
{
    if (m_points.empty()) return;
    const auto visit = [&](int32_t column, int32_t row) {
        const size_t cell = static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column);
        for (uint32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
            const Point& point = m_points[m_order[k]];
            const float distance = DistanceSquared(x, z, point.x, point.z);
            if (distance <= limit &&
                (best.index < 0 || distance < best.distance || (distance == best.distance && point.id < best.id))) {
                best.index = static_cast<int32_t>(m_order[k]);
                best.distance = distance;
                best.id = point.id;
            }
        }
    };
    const int32_t cx = CellX(x), cz = CellZ(z);
    for (int32_t ring = 0;; ++ring) {
        const int32_t left = cx - ring, right = cx + ring, bottom = cz - ring, top = cz + ring;
        for (int32_t row = std::max(bottom, 0); row <= std::min(top, m_rows - 1); ++row) {
            if (row == bottom || row == top) {
                for (int32_t column = std::max(left, 0); column <= std::min(right, m_columns - 1); ++column)
                    visit(column, row);
            } else {
                if (left >= 0) visit(left, row);
                if (right < m_columns && right != left) visit(right, row);
            }
        }
        // The cells not looked at lie beyond the sides of this square that
        // the grid goes on past: no point there is nearer than the nearest
        // of those sides.
        double gap = std::numeric_limits<double>::infinity();
        if (left > 0) gap = std::min(gap, x - (m_minX + left * m_cell));
        if (right < m_columns - 1) gap = std::min(gap, m_minX + (right + 1) * m_cell - x);
        if (bottom > 0) gap = std::min(gap, z - (m_minZ + bottom * m_cell));
        if (top < m_rows - 1) gap = std::min(gap, m_minZ + (top + 1) * m_cell - z);
        if (gap == std::numeric_limits<double>::infinity()) return; // every cell looked at
        // Slack for the rounding of a point's cell and of the float
        // distance, so that a point as near as the best is never skipped.
        gap -= m_cell * 1e-6;
        if (gap <= 0.0) continue;
        const double bound = best.index >= 0 ? std::min<double>(limit, best.distance) : limit;
        if (gap * gap * (1.0 - 1e-5) > bound) return;
    }
}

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
    // The enemies in the world's order, their places on a grid: nearest
    // enemies are looked for around each unit, not among all of them.
    std::vector<const Entity*> enemies;
    std::vector<PointGrid::Point> places;
    world.ForEachEntity([&](const Entity& entity) {
        const Player* owner = entity.GetOwner();
        if (owner && owner != &self && owner->GetTeam() != self.GetTeam() && !owner->IsPlayerDead()) {
            enemies.push_back(&entity);
            places.push_back(GroundPoint(entity));
        }
    });
    if (enemies.empty()) return;
    const PointGrid grid(std::move(places));
    const std::vector<PointGrid::Point>& at = grid.GetPoints(); // at[i] is where enemies[i] stands
    const float alert = kAlertRadius * kAlertRadius;
    const auto enemyWithin = [&](const Entity& unit, float limit) {
        const PointGrid::Point place = GroundPoint(unit);
        PointGrid::Best best;
        grid.Search(place.x, place.z, limit, best);
        return best.index >= 0;
    };

    // The walkers fight at once when an enemy is close; else they set out
    // as a wave against the nearest enemy building.
    bool threatened = !home || enemyWithin(*home, alert);
    for (const Entity* walker : idleWalkers) {
        if (threatened) break;
        threatened = enemyWithin(*walker, alert);
    }
    if (threatened) fighters.insert(fighters.end(), idleWalkers.begin(), idleWalkers.end());
    if (!threatened) {
        const PointGrid::Point base = GroundPoint(*home);
        const Entity* goal = nullptr;
        float goalDistance = 0.0f;
        for (size_t i = 0; i < enemies.size(); ++i) {
            if (CanWalk(*enemies[i])) continue;
            const float distance = PointGrid::DistanceSquared(base.x, base.z, at[i].x, at[i].z);
            if (!goal || distance < goalDistance) {
                goal = enemies[i];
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
    // lowest id. A walker takes any; a unit that cannot walk what it
    // reaches.
    PointGrid::Best nearestToFighters;
    for (const Entity* unit : fighters) {
        float limit = std::numeric_limits<float>::infinity();
        if (!CanWalk(*unit)) {
            const float reach = world.GetAttackStats(*unit).reach;
            limit = reach * reach;
        }
        const PointGrid::Point place = GroundPoint(*unit);
        grid.Search(place.x, place.z, limit, nearestToFighters);
    }
    const Entity* target =
        nearestToFighters.index >= 0 ? enemies[static_cast<size_t>(nearestToFighters.index)] : nullptr;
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
    const PointGrid::Point base = GroundPoint(*home);
    const Entity* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (size_t i = 0; i < enemies.size(); ++i) {
        const float distance = PointGrid::DistanceSquared(base.x, base.z, at[i].x, at[i].z);
        if (!nearest || distance < nearestDistance) {
            nearest = enemies[i];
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
