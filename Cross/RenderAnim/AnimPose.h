#pragma once
// The pose of one model instance: what the animation has decided for this
// frame and the renderer reads. Sized when the pose is made:
//   - per bone the current transform (row vectors, 4x3) and a set flag: a
//     transform set from outside, which the next evaluation uses once
//     instead of computing one (as the local transform while motions play);
//   - per model camera its current description;
//   - per material six texture-channel records of five parameters
//     (intensity, offset U, offset V, scale U, scale V; defaults 1, 0, 0,
//     1, 1), written into the animated shaders by ApplyShaderParameters;
//   - per mesh slice one visibility weight: above 0 shows the slice;
//   - the event updates (effects and sounds following a bone), owned,
//     run once a frame by UpdateEvents in the order they were added.
// Copies take the tables, never the event updates. A reference that a
// writing accessor (GetChannel, ShaderParameter, BoneTransform) hands out
// is for writing at once: the evaluation's resets (ResetChannels,
// ResetSlices) skip a table that nothing asked to write since they last
// filled it, so a write kept for later may not be undone by them. The pose
// does not hold
// a reference on the model; its owner keeps the model alive. Indices must
// be in range (callers guarantee it). Tables and event nodes come from the
// "AnimDynamic" pool. Main thread only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "Cross/RenderAnim/AnimMemory.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"

class AnimListEntry;
class DebugRenderProxy;
class RenderModel;

// One texture channel's animated parameters.
struct AnimChannelEntry {
    float intensity = 1.0f;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    float scaleU = 1.0f;
    float scaleV = 1.0f;
};
static_assert(sizeof(AnimChannelEntry) == 20);

class AnimPose {
public:
    static constexpr int32_t kChannelsPerMaterial = 6;
    static constexpr int32_t kParametersPerChannel = 5;
    static constexpr int32_t kParametersPerMaterial = kChannelsPerMaterial * kParametersPerChannel;

    // A per-frame follower of one bone (an effect or a sound placed by an
    // animation event).
    class EventUpdate {
    public:
        virtual ~EventUpdate() = default;
        // The bone's current transform (the identity for no bone); false
        // when the updater has finished, after which the pose deletes it.
        virtual bool Update(const Math::Matrix43f& boneTransform) = 0;
    };

    // Every slice shown, every bone at the identity and not set, no cameras.
    AnimPose(int32_t materialCount, int32_t sliceCount, int32_t boneCount);
    // Sized for the model: its mesh group's materials and slices (none
    // without a group), its bones at their bind transforms and its cameras.
    explicit AnimPose(const RenderModel& model);
    // The tables; the copy starts without event updates.
    AnimPose(const AnimPose& other);
    // The tables only: model and event updates stay.
    AnimPose& operator=(const AnimPose& other);
    ~AnimPose();

    const RenderModel* GetModel() const { return m_model; }

    int32_t GetMaterialCount() const { return m_materialCount; }
    AnimChannelEntry& GetChannel(int32_t material, int32_t channel)
    {
        ++m_channelWrites;
        return m_channels[static_cast<size_t>(material * kChannelsPerMaterial + channel)];
    }
    const AnimChannelEntry& GetChannel(int32_t material, int32_t channel) const
    {
        return m_channels[static_cast<size_t>(material * kChannelsPerMaterial + channel)];
    }
    // Parameter n of the flat table: 30 per material, 5 per channel.
    float& ShaderParameter(int32_t n);
    // Writes the parameters into the animated shaders of the mesh group:
    // channel colour from the intensity, texture matrix from the offsets
    // and scales.
    void ApplyShaderParameters() const;

