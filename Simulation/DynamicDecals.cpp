/*
 * Fades, scales, culls and draws decals that come and go on the terrain. Each decal lives in a
 * pool block and is listed both in m_live, in id order, and in the terrain's cull grid under its
 * box. Update advances the two envelopes, moves the box after a change and frees finished decals.
 * Draw marks the decals in view, remakes stale grid rectangles, then fills one shared vertex set
 * and index list, batched by type. CreateDeviceBuffers must have succeeded before Draw does
 * anything, and a type index from GetType is needed before a decal can be created.
 */
#include "Simulation/DynamicDecals.h"

#include "Simulation/DecalDrawPass.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "Simulation/CullGrid.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainCullGridLink.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"
#include "math/Vector2f.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The streams Draw locks. They have to agree with kVertexFormat, from which the vertex set is
// created.
constexpr int32_t kPositionStream = 0;
constexpr int32_t kColourStream = 3;
constexpr int32_t kUvStream = 5;
constexpr float kBoxHalfHeight = 5.0f;

// The part of the current state that has passed, capped at 1: 0.5 elapsed of 2.0 gives 0.25. A
// state without a duration counts as complete, which also avoids a division by zero.
float EnvelopeDuration(const DecalFadeEnvelope& e, float time)
{
    return time > 0.0f ? std::min(e.elapsed / time, 1.0f) : 1.0f;
}

// Whether the decal's kept rectangle was made from its present place, size
// and angle on the grid of this version.
bool KeptRectangleHolds(const DynamicDecal& decal, uint32_t gridVersion)
{
    // The order of the four values must match the copy PrepareDecal stores. The comparison is by
    // bytes, so even a change from 0.0 to -0.0 makes the rectangle anew, which costs time but does
    // no harm.
    const float source[4] = {decal.x, decal.z, decal.scale, decal.angle};
    return decal.drawGrid == gridVersion && std::memcmp(source, decal.drawSource, sizeof(source)) == 0;
}

} // namespace

// --- DecalFadeEnvelope --------------------------------------------------------

void DecalFadeEnvelope::Start()
{
    // States without a duration are skipped: with no delay and no rise time the envelope begins in
    // Holding.
    elapsed = 0.0f;
    if (delay > 0.0f) {
        state = Waiting;
    } else {
        state = riseTime > 0.0f ? Rising : Holding;
    }
}

// At most one state change happens per call, and the time left over is dropped: with a delay of
// 1.0 and elapsed at 1.2, the next state starts from 0, not 0.2. A long frame therefore stretches
// the envelope instead of skipping states.
void DecalFadeEnvelope::Advance(float dt)
{
    elapsed += dt;
    switch (state) {
    case Waiting:
        if (elapsed >= delay) {
            elapsed = 0.0f;
            progress = 0.0f;
            state = riseTime > 0.0f ? Rising : Holding;
        }
        break;
    case Rising:
        if (elapsed >= riseTime) {
            state = Holding;
            elapsed = progress = 0.0f;
        } else {
            progress = EnvelopeDuration(*this, riseTime);
        }
        break;
    case Holding:
        // A hold time of exactly -1 holds without end; only FadeOut, FadeOutOver or Release moves
        // the envelope on from here.
        if (holdTime == -1.0f) break;
        if (elapsed >= holdTime) {
            elapsed = progress = 0.0f;
            // Without a fall time the envelope goes straight to Done.
            state = fallTime == 0.0f ? Done : Falling;
        } else {
            progress = EnvelopeDuration(*this, holdTime);
        }
        break;
    case Falling:
        if (elapsed >= fallTime) {
            state = Done;
            elapsed = progress = 0.0f;
        } else {
            progress = EnvelopeDuration(*this, fallTime);
        }
        break;
    default: progress = 0.0f; break;
    }
}

// --- DynamicDecal ----------------------------------------------------------------

void DynamicDecal::SetPosition(float newX, float newZ)
{
    // An unchanged place leaves dirty alone, so setting the same position every frame causes no
    // move in the cull grid.
    if (newX == x && newZ == z) return;
    x = newX;
    z = newZ;
    dirty = true;
}

