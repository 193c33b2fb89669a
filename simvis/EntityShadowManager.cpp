/*
 * Puts shadows under entities in two ways: a blob is a terrain decal moved and faded with its
 * entity, a map is the entity drawn from the light into one tile of a shared render target and
 * laid over the terrain cells it falls on. CreateShadow books a tile and DestroyShadow gives it
 * back; m_slots and m_targets hold that booking by id. Update has to run before Render in a frame:
 * it moves the decals, rebuilds the receiver meshes and fills m_visibleMaps. Render then draws the
 * listed casters into their tiles and, after that, the receivers with the camera.
 */
#include "simvis/EntityShadowManager.h"

#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/View.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"
#include "math/Matrix44f.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// Built on first use and returned by reference, so that Create and Destroy can replace what it
// holds. A manager still alive at program exit is deleted with the static.
std::unique_ptr<EntityShadowManager>& ShadowManagerSlot()
{
    static std::unique_ptr<EntityShadowManager> instance;
    return instance;
}

MemoryPool* ShadowRecordPool()
{
    static MemoryPool* pool = MemoryPoolObj("ShadowEntityInfoMem", 1, 262144, false);
    return pool;
}

// The record is built in pool memory, so it must go back through FreeShadowRecord and not through
// delete. Null when the pool has no memory to give.
ShadowRecord* NewShadowRecord()
{
    void* memory = MemPoolAlloc(ShadowRecordPool(), sizeof(ShadowRecord));
    return memory ? new (memory) ShadowRecord() : nullptr;
}

// The destructor is called by hand because the pool only takes back raw memory; without it the
// record's texture name would leak. The record must not be null.
void FreeShadowRecord(ShadowRecord* record)
{
    record->~ShadowRecord();
    MemPoolFree(ShadowRecordPool(), record);
}

constexpr const char* kBlobTexture = "Shadows/shadow_blob.tga";
constexpr const char* kDirectionalBlobTexture = "Shadows/shadow_dir_blob.tga";
// The device's texture type of render targets and masks, and its shader
// numbering: blend factors 6 and 7 (source alpha), node kinds, operation
// 3 (modulate) and 1 (the second input: the caster's flat colour), alpha
// test 5 (greater or equal).
constexpr int32_t kShadowTextureType = 1;
constexpr int32_t kShadowNodeTexture = vx::NODE_TEXTURE;
constexpr int32_t kShadowNodeColour = vx::NODE_COLOUR;
constexpr int32_t kShadowNodeOperation = vx::NODE_OPERATION;
constexpr int32_t kShadowOpModulate = vx::OP_MULT;
constexpr int32_t kShadowOpFlatColour = vx::OP_SELECTB;
constexpr int32_t kShadowAlphaTest = 5;
constexpr int32_t kShadowPositions = 0;
constexpr int32_t kShadowTexCoords = 5;
// The smallest extent the ground mapping divides by.
constexpr float kShadowMinExtent = 1.0f / 1024.0f;
constexpr float kShadowHalfPi = 1.57079633f;
constexpr float kShadowTwoPi = 6.28318531f;

// The argument order matters for a NaN: std::max(0, NaN) compares false and keeps the 0, so the
// result is 0.
float ShadowClamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// What the caster hook works with while a shadow map is drawn: the
// shadow-caster shader and its nodes, the manager's strength and the
// caster's opacity. Only set between the hook's install and its removal
// around one caster's draw (the hook is a plain function).
struct ShadowCasterHookState {
    vx::Shader* shader = nullptr;
    vx::ShaderNode* texture = nullptr;
    vx::ShaderNode* colour = nullptr;
    vx::ShaderNode* operation = nullptr;
    uint32_t strength = 0;
    float opacity = 1.0f;
};
// One instance serves the whole program, so casters are drawn strictly one after another.
// DrawCaster fills it before the model's draw and clears it afterwards.
ShadowCasterHookState g_activeCaster;

constexpr int32_t kShadowOpacityChannel = 4;
constexpr int32_t kShadowTextureOnlyMode = 1;

// Answers every material of the caster with the shadow-caster shader, set
// up for that material: its opacity channel's texture and sampling, so
// cut-out parts (leaves, fences) cast cut-out shadows, and its colour's
// alpha limiting the strength unless the channel takes its alpha from the
// texture alone. A material whose opacity channel has neither a texture
// nor an alpha below 255 (the shader's own test for "opaque") casts the
// flat colour.
vx::Shader* ShadowCasterShaderHook(ShaderImp& shader)
{
    const ShadowCasterHookState& caster = g_activeCaster;
    if (caster.shader == nullptr) return nullptr;
    Inv::Resource* holder = shader.GetChannelTexture(kShadowOpacityChannel);
    const uint32_t channelColour = shader.GetChannelColour(kShadowOpacityChannel);
    const bool hasOpacity = holder != nullptr || (channelColour >> 24) < 255u;
    uint32_t strength = caster.strength;
    if (hasOpacity) {
        // A holder whose data is not there binds a null texture, yet the material still counts as
        // having opacity and takes the modulate operation below.
        vx::Texture* texture = holder && holder->GetData() ? holder->GetDataAs<Texture>()->GetDeviceTexture() : nullptr;
        caster.shader->SetTexture(caster.texture, texture);
        caster.shader->SetAddressMode(caster.texture, shader.GetChannelAddressMode(kShadowOpacityChannel));
        caster.shader->SetFilter(caster.texture, shader.GetChannelFilter(kShadowOpacityChannel));
        caster.shader->SetTexCoordSource(caster.texture, shader.GetChannelTexCoordSource(kShadowOpacityChannel));
        if (shader.GetChannelMode(kShadowOpacityChannel) != kShadowTextureOnlyMode)
            strength = std::min(strength, channelColour >> 24);
    } else {
        // No texture of an earlier material lingers in the graph.
        caster.shader->SetTexture(caster.texture, nullptr);
    }
    // Works out the alpha the caster is drawn with: a strength of 128 and an opacity of 0.5 give
    // trunc(64) = 64 and a reference of 63. A strength of 255 is first cut to 254, which at full
    // opacity gives alpha 254 and reference 253.
    strength = std::min(strength, 254u);
    const auto alpha = static_cast<uint32_t>(std::trunc(ShadowClamp01(caster.opacity) * static_cast<float>(strength)));
    caster.shader->SetConstantColour(caster.colour, alpha << 24);
    caster.shader->SetAlphaCompare(kShadowAlphaTest);
    // The reference sits just under the alpha, so solid texels pass the test and thinner ones are
    // cut away. For alphas of 0 to 2 it stays at 1; a fully faded caster with alpha 0 therefore
    // fails the test and leaves its tile empty.
    caster.shader->SetAlphaReference(static_cast<uint8_t>(alpha <= 2 ? 1 : alpha - 1));
    caster.shader->SetOperation(caster.operation, hasOpacity ? kShadowOpModulate : kShadowOpFlatColour);
    return caster.shader;
}

} // namespace

