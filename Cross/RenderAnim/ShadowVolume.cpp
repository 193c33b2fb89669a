/*
 * Draws stencil shadows cast by the key light, with one process-wide manager owning the casters
 * and the device objects they are drawn with. For each model, BeginModel picks a caster tree and
 * BuildVolume compares the current matrix with the caster's stored transform, extracting a new
 * world-space volume once it has moved. Cull and BuildVolume set each caster's visible flag;
 * Render uses and clears it, so one of them must run again before the next Render. Render sorts
 * the visible casters, packs their triangles into one shared vertex set, counts them into the
 * stencil buffer and then darkens the marked pixels with a full-screen quad.
 */
#include "Cross/RenderAnim/ShadowVolume.h"

#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/View.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "math/CameraDesc.h"
#include "math/Matrix44f.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Device numbers (the device layer's).
constexpr uint32_t kVertexFormat = 1u | 4u; // position and normal
constexpr int32_t kPositionComponent = 0;
constexpr int32_t kNormalComponent = 2;
constexpr int32_t kWeightsComponent = 1;
constexpr int32_t kTriangleList = 3;
constexpr int32_t kCullNone = 0, kCullFront = 1, kCullBack = 2;
constexpr int32_t kCompareLessEqual = 2, kCompareAlways = 7;
constexpr int32_t kStencilKeep = 0, kStencilIncrement = 6, kStencilDecrement = 7;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint32_t kAlphaOnly = 8;
// Used when the caller asks for strength 255 or gives a colour without alpha: 160 of 255, so about
// 63 percent.
constexpr uint8_t kFullAlpha = 160;

constexpr float kMovedBy = 0.001f;
// Far enough that lines from nearby points to the one far point run almost parallel to the light,
// yet still finite for the vertex buffer.
constexpr float kFarDistance = 16777215.0f;
constexpr float kLightZ = 0.0174533f; // pi / 180
constexpr float kFacingEpsilon = 1e-6f;
// Compared with the squared length of an edge cross product: 0.002 means a length of about 0.045,
// or a triangle area of about 0.022.
constexpr float kMinNormalSq = 0.002f;
constexpr float kThird = 0.33333334f;

MemoryPool* CasterPool()
{
    static MemoryPool* const s_pool = MemoryPoolObj("ShadowCasterInfoMem", 1, 16384, false);
    return s_pool;
}

// The pool is looked up before the holder exists, so at exit the holder
// goes first and a manager left alive frees its casters into a live pool.
std::unique_ptr<ShadowVolumeManager>& GlobalShadows()
{
    static MemoryPool* const s_pool = CasterPool();
    static std::unique_ptr<ShadowVolumeManager> s_manager;
    (void)s_pool;
    return s_manager;
}

// Casters are built with placement new in pool memory, so the destructor is run by hand and the
// block goes back to the pool; delete must not be used on them.
void FreeCaster(ShadowCaster* caster)
{
    caster->~ShadowCaster();
    MemPoolFree(CasterPool(), caster);
}

// A zero vector stays zero, because InvSqrtFast(0) gives a huge but finite number.
Math::Vector3f NormaliseFast(const Math::Vector3f& v)
{
    return v * InvSqrtFast(v.LengthSquared());
}

// A triangle's unit normal; straight up when the triangle is too thin to
// have a trustworthy one.
Math::Vector3f UnitOrUp(const Math::Vector3f& n)
{
    const float sq = n.LengthSquared();
    return sq > kMinNormalSq ? n * InvSqrtFast(sq) : Math::Vector3f{0.0f, 1.0f, 0.0f};
}

Math::Vector3f ToWorld(const Math::Vector3f& p, const Math::Matrix43f& m)
{
    Math::Vector3f out = p;
    return out.TransformPoint(m);
}

// Turns a direction: row 3, the translation, is left out, so only the three axis rows count.
Math::Vector3f Rotate(const Math::Vector3f& v, const Math::Matrix43f& m)
{
    return m.Row(0) * v.x + m.Row(1) * v.y + m.Row(2) * v.z;
}

