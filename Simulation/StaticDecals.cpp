/*
 * Keeps the terrain's textured ground rectangles, from stored record to drawn mesh. Textures and
 * decals live in two maps by id, tied together by raw pointers and use counts. Creating or moving
 * a decal only marks it dirty; RefitDecal or RefitAll then builds its mesh through BuildGeometry
 * and files it in the cull grid. In a frame CollectVisible has to run before Draw: it spreads the
 * grid's answer over per-texture visible lists and sets the alphas, and Draw walks those lists. A
 * mesh changes only while its decal is out of the grid, so Unfile comes before each change and
 * File after it.
 */
#include "Simulation/StaticDecals.h"

#include "Cross/RenderAnim/Texture.h"
#include "Simulation/DecalDrawPass.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/LogFile.h"
#include "Simulation/CullGrid.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainCullGridLink.h"
#include "Simulation/TerrainDecalMesh.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"
#include "math/MathPrim.h"
#include "math/Matrix22f.h"
#include "math/Vector2f.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

constexpr float kDecalChangeEpsilon = 0.001f;

bool MovedBeyondEpsilon(float a, float b)
{
    return std::fabs(a - b) > kDecalChangeEpsilon;
}

// ASCII case ignored; <0, 0 or >0 as strcmp.
int CompareDecalNames(const char* a, const char* b)
{
    // Stops at the first difference or at the shared terminator; a name that is the start of a
    // longer one meets 0 against a character and sorts first. The casts matter because tolower is
    // undefined for negative char values.
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

bool DecalNameLess(const DecalTexture* a, const DecalTexture* b)
{
    return CompareDecalNames(a->GetName().c_str(), b->GetName().c_str()) < 0;
}

// Headless (no device) the records keep no texture: nothing is drawn, and
// the fallback, which needs a device too, is never asked for.
void LoadDecalIfDrawing(DecalTexture& texture)
{
    if (vxGetDevice() != nullptr) texture.SetTexture(LoadDecalTexture(texture.GetName().c_str()));
}

bool DecalMeshBox(TerrainDecalMesh& mesh, MathPrim::AABBf& box)
{
    return mesh.GetBounds(box.min, box.max);
}

} // namespace

// Defined here because the header only forward-declares TerrainDecalMesh, and the unique_ptr
// member needs the full type to destroy it.
StaticDecal::StaticDecal() = default;
StaticDecal::~StaticDecal() = default;

void StaticDecal::SetPosition(float newX, float newZ)
{
    if (MovedBeyondEpsilon(x, newX) || MovedBeyondEpsilon(z, newZ)) dirty = true;
    x = newX;
    z = newZ;
}

void StaticDecal::SetScale(float newScale)
{
    if (MovedBeyondEpsilon(scale, newScale)) dirty = true;
    scale = newScale;
}

void StaticDecal::SetAngle(float newAngle)
{
    if (MovedBeyondEpsilon(angle, newAngle)) dirty = true;
    angle = newAngle;
}

StaticDecals::StaticDecals(Terrain& terrain) : m_terrain(terrain), m_collected(std::make_unique<CullObjectSet>()) {}

StaticDecals::~StaticDecals()
{
    // The decals go first: removing one still touches its texture's use count, the textures'
    // visible lists and the cull grid, which holds raw pointers to the decals.
    RemoveAll();
    m_drawingOrder.clear();
    m_textures.clear();
}

// --- Textures ----------------------------------------------------------------

void StaticDecals::AddToDrawingOrder(DecalTexture* texture)
{
    m_drawingOrder.push_back(texture);
    // Names may repeat, since RegisterTexture accepts one name under two ids; the stable sort then
    // keeps the order in which they were added.
    std::stable_sort(m_drawingOrder.begin(), m_drawingOrder.end(), DecalNameLess);
}

