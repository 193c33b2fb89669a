#include "Cross/RenderAnim/AnimPose.h"

#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"

AnimPose::AnimPose(int32_t materialCount, int32_t sliceCount, int32_t boneCount)
    : m_materialCount(materialCount > 0 ? materialCount : 0),
      m_channels(static_cast<size_t>(m_materialCount) * kChannelsPerMaterial),
      m_sliceVisibility(sliceCount > 0 ? static_cast<size_t>(sliceCount) : 0, 1.0f),
      m_boneTransforms(boneCount > 0 ? static_cast<size_t>(boneCount) : 0), m_boneSet(m_boneTransforms.size(), 0)
{}

AnimPose::AnimPose(const RenderModel& model)
    : AnimPose(model.GetMeshGroup() ? model.GetMeshGroup()->GetMaterialCount() : 0,
               model.GetMeshGroup() ? model.GetMeshGroup()->GetSliceCount() : 0, model.GetBoneCount())
{}

void AnimPose::SetBoneTransform(int32_t bone, const Math::Matrix43f& transform)
{
    m_boneTransforms[static_cast<size_t>(bone)] = transform;
    m_boneSet[static_cast<size_t>(bone)] = 1;
}

void AnimPose::Destroy()
{
    m_materialCount = 0;
    m_channels.clear();
    m_sliceVisibility.clear();
    m_boneTransforms.clear();
    m_boneSet.clear();
}