// --- Pure helpers ------------------------------------------------------------------

void EntityShadowManager::TileCentre(int32_t tile, float out[2])
{
    // Tiles are numbered row by row, four to a row. Tile 6 is column 2, row 1, so its centre is
    // (2.5 / 4, 1.5 / 4) = (0.625, 0.375) in texture coordinates.
    out[0] = (static_cast<float>(tile % 4) + 0.5f) / 4.0f;
    out[1] = (static_cast<float>(tile / 4) + 0.5f) / 4.0f;
}

// The corners may come in either order and both ends are inclusive. The limit of 1024 cells also
// bounds the mesh UpdateMap builds: at six vertices a cell it has at most 6144.
ShadowReceiverRange EntityShadowManager::ClipReceiver(int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                                                      int32_t lastRow)
{
    ShadowReceiverRange range{std::min(firstColumn, lastColumn), std::max(firstColumn, lastColumn),
                              std::min(firstRow, lastRow), std::max(firstRow, lastRow)};
    int32_t columns = range.lastColumn - range.firstColumn + 1;
    int32_t rows = range.lastRow - range.firstRow + 1;
    if (columns * rows <= kMaxReceiverCells) return range;
    // Keep as much of the longer side as the shorter allows, both around
    // the middle of the projection.
    constexpr int32_t kSide = 32; // kSide * kSide == kMaxReceiverCells
    // 100 columns by 20 rows are 2000 cells, too many: the 20 rows stay and 1024 / 20 = 51 columns
    // are kept. 100 by 100 has no short side and becomes 32 by 32.
    int32_t keptColumns = columns, keptRows = rows;
    if (rows <= kSide)
        keptColumns = kMaxReceiverCells / rows;
    else if (columns <= kSide)
        keptRows = kMaxReceiverCells / columns;
    else
        keptColumns = keptRows = kSide;
    // Half of what is dropped goes from the low side, rounded down. Of the 100 columns 0..99, 49
    // go: 24 in front and 25 behind, which leaves 24..74.
    range.firstColumn += (columns - keptColumns) / 2;
    range.lastColumn = range.firstColumn + keptColumns - 1;
    range.firstRow += (rows - keptRows) / 2;
    range.lastRow = range.firstRow + keptRows - 1;
    return range;
}

// Gives the 2x2 matrix that turns a ground offset from the middle of the shadow into an atlas
// offset. It first builds the opposite mapping, two perpendicular ground vectors each as long as
// the whole atlas reaches along it, and then inverts that. UpdateMap adds the centre of the tile
// to the result.
void EntityShadowManager::GroundMapping(const Math::Vector3f& light, float minX, float maxX, float minZ, float maxZ,
                                        float atlasWidth, float atlasHeight, float out[4])
{
    float lx = light.x, lz = light.z;
    float n = std::sqrt(lx * lx + lz * lz);
    // Written as a negated comparison so that a NaN length lands here too; the second test catches
    // an infinite one.
    if (!(n > 1e-6f) || !std::isfinite(n)) {
        // Straight down: any horizontal direction serves; take +z.
        lx = 0.0f;
        lz = 1.0f;
        n = 1.0f;
    }
    const float u[2] = {lz / n, -std::fabs(lx) / n};
    const float v[2] = {-std::fabs(lx) / n, -lz / n};
    const float dz = std::max(maxZ - minZ, kShadowMinExtent);
    const float dx = std::max(maxX - minX, kShadowMinExtent);
    // The factor 4 is there because a tile is a quarter of the atlas, and the 2 / size term widens
    // the span a little. For a light straight down, an extent of 10 and a 256 atlas, a = 10 * 4 *
    // 1.0078125 = 40.3125; the edge at offset 5 lands at 5 / 40.3125 = 0.124, just inside the half
    // tile of 0.125.
    const float a = dz * 4.0f * (2.0f / std::max(atlasWidth, 1.0f) + 1.0f);
    const float b = dx * 4.0f * (2.0f / std::max(atlasHeight, 1.0f) + 1.0f);
    const float m00 = u[0] * a, m01 = u[1] * a, m10 = v[0] * b, m11 = v[1] * b;
    // det = -a b (u and v are perpendicular unit vectors), never 0 here.
    const float det = m00 * m11 - m01 * m10;
    // Stored for a row vector: x uses out[0] and out[1], z uses out[2] and out[3]. UpdateMap reads
    // them in that layout, so both must change together.
    out[0] = m11 / det;
    out[1] = -m01 / det;
    out[2] = -m10 / det;
    out[3] = m00 / det;
}

// --- Life ----------------------------------------------------------------------------

bool EntityShadowManager::Create(bool blobsEnabled, bool mapsEnabled)
{
    // A second call changes nothing, so the first manager keeps the two settings it was created
    // with.
    if (ShadowManagerSlot()) {
        dbTracef("SHADOW -- Entity shadow manager exists already");
        return false;
    }
    ShadowManagerSlot().reset(new EntityShadowManager(blobsEnabled, mapsEnabled));
    return true;
}

void EntityShadowManager::Destroy()
{
    // reset() empties the pointer before it deletes the object, so Instance() already returns null
    // while the destructor hands the shadows back to their animators.
    ShadowManagerSlot().reset();
}

EntityShadowManager* EntityShadowManager::Instance()
{
    return ShadowManagerSlot().get();
}