int32_t StaticDecals::AddTexture(const char* name)
{
    char canonical[kDecalNameBuffer];
    if (!NormaliseDecalName(canonical, name)) return -1;
    if (const int32_t found = FindTexture(canonical); found != -1) return found;
    // Ids grow from the highest one held and gaps are not filled: an empty set gives 1, and ids 1
    // and 7 give 8.
    const int32_t id = MaxTextureId() + 1;
    auto record = std::make_unique<DecalTexture>(canonical, id);
    LoadDecalIfDrawing(*record);
    // Taken before the move below empties the unique_ptr; the drawing order keeps this raw pointer
    // while the map owns the record.
    DecalTexture* texture = record.get();
    m_textures[id] = std::move(record);
    AddToDrawingOrder(texture);
    return id;
}

bool StaticDecals::RegisterTexture(int32_t id, const char* name)
{
    char canonical[kDecalNameBuffer];
    // Checked before anything changes, so a refused name leaves a record already held under the id
    // as it was.
    if (!NormaliseDecalName(canonical, name)) return false;
    auto record = std::make_unique<DecalTexture>(canonical, id);
    DecalTexture* texture = record.get();
    auto it = m_textures.find(id);
    if (it != m_textures.end()) {
        // The old record goes: its decals follow the id onto the new one.
        DecalTexture* old = it->second.get();
        for (auto& [decalId, decal] : m_decals) {
            if (decal->texture != old) continue;
            decal->texture = texture;
            // The new texture may have another width and height, and the mesh was built from the
            // old ones.
            decal->dirty = true;
        }
        texture->SetUseCount(old->GetUseCount());
        // The old pointer must leave the drawing order before the assignment below destroys its
        // record; otherwise the next sort would read a dead name.
        m_drawingOrder.erase(std::remove(m_drawingOrder.begin(), m_drawingOrder.end(), old), m_drawingOrder.end());
        it->second = std::move(record);
    } else {
        m_textures.emplace(id, std::move(record));
    }
    AddToDrawingOrder(texture);
    return true;
}

int32_t StaticDecals::FindTexture(const char* name) const
{
    char canonical[kDecalNameBuffer];
    if (!NormaliseDecalName(canonical, name)) return -1;
    // Ascending ids, so the lowest id wins when several records share a name.
    for (const auto& [id, texture] : m_textures)
        if (CompareDecalNames(texture->GetName().c_str(), canonical) == 0) return id;
    return -1;
}

DecalTexture* StaticDecals::GetDecalTexture(int32_t id) const
{
    auto it = m_textures.find(id);
    return it == m_textures.end() ? nullptr : it->second.get();
}

Texture* StaticDecals::GetTexture(int32_t id) const
{
    const DecalTexture* texture = GetDecalTexture(id);
    return texture ? texture->GetTexture() : nullptr;
}

int32_t StaticDecals::MaxTextureId() const
{
    // The map is ordered by id, so its last key is the highest.
    return m_textures.empty() ? 0 : m_textures.rbegin()->first;
}

void StaticDecals::ReloadUsedTextures()
{
    // Records that no decal uses are passed over and keep whatever texture they have.
    for (auto& [id, texture] : m_textures)
        if (texture->GetUseCount() > 0) LoadDecalIfDrawing(*texture);
}

// --- Decals ------------------------------------------------------------------

StaticDecal* StaticDecals::CreateStoredDecal(int32_t textureId, int32_t decalId, float x, float z, float scale,
                                             float angle)
{
    DecalTexture* texture = GetDecalTexture(textureId);
    if (texture == nullptr) return nullptr;
    if (m_decals.count(decalId) != 0) {
        dbTracef("DECAL -- Decal id %d is already in use; the repeated decal is ignored.", decalId);
        return nullptr;
    }
    auto decal = std::make_unique<StaticDecal>();
    decal->id = decalId;
    decal->texture = texture;
    // A new decal starts out dirty, whatever these setters find, and has no mesh yet. It is
    // neither filed nor drawn until RefitDecal or RefitAll has run.
    decal->SetPosition(x, z);
    decal->SetScale(scale);
    decal->SetAngle(angle);
    // Counted only after both refusals, so each stored decal holds exactly one use, which
    // RemoveDecal gives back.
    texture->SetUseCount(texture->GetUseCount() + 1);
    StaticDecal* result = decal.get();
    m_decals.emplace(decalId, std::move(decal));
    return result;
}

