/*
 * Ties anims to one model and keeps what follows from that tie. Add sends an entry through the
 * bone, camera and control passes, which fill the entry's maps with channel or part indices, and
 * only then measures bounds and appends it; AddEmpty skips the passes and writes maps of -1
 * itself. RebuildAnimatedShaders condenses the finished control maps into the bits
 * IsShaderAnimated reads, so it has to run after entries are added. ComputeBounds plays an entry
 * on a play list, controller and pose of its own and gathers the boxes of the visible slices.
 */
#include "Cross/RenderAnim/AnimList.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Cross/RenderAnim/PoseEvaluator.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "math/MathPrim.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/Dictionary.h"

#include <algorithm>
#include <cfloat>
#include <utility>

namespace {

constexpr uint32_t kInvalidKey = Dictionary::Key::INVALID.value;

// A negative count becomes 0 before the cast; cast directly, -1 would turn into the largest size_t
// and the vector would try to allocate that much.
size_t MapSize(int32_t count)
{
    return count > 0 ? static_cast<size_t>(count) : 0;
}

} // namespace

// The control map's length matters beyond storage: BindControls compares it with the anim's
// channel count and never resizes it, while the bone and camera maps are sized again when they are
// bound.
AnimListEntry::AnimListEntry(int32_t boneCount, int32_t cameraCount, int32_t controlCount)
    : m_boneMap(MapSize(boneCount), 0), m_cameraMap(MapSize(cameraCount), 0), m_controlMap(MapSize(controlCount), 0)
{}

AnimListEntry::~AnimListEntry()
{
    SetAnim(nullptr);
}

void AnimListEntry::SetAnim(Inv::Resource* holder)
{
    // The new holder is referenced before the old one is released, so setting the holder already
    // held cannot drop its last reference in between.
    if (holder) holder->AddRef();
    if (m_anim) m_anim->Release();
    m_anim = holder;
}

const Anim* AnimListEntry::GetAnim() const
{
    // A holder whose resource has no data counts as no anim, so callers need a single null test
    // for both cases.
    return m_anim && m_anim->GetData() ? m_anim->GetDataAs<Anim>() : nullptr;
}

void AnimListEntry::SetSourceName(const char* modelName)
{
    // The key also selects the binding rule: with the invalid key BindBones pairs bones and
    // channels by index, with another key by name. It therefore has to be set before the entry is
    // added.
    m_sourceKey = modelName ? KeyFromName(modelName).value : kInvalidKey;
}

const char* AnimListEntry::GetSourceName() const
{
    return NameFromKey(Dictionary::Key(m_sourceKey));
}

void AnimListEntry::SetBounds(const Math::Vector3f& min, const Math::Vector3f& max)
{
    m_boundsMin = min;
    m_boundsMax = max;
    // The flag makes Add skip ComputeBounds, so bounds stored by a reader are kept.
    m_boundsValid = 1;
}

int32_t AnimListEntry::GetCameraMap(int32_t camera) const
{
    // Range-checked, unlike the bone and control lookups, which index their maps directly and rely
    // on the caller.
    if (camera < 0 || camera >= GetCameraCount()) return -1;
    return m_cameraMap[Idx(camera)];
}

AnimList::AnimList(const RenderModel& model) : m_model(&model) {}

AnimList::~AnimList()
{
    Clear();
}

int32_t AnimList::Add(std::unique_ptr<AnimListEntry> entry, bool computeBounds)
{
    // The maps are bound before the bounds are computed because the anim is played through them.
    // The shader bits are not touched here, so a control channel of the new entry shows in
    // IsShaderAnimated only after RebuildAnimatedShaders.
    BindBones(*entry);
    BindCameras(*entry);
    BindControls(*entry);
    if (computeBounds && !entry->HasBounds()) ComputeBounds(*entry);
    m_entries.push_back(std::move(entry));
    return GetCount() - 1;
}

int32_t AnimList::AddEmpty(const char* animName, const char* sourceModelName)
{
    const int32_t bones = m_model->GetBoneCount();
    auto anim = std::make_unique<Anim>();
    anim->SetName(animName);
    anim->ResizeBoneChannels(bones);
    Inv::Resource* holder = nullptr;
    // A refusal returns before an entry exists, leaving the list and its indices as they were.
    if (!AddAnimToWarehouse(holder, std::move(anim))) return -1;
    auto entry = std::make_unique<AnimListEntry>(bones, m_model->GetCameraCount(), 0);
    // Unbound, yet a map of zeros would send every camera to a channel the
    // placeholder does not have: nothing maps, as nothing is animated.
    entry->m_boneMap.assign(entry->m_boneMap.size(), -1);
    entry->m_cameraMap.assign(entry->m_cameraMap.size(), -1);
    // The entry takes its reference before the local one is released below; in the other order the
    // anim could be destroyed in between.
    entry->SetAnim(holder);
    holder->Release(); // the entry holds its own reference
    entry->SetSourceName(sourceModelName);
    m_entries.push_back(std::move(entry));
    return GetCount() - 1;
}