EntityShadowManager::EntityShadowManager(bool blobsEnabled, bool mapsEnabled)
    : m_blobsEnabled(blobsEnabled), m_mapsEnabled(mapsEnabled), m_targetSize(mapsEnabled ? 256u : 1u)
{
    m_visibleMaps.reserve(256);
    // The graph multiplies an opacity texture by a constant colour; ShadowCasterShaderHook fills
    // in both, and the operation, for each material. If no shader can be made the pointer stays
    // null and DrawCaster leaves the installed hook as it is.
    m_casterShader = vxCreateShader();
    if (m_casterShader) {
        m_casterShader->Invalidate();
        m_casterTexture = m_casterShader->CreateNode(kShadowNodeTexture);
        m_casterColour = m_casterShader->CreateNode(kShadowNodeColour);
        m_casterOperation = m_casterShader->CreateNode(kShadowNodeOperation);
        m_casterShader->SetColourSource(m_casterColour, 0);
        m_casterShader->SetConstantColour(m_casterColour, 0xff000000u);
        m_casterShader->SetChild(m_casterOperation, 0, m_casterTexture);
        m_casterShader->SetChild(m_casterOperation, 1, m_casterColour);
        m_casterShader->SetRoot(m_casterOperation);
        m_casterShader->Invalidate();
    }
    if (m_mapsEnabled) MakeMasks();
}

// Makes one 4 by 4 mask for each tile, with a single lit texel at that tile's place: mask 6 is lit
// at column 2, row 1. The receiver shader multiplies the atlas by the mask, so receiver cells that
// reach past their own tile do not show the shadows in neighbouring ones.
void EntityShadowManager::MakeMasks()
{
    for (int32_t i = 0; i < kTilesPerTarget; ++i) {
        std::unique_ptr<Texture> mask = Texture::Create(kShadowTextureType, 4, 4, false, 0, false);
        // The entry stays null when the texture cannot be made; UpdateMap then binds no mask for
        // that tile.
        if (mask == nullptr || mask->GetDeviceTexture() == nullptr) continue;
        vx::Texture* device = mask->GetDeviceTexture();
        vx::PixelFormat format;
        void* data = nullptr;
        int32_t pitch = 0;
        if (!device->GetPixelFormat(&format) || !device->Lock(&data, &pitch, 1, 0, 0, 0, -1, -1, 0) || !data) {
            dbTracef("Could not lock shadow map texture!\n");
        } else {
            for (int32_t row = 0; row < 4; ++row) {
                // The pitch is in bytes and may exceed the four texels, so the row is found on a
                // byte pointer before the cast to the texel type.
                auto* line = static_cast<uint8_t*>(data) + row * pitch;
                for (int32_t column = 0; column < 4; ++column) {
                    const bool mine = column == i % 4 && row == i / 4;
                    if (format.bitsPerPixel == 32)
                        reinterpret_cast<uint32_t*>(line)[column] = mine ? 0x80000000u : 0u;
                    else if (format.bitsPerPixel == 16)
                        reinterpret_cast<uint16_t*>(line)[column] = mine ? 0x8000u : 0u;
                }
            }
            device->Unlock(0);
            if (format.bitsPerPixel != 32 && format.bitsPerPixel != 16)
                dbTracef("SMAP -- Unknown BPP (%d) texture for shadow mask!", format.bitsPerPixel);
        }
        char name[32];
        std::snprintf(name, sizeof(name), "Shadow Map Mask %d", i);
        mask->SetName(name);
        m_masks[i] = std::move(mask);
    }
}

// The shadows have to go before m_slots and m_targets are cleared, because DestroyShadow looks its
// tile up there. Taking the last one each time spares the list any reordering.
EntityShadowManager::~EntityShadowManager()
{
    for (std::unique_ptr<Texture>& mask : m_masks) mask.reset();
    if (m_casterShader) m_casterShader->Release();
    m_casterShader = nullptr;
    while (!m_shadows.empty()) DestroyShadow(m_shadows.back());
    m_slots.clear();
    m_targets.clear();
}

// --- Shadows -------------------------------------------------------------------------

