/*
 * Ties one shared model to its own pose, motion playback, event sink, light receiver and shadow
 * casters. Init builds these parts in the order they depend on each other and Clear takes them
 * down; the destructor and a repeated Init both go through Clear. In a frame the controller works
 * on the play list, the evaluator turns that list into the pose, and Render hands the pose to the
 * model. The light and shadow managers are looked up again at each use and may be null, so drawing
 * and teardown also work without them.
 */
#include "Cross/RenderAnim/RenderModelInstance.h"

#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/PoseEvaluator.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelEventSink.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Util/BoundVolume.h"
#include "math/MathPrim.h"
#include "math/Matrix44f.h"
#include "math/Prefetch.h"

namespace {

// Names the matrix stack for the vx calls below. Render pops and pushes again the level its caller
// pushed, so callers must use this same stack.
constexpr int32_t kInstanceModelView = 1;
constexpr const char* kReceiverName = "RenderModelInstance";

// Depth first: children before their parent, each leaf's caster handed back
// to the manager. Without a manager the casters are gone with it.
void FreeCasterNode(ShadowCasterNode* node, ShadowVolumeManager* manager)
{
    if (!node) return;
    for (ShadowCasterNode* child : node->children) FreeCasterNode(child, manager);
    // The caster is read out of the node, so it must be handed back before the delete.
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
    // The bounds scale and event mode go with the parts that hold them, while the lit,
    // force-shadows and static flags are left as they are.
    FreeCasters();
    if (m_lightReceiver != LightManager::kInvalidId) {
        if (LightManager* lights = LightManager::Instance()) lights->RemoveReceiver(m_lightReceiver);
        // Forgotten even when the manager is already gone, so a second Clear has no receiver to
        // remove.
        m_lightReceiver = LightManager::kInvalidId;
    }
    // The play list stops its motions while the sink still exists; the
    // pose's event updates go last.
    m_controller.reset();
    // The controller and the evaluator were both built over the play list, so they go before it.
    m_evaluator.reset();
    m_playList.reset();
    // This is a second pointer to the object m_sink owns; it is nulled first so that it never
    // outlives that object.
    m_modelSink = nullptr;
    m_sink.reset();
    m_pose.reset();
    m_model = nullptr;
}

void RenderModelInstance::ResetPose(int32_t materialCount, int32_t sliceCount, int32_t boneCount)
{
    // The old pose is destroyed before the new one is built in the same storage, so references
    // into the old pose's contents must not be kept across this call.
    m_pose.emplace(materialCount, sliceCount, boneCount);
}

void RenderModelInstance::SetCasterTree(ShadowCasterNode* tree, const MeshGroup* group)
{
    // Handing in the tree already held only changes the group. FreeCasters also nulls the group,
    // so both members are set after it.
    if (tree != m_casterTree) FreeCasters();
    m_casterTree = tree;
    m_shadowGroup = group;
}

void RenderModelInstance::Init(const RenderModel& model, std::unique_ptr<ra::EventSink> sink, bool lightReceiver)
{
    Clear();
    m_model = &model;
    m_pose.emplace(model);
    const Dictionary::Key name = KeyFromName(model.GetName());
    // Must exist before the controller and the evaluator, which are given the list itself.
    m_playList.emplace(name);
    m_controller.emplace(model.GetClauseList(), model.GetModifierList(), *m_playList, name);
    m_evaluator.emplace(&model, &*m_playList);
    // The trigger is a member and the instance can't be copied, so this address stays good for as
    // long as the list lives.
    m_playList->SetListener(&m_trigger);
    m_sink = sink ? std::move(sink) : std::make_unique<RenderModelEventSink>(this);
    // Null when the caller's sink is of another kind; SetEventsEnabled then reaches the play list
    // alone.
    m_modelSink = dynamic_cast<RenderModelEventSink*>(m_sink.get());
    LightManager* lights = LightManager::Instance();
    if (lightReceiver && lights != nullptr) {
        m_lightReceiver = lights->AddReceiver({0.0f, 0.0f, 0.0f}, model.GetBoundVolume().sphereRadius, kReceiverName);
        // SetLightLevel returns early when the level is unchanged, so a new receiver has to be
        // given the current level here. If the flag was already true, a later SetLightLevel(true)
        // would not reach it.
        lights->SetReceiverActive(m_lightReceiver, m_active);
    }
    const MeshGroup* group = model.GetMeshGroup();
    if (group != nullptr && ShadowVolumeManager::Instance() != nullptr) group->CreateShadowCasters(*this);
}

void RenderModelInstance::Render(int32_t geometry, const Math::Matrix43f* view, const Texture* projected,
                                 float mapWidth, float mapHeight, bool skipPreparation, bool shadowOnly)
{
    if (m_model == nullptr || !m_pose) return;
    const bool hasReceiver = m_lightReceiver != LightManager::kInvalidId;
    if (!skipPreparation) {
        m_pose->ApplyShaderParameters();
        LightManager* lights = LightManager::Instance();
        if (hasReceiver && lights != nullptr) {
            // The lights go in under the parent's transform: a light's
            // position is in the world, not in the model's own space.
            float own[16];
            // With the stack holding view, then view*world: the top is saved, the pop leaves view
            // for the lights, the push makes a level again and the load puts view*world back on
            // it. Without a level pushed by the caller, the pop would take the parent's own
            // matrix.
            vxGetMatrix(kInstanceModelView, own);
            vxPopMatrix(kInstanceModelView);
            lights->ApplyReceiverLights(m_lightReceiver);
            vxPushMatrix(kInstanceModelView);
            vxLoadMatrix(kInstanceModelView, own);
        }
    }
    ShadowVolumeManager* shadows = ShadowVolumeManager::Instance();
    // This lies outside the skipPreparation test, so DrawWithMatrix also passes on the receiver
    // and the casters.
    if (shadows != nullptr) {
        if (hasReceiver) {
            shadows->SetReceiver(m_lightReceiver);
            shadows->BeginModel(m_casterTree);
        } else {
            shadows->BeginModel(nullptr);
        }
    }
    m_model->Render(*m_pose, geometry, view, projected, mapWidth, mapHeight, shadowOnly);
    // Ends this model's hold on the manager, so a later draw doesn't run with these casters.
    if (shadows != nullptr && hasReceiver) shadows->BeginModel(nullptr);
}

void RenderModelInstance::DrawWithMatrix(const Math::Matrix43f& world)
{
    const Math::Matrix44f widened = Math::Matrix44f::FromMatrix43(world);
    vxPushMatrix(kInstanceModelView);
    vxMultMatrix(kInstanceModelView, &widened.m[0][0]);
    Render(1, nullptr, nullptr, 0.0f, 0.0f, true);
    vxPopMatrix(kInstanceModelView);
}

void RenderModelInstance::DebugDrawBounds(const Math::Matrix43f& world, bool highlight, bool visibleOnly,
                                          DebugRenderProxy& proxy, const char* display)
{
    if (m_model == nullptr) return;
    // The level is shifted into one colour byte below the alpha. Highlighted, the animated box is
    // 0x800000FF, the whole model 0x80FF0000 and a slice 0x8000FF00; otherwise 80 takes the place
    // of FF.
    const uint32_t c = highlight ? 255u : 128u;
    constexpr uint32_t kAlpha = 128u << 24;
    BoundVolume volume;
    if (m_evaluator) {
        m_evaluator->GetAnimatedBounds(volume, world);
        proxy.AddCube(DebugRender::CubeOfBox(BoxOfBoundVolume(volume), kAlpha | c), display);
    }
    MathPrim::OBBf whole = BoxOfBoundVolume(m_model->GetBoundVolume());
    whole.TransformBy(world);
    proxy.AddCube(DebugRender::CubeOfBox(whole, kAlpha | (c << 16)), display);
    for (int32_t slice = 0; slice < GetMeshCount(); ++slice) {
        if (GetMeshBounds(slice, volume, world, visibleOnly))
            proxy.AddCube(DebugRender::CubeOfBox(BoxOfBoundVolume(volume), kAlpha | (c << 8)), display);
    }
}

void RenderModelInstance::SetLightLevel(bool lit)
{
    // The receiver took every change: the visuals set the same level of
    // thousands of instances every frame, and the receivers' records lie
    // apart from them.
    if (lit == m_active) return;
    // Kept without a receiver too, so that Init can pass it to one made later.
    m_active = lit;
    LightManager* lights = LightManager::Instance();
    if (m_lightReceiver != LightManager::kInvalidId && lights != nullptr)
        lights->SetReceiverActive(m_lightReceiver, lit);
}

void RenderModelInstance::SetEventsEnabled(int32_t mode)
{
    // The mode is not stored in the instance: a call before Init has no effect, and a new Init
    // needs the mode set again.
    if (m_modelSink) m_modelSink->SetEventMode(mode);
    if (m_playList) m_playList->SetEventMode(mode);
}

void RenderModelInstance::UpdateMotions(float dt)
{
    if (m_controller) m_controller->Update(dt);
}

void RenderModelInstance::UpdatePoseEvents()
{
    if (!m_pose) return;
    // Evaluated first so that the event updates see this frame's pose. A pose made by ResetPose
    // alone has no evaluator, and its events still run.
    if (m_evaluator) m_evaluator->Evaluate(*m_pose);
    m_pose->UpdateEvents();
}

void RenderModelInstance::BakeStaticPose()
{
    if (m_pose && m_evaluator) m_evaluator->Evaluate(*m_pose);
}

void RenderModelInstance::FlushMotionNotifications()
{
    if (m_controller) m_controller->DispatchEvents();
}

void RenderModelInstance::PrefetchAnimation(int stage) const
{
    // The controller, the list and the evaluator lie in the instance: the
    // owner's walk brings them in with it.
    if (stage == 1) {
        if (m_pose) m_pose->Prefetch();
        if (m_playList) m_playList->PrefetchStates();
    } else if (stage == 2 && m_playList) {
        m_playList->PrefetchCursorSets();
    } else if (stage == 3 && m_playList) {
        m_playList->PrefetchBoneCursors();
    }
}

void RenderModelInstance::PrefetchNotifications(int stage) const
{
    // The flush reads the states alone, not their cursors, and of the
    // controller only its first line (its list); the list's notifications
    // go through the trigger to the sink.
    if (stage == 0) {
        Math::PrefetchBytes(&m_playList, sizeof(m_playList));
        Math::PrefetchBytes(&m_controller, Math::kCacheLine);
        const char* const sink = reinterpret_cast<const char*>(&m_sink);
        // Covers everything from m_sink to the end of m_trigger, so it relies on their declaration
        // order. With the trigger declared before the sink, the difference would be negative and
        // turn into a huge size.
        Math::PrefetchBytes(sink, static_cast<size_t>(reinterpret_cast<const char*>(&m_trigger + 1) - sink));
    } else if (stage == 1 && m_playList) {
        m_playList->PrefetchStates();
    }
}

void RenderModelInstance::RestartMotions()
{
    if (m_controller) m_controller->StopMotions();
}

void RenderModelInstance::SetBoundsScale(float scale)
{
    // Held by the evaluator alone, so it must be set after Init and again after each further Init.
    if (m_evaluator) m_evaluator->SetBoundsScale(scale);
}

void RenderModelInstance::TransformByBone(int32_t frame, Math::Matrix43f& out) const
{
    if (m_model == nullptr) return;
    // Only a marker sets out here. For a bone index the caller's matrix is kept and multiplied
    // below, so pass an identity to get the bone's plain transform.
    if (frame < m_model->GetMarkerCount()) out = m_model->GetFrameLocalTransform(frame);
    const int32_t bone = m_model->GetFrameParent(frame);
    // Checked against the pose, not the model, because ResetPose can give it a different number of
    // bones.
    if (bone < 0 || !m_pose || bone >= m_pose->GetBoneCount()) return;
    out.Multiply(m_pose->GetBoneTransform(bone));
}

int32_t RenderModelInstance::GetMeshCount() const
{
    const MeshGroup* group = m_model ? m_model->GetMeshGroup() : nullptr;
    return group ? group->GetSliceCount() : 0;
}

uint8_t RenderModelInstance::GetMeshFlags(int32_t slice) const
{
    const MeshGroup* group = m_model ? m_model->GetMeshGroup() : nullptr;
    if (group == nullptr || slice < 0 || slice >= group->GetSliceCount()) return 0;
    const Inv::Resource* mesh = group->GetSlice(slice).mesh;
    if (mesh == nullptr || mesh->GetData() == nullptr) return 0;
    return mesh->GetDataAs<ra::Mesh>()->GetFlags();
}

bool RenderModelInstance::GetMeshBounds(int32_t slice, BoundVolume& out, const Math::Matrix43f& world,
                                        bool visibleOnly) const
{
    const MeshGroup* group = m_model ? m_model->GetMeshGroup() : nullptr;
    if (group == nullptr || slice < 0 || slice >= group->GetSliceCount()) return false;
    // Without a pose, no slice counts as visible.
    if (visibleOnly && !(m_pose && m_pose->IsSliceShown(slice))) return false;
    const MeshSlice& record = group->GetSlice(slice);
    // Every false return comes before out is written, so the caller's volume is then unchanged.
    if (record.mesh == nullptr || record.mesh->GetData() == nullptr) return false;
    out = record.mesh->GetDataAs<ra::Mesh>()->GetBoundVolume();

    // Used as it stands for a slice with no link bone, or one whose bone the skeleton or the pose
    // lacks.
    Math::Matrix43f transform = world;
    const BoneList* bones = m_model->GetSkeleton();
    const int32_t bone = record.linkBone;
    if (bone >= 0 && bones && bone < bones->GetCount() && m_pose && bone < m_pose->GetBoneCount()) {
        // Each Multiply applies its matrix after those already there. With moves along x only:
        // inverse bind -10, posed bone +12 and world +100 take a point at 11 to 1, then 13, then
        // 113.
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
    // Only the centre moves; the radius stays the mesh's own, which fits transforms that rotate
    // and move without scaling.
    Math::Vector3f sphere{out.sphereCentre[0], out.sphereCentre[1], out.sphereCentre[2]};
    sphere.TransformPoint(transform);
    out.sphereCentre[0] = sphere.x;
    out.sphereCentre[1] = sphere.y;
    out.sphereCentre[2] = sphere.z;
    return true;
}

void RenderModelInstance::TriggerAnimEvent::OnMotionStart(const Motion& motion, CallbackList& callbacks)
{
    // The sink is asked for at each notification, since Init attaches this listener before it
    // makes the sink.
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
    // Works on the callback list alone, so a stop takes effect without a sink, and the motion's
    // end events are not fired here.
    callbacks.Remove(CallbackList::Code_Stop);
}

void RenderModelInstance::TriggerAnimEvent::OnMotionEnd(const Motion& motion, CallbackList& callbacks)
{
    if (ra::EventSink* sink = m_owner.GetEventSink()) motion.FireEndEvents(sink, &callbacks);
}