void DynamicDecal::SetScale(float newScale)
{
    // Both values are compared because the scale envelope may have taken scale away from
    // fullScale; asking for the full size in mid-rise must still take effect.
    if (newScale == scale && newScale == fullScale) return;
    scale = fullScale = newScale;
    dirty = true;
}

void DynamicDecal::SetAngle(float newAngle)
{
    if (newAngle == angle) return;
    angle = newAngle;
    dirty = true;
}

// Turns the fade into the alpha byte, cutting off fractions: at progress 0.5 with maxAlpha 255,
// Rising gives 127 and Falling gives 255 - 127 = 128. Done leaves the last alpha in place.
void DynamicDecal::ApplyAlpha()
{
    switch (fade.state) {
    case DecalFadeEnvelope::Rising: alpha = static_cast<uint8_t>(fade.progress * maxAlpha); break;
    case DecalFadeEnvelope::Holding: alpha = maxAlpha; break;
    case DecalFadeEnvelope::Falling: alpha = static_cast<uint8_t>(maxAlpha - int32_t(fade.progress * maxAlpha)); break;
    case DecalFadeEnvelope::Waiting: alpha = 0; break;
    default: break;
    }
}

// Derives the drawn scale from fullScale, never from the previous scale, so rounding does not
// build up over frames. Waiting and Done keep the present scale.
void DynamicDecal::ApplyScale()
{
    float s = scale;
    switch (scaleEnvelope.state) {
    case DecalFadeEnvelope::Rising: s = scaleEnvelope.progress * fullScale; break;
    case DecalFadeEnvelope::Holding: s = fullScale; break;
    case DecalFadeEnvelope::Falling: s = fullScale * (1.0f - scaleEnvelope.progress); break;
    default: break;
    }
    // Only a real change marks the box stale, so a decal that is merely holding costs no grid
    // move.
    if (s != scale) {
        scale = s;
        dirty = true;
    }
}

void DynamicDecal::Start()
{
    // Must come before ApplyScale, which overwrites scale. A decal of scale 2 that starts to rise
    // from progress 0 gets scale 0, and fullScale is then the only place the 2 survives.
    fullScale = scale;
    fade.Start();
    scaleEnvelope.Start();
    ApplyAlpha();
    ApplyScale();
}

// Returns true once both envelopes are Done, which tells DynamicDecals::Update to free the decal.
// The box comes last so that it fits the scale of this step.
bool DynamicDecal::Update(float dt, const Terrain& terrain)
{
    fade.Advance(dt);
    ApplyAlpha();
    scaleEnvelope.Advance(dt);
    ApplyScale();
    UpdateBox(terrain);
    return fade.state == DecalFadeEnvelope::Done && scaleEnvelope.state == DecalFadeEnvelope::Done;
}

// Sends both envelopes to Falling from wherever they are, so a decal still rising starts its fall
// from full alpha and size. If either has no fall time, both end at once and the next Update frees
// the decal.
void DynamicDecal::FadeOut()
{
    fade.elapsed = scaleEnvelope.elapsed = 0.0f;
    fade.state = scaleEnvelope.state = DecalFadeEnvelope::Falling;
    if (fade.fallTime == 0.0f || scaleEnvelope.fallTime == 0.0f)
        fade.state = scaleEnvelope.state = DecalFadeEnvelope::Done;
}

// Fades the alpha alone over the given time, replacing the fall time set before. Setting the scale
// envelope to Done freezes the present size and leaves the fade to decide when the decal ends.
void DynamicDecal::FadeOutOver(float seconds)
{
    fade.fallTime = seconds;
    fade.elapsed = 0.0f;
    fade.state = seconds == 0.0f ? DecalFadeEnvelope::Done : DecalFadeEnvelope::Falling;
    scaleEnvelope.elapsed = 0.0f;
    scaleEnvelope.state = DecalFadeEnvelope::Done;
}

// Frees nothing itself: the decal stays live, and its pointer valid, until the next
// DynamicDecals::Update finds both envelopes Done.
void DynamicDecal::Release()
{
    fade.state = scaleEnvelope.state = DecalFadeEnvelope::Done;
}

