/*
 * Builds, resets and applies the per-instance tables that animation fills and rendering reads. An
 * evaluation normally starts with ResetChannels and ResetSlices, then writes through the
 * accessors; ApplyShaderParameters afterwards turns the channel table into shader colours and
 * matrices. The tables share a scheme of write counts: a reset stores the counts and the source
 * pose's generation, and is skipped while these still match. Code here that changes channels,
 * slices or cameras in a pose already in use must therefore raise the matching count.
 */
#include "Cross/RenderAnim/AnimPose.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/Shader.h"
#include "math/Matrix44f.h"
#include "math/Prefetch.h"
#include "math/Quatf.h"

namespace {

constexpr uint32_t kPoseWhite = 0xFFFFFFFFu;
// Alpha is the top byte, then red, green and blue; the entries follow matrix rows 0, 1 and 2.
constexpr uint32_t kPoseAxisColours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};

// Clamps first because a negative count cast straight to size_t would become an enormous table
// size: -1 gives 0 here.
size_t PoseCount(int32_t n)
{
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Models may be loaded, and their default poses made, away from the main
// thread.
std::atomic<uint64_t> s_poseGenerations{1}; // 0: no source

} // namespace

// The initialisers read m_boneTransforms and m_materialCount, so those members must stay declared
// before m_boneSet and m_channels. The generation needs only to be unique, not to order other
// memory, hence the relaxed increment.
AnimPose::AnimPose(int32_t materialCount, int32_t sliceCount, int32_t boneCount)
    : m_materialCount(materialCount > 0 ? materialCount : 0), m_sliceVisibility(PoseCount(sliceCount), 1.0f),
      m_boneTransforms(PoseCount(boneCount)), m_generation(s_poseGenerations.fetch_add(1, std::memory_order_relaxed)),
      m_boneSet(m_boneTransforms.size(), 0), m_channels(PoseCount(m_materialCount) * kChannelsPerMaterial)
{}

// Delegates the sizing, so a model without a mesh group gets empty channel and slice tables but
// still has its bones and cameras.
AnimPose::AnimPose(const RenderModel& model)
    : AnimPose(model.GetMeshGroup() ? model.GetMeshGroup()->GetMaterialCount() : 0,
               model.GetMeshGroup() ? model.GetMeshGroup()->GetSliceCount() : 0, model.GetBoneCount())
{
    m_model = &model;
    if (const BoneList* skeleton = model.GetSkeleton()) {
        // Writes the table directly instead of through SetBoneTransform, which would flag each
        // bind transform as set from outside. Bones past the skeleton's count keep their initial
        // value.
        for (int32_t b = 0; b < GetBoneCount() && b < skeleton->GetCount(); ++b)
            m_boneTransforms[static_cast<size_t>(b)] = (*skeleton)[b].bindTransform;
    }
    m_cameras.resize(PoseCount(model.GetCameraCount()));
    for (int32_t c = 0; c < model.GetCameraCount(); ++c) {
        const ModelCamera& record = model.GetCamera(c);
        const Math::Quatf q{record.orientation[0], record.orientation[1], record.orientation[2], record.orientation[3]};
        const Math::Vector3f p{record.position[0], record.position[1], record.position[2]};
        CameraDesc& camera = m_cameras[static_cast<size_t>(c)];
        camera.SetViewMatrix(Math::Matrix43f::FromQuatTranslation(q, p));
        camera.fov = record.fov;
        // Derived from fov, so the two must change together; the angle is in radians, and a fov of
        // about 1.571 gives 1.
        camera.tanHalfFov = std::tan(record.fov * 0.5f);
        camera.near = record.nearDistance;
        camera.far = record.farDistance;
    }
}

// The copy takes a generation of its own and leaves the reset marks at "no reset yet", so its
// first reset really fills the tables.
AnimPose::AnimPose(const AnimPose& other)
    : m_model(other.m_model), m_generation(s_poseGenerations.fetch_add(1, std::memory_order_relaxed))
{
    CopyTables(other);
}

AnimPose& AnimPose::operator=(const AnimPose& other)
{
    if (this != &other) CopyTables(other);
    return *this;
}

AnimPose::~AnimPose()
{
    Destroy();
}

void AnimPose::CopyTables(const AnimPose& other)
{
    // Vector assignment reuses the target's storage when it is large enough.
    ++m_channelWrites;
    // Counts are raised, not copied: the target's old marks stop matching, and poses that reset
    // from this one see that its contents changed.
    ++m_sliceWrites;
    ++m_cameraWrites;
    m_materialCount = other.m_materialCount;
    m_boneTransforms = other.m_boneTransforms;
    m_boneSet = other.m_boneSet;
    // Must travel with m_boneSet, since IsBoneSet trusts this count before it looks at the flags.
    m_setBones = other.m_setBones;
    m_cameras = other.m_cameras;
    m_channels = other.m_channels;
    m_sliceVisibility = other.m_sliceVisibility;
}

