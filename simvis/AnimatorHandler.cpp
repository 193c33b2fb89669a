/*
 * Draws the animators of the render list, with tints, translucency and silhouettes for those
 * hidden behind others. Update sorts them into lists, picks their detail by distance, and
 * rasterises the boxes of occluders into a coarse depth map against which the occludees are then
 * tested. Render first drops animators that have since left the render list, then draws ordinary
 * ones, silhouettes and occludees in that order. Colour changes are made by shader hooks that find
 * their settings through one shared pointer, so that pointer, the installed hook and the altered
 * shaders must be put back after each draw that uses them.
 */
#include "simvis/AnimatorHandler.h"

#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/World.h"
#include "Simulation/Terrain.h"
#include "math/CameraDesc.h"
#include "math/Matrix44f.h"
#include "simvis/AnimatorHandlerRelations.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisSceneGraph.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One pair shared by all handlers; occlusion runs only while both are true, so either switch can
// turn it off without losing the state of the other.
struct OcclusionSwitches {
    bool option = true;
    bool shown = true;
};

OcclusionSwitches& Occlusion()
{
    static OcclusionSwitches switches;
    return switches;
}

// The outline of a box seen from each of the 27 regions around it (the
// index: bits x-below, x-above, y-below, y-above, z-below, z-above of the
// eye in the box's frame), as OBBf::GetCorners numbers in outline order.
struct HullEntry {
    // Zero for the eye inside the box and for indices that set both the below and the above bit of
    // one axis, which cannot happen with non-negative extents. The largest index in use is 2 + 8 +
    // 32 = 42, hence 43 entries.
    int8_t count;
    int8_t corners[6];
};

constexpr HullEntry kHull[43] = {
    {0, {}},                 // 0 inside
    {4, {6, 7, 4, 5}},       // 1
    {4, {2, 1, 0, 3}},       // 2
    {0, {}},                 // 3
    {4, {6, 2, 3, 7}},       // 4
    {6, {6, 2, 3, 7, 4, 5}}, // 5
    {6, {6, 2, 1, 0, 3, 7}}, // 6
    {0, {}},                 // 7
    {4, {1, 5, 4, 0}},       // 8
    {6, {7, 4, 0, 1, 5, 6}}, // 9
    {6, {1, 5, 4, 0, 3, 2}}, // 10
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},                 // 11..15
    {4, {6, 5, 1, 2}},       // 16
    {6, {6, 7, 4, 5, 1, 2}}, // 17
    {6, {6, 5, 1, 0, 3, 2}}, // 18
    {0, {}},                 // 19
    {6, {6, 5, 1, 2, 3, 7}}, // 20
    {6, {1, 2, 3, 7, 4, 5}}, // 21
    {6, {6, 5, 1, 0, 3, 7}}, // 22
    {0, {}},                 // 23
    {6, {6, 5, 4, 0, 1, 2}}, // 24
    {6, {6, 7, 4, 0, 1, 2}}, // 25
    {6, {6, 5, 4, 0, 3, 2}}, // 26
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},                 // 27..31
    {4, {7, 3, 0, 4}},       // 32
    {6, {7, 3, 0, 4, 5, 6}}, // 33
    {6, {2, 1, 0, 4, 7, 3}}, // 34
    {0, {}},                 // 35
    {6, {6, 2, 3, 0, 4, 7}}, // 36
    {6, {6, 2, 3, 0, 4, 5}}, // 37
    {6, {6, 2, 1, 0, 4, 7}}, // 38
    {0, {}},                 // 39
    {6, {1, 5, 4, 7, 3, 0}}, // 40
    {6, {6, 7, 3, 0, 1, 5}}, // 41
    {6, {2, 1, 5, 4, 7, 3}}, // 42
};

// Far off-screen projections (points near the eye plane) are held to this
// many cells either way, so the fixed-point walk cannot overflow.
constexpr float kCoordinateLimit = 16384.0f;

int32_t ToCell(float value)
{
    // std::clamp would pass a NaN through, and converting that to an integer is undefined.
    if (!(value == value)) return 0; // NaN
    return int32_t(std::clamp(value, -kCoordinateLimit, kCoordinateLimit));
}