StaticDecal* StaticDecals::FindDecal(int32_t id) const
{
    auto it = m_decals.find(id);
    return it == m_decals.end() ? nullptr : it->second.get();
}

void StaticDecals::RemoveDecal(int32_t id)
{
    auto it = m_decals.find(id);
    if (it == m_decals.end()) return;
    StaticDecal& decal = *it->second;
    // Has to come while the mesh still exists, because its box tells the grid where the decal was
    // filed.
    Unfile(decal);
    if (decal.texture) decal.texture->SetUseCount(decal.texture->GetUseCount() - 1);
    // The visible lists hold raw pointers from the last CollectVisible; a Draw before the next one
    // would otherwise follow a dead decal.
    for (auto& [textureId, texture] : m_textures) {
        std::vector<StaticDecal*>& visible = texture->VisibleDecals();
        visible.erase(std::remove(visible.begin(), visible.end(), &decal), visible.end());
    }
    decal.mesh.reset();
    m_decals.erase(it);
}

std::string StaticDecals::Dump() const
{
    struct Sums {
        double width = 0.0;
        double height = 0.0;
        int32_t count = 0;
    };
    std::map<int32_t, Sums> byTexture;
    for (const auto& [id, decal] : m_decals) {
        if (!decal->texture) continue;
        Sums& sums = byTexture[decal->texture->GetId()];
        // Metres per texel times texels: a scale of 0.5 on a texture 128 wide adds 64 m. With a
        // second decal at 0.25 the sum is 96 and the average written below is 48.
        sums.width += static_cast<double>(decal->scale) * decal->texture->Width();
        sums.height += static_cast<double>(decal->scale) * decal->texture->Height();
        ++sums.count;
    }
    const std::string name = LogFile::MakeFilename("staticdecaldump", "csv");
    LogFile file;
    const bool open = file.CreateWithName(name.c_str(), true, false);
    file.puts("Name,Average Width (metres),Average Height (metres),NumCreated");
    for (const auto& [textureId, sums] : byTexture) {
        const DecalTexture* texture = GetDecalTexture(textureId);
        // The count is at least 1, since an entry is made only when a decal is added to it.
        file.printf("%s,%0.3f,%0.3f, %d", texture ? texture->GetName().c_str() : "", sums.width / sums.count,
                    sums.height / sums.count, sums.count);
    }
    return open ? name : std::string();
}

// Starts again from the first entry each time, because RemoveDecal erases from the map and would
// invalidate a running iterator.
void StaticDecals::RemoveAll()
{
    while (!m_decals.empty()) RemoveDecal(m_decals.begin()->first);
}

// --- Cull grid ---------------------------------------------------------------

void StaticDecals::File(StaticDecal& decal)
{
    CullGrid* grid = TerrainCullGridLink::Get();
    // On each early return the decal stays unfiled, and a later Unfile then does nothing.
    if (grid == nullptr || !decal.mesh) return;
    MathPrim::AABBf box;
    if (!DecalMeshBox(*decal.mesh, box)) return;
    grid->Insert(kCullLayer, &decal, box);
    decal.filed = true;
}

void StaticDecals::Unfile(StaticDecal& decal)
{
    CullGrid* grid = TerrainCullGridLink::Get();
    if (!decal.filed) return;
    // Cleared even when the grid is gone, so that a decal is not taken for filed once another grid
    // is registered.
    decal.filed = false;
    if (grid == nullptr) return;
    MathPrim::AABBf box;
    // The box must still be the one File inserted under, so callers unfile before they touch the
    // vertices or drop the mesh. Without a box the whole layer is searched instead.
    if (decal.mesh && DecalMeshBox(*decal.mesh, box)) {
        grid->Remove(kCullLayer, &decal, box);
    } else {
        grid->RemoveEverywhere(kCullLayer, &decal);
    }
}

