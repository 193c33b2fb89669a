/*
 * Draws a mesh material by material and, given a view and a projected texture, multiplies that
 * texture over the materials' shaders. For the length of its loop Draw installs ProjectedFogHook,
 * which applies the shader, extends its device shader with extra nodes the first time and leaves
 * those nodes in one static state, where Draw picks them up to set textures and matrices. Extended
 * shaders stay cached with a reference until the projected-fog state is initialised again or shut
 * down. The rest manages the mesh's vertex sets, prim sets and shader references, and registers
 * meshes with the warehouse.
 */
#include "Cross/RenderAnim/Mesh.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Util/Dictionary.h"
#include "math/MathFunc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace ra {

namespace {

// One shader the projection has extended: its nodes are reused by every
// later projected draw of that shader.
struct ProjectedEntry {
    Inv::Resource* shader = nullptr; // add-referenced
    vx::Shader* device = nullptr;
    vx::ShaderNode* projection = nullptr;
    vx::ShaderNode* fade = nullptr;
    vx::ShaderNode* combine = nullptr;
};

// The destructor does not give back the cached shader references; ClearCache must run for that.
// The three node pointers carry the hook's result to Draw: a null combine means the material has
// no overlay.
struct ProjectedFogState {
    std::vector<ProjectedEntry> cache;
    // Entry used last, tried before the linear search.
    size_t cursor = 0;
    std::unique_ptr<Texture> fadeTexture;
    Inv::Resource* current = nullptr; // the material shader being applied
    vx::ShaderNode* projection = nullptr;
    vx::ShaderNode* fade = nullptr;
    vx::ShaderNode* combine = nullptr;

    void ClearNodes() { projection = fade = combine = nullptr; }
    void ClearCache()
    {
        for (ProjectedEntry& entry : cache)
            if (entry.shader) entry.shader->Release();
        cache.clear();
        cursor = 0;
    }
};

ProjectedFogState& FogState()
{
    static ProjectedFogState s_state;
    return s_state;
}

void UseEntry(ProjectedFogState& state, size_t index)
{
    state.cursor = index;
    state.projection = state.cache[index].projection;
    state.fade = state.cache[index].fade;
    state.combine = state.cache[index].combine;
}

// Returns the device shader to draw with. The cache is matched on the resource's data pointer, so
// two holders of the same data share an entry. Without a current shader, or when the apply gives
// no device, the nodes stay null and Draw adds no overlay.
vx::Shader* ProjectedFogHook(ShaderImp& shader)
{
    ProjectedFogState& state = FogState();
    state.ClearNodes();
    const Inv::NamedResource* wanted = state.current ? state.current->GetData() : nullptr;
    int64_t found = -1;
    if (wanted) {
        if (state.cursor < state.cache.size() && state.cache[state.cursor].shader->GetData() == wanted) {
            found = static_cast<int64_t>(state.cursor);
        } else {
            for (size_t i = 0; i < state.cache.size(); ++i)
                if (state.cache[i].shader->GetData() == wanted) {
                    found = static_cast<int64_t>(i);
                    break;
                }
        }
    }

    // The shader applies itself normally (so changed channels are rebuilt)
    // with the hook out of the way.
    ShaderImp::SetApplyHook(nullptr);
    vx::Shader* device = shader.Apply();
    ShaderImp::SetApplyHook(&ProjectedFogHook);
    if (!device || !wanted) return device;
    if (found >= 0) {
        UseEntry(state, static_cast<size_t>(found));
        // The recorded device is returned because the recorded nodes were created on it.
        return state.cache[static_cast<size_t>(found)].device;
    }

    // First projected draw of this shader: graft the overlay above its root.
    device->Invalidate();
    // The old root becomes child 0 of a new multiply node, giving oldRoot x (projection x fade): a
    // material value of 0.8, a map value of 0.5 and a fade of 1.0 make 0.4.
    vx::ShaderNode* oldRoot = device->GetRoot();
    ProjectedEntry entry;
    entry.device = device;
    entry.fade = device->CreateNode(vx::NODE_TEXTURE);
    device->SetAddressMode(entry.fade, vx::ADDRESS_CLAMP);
    device->SetTexCoordSource(entry.fade, vx::TEXCOORD_VERTEX);
    entry.projection = device->CreateNode(vx::NODE_TEXTURE);
    device->SetAddressMode(entry.projection, vx::ADDRESS_CLAMP);
    device->SetTexCoordSource(entry.projection, vx::TEXCOORD_VERTEX);
    entry.combine = device->CreateNode(vx::NODE_OPERATION);
    device->SetOperation(entry.combine, vx::OP_MULT);
    device->SetChild(entry.combine, 0, entry.projection);
    device->SetChild(entry.combine, 1, entry.fade);
    vx::ShaderNode* root = device->CreateNode(vx::NODE_OPERATION);
    device->SetOperation(root, vx::OP_MULT);
    device->SetChild(root, 0, oldRoot);
    device->SetChild(root, 1, entry.combine);
    device->SetRoot(root);
    device->Invalidate();
    entry.shader = state.current;
    // Keeps the resource alive for the cache even after the mesh that brought it lets go;
    // ClearCache gives it back.
    entry.shader->AddRef();
    state.cache.push_back(entry);
    UseEntry(state, state.cache.size() - 1);
    return device;
}

void SetTextureMatrix44(vx::Shader* device, vx::ShaderNode* node, const Math::Matrix44f& matrix)
{
    device->SetTextureMatrix(node, &matrix.m[0][0]);
}

} // namespace

