/*
 * Blends the weighted play states of a PlayList into one AnimPose: bone transforms, cameras,
 * material parameters and slice visibility. Evaluate settles the cameras, resets the channel and
 * slice tables, then blends the bones and adds the controls onto the reset values. Bones and
 * cameras take the play states in list order, using up a remaining share that starts at 1, while
 * controls are plain weighted sums. Play states without weight add nothing. GetAnimatedBounds
 * works apart from the pose and keeps its box in the evaluator until the play list marks its
 * bounds dirty.
 */
#include "Cross/RenderAnim/PoseEvaluator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimPlayState.h"
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Util/BoundVolume.h"
#include "math/MathPrim.h"
#include "math/Quatf.h"

namespace {

// Hamilton product a * b.
[[gnu::always_inline]] inline Math::Quatf PoseMul(const Math::Quatf& a, const Math::Quatf& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Equals the inverse only for a unit quaternion, so the bind and camera orientations it is used on
// must be normalised.
[[gnu::always_inline]] inline Math::Quatf PoseConj(const Math::Quatf& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// The part t of the rotation q: 0 gives no rotation, 1 gives q itself, and a quarter of a 90
// degree turn is 22.5 degrees about the same axis.
Math::Quatf PoseScale(const Math::Quatf& q, float t)
{
    Math::Quatf out;
    return Math::Quatf::Slerp(out, Math::Quatf::Identity(), q, t);
}

// Goes from a at t = 0 to b at t = 1.
Math::Quatf PoseBlend(const Math::Quatf& a, const Math::Quatf& b, float t)
{
    Math::Quatf out;
    return Math::Quatf::Slerp(out, a, b, t);
}

// The whole volume around an oriented box, carried by a frame: axes
// renormalised, extents and radius grown by the axes' lengths.
void PoseFillVolume(BoundVolume& volume, const MathPrim::OBBf& box, const Math::Matrix43f& world)
{
    // Works on a copy, because the unmoved axes are still needed below when a moved axis has no
    // length.
    MathPrim::OBBf moved = box;
    moved.TransformBy(world);
    float radius2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float length = moved.axis[k].Length();
        const float extent = (&moved.extents.x)[k] * length;
        // A frame that flattens an axis leaves nothing to normalise, so the box's unmoved axis
        // stands in. Its extent is 0 in that case, and the volume still gets a usable direction.
        const Math::Vector3f axis = length > 0.0f ? moved.axis[k] * (1.0f / length) : box.axis[k];
        volume.boxExtents[k] = extent;
        volume.boxAxes[k][0] = axis.x;
        volume.boxAxes[k][1] = axis.y;
        volume.boxAxes[k][2] = axis.z;
        radius2 += extent * extent;
    }
    const float centre[3] = {moved.centre.x, moved.centre.y, moved.centre.z};
    for (int k = 0; k < 3; ++k) volume.boxCentre[k] = volume.sphereCentre[k] = centre[k];
    // Half the box's diagonal, so the sphere around the shared centre reaches the corners. Extents
    // 1, 2, 2 with axes of length 2 become 2, 4, 4 and give a radius of sqrt(36) = 6.
    volume.sphereRadius = std::sqrt(radius2);
    volume.flags = BoundVolume::kHasVolume;
}

} // namespace

// Fills the pose for this frame and returns whether some slice control added a positive value. The
// resets must come before EvaluateControls, which adds to what the tables hold. Without a model
// the bones are left alone, and the pose's cameras are not evaluated.
bool PoseEvaluator::Evaluate(AnimPose& pose)
{
    const AnimPose* defaults = m_model ? m_model->GetDefaultPose() : nullptr;
    // Cameras that no play state animates come out of the model's records
    // alone, the same every frame: a pose that holds them already is left
    // alone (a battle's thousands of poses would otherwise rewrite them,
    // view matrix and all, every frame).
    const bool camerasAnimated = AreCamerasAnimated(pose);
    if (camerasAnimated || !pose.HoldsStillCameras(defaults, m_model)) {
        // The defaults go in first, then EvaluateCameras overwrites the lens values and view
        // matrix of the cameras the model has a record for. Pose cameras beyond the model's
        // records keep the default copy.
        if (defaults) {
            for (int32_t c = 0; c < std::min(pose.GetCameraCount(), defaults->GetCameraCount()); ++c)
                pose.GetCamera(c) = defaults->GetCamera(c);
        }
        EvaluateCameras(pose);
        // Only a result made from the records alone may be marked, since the mark lets later
        // frames skip this block.
        if (!camerasAnimated) pose.MarkStillCameras(defaults, m_model);
    }
    // Unchanged tables are left alone (the controls below write into them).
    pose.ResetChannels(defaults);
    pose.ResetSlices(defaults, m_playList && m_playList->GetCount() > 0);
    // EvaluateBones only ever raises this flag, so it is cleared here, which also covers a model
    // without a skeleton.
    m_bonesSampled = 0;
    if (m_model && m_model->GetSkeleton()) EvaluateBones(pose);
    EvaluateControls(pose);
    return m_slicesShown != 0;
}

namespace {

// One anim of a weighted play state, looked up once for every bone.
struct BoneSource {
    // The pointers are borrowed from the motion and the play state and are used only within one
    // EvaluateBones call.
    const AnimListEntry* entry;
    const Anim* anim;
    AnimBoneCursors* cursors; // the play state's, for this anim
    int32_t mappedBones;      // bones the entry maps
    int32_t channels;         // the anim's bone channels
};

// A play state with weight, and its anims in [first, end) of the sources.
struct BoneStateSource {
    // The play state's own weight, never 0 here. The share left over by earlier states is
    // multiplied in per bone.
    float weight;
    float time;
    // True during transition-out: the sample is then held back so that the next state can be
    // blended in from it.
    bool fading;
    bool wrap;
    int32_t first;
    int32_t end;
};

// Room on the stack for the usual play list; more spills to the heap.
constexpr int32_t kInlineBoneStates = 8;
constexpr int32_t kInlineBoneSources = 16;

} // namespace

// Blends each bone in local space as offsets from its bind pose, then multiplies in the parent.
// Parents are read as they stand in the pose, so a parent must have a lower index than its
// children for them to get its finished transform. A bone marked as set keeps the transform
// already in the pose, and the mark is cleared, so it holds for one evaluation only.
void PoseEvaluator::EvaluateBones(AnimPose& pose)
{
    const BoneList& skeleton = *m_model->GetSkeleton();
    const AnimPose* defaults = m_model->GetDefaultPose();
    const int32_t bones = std::min(pose.GetBoneCount(), skeleton.GetCount());
    const int32_t states = m_playList ? m_playList->GetCount() : 0;
    if (states == 0) {
        // With nothing playing, the default pose is copied, or the bind transform where the
        // defaults have no such bone. No parent is multiplied in on this path.
        for (int32_t i = 0; i < bones; ++i) {
            if (pose.IsBoneSet(i))
                pose.ClearBoneSet(i);
            else
                pose.BoneTransform(i) = defaults && i < defaults->GetBoneCount() ? defaults->GetBoneTransform(i)
                                                                                 : skeleton[i].bindTransform;
        }
        return;
    }
    // What does not change from bone to bone (the play states' weights,
    // times and wrap, their anims and cursor sets) is found once. States
    // without weight or anims add nothing to any bone and are left out;
    // the order of the rest, and so every sum below, is the play list's.
    int32_t stateCount = 0;
    // An upper bound: it counts the motions' anim places, including those without a loaded anim,
    // which the second pass skips. Both passes must leave out the same states, or the arrays sized
    // from these counts could be overrun.
    int32_t sourceCount = 0;
    for (int32_t p = 0; p < states; ++p) {
        const AnimPlayState& state = m_playList->Get(p);
        const Motion* motion = state.GetMotion();
        if (!motion || state.GetWeight() == 0.0f) continue;
        ++stateCount;
        sourceCount += motion->GetAnimCount();
    }
    BoneStateSource inlineStates[kInlineBoneStates];
    BoneSource inlineSources[kInlineBoneSources];
    std::vector<BoneStateSource> spilledStates;
    std::vector<BoneSource> spilledSources;
    BoneStateSource* stateSources = inlineStates;
    BoneSource* sources = inlineSources;
    // The vectors are sized once, before their data pointers are taken, and must not grow
    // afterwards, or stateSources and sources would dangle.
    if (stateCount > kInlineBoneStates) {
        spilledStates.resize(static_cast<size_t>(stateCount));
        stateSources = spilledStates.data();
    }
    if (sourceCount > kInlineBoneSources) {
        spilledSources.resize(static_cast<size_t>(sourceCount));
        sources = spilledSources.data();
    }
    int32_t weighted = 0;
    int32_t used = 0;
    for (int32_t p = 0; p < states; ++p) {
        AnimPlayState& state = m_playList->Get(p);
        const float w = state.GetWeight();
        const Motion* motion = state.GetMotion();
        if (w == 0.0f || !motion) continue;
        const int32_t first = used;
        for (int32_t j = 0; j < motion->GetAnimCount(); ++j) {
            const AnimListEntry* entry = motion->GetAnim(j);
            const Anim* anim = entry ? entry->GetAnim() : nullptr;
            if (!anim) continue;
            // The cursors are looked up by the anim's place j in the motion, not by its place in
            // the packed sources, which differ once an anim has been skipped.
            sources[used++] =
                BoneSource{entry, anim, state.GetBoneCursors(j), entry->GetBoneCount(), anim->GetBoneChannelCount()};
        }
        // None of the motion's anims was there, so no state record is made and the next state
        // starts at the same source.
        if (used == first) continue;
        stateSources[weighted++] = BoneStateSource{
            w, state.GetTime(), state.GetState() == PlayState_TransitionOut, state.GetWrap(), first, used};
    }

    for (int32_t i = 0; i < bones; ++i) {
        const SkeletonBone& bone = skeleton[i];
        if (pose.IsBoneSet(i)) {
            pose.ClearBoneSet(i);
        } else {
            const Math::Quatf& br = bone.orientation;
            const Math::Vector3f& bt = bone.position;
            // Bind conjugate times sample gives the rotation away from bind, and bind times that
            // offset gives the sample back. Offsets of several states can thus be chained onto one
            // bind rotation.
            const Math::Quatf brConj = PoseConj(br);
            Math::Quatf rotation = br;
            Math::Vector3f translation = bt;
            // The share later samples can still claim. The loop over the states ends once it
            // reaches 0, so states further down the list then have no effect on this bone.
            float remaining = 1.0f;
            bool first = true;
            bool pending = false;
            Math::Quatf pendingRotation;
            Math::Vector3f pendingTranslation;
            float pendingWeight = 0.0f;
            for (int32_t p = 0; p < weighted && remaining > 0.0f; ++p) {
                const BoneStateSource& state = stateSources[p];
                // Fixed for the whole state, while remaining drops after each of its anims. Two
                // states of weight 0.5 with one anim each get 0.5 and 0.25.
                const float e = state.weight * remaining;
                const bool fading = state.fading;
                for (int32_t k = state.first; k < state.end; ++k) {
                    const BoneSource& source = sources[k];
                    // An anim that does not map the bone, or whose channel is inactive, is passed
                    // over without using up any of the remaining share.
                    if (i >= source.mappedBones) continue;
                    const int32_t channel = source.entry->GetBoneMap(i);
                    if (channel < 0 || channel >= source.channels || !source.anim->GetBoneChannelActive(channel))
                        continue;
                    // Seeded with the bind pose: when nothing is sampled the offset below is none,
                    // yet the channel still takes its share.
                    Math::Vector3f t = bt;
                    Math::Quatf r = br;
                    // A cursor set shorter than the anim's channels samples
                    // nothing: the bone blends its bind pose.
                    if (source.cursors && static_cast<size_t>(channel) < source.cursors->size() &&
                        source.anim->SampleBone(channel, state.time, state.wrap, t, r,
                                                (*source.cursors)[static_cast<size_t>(channel)]))
                        m_bonesSampled = 1;
                    // A fading sample is not added yet but kept as an offset from bind along with
                    // its share. Only one is held, so a later fading sample replaces it.
                    if (fading) {
                        pending = true;
                        pendingRotation = PoseMul(brConj, r);
                        pendingTranslation = t - bt;
                        pendingWeight = e;
                    } else if (pending) {
                        // A non-fading sample meets the held one: the two are cross-faded and the
                        // result is added as a single offset. If nothing was added before, the
                        // held offset counts in full, otherwise it is first scaled by its share.
                        Math::Quatf dr = pendingRotation;
                        Math::Vector3f dt = pendingTranslation;
                        if (first) {
                            first = false;
                        } else {
                            dr = PoseScale(dr, pendingWeight);
                            dt = dt * pendingWeight;
                        }
                        const Math::Quatf pr = PoseMul(br, dr);
                        const Math::Vector3f pt = bt + dt;
                        // The larger the fading state's share, the closer the result stays to it.
                        // With bind at 0, a held offset of 8 with share 0.25 and a new offset of
                        // 4, g is 0.75 and the result is 8 + (4 - 8) * 0.75 = 5.
                        const float g = 1.0f - pendingWeight;
                        r = PoseBlend(pr, r, g);
                        t = pt + (t - pt) * g;
                        rotation = PoseMul(rotation, PoseMul(brConj, r));
                        translation = translation + (t - bt);
                        pending = false;
                    } else {
                        Math::Quatf dr = PoseMul(brConj, r);
                        Math::Vector3f dt = t - bt;
                        // The first offset on a bone is applied whole, whatever its weight, so a
                        // lone motion at weight 0.25 still shows its full pose instead of one
                        // mostly at bind. Later offsets are scaled by their share.
                        if (first) {
                            first = false;
                        } else {
                            dr = PoseScale(dr, e);
                            dt = dt * e;
                        }
                        rotation = PoseMul(rotation, dr);
                        translation = translation + dt;
                    }
                    remaining = (1.0f - e) * remaining;
                    // Leaves only the loop over this state's anims; the condition of the outer
                    // loop then ends the walk over the states.
                    if (remaining <= 0.0f) break;
                }
            }
            // No later state took over from the held sample, so it is added whole. A model whose
            // only motion is fading out keeps that motion's pose instead of sliding towards bind.
            if (pending) {
                rotation = PoseMul(rotation, pendingRotation);
                translation = translation + pendingTranslation;
            }
            pose.BoneTransform(i) = Math::Matrix43f::FromQuatTranslation(rotation, translation);
        }
        if (bone.parent >= 0 && bone.parent < pose.GetBoneCount()) {
            // Row vectors: the local transform, then the parent's as it stands.
            const Math::Matrix43f parent = pose.GetBoneTransform(bone.parent);
            pose.BoneTransform(i).Multiply(parent);
        } else if (m_boundsScale != 1.0f) {
            // Only bones without a parent in the pose are scaled here. Their children receive the
            // scale through the parent's transform, so scaling those too would apply it twice.
            pose.BoneTransform(i).PostScale({m_boundsScale, m_boundsScale, m_boundsScale});
        }
    }
}

// The tests here must stay in step with those in EvaluateCameras. If a sampled case were missed,
// Evaluate would treat the cameras as still and could skip them while they move.
bool PoseEvaluator::AreCamerasAnimated(const AnimPose& pose) const
{
    if (!m_model) return false;
    const int32_t cameras = std::min(pose.GetCameraCount(), m_model->GetCameraCount());
    const int32_t states = m_playList ? m_playList->GetCount() : 0;
    if (cameras == 0) return false;
    // What EvaluateCameras samples: a weighted state's anim with keys on the
    // channel of one of the cameras.
    for (int32_t p = 0; p < states; ++p) {
        const AnimPlayState& state = m_playList->Get(p);
        const Motion* motion = state.GetMotion();
        if (state.GetWeight() == 0.0f || !motion) continue;
        for (int32_t j = 0; j < motion->GetAnimCount(); ++j) {
            const AnimListEntry* entry = motion->GetAnim(j);
            const Anim* anim = entry ? entry->GetAnim() : nullptr;
            if (!anim) continue;
            for (int32_t c = 0; c < cameras; ++c) {
                const int32_t channel = entry->GetCameraMap(c);
                if (channel < 0 || channel >= anim->GetCameraChannelCount()) continue;
                if (anim->GetCameraPositionKeys(channel) || anim->GetCameraRotationKeys(channel)) return true;
            }
        }
    }
    return false;
}

// Starts each camera at the model's record and adds the weighted offsets of the play states from
// it. Unlike the bones, the first offset is scaled too, so a lone state at weight 0.25 moves the
// camera a quarter of the way.
void PoseEvaluator::EvaluateCameras(AnimPose& pose)
{
    if (!m_model) return;
    const int32_t cameras = std::min(pose.GetCameraCount(), m_model->GetCameraCount());
    const int32_t states = m_playList ? m_playList->GetCount() : 0;
    for (int32_t c = 0; c < cameras; ++c) {
        const ModelCamera& record = m_model->GetCamera(c);
        const Math::Vector3f p0{record.position[0], record.position[1], record.position[2]};
        const Math::Quatf q0{record.orientation[0], record.orientation[1], record.orientation[2],
                             record.orientation[3]};
        const Math::Quatf q0Conj = PoseConj(q0);
        CameraDesc& slot = pose.GetCamera(c);
        slot.fov = record.fov;
        // The field of view is in radians, as std::tan expects.
        slot.tanHalfFov = std::tan(record.fov * 0.5f);
        slot.near = record.nearDistance;
        slot.far = record.farDistance;
        Math::Quatf q = q0;
        Math::Vector3f position = p0;
        float remaining = 1.0f;
        for (int32_t p = 0; p < states && remaining > 0.0f; ++p) {
            AnimPlayState& state = m_playList->Get(p);
            const float w = state.GetWeight();
            if (w == 0.0f) continue;
            const Motion* motion = state.GetMotion();
            const int32_t anims = motion ? motion->GetAnimCount() : 0;
            const float f = w * remaining;
            for (int32_t j = 0; j < anims; ++j) {
                const AnimListEntry* entry = motion->GetAnim(j);
                const Anim* anim = entry ? entry->GetAnim() : nullptr;
                if (!anim) continue;
                const int32_t channel = entry->GetCameraMap(c);
                if (channel < 0 || channel >= anim->GetCameraChannelCount()) continue;
                if (!anim->GetCameraPositionKeys(channel) && !anim->GetCameraRotationKeys(channel)) continue;
                // Seeded with the record, so a part the sampling leaves untouched gives no offset.
                Math::Vector3f sp = p0;
                Math::Quatf sq = q0;
                state.SampleCamera(j, channel, sp, sq);
                q = PoseMul(q, PoseScale(PoseMul(q0Conj, sq), f));
                position = position + (sp - p0) * f;
                // States of weight 0.25 and 1 with one anim each get shares of 0.25 and 0.75,
                // after which nothing remains and the walk ends.
                remaining = (1.0f - w) * remaining;
                if (remaining <= 0.0f) break;
            }
        }
        slot.SetViewMatrix(Math::Matrix43f::FromQuatTranslation(q, position));
    }
}

// Adds to the values the pose already holds, so the tables must be reset before each call or the
// sums would pile up. Weights are used as they are, with no remaining share: samples 1 and 0.4 at
// weight 0.5 each add 0.5 + 0.2 = 0.7.
void PoseEvaluator::EvaluateControls(AnimPose& pose)
{
    m_shadersAnimated = 0;
    m_slicesShown = 0;
    const int32_t states = m_playList ? m_playList->GetCount() : 0;
    for (int32_t p = 0; p < states; ++p) {
        AnimPlayState& state = m_playList->Get(p);
        const float w = state.GetWeight();
        if (w == 0.0f) continue;
        const Motion* motion = state.GetMotion();
        const int32_t anims = motion ? motion->GetAnimCount() : 0;
        for (int32_t j = 0; j < anims; ++j) {
            const AnimListEntry* entry = motion->GetAnim(j);
            const Anim* anim = entry ? entry->GetAnim() : nullptr;
            if (!anim) continue;
            // The anim's channels and the entry's map may differ in length; only indices valid in
            // both are read.
            const int32_t controls = std::min(anim->GetControlChannelCount(), entry->GetControlCount());
            for (int32_t k = 0; k < controls; ++k) {
                const ControlDesc& desc = anim->GetControlDesc(k);
                const int32_t target = entry->GetControlMap(k);
                if (desc.kind == 0) {
                    if (target < 0 || target >= pose.GetMaterialCount() || desc.textureChannel < 0 ||
                        desc.textureChannel >= AnimPose::kChannelsPerMaterial || desc.parameter < 0 ||
                        desc.parameter >= AnimPose::kParametersPerChannel)
                        continue;
                    const float v = state.SampleControl(j, k) * w;
                    // One flat table, ordered by material, then texture channel, then parameter.
                    // The range checks above keep the index from running into a neighbour's
                    // values.
                    pose.ShaderParameter(AnimPose::kParametersPerMaterial * target +
                                         AnimPose::kParametersPerChannel * desc.textureChannel + desc.parameter) += v;
                    // Raised once a material control is applied, even if the value it added was 0.
                    m_shadersAnimated = 1;
                } else if (desc.kind == 2 && desc.parameter == 0) {
                    if (target < 0 || target >= pose.GetSliceCount()) continue;
                    const float v = state.SampleControl(j, k) * w;
                    pose.SetSliceVisibility(target, pose.GetSliceVisibility(target) + v);
                    // Only a positive contribution counts, so a slice that is visible through its
                    // defaults alone does not make Evaluate return true.
                    if (v > 0.0f) m_slicesShown = 1;
                }
            }
        }
    }
}

// Puts a world volume around the model. While motions are playing, the box encloses the bounds of
// all weighted anims, whatever the size of their weights. It needs a model, whose own volume is
// the fallback.
void PoseEvaluator::GetAnimatedBounds(BoundVolume& volume, const Math::Matrix43f& world)
{
    MathPrim::OBBf box;
    const BoundVolume& modelVolume = m_model->GetBoundVolume();
    const int32_t states = m_playList ? m_playList->GetCount() : 0;
    if (states > 0) {
        // The corners are kept in the evaluator and rebuilt only when the list is dirty, so a
        // change in which states count must set that flag to show up here.
        if (m_playList->IsBoundsDirty()) {
            // The largest finite float: the first bounds met replace both starting corners.
            constexpr float kHuge = 3.4028235e38f;
            Math::Vector3f lo{kHuge, kHuge, kHuge};
            Math::Vector3f hi{-kHuge, -kHuge, -kHuge};
            bool any = false;
            for (int32_t p = 0; p < states; ++p) {
                const AnimPlayState& state = m_playList->Get(p);
                if (state.GetWeight() == 0.0f || !state.GetMotion()) continue;
                for (int32_t j = 0; j < state.GetMotion()->GetAnimCount(); ++j) {
                    const AnimListEntry* entry = state.GetMotion()->GetAnim(j);
                    if (!entry || !entry->HasBounds()) continue;
                    any = true;
                    const Math::Vector3f& a = entry->GetBoundsMin();
                    const Math::Vector3f& b = entry->GetBoundsMax();
                    lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
                    hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
                }
            }
            // No bounds at all, or bounds shrunk to a single point, cannot enclose the model, so
            // its own box is used instead.
            if (any && !(lo == hi)) {
                m_boundsMin = lo;
                m_boundsMax = hi;
            } else {
                // The box's own centre on both sides: the sphere may sit elsewhere.
                const Math::Vector3f centre{modelVolume.boxCentre[0], modelVolume.boxCentre[1],
                                            modelVolume.boxCentre[2]};
                const Math::Vector3f half{modelVolume.boxExtents[0], modelVolume.boxExtents[1],
                                          modelVolume.boxExtents[2]};
                m_boundsMin = centre - half;
                m_boundsMax = centre + half;
            }
            m_playList->ClearBoundsDirty();
        }
        box.SetFromCorners(m_boundsMin, m_boundsMax);
    } else {
        // With nothing playing, the model's oriented box is taken with its axes, and neither the
        // kept corners nor the dirty flag is touched.
        box.centre = {modelVolume.boxCentre[0], modelVolume.boxCentre[1], modelVolume.boxCentre[2]};
        box.extents = {modelVolume.boxExtents[0], modelVolume.boxExtents[1], modelVolume.boxExtents[2]};
        for (int k = 0; k < 3; ++k)
            box.axis[k] = {modelVolume.boxAxes[k][0], modelVolume.boxAxes[k][1], modelVolume.boxAxes[k][2]};
    }
    Math::Matrix43f frame = world;
    if (m_boundsScale != 1.0f) {
        // With row vectors the scale applies first, about the model's origin, and the world
        // transform second. At scale 2 a box centred at (1, 0, 0) moves to (2, 0, 0) before it is
        // placed in the world.
        frame = Math::Matrix43f::MakeScale({m_boundsScale, m_boundsScale, m_boundsScale});
        frame.Multiply(world);
    }
    PoseFillVolume(volume, box, frame);
}