ShadowRecord* EntityShadowManager::CreateShadow(int32_t kind, SimVisAnimator* animator, const char* texture,
                                                float scale, bool forceBoxUpdate)
{
    if (animator == nullptr) return nullptr;
    // Falls back before the blob test, so a map asked for while maps are disabled becomes a blob,
    // and gives null if blobs are disabled as well.
    if (kind == ShadowRecord::Kind_Map && !m_mapsEnabled) kind = ShadowRecord::Kind_Blob;
    if (kind == ShadowRecord::Kind_Blob || kind == ShadowRecord::Kind_DirectionalBlob) {
        if (!m_blobsEnabled) return nullptr;
        ShadowRecord* shadow = NewShadowRecord();
        if (shadow == nullptr) return nullptr;
        shadow->kind = kind;
        shadow->animator = animator;
        shadow->forceBoxUpdate = forceBoxUpdate;
        shadow->scale = scale;
        // A null or empty name picks the default texture of the kind. The decal itself is not made
        // here but in UpdateBlob, once there is a terrain to hold it.
        shadow->texture = texture && *texture               ? texture
                          : kind == ShadowRecord::Kind_Blob ? kBlobTexture
                                                            : kDirectionalBlobTexture;
        // m_shadows[listIndex] is the record itself; DestroyShadow relies on this both to find the
        // record and to recognise it.
        shadow->listIndex = m_shadows.size();
        m_shadows.push_back(shadow);
        return shadow;
    }
    // Also turns away unknown kinds. A map at strength 0 gives null and does not fall back to a
    // blob, unlike the case of disabled maps.
    if (kind != ShadowRecord::Kind_Map || m_shadowStrength == 0) return nullptr;

    ShadowRecord* shadow = NewShadowRecord();
    if (shadow == nullptr) return nullptr;
    shadow->kind = kind;
    shadow->animator = animator;
    shadow->forceBoxUpdate = forceBoxUpdate;
    // The shader, vertex set and primitive set may each end up null without the creation failing,
    // which is why UpdateMap and Render test them before use. A missing tile, in contrast, ends
    // the creation.
    shadow->shader = vxCreateShader();
    if (shadow->shader) {
        vx::Shader& shader = *shadow->shader;
        shader.Invalidate();
        vx::ShaderNode* operation = shader.CreateNode(kShadowNodeOperation);
        shadow->atlasNode = shader.CreateNode(kShadowNodeTexture);
        shadow->maskNode = shader.CreateNode(kShadowNodeTexture);
        shader.SetOperation(operation, kShadowOpModulate);
        shader.SetTexture(shadow->maskNode, nullptr);
        shader.SetFilter(shadow->maskNode, 0);
        shader.SetAddressMode(shadow->maskNode, 0);
        shader.SetTexture(shadow->atlasNode, nullptr);
        shader.SetFilter(shadow->atlasNode, 0);
        shader.SetBlendFactors(6, 7);
        shader.SetChild(operation, 0, shadow->atlasNode);
        shader.SetChild(operation, 1, shadow->maskNode);
        shader.SetRoot(operation);
        shader.Invalidate();
    }
    shadow->vertexSet = vxCreateVertexSet();
    if (shadow->vertexSet && !shadow->vertexSet->Create(&kReceiverFormat, kReceiverVertices, 1)) {
        shadow->vertexSet->Release();
        shadow->vertexSet = nullptr;
    }
    shadow->primSet = vxCreatePrimSet();
    if (shadow->primSet && shadow->primSet->Create(shadow->vertexSet, shadow->shader, 0)) {
        shadow->primSet->SetPrimitiveType(Terrain::kTriangleList);
        // Vertices are not shared between triangles, so the indices simply count up and are
        // written once. From then on UpdateMap changes only how many of them are drawn.
        std::vector<uint16_t> indices(kReceiverVertices);
        for (int32_t i = 0; i < kReceiverVertices; ++i) indices[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
        shadow->primSet->SetIndexCount(kReceiverVertices);
        shadow->primSet->SetIndices(0, kReceiverVertices, indices.data());
        // An empty range: nothing is drawn until UpdateMap has written vertices.
        shadow->primSet->SetIndexRange(0, 0);
    }

    // The first free tile of the targets in id order, else a new target.
    int32_t slotId = -1;
    for (const auto& [targetId, target] : m_targets) {
        for (int32_t id : target.slots)
            if (!m_slots[id].used) {
                slotId = id;
                break;
            }
        if (slotId >= 0) break;
    }
    if (slotId < 0) {
        const int32_t targetId = CreateShadowMapTarget();
        if (targetId >= 0) slotId = m_targets[targetId].slots[0];
    }
    if (slotId < 0) {
        // The record is not in m_shadows yet and DestroyShadow would ignore it, so its parts are
        // released here by hand.
        ReleaseMapResources(*shadow);
        FreeShadowRecord(shadow);
        return nullptr;
    }
    Slot& slot = m_slots[slotId];
    // Marked as used only once nothing can fail any more, so a failed creation keeps no tile
    // booked.
    slot.used = true;
    shadow->slotId = slotId;
    shadow->targetId = slot.targetId;
    shadow->listIndex = m_shadows.size();
    m_shadows.push_back(shadow);
    return shadow;
}

int32_t EntityShadowManager::CreateShadowMapTarget()
{
    std::unique_ptr<Texture> texture;
    // Halves the size after each failure: 256, 128, 64, 32, then 16, after which it gives up.
    // m_targetSize keeps the reduced value, so later targets start from the size that worked.
    for (;;) {
        const auto size = static_cast<int32_t>(m_targetSize);
        texture = Texture::Create(kShadowTextureType, size, size, false, 1, true);
        if (texture && texture->GetDeviceTexture()) break;
        if (m_targetSize <= 16) {
            dbTracef("SMAP -- Failed to create a render target of any size.");
            return -1;
        }
        dbTracef("SMAP -- Creation of %dx%d render target failed, trying %dx%d.", size, size, size / 2, size / 2);
        m_targetSize /= 2;
    }
    // Target and slot ids come from counters that only go up and are not reused after a release,
    // so an id left over from a released target finds nothing instead of someone else's tile.
    const int32_t targetId = m_targetCounter;
    char name[40];
    std::snprintf(name, sizeof(name), "Shadow Map Texture %d", targetId);
    texture->SetName(name);
    Target& target = m_targets[targetId];
    target.texture = std::move(texture);
    // A fresh target starts clear.
    if (vxBeginScene()) {
        // Whatever target, depth buffer and viewport were set come back before the scene ends. If
        // no scene can be begun just this first clear is skipped; DrawCaster clears a tile again
        // before drawing into it.
        vx::ScopedStates saved{vx::SavedState::Viewport, vx::SavedState::RenderTarget, vx::SavedState::DepthBuffer};
        if (vxSetRenderTarget(target.texture->GetDeviceTexture()) && vxSetDepthBuffer(2)) {
            const float whole[4] = {0.0f, 1.0f, 0.0f, 1.0f};
            vxSetViewport(whole);
            vxClear(3, 0, 1.0f, 0);
        }
        saved.Restore();
        vxEndScene();
    }
    for (int32_t tile = 0; tile < kTilesPerTarget; ++tile) {
        const int32_t slotId = m_slotCounter++;
        m_slots[slotId] = Slot{false, targetId, tile};
        target.slots[tile] = slotId;
    }
    ++m_targetCounter;
    return targetId;
}

void EntityShadowManager::ReleaseMapResources(ShadowRecord& shadow)
{
    // The primitive set goes first, as it was created over the other two. All pointers are nulled
    // at the end, so a second call does nothing.
    if (shadow.primSet) shadow.primSet->Release();
    if (shadow.vertexSet) shadow.vertexSet->Release();
    if (shadow.shader) {
        // The atlas belongs to the target and the mask to the manager; both are unbound here so
        // that the shader does not go on referring to them.
        shadow.shader->SetTexture(shadow.atlasNode, nullptr);
        shadow.shader->SetTexture(shadow.maskNode, nullptr);
        shadow.shader->Release();
    }
    shadow.primSet = nullptr;
    shadow.vertexSet = nullptr;
    shadow.shader = nullptr;
    shadow.atlasNode = shadow.maskNode = nullptr;
}

void EntityShadowManager::ReleaseEmptyTargets()
{
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        // One used tile keeps the whole target. When none is left its slots are erased with it, so
        // m_slots holds no entry that points to a missing target.
        const bool used = std::any_of(std::begin(it->second.slots), std::end(it->second.slots),
                                      [this](int32_t id) { return m_slots[id].used; });
        if (used) {
            ++it;
            continue;
        }
        for (int32_t id : it->second.slots) m_slots.erase(id);
        it = m_targets.erase(it);
    }
}