MathPrim::OBBf BoxOf(const BoundVolume& volume)
{
    MathPrim::OBBf box;
    box.centre = {volume.boxCentre[0], volume.boxCentre[1], volume.boxCentre[2]};
    box.extents = {volume.boxExtents[0], volume.boxExtents[1], volume.boxExtents[2]};
    for (int i = 0; i < 3; ++i) box.axis[i] = {volume.boxAxes[i][0], volume.boxAxes[i][1], volume.boxAxes[i][2]};
    return box;
}

// Compares element by element with a tolerance of 0.001. BuildVolume passes the transform of the
// last rebuild, so slow drift adds up: steps of 0.0004 trigger a rebuild on the third, at 0.0012.
// The negated test makes a NaN count as moved.
bool SameTransform(const Math::Matrix43f& a, const Math::Matrix43f& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            const float diff = a.m[r][c] - b.m[r][c];
            if (!(diff > -kMovedBy && diff < kMovedBy)) return false;
        }
    return true;
}

// Indexes without checks, so the face must have passed FaceInRange first.
Math::Vector3f Centroid(const ra::ShadowFace& face, const std::vector<Math::Vector3f>& positions)
{
    return (positions[static_cast<size_t>(face.vertices[0])] + positions[static_cast<size_t>(face.vertices[1])] +
            positions[static_cast<size_t>(face.vertices[2])]) *
           kThird;
}

bool FaceInRange(const ra::ShadowFace& face, size_t positionCount)
{
    for (int32_t v : face.vertices)
        if (v < 0 || static_cast<size_t>(v) >= positionCount) return false;
    return true;
}

// The direction the key light travels, as the volumes use it: z replaced
// by pi / 180 (the volumes' fixed slant), normalised; a grazing light is
// tilted down so that its shadow reaches the ground at a finite distance
// (level, it would give the caster unbounded bounds that cull nothing).
Math::Vector3f ShadowLightDirection(const Math::Vector3f& direction)
{
    // The incoming z is ignored: (1, 0, 0) becomes roughly (0.9998, 0, 0.0175), whose y of 0 then
    // falls in the grazing band and is pushed down.
    Math::Vector3f d = NormaliseFast({direction.x, direction.y, kLightZ});
    if (d.y > -ShadowVolumeManager::kMinLightDrop && d.y < ShadowVolumeManager::kMinLightDrop) {
        d.y = -ShadowVolumeManager::kMinLightDrop;
        d = NormaliseFast(d);
    }
    return d;
}

} // namespace

// The bit trick halves and negates the exponent for a first guess, and two Newton steps refine it;
// for 4 the result is very close to 0.5. The input must not be negative.
float InvSqrtFast(float x)
{
    const float half = 0.5f * x;
    float y = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1));
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    return y;
}

// Walks from owner to group to slice to mesh on each call instead of caching a pointer, so a
// changed slice is picked up. Null means there is nothing to cast at the moment, and callers skip
// the caster.
const ra::Mesh* ShadowCasterMesh(const ShadowCaster& caster)
{
    const MeshGroup* group = caster.owner ? caster.owner->GetShadowGroup() : nullptr;
    if (!group || caster.slice < 0 || caster.slice >= group->GetSliceCount()) return nullptr;
    const Inv::Resource* holder = group->GetSlice(caster.slice).mesh;
    return holder && holder->GetData() ? holder->GetDataAs<ra::Mesh>() : nullptr;
}