// --- Matrices ----------------------------------------------------------------------------------

Math::Matrix44f MakeProjectionTextureMatrix(const Math::Matrix43f& view, float mapWidth, float mapHeight)
{
    // The inverse view takes positions from view space back to the world, the quarter turn about x
    // brings world z onto the texture's second axis, and a map centred on the origin is shifted
    // and scaled to 0..1. With a mapWidth of 200, x = -100 gives (-100 + 100) / 200 = 0 and x =
    // 100 gives 1. Both sizes must be non-zero, which Draw checks first.
    Math::Matrix44f p = Math::Matrix44f::FromMatrix43(view);
    p.InvertAffine();
    p.Multiply(Math::Matrix44f::MakeRotationX(-Math::kHalfPi));
    p.Multiply(Math::Matrix44f::MakeTranslation({mapWidth / 2.0f, mapHeight / 2.0f, 0.0f}));
    p.Multiply(Math::Matrix44f::MakeScale({1.0f / mapWidth, 1.0f / mapHeight, 1.0f}));
    // Only u and v matter: w is passed through as 1 for the projection.
    p.m[0][2] = 0.0f;
    p.m[1][2] = 0.0f;
    p.m[2][2] = 1.0f;
    p.m[3][2] = 0.0f;
    return p;
}

Math::Matrix44f MakeFogFadeTextureMatrix(float fogStart, float fogEnd)
{
    Math::Matrix44f f;
    // Kept when the end lies before the start: u jumps from hugely negative to hugely positive at
    // distance 1, which clamped addressing turns into a hard step.
    float scale = 1e8f;
    float offset = -1e8f;
    if (!(fogEnd < fogStart)) {
        // Start is held to at least 55 and end to at least 10 beyond it: 0 and 20 become 55 and
        // 65.
        const float start = std::max(fogStart, 55.0f);
        const float end = std::max(fogEnd, start + 10.0f);
        scale = end == start ? 1e8f : 0.5f / (end - start);
        offset = 0.25f - start * scale;
    }
    f.m[0][0] = 0.0f;
    f.m[1][0] = 0.0f;
    f.m[2][0] = scale;
    f.m[3][0] = offset;
    return f;
}

// --- Projected-fog state --------------------------------------------------------------------

void InitProjectedFog()
{
    ProjectedFogState& state = FogState();
    state.ClearCache();
    state.fadeTexture = Texture::Create(vx::TF_RGBA, 2, 1, false, 0, false);
    if (!state.fadeTexture) return;
    ImageRGBA32 texels;
    texels.Create(2, 1, true);
    // Both texels are white; only alpha falls, from 255 to 0.
    texels.At(0, 0) = MathPrim::Colour::FromARGB(0xFFFFFFFFu);
    texels.At(1, 0) = MathPrim::Colour::FromARGB(0x00FFFFFFu);
    if (!Texture::UploadImage(texels, state.fadeTexture->GetDeviceTexture(), 0)) {
        state.fadeTexture.reset();
        return;
    }
    state.fadeTexture->SetName("Geometry Projected Fog Texture");
}