// Non-negative floats sort in the same order as their bits read as unsigned integers. A negative
// value would have the sign bit set and compare as the farthest depth of all.
uint32_t DepthBits(float depth)
{
    // At least 0 (also for NaN), so the integer compare orders depths.
    return std::bit_cast<uint32_t>(depth > 0.0f ? depth : 0.0f);
}

// The hooks are plain functions (the device layer's hook type), so the
// state of the one animator being drawn is reached through this pointer,
// set only for the span of that draw.
struct HookState {
    uint32_t colour = 0; // the translucent or tint colour
    ShaderImp::ApplyHook previous = nullptr;
    std::vector<AnimatorHandler::ShaderStateRecord> records;
    vx::Shader* silhouette = nullptr;
};

HookState*& ActiveHookState()
{
    static HookState* s_state = nullptr;
    return s_state;
}

// Saves the shader's state once per draw; false when it was saved already.
bool SaveOnce(HookState& state, ShaderImp& shader)
{
    // The records double as the list of shaders already altered in this draw. A linear search
    // keeps them in a plain vector, which RestoreRecords empties.
    for (const AnimatorHandler::ShaderStateRecord& r : state.records) {
        if (r.shader == &shader) return false;
    }
    AnimatorHandler::ShaderStateRecord record;
    record.shader = &shader;
    record.mode0 = shader.GetChannelMode(0);
    record.colour0 = shader.GetChannelColour(0);
    record.mode1 = shader.GetChannelMode(1);
    record.colour1 = shader.GetChannelColour(1);
    shader.GetBlend(&record.blendSource, &record.blendDestination);
    state.records.push_back(record);
    return true;
}

// Hands on to the hook that was installed before this draw, so that one still takes effect and its
// answer is the one returned; null when there was none.
vx::Shader* CallPrevious(const HookState& state, ShaderImp& shader)
{
    return state.previous ? state.previous(shader) : nullptr;
}

void ClearStageOneMode(ShaderImp& shader)
{
    if (shader.GetChannelMode(1) == 1) shader.SetChannelMode(1, 0);
}

vx::Shader* SilhouetteHook(ShaderImp&)
{
    // The shader is the same for every mesh, and no shader state is altered, so silhouettes need
    // no records to restore.
    HookState* state = ActiveHookState();
    return state ? state->silhouette : nullptr;
}

void RestoreRecords(HookState& state)
{
    // Must run before the next animator is drawn: a shader shared by two models would otherwise
    // carry the first one's colour, and SaveOnce would then record that colour as the original.
    for (const AnimatorHandler::ShaderStateRecord& r : state.records) {
        r.shader->SetChannelMode(0, r.mode0);
        r.shader->SetChannelColour(0, r.colour0);
        r.shader->SetChannelMode(1, r.mode1);
        r.shader->SetChannelColour(1, r.colour1);
        r.shader->SetBlend(r.blendSource, r.blendDestination);
    }
    state.records.clear();
}

} // namespace

// --- OcclusionMap ---

void OcclusionMap::Clear()
{
    // Every byte becomes 0x7F, so a cell reads 0x7F7F7F7F, a finite float of about 3.4e38. Any
    // ordinary depth is smaller, so the first box written to a cell replaces it, and an untouched
    // cell hides nothing.
    std::memset(m_cells.data(), 0x7F, m_cells.size() * sizeof(uint32_t));
}

float OcclusionMap::GetDepth(int32_t column, int32_t row) const
{
    return std::bit_cast<float>(GetCell(column, row));
}

int32_t OcclusionMap::OutlineCorners(const MathPrim::OBBf& box, const Math::Vector3f& eye, const int8_t*& corners)
{
    const Math::Vector3f local = eye - box.centre;
    const float extents[3] = {box.extents.x, box.extents.y, box.extents.z};
    int32_t index = 0;
    // Axis i owns bits 2i (below) and 2i + 1 (above). With extents (2, 1, 1) and the eye at (5,
    // -3, 0) in the box's frame, x sets 2 and y sets 4: index 6, a six-corner outline. An eye
    // exactly on a face plane counts as between the two faces and sets no bit.
    for (int i = 0; i < 3; ++i) {
        const float c = local.Dot(box.axis[i]);
        if (c < -extents[i]) index |= 1 << (2 * i);
        if (c > extents[i]) index |= 2 << (2 * i);
    }
    corners = kHull[index].corners;
    return kHull[index].count;
}

