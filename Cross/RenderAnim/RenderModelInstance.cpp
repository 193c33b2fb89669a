#include "Cross/RenderAnim/RenderModelInstance.h"

#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShadowVolume.h"

namespace {

// Depth first: children before their parent, each leaf's caster handed back
// to the manager. Without a manager the casters are gone with it.
void FreeCasterNode(ShadowCasterNode* node, ShadowVolumeManager* manager)
{
    if (!node) return;
    for (ShadowCasterNode* child : node->children) FreeCasterNode(child, manager);
    if (node->kind == ShadowCasterNode::kLeaf && manager) manager->RemoveCaster(node->caster);
    delete node;
}

} // namespace

RenderModelInstance::~RenderModelInstance()
{
    Clear();
}

void RenderModelInstance::Clear()
{
    FreeCasterNode(m_casterTree, ShadowVolumeManager::Instance());
    m_casterTree = nullptr;
    m_shadowGroup = nullptr;
}

void RenderModelInstance::ResetPose(int32_t materialCount, int32_t sliceCount, int32_t boneCount)
{
    m_pose.emplace(materialCount, sliceCount, boneCount);
}

void RenderModelInstance::SetCasterTree(ShadowCasterNode* tree, const MeshGroup* group)
{
    if (tree != m_casterTree) Clear();
    m_casterTree = tree;
    m_shadowGroup = group;
}

void RenderModelInstance::Init(const RenderModel& model)
{
    Clear();
    m_model = &model;
    m_pose.emplace(model);
    const MeshGroup* group = model.GetMeshGroup();
    if (group != nullptr && ShadowVolumeManager::Instance() != nullptr) group->CreateShadowCasters(*this);
}

void RenderModelInstance::Render(int32_t geometry, const Math::Matrix43f* view, const Texture* projected,
                                 float mapWidth, float mapHeight, bool shadowOnly)
{
    if (m_model == nullptr || !m_pose) return;
    ShadowVolumeManager* shadows = ShadowVolumeManager::Instance();
    if (shadows != nullptr) {
        if (m_lightReceiver != LightManager::kInvalidId) {
            shadows->SetReceiver(m_lightReceiver);
            shadows->BeginModel(m_casterTree);
        } else {
            shadows->BeginModel(nullptr);
        }
    }
    m_model->Render(*m_pose, geometry, view, projected, mapWidth, mapHeight, shadowOnly);
    if (shadows != nullptr) shadows->BeginModel(nullptr);
}