int32_t AnimList::FindByName(uint32_t nameKey) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Anim* anim = m_entries[i]->GetAnim();
        // Entries without an anim are passed over, and of several anims with one name the lowest
        // index wins.
        if (anim && anim->GetNameKey() == nameKey) return static_cast<int32_t>(i);
    }
    return -1;
}

void AnimList::BindBones(AnimListEntry& entry) const
{
    const BoneList* skeleton = m_model->GetSkeleton();
    // Without a skeleton the bone map keeps the length and values it came with.
    if (!skeleton) return;
    const Anim* anim = entry.GetAnim();
    const int32_t bones = skeleton->GetCount();
    // Filled with -1 before the anim is tested, so an entry without an anim still has one element
    // per bone, each bound to nothing.
    entry.m_boneMap.assign(MapSize(bones), -1);
    if (!anim) return;
    const bool crossReferenced = entry.GetSourceKey() != kInvalidKey;
    const int32_t channels = anim->GetBoneChannelCount();
    for (int32_t i = 0; i < bones; ++i) {
        // An own anim has one channel per bone in skeleton order; the same
        // name may come from another model first (the first registered anim
        // wins), so a bone past its channels maps to none.
        int32_t channel = i < channels ? i : -1;
        // Replaces the index pairing for an anim from another model, whose channel order need not
        // match this skeleton. For an own anim with 3 channels on a 5-bone skeleton, bones 0 to 2
        // keep channels 0 to 2 and bones 3 and 4 keep -1.
        if (crossReferenced) channel = anim->FindBoneChannel(skeleton->GetNameKey(i));
        entry.SetBoneMap(i, channel);
    }
}

void AnimList::BindCameras(AnimListEntry& entry) const
{
    const Anim* anim = entry.GetAnim();
    const int32_t cameras = m_model->GetCameraCount();
    entry.m_cameraMap.assign(MapSize(cameras), -1);
    if (!anim) return;
    // Cameras are matched by name for own and cross-referenced anims alike; there is no index
    // pairing as for bones.
    for (int32_t i = 0; i < cameras; ++i) entry.SetCameraMap(i, anim->FindCameraChannel(m_model->GetCamera(i).nameKey));
}

void AnimList::BindControls(AnimListEntry& entry) const
{
    const Anim* anim = entry.GetAnim();
    const int32_t channels = anim ? anim->GetControlChannelCount() : 0;
    // The loop below writes one map element per anim channel without resizing the map, so the two
    // counts have to agree. An entry without an anim counts as 0 channels and passes only with an
    // empty control map.
    if (channels != entry.GetControlCount()) {
        dbLineAux("AnimList", 267);
        dbFatalfAux("%s: Animation %s has mismatching control counts (node = %d, anim = %d)!", m_model->GetName(),
                    anim ? anim->GetName() : "", entry.GetControlCount(), channels);
    }
    const MeshGroup* group = m_model->GetMeshGroup();
    for (int32_t i = 0; i < channels; ++i) {
        const uint32_t key = anim->GetControlChannelName(i);
        // Material and slice indices share one map, so an element can be read only together with
        // its channel's kind. A kind handled by neither case leaves the element as it was, which
        // is 0 after construction.
        switch (anim->GetControlDesc(i).kind) {
        case ControlDesc::kMaterialParameter: entry.SetControlMap(i, group ? group->FindMaterial(key) : -1); break;
        case ControlDesc::kSliceVisibility: entry.SetControlMap(i, group ? group->FindSlice(key) : -1); break;
        default: break; // stored, drives nothing
        }
    }
}

void AnimList::RebuildAnimatedShaders()
{
    const MeshGroup* group = m_model->GetMeshGroup();
    m_materialBits = group ? group->GetMaterialCount() : 0;
    // Rounds up to whole words: 32 materials take (32 + 31) / 32 = 1 word, 33 take 2, and none
    // take 0. Assigning also clears the bits of the previous build.
    m_animatedShaders.assign((MapSize(m_materialBits) + 31) / 32, 0u);
    for (const auto& entry : m_entries) {
        const Anim* anim = entry->GetAnim();
        if (!anim) continue;
        const int32_t channels = anim->GetControlChannelCount();
        for (int32_t i = 0; i < channels && i < entry->GetControlCount(); ++i) {
            const int32_t material = entry->GetControlMap(i);
            // The kind is tested because a slice index, or the 0 left by an unhandled kind, would
            // otherwise mark an unrelated material.
            if (anim->GetControlDesc(i).kind != ControlDesc::kMaterialParameter) continue;
            if (material < 0 || material >= m_materialBits) continue;
            // Material 37 lands in word 37 / 32 = 1 at bit 37 % 32 = 5.
            m_animatedShaders[static_cast<size_t>(material) / 32] |= 1u << (material % 32);
        }
    }
}

bool AnimList::IsShaderAnimated(int32_t material) const
{
    // Rejecting values outside m_materialBits also covers a list whose bits were never built,
    // where the count is 0 and there is no word to read.
    if (material < 0 || material >= m_materialBits) return false;
    return (m_animatedShaders[static_cast<size_t>(material) / 32] >> (material % 32)) & 1u;
}