void EntityShadowManager::DestroyShadow(ShadowRecord* shadow)
{
    if (shadow == nullptr) return;
    // The index is read from the record before the check, so the pointer must still refer to a
    // live record; the check turns away one that this manager does not list.
    const size_t index = shadow->listIndex;
    if (index >= m_shadows.size() || m_shadows[index] != shadow) return; // not ours
    // The last record fills the gap, so nothing has to be shifted: destroying B in A B C D leaves
    // A D C, with D at index 1. For the last record itself this is a plain pop.
    ShadowRecord* last = m_shadows.back();
    m_shadows[index] = last;
    last->listIndex = index;
    m_shadows.pop_back();
    // Its animator no longer holds it, whoever destroys it.
    if (shadow->animator) shadow->animator->ForgetShadow(*shadow);
    if (shadow->kind == ShadowRecord::Kind_Map) {
        // Only maps are listed as visible.
        m_visibleMaps.erase(std::remove(m_visibleMaps.begin(), m_visibleMaps.end(), shadow), m_visibleMaps.end());
        ReleaseMapResources(*shadow);
        // The tile must be free before ReleaseEmptyTargets looks, or the target of its last shadow
        // would still count as used and stay.
        if (auto slot = m_slots.find(shadow->slotId); slot != m_slots.end()) slot->second.used = false;
        ReleaseEmptyTargets();
    } else if (shadow->decal && shadow->decalStore) {
        // Not reached after FadeShadow, which has nulled the decal: the fading decal then belongs
        // to its store alone.
        shadow->decalStore->DestroyDecal(shadow->decal);
    }
    FreeShadowRecord(shadow);
}

void EntityShadowManager::FadeShadow(ShadowRecord* shadow, float seconds)
{
    // Maps cannot fade this way and are left unchanged. The record stays alive and listed; it
    // still has to be destroyed.
    if (shadow == nullptr || shadow->kind == ShadowRecord::Kind_Map) return;
    if (shadow->decal) shadow->decal->FadeOutOver(seconds);
    // The decal store deletes it once faded.
    shadow->decal = nullptr;
}

const Texture* EntityShadowManager::GetTargetTexture(int32_t targetId) const
{
    const auto it = m_targets.find(targetId);
    return it == m_targets.end() ? nullptr : it->second.texture.get();
}

// Returns -1 when the record's slot is unknown; UpdateMap then leaves the mask unbound.
int32_t EntityShadowManager::GetTileIndex(const ShadowRecord& shadow) const
{
    const auto it = m_slots.find(shadow.slotId);
    return it == m_slots.end() ? -1 : it->second.tile;
}

// --- Frame -----------------------------------------------------------------------------

void EntityShadowManager::Update(const SimVisFrameContext& context, bool drawMaps, bool drawBlobs)
{
    m_drawMaps = drawMaps;
    m_drawBlobs = drawBlobs;
    // Rebuilt from nothing in each update: UpdateMap lists a shadow again only if its corners
    // reach the ground.
    m_visibleMaps.clear();
    Terrain* terrain = SimVisTerrainOf(context);
    const Math::Vector3f down{0.0f, -1.0f, 0.0f};
    // The direction the light travels in, so y is negative while the sun is up. Without a terrain
    // it points straight down.
    Math::Vector3f light = terrain ? terrain->GetSunDirection() : down;
    for (ShadowRecord* shadow : m_shadows) {
        SimVisAnimator& animator = *shadow->animator;
        shadow->visible = (animator.GetVisualFlags() & SimVisAnimator::Flag_InView) != 0;
        if (!shadow->visible) {
            // Hides the decal once, when its entity leaves the view, and marks it dirty only on
            // that change. Nothing else about the shadow is updated until the entity is in view
            // again.
            if (shadow->kind != ShadowRecord::Kind_Map && shadow->decal && shadow->decal->visible) {
                shadow->decal->visible = false;
                shadow->decal->dirty = true;
            }
            continue;
        }
        Math::Vector3f position = animator.GetRenderPosition();
        Math::Vector3f forward = animator.GetRenderTransform().Row(2);
        if (shadow->kind == ShadowRecord::Kind_DirectionalBlob && shadow->forceBoxUpdate) {
            // The bottom centre of the drawn box, facing along its third axis.
            const MathPrim::OBBf box = animator.GetWorldOBB();
            position = box.centre - box.axis[1] * box.extents.y;
            forward = box.axis[2].Normalised();
        }
        const float ground = terrain ? terrain->GetHeight(position.x, position.z) : 0.0f;
        UpdateShadow(*shadow, context, terrain, position, forward, light, ground);
    }
}

void EntityShadowManager::UpdateShadow(ShadowRecord& shadow, const SimVisFrameContext& context, Terrain* terrain,
                                       const Math::Vector3f& position, const Math::Vector3f& forward,
                                       const Math::Vector3f& light, float groundHeight)
{
    // Only a light that shines down throws a shadow on the ground.
    if (!(light.y < 0.0f)) return;
    if (shadow.kind == ShadowRecord::Kind_Map) {
        if (m_mapsEnabled && m_drawMaps && shadow.visible && terrain) UpdateMap(shadow, *terrain, light);
        return;
    }
    UpdateBlob(shadow, context, terrain, position, forward, light, groundHeight);
}