// Appends to both vectors without clearing them and returns the number of triangles added. Each
// triangle adds three vertices but a single normal, a ratio FillVertexSet relies on.
uint32_t ExtractShadowVolume(const ra::Mesh& mesh, const Math::Matrix43f& world, const Math::Vector3f& light,
                             std::vector<Math::Vector3f>& vertices, std::vector<Math::Vector3f>& normals)
{
    const std::vector<Math::Vector3f>& positions = mesh.ShadowPositions();
    const std::vector<ra::ShadowFace>& faces = mesh.ShadowFaces();
    // All silhouette edges are stretched to this single point, so each needs one triangle rather
    // than a quad, and the sides meet there without a far cap.
    const Math::Vector3f far = light * kFarDistance;
    Math::Matrix43f toModel = world;
    toModel.InvertAffine();
    // The light is brought into model space once, so the stored face normals can be tested without
    // transforming each of them.
    const Math::Vector3f lightModel = NormaliseFast(Rotate(light, toModel));
    uint32_t added = 0;

    for (const ra::ShadowEdge& edge : mesh.ShadowEdges()) {
        // An edge lacking a second face, or with an index out of range, adds no side.
        if (edge.faces[0] < 0 || static_cast<size_t>(edge.faces[0]) >= faces.size() || edge.faces[1] < 0 ||
            static_cast<size_t>(edge.faces[1]) >= faces.size() || edge.vertex < 0 ||
            static_cast<size_t>(edge.vertex) >= positions.size())
            continue;
        const ra::ShadowFace& f0 = faces[static_cast<size_t>(edge.faces[0])];
        const ra::ShadowFace& f1 = faces[static_cast<size_t>(edge.faces[1])];
        if (!FaceInRange(f0, positions.size()) || !FaceInRange(f1, positions.size())) continue;
        const float a = f0.normal.Dot(lightModel);
        const float b = f1.normal.Dot(lightModel);
        // The edge is an outline when one face looks towards the light and the other away: dots of
        // 0.5 and -0.5 pass, 0.5 and 0.5 do not. The small epsilon also lets in faces lying almost
        // edge-on, so rounding does not drop a side.
        const bool silhouette =
            (a > -kFacingEpsilon && b < kFacingEpsilon) || (b > -kFacingEpsilon && a < kFacingEpsilon);
        if (!silhouette) continue;
        Math::Vector3f p0 = ToWorld(edge.ends[0], world);
        Math::Vector3f p1 = ToWorld(edge.ends[1], world);
        // Wind the extruded side so that it faces out of the mesh at the edge.
        const Math::Vector3f middle = (Centroid(f0, positions) + Centroid(f1, positions)) * 0.5f;
        // Points from the middle of the two faces towards the edge's reference vertex, which
        // serves as the outward side. With light (0, -1, 0), an edge running along +x and outward
        // +z, the test below gives 1, so the ends are swapped and the side's normal becomes +z.
        const Math::Vector3f outward = Rotate(positions[static_cast<size_t>(edge.vertex)] - middle, world);
        if (light.Cross(p1 - p0).Dot(outward) > 0.0f) std::swap(p0, p1);
        vertices.push_back(p0);
        vertices.push_back(p1);
        vertices.push_back(far);
        normals.push_back(UnitOrUp((p1 - p0).Cross(far - p0)));
        ++added;
    }

    // The faces turned towards the light close the near end of the volume, in their own winding.
    // The negated comparison also leaves out a face whose normal is NaN.
    for (const ra::ShadowFace& face : faces) {
        if (!(face.normal.Dot(lightModel) <= 0.0f) || !FaceInRange(face, positions.size())) continue;
        const Math::Vector3f v0 = ToWorld(positions[static_cast<size_t>(face.vertices[0])], world);
        const Math::Vector3f v1 = ToWorld(positions[static_cast<size_t>(face.vertices[1])], world);
        const Math::Vector3f v2 = ToWorld(positions[static_cast<size_t>(face.vertices[2])], world);
        vertices.push_back(v0);
        vertices.push_back(v1);
        vertices.push_back(v2);
        normals.push_back(UnitOrUp((v1 - v0).Cross(v2 - v0)));
        ++added;
    }
    return added;
}

// --- Manager ------------------------------------------------------------------

void ShadowVolumeManager::Create()
{
    // Both requirements are checked before giving up, so the log names each one that is lacking.
    // On failure an existing manager is left in place.
    bool usable = true;
    if ((vxGetDriverInfo()->capabilityFlags & vx::CAPS_COLOURWRITEMASK) == 0) {
        dbTracef("SVOL -- Shadow volumes can only be used when colour write masks are supported.");
        usable = false;
    }
    if ((vxGetMode()->surfaceFlags & vx::SURFACE_STENCIL) == 0) {
        dbTracef("SVOL -- Shadow volumes can only be used when there is a stencil buffer (and in 32bit mode).");
        usable = false;
    }
    if (!usable) return;
    // The old manager goes before the new one is built, so their device objects never exist side
    // by side. Caster pointers obtained from the old one are dead after this.
    GlobalShadows().reset();
    GlobalShadows() = std::make_unique<ShadowVolumeManager>();
}

void ShadowVolumeManager::Destroy()
{
    GlobalShadows().reset();
}