void DynamicDecal::UpdateBox(const Terrain& terrain)
{
    CullGrid* grid = TerrainCullGridLink::Get();
    // Every early return leaves dirty set, so the move is tried again at the next Update.
    if (!dirty || grid == nullptr) return;
    int32_t column = 0;
    int32_t row = 0;
    if (!terrain.WorldToGrid(x, z, column, row)) return; // off the heights: the old box stays
    const float h = terrain.GetHeightAt(static_cast<uint32_t>(column), static_cast<uint32_t>(row));
    // The reach to each side is the longer edge in full, although the decal extends only half an
    // edge from its centre. That covers the corners at every angle, so turning needs no larger
    // box: 128 by 64 at scale 0.5 gives 64, while its corners lie about 36 away.
    const float r = std::max(textureWidth, textureHeight) * scale;
    const MathPrim::AABBf newBox{{x - r, h - kBoxHalfHeight, z - r}, {x + r, h + kBoxHalfHeight, z + r}};
    // The grid is handed the box it was last given along with the new one, so box may only be
    // overwritten after this call.
    grid->Move(DynamicDecals::kCullLayer, this, box, newBox);
    box = newBox;
    dirty = false;
}

// --- DynamicDecals --------------------------------------------------------------

MemoryPool* DynamicDecals::Pool()
{
    // Made on the first call and shared by all DynamicDecals objects.
    static MemoryPool* const pool = MemoryPoolObj(kPoolName, 0, 0, false);
    return pool;
}

DynamicDecals::DynamicDecals(Terrain& terrain) : m_terrain(terrain) {}

// The live decals go first because the cull grid holds plain pointers to them, which Free takes
// out. Removing from the back shifts nothing.
DynamicDecals::~DynamicDecals()
{
    while (!m_live.empty()) RemoveAt(m_live.size() - 1);
    m_types.clear();
    ReleaseDeviceBuffers();
}

void DynamicDecals::CreateDeviceBuffers()
{
    // The terrain is made anew (its heights follow): nothing kept of the
    // old grid holds.
    ++m_gridVersion;
    // Lets the function be called again without leaking the earlier buffers.
    ReleaseDeviceBuffers();
    m_vertexSet = vxCreateVertexSet();
    if (m_vertexSet == nullptr || !m_vertexSet->Create(&kVertexFormat, kMaxVertices, 1)) {
        // Both pointers end up null after a failure, and Draw then returns at once; creating and
        // updating decals still works.
        ReleaseDeviceBuffers();
        dbTracef("DYNAMICDECAL -- Failed to create dynamic decal vertex set.");
        return;
    }
    m_primSet = vxCreatePrimSet();
    if (m_primSet == nullptr || !m_primSet->Create(m_vertexSet, nullptr, 0)) {
        ReleaseDeviceBuffers();
        dbTracef("DYNAMICDECAL -- Failed to create dynamic decal prim set.");
        return;
    }
    m_primSet->SetPrimitiveType(Terrain::kTriangleList);
    m_primSet->SetIndexCount(kMaxIndices);
    // Sized to the limit once, because FillDecalGeometry writes through a raw pointer and never
    // grows the list.
    m_indices.resize(kMaxIndices);
    m_live.reserve(256);
    m_types.reserve(256);
}

// The prim set was created over the vertex set, so it is released first. Nulling the pointers
// makes a second call do nothing.
void DynamicDecals::ReleaseDeviceBuffers()
{
    if (m_primSet) m_primSet->Release();
    if (m_vertexSet) m_vertexSet->Release();
    m_primSet = nullptr;
    m_vertexSet = nullptr;
}

// Compares dictionary keys of canonical names, so "Mud.tga" and "art/decals/mud" share one type
// and one texture. The index stays good because types are only appended until the destructor
// clears them. Returns -1 for a refused name.
int32_t DynamicDecals::GetType(const char* name)
{
    const Dictionary::Key key = DecalNameKey(name);
    if (key == Dictionary::Key::INVALID) return -1;
    for (size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i]->GetKey() == key) return static_cast<int32_t>(i);
    m_types.push_back(std::make_unique<DynamicDecalType>(name));
    return static_cast<int32_t>(m_types.size() - 1);
}