// Rasterises the outline of a box and calls span(row, from, to) with inclusive columns already
// clipped to the map. A span that returns true stops the scan, and that becomes the result; a box
// that misses the map calls nothing and returns false. depthBits is set before the first call,
// which the callers rely on, as their lambdas read it by reference.
template <typename SpanOperation>
bool OcclusionMap::ScanBox(const MathPrim::OBBf& box, const CameraDesc& camera, uint32_t& depthBits,
                           SpanOperation&& span)
{
    int32_t columns[6];
    int32_t rows[6];
    int32_t count = 0;
    const int8_t* outline = nullptr;
    const int32_t corners = OutlineCorners(box, camera.GetPosition(), outline);
    if (corners >= 4) {
        Math::Vector3f points[8];
        box.GetCorners(points);
        float depthSum = 0.0f;
        for (int32_t i = 0; i < corners; ++i) {
            Math::Vector3f projected;
            CameraDesc::ProjectPoint(projected, camera, points[outline[i]]);
            // Projected x from -1 to 1 becomes column 0 to 128, and y from 1 down to -1 becomes
            // row 0 to 64, so row 0 is the top. A point at (0.5, 0.5) lands at column 96, row 16.
            columns[i] = ToCell(64.0f * (projected.x + 1.0f));
            rows[i] = ToCell(-32.0f * (projected.y - 1.0f));
            depthSum += projected.z;
        }
        count = corners;
        // The whole box gets one depth, the mean over its outline corners, so the map holds no
        // slope within a box.
        depthBits = DepthBits(depthSum / float(corners));
    } else {
        // The eye inside the box: it covers the whole map.
        const int32_t c[4] = {0, kWidth, kWidth, 0};
        const int32_t r[4] = {0, 0, kHeight, kHeight};
        for (int i = 0; i < 4; ++i) {
            columns[i] = c[i];
            rows[i] = r[i];
        }
        count = 4;
        Math::Vector3f projected;
        CameraDesc::ProjectPoint(projected, camera, box.centre);
        depthBits = DepthBits(projected.z);
    }

    // The outline is convex: walk every edge down its rows in 16.16 fixed
    // point and keep each row's leftmost and rightmost column.
    int32_t top = rows[0], bottom = rows[0];
    for (int32_t i = 1; i < count; ++i) {
        top = std::min(top, rows[i]);
        bottom = std::max(bottom, rows[i]);
    }
    const int32_t first = std::max(top, 0);
    const int32_t last = std::min(bottom, kHeight - 1);
    // A box wholly above or below the map ends here. Past this point first and last are valid
    // rows, so the arrays below are indexed within bounds.
    if (first > last) return false;
    int32_t left[kHeight];
    int32_t right[kHeight];
    for (int32_t r = first; r <= last; ++r) {
        // Inverted limits mark a row that no edge has touched; the final loop skips it because
        // left exceeds right.
        left[r] = INT32_MAX;
        right[r] = INT32_MIN;
    }
    auto note = [&](int32_t row, int64_t fixedColumn) {
        // Needed for horizontal edges, which are noted without clipping; sloped edges arrive
        // already held to the range.
        if (row < first || row > last) return;
        // The shift rounds down, also for negative columns: -1.5 becomes -2, not -1.
        const int32_t column = int32_t(fixedColumn >> 16);
        left[row] = std::min(left[row], column);
        right[row] = std::max(right[row], column);
    };
    for (int32_t i = 0; i < count; ++i) {
        int32_t x0 = columns[i], y0 = rows[i];
        // The modulo joins the last corner back to the first and closes the outline.
        int32_t x1 = columns[(i + 1) % count], y1 = rows[(i + 1) % count];
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        // A level edge would divide by zero below. Its two ends are enough, since only the extreme
        // columns of a row matter.
        if (y0 == y1) {
            note(y0, int64_t(x0) << 16);
            note(y0, int64_t(x1) << 16);
            continue;
        }
        // Columns per row in 16.16. An edge from column 10, row 2 to column 20, row 6 steps by 2.5
        // and notes columns 10, 12, 15, 17 and 20. The 64-bit type leaves room for the shifted
        // differences.
        const int64_t step = ((int64_t(x1) - x0) << 16) / (int64_t(y1) - y0);
        const int32_t from = std::max(y0, first);
        const int32_t to = std::min(y1, last);
        // Jumps straight to the first row on the map, so an edge that starts thousands of rows
        // above it costs no extra steps.
        int64_t x = (int64_t(x0) << 16) + step * (int64_t(from) - y0);
        for (int32_t row = from; row <= to; ++row, x += step) note(row, x);
    }
    for (int32_t row = first; row <= last; ++row) {
        // Skips rows lying wholly to the left or right of the map; clamping them instead would
        // mark a border cell that the box does not cover.
        if (left[row] > right[row] || right[row] < 0 || left[row] >= kWidth) continue;
        if (span(row, std::max(left[row], 0), std::min(right[row], kWidth - 1))) return true;
    }
    return false;
}