// Null until Create succeeds and again after Destroy, so callers must check.
ShadowVolumeManager* ShadowVolumeManager::Instance()
{
    return GlobalShadows().get();
}

ShadowVolumeManager::ShadowVolumeManager()
{
    m_drawList.reserve(256);
    for (MathPrim::Planef& plane : m_cullVolume.planes) plane = {{0.0f, 1.0f, 0.0f}, 0.0f};

    m_vertexSet = vxCreateVertexSet();
    if (m_vertexSet) m_vertexSet->Create(&kVertexFormat, kMaxVertices, 1);
    m_primSet = vxCreatePrimSet();
    if (m_primSet) {
        m_primSet->Create(m_vertexSet, nullptr, 0);
        m_primSet->SetIndexCount(kMaxVertices);
        m_primSet->SetPrimitiveType(kTriangleList);
        // The volumes share no vertices, so the indices simply count up. They are 16-bit, which
        // limits how large kMaxVertices may be.
        std::vector<uint16_t> indices(kMaxVertices);
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint16_t>(i);
        m_primSet->SetIndices(0, kMaxVertices, indices.data());
    }
    m_shader = vxCreateShader();
    if (m_shader) {
        m_shader->Invalidate();
        // The graph is a single constant colour; the passes change only that colour and the blend
        // factors.
        m_colourNode = m_shader->CreateNode(vx::NODE_COLOUR);
        m_shader->SetColourSource(m_colourNode, 0);
        m_shader->SetConstantColour(m_colourNode, kAllBits);
        m_shader->SetRoot(m_colourNode);
        m_shader->Invalidate();
        m_shader->SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
    }
}

ShadowVolumeManager::~ShadowVolumeManager()
{
    if (m_primSet) m_primSet->Release();
    if (m_vertexSet) m_vertexSet->Release();
    if (m_shader) m_shader->Release();
    for (ShadowCaster* caster : m_casters) FreeCaster(caster);
}

// The manager owns the caster, and the pointer stays valid until RemoveCaster or the manager's
// end. The owner is only borrowed and is read by Cull, so it must not be destroyed while its
// caster is registered. The bounds start as the mesh's model-space box and become world-space at
// the first rebuild.
ShadowCaster* ShadowVolumeManager::AddCaster(const RenderModelInstance* owner, int32_t slice)
{
    auto* caster = new (MemPoolAlloc(CasterPool(), sizeof(ShadowCaster))) ShadowCaster();
    caster->owner = owner;
    caster->slice = slice;
    if (const ra::Mesh* mesh = ShadowCasterMesh(*caster)) caster->bounds = BoxOf(mesh->GetBoundVolume());
    m_casters.push_back(caster);
    return caster;
}

// Casters in kStateNone are passed over by BuildVolume, and only those in kStateVolume are
// collected by Render.
void ShadowVolumeManager::SetCasterState(ShadowCaster* caster, int32_t state)
{
    if (caster) caster->state = state;
}

void ShadowVolumeManager::RemoveCaster(ShadowCaster* caster)
{
    const auto found = std::find(m_casters.begin(), m_casters.end(), caster);
    if (!caster || found == m_casters.end()) return;
    // The draw list keeps its pointers after Render returns, so the caster is taken out before its
    // memory is freed.
    std::erase(m_drawList, caster);
    FreeCaster(caster);
    *found = m_casters.back();
    // The last caster has moved into the gap, which avoids shifting the rest but does not keep
    // their order.
    m_casters.pop_back();
}

// Zero turns shadows off: BuildVolume and Render return at once. 255 is stored as alpha 160, while
// other values are taken as they are, so 128 gives 0x80 in the top byte.
void ShadowVolumeManager::SetShadowAlpha(uint8_t value)
{
    m_strength = value;
    const uint32_t alpha = value == 255 ? kFullAlpha : value;
    m_shadowColour = (m_shadowColour & 0x00FFFFFFu) | (alpha << 24);
}

// A colour without alpha would darken nothing, so 0x00102030 becomes 0xA0102030. The on/off
// strength is not touched.
void ShadowVolumeManager::SetShadowColour(uint32_t colour)
{
    m_shadowColour = (colour & 0xFF000000u) == 0 ? colour | (uint32_t{kFullAlpha} << 24) : colour;
}