// Returns null for an unknown type. The growing id and the append at the end keep m_live in id
// order, which FindDecal's binary search and the draw order rely on.
DynamicDecal* DynamicDecals::CreateDecal(int32_t type, float x, float z, float scale, float angle)
{
    if (type < 0 || static_cast<size_t>(type) >= m_types.size()) return nullptr;
    void* block = Pool()->Alloc(sizeof(DynamicDecal));
    auto* decal = new (block) DynamicDecal(++m_lastId, type);
    // The decal enters the grid with the box it was constructed with; the box for its real place
    // follows when its Update first runs UpdateBox.
    if (CullGrid* grid = TerrainCullGridLink::Get()) grid->Insert(kCullLayer, decal, decal->box);
    decal->SetPosition(x, z);
    decal->SetScale(scale);
    decal->SetAngle(angle);
    const DynamicDecalType& kind = *m_types[static_cast<size_t>(type)];
    decal->textureWidth = static_cast<float>(kind.Width());
    decal->textureHeight = static_cast<float>(kind.Height());
    m_live.push_back(decal);
    return decal;
}

DynamicDecal* DynamicDecals::CreateDecalFromBox(int32_t type, const MathPrim::OBBf& box)
{
    if (type < 0 || static_cast<size_t>(type) >= m_types.size()) return nullptr;
    const DynamicDecalType& kind = *m_types[static_cast<size_t>(type)];
    // The extents are half sizes, hence the factor 2. A decal has a single scale, so the larger
    // ratio wins: extents 4 and 1 on a 64 by 64 texture give 0.125 and 0.03125, and 0.125 is used.
    // The sizes are 1 without a texture, so nothing is divided by zero.
    const float sx = 2.0f * box.extents.x / static_cast<float>(kind.DeviceWidth());
    const float sz = 2.0f * box.extents.z / static_cast<float>(kind.DeviceHeight());
    // The heading of the box's first axis on the ground: (1, 0) gives 0 and (0, 1) a quarter turn.
    // PrepareDecal lays the width along (cos, sin) of the same angle.
    const float angle = std::atan2(box.axis[0].z, box.axis[0].x);
    return CreateDecal(type, box.centre.x, box.centre.z, std::max(sx, sz), angle);
}

DynamicDecal* DynamicDecals::FindDecal(int32_t id) const
{
    // The live list is in id order (ids only grow, removals close up).
    const auto it = std::lower_bound(m_live.begin(), m_live.end(), id,
                                     [](const DynamicDecal* decal, int32_t wanted) { return decal->id < wanted; });
    // The search stops at the first id not below the wanted one, so a removed id lands on a later
    // decal: looking for 6 among 3, 5, 9 finds 9 and must give null.
    return it != m_live.end() && (*it)->id == id ? *it : nullptr;
}

// Does not touch m_live; the caller has to drop the pointer there. The destructor is called by
// hand because the object was built by placement new in a pool block.
void DynamicDecals::Free(DynamicDecal* decal)
{
    if (CullGrid* grid = TerrainCullGridLink::Get()) grid->Remove(kCullLayer, decal, decal->box);
    decal->~DynamicDecal();
    Pool()->Free(decal);
}

// Closes the gap instead of swapping in the last decal, since m_live must stay sorted by id.
void DynamicDecals::RemoveAt(size_t index)
{
    DynamicDecal* decal = m_live[index];
    m_live.erase(m_live.begin() + static_cast<std::ptrdiff_t>(index));
    Free(decal);
}

void DynamicDecals::DestroyDecalById(int32_t id)
{
    DestroyDecal(FindDecal(id));
}

// The pointer is only compared with the live list before use, so null and pointers not in the list
// are ignored without being read.
void DynamicDecals::DestroyDecal(DynamicDecal* decal)
{
    auto it = std::find(m_live.begin(), m_live.end(), decal);
    if (decal == nullptr || it == m_live.end()) return;
    RemoveAt(static_cast<size_t>(it - m_live.begin()));
}

// newCount is the new total, not an amount to add. A total equal to the limit is accepted; a
// larger one is refused and leaves the count as it was.
bool DynamicDecals::TryAddPersistent(uint32_t newCount)
{
    if (newCount > m_maxPersistent) return false;
    m_persistentCount = newCount;
    return true;
}