void EntityShadowManager::UpdateBlob(ShadowRecord& shadow, const SimVisFrameContext& context, Terrain* terrain,
                                     const Math::Vector3f& position, const Math::Vector3f& forward,
                                     const Math::Vector3f& light, float groundHeight)
{
    SimVisAnimator& animator = *shadow.animator;
    // Testing the store as well as the decal makes this a single attempt. An unknown texture is
    // not looked up again in later frames, and a decal given up by FadeShadow is not replaced.
    if (shadow.decal == nullptr && shadow.decalStore == nullptr && terrain) {
        // First update with a terrain: the decal, under the entity.
        shadow.decalStore = &terrain->GetDynamicDecals();
        shadow.decalTexture = shadow.decalStore->GetType(shadow.texture.c_str());
        const Math::Vector3f at = animator.GetRenderPosition();
        if (shadow.decalTexture >= 0)
            shadow.decal = shadow.decalStore->CreateDecal(shadow.decalTexture, at.x, at.z, 0.1f, 0.0f);
        if (shadow.decal) shadow.decal->Start();
    }
    DynamicDecal* decal = shadow.decal;
    if (decal == nullptr) return;
    const bool show = shadow.visible && m_drawBlobs;
    if (decal->visible != show) {
        decal->visible = show;
        decal->dirty = true;
    }
    if (!((shadow.visible || shadow.needsUpdate) && m_drawBlobs)) return;
    shadow.needsUpdate = false;
    // A directional blob turns with its entity, a plain one lies along the light. Both angles are
    // in radians, measured in the ground plane from +x towards +z.
    const float angle = shadow.kind == ShadowRecord::Kind_DirectionalBlob ? std::atan2(forward.z, forward.x)
                                                                          : std::atan2(light.z, light.x);
    float alpha = 255.0f;
    const float opacity = animator.GetOpacityFor(context.player, false);
    if (opacity < 1.0f) alpha = std::trunc(opacity * 255.0f);
    float size = shadow.scale;
    float x = position.x, z = position.z;
    // Above the ground the blob slides along the light, fades and grows. With light.x = 0.6 and a
    // height of 0.25, x moves by 0.15, alpha 255 becomes trunc(0.75 * 255) = 191 and the size
    // grows by 0.25 / 16, about 1.6%. From a height of 1 up the alpha is 0.
    if (position.y > groundHeight) {
        float d = position.y - groundHeight;
        // The large distance forces the alpha to 0, so the blob is unseen for this one update.
        // Clearing the mark lets the next update use the real height.
        if (animator.GetCreationMark() != 0) {
            // Just made: it may still be falling into place.
            d = 1000.0f;
            animator.SetCreationMark(0);
        }
        x += light.x * d;
        z += light.z * d;
        alpha = std::trunc(ShadowClamp01(1.0f - d) * alpha);
        size = (ShadowClamp01(d * 0.0625f) + 1.0f) * size;
    }
    decal->SetPosition(x, z);
    decal->SetAngle(angle);
    // The decal's envelope holds it at its top alpha.
    decal->alpha = decal->maxAlpha = static_cast<uint8_t>(std::max(0.0f, std::min(255.0f, alpha)));
    decal->SetScale(size);
    decal->visible = true;
    decal->dirty = true;
}

void EntityShadowManager::UpdateMap(ShadowRecord& shadow, Terrain& terrain, const Math::Vector3f& light)
{
    SimVisAnimator& animator = *shadow.animator;
    const auto target = m_targets.find(shadow.targetId);
    if (target == m_targets.end() || !target->second.texture) return;
    const int32_t tile = GetTileIndex(shadow);

    // The box's corners along the light onto the ground.
    Math::Vector3f corners[8];
    animator.GetWorldOBB().GetCorners(corners);
    bool missed = false;
    for (Math::Vector3f& corner : corners) {
        TerrainRayResult hit;
        // The ray starts ten light vectors back, so a corner that is already below the ground
        // still finds the surface above it. A miss is tried once more from fifty.
        terrain.RayCast(hit, corner - light * 10.0f, light, false, true, 1e30f);
        if (hit.kind == SimTerrain::Surface_None)
            terrain.RayCast(hit, corner - light * 50.0f, light, false, true, 1e30f);
        if (hit.kind == SimTerrain::Surface_None) {
            missed = true;
            continue;
        }
        corner = hit.point;
    }
    // One missing corner is enough to drop the shadow for this frame, since the footprint would be
    // wrong. It is not listed, so neither its caster nor its receiver is drawn.
    if (missed) {
        const RenderModel* model = animator.GetModelInstance().GetModel();
        const Math::Vector3f at = animator.GetRenderPosition();
        dbTracef("Object '%s' at (%0.2f, %0.2f) is too far below or above the terrain!", model ? model->GetName() : "",
                 at.x, at.z);
        return;
    }
    m_visibleMaps.push_back(&shadow);
    Math::Vector3f low, high;
    Math::ComputePointsAABB(corners, 8, low, high);
    // Cells under the two corners of the box, kept on the terrain.
    const float halfWidth = terrain.GetWidth() * 0.5f, halfDepth = terrain.GetDepth() * 0.5f;
    // Half a cell keeps the position clearly inside the outermost cell: with a width of 512 and
    // cells of 4, x is held within -254..254.
    const float inset = terrain.GetCellSize() * 0.5f;
    auto cellOf = [&](float x, float z, int32_t& column, int32_t& row) {
        x = std::min(std::max(x, -halfWidth + inset), halfWidth - inset);
        z = std::min(std::max(z, -halfDepth + inset), halfDepth - inset);
        return terrain.WorldToCell(x, z, column, row);
    };
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (!cellOf(low.x, low.z, c0, r0) || !cellOf(high.x, high.z, c1, r1)) return;
    const ShadowReceiverRange range = ClipReceiver(c0, c1, r0, r1);

    const float atlasSize = static_cast<float>(target->second.texture->GetDeviceTexture()->GetWidth());
    float m[4];
    GroundMapping(light, low.x, high.x, low.z, high.z, atlasSize, atlasSize, m);
    // The middle of the footprint maps to the centre of the tile, because the offsets below are
    // taken from this point.
    const float cx = (low.x + high.x) * 0.5f, cz = (low.z + high.z) * 0.5f;
    float centre[2];
    TileCentre(tile, centre);

    // Two triangles a cell on the height map's vertices.
    std::vector<Math::Vector3f> positions;
    std::vector<float> uvs;
    positions.reserve(static_cast<size_t>(range.GetCellCount()) * 6);
    uvs.reserve(static_cast<size_t>(range.GetCellCount()) * 12);
    // Grid coordinates become world coordinates around the middle of the terrain: with 128 columns
    // of size 4, column 0 lies at x = -256 and column 64 at 0.
    const float cell = terrain.GetCellSize();
    const float halfColumns = static_cast<float>(terrain.GetGridWidth()) * 0.5f;
    const float halfRows = static_cast<float>(terrain.GetGridHeight()) * 0.5f;
    // Adds one receiver vertex at the terrain's own height together with its atlas coordinates, so
    // the two lists stay in step: one position to two floats.
    auto vertex = [&](int32_t column, int32_t row) {
        const float x = cell * (static_cast<float>(column) - halfColumns);
        const float z = cell * (static_cast<float>(row) - halfRows);
        positions.push_back({x, terrain.GetHeight(x, z), z});
        const float px = x - cx, pz = z - cz;
        uvs.push_back(centre[0] + px * m[0] + pz * m[2]);
        uvs.push_back(centre[1] + px * m[1] + pz * m[3]);
    };
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
        for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            // The two triangles share the diagonal from (column + 1, row) to (column, row + 1) and
            // wind the same way round.
            vertex(column, row);
            vertex(column + 1, row);
            vertex(column, row + 1);
            vertex(column + 1, row);
            vertex(column + 1, row + 1);
            vertex(column, row + 1);
        }
    // Fits 16 bits because ClipReceiver allows at most 1024 cells, which makes 6144 vertices.
    const auto count = static_cast<uint16_t>(positions.size());
    if (shadow.vertexSet && count > 0) {
        // The draw count changes only when both streams have been written. A failure is logged
        // once per manager, not once a frame.
        if (vx::VertexSet::SetAttributeData(shadow.vertexSet, kShadowPositions, positions.data(), 0, count) &&
            vx::VertexSet::SetAttributeData(shadow.vertexSet, kShadowTexCoords, uvs.data(), 0, count)) {
            shadow.drawCount = count;
        } else if (!m_lockFailureLogged) {
            m_lockFailureLogged = true;
            dbTracef("Could not lock VB for shadow maps!");
        }
    }
    if (shadow.primSet) shadow.primSet->SetIndexRange(0, shadow.drawCount);
    if (shadow.shader) {
        shadow.shader->SetTexture(shadow.atlasNode, target->second.texture->GetDeviceTexture());
        const Texture* mask = tile >= 0 ? m_masks[tile].get() : nullptr;
        shadow.shader->SetTexture(shadow.maskNode, mask ? mask->GetDeviceTexture() : nullptr);
    }
}