// --- Geometry ----------------------------------------------------------------

void StaticDecals::BuildMesh(StaticDecal& decal)
{
    Unfile(decal);
    decal.mesh.reset();
    const float width = decal.scale * static_cast<float>(decal.texture ? decal.texture->Width() : 1);
    const float height = decal.scale * static_cast<float>(decal.texture ? decal.texture->Height() : 1);
    const float c = std::cos(decal.angle);
    const float s = std::sin(decal.angle);
    // The rectangle's sides on the ground, as (x, z), at right angles to each other. A 64 x 32
    // texture at scale 0.5 gives u = (32, 0) and v = (0, 16) at angle 0; after a quarter turn they
    // are (0, 32) and (-16, 0).
    const Math::Vector2f u{width * c, width * s};
    const Math::Vector2f v{-height * s, height * c};
    decal.mesh = BuildGeometry(decal.x, decal.z, u, v);
    // Cleared even when no mesh could be made; RefitDecal also tests for a missing mesh, so such a
    // decal is tried again at the next refit.
    decal.dirty = false;
    File(decal);
}

std::unique_ptr<TerrainDecalMesh> StaticDecals::BuildGeometry(float centreX, float centreZ, const Math::Vector2f& u,
                                                              const Math::Vector2f& v)
{
    DecalGridRange range;
    if (!ComputeDecalGridRange(m_terrain, centreX, centreZ, u, v, range)) return nullptr;
    const int32_t x0 = range.x0, x1 = range.x1, z0 = range.z0, z1 = range.z1;
    const Math::Matrix22f& inverse = range.inverse;
    // x0 and x1 are both covered cells, and a row of cells has one more vertex than cells: cells
    // 10 to 12 are 3 cells with 4 vertices.
    const int32_t nx = x1 - x0 + 2;
    const int32_t nz = z1 - z0 + 2;
    // Multiplied in 64 bits so that a huge range cannot overflow past the test. The limit also
    // keeps each vertex number within the 16-bit indices built below.
    if (int64_t{nx} * nz > kMaxDecalVertices) {
        dbTracef("DECAL -- Attempted to create decal too large to handle (%dx%d) at (x:%0.2f, z:%0.2f). Reduce the "
                 "scale.",
                 nx, nz, double(centreX), double(centreZ));
        return nullptr;
    }

    vx::VertexSet* vertices = vxCreateVertexSet();
    if (vertices == nullptr || !vertices->Create(&kDecalVertexFormat, nx * nz, 0) ||
        !m_terrain.FillDecalVertices(*vertices, x0, x1, z0, z1, inverse, centreX, centreZ, true)) {
        // The condition stops at the first failing step, so the set may be missing, uncreated or
        // only partly filled here; it is released whenever it exists.
        if (vertices) vertices->Release();
        dbTracef("DECAL -- Failed to create decal vertex set (%dx%d) at (x:%0.2f, z:%0.2f).", nx, nz, double(centreX),
                 double(centreZ));
        return nullptr;
    }

    vx::PrimSet* indices = vxCreatePrimSet();
    // Two triangles of three indices for each cell.
    const int32_t indexCount = (nx - 1) * (nz - 1) * 6;
    if (indices == nullptr || !indices->Create(vertices, nullptr, 0)) {
        if (indices) indices->Release();
        vertices->Release();
        dbTracef("DECAL -- Failed to create decal prim set (%dx%d) at (x:%0.2f, z:%0.2f).", nx, nz, double(centreX),
                 double(centreZ));
        return nullptr;
    }
    indices->SetPrimitiveType(Terrain::kTriangleList);
    indices->SetIndexCount(indexCount);
    std::vector<uint16_t> list(static_cast<size_t>(indexCount));
    for (int32_t r = 0; r + 1 < nz; ++r) {
        for (int32_t c = 0; c + 1 < nx; ++c) {
            const auto i = static_cast<uint16_t>(r * nx + c);
            const auto below = static_cast<uint16_t>(i + nx);
            uint16_t* out = &list[static_cast<size_t>(r * (nx - 1) + c) * 6];
            // Both triangles share the diagonal from i to below + 1. With nx = 4, the cell at r =
            // 1, c = 2 has i = 6 and below = 10, giving 6, 10, 11 and 6, 11, 7, written from list
            // position (1 * 3 + 2) * 6 = 30.
            const uint16_t six[6] = {i, below, uint16_t(below + 1), i, uint16_t(below + 1), uint16_t(i + 1)};
            std::copy(six, six + 6, out);
        }
    }
    indices->SetIndices(0, indexCount, list.data());

    auto mesh = std::make_unique<TerrainDecalMesh>(m_terrain);
    // Init takes the size in cells, not vertices, hence + 1 where nx and nz have + 2.
    mesh->Init(vertices, indices, x1 - x0 + 1, z1 - z0 + 1);
    return mesh;
}