    int32_t GetSliceCount() const { return static_cast<int32_t>(m_sliceVisibility.Size()); }
    void SetSliceVisibility(int32_t slice, float value)
    {
        ++m_sliceWrites;
        m_sliceVisibility[static_cast<size_t>(slice)] = value;
    }
    float GetSliceVisibility(int32_t slice) const { return m_sliceVisibility[static_cast<size_t>(slice)]; }
    // A slice past the table (a pose made for a smaller model) is hidden.
    bool IsSliceShown(int32_t slice) const
    {
        return slice >= 0 && slice < GetSliceCount() && m_sliceVisibility[static_cast<size_t>(slice)] > 0.0f;
    }
    bool IsSliceVisible(int32_t slice) const { return IsSliceShown(slice); }
    void SetSliceVisible(int32_t slice, bool visible) { SetSliceVisibility(slice, visible ? 1.0f : 0.0f); }
    // Every weight 0, then each visibility channel of the entry's anim,
    // sampled at the time, added to the slice it maps to.
    void SetSliceVisibilityFromAnim(const AnimListEntry& entry, float time);

    // What an evaluation starts from: the channels of the first materials
    // as `defaults` holds them (the materials past its table stay), every
    // one at the plain entry without defaults; the slices all hidden while
    // motions play, else as `defaults` shows them (shown past its table or
    // without it). A table that holds that already, because the same reset
    // filled it and nothing asked to write it or its source since, is not
    // touched: a battle's thousands of poses would otherwise write the same
    // values into lines that no longer sit in the cache, every frame.
    void ResetChannels(const AnimPose* defaults);
    void ResetSlices(const AnimPose* defaults, bool playing);

    int32_t GetBoneCount() const { return static_cast<int32_t>(m_boneTransforms.size()); }
    void SetBoneTransform(int32_t bone, const Math::Matrix43f& transform);
    const Math::Matrix43f& GetBoneTransform(int32_t bone) const { return m_boneTransforms[static_cast<size_t>(bone)]; }
    Math::Matrix43f& BoneTransform(int32_t bone) { return m_boneTransforms[static_cast<size_t>(bone)]; }
    // The flags' table is read only while some bone is set: an evaluation
    // asks of every bone, and almost no pose has one set.
    bool IsBoneSet(int32_t bone) const { return m_setBones != 0 && m_boneSet[static_cast<size_t>(bone)] != 0; }
    void ClearBoneSet(int32_t bone)
    {
        uint8_t& set = m_boneSet[static_cast<size_t>(bone)];
        if (set != 0) --m_setBones;
        set = 0;
    }

    int32_t GetCameraCount() const { return static_cast<int32_t>(m_cameras.size()); }
    CameraDesc& GetCamera(int32_t camera)
    {
        ++m_cameraWrites;
        return m_cameras[static_cast<size_t>(camera)];
    }
    const CameraDesc& GetCamera(int32_t camera) const { return m_cameras[static_cast<size_t>(camera)]; }

    // Appends the update (owned from now on; null is ignored) for the bone
    // slot (-1 = none). Returns the update.
    // Whether the cameras still hold what an evaluation without camera
    // animation wrote from `defaults` and `model`'s records (MarkStillCameras
    // after it, and nothing asked to write them or the defaults' cameras
    // since): the next such evaluation would write the same values again.
    bool HoldsStillCameras(const AnimPose* defaults, const RenderModel* model) const
    {
        return m_stillCamerasModel == model && model != nullptr &&
               HoldsReset(m_cameraReset, defaults, defaults ? defaults->m_cameraWrites : 0, m_cameraWrites);
    }
    void MarkStillCameras(const AnimPose* defaults, const RenderModel* model)
    {
        m_cameraReset =
            ResetMark{defaults ? defaults->m_generation : 0, defaults ? defaults->m_cameraWrites : 0, m_cameraWrites};
        m_stillCamerasModel = model;
    }

    EventUpdate* AddEventUpdate(int32_t bone, std::unique_ptr<EventUpdate> update);
    // Deletes the first node holding it; nothing when absent.
    void RemoveEventUpdate(const EventUpdate* update);
    // Runs every update once with its bone's transform; finished ones go.
    void UpdateEvents();
    size_t GetEventUpdateCount() const { return m_events.size(); }