void OcclusionMap::Write(const MathPrim::OBBf& box, const CameraDesc& camera)
{
    uint32_t depth = 0;
    ScanBox(box, camera, depth, [&](int32_t row, int32_t from, int32_t to) {
        uint32_t* cells = &m_cells[size_t(row) * kWidth];
        // Keeps the smallest depth in each cell, so the order in which occluders are written does
        // not matter. Returning false lets the scan go on through all rows.
        for (int32_t c = from; c <= to; ++c) cells[c] = std::min(cells[c], depth);
        return false;
    });
}

bool OcclusionMap::IsHidden(const MathPrim::OBBf& box, const CameraDesc& camera) const
{
    uint32_t depth = 0;
    return ScanBox(box, camera, depth, [&](int32_t row, int32_t from, int32_t to) {
        const uint32_t* cells = &m_cells[size_t(row) * kWidth];
        for (int32_t c = from; c <= to; ++c) {
            // One covered cell with a smaller depth is enough, so a partly covered box counts as
            // hidden. The comparison is strict: an animator that is both occluder and occludee has
            // written this same box with this same depth, and its own mark does not hide it.
            if (cells[c] < depth) return true;
        }
        return false;
    });
}

// --- AnimatorHandler ---

AnimatorHandler::AnimatorHandler() : SimVisHandler(kName, kOrder)
{
    SetForceDetail(Plat::Options::Exist("forcehighpoly"), Plat::Options::Exist("forcelowpoly"));
    // A failure here is not final, as DrawSilhouettes tries again before it draws.
    MakeSilhouetteShader();
}

AnimatorHandler::~AnimatorHandler()
{
    if (m_silhouetteShader) m_silhouetteShader->Release();
}

bool AnimatorHandler::MakeSilhouetteShader()
{
    if (m_silhouetteShader) return true;
    m_silhouetteShader = vxCreateShader();
    if (!m_silhouetteShader) return false;
    m_silhouetteColour = m_silhouetteShader->CreateNode(vx::NODE_COLOUR);
    m_silhouetteShader->SetColourSource(m_silhouetteColour, vx::COLOUR_CONSTANT);
    m_silhouetteShader->SetRoot(m_silhouetteColour);
    // The blend takes its weight from the alpha of the constant colour, which DrawSilhouettes sets
    // for each animator.
    m_silhouetteShader->SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
    return true;
}

void AnimatorHandler::SetOcclusionOption(bool on)
{
    Occlusion().option = on;
}

bool AnimatorHandler::GetOcclusionOption()
{
    return Occlusion().option;
}

void AnimatorHandler::SetOcclusionShown(bool shown)
{
    Occlusion().shown = shown;
}

bool AnimatorHandler::IsOcclusionShown()
{
    return Occlusion().shown;
}

bool AnimatorHandler::IsOcclusionActive()
{
    return Occlusion().option && Occlusion().shown;
}

int32_t AnimatorHandler::ChooseRenderMode(bool forceHigh, bool forceLow, float meshLodSq, float distanceSq)
{
    // The high switch wins when both are set. Both values are squared distances: with a limit of
    // 400, an animator 15 away (225) gets 1, and one exactly 20 away gets 0.
    return forceHigh || (!forceLow && meshLodSq > distanceSq) ? 1 : 0;
}

int32_t AnimatorHandler::ChooseOverlayMode(float skinningLodSq, float distanceSq)
{
    // Runs opposite to ChooseRenderMode: 0 while nearer than the limit and 1 from the limit on, so
    // with a limit of 400 a distance of exactly 20 gives 1.
    return skinningLodSq <= distanceSq ? 1 : 0;
}