void DynamicDecals::Update(float dt)
{
    // Finished decals go and the rest close up, keeping their id order.
    size_t kept = 0;
    for (DynamicDecal* decal : m_live) {
        if (decal->Update(dt, m_terrain))
            Free(decal);
        else
            m_live[kept++] = decal;
    }
    // The write position never passes the read position, so closing up in place loses nothing: a,
    // b, c with b finished becomes a, c.
    m_live.resize(kept);
}

// What one Draw shares among its decals: the grid they are laid on and the locked vertex streams.
struct DynamicDecals::Fill {
    explicit Fill(const Terrain& terrain) : grid(terrain)
    {
        const TerrainPatchLayout& layout = terrain.GetPatchLayout();
        const int64_t acrossCells = int64_t{layout.patchSize} * layout.patchColumns;
        const int64_t downCells = int64_t{layout.patchSize} * layout.patchRows;
        // The grid column that lies at world x = 0, as a vertex sits at (column - originX) * cell.
        // With 8 patches of 16 cells the origin is column 64, or 128 when the grid has a border.
        originX = grid.border ? acrossCells : acrossCells / 2;
        originZ = grid.border ? downCells : downCells / 2;
        cell = terrain.GetCellSize();
    }
    DecalGridFrame grid;
    int64_t originX = 0;
    int64_t originZ = 0;
    float cell = 1.0f;
    uint8_t* positions = nullptr;
    uint8_t* colours = nullptr;
    uint8_t* uvs = nullptr;
    size_t positionStride = 0;
    size_t colourStride = 0;
    size_t uvStride = 0;
};

// Remakes the decal's grid rectangle, and its heights if they fit, when its place, size, angle or
// grid version has changed. An empty or off-grid decal is left with drawRangeValid false.
void DynamicDecals::PrepareDecal(DynamicDecal& decal, const Fill& fill) const
{
    if (!KeptRectangleHolds(decal, m_gridVersion)) {
        const float source[4] = {decal.x, decal.z, decal.scale, decal.angle};
        decal.drawRangeValid = false;
        const float width = decal.scale * decal.textureWidth;
        const float height = decal.scale * decal.textureHeight;
        if (width > 0.0f && height > 0.0f) {
            // Most decals lie unturned: no sine and cosine for them.
            const float c = decal.angle == 0.0f ? 1.0f : std::cos(decal.angle);
            const float s = decal.angle == 0.0f ? 0.0f : std::sin(decal.angle);
            decal.drawRangeValid =
                ComputeDecalGridRange(fill.grid, decal.x, decal.z, Math::Vector2f{width * c, width * s},
                                      Math::Vector2f{-height * s, height * c}, decal.drawRange);
        }
        const DecalGridRange& range = decal.drawRange;
        // The range counts cells inclusively, so its vertices run one further: cells 3 to 5 use
        // vertices 3 to 6, four in all. Small rectangles keep their heights in the decal; Draw
        // gathers larger ones each time.
        decal.drawHeightsKept =
            decal.drawRangeValid && int64_t{range.VerticesX()} * range.VerticesZ() <= DynamicDecal::kKeptHeights;
        if (decal.drawHeightsKept) {
            float* kept = decal.drawHeights;
            for (int32_t r = range.z0; r <= range.z1 + 1; ++r)
                for (int32_t col = range.x0; col <= range.x1 + 1; ++col)
                    *kept++ = m_terrain.GetHeightAt(static_cast<uint32_t>(col), static_cast<uint32_t>(r));
        }
        // Stored for invalid rectangles too, so a decal with nothing to draw is not worked out
        // again every frame.
        std::memcpy(decal.drawSource, source, sizeof(source));
        decal.drawGrid = m_gridVersion;
    }
}