DecalGridFrame::DecalGridFrame(const Terrain& t) : border(t.HasBorder())
{
    // A border doubles the reach on each side: a terrain 512 wide spans -256 to 256 without one
    // and -512 to 512 with it.
    const float extent = border ? 2.0f : 1.0f;
    halfX = t.GetWidth() * 0.5f * extent;
    halfZ = t.GetDepth() * 0.5f * extent;
    invCell = 1.0f / t.GetCellSize();
    limitX = static_cast<float>(t.GetArrayWidth());
    limitZ = static_cast<float>(t.GetArrayHeight());
    // A grid width of 129 gives 127 without a border and 255 with one. A width of 1 gives -1
    // either way, which ComputeDecalGridRange refuses.
    lastX = border ? 2 * t.GetGridWidth() - 3 : t.GetGridWidth() - 2;
    lastZ = border ? 2 * t.GetGridHeight() - 3 : t.GetGridHeight() - 2;
}

bool ComputeDecalGridRange(const Terrain& terrain, float centreX, float centreZ, const Math::Vector2f& u,
                           const Math::Vector2f& v, DecalGridRange& range)
{
    // Builds the frame for this one call; a caller with many decals makes one DecalGridFrame and
    // uses the other overload.
    return ComputeDecalGridRange(DecalGridFrame(terrain), centreX, centreZ, u, v, range);
}