// Splits n into an entry and a field: n = 37 gives entry 7 (material 1, channel 1) and field 2,
// offsetV.
float& AnimPose::ShaderParameter(int32_t n)
{
    ++m_channelWrites;
    AnimChannelEntry& entry = m_channels[static_cast<size_t>(n / kParametersPerChannel)];
    switch (n % kParametersPerChannel) {
    case 0: return entry.intensity;
    case 1: return entry.offsetU;
    case 2: return entry.offsetV;
    case 3: return entry.scaleU;
    default: return entry.scaleV;
    }
}

void AnimPose::SetBoneTransform(int32_t bone, const Math::Matrix43f& transform)
{
    m_boneTransforms[static_cast<size_t>(bone)] = transform;
    uint8_t& set = m_boneSet[static_cast<size_t>(bone)];
    // Counts flagged bones, not calls, so setting one bone twice before it is cleared adds 1 and
    // ClearBoneSet can bring the count back to 0.
    if (set == 0) ++m_setBones;
    set = 1;
}

void AnimPose::ResetChannels(const AnimPose* defaults)
{
    const uint32_t sourceWrites = defaults ? defaults->m_channelWrites : 0;
    if (HoldsReset(m_channelReset, defaults, sourceWrites, m_channelWrites)) return;
    if (defaults) {
        // Only the materials both poses have are copied: with 3 here and 2 in the defaults, 12
        // entries are written and the last 6 stay.
        const size_t entries = PoseCount(std::min(m_materialCount, defaults->m_materialCount)) * kChannelsPerMaterial;
        std::copy_n(defaults->m_channels.begin(), entries, m_channels.begin());
    } else {
        std::fill(m_channels.begin(), m_channels.end(), AnimChannelEntry{});
    }
    ++m_channelWrites;
    // Taken after the increment, so the mark includes this reset's own write; taken before it, the
    // next reset would never match and would always refill.
    m_channelReset = ResetMark{defaults ? defaults->m_generation : 0, sourceWrites, m_channelWrites};
}

void AnimPose::ResetSlices(const AnimPose* defaults, bool playing)
{
    const uint32_t sourceWrites = defaults ? defaults->m_sliceWrites : 0;
    // The playing flag is compared separately because the mark records only source and counts,
    // while the same source yields different weights for playing and not playing.
    if (m_slicesResetPlaying == playing && HoldsReset(m_sliceReset, defaults, sourceWrites, m_sliceWrites)) return;
    for (size_t s = 0; s < m_sliceVisibility.Size(); ++s) {
        const bool hasDefault = defaults && s < defaults->m_sliceVisibility.Size();
        m_sliceVisibility[s] = playing ? 0.0f : (hasDefault ? defaults->m_sliceVisibility[s] : 1.0f);
    }
    ++m_sliceWrites;
    m_sliceReset = ResetMark{defaults ? defaults->m_generation : 0, sourceWrites, m_sliceWrites};
    m_slicesResetPlaying = playing;
}

void AnimPose::SetSliceVisibilityFromAnim(const AnimListEntry& entry, float time)
{
    ++m_sliceWrites;
    std::fill_n(m_sliceVisibility.Data(), m_sliceVisibility.Size(), 0.0f);
    const Anim* anim = entry.GetAnim();
    // The zeros are already written, so an entry without an anim leaves every slice hidden.
    if (!anim) return;
    for (int32_t k = 0; k < anim->GetControlChannelCount() && k < entry.GetControlCount(); ++k) {
        const ControlDesc& desc = anim->GetControlDesc(k);
        if (desc.kind != 2 || desc.parameter != 0) continue;
        const int32_t slice = entry.GetControlMap(k);
        if (slice < 0 || slice >= GetSliceCount()) continue;
        int16_t cursor = 0;
        // Channels mapped to the same slice add up: samples of 0.25 and 0.5 give 0.75. The cursor
        // restarts at 0 for each channel, so no search position carries over.
        m_sliceVisibility[static_cast<size_t>(slice)] += anim->SampleControl(k, time, true, cursor);
    }
}

AnimPose::EventUpdate* AnimPose::AddEventUpdate(int32_t bone, std::unique_ptr<EventUpdate> update)
{
    if (!update) return nullptr;
    // Read before the move, which empties the unique_ptr. The returned pointer is valid only until
    // the update finishes, is removed or the pose is destroyed.
    EventUpdate* raw = update.get();
    m_events.push_back(EventNode{bone, std::move(update)});
    return raw;
}

void AnimPose::RemoveEventUpdate(const EventUpdate* update)
{
    for (auto it = m_events.begin(); it != m_events.end(); ++it) {
        if (it->update.get() == update) {
            m_events.erase(it);
            return;
        }
    }
}

// Update may add further updates: list iterators survive that, and the new node, being last, runs
// in the same pass. It must not remove its own node, because the iterator here still stands on it.
void AnimPose::UpdateEvents()
{
    for (auto it = m_events.begin(); it != m_events.end();) {
        const bool noBone = it->bone < 0 || it->bone >= GetBoneCount();
        const Math::Matrix43f& transform = noBone ? Math::Matrix43f::Identity() : GetBoneTransform(it->bone);
        if (it->update->Update(transform))
            ++it;
        else
            it = m_events.erase(it);
    }
}

