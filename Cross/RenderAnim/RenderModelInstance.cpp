#include "Cross/RenderAnim/RenderModelInstance.h"

#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/PoseEvaluator.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelEventSink.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "Engine/Util/BoundVolume.h"
#include "math/MathPrim.h"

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

RenderModelInstance::RenderModelInstance() = default;

RenderModelInstance::~RenderModelInstance()
{
    Clear();
}

void RenderModelInstance::FreeCasters()
{
    FreeCasterNode(m_casterTree, ShadowVolumeManager::Instance());
    m_casterTree = nullptr;
    m_shadowGroup = nullptr;
}

void RenderModelInstance::Clear()
{
    FreeCasters();
    // The play list stops its motions while the sink still exists; the
    // pose's event updates go last.
    m_controller.reset();
    m_evaluator.reset();
    m_playList.reset();
    m_sink.reset();
    m_pose.reset();
    m_model = nullptr;
}

void RenderModelInstance::ResetPose(int32_t materialCount, int32_t sliceCount, int32_t boneCount)
{
    m_pose.emplace(materialCount, sliceCount, boneCount);
}

void RenderModelInstance::SetCasterTree(ShadowCasterNode* tree, const MeshGroup* group)
{
    if (tree != m_casterTree) FreeCasters();
    m_casterTree = tree;
    m_shadowGroup = group;
}

void RenderModelInstance::Init(const RenderModel& model, std::unique_ptr<ra::EventSink> sink)
{
    Clear();
    m_model = &model;
    m_pose.emplace(model);
    const Dictionary::Key name = KeyFromName(model.GetName());
    m_playList = std::make_unique<PlayList>(name);
    m_controller =
        std::make_unique<MotionController>(model.GetClauseList(), model.GetModifierList(), *m_playList, name);
    m_evaluator = std::make_unique<PoseEvaluator>(&model, m_playList.get());
    m_playList->SetListener(&m_trigger);
    m_sink = sink ? std::move(sink) : std::make_unique<RenderModelEventSink>(this);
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

void RenderModelInstance::SetEventsEnabled(int32_t mode)
{
    if (auto* sink = dynamic_cast<RenderModelEventSink*>(m_sink.get())) sink->SetEventMode(mode);
    if (m_playList) m_playList->SetEventMode(mode);
}

void RenderModelInstance::UpdateMotions(float dt)
{
    if (m_controller) m_controller->Update(dt);
}

void RenderModelInstance::UpdatePoseEvents()
{
    if (!m_pose) return;
    if (m_evaluator) m_evaluator->Evaluate(*m_pose);
    m_pose->UpdateEvents();
}

void RenderModelInstance::FlushMotionNotifications()
{
    if (m_controller) m_controller->DispatchEvents();
}

void RenderModelInstance::RestartMotions()
{
    if (m_controller) m_controller->StopMotions();
}

void RenderModelInstance::SetBoundsScale(float scale)
{
    if (m_evaluator) m_evaluator->SetBoundsScale(scale);
}

void RenderModelInstance::TransformByBone(int32_t frame, Math::Matrix43f& out) const
{
    if (m_model == nullptr) return;
    if (frame < m_model->GetMarkerCount()) out = m_model->GetFrameLocalTransform(frame);
    const int32_t bone = m_model->GetFrameParent(frame);
    if (bone < 0 || !m_pose || bone >= m_pose->GetBoneCount()) return;
    out.Multiply(m_pose->GetBoneTransform(bone));
}

int32_t RenderModelInstance::GetMeshCount() const
{
    const MeshGroup* group = m_model ? m_model->GetMeshGroup() : nullptr;
    return group ? group->GetSliceCount() : 0;
}

bool RenderModelInstance::GetMeshBounds(int32_t slice, BoundVolume& out, const Math::Matrix43f& world,
                                        bool visibleOnly) const
{
    const MeshGroup* group = m_model ? m_model->GetMeshGroup() : nullptr;
    if (group == nullptr || slice < 0 || slice >= group->GetSliceCount()) return false;
    if (visibleOnly && !(m_pose && m_pose->IsSliceShown(slice))) return false;
    const MeshSlice& record = group->GetSlice(slice);
    if (record.mesh == nullptr || record.mesh->GetData() == nullptr) return false;
    out = record.mesh->GetDataAs<ra::Mesh>()->GetBoundVolume();

    Math::Matrix43f transform = world;
    const BoneList* bones = m_model->GetSkeleton();
    const int32_t bone = record.linkBone;
    if (bone >= 0 && bones && bone < bones->GetCount() && m_pose && bone < m_pose->GetBoneCount()) {
        transform = bones->GetInverseBindTransform(bone);
        transform.Multiply(m_pose->GetBoneTransform(bone));
        transform.Multiply(world);
    }
    MathPrim::OBBf box = BoxOfBoundVolume(out);
    box.TransformBy(transform);
    out.boxCentre[0] = box.centre.x;
    out.boxCentre[1] = box.centre.y;
    out.boxCentre[2] = box.centre.z;
    for (int a = 0; a < 3; ++a) {
        out.boxAxes[a][0] = box.axis[a].x;
        out.boxAxes[a][1] = box.axis[a].y;
        out.boxAxes[a][2] = box.axis[a].z;
    }
    Math::Vector3f sphere{out.sphereCentre[0], out.sphereCentre[1], out.sphereCentre[2]};
    sphere.TransformPoint(transform);
    out.sphereCentre[0] = sphere.x;
    out.sphereCentre[1] = sphere.y;
    out.sphereCentre[2] = sphere.z;
    return true;
}

void RenderModelInstance::TriggerAnimEvent::OnMotionStart(const Motion& motion, CallbackList& callbacks)
{
    if (ra::EventSink* sink = m_owner.GetEventSink()) motion.FireStartEvents(sink, &callbacks);
}

void RenderModelInstance::TriggerAnimEvent::OnMotionAdvance(const Motion& motion, CallbackList& callbacks,
                                                            float previousTime, float time)
{
    if (ra::EventSink* sink = m_owner.GetEventSink()) motion.FireStepEvents(previousTime, time, sink, &callbacks);
}

void RenderModelInstance::TriggerAnimEvent::OnMotionStop(const Motion& motion, CallbackList& callbacks)
{
    (void)motion;
    callbacks.Remove(CallbackList::Code_Stop);
}

void RenderModelInstance::TriggerAnimEvent::OnMotionEnd(const Motion& motion, CallbackList& callbacks)
{
    if (ra::EventSink* sink = m_owner.GetEventSink()) motion.FireEndEvents(sink, &callbacks);
}