// The tree is borrowed and must stay alive while BuildVolume is called for this model.
void ShadowVolumeManager::BeginModel(const ShadowCasterNode* casters)
{
    m_currentCasters = casters;
    m_sliceIndex = 0;
}

void ShadowVolumeManager::BuildVolume(const Math::Matrix43f* view)
{
    if (m_strength == 0 || !m_currentCasters) return;
    const ShadowCasterNode* node = m_currentCasters;
    // A leaf is used whatever the slice index is; for other nodes the index picks a direct child,
    // and an index past the end builds nothing.
    if (node->kind != ShadowCasterNode::kLeaf) {
        if (m_sliceIndex < 0 || static_cast<size_t>(m_sliceIndex) >= node->children.size()) return;
        node = node->children[static_cast<size_t>(m_sliceIndex)];
    }
    ShadowCaster* caster = node ? node->caster : nullptr;
    if (!caster || caster->state == ShadowCaster::kStateNone) return;
    const ra::Mesh* mesh = ShadowCasterMesh(*caster);
    if (!mesh || mesh->ShadowFaces().empty() || mesh->ShadowEdges().empty()) return;
    vx::VertexSet* mainSet = mesh->GetVertexSet(ra::Mesh::kMainVertexSet);
    // The volume is moved by one matrix, so it could not follow vertices that are blended between
    // several bones.
    if (mainSet && mainSet->HasComponent(kWeightsComponent)) {
        dbTracef("SHADOWS -- Geometry with vertex weights found in stencil shadowed object %s!", mesh->GetName());
        return;
    }

    Math::Matrix44f modelView;
    vxGetMatrix(1, &modelView.m[0][0]);
    Math::Matrix43f world = Math::Matrix43f::FromMatrix44(modelView);
    if (view) {
        Math::Matrix43f toWorld = *view;
        // The matrix read above is model times view; multiplying by the inverse view leaves the
        // model's world transform. The inversion works on a copy, so the caller's view is
        // unchanged. With a null view the matrix is taken as world already.
        world.Multiply(toWorld.InvertAffine());
    }

    if (!SameTransform(world, caster->world)) {
        const LightManager* lights = LightManager::Instance();
        const uint32_t key = lights ? lights->GetKeyLight(m_receiver) : LightManager::kInvalidId;
        // Returning before the new transform is stored makes the next call try again once a key
        // light exists.
        if (key == LightManager::kInvalidId) return;
        caster->world = world;
        RebuildVolume(*caster, *mesh, world, ShadowLightDirection(lights->GetLightDirection(key)));
    }
    // A rebuild may have changed the bounds since Cull ran, so they are tested again against the
    // volume it saved.
    caster->visible = m_cullVolume.IntersectsOBB(caster->bounds);
}

// The light's y must not be zero, because the ground projection divides by it;
// ShadowLightDirection sees to that.
void ShadowVolumeManager::RebuildVolume(ShadowCaster& caster, const ra::Mesh& mesh, const Math::Matrix43f& world,
                                        const Math::Vector3f& light)
{
    // The slice and its shadow on the ground: each corner and the point
    // where the light carries it onto y = 0.
    MathPrim::OBBf box = BoxOf(mesh.GetBoundVolume());
    box.TransformBy(world);
    Math::Vector3f points[16];
    box.GetCorners(points);
    // For a corner at (0, 2, 0) and light (0.6, -0.8, 0) the factor is 2 / 0.8 = 2.5, which lands
    // on (1.5, 0, 0). A corner below the ground is carried back up against the light.
    for (int i = 0; i < 8; ++i) points[8 + i] = points[i] + light * (points[i].y / -light.y);
    Math::Vector3f low;
    Math::Vector3f high;
    Math::ComputePointsAABB(points, 16, low, high);
    caster.bounds.SetFromCorners(low, high);

    // The extraction appends, so the previous volume has to be emptied first.
    caster.volumeVertices.clear();
    caster.volumeNormals.clear();
    m_triangleCount += ExtractShadowVolume(mesh, world, light, caster.volumeVertices, caster.volumeNormals);
}