// Appends one decal's vertices and indices. False means only that the budget is spent, and then
// neither count has changed; a decal without a valid rectangle adds nothing and returns true.
bool DynamicDecals::FillDecalGeometry(const Prepared& prepared, const Fill& fill, int32_t& vertexCount)
{
    const DynamicDecal& decal = *prepared.decal;
    if (!decal.drawRangeValid) return true;
    const DecalGridRange& range = decal.drawRange;
    const int32_t nx = range.VerticesX();
    const int32_t nz = range.VerticesZ();
    // Checked before anything is written. A rectangle of 4 by 3 vertices needs 12 vertices and 3 *
    // 2 * 6 = 36 indices. Indices are 16 bits wide, so kMaxVertices must not go beyond 65536.
    if (int64_t{vertexCount} + int64_t{nx} * nz >= kMaxVertices ||
        int64_t{m_indexCount} + int64_t{nx - 1} * (nz - 1) * 6 >= kMaxIndices)
        return false;

    // Everything the loop reads is in locals: stores through the byte
    // pointers of the vertex streams would otherwise force every value to
    // be read again.
    const float cell = fill.cell;
    // White with the decal's alpha in the top byte: alpha 128 gives 0x80FFFFFF.
    const uint32_t colour = (uint32_t{decal.alpha} << 24) | 0xFFFFFFu;
    const float m00 = range.inverse.m[0][0], m01 = range.inverse.m[0][1];
    const float m10 = range.inverse.m[1][0], m11 = range.inverse.m[1][1];
    const float centreX = decal.x;
    const float centreZ = decal.z;
    const int64_t originX = fill.originX;
    uint8_t* const positions = fill.positions;
    uint8_t* const colours = fill.colours;
    uint8_t* const uvs = fill.uvs;
    const size_t positionStride = fill.positionStride;
    const size_t colourStride = fill.colourStride;
    const size_t uvStride = fill.uvStride;
    // Both sources hold the heights row by row in the order of the loop below, so one running
    // pointer serves either.
    const float* heights = decal.drawHeightsKept ? decal.drawHeights : m_gathered.data() + prepared.firstHeight;
    size_t k = static_cast<size_t>(vertexCount);
    for (int32_t r = range.z0; r <= range.z1 + 1; ++r) {
        const float pz = static_cast<float>(r - fill.originZ) * cell;
        const float dz = pz - centreZ;
        for (int32_t col = range.x0; col <= range.x1 + 1; ++col, ++k, ++heights) {
            const float px = static_cast<float>(col - originX) * cell;
            const float p[3] = {px, *heights, pz};
            std::memcpy(positions + k * positionStride, p, sizeof(p));
            if (colours) std::memcpy(colours + k * colourStride, &colour, sizeof(colour));
            if (uvs) {
                const float dx = px - centreX;
                // The inverse takes the offset from the centre into texture space, and 0.5 puts
                // the centre in the middle of the texture. Vertices of cells that reach past the
                // decal's edge get values outside 0 to 1, which the clamped texture node handles.
                const float uv[2] = {dx * m00 + dz * m10 + 0.5f, dx * m01 + dz * m11 + 0.5f};
                std::memcpy(uvs + k * uvStride, uv, sizeof(uv));
            }
        }
    }
    uint16_t* out = m_indices.data() + m_indexCount;
    for (int32_t r = 0; r + 1 < nz; ++r) {
        for (int32_t col = 0; col + 1 < nx; ++col, out += 6) {
            // Two triangles per cell, offset by the vertices already in the set. With nx = 4 and
            // an empty set, the first cell gives 0, 4, 5 and 0, 5, 1.
            const auto i = static_cast<uint16_t>(vertexCount + r * nx + col);
            const auto below = static_cast<uint16_t>(i + nx);
            out[0] = i;
            out[1] = below;
            out[2] = static_cast<uint16_t>(below + 1);
            out[3] = i;
            out[4] = static_cast<uint16_t>(below + 1);
            out[5] = static_cast<uint16_t>(i + 1);
        }
    }
    m_indexCount = static_cast<int32_t>(out - m_indices.data());
    vertexCount += nx * nz;
    return true;
}

