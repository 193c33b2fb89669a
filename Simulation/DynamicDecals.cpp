#include "Simulation/DynamicDecals.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/View.h"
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

constexpr int32_t kPositionStream = 0;
constexpr int32_t kColourStream = 3;
constexpr int32_t kUvStream = 5;
constexpr float kBoxHalfHeight = 5.0f;

float EnvelopeDuration(const DecalFadeEnvelope& e, float time)
{
    return time > 0.0f ? std::min(e.elapsed / time, 1.0f) : 1.0f;
}

} // namespace

// --- DecalFadeEnvelope --------------------------------------------------------

void DecalFadeEnvelope::Start()
{
    elapsed = 0.0f;
    if (delay > 0.0f) {
        state = Waiting;
    } else {
        state = riseTime > 0.0f ? Rising : Holding;
    }
}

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
        if (holdTime == -1.0f) break;
        if (elapsed >= holdTime) {
            elapsed = progress = 0.0f;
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
    if (newX == x && newZ == z) return;
    x = newX;
    z = newZ;
    dirty = true;
}

void DynamicDecal::SetScale(float newScale)
{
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

void DynamicDecal::ApplyScale()
{
    float s = scale;
    switch (scaleEnvelope.state) {
    case DecalFadeEnvelope::Rising: s = scaleEnvelope.progress * fullScale; break;
    case DecalFadeEnvelope::Holding: s = fullScale; break;
    case DecalFadeEnvelope::Falling: s = fullScale * (1.0f - scaleEnvelope.progress); break;
    default: break;
    }
    if (s != scale) {
        scale = s;
        dirty = true;
    }
}

void DynamicDecal::Start()
{
    fullScale = scale;
    fade.Start();
    scaleEnvelope.Start();
    ApplyAlpha();
    ApplyScale();
}

bool DynamicDecal::Update(float dt, const Terrain& terrain)
{
    fade.Advance(dt);
    ApplyAlpha();
    scaleEnvelope.Advance(dt);
    ApplyScale();
    UpdateBox(terrain);
    return fade.state == DecalFadeEnvelope::Done && scaleEnvelope.state == DecalFadeEnvelope::Done;
}

void DynamicDecal::FadeOut()
{
    fade.elapsed = scaleEnvelope.elapsed = 0.0f;
    fade.state = scaleEnvelope.state = DecalFadeEnvelope::Falling;
    if (fade.fallTime == 0.0f || scaleEnvelope.fallTime == 0.0f)
        fade.state = scaleEnvelope.state = DecalFadeEnvelope::Done;
}

void DynamicDecal::FadeOutOver(float seconds)
{
    fade.fallTime = seconds;
    fade.elapsed = 0.0f;
    fade.state = seconds == 0.0f ? DecalFadeEnvelope::Done : DecalFadeEnvelope::Falling;
    scaleEnvelope.elapsed = 0.0f;
    scaleEnvelope.state = DecalFadeEnvelope::Done;
}

void DynamicDecal::Release()
{
    fade.state = scaleEnvelope.state = DecalFadeEnvelope::Done;
}

void DynamicDecal::UpdateBox(const Terrain& terrain)
{
    CullGrid* grid = TerrainCullGridLink::Get();
    if (!dirty || grid == nullptr) return;
    int32_t column = 0;
    int32_t row = 0;
    if (!terrain.WorldToGrid(x, z, column, row)) return; // off the heights: the old box stays
    const float h = terrain.GetHeightAt(static_cast<uint32_t>(column), static_cast<uint32_t>(row));
    const float r = std::max(textureWidth, textureHeight) * scale;
    const MathPrim::AABBf newBox{{x - r, h - kBoxHalfHeight, z - r}, {x + r, h + kBoxHalfHeight, z + r}};
    grid->Move(DynamicDecals::kCullLayer, this, box, newBox);
    box = newBox;
    dirty = false;
}

// --- DynamicDecals --------------------------------------------------------------

MemoryPool* DynamicDecals::Pool()
{
    static MemoryPool* const pool = MemoryPoolObj(kPoolName, 0, 0, false);
    return pool;
}

DynamicDecals::DynamicDecals(Terrain& terrain) : m_terrain(terrain), m_visibleSet(std::make_unique<CullObjectSet>()) {}

DynamicDecals::~DynamicDecals()
{
    while (!m_live.empty()) RemoveAt(m_live.size() - 1);
    m_types.clear();
    ReleaseDeviceBuffers();
}

void DynamicDecals::CreateDeviceBuffers()
{
    ReleaseDeviceBuffers();
    m_vertexSet = vxCreateVertexSet();
    if (m_vertexSet == nullptr || !m_vertexSet->Create(&kVertexFormat, kMaxVertices, 1)) {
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
    m_indices.reserve(kMaxIndices);
    m_live.reserve(256);
    m_types.reserve(256);
}

void DynamicDecals::ReleaseDeviceBuffers()
{
    if (m_primSet) m_primSet->Release();
    if (m_vertexSet) m_vertexSet->Release();
    m_primSet = nullptr;
    m_vertexSet = nullptr;
}

int32_t DynamicDecals::GetType(const char* name)
{
    const Dictionary::Key key = DecalNameKey(name);
    if (key == Dictionary::Key::INVALID) return -1;
    for (size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i]->GetKey() == key) return static_cast<int32_t>(i);
    m_types.push_back(std::make_unique<DynamicDecalType>(name));
    return static_cast<int32_t>(m_types.size() - 1);
}

DynamicDecal* DynamicDecals::CreateDecal(int32_t type, float x, float z, float scale, float angle)
{
    if (type < 0 || static_cast<size_t>(type) >= m_types.size()) return nullptr;
    void* block = Pool()->Alloc(sizeof(DynamicDecal));
    auto* decal = new (block) DynamicDecal(++m_lastId, type);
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
    const float sx = 2.0f * box.extents.x / static_cast<float>(kind.DeviceWidth());
    const float sz = 2.0f * box.extents.z / static_cast<float>(kind.DeviceHeight());
    const float angle = std::atan2(box.axis[0].z, box.axis[0].x);
    return CreateDecal(type, box.centre.x, box.centre.z, std::max(sx, sz), angle);
}

DynamicDecal* DynamicDecals::FindDecal(int32_t id) const
{
    for (DynamicDecal* decal : m_live)
        if (decal->id == id) return decal;
    return nullptr;
}

void DynamicDecals::Free(DynamicDecal* decal)
{
    if (CullGrid* grid = TerrainCullGridLink::Get()) grid->Remove(kCullLayer, decal, decal->box);
    decal->~DynamicDecal();
    Pool()->Free(decal);
}

void DynamicDecals::RemoveAt(size_t index)
{
    DynamicDecal* decal = m_live[index];
    m_live[index] = m_live.back();
    m_live.pop_back();
    Free(decal);
}

void DynamicDecals::DestroyDecalById(int32_t id)
{
    DestroyDecal(FindDecal(id));
}

void DynamicDecals::DestroyDecal(DynamicDecal* decal)
{
    auto it = std::find(m_live.begin(), m_live.end(), decal);
    if (decal == nullptr || it == m_live.end()) return;
    RemoveAt(static_cast<size_t>(it - m_live.begin()));
}

bool DynamicDecals::TryAddPersistent(uint32_t newCount)
{
    if (newCount > m_maxPersistent) return false;
    m_persistentCount = newCount;
    return true;
}

void DynamicDecals::Update(float dt)
{
    for (size_t i = 0; i < m_live.size();) {
        if (m_live[i]->Update(dt, m_terrain)) {
            RemoveAt(i); // the last decal moved here is looked at next
        } else {
            ++i;
        }
    }
}

bool DynamicDecals::BuildDecalGeometry(const DynamicDecal& decal, uint8_t* positions, int32_t positionStride,
                                       uint8_t* colours, int32_t colourStride, uint8_t* uvs, int32_t uvStride,
                                       int32_t& vertexCount)
{
    const float width = decal.scale * decal.textureWidth;
    const float height = decal.scale * decal.textureHeight;
    if (!(width > 0.0f) || !(height > 0.0f)) return true;
    const float c = std::cos(decal.angle);
    const float s = std::sin(decal.angle);
    DecalGridRange range;
    if (!ComputeDecalGridRange(m_terrain, decal.x, decal.z, Math::Vector2f{width * c, width * s},
                               Math::Vector2f{-height * s, height * c}, range))
        return true;
    const int32_t nx = range.VerticesX();
    const int32_t nz = range.VerticesZ();
    if (int64_t{vertexCount} + int64_t{nx} * nz >= kMaxVertices ||
        static_cast<int64_t>(m_indices.size()) + int64_t{nx - 1} * (nz - 1) * 6 >= kMaxIndices)
        return false;

    const TerrainPatchLayout& layout = m_terrain.GetPatchLayout();
    const bool border = m_terrain.HasBorder();
    const int64_t acrossCells = int64_t{layout.patchSize} * layout.patchColumns;
    const int64_t downCells = int64_t{layout.patchSize} * layout.patchRows;
    const int64_t originX = border ? acrossCells : acrossCells / 2;
    const int64_t originZ = border ? downCells : downCells / 2;
    const float cell = m_terrain.GetCellSize();
    const uint32_t colour = (uint32_t{decal.alpha} << 24) | 0xFFFFFFu;
    const Math::Matrix22f& m = range.inverse;
    size_t k = static_cast<size_t>(vertexCount);
    for (int32_t r = range.z0; r <= range.z1 + 1; ++r) {
        for (int32_t col = range.x0; col <= range.x1 + 1; ++col, ++k) {
            const float px = static_cast<float>(col - originX) * cell;
            const float pz = static_cast<float>(r - originZ) * cell;
            const float p[3] = {px, m_terrain.GetHeightAt(static_cast<uint32_t>(col), static_cast<uint32_t>(r)), pz};
            std::memcpy(positions + k * static_cast<size_t>(positionStride), p, sizeof(p));
            if (colours) std::memcpy(colours + k * static_cast<size_t>(colourStride), &colour, sizeof(colour));
            if (uvs) {
                const float dx = px - decal.x;
                const float dz = pz - decal.z;
                const float uv[2] = {dx * m.m[0][0] + dz * m.m[1][0] + 0.5f, dx * m.m[0][1] + dz * m.m[1][1] + 0.5f};
                std::memcpy(uvs + k * static_cast<size_t>(uvStride), uv, sizeof(uv));
            }
        }
    }
    for (int32_t r = 0; r + 1 < nz; ++r) {
        for (int32_t col = 0; col + 1 < nx; ++col) {
            const auto i = static_cast<uint16_t>(vertexCount + r * nx + col);
            const auto below = static_cast<uint16_t>(i + nx);
            m_indices.insert(m_indices.end(), {i, below, uint16_t(below + 1), i, uint16_t(below + 1), uint16_t(i + 1)});
        }
    }
    vertexCount += nx * nz;
    return true;
}

void DynamicDecals::Draw(const CameraDesc& camera, const Frustum& frustum)
{
    m_drawnCount = 0;
    m_drawCalls = 0;
    if (m_vertexSet == nullptr || m_primSet == nullptr) return;
    CullGrid* grid = TerrainCullGridLink::Get();
    if (grid == nullptr) return;
    m_visibleSet->Clear();
    grid->CollectVisible(kCullLayer, *m_visibleSet);
    m_visible.clear();
    for (void* object : *m_visibleSet) {
        auto* decal = static_cast<DynamicDecal*>(object);
        if (decal->visible && frustum.IntersectsAABB(decal->box)) m_visible.push_back(decal);
    }
    if (m_visible.empty()) return;

    vx::View view;
    view.SetFromCamera(camera);
    view.SetNearFar(camera.near + 0.001f, camera.far);
    view.Apply();
    const bool depthWrite = vxGetDepthWrite();
    vxSetDepthWrite(false);

    m_drawnCount = static_cast<int32_t>(m_visible.size());
    std::sort(m_visible.begin(), m_visible.end(), [](const DynamicDecal* a, const DynamicDecal* b) {
        return a->type != b->type ? a->type < b->type : a->id < b->id;
    });

    m_batches.clear();
    int32_t positionStride = 0, colourStride = 0, uvStride = 0;
    auto* positions = static_cast<uint8_t*>(m_vertexSet->Lock(kPositionStream, &positionStride, 0, 0xFFFF));
    auto* colours = static_cast<uint8_t*>(m_vertexSet->Lock(kColourStream, &colourStride, 0, 0xFFFF));
    auto* uvs = static_cast<uint8_t*>(m_vertexSet->Lock(kUvStream, &uvStride, 0, 0xFFFF));
    m_indices.clear();
    int32_t vertexCount = 0;
    Batch batch{m_visible.front()->type, 0, 0, 0, 0};
    if (positions) {
        for (const DynamicDecal* decal : m_visible) {
            if (decal->type != batch.type) {
                if (batch.endIndex > batch.firstIndex) m_batches.push_back(batch);
                const auto indexCount = static_cast<int32_t>(m_indices.size());
                batch = {decal->type, indexCount, indexCount, vertexCount, vertexCount};
            }
            if (!BuildDecalGeometry(*decal, positions, positionStride, colours, colourStride, uvs, uvStride,
                                    vertexCount)) {
                if (!m_budgetReported) dbTracef("DynamicDecals -- Hit maximum number of decal indices or vertices");
                m_budgetReported = true;
                break;
            }
            batch.endIndex = static_cast<int32_t>(m_indices.size());
            batch.endVertex = vertexCount;
        }
    }
    if (batch.endIndex > batch.firstIndex) m_batches.push_back(batch);
    if (uvs) m_vertexSet->Unlock(kUvStream);
    if (colours) m_vertexSet->Unlock(kColourStream);
    if (positions) m_vertexSet->Unlock(kPositionStream);

    if (!m_indices.empty()) {
        m_primSet->SetIndices(0, static_cast<int32_t>(m_indices.size()), m_indices.data());
        for (const Batch& b : m_batches) {
            m_primSet->SetIndexRange(b.firstIndex, b.endIndex - b.firstIndex);
            m_types[static_cast<size_t>(b.type)]->Bind(*m_primSet);
            ++m_drawCalls;
            vxDrawPrimSet(m_primSet);
        }
        m_primSet->SetShader(nullptr);
    }
    view.Restore();
    vxSetDepthWrite(depthWrite);
}