bool ComputeDecalGridRange(const DecalGridFrame& frame, float centreX, float centreZ, const Math::Vector2f& u,
                           const Math::Vector2f& v, DecalGridRange& range)
{
    // Positions and scales come from files: nothing but finite values
    // reaches the grid lookups.
    for (const float value : {centreX, centreZ, u.x, u.y, v.x, v.y})
        if (!std::isfinite(value)) return false;
    // A side of no length, or one so short that its square underflows to 0, has no direction to
    // map and is refused.
    if (!(u.x * u.x + u.y * u.y > 0.0f) || !(v.x * v.x + v.y * v.y > 0.0f)) return false;

    // Rows U and V map texture space onto the ground; their inverse maps
    // back, so the rectangle spans 0..1 both ways.
    const float det = u.x * v.y - u.y * v.x;
    // Zero means parallel sides, which have no inverse. Written as a negated comparison so that
    // NaN, which overflowing products can produce, is refused too.
    if (!(std::fabs(det) > 0.0f)) return false;
    // For u = (32, 0) and v = (0, 16) det is 512 and the diagonal becomes 1/32 and 1/16, so the
    // corner offset (16, 8) maps to (0.5, 0.5).
    range.inverse = Math::Matrix22f(v.y / det, -u.y / det, -v.x / det, u.x / det);

    // Half the size of the upright box around the turned rectangle: 16 by 8 for u = (32, 0) and v
    // = (0, 16), but about 17 both ways after a turn of 45 degrees.
    const float extentX = (std::fabs(u.x) + std::fabs(v.x)) * 0.5f;
    const float extentZ = (std::fabs(u.y) + std::fabs(v.y)) * 0.5f;
    const float halfX = frame.halfX;
    const float halfZ = frame.halfZ;
    // The small step back from the upper edge keeps a position on the far border inside the last
    // cell instead of one past it.
    auto clampX = [halfX](float value) { return std::clamp(value, -halfX, halfX - 0.001f); };
    auto clampZ = [halfZ](float value) { return std::clamp(value, -halfZ, halfZ - 0.001f); };
    // TerrainHM::WorldToGrid of the clamped corners, whose offsets from the
    // grid's origin cannot be negative: truncation is their floor.
    const auto cellOf = [&frame](float value, float offset, float limit) {
        // With an offset of 256 and cells of 2 m, position -50 gives (-50 + 256) * 0.5 = cell 103.
        const auto cell = static_cast<int32_t>((value + offset) * frame.invCell);
        // A cell past the array becomes INT32_MAX, which the clamps below bring back to the last
        // cell.
        return static_cast<float>(cell) < limit ? cell : INT32_MAX;
    };
    // A decal wholly off one side has both its ends clamped to the same edge cell, so it still
    // gets a range rather than a refusal.
    range.x0 = cellOf(clampX(centreX - extentX), halfX, frame.limitX);
    range.z0 = cellOf(clampZ(centreZ - extentZ), halfZ, frame.limitZ);
    range.x1 = cellOf(clampX(centreX + extentX), halfX, frame.limitX);
    range.z1 = cellOf(clampZ(centreZ + extentZ), halfZ, frame.limitZ);
    // Must precede the clamps, as std::clamp is undefined when its upper bound is below its lower
    // one.
    if (frame.lastX < 0 || frame.lastZ < 0) return false;
    range.x0 = std::clamp(range.x0, 0, frame.lastX);
    range.x1 = std::clamp(range.x1, 0, frame.lastX);
    range.z0 = std::clamp(range.z0, 0, frame.lastZ);
    range.z1 = std::clamp(range.z1, 0, frame.lastZ);
    return true;
}

void StaticDecals::RefitDecal(StaticDecal& decal)
{
    // A clean decal with a mesh needs only new heights; its place, size and texture mapping are
    // unchanged, so the vertex and index sets are kept.
    if (decal.dirty || !decal.mesh) {
        BuildMesh(decal);
        return;
    }
    TerrainDecalMesh& mesh = *decal.mesh;
    // Tried before unfiling, so a failed lock leaves the decal filed with its old mesh and
    // heights.
    if (!mesh.LockVertices()) return;
    // The grid may move the box: take the decal out under its old box first.
    Unfile(decal);
    const uint32_t count = mesh.GetVertexCount();
    for (uint32_t i = 0; i < count; ++i) {
        TerrainVertex vertex = mesh.GetVertex(i);
        // Only y changes. Adding 0.0f turns a height of -0.0 into +0.0 and leaves other heights as
        // they are.
        vertex.position.y = m_terrain.GetHeight(vertex.position.x, vertex.position.z) + 0.0f;
        mesh.SetVertex(i, vertex, i == 0);
    }
    mesh.UnlockVertices();
    // Refiled under the box of the new heights, which may cover other cells of the grid.
    File(decal);
}

void StaticDecals::RefitAll()
{
    for (auto& [id, decal] : m_decals) RefitDecal(*decal);
}

// --- Frame -------------------------------------------------------------------