void AnimPose::ApplyShaderParameters() const
{
    const MeshGroup* group = m_model ? m_model->GetMeshGroup() : nullptr;
    const AnimList* anims = m_model ? m_model->GetAnimList() : nullptr;
    if (!group || !anims) return;
    for (int32_t m = 0; m < m_materialCount && m < group->GetMaterialCount(); ++m) {
        if (!anims->IsShaderAnimated(m)) continue;
        Inv::Resource* holder = group->GetMaterial(m).shader;
        Shader* shader = holder && holder->GetData() ? holder->GetDataAs<Shader>() : nullptr;
        if (!shader) continue;
        // Keeps the shader resource alive while its channels are written; the Release after the
        // loop balances it.
        holder->AddRef();
        for (int32_t c = 0; c < kChannelsPerMaterial; ++c) {
            const AnimChannelEntry& p = GetChannel(m, c);
            // Scaling by 255.99 lets truncation reach the full byte: 1.0 gives 255 and 0.5 gives
            // 127.
            const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(p.intensity * 255.99f)) & 0xFFu;
            // Channel 4 carries the intensity in alpha over white; the other channels carry it as
            // an opaque grey.
            shader->SetChannelColour(c, c == 4 ? (n << 24) | 0x00FFFFFFu : 0xFF000000u | (n << 16) | (n << 8) | n);

            Math::Matrix44f t;
            Math::Matrix44f b;
            shader->GetChannelMatrix2(c, &t.m[0][0]);
            shader->GetChannelMatrix3(c, &b.m[0][0]);
            t.InvertAffine();
            for (int col = 0; col < 2; ++col) {
                // Moves the origin to the texture centre before scaling, with the offsets taken
                // along the rows of b. The line after the scaling moves it back, so the defaults
                // (scale 1, offsets 0) leave the inverted matrix unchanged.
                t.m[2][col] += b.m[2][col] - 0.5f + p.offsetU * b.m[0][col] + p.offsetV * b.m[1][col];
                const float scale = col == 0 ? p.scaleU : p.scaleV;
                // Row 2, the translation, is scaled too, which keeps the centre fixed: with both
                // matrices identity and scaleU 2 it becomes (0 - 0.5) * 2 + 0.5 = -0.5, so u = 0.5
                // still maps to 0.5.
                for (int row = 0; row < 3; ++row) t.m[row][col] *= scale;
                t.m[2][col] += 0.5f - b.m[2][col];
            }
            shader->SetChannelTextureMatrix(c, &t.m[0][0]);
        }
        holder->Release();
    }
}

void AnimPose::DebugDrawSkeleton(DebugRenderProxy& proxy, const char* display) const
{
    const BoneList* skeleton = m_model ? m_model->GetSkeleton() : nullptr;
    if (!skeleton) return;
    auto line = [&](const Math::Vector3f& a, const Math::Vector3f& b, uint32_t colour) {
        proxy.AddLine3D(DebugRender::Line{a.x, a.y, a.z, b.x, b.y, b.z, colour}, display);
    };
    for (int32_t i = 0; i < GetBoneCount() && i < skeleton->GetCount(); ++i) {
        const Math::Matrix43f& m = GetBoneTransform(i);
        const Math::Vector3f position = m.GetTranslation();
        const int32_t parent = (*skeleton)[i].parent;
        // A root, whose parent is negative, gets only its axes.
        if (parent >= 0 && parent < GetBoneCount())
            line(position, GetBoneTransform(parent).GetTranslation(), kPoseWhite);
        for (int k = 0; k < 3; ++k) {
            const Math::Vector3f axis = m.Row(k) * 0.03f;
            line(position + axis, position - axis, kPoseAxisColours[k]);
        }
    }
}

void AnimPose::Destroy()
{
    // The updates go first, so their destructors run while the pose's tables still exist.
    m_events.clear();
    ++m_channelWrites;
    ++m_sliceWrites;
    ++m_cameraWrites;
    m_materialCount = 0;
    m_channels.clear();
    m_sliceVisibility.Clear();
    m_boneTransforms.clear();
    m_boneSet.clear();
    // Without this, IsBoneSet would go on to index the emptied flag table.
    m_setBones = 0;
    m_cameras.clear();
}

void AnimPose::Prefetch() const
{
    constexpr size_t kMostBytes = 2048;
    Math::PrefetchBytes(m_boneTransforms.data(),
                        std::min(m_boneTransforms.size() * sizeof(Math::Matrix43f), kMostBytes));
    // Evaluations read the flags only while some bone is set, so otherwise loading them would
    // waste cache space.
    if (m_setBones != 0) Math::PrefetchBytes(m_boneSet.data(), std::min(m_boneSet.size(), kMostBytes));
}