void ShutdownProjectedFog()
{
    ProjectedFogState& state = FogState();
    state.ClearCache();
    state.fadeTexture.reset();
    state.ClearNodes();
}

int32_t GetProjectedFogCacheSize()
{
    return static_cast<int32_t>(FogState().cache.size());
}

const Texture* GetProjectedFogTexture()
{
    return FogState().fadeTexture.get();
}

// --- Mesh ----------------------------------------------------------------------------------------

Mesh::~Mesh()
{
    // Materials go first, since their prim sets point at the vertex sets released below.
    ResizeMaterials(0);
    for (vx::VertexSet*& set : m_geometry) {
        if (set) set->Release();
        set = nullptr;
    }
}

void Mesh::SetName(const char* name)
{
    m_nameKey = KeyFromName(name).value;
    Inv::NamedResource::SetName(name);
}

void Mesh::ResizeBoneLinks(int32_t count)
{
    m_boneLinks.resize(count > 0 ? static_cast<size_t>(count) : 0);
}

void Mesh::SetBoneLink(int32_t index, uint32_t nameKey, int32_t value)
{
    // The index is not checked: ResizeBoneLinks must have made room for it.
    m_boneLinks[static_cast<size_t>(index)] = {nameKey, value};
}

// Takes over the caller's reference without adding one; the set is released when replaced or when
// the mesh dies. Prim sets already stored for this geometry are pointed at the new set, but
// SetMaterialPrimSet does no such binding for ones stored later.
void Mesh::SetVertexSet(int32_t index, vx::VertexSet* vertexSet)
{
    if (m_geometry[index] == vertexSet) return;
    if (m_geometry[index]) m_geometry[index]->Release();
    m_geometry[index] = vertexSet;
    for (MeshMaterial& material : m_materials)
        if (material.primSets[index]) material.primSets[index]->SetVertexSet(vertexSet);
}

// Shrinking releases what the cut entries hold before their raw pointers vanish: going from 5 to 2
// releases entries 2, 3 and 4. A negative count is taken as 0.
void Mesh::ResizeMaterials(int32_t count)
{
    const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    for (size_t i = size; i < m_materials.size(); ++i) {
        MeshMaterial& material = m_materials[i];
        for (vx::PrimSet*& primSet : material.primSets) {
            if (primSet) primSet->Release();
            primSet = nullptr;
        }
        if (material.shader) material.shader->Release();
        material.shader = nullptr;
    }
    m_materials.resize(size);
}

void Mesh::SetMaterialShader(int32_t material, Inv::Resource* shader)
{
    Inv::Resource*& slot = m_materials[static_cast<size_t>(material)].shader;
    // Adding before releasing keeps the shader alive when the same one is set again. Unlike with a
    // prim set, the caller keeps its own reference.
    if (shader) shader->AddRef();
    if (slot) slot->Release();
    slot = shader;
}

// Takes over the caller's reference, as SetVertexSet does.
void Mesh::SetMaterialPrimSet(int32_t material, int32_t geometry, vx::PrimSet* primSet)
{
    vx::PrimSet*& slot = m_materials[static_cast<size_t>(material)].primSets[geometry];
    if (slot == primSet) return;
    if (slot) slot->Release();
    slot = primSet;
}