void StaticDecals::CollectVisible(const CameraDesc& camera, const Frustum& frustum, float /*elapsed*/)
{
    // Emptied before the grid is asked for, so that without a grid Draw finds nothing instead of
    // last frame's decals.
    for (auto& [id, texture] : m_textures) texture->VisibleDecals().clear();
    for (DecalTexture* texture : m_drawingOrder) texture->VisibleDecals().clear();
    m_collected->Clear();
    CullGrid* grid = TerrainCullGridLink::Get();
    if (grid == nullptr) return;
    // Seen through the grid's own view, the grid's exact answer: every mesh
    // change refiles its decal, so the filed box is the mesh's. Through
    // another view (a bake), the grid's cells and a test of each decal.
    const bool gridsView = grid->WasQueriedWith(frustum);
    if (gridsView) {
        grid->CollectInView(kCullLayer, *m_collected);
    } else {
        grid->CollectVisible(kCullLayer, *m_collected);
    }

    // Squares let most distance tests do without a root. With the default end of 150 and length of
    // 70, the fade starts at 80, so d2 is compared with 22500 and 6400.
    const float maxDistanceSq = m_fadeEnd * m_fadeEnd;
    const float fadeStart = m_fadeEnd - m_fadeLength;
    const float fadeStartSq = fadeStart * fadeStart;
    for (void* object : *m_collected) {
        // The grid stores plain void pointers; the cast holds only while layer kCullLayer contains
        // nothing but the StaticDecal pointers File inserts.
        auto* decal = static_cast<StaticDecal*>(object);
        if (!decal->visible || !decal->mesh || decal->texture == nullptr) continue;
        if (!gridsView) {
            MathPrim::AABBf box;
            if (!DecalMeshBox(*decal->mesh, box) || !frustum.IntersectsAABB(box)) continue;
        }
        uint8_t alpha = decal->opacity;
        if (m_distanceFade) {
            const float dx = decal->x - camera.eye.x;
            // The distance is measured to the decal's centre at height 0, not to the ground height
            // there.
            const float dy = 0.0f - camera.eye.y;
            const float dz = decal->z - camera.eye.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 > maxDistanceSq) continue;
            if (d2 > fadeStartSq && m_fadeLength > 0.0f) {
                // Falls evenly from 255 at the fade's start to 0 at its end: at distance 115 with
                // the defaults it is 255 - 35 * 255 / 70 = 127.5, cut to 127.
                const float f = 255.0f - (std::sqrt(d2) - fadeStart) * 255.0f / m_fadeLength;
                const int32_t faded = std::clamp(static_cast<int32_t>(f), 0, 255);
                // The fade can only lower the decal's own opacity: at 127 an opacity of 255 drops
                // to 127, while one of 100 stays.
                if (alpha >= faded) alpha = static_cast<uint8_t>(faded);
            }
        }
        decal->mesh->SetAlpha(alpha);
        decal->texture->VisibleDecals().push_back(decal);
    }
}

void StaticDecals::Draw(const CameraDesc& camera, const Frustum& /*frustum*/)
{
    // Nothing collected: the view and the depth state stay untouched.
    const bool any = std::any_of(m_drawingOrder.begin(), m_drawingOrder.end(),
                                 [](DecalTexture* texture) { return !texture->VisibleDecals().empty(); });
    if (!any) return;
    DecalDrawPass pass(camera, m_cameraPass);
    for (DecalTexture* texture : m_drawingOrder) {
        std::vector<StaticDecal*>& visible = texture->VisibleDecals();
        // The collected order is the grid's, not the ids'. Sorting by the unique ids keeps
        // overlapping decals of one texture in the same order from frame to frame, the higher id
        // drawn later.
        std::sort(visible.begin(), visible.end(),
                  [](const StaticDecal* a, const StaticDecal* b) { return a->id < b->id; });
        for (StaticDecal* decal : visible)
            decal->mesh->Draw(texture->GetShader(), texture->GetTextureNode(), texture->GetColourNode());
    }
    pass.Restore();
}