void ShadowVolumeManager::Cull(const Frustum& volume)
{
    if (m_strength != 0) m_cullVolume = volume;
    for (ShadowCaster* caster : m_casters) {
        const RenderModelInstance* owner = caster->owner;
        bool shown = false;
        if (owner) {
            const AnimPose* pose = owner->GetPose();
            // A model that is not displayed still casts if it is active and its pose shows this
            // slice.
            shown = owner->IsDisplayed() || (owner->IsActive() && pose && pose->IsSliceShown(caster->slice));
        }
        caster->visible = shown && volume.IntersectsOBB(caster->bounds);
    }
}

// With strength 0 the statistics of the previous call are returned unchanged.
const ShadowStats& ShadowVolumeManager::Render(const CameraDesc& camera)
{
    if (m_strength == 0) return m_stats;
    m_triangleCount = 0;
    m_stats = ShadowStats{};
    m_drawList.clear();

    const Math::Vector3f eye = camera.GetPosition();
    for (ShadowCaster* caster : m_casters) {
        if (caster->state == ShadowCaster::kStateVolume) {
            ++m_stats.values[ShadowStats::kCasterCount];
            if (caster->visible) {
                // Measured from the caster's origin; the squared distance is enough for sorting
                // and saves a root.
                caster->distanceSq = (caster->world.GetTranslation() - eye).LengthSquared();
                ++m_stats.values[ShadowStats::kVisibleCount];
                m_drawList.push_back(caster);
            }
        }
        caster->visible = false;
    }
    if (m_drawList.empty() || !m_vertexSet || !m_primSet || !m_shader) return m_stats;
    // Nearest first, so that a full buffer drops the farthest shadows.
    std::stable_sort(m_drawList.begin(), m_drawList.end(),
                     [](const ShadowCaster* a, const ShadowCaster* b) { return a->distanceSq < b->distanceSq; });

    uint32_t total = 0;
    if (!FillVertexSet(&total)) return m_stats;
    // Keeps the count a whole number of triangles. It is zero when the visible casters have no
    // volume yet.
    const int32_t count = static_cast<int32_t>(total - total % 3);
    if (count == 0) return m_stats;
    m_primSet->SetVertexSet(m_vertexSet);
    // The count is passed as 16 bits, so kMaxVertices must not exceed 65535.
    const int32_t range = m_vertexSet->AddRange(0, static_cast<uint16_t>(count));
    m_primSet->SetVertexRange(range);
    m_primSet->SetIndexRange(0, count);
    DrawStencilPass(camera);
    m_vertexSet->ClearRange(range);
    DrawDarkeningPass();
    return m_stats;
}

// Returns false with nothing left locked if either component cannot be locked.
bool ShadowVolumeManager::FillVertexSet(uint32_t* total)
{
    int32_t positionStride = 0;
    auto* positions = static_cast<uint8_t*>(m_vertexSet->Lock(kPositionComponent, &positionStride, 0, kMaxVertices));
    if (!positions) {
        dbTracef("Could not lock shadow volume vertex positions, no stencil shadows will be displayed.");
        return false;
    }
    int32_t normalStride = 0;
    auto* normals = static_cast<uint8_t*>(m_vertexSet->Lock(kNormalComponent, &normalStride, 0, kMaxVertices));
    if (!normals) {
        dbTracef("Could not lock shadow volume vertex normals, no stencil shadows will be displayed.");
        m_vertexSet->Unlock(kPositionComponent);
        return false;
    }
    uint32_t written = 0;
    for (const ShadowCaster* caster : m_drawList) {
        const size_t n = caster->volumeVertices.size();
        // A volume goes in whole or not at all, since a cut-off one would leave unbalanced stencil
        // counts. Later, smaller ones may still fit: with 10 vertices free, one of 12 is skipped
        // and one of 9 is written.
        if (n == 0 || written + n > static_cast<size_t>(kMaxVertices)) continue;
        for (size_t i = 0; i < n; ++i, ++written) {
            std::memcpy(positions + static_cast<size_t>(written) * static_cast<size_t>(positionStride),
                        &caster->volumeVertices[i], sizeof(Math::Vector3f));
            // The three corners of a triangle share its normal: vertices 3, 4 and 5 all take
            // normal 1.
            std::memcpy(normals + static_cast<size_t>(written) * static_cast<size_t>(normalStride),
                        &caster->volumeNormals[i / 3], sizeof(Math::Vector3f));
        }
    }
    m_vertexSet->Unlock(kNormalComponent);
    m_vertexSet->Unlock(kPositionComponent);
    *total = written;
    return true;
}