    // Every bone as a white line to its parent and its three axes in red,
    // green and blue, into the display.
    void DebugDrawSkeleton(DebugRenderProxy& proxy, const char* display) const;

    // Deletes the event updates and frees the tables; the pose is empty.
    void Destroy();

    // Starts loading the bone tables that an evaluation writes (the first
    // few kilobytes of a big skeleton) into the cache, for a walk over many
    // poses (math/Prefetch.h). Changes nothing.
    void Prefetch() const;

private:
    struct EventNode {
        int32_t bone = -1;
        std::unique_ptr<EventUpdate> update;
    };

    void CopyTables(const AnimPose& other);

    // The slices' weights. A model has one or a few slices, and while
    // motions play every evaluation rewrites them: up to kInPlace they lie
    // in the pose itself, beside the marks their reset reads, rather than
    // in a block of their own that each of a battle's thousands of poses
    // would bring in every frame; more come from the pool.
    class SliceWeights {
    public:
        static constexpr size_t kInPlace = 4;
        SliceWeights() = default;
        SliceWeights(size_t count, float value) : m_count(static_cast<uint32_t>(count))
        {
            if (count > kInPlace) m_spilled.resize(count);
            std::fill_n(Data(), count, value);
        }
        size_t Size() const { return m_count; }
        float* Data() { return m_count <= kInPlace ? m_inPlace : m_spilled.data(); }
        const float* Data() const { return m_count <= kInPlace ? m_inPlace : m_spilled.data(); }
        float& operator[](size_t slice) { return Data()[slice]; }
        float operator[](size_t slice) const { return Data()[slice]; }
        void Clear()
        {
            m_count = 0;
            m_spilled.clear();
        }

    private:
        uint32_t m_count = 0;
        float m_inPlace[kInPlace] = {};
        AnimDynamicVector<float> m_spilled; // empty while the weights lie in place
    };

    // What a table was last reset from (ResetChannels, ResetSlices): the
    // source's generation (0 for none; a pose made later at the same
    // address has another) and write count then, and this table's own
    // write count after the reset.
    struct ResetMark {
        uint64_t sourceGeneration = 0;
        uint32_t sourceWrites = 0;
        uint32_t writes = ~uint32_t{0}; // no reset yet
    };
    static bool HoldsReset(const ResetMark& mark, const AnimPose* source, uint32_t sourceWrites, uint32_t writes)
    {
        return mark.writes == writes && mark.sourceGeneration == (source ? source->m_generation : 0) &&
               mark.sourceWrites == sourceWrites;
    }

    // First what every evaluation and event update of a playing pose reads
    // or writes (the write counts and reset marks, the slices, the bone and
    // camera tables' places, the event list), in as few cache lines as
    // they fill; a battle's thousands of poses are each read once a frame.
    // Every hand-out of a channel or slice for writing counts: a reset
    // knows whether its table may have changed since.
    uint32_t m_channelWrites = 0;
    uint32_t m_sliceWrites = 0;
    uint32_t m_cameraWrites = 0;
    // Bones whose flag in m_boneSet is on.
    int32_t m_setBones = 0;
    ResetMark m_channelReset;
    ResetMark m_sliceReset;
    ResetMark m_cameraReset;
    const RenderModel* m_stillCamerasModel = nullptr;
    int32_t m_materialCount = 0;
    // The slices' last reset was for playing motions.
    bool m_slicesResetPlaying = false;
    SliceWeights m_sliceVisibility;
    AnimDynamicVector<Math::Matrix43f> m_boneTransforms;
    AnimDynamicVector<CameraDesc> m_cameras;
    std::list<EventNode, PoolAllocator<EventNode, &AnimDynamicPool>> m_events;
    // Then what only a pose used as a reset's source, a set bone or a
    // channel write reads.
    const RenderModel* m_model = nullptr;
    // Unique among the program's poses, from 1 (their construction counts
    // them).
    uint64_t m_generation;
    AnimDynamicVector<uint8_t> m_boneSet;
    AnimDynamicVector<AnimChannelEntry> m_channels;
};