void DynamicDecals::Draw(const CameraDesc& camera, const Frustum& frustum)
{
    // Reset before the early returns, so a draw that shows nothing reports zero.
    m_drawnCount = 0;
    m_drawCalls = 0;
    if (m_vertexSet == nullptr || m_primSet == nullptr) return;
    CullGrid* grid = TerrainCullGridLink::Get();
    if (grid == nullptr) return;
    m_visible.clear();
    // Frustum::IntersectsAABB with each plane's absolute normal taken once
    // for all decals (the same products, so the same answers).
    struct Side {
        Math::Vector3f normal, absolute;
        float d;
    } sides[5];
    // Only the first five planes of the frustum are tested.
    for (int i = 0; i < 5; ++i) {
        const MathPrim::Planef& p = frustum.planes[i];
        sides[i] = {p.normal, {std::fabs(p.normal.x), std::fabs(p.normal.y), std::fabs(p.normal.z)}, p.d};
    }
    const auto inView = [&sides](const MathPrim::AABBf& box) {
        const Math::Vector3f c = (box.max + box.min) * 0.5f;
        const Math::Vector3f h = (box.max - box.min) * 0.5f;
        for (const Side& side : sides) {
            const float r =
                std::fabs(side.absolute.x * h.x) + std::fabs(side.absolute.y * h.y) + std::fabs(side.absolute.z * h.z);
            // r is how far the box reaches along the plane's normal. At a centre distance of -3, a
            // reach of 2 is wholly outside and a reach of 4 is kept. A box near a corner of the
            // frustum may pass though it is not in view.
            if (-r > side.normal.Dot(c) + side.d) return false;
        }
        return true;
    };
    // Visible decals are marked with the draw's number; the live list, in
    // id order, then gives them by type and id without a sort. So the
    // visible cells are walked as they are, unsorted: a decal over several
    // of them is met once per cell, and once marked is passed over.
    ++m_drawFrame;
    const uint32_t frame = m_drawFrame;
    bool any = false;
    const CullCellSet* previous = nullptr;
    const auto mark = [&](const CullCellSet& cell) {
        for (void* object : cell) {
            auto* decal = static_cast<DynamicDecal*>(object);
            if (decal->drawFrame != frame && decal->visible && inView(decal->box)) {
                decal->drawFrame = frame;
                any = true;
            }
        }
    };
    // The cells' decals lie anywhere in the pool: each cell's are fetched
    // while the one before it is tested, so the misses overlap.
    grid->ForEachVisibleCell(kCullLayer, [&](const CullCellSet& cell) {
        for (void* object : cell) {
            auto* decal = static_cast<const DynamicDecal*>(object);
            __builtin_prefetch(&decal->box);
            __builtin_prefetch(&decal->drawFrame);
        }
        // Marking lags one cell behind the walk, so each cell's set must stay valid after its
        // callback returns.
        if (previous != nullptr) mark(*previous);
        previous = &cell;
    });
    // The last cell of the walk has had no successor to trigger its marking.
    if (previous != nullptr) mark(*previous);
    // Leaves before the draw pass is set up. After that point both ways out call pass.Restore().
    if (!any) return;

    DecalDrawPass pass(camera, m_cameraPass);

    // One walk in id order brings each visible decal's rectangle up to date
    // and drops the decal into its type's list; the lists in type order are
    // the draw's order.
    Fill fill(m_terrain);
    // A grid that is not the one the kept rectangles were made on makes
    // them all stale.
    if (!m_lastGrid || !(*m_lastGrid == fill.grid)) {
        m_lastGrid = std::make_unique<DecalGridFrame>(fill.grid);
        ++m_gridVersion;
    }
    // The lists only grow in number and are cleared, not freed, so their memory serves the next
    // draw.
    if (m_typeLists.size() < m_types.size()) m_typeLists.resize(m_types.size());
    for (std::vector<DynamicDecal*>& list : m_typeLists) list.clear();
    // Whether any decal has heights to gather (most keep theirs).
    bool gather = false;
    for (DynamicDecal* decal : m_live) {
        if (decal->drawFrame != m_drawFrame) continue;
        // Checked here as well, so that the call is made only for the few
        // that moved, grew or shrank.
        if (!KeptRectangleHolds(*decal, m_gridVersion)) PrepareDecal(*decal, fill);
        gather |= decal->drawRangeValid && !decal->drawHeightsKept;
        m_typeLists[static_cast<size_t>(decal->type)].push_back(decal);
    }
    m_visible.clear();
    // Joining the lists by type lets each type be drawn in one batch; within a type, later decals
    // come after, and so blend over, earlier ones.
    for (const std::vector<DynamicDecal*>& list : m_typeLists)
        m_visible.insert(m_visible.end(), list.begin(), list.end());
    m_drawnCount = static_cast<int32_t>(m_visible.size());
    if (m_visible.empty()) {
        pass.Restore();
        return;
    }

    m_batches.clear();
    int32_t positionStride = 0, colourStride = 0, uvStride = 0;
    // Only the position stream is essential: without it nothing is filled and nothing drawn, while
    // missing colours or texture coordinates are merely left out.
    auto* positions = static_cast<uint8_t*>(m_vertexSet->Lock(kPositionStream, &positionStride, 0, 0xFFFF));
    auto* colours = static_cast<uint8_t*>(m_vertexSet->Lock(kColourStream, &colourStride, 0, 0xFFFF));
    auto* uvs = static_cast<uint8_t*>(m_vertexSet->Lock(kUvStream, &uvStride, 0, 0xFFFF));
    fill.positions = positions;
    fill.colours = colours;
    fill.uvs = uvs;
    fill.positionStride = static_cast<size_t>(positionStride);
    fill.colourStride = static_cast<size_t>(colourStride);
    fill.uvStride = static_cast<size_t>(uvStride);
    m_indexCount = 0;
    int32_t vertexCount = 0;
    Batch batch{m_visible.front()->type, 0, 0, 0, 0};
    if (positions) {
        m_prepared.resize(m_visible.size());
        m_gathered.clear();
        // Heights are gathered only for what the vertex budget can take: the
        // fill stops at the first decal it refuses.
        int64_t planned = 0;
        for (size_t i = 0; i < m_visible.size(); ++i) {
            Prepared& prepared = m_prepared[i];
            prepared.decal = m_visible[i];
            if (!gather || !prepared.decal->drawRangeValid) continue;
            const DecalGridRange& range = prepared.decal->drawRange;
            const int64_t count = int64_t{range.VerticesX()} * range.VerticesZ();
            // Read only for decals that do not keep their heights; for the others the value has no
            // effect.
            prepared.firstHeight = m_gathered.size();
            // The same vertex test as in FillDecalGeometry, so every decal the fill accepts has
            // its heights here. That is why planned also counts decals that keep their own
            // heights: they use up the budget as well.
            if (!prepared.decal->drawHeightsKept && planned + count < kMaxVertices) {
                for (int32_t r = range.z0; r <= range.z1 + 1; ++r)
                    for (int32_t col = range.x0; col <= range.x1 + 1; ++col)
                        m_gathered.push_back(
                            m_terrain.GetHeightAt(static_cast<uint32_t>(col), static_cast<uint32_t>(r)));
            }
            planned += count;
        }
        for (const Prepared& prepared : m_prepared) {
            const DynamicDecal* decal = prepared.decal;
            if (decal->type != batch.type) {
                // A type whose decals added no indices leaves no batch behind.
                if (batch.endIndex > batch.firstIndex) m_batches.push_back(batch);
                batch = {decal->type, m_indexCount, m_indexCount, vertexCount, vertexCount};
            }
            if (!FillDecalGeometry(prepared, fill, vertexCount)) {
                if (!m_budgetReported) dbTracef("DynamicDecals -- Hit maximum number of decal indices or vertices");
                m_budgetReported = true;
                // The remaining decals are dropped for this draw, while those already filled are
                // still drawn. The message is traced once, not every frame.
                break;
            }
            batch.endIndex = m_indexCount;
            batch.endVertex = vertexCount;
        }
    }
    // The loop closes a batch only when the type changes, so the last one, or the one cut short by
    // the budget, is closed here.
    if (batch.endIndex > batch.firstIndex) m_batches.push_back(batch);
    if (uvs) m_vertexSet->Unlock(kUvStream);
    if (colours) m_vertexSet->Unlock(kColourStream);
    if (positions) m_vertexSet->Unlock(kPositionStream);

    if (m_indexCount > 0) {
        // All indices are handed over once; each batch then draws its own range of them with its
        // type's shader.
        m_primSet->SetIndices(0, m_indexCount, m_indices.data());
        for (const Batch& b : m_batches) {
            m_primSet->SetIndexRange(b.firstIndex, b.endIndex - b.firstIndex);
            m_types[static_cast<size_t>(b.type)]->Bind(*m_primSet);
            ++m_drawCalls;
            vxDrawPrimSet(m_primSet);
        }
        // Leaves the prim set without a reference to any type's shader between draws.
        m_primSet->SetShader(nullptr);
    }
    pass.Restore();
}