void EntityShadowManager::Render(const SimVisFrameContext& context, bool drawMaps, bool drawBlobs)
{
    m_drawMaps = drawMaps;
    m_drawBlobs = drawBlobs;
    // Blobs are drawn with the terrain's dynamic decals.
    if (!m_mapsEnabled || !m_drawMaps || m_visibleMaps.empty() || !vxBeginScene()) return;
    // Two groups because they end at different times: the targets come back as soon as the casters
    // are drawn, so that the receivers land in the frame's own picture, while the depth and
    // stencil states last until the receivers are done.
    vx::ScopedStates savedTargets{vx::SavedState::RenderTarget, vx::SavedState::DepthBuffer, vx::SavedState::Viewport};
    vx::ScopedStates savedStates{vx::SavedState::StencilEnable, vx::SavedState::DepthWrite, vx::SavedState::DepthFunc};
    vxEnableStencil(false);

    // Casters of one target come together, so DrawCaster switches the render target once for each
    // target instead of back and forth.
    std::stable_sort(m_visibleMaps.begin(), m_visibleMaps.end(),
                     [](const ShadowRecord* a, const ShadowRecord* b) { return a->targetId < b->targetId; });
    Terrain* terrain = SimVisTerrainOf(context);
    const Math::Vector3f light = terrain ? terrain->GetSunDirection() : Math::Vector3f{0.0f, -1.0f, 0.0f};
    int32_t currentTarget = -1;
    for (ShadowRecord* shadow : m_visibleMaps) DrawCaster(*shadow, context, light, currentTarget);

    savedTargets.Restore();
    vxSetDepthWrite(false);
    vxSetDepthFunc(2);
    if (context.camera) {
        // Works on a copy, so the frame's camera stays as it was. In a perspective projection a
        // slightly larger near distance gives a point a slightly smaller depth, which lifts the
        // receivers just in front of the terrain whose vertices they lie on.
        CameraDesc camera = *context.camera;
        camera.near += 0.001f;
        vx::View view;
        view.SetFromCamera(camera);
        view.Apply();
        for (ShadowRecord* shadow : m_visibleMaps)
            if (shadow->primSet && shadow->drawCount > 0) vxDrawPrimSet(shadow->primSet);
        view.Restore();
    }
    savedStates.Restore();
    vxEndScene();
}

