#pragma once
// The pose of one model instance: what the animation has decided for this
// frame and the renderer reads. Three tables, sized when the pose is made:
//   - per material six channel entries (the animated channel values,
//     filled from the shaders by the model's default pose);
//   - per mesh slice one visibility value: above 0 shows the slice;
//   - per bone the current transform (row vectors, 4x3) and whether it was
//     set this pose.
// The animation runtime that drives poses grows this record; the renderer
// relies only on the fields above. Indices must be in range (callers
// guarantee it). Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/Matrix43f.h"

class RenderModel;

struct AnimChannelEntry {
    float value = 0.0f;
    uint32_t reserved = 0;
    const void* source = nullptr; // what animates the value; null = none
    float scaleA = 1.0f;
    float scaleB = 1.0f;
};

class AnimPose {
public:
    static constexpr int32_t kChannelsPerMaterial = 6;

    // Every slice shown, every bone at the identity and not set.
    AnimPose(int32_t materialCount, int32_t sliceCount, int32_t boneCount);
    // Sized for the model: its mesh group's materials and slices (none
    // without a group) and its bones.
    explicit AnimPose(const RenderModel& model);
    ~AnimPose() = default;

    int32_t GetMaterialCount() const { return m_materialCount; }
    AnimChannelEntry& GetChannel(int32_t material, int32_t channel)
    {
        return m_channels[static_cast<size_t>(material * kChannelsPerMaterial + channel)];
    }
    const AnimChannelEntry& GetChannel(int32_t material, int32_t channel) const
    {
        return m_channels[static_cast<size_t>(material * kChannelsPerMaterial + channel)];
    }

    int32_t GetSliceCount() const { return static_cast<int32_t>(m_sliceVisibility.size()); }
    void SetSliceVisibility(int32_t slice, float value) { m_sliceVisibility[static_cast<size_t>(slice)] = value; }
    float GetSliceVisibility(int32_t slice) const { return m_sliceVisibility[static_cast<size_t>(slice)]; }
    // A slice past the table (a pose made for a smaller model) is hidden.
    bool IsSliceShown(int32_t slice) const
    {
        return slice >= 0 && slice < GetSliceCount() && m_sliceVisibility[static_cast<size_t>(slice)] > 0.0f;
    }

    int32_t GetBoneCount() const { return static_cast<int32_t>(m_boneTransforms.size()); }
    void SetBoneTransform(int32_t bone, const Math::Matrix43f& transform);
    const Math::Matrix43f& GetBoneTransform(int32_t bone) const { return m_boneTransforms[static_cast<size_t>(bone)]; }
    bool IsBoneSet(int32_t bone) const { return m_boneSet[static_cast<size_t>(bone)] != 0; }

    // Frees the tables; the pose is empty afterwards.
    void Destroy();

private:
    int32_t m_materialCount = 0;
    std::vector<AnimChannelEntry> m_channels;
    std::vector<float> m_sliceVisibility;
    std::vector<Math::Matrix43f> m_boneTransforms;
    std::vector<uint8_t> m_boneSet;
};