uint32_t AnimatorHandler::OpacityAlpha(float opacity)
{
    // The factor lets 1.0 reach 255 while truncating: 0.5 gives 127.995 and so 127. The negated
    // test below also sends NaN to 0, and larger opacities stop at 255.
    const float scaled = opacity * 255.99f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

bool AnimatorHandler::IsRelated(const SimVisAnimator& animator, const Player* viewer) const
{
    const Player* owner = animator.GetEntity().GetOwner();
    // Without relations, an owner or a viewer, the answer is false.
    return m_relations && owner && viewer && m_relations->AreRelated(*owner, *viewer);
}

void AnimatorHandler::Update(const SimVisFrameContext& context)
{
    if (!IsEnabled()) return;
    // Cleared before the test for a camera and a render list, so a frame without them leaves
    // nothing from the last one to draw.
    m_ordinary.clear();
    m_occluded.clear();
    m_occludees.clear();
    m_map.Clear();
    if (!context.renderList || !context.camera) return;
    const CameraDesc& camera = *context.camera;
    const bool occlusion = IsOcclusionActive();
    constexpr uint32_t kOccluder = SimVisAnimator::Flag_Occluder | SimVisAnimator::Flag_Visible;
    for (SimVisSceneGraphNode* node : *context.renderList) {
        if (node->GetKind() != SimVisSceneGraphNode::kAnimatorKind) continue;
        SimVisAnimator& animator = static_cast<SimVisAnimatorNode*>(node)->GetAnimator();
        const float distanceSq = (camera.GetPosition() - animator.GetRenderPosition()).LengthSquared();
        const float meshLodSq = context.eventRunning ? animator.GetNisMeshLodDistSq() : animator.GetGameMeshLodDistSq();
        animator.SetRenderMode(ChooseRenderMode(m_forceHigh, m_forceLow, meshLodSq, distanceSq));
        animator.SetOverlayMode(ChooseOverlayMode(animator.GetGameSkinningLodDistSq(), distanceSq));
        const uint32_t flags = animator.GetVisualFlags();
        // An occludee goes to its own list even when it is not hidden, because Render draws that
        // list last. It may still be an occluder as well.
        if (flags & SimVisAnimator::Flag_Occludee) {
            m_occludees.push_back(&animator);
        } else {
            m_ordinary.push_back(&animator);
        }
        if (occlusion && (flags & kOccluder) == kOccluder) {
            const BoundVolume& volume = animator.GetWorldBoundVolume();
            if (!volume.IsEmpty()) m_map.Write(BoxOfBoundVolume(volume), camera);
        }
    }
    if (!occlusion) return;
    // A second pass, because the map is complete only after the whole render list has been walked;
    // testing earlier would miss occluders listed later.
    for (SimVisAnimator* animator : m_occludees) {
        if (!animator->IsVisibleFlag()) continue;
        // An animator fully transparent to this player gets no silhouette, which would give away
        // its place.
        if (animator->GetOpacityFor(context.player, IsRelated(*animator, context.player)) == 0.0f) continue;
        const BoundVolume& volume = animator->GetWorldBoundVolume();
        if (!volume.IsEmpty() && m_map.IsHidden(BoxOfBoundVolume(volume), camera)) m_occluded.push_back(animator);
    }
}

// The lists hold plain pointers from the last Update, and an animator may have left the scene
// since. They are matched by address against the current render list without being dereferenced.
// With no render list, all three lists become empty.
void AnimatorHandler::KeepListed(const SimVisFrameContext& context)
{
    std::vector<const SimVisAnimator*> listed;
    if (context.renderList) {
        for (SimVisSceneGraphNode* node : *context.renderList) {
            if (node->GetKind() != SimVisSceneGraphNode::kAnimatorKind) continue;
            listed.push_back(&static_cast<SimVisAnimatorNode*>(node)->GetAnimator());
        }
    }
    // Sorted so that each lookup is a binary search rather than a walk through the whole list.
    std::sort(listed.begin(), listed.end());
    auto gone = [&](const SimVisAnimator* a) { return !std::binary_search(listed.begin(), listed.end(), a); };
    for (std::vector<SimVisAnimator*>* list : {&m_ordinary, &m_occluded, &m_occludees}) {
        list->erase(std::remove_if(list->begin(), list->end(), gone), list->end());
    }
}

void AnimatorHandler::Render(const SimVisFrameContext& context)
{
    m_drawnCount = 0;
    m_silhouetteCount = 0;
    if (!IsEnabled() || !context.camera) return;
    KeepListed(context);
    DrawAnimatorList(context, m_ordinary);
    // Silhouettes write no depth, so the occludees drawn after them are not tested against them
    // and can cover them where they are in view.
    if (IsOcclusionActive() && !m_occluded.empty()) DrawSilhouettes(context);
    DrawAnimatorList(context, m_occludees);
}

void AnimatorHandler::DrawAnimator(const SimVisFrameContext& context, SimVisAnimator& animator)
{
    const SimTerrain* terrain = context.world ? context.world->GetTerrain() : nullptr;
    const float width = terrain ? terrain->GetWidth() : 0.0f;
    const float length = terrain ? terrain->GetDepth() : 0.0f;
    const Terrain* drawn = SimVisTerrainOf(context);
    const Texture* fogOfWar = drawn ? drawn->GetFogOfWarTexture() : nullptr;
    const Math::Matrix44f placed = Math::Matrix44f::FromMatrix43(animator.GetRenderTransform());
    // The placement is multiplied onto a pushed copy of the model-view matrix, and the pop
    // restores the camera's matrix for the next animator.
    vxPushMatrix(kModelViewStack);
    vxMultMatrix(kModelViewStack, &placed.m[0][0]);
    animator.Render(false, &context.camera->view, fogOfWar, width, length);
    vxPopMatrix(kModelViewStack);
}

void AnimatorHandler::DrawAnimatorList(const SimVisFrameContext& context, const std::vector<SimVisAnimator*>& list)
{
    for (SimVisAnimator* animator : list) {
        if (animator->GetModelInstance().GetModel() == nullptr || animator->IsHidden()) continue;
        const bool underCursor = (animator->GetVisualFlags() & SimVisAnimator::Flag_Hovered) != 0;
        if (m_drawAnimatorState && underCursor) animator->DebugDumpMotions(m_debugRender, kDebugDisplay);
        if (m_drawDistance && underCursor) DrawDistanceToCamera(*context.camera, *animator);
        int32_t variant = -1;
        if (m_relations && m_relations->FindTeamColour(context.world, animator->GetStoredInt(), variant)) {
            ShaderImp::SetActiveVariant(variant);
        } else {
            // Cleared explicitly, or an animator without a team colour would take the variant of
            // the one drawn before it.
            ShaderImp::ClearActiveVariant();
        }
        const bool related = IsRelated(*animator, context.player);
        uint32_t tint = 0;
        const bool tinted = animator->GetPlayerTint(context.player, related, tint);
        const float opacity = animator->GetOpacityFor(context.player, related);
        const bool translucent = opacity < 1.0f;
        const uint32_t alpha = OpacityAlpha(opacity);

        HookState state;
        ShaderImp::ApplyHook hook = nullptr;
        if (tinted) {
            // The top byte is alpha. Opacity replaces the tint's own alpha only when it is below
            // 1: tint 0xFF3366CC at opacity 0.5 becomes 0x7F3366CC.
            state.colour = translucent ? (tint & 0x00FFFFFFu) | (alpha << 24) : tint;
            hook = &AnimatorHandler::TintHook;
        } else if (translucent) {
            state.colour = 0x00FFFFFFu | (alpha << 24);
            hook = &AnimatorHandler::TranslucentHook;
        }
        // Kept so that a draw started within another one gives the outer state back. The state is
        // local to this pass of the loop, so the shared pointer must stop referring to it before
        // the pass ends.
        HookState* outer = ActiveHookState();
        if (hook) {
            state.previous = ShaderImp::GetApplyHook();
            ActiveHookState() = &state;
            ShaderImp::SetApplyHook(hook);
        }
        DrawAnimator(context, *animator);
        ++m_drawnCount;
        if (hook) {
            // Shaders are restored first, while the records exist, and only then do the previous
            // hook and state return.
            RestoreRecords(state);
            ShaderImp::SetApplyHook(state.previous);
            ActiveHookState() = outer;
        }
    }
    ShaderImp::ClearActiveVariant();
}

void AnimatorHandler::DrawSilhouettes(const SimVisFrameContext& context)
{
    if (!MakeSilhouetteShader()) return;
    // The previous depth settings are held here and put back by the Restore at the end, after the
    // hook has been removed.
    vx::ScopedStates saved{vx::SavedState::DepthWrite, vx::SavedState::DepthFunc};
    vxSetDepthFunc(m_depthDebug ? kSilhouetteDebugDepthFunc : kSilhouetteDepthFunc);
    vxSetDepthWrite(false);
    HookState state;
    state.silhouette = m_silhouetteShader;
    state.previous = ShaderImp::GetApplyHook();
    HookState* outer = ActiveHookState();
    ActiveHookState() = &state;
    ShaderImp::SetApplyHook(&SilhouetteHook);
    for (SimVisAnimator* animator : m_occluded) {
        if (animator->GetModelInstance().GetModel() == nullptr || animator->IsHidden()) continue;
        const uint32_t colour =
            m_relations ? m_relations->GetRelationColour(animator->GetEntity().GetOwner(), context.player, 0)
                        : 0xFFFFFFFFu;
        // All silhouettes share one shader, so the colour has to be set before each draw. Without
        // relations it is opaque white.
        m_silhouetteShader->SetConstantColour(m_silhouetteColour, colour);
        DrawAnimator(context, *animator);
        ++m_silhouetteCount;
    }
    ShaderImp::SetApplyHook(state.previous);
    ActiveHookState() = outer;
    saved.Restore();
}

void AnimatorHandler::DrawDistanceToCamera(const CameraDesc& camera, const SimVisAnimator& animator)
{
    if (!m_debugRender) return;
    const Math::Vector3f at = animator.GetRenderPosition();
    DebugRender::Text3D text;
    text.x = at.x;
    text.y = at.y;
    text.z = at.z;
    std::snprintf(text.text, sizeof(text.text), "Distance: %4.3f",
                  double(std::sqrt((camera.GetPosition() - at).LengthSquared())));
    text.colour = kDistanceTextColour;
    m_debugRender->SetAlwaysInFront(kDebugDisplay, true);
    m_debugRender->AddText3D(text, kDebugDisplay);
}

vx::Shader* AnimatorHandler::TranslucentHook(ShaderImp& shader)
{
    HookState* state = ActiveHookState();
    if (!state) return nullptr;
    // A shader can be applied more than once in a draw. Without this guard its alpha would be
    // scaled each time, for example 200 to 99 to 49 at alpha 127.
    if (SaveOnce(*state, shader)) {
        const uint32_t alpha = state->colour >> 24;
        switch (shader.GetChannelMode(0)) {
        case 0:
        case 3: {
            const uint32_t colour = shader.GetChannelColour(0);
            // Multiplies the shader's own alpha by the wanted one, so a part that is already
            // translucent stays fainter than the rest: 200 * 127 / 255 gives 99.
            const uint32_t scaled = (colour >> 24) * alpha / 255u;
            shader.SetChannelColour(0, (colour & 0x00FFFFFFu) | (scaled << 24));
            shader.SetBlend(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
            break;
        }
        case 1:
            // Mode 1 moves to mode 3 with the channel colour set to white at the wanted alpha. The
            // colour stored before is not scaled here, unlike in modes 0 and 3.
            shader.SetChannelMode(0, 3);
            shader.SetChannelColour(0, state->colour);
            shader.SetBlend(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
            break;
        default: break;
        }
        ClearStageOneMode(shader);
    }
    return CallPrevious(*state, shader);
}

vx::Shader* AnimatorHandler::TintHook(ShaderImp& shader)
{
    HookState* state = ActiveHookState();
    if (!state) return nullptr;
    if (SaveOnce(*state, shader)) {
        // The tint replaces the shader's colour whatever its mode was. Full alpha selects mode 2
        // and overwrites the target; any lower alpha selects mode 0 and blends.
        shader.SetChannelColour(0, state->colour);
        if ((state->colour >> 24) == 255u) {
            shader.SetChannelMode(0, 2);
            shader.SetBlend(vx::Blend_One, vx::Blend_Zero);
        } else {
            shader.SetBlend(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
            shader.SetChannelMode(0, 0);
        }
        ClearStageOneMode(shader);
    }
    // Called on every application, also when the shader was altered earlier in the draw, so the
    // previous hook sees the tinted state each time.
    return CallPrevious(*state, shader);
}