void EntityShadowManager::DrawCaster(ShadowRecord& shadow, const SimVisFrameContext& context,
                                     const Math::Vector3f& light, int32_t& currentTarget)
{
    shadow.needsUpdate = false;
    if (!(light.y < 0.0f)) return;
    const auto target = m_targets.find(shadow.targetId);
    if (target == m_targets.end() || !target->second.texture) return;
    vx::Texture* atlas = target->second.texture->GetDeviceTexture();
    // The caller passes the same variable to each call. It changes only after both the target and
    // the depth buffer were set, so after a failure the next caster of that target tries again.
    if (shadow.targetId != currentTarget) {
        if (!vxSetRenderTarget(atlas) || !vxSetDepthBuffer(2)) return;
        currentTarget = shadow.targetId;
    }
    SimVisAnimator& animator = *shadow.animator;
    // Pushed after the last early return, so the two pops at the end match. Slot 0 takes the
    // projection and slot 1 the model view.
    vxPushMatrix(0);
    vxPushMatrix(1);
    // The light's frame: rows up, side, light.
    Math::Vector3f side{-light.y, light.x, 0.0f};
    if (side.x * side.x + side.y * side.y < 1e-12f) side = {1.0f, 0.0f, 0.0f};
    side.Normalise();
    const Math::Vector3f up = side.Cross(light).Normalised();
    Math::Matrix43f frame;
    frame.SetRow(0, up);
    frame.SetRow(1, side);
    frame.SetRow(2, light);
    frame.SetTranslation({0.0f, 0.0f, 0.0f});
    // The frame's rows are the light's axes in world space, so its inverse takes a world vector to
    // its parts along up, side and light.
    Math::Matrix43f lightView = frame;
    lightView.InvertAffine();

    const int32_t tile = GetTileIndex(shadow);
    const float column = static_cast<float>(tile % 4), row = static_cast<float>(tile / 4);
    // Left, right, top and bottom as fractions of the target: tile 6 covers 0.5..0.75 across and
    // 0.25..0.5 down.
    float viewport[4] = {column / 4.0f, (column + 1.0f) / 4.0f, row / 4.0f, (row + 1.0f) / 4.0f};
    vxSetViewport(viewport);
    // Has to run while the viewport still spans the whole tile; after it shrinks below, the border
    // would keep old texels.
    vxClear(3, 0, 1.0f, 0);
    // A clear border of one texel keeps neighbouring tiles apart.
    const float texel = 1.0f / static_cast<float>(std::max(atlas->GetWidth(), 1));
    viewport[0] += texel;
    viewport[1] -= texel;
    viewport[2] += texel;
    viewport[3] -= texel;
    vxSetViewport(viewport);

    // Model view: centred on the model's own box, turned to the heading,
    // then into the light's frame.
    const RenderModel* model = animator.GetModelInstance().GetModel();
    const Math::Vector3f modelCentre = model ? model->GetBox().centre : Math::Vector3f{};
    const Math::Vector3f heading = animator.GetRenderTransform().Row(2);
    // Turns the heading into a rotation about y in 0..2 pi: +z gives 0, +x gives pi / 2 and -x
    // gives -pi / 2, which wraps to 3 pi / 2. Only the heading is used, not the entity's pitch or
    // roll.
    float yaw = kShadowHalfPi - std::atan2(heading.z, heading.x);
    yaw = std::fmod(yaw, kShadowTwoPi);
    if (yaw < 0.0f) yaw += kShadowTwoPi;
    // The order matters: moving the box centre to the origin first makes the model turn about its
    // own middle and puts it in the middle of the tile.
    Math::Matrix43f modelView = Math::Matrix43f::MakeTranslation(modelCentre * -1.0f);
    modelView.Multiply(Math::Matrix43f::MakeRotationY(yaw));
    modelView.Multiply(lightView);
    const Math::Matrix44f modelView44 = Math::Matrix44f::FromMatrix43(modelView);
    vxLoadMatrix(1, &modelView44.m[0][0]);

    // Orthographic over the light-space box of the entity's world box.
    MathPrim::OBBf box = animator.GetWorldOBB();
    // The model view has already centred the model, so only the size and axes of the box count,
    // and one half extent along each light axis describes it.
    box.centre = {0.0f, 0.0f, 0.0f};
    Math::Vector3f corners[8];
    box.GetCorners(corners);
    // Starting from the smallest extent keeps the divisions below away from zero for a flat or
    // empty box.
    float half[3] = {kShadowMinExtent, kShadowMinExtent, kShadowMinExtent};
    for (const Math::Vector3f& corner : corners) {
        const float projected[3] = {corner.Dot(up), corner.Dot(side), corner.Dot(light)};
        for (int i = 0; i < 3; ++i) half[i] = std::max(half[i], std::fabs(projected[i]));
    }
    Math::Matrix44f projection = Math::Matrix44f::Identity();
    projection.m[0][0] = 1.0f / half[0];
    projection.m[1][1] = 1.0f / half[1];
    // Depth runs from 0 to 1 across the box: with a half depth of 10, -10 maps to 0, the centre to
    // 0.5 and 10 to 1.
    projection.m[2][2] = 1.0f / (2.0f * half[2]);
    projection.m[3][2] = 0.5f;
    vxLoadMatrix(0, &projection.m[0][0]);

    // The model in the caster's colour: black at the scenario's strength,
    // faded with the entity, each material through the caster hook.
    g_activeCaster = {m_casterShader,    m_casterTexture,  m_casterColour,
                      m_casterOperation, m_shadowStrength, animator.GetOpacityFor(context.player, false)};
    // The hook is global to all materials, so the one found here is put back after the draw.
    const ShaderImp::ApplyHook previousHook = ShaderImp::GetApplyHook();
    ShaderImp::SetApplyHook(m_casterShader ? ShadowCasterShaderHook : previousHook);
    vxSetDepthWrite(false);
    vxSetDepthFunc(7);
    animator.Render(false, nullptr, nullptr, 0.0f, 0.0f);
    // The hook comes out before its state is cleared, so it is not left installed with an empty
    // state.
    ShaderImp::SetApplyHook(previousHook);
    g_activeCaster = {};
    vxPopMatrix(1);
    vxPopMatrix(0);
}

// Files are numbered in the order of the map, not by target id: targets 3 and 7 are saved as 0 and
// 1.
void EntityShadowManager::DumpShadowMaps(const char* prefix)
{
    dbTracef("Saving ShadowMaps to disk..\n");
    int32_t number = 0;
    for (const auto& [id, target] : m_targets) {
        (void)id;
        // snprintf cuts an overlong prefix to fit the buffer, in which case the number and the
        // extension are lost.
        char name[300];
        if (prefix && *prefix)
            std::snprintf(name, sizeof(name), "SCREEN:smap_%s_%d.tga", prefix, number);
        else
            std::snprintf(name, sizeof(name), "SCREEN:smap_%d.tga", number);
        ++number;
        dbTracef("  %s\n", name);
        if (!target.texture || !Texture::SaveToFile(name, *target.texture)) dbTracef("    Save failed.");
    }
    dbTracef("%d ShadowMaps saved.\n", static_cast<int32_t>(m_targets.size()));
}