void AnimList::RemoveEntry(int32_t i)
{
    // Later entries move down by one, so an index above i held elsewhere now names the next entry.
    // The bits are rebuilt whole because another entry may drive the same material as the removed
    // one.
    m_entries.erase(m_entries.begin() + i);
    RebuildAnimatedShaders();
}

int32_t AnimList::CountCrossReferenced() const
{
    int32_t count = 0;
    for (const auto& entry : m_entries)
        if (entry->GetSourceKey() != kInvalidKey) ++count;
    return count;
}

void AnimList::Clear()
{
    m_entries.clear();
}

// The maximum comes before the minimum in the parameters. Both are only ever widened, so a caller
// starting a new box passes an inverted one, as ComputeBounds does with its FLT_MAX values.
void AccumulateBox(const Math::Vector3f* points, int32_t n, Math::Vector3f& max, Math::Vector3f& min)
{
    for (int32_t i = 0; i < n; ++i) {
        const Math::Vector3f& p = points[i];
        // Both ends are tested: a point that lowers the minimum may still
        // be the largest so far (the first point always is).
        min.x = std::min(min.x, p.x);
        min.y = std::min(min.y, p.y);
        min.z = std::min(min.z, p.z);
        max.x = std::max(max.x, p.x);
        max.y = std::max(max.y, p.y);
        max.z = std::max(max.z, p.z);
    }
}

namespace {
uint64_t g_boundsPosesEvaluated = 0;
} // namespace

int32_t AnimList::BoundsSampleCount(const Anim& anim)
{
    // With 300 keys the limit is max(4096, 300) = 4096: 60 declared frames give 60 samples, 100000
    // give 4096. With 9000 keys those 100000 frames give 9000. A negative frame count gives 0.
    const int64_t byKeys = std::max<int64_t>(kMinBoundsSamples, anim.CountKeys());
    return static_cast<int32_t>(std::clamp<int64_t>(anim.GetFrameCount(), 0, byKeys));
}

uint64_t AnimList::BoundsPosesEvaluated()
{
    return g_boundsPosesEvaluated;
}

void AnimList::ComputeBounds(AnimListEntry& entry) const
{
    // The box starts inverted so that the first corner sets both ends, and an untouched minimum
    // later shows that no slice contributed.
    Math::Vector3f min{FLT_MAX, FLT_MAX, FLT_MAX};
    Math::Vector3f max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const RenderModel& model = *m_model;
    const Dictionary::Key name = KeyFromName(model.GetName());
    PlayList list(name);
    PoseEvaluator evaluator(&model, &list);
    MotionController controller(model.GetClauseList(), model.GetModifierList(), list, name);
    AnimPose pose(model);
    // The entry is passed by address and need not be in the list yet, since Add calls this before
    // appending it.
    controller.PlayAnimAsAction(&entry);

    const Anim* anim = entry.GetAnim();
    const int32_t frames = anim ? BoundsSampleCount(*anim) : 0;
    // Even steps over the whole anim: the first sample at its start.
    const float step = anim ? anim->GetDuration() / static_cast<float>(frames + 1) : 0.0f;
    const MeshGroup* group = model.GetMeshGroup();
    const BoneList* bones = model.GetSkeleton();
    for (int32_t f = 0; f < frames; ++f) {
        controller.Update(f == 0 ? 0.0f : step);
        evaluator.Evaluate(pose);
        ++g_boundsPosesEvaluated;
        controller.DispatchEvents();
        if (group == nullptr) continue;
        for (int32_t s = 0; s < group->GetSliceCount(); ++s) {
            const MeshSlice& slice = group->GetSlice(s);
            if (!pose.IsSliceVisible(s) || slice.mesh == nullptr || slice.mesh->GetData() == nullptr) continue;
            const BoundVolume& volume = slice.mesh->GetDataAs<ra::Mesh>()->GetBoundVolume();
            MathPrim::OBBf box = BoxOfBoundVolume(volume);
            const int32_t bone = slice.linkBone;
            // A slice without a usable link bone keeps the box its mesh gives, untransformed.
            if (bone >= 0 && bones && bone < bones->GetCount() && bone < pose.GetBoneCount()) {
                // The inverse bind transform takes the box into the bone's space and the posed
                // bone carries it out again; a bone still in its bind pose leaves the box where it
                // was.
                Math::Matrix43f m = bones->GetInverseBindTransform(bone);
                m.Multiply(pose.GetBoneTransform(bone));
                box.TransformBy(m);
            }
            Math::Vector3f corners[8];
            // A box turned by its bone is no longer aligned to the axes, so all eight corners are
            // needed to find its extent.
            box.GetCorners(corners);
            AccumulateBox(corners, 8, max, min);
        }
    }
    // Without this the inverted starting box would be stored and marked valid.
    if (min.x == FLT_MAX && min.y == FLT_MAX && min.z == FLT_MAX) {
        min = max = Math::Vector3f{};
    }
    entry.SetBounds(min, max);
}