// Draws the same triangles twice, adding for one facing and subtracting for the other, so a
// nonzero count remains where the two do not cancel. Counts add to what the stencil already holds,
// so it must start at zero.
void ShadowVolumeManager::DrawStencilPass(const CameraDesc& camera)
{
    vx::ScopedStates saved{vx::SavedState::CullMode, vx::SavedState::StencilEnable, vx::SavedState::DepthWrite};
    // The volumes are still tested against the scene's depth but must not write it, or they would
    // hide one another.
    vxSetDepthWrite(false);
    vxEnableStencil(true);
    vxSetStencilWriteMask(kAllBits);
    vxSetStencilFunc(kCompareAlways, 1, kAllBits);
    vx::View view;
    view.SetFromCamera(camera);
    // The near distance must be above 0.002 to stay positive; 0.1 becomes 0.098.
    view.SetNearFar(camera.near - 0.002f, camera.far);
    view.Apply();

    // Only the stencil counts: the colour buffer stays as it is.
    m_shader->SetBlendFactors(0, 1);
    m_shader->Invalidate();
    m_shader->SetConstantColour(m_colourNode, kAllBits);
    m_shader->Invalidate();
    m_primSet->SetShader(m_shader);
    vxSetCullMode(kCullBack);
    vxSetStencilOps(kStencilKeep, kStencilIncrement, kStencilKeep);
    vxDrawPrimSet(m_primSet);
    vxSetCullMode(kCullFront);
    vxSetStencilOps(kStencilKeep, kStencilDecrement, kStencilKeep);
    vxDrawPrimSet(m_primSet);

    view.Restore();
    saved.Restore();
}

void ShadowVolumeManager::DrawDarkeningPass()
{
    // With both matrices set to identity, corners from -1 to 1 cover the whole screen whatever the
    // camera is.
    for (int32_t stack = 0; stack < 2; ++stack) {
        vxPushMatrix(stack);
        vxLoadMatrix(stack, &Math::Matrix44f::Identity().m[0][0]);
    }
    vx::ScopedStates saved{vx::SavedState::StencilWriteMask, vx::SavedState::StencilEnable, vx::SavedState::CullMode,
                           vx::SavedState::DepthWrite, vx::SavedState::DepthFunc};
    // The quad must reach every marked pixel, whatever depth the scene left there.
    vxSetDepthFunc(kCompareAlways);
    vxSetDepthWrite(false);
    vxSetCullMode(kCullNone);
    vxEnableStencil(true);
    vxSetStencilWriteMask(kAllBits);
    // Passes where 1 is less than or equal to the count, so a pixel under two overlapping shadows
    // is darkened no more than a pixel under one.
    vxSetStencilFunc(kCompareLessEqual, 1, kAllBits);
    // The stencil stays unchanged, so both quads below cover exactly the same pixels.
    vxSetStencilOps(kStencilKeep, kStencilKeep, kStencilKeep);
    m_shader->Invalidate();
    m_shader->SetConstantColour(m_colourNode, m_shadowColour);
    m_shader->Invalidate();

    vx::ImmediateVertex quad[6];
    const float corners[6][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f},
                                 {-1.0f, -1.0f}, {1.0f, 1.0f},  {-1.0f, 1.0f}};
    for (int i = 0; i < 6; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
    }
    // First the destination alpha takes the shadow alpha where the stencil
    // is at least 1, then the shadow colour is blended in by it.
    vx::ScopedStates savedColour{vx::SavedState::ColourWriteMask};
    vxSetColourWriteMask(kAlphaOnly);
    m_shader->SetBlendFactors(0, 6);
    vxDrawPrimitives(m_shader, kTriangleList, quad, 6);
    // Colour writes have to be back on before the second quad, or the shadow would never reach the
    // picture.
    savedColour.Restore();
    m_shader->SetBlendFactors(8, 9);
    vxDrawPrimitives(m_shader, kTriangleList, quad, 6);

    vxSetStencilFunc(kCompareAlways, 0, kAllBits);
    saved.Restore();
    for (int32_t stack = 0; stack < 2; ++stack) vxPopMatrix(stack);
}
