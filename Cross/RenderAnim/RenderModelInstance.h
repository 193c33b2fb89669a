#pragma once
// A drawn instance of a render model: the model, its pose, its light
// receiver and the shadow casters of its mesh slices.
//
// Shadows: the caster tree (a root with one leaf per mesh slice) is made by
// MeshGroup::CreateShadowCasters, which also records the group so that each
// caster can find its slice's mesh; Clear frees the tree and removes every
// caster from the shadow-volume manager. The manager only reads the
// instance. Display: a caster is shown when the second display flag is set,
// or when the instance is active and its pose shows the caster's slice.
//
// Animation: Init also makes the play list (keyed by the model's name),
// the motion controller over it, the pose evaluator and the event sink (a
// RenderModelEventSink unless one is given). Each frame the embedding code
// calls SetEventsEnabled, UpdateMotions, UpdatePoseEvents and
// FlushMotionNotifications, then draws. The play list's notifications reach
// the sink through the embedded trigger: a start fires the motion's start
// events, an advance the events passed, an end the end events, and a stop
// tells the play state's callback list to stop (ending its effects and
// sounds).
//
// Owns its pose, its caster tree and its animation parts; the model and its
// mesh group outlive the instance. Main thread only.
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/PlayList.h"

#include <cstdint>
#include <memory>
#include <optional>

class MeshGroup;
class MotionController;
class PoseEvaluator;
class RenderModel;
class RenderModelEventSink;
struct BoundVolume;
namespace ra {
class EventSink;
}
class Texture;
struct ShadowCasterNode;
namespace Math {
struct Matrix43f;
}

class RenderModelInstance {
public:
    RenderModelInstance();
    // Clear.
    ~RenderModelInstance();
    RenderModelInstance(const RenderModelInstance&) = delete;
    RenderModelInstance& operator=(const RenderModelInstance&) = delete;

    // Takes the model (not owned; it outlives the instance), makes the
    // pose and the animation parts for it and, when the shadow-volume
    // manager exists, the casters of its slices. Takes ownership of the
    // sink when one is given; else makes a RenderModelEventSink.
    void Init(const RenderModel& model, std::unique_ptr<ra::EventSink> sink = nullptr);
    const RenderModel* GetModel() const { return m_model; }
    // Draws the model under the embedded pose (RenderModel::Render). With a
    // shadow-volume manager, a lit instance hands it its receiver and its
    // casters for the draw (an unlit one casts no shadow) and takes them
    // back afterwards. Nothing before Init.
    void Render(int32_t geometry, const Math::Matrix43f* view, const Texture* projected, float mapWidth,
                float mapHeight, bool shadowOnly);

    // Frees the caster tree depth first, removing each leaf's caster from
    // the shadow-volume manager (when it exists), and forgets the group;
    // then the controller, the play list (stopping its motions), the sink
    // and the pose go, and the model is forgotten.
    void Clear();

    // The event mode (0 off, 1 on with effects hidden, 2 shown) for the
    // sink and the play list.
    void SetEventsEnabled(int32_t mode);
    void UpdateMotions(float dt);
    // Blends the playing motions into the pose, then runs its event updates.
    void UpdatePoseEvents();
    void FlushMotionNotifications();
    // Stops every playing motion; the stack is evaluated afresh next update.
    void RestartMotions();
    void SetBoundsScale(float scale);

    MotionController* GetMotionController() { return m_controller.get(); }
    PlayList* GetPlayList() { return m_playList.get(); }
    PoseEvaluator* GetPoseEvaluator() { return m_evaluator.get(); }
    ra::EventSink* GetEventSink() { return m_sink.get(); }

    // The current model-space transform of a marker (its local transform
    // under its bone) or a bone (markers first, then bones); the index must
    // be below markers plus bones. A frame without a bone leaves out as it
    // is for a bone and sets the marker's own transform for a marker.
    void TransformByBone(int32_t frame, Math::Matrix43f& out) const;
    int32_t GetMeshCount() const;
    // The slice's bound volume in world space: under its bone (inverse bind
    // then the pose's transform) when linked to one, then the world
    // transform. False for a slice without a mesh, or one the pose hides
    // when only visible slices count.
    bool GetMeshBounds(int32_t slice, BoundVolume& out, const Math::Matrix43f& world, bool visibleOnly) const;

    // The embedded pose, made for the model's materials, slices and bones.
    void ResetPose(int32_t materialCount, int32_t sliceCount, int32_t boneCount);
    AnimPose* GetPose() { return m_pose ? &*m_pose : nullptr; }
    const AnimPose* GetPose() const { return m_pose ? &*m_pose : nullptr; }

    // LightManager::kInvalidId when the instance is unlit.
    uint32_t GetLightReceiver() const { return m_lightReceiver; }
    void SetLightReceiver(uint32_t receiver) { m_lightReceiver = receiver; }

    // Also the light receiver's active flag.
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    // Set by the entity animators: shows the casters whatever the pose says.
    bool IsDisplayed() const { return m_displayed; }
    void SetDisplayed(bool displayed) { m_displayed = displayed; }

    // Takes the tree (freeing one held before) made over the group's slices.
    void SetCasterTree(ShadowCasterNode* tree, const MeshGroup* group);
    const ShadowCasterNode* GetCasterTree() const { return m_casterTree; }
    const MeshGroup* GetShadowGroup() const { return m_shadowGroup; }

private:
    // The play list's listener: forwards the motions' events to the sink.
    class TriggerAnimEvent final : public PlayList::EventState {
    public:
        explicit TriggerAnimEvent(RenderModelInstance& owner) : m_owner(owner) {}
        void OnMotionStart(const Motion& motion, CallbackList& callbacks) override;
        void OnMotionAdvance(const Motion& motion, CallbackList& callbacks, float previousTime, float time) override;
        void OnMotionStop(const Motion& motion, CallbackList& callbacks) override;
        void OnMotionEnd(const Motion& motion, CallbackList& callbacks) override;

    private:
        RenderModelInstance& m_owner;
    };

    void FreeCasters();

    const RenderModel* m_model = nullptr; // not owned
    std::optional<AnimPose> m_pose;
    uint32_t m_lightReceiver = LightManager::kInvalidId;
    ShadowCasterNode* m_casterTree = nullptr; // owned
    const MeshGroup* m_shadowGroup = nullptr;
    bool m_active = false;
    bool m_displayed = false;
    std::unique_ptr<PlayList> m_playList;
    std::unique_ptr<MotionController> m_controller;
    std::unique_ptr<PoseEvaluator> m_evaluator;
    std::unique_ptr<ra::EventSink> m_sink;
    TriggerAnimEvent m_trigger{*this};
};
