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
#include <span>
#include <utility>
#include <vector>

namespace Zubr {
namespace {

constexpr uint32_t kStateChunk = Chunky::MakeID("ZAIS");
constexpr uint32_t kStateVersion = 1;

// The entity's place read from its transform's position row (x, y, z at
// 9, 10, 11), as GetPosition gives it, without a call for each.
PointGrid::Point GroundPoint(const Entity& entity)
{
    const Entity::Transform& at = entity.GetTransform();
    return {at[9], at[11], entity.GetID()};
}

bool CanWalk(const Entity& entity)
{
    return entity.GetBlueprint() && entity.GetBlueprint()->m_speed > 0.0f;
}

} // namespace

void PointGrid::Clear()
{
    m_points.clear();
    Place();
}

PointGrid::PointGrid(std::vector<Point> points) : m_points(std::move(points))
{
    Place();
}

void PointGrid::Place()
{
    m_laidOut = false;
    if (m_points.empty()) return;
    // In float, as the points hold them (the same box as in double).
    float minX = m_points[0].x, maxX = minX, minZ = m_points[0].z, maxZ = minZ;
    for (const Point& point : m_points) {
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minZ = std::min(minZ, point.z);
        maxZ = std::max(maxZ, point.z);
    }
    m_minX = minX;
    m_minZ = minZ;
    m_maxX = maxX;
    m_maxZ = maxZ;
}

void PointGrid::LayOut() const
{
    m_laidOut = true;
    m_cell = 1.0;
    const double width = m_maxX - m_minX, depth = m_maxZ - m_minZ;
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
    m_entries.resize(m_points.size());
    const auto enter = [&](size_t at, size_t i) {
        m_entries[at] = {m_points[i].x, m_points[i].z, m_points[i].id, static_cast<uint32_t>(i)};
    };
    if (cells == 1) {
        m_cellStart = {0, static_cast<uint32_t>(m_points.size())};
        for (size_t i = 0; i < m_points.size(); ++i) enter(i, i);
        return;
    }
    m_cellStart.assign(cells + 1, 0);
    m_cellOf.resize(m_points.size());
    for (size_t i = 0; i < m_points.size(); ++i) {
        m_cellOf[i] = static_cast<uint32_t>(CellZ(m_points[i].z) * m_columns + CellX(m_points[i].x));
        ++m_cellStart[m_cellOf[i] + 1];
    }
    for (size_t cell = 0; cell < cells; ++cell) m_cellStart[cell + 1] += m_cellStart[cell];
    // Each cell's next free entry, counting down from its end.
    m_next.assign(m_cellStart.begin() + 1, m_cellStart.end());
    for (size_t i = m_points.size(); i-- > 0;) enter(--m_next[m_cellOf[i]], i);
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

void PointGrid::SearchGrid(float x, float z, float limit, double bound, Best& best) const
{
    if (!(bound >= 0.0)) return; // no point can be within (a negative or undefined limit)
    if (bound == std::numeric_limits<double>::infinity())
        SearchRings(x, z, limit, best);
    else
        SearchDisk(x, z, limit, bound, false, best);
}

bool PointGrid::AnyWithinGrid(float x, float z, float limit) const
{
    Best best;
    if (limit == std::numeric_limits<float>::infinity()) {
        SearchRings(x, z, limit, best);
        return best.index >= 0;
    }
    return SearchDisk(x, z, limit, limit, true, best);
}

bool PointGrid::Offer(const Entry& entry, float x, float z, float limit, Best& best)
{
    const float distance = DistanceSquared(x, z, entry.x, entry.z);
    if (!(distance <= limit &&
          (best.index < 0 || distance < best.distance || (distance == best.distance && entry.id < best.id))))
        return false;
    best = {static_cast<int32_t>(entry.index), distance, entry.id};
    return true;
}

bool PointGrid::SearchDisk(float x, float z, float limit, double bound, bool first, Best& best) const
{
    // No point is nearer than the points' bounding box.
    if (BeyondBox(x, z, bound)) return false;
    bool found = false;
    const auto scan = [&](uint32_t from, uint32_t to) {
        for (uint32_t k = from; k < to; ++k) {
            if (Offer(m_entries[k], x, z, limit, best)) {
                found = true;
                if (first) return;
            }
        }
    };
    // One cell: its side does not bound the points.
    if (!m_laidOut) LayOut();
    if (m_columns == 1 && m_rows == 1) {
        scan(0, m_cellStart[1]);
        return found;
    }
    // Slack for the rounding of a point's cell and of the float distance,
    // so that a point as near as the best is never skipped.
    const double slack = m_cell * 1e-6;
    double radius = std::sqrt(bound / (1.0 - 1e-5));
    // Row `r` over the columns the disk spans there: whether the row
    // reaches into the disk at all (farther rows on its side do not then).
    const auto row = [&](int32_t r) {
        const double low = m_minZ + r * m_cell, high = low + m_cell;
        double gap = 0.0;
        if (z < low) gap = low - z;
        if (z > high) gap = z - high;
        gap = std::max(gap - slack, 0.0);
        if (!(gap <= radius)) return false;
        const double half = std::sqrt(radius * radius - gap * gap) + slack;
        // A row's cells from one column to another hold one run of entries.
        const size_t start = static_cast<size_t>(r) * static_cast<size_t>(m_columns);
        scan(m_cellStart[start + static_cast<size_t>(CellX(x - half))],
             m_cellStart[start + static_cast<size_t>(CellX(x + half)) + 1]);
        if (best.index >= 0) radius = std::sqrt(std::min<double>(limit, best.distance) / (1.0 - 1e-5));
        return true;
    };
    const int32_t center = CellZ(z);
    row(center);
    bool up = true, down = true;
    for (int32_t step = 1; (up || down) && !(first && found); ++step) {
        if (up) up = center + step < m_rows && row(center + step);
        if (down && !(first && found)) down = center - step >= 0 && row(center - step);
    }
    return found;
}

void PointGrid::SearchRings(float x, float z, float limit, Best& best) const
{
    if (!m_laidOut) LayOut();
    const auto visit = [&](int32_t column, int32_t row) {
        const size_t cell = static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column);
        for (uint32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) Offer(m_entries[k], x, z, limit, best);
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
    // Once per frame at most, on the frames of the rhythm: the frame count
    // is the same on every machine and in a loaded game. (Looked at before
    // the player, which most frames then need not be looked for.)
    const int32_t frame = world->GetFramesSimulated();
    if (frame == m_lastThought || frame % kThinkPeriod != 0) return;
    Player* self = world->GetPlayerFromID(m_playerId);
    if (!self || self->IsPlayerDead()) return;
    m_lastThought = frame;
    Think(*world, *self);
}

void ZubrAIPlayer::Think(World& world, Player& self)
{
    // Our units in our order, looked up once for both decisions (nothing
    // they decide changes the world before the next frame).
    // What the decisions read of each is taken in this one pass.
    m_own.clear();
    for (uint32_t id : self.GetEntityIDs()) {
        const Entity* unit = world.GetEntity(id);
        if (!unit) continue;
        const PointGrid::Point place = GroundPoint(*unit);
        m_own.push_back({unit, unit->GetBlueprint(), place.x, place.z, id, unit->GetAttackTarget(), unit->GetProduct(),
                         CanWalk(*unit), unit->HasMoveTarget()});
    }
    Produce(world, self);
    Fight(world, self);
}

void ZubrAIPlayer::Produce(World& world, Player& self)
{
    if (!m_blueprints) return;
    // The first line of the production table a building of ours can run
    // and that makes a loaded blueprint; one command for every idle
    // building of that line. The rules give a period by the two
    // blueprints: it is asked once a thought for each blueprint of our idle
    // units, not for every unit.
    uint32_t product = 0;
    std::vector<WorldCommandReceiver> receivers;
    for (const ProductionStats& line : GetProductionTable()) {
        const EntityBlueprint* made = nullptr;
        for (const EntityBlueprint* blueprint : *m_blueprints)
            if (blueprint && blueprint->GetName() == line.product) made = blueprint;
        if (!made) continue;
        m_makers.clear();
        for (const OwnUnit& own : m_own) {
            if (receivers.size() == kMaxReceivers) break;
            if (own.product != 0) continue;
            const EntityBlueprint* kind = own.kind;
            auto known =
                std::find_if(m_makers.begin(), m_makers.end(),
                             [kind](const std::pair<const EntityBlueprint*, bool>& m) { return m.first == kind; });
            if (known == m_makers.end()) {
                m_makers.emplace_back(kind, world.GetProductionPeriod(*own.entity, *made) > 0);
                known = m_makers.end() - 1;
            }
            if (known->second) receivers.push_back({WorldCommandReceiver::Kind_Entity, own.id});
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
    // Kept from thought to thought: their storage serves the next.
    std::vector<const OwnUnit*>& idleWalkers = m_idleWalkers;
    std::vector<const OwnUnit*>& fighters = m_fighters; // idle units that go for a target now
    std::vector<const Entity*>& enemies = m_enemies;
    std::vector<const OwnUnit*>& staying = m_staying;
    PointGrid& grid = m_enemyGrid;
    idleWalkers.clear();
    fighters.clear();
    enemies.clear();
    grid.Clear();
    const OwnUnit* home = nullptr; // the first unit that cannot walk
    for (const OwnUnit& own : m_own) {
        if (!home && !own.walks) home = &own;
        if (own.attackTarget != Entity::Invalid_Entity && world.GetEntity(own.attackTarget)) continue;
        if (own.walks)
            idleWalkers.push_back(&own);
        else
            fighters.push_back(&own);
    }
    if (idleWalkers.empty() && fighters.empty()) return;
    // The enemies in the world's order, their places on a grid: nearest
    // enemies are looked for around each unit, not among all of them.
    // They are read from the enemy players' lists of their units (a unit's
    // owner lists it), so our own units and the world's others are not
    // walked; the units of two or more enemy players are put back in the
    // world's order (by id).
    size_t enemyPlayers = 0;
    for (size_t p = 0; p < world.GetPlayerCount(); ++p) {
        const Player* owner = world.GetPlayerAt(p);
        if (!owner || owner == &self || owner->GetTeam() == self.GetTeam() || owner->IsPlayerDead()) continue;
        const size_t before = enemies.size();
        for (uint32_t id : owner->GetEntityIDs()) {
            const Entity* entity = world.GetEntity(id);
            if (entity && entity->GetOwner() == owner) enemies.push_back(entity);
        }
        if (enemies.size() != before) ++enemyPlayers;
    }
    if (enemyPlayers > 1) {
        std::sort(enemies.begin(), enemies.end(),
                  [](const Entity* a, const Entity* b) { return a->GetID() < b->GetID(); });
    }
    for (const Entity* enemy : enemies) grid.Add(GroundPoint(*enemy));
    if (enemies.empty()) return;
    grid.Place();
    const std::vector<PointGrid::Point>& at = grid.GetPoints(); // at[i] is where enemies[i] stands
    const float alert = kAlertRadius * kAlertRadius;
    const auto enemyWithin = [&](const OwnUnit& unit, float limit) { return grid.AnyWithin(unit.x, unit.z, limit); };
    // Over the ground, as the world measures reach.
    const auto distance = [](const OwnUnit& unit, const PointGrid::Point& to) {
        return PointGrid::DistanceSquared(unit.x, unit.z, to.x, to.z);
    };

    // The walkers fight at once when an enemy is close; else they set out
    // as a wave against the nearest enemy building.
    bool threatened = !home || enemyWithin(*home, alert);
    for (const OwnUnit* walker : idleWalkers) {
        if (threatened) break;
        threatened = enemyWithin(*walker, alert);
    }
    if (threatened) fighters.insert(fighters.end(), idleWalkers.begin(), idleWalkers.end());
    // Unthreatened, the enemy building nearest home is the goal and the
    // enemy nearest home places the rally point: found in one pass.
    size_t nearest = 0;
    float nearestDistance = 0.0f;
    if (!threatened) {
        const PointGrid::Point base{home->x, home->z, home->id};
        size_t goal = enemies.size(); // none
        float goalDistance = 0.0f;
        for (size_t i = 0; i < enemies.size(); ++i) {
            const float d = PointGrid::DistanceSquared(base.x, base.z, at[i].x, at[i].z);
            if (i == 0 || d < nearestDistance) {
                nearest = i;
                nearestDistance = d;
            }
            if ((goal == enemies.size() || d < goalDistance) && !CanWalk(*enemies[i])) {
                goal = i;
                goalDistance = d;
            }
        }
        if (goal < enemies.size()) {
            // A full wave sets out, leaving the guard at home; walkers
            // already past halfway press on.
            const size_t leaving = idleWalkers.size() >= kWaveSize + kHomeGuard ? idleWalkers.size() - kHomeGuard : 0;
            std::vector<WorldCommandReceiver> wave;
            staying.clear();
            for (const OwnUnit* walker : idleWalkers) {
                if (wave.size() < kMaxReceivers &&
                    (wave.size() < leaving || distance(*walker, at[goal]) < distance(*walker, base)))
                    wave.push_back({WorldCommandReceiver::Kind_Entity, walker->id});
                else
                    staying.push_back(walker);
            }
            if (!wave.empty()) {
                m_commands->SubmitCommand(std::make_unique<WorldCommand>(
                    WorldCommandType::Attack, 0, 0, &self, std::move(wave),
                    std::vector<WorldCommandTarget>{WorldCommandTarget(EntityGroup{at[goal].id})}));
            }
            idleWalkers.swap(staying);
        } else {
            // No enemy building left: every walker hunts what remains.
            fighters.insert(fighters.end(), idleWalkers.begin(), idleWalkers.end());
            threatened = true;
        }
    }

    // The nearest enemy to any fighter that may take it; ties go to the
    // lowest id. A walker takes any; a unit that cannot walk what it
    // reaches.
    const auto reachSquared = [&](const OwnUnit& unit) {
        const float reach = world.GetAttackStats(*unit.entity).reach;
        return reach * reach;
    };
    PointGrid::Best nearestToFighters;
    for (const OwnUnit* unit : fighters) {
        const float limit = unit->walks ? std::numeric_limits<float>::infinity() : reachSquared(*unit);
        grid.Search(unit->x, unit->z, limit, nearestToFighters);
    }
    if (nearestToFighters.index >= 0) {
        const PointGrid::Point& target = at[static_cast<size_t>(nearestToFighters.index)];
        std::vector<WorldCommandReceiver> receivers;
        for (const OwnUnit* unit : fighters) {
            if (receivers.size() == kMaxReceivers) break;
            if (unit->walks || distance(*unit, target) <= reachSquared(*unit))
                receivers.push_back({WorldCommandReceiver::Kind_Entity, unit->id});
        }
        m_commands->SubmitCommand(std::make_unique<WorldCommand>(
            WorldCommandType::Attack, 0, 0, &self, std::move(receivers),
            std::vector<WorldCommandTarget>{WorldCommandTarget(EntityGroup{target.id})}));
    }
    if (threatened || !home) return;

    // The rest gather: the rally point lies toward the enemy nearest home.
    const float hx = home->x, hy = home->entity->GetTransform()[10], hz = home->z;
    const float ex = at[nearest].x, ez = at[nearest].z;
    const float length = std::sqrt(nearestDistance);
    const float step = length > 0.0f ? kRallyDistance / length : 0.0f;
    // On whole units: a command carries positions in tenths, so the point
    // arrives as it was chosen.
    const WorldPosition rally(std::round(hx + (ex - hx) * step), std::round(hy), std::round(hz + (ez - hz) * step));
    std::vector<WorldCommandReceiver> receivers;
    for (const OwnUnit* walker : idleWalkers) {
        if (receivers.size() == kMaxReceivers) break;
        if (walker->moving) continue; // on its way
        const float dx = rally.x - walker->x, dz = rally.z - walker->z;
        if (dx * dx + dz * dz > 1.0f) receivers.push_back({WorldCommandReceiver::Kind_Entity, walker->id});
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