int32_t Mesh::FindMaterial(uint32_t nameKey) const
{
    for (size_t i = 0; i < m_materials.size(); ++i) {
        const Inv::Resource* holder = m_materials[i].shader;
        if (holder && holder->GetData() && holder->GetDataAs<Shader>()->GetNameKey() == nameKey)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void Mesh::Draw(int32_t geometry, const Math::Matrix43f* view, const Texture* projected, float mapWidth,
                float mapHeight)
{
    // The fallback also selects the prim sets: asking for geometry 1 without a second vertex set
    // draws the main one.
    if (geometry < 0 || geometry > 1 || !m_geometry[geometry]) geometry = kMainVertexSet;
    ProjectedFogState& state = FogState();
    state.ClearNodes();
    // A hook already installed by other code takes precedence: this mesh then draws without the
    // overlay, and that hook is left in place at the end.
    const bool installed = view && projected && !ShaderImp::GetApplyHook();
    if (installed) ShaderImp::SetApplyHook(&ProjectedFogHook);

    const bool sized = mapWidth > 0.0f && mapHeight > 0.0f;
    Math::Matrix44f projection;
    if (installed && sized) projection = MakeProjectionTextureMatrix(*view, mapWidth, mapHeight);
    const bool fog = installed && vxIsFogEnabled();
    Math::Matrix44f fade;
    if (fog) {
        vx::FogDesc desc;
        vxGetFog(&desc);
        fade = MakeFogFadeTextureMatrix(desc.start, desc.end);
    }

    for (MeshMaterial& material : m_materials) {
        vx::PrimSet* primSet = material.primSets[geometry];
        if (!primSet || !material.shader || !material.shader->GetData()) continue;
        Shader* shader = material.shader->GetDataAs<Shader>();
        if (shader->IsInvisible()) continue;
        state.current = material.shader;
        vx::Shader* device = shader->Apply();
        state.current = nullptr;
        if (!device) continue;
        // Cached nodes keep the settings of the last draw that used them, so the operation is
        // chosen anew for each material; without fog it changes from the multiply because the fade
        // inputs are not refreshed.
        if (state.combine) {
            if (sized) SetTextureMatrix44(device, state.projection, projection);
            device->SetTexture(state.projection, projected->GetDeviceTexture());
            int32_t combine = vx::OP_SELECTA;
            if (fog) {
                device->SetTexture(state.fade, state.fadeTexture ? state.fadeTexture->GetDeviceTexture() : nullptr);
                SetTextureMatrix44(device, state.fade, fade);
                combine = vx::OP_MULT;
            }
            device->SetOperation(state.combine, combine);
        }
        primSet->SetShader(device);
        vxDrawPrimSet(primSet);
    }
    if (installed) ShaderImp::SetApplyHook(nullptr);
}

} // namespace ra

// --- Warehouse type ---------------------------------------------------------------------------

const MeshTypeInfo& MeshTypeInfo::Instance()
{
    static const MeshTypeInfo s_instance;
    return s_instance;
}

const char* MeshTypeInfo::GetTypeName() const
{
    return "Mesh";
}

// Lower-casing makes names that differ only in case equal. Longer names are cut to
// kMaxResourceName - 1 characters plus the terminator, so dst needs kMaxResourceName bytes; a null
// src gives an empty name.
void MeshTypeInfo::TranslateName(char* dst, const char* src) const
{
    size_t i = 0;
    for (; src && src[i] && i + 1 < Inv::kMaxResourceName; ++i)
        dst[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(src[i])));
    dst[i] = '\0';
}

std::unique_ptr<Inv::NamedResource> MeshTypeInfo::CreateSubstitute(const char*) const
{
    return nullptr;
}

// Meshes cannot be loaded by name; they enter the warehouse through AddMeshToWarehouse.
std::unique_ptr<Inv::NamedResource> MeshTypeInfo::LoadByName(const char*) const
{
    return nullptr;
}

MeshTypeInfo::~MeshTypeInfo() = default;

Inv::Resource* FindNamedMesh(const char* name)
{
    return Inv::Warehouse::Instance().FindNamedResource(name, MeshTypeInfo::Instance());
}

Inv::Resource* AddMeshToWarehouse(std::unique_ptr<ra::Mesh> mesh)
{
    return Inv::Warehouse::Instance().AddResource(std::move(mesh), MeshTypeInfo::Instance());
}

MathPrim::OBBf BoxOfBoundVolume(const BoundVolume& volume)
{
    MathPrim::OBBf box;
    box.centre = {volume.boxCentre[0], volume.boxCentre[1], volume.boxCentre[2]};
    box.extents = {volume.boxExtents[0], volume.boxExtents[1], volume.boxExtents[2]};
    for (int a = 0; a < 3; ++a) box.axis[a] = {volume.boxAxes[a][0], volume.boxAxes[a][1], volume.boxAxes[a][2]};
    return box;
}
