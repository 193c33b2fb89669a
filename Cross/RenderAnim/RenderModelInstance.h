#pragma once
// A drawn instance of a render model: the model, its pose, its light
// receiver and the shadow casters of its mesh slices.
//
// Shadows: the caster tree (a root with one leaf per mesh slice) is made by
// MeshGroup::CreateShadowCasters, which also records the group so that each
// caster can find its slice's mesh; Clear frees the tree and removes every
// caster from the shadow-volume manager. The manager only reads the
// instance. Display: a caster is shown when the force-shadows flag is set,
// or when the instance is lit this frame and its pose shows the caster's
// slice.
//
// Animation: Init also makes the play list (keyed by the model's name),
// the motion controller over it, the pose evaluator and the event sink (a
// RenderModelEventSink unless one is given). Each frame the embedding code
// calls SetEventsEnabled, UpdateMotions, UpdatePoseEvents and
// FlushMotionNotifications, then draws. The play list's notifications reach
// the sink through the embedded trigger: a start fires the motion's start
// events, an advance the events passed, an end the end events, and a stop
// tells the play state's callback list to stop (ending its effects and
// sounds). Actions, forced actions and variables go through
// GetMotionController (MotionController.h).
//
// Drawing, inside the device's scene, either way:
//   DrawWithMatrix (world): pushes the world transform onto the model-view
//     stack, draws with the pose's bones and slice visibility, pops. No
//     shader parameters, no lights: for ghosts, previews and second draws.
//   Render (...): the full draw, under the model-view matrix the caller made
//     current. It first writes the pose's animated shader parameters into
//     the model's shaders and, for an instance with a light receiver, loads
//     the receiver's lights under the transform one level down the stack: so
//     push the instance's transform above its parent's (the camera's view)
//     before calling, as in
//       vxPushMatrix(1); vxMultMatrix(1, world44); instance.Render(1, ...,
//       false); vxPopMatrix(1);
//     A shadow-volume manager gets the receiver and the casters of a lit
//     instance for the draw.
//
// Owns its pose, its caster tree, its light receiver and its animation
// parts; the model and its mesh group outlive the instance. Main thread
// only.
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Cross/RenderAnim/PoseEvaluator.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

class MeshGroup;
class MotionController;
class PoseEvaluator;
class RenderModel;
class RenderModelEventSink;
struct BoundVolume;
namespace ra {
class EventSink;
}
class DebugRenderProxy;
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
    // sink when one is given; else makes a RenderModelEventSink. With
    // lightReceiver and a light manager, adds the receiver
    // "RenderModelInstance" at the origin with the radius of the model's
    // bounding sphere (the instance removes it at Clear).
    void Init(const RenderModel& model, std::unique_ptr<ra::EventSink> sink = nullptr, bool lightReceiver = false);
    const RenderModel* GetModel() const { return m_model; }

    // Draws the model under the embedded pose (RenderModel::Render with
    // geometry, view, projected, mapWidth, mapHeight and shadowOnly; see
    // the opening comment for the matrix the caller makes current). Unless
    // skipPreparation: the pose's shader parameters go into the model's
    // shaders, and a lit instance's receiver lights are loaded under the
    // parent transform (the model-view stack is popped for it and restored:
    // it must hold a pushed level). With a shadow-volume manager, an
    // instance with a receiver hands it the receiver and its casters for the
    // draw (one without casts no shadow) and takes them back afterwards.
    // Nothing before Init.
    void Render(int32_t geometry, const Math::Matrix43f* view, const Texture* projected, float mapWidth,
                float mapHeight, bool skipPreparation, bool shadowOnly = false);
    // Draws once under the world transform (pushed onto the model-view stack
    // and popped again): geometry 1, no view or projected texture, no
    // shader parameters or lights.
    void DrawWithMatrix(const Math::Matrix43f& world);
    // Into the proxy's display, each as the box of a bound volume, alpha
    // 128 and 255 (highlighted) or 128 in one byte: the pose evaluator's
    // animated bounds in blue, the model's bounds (under world) in red, each
    // slice's bounds (GetMeshBounds) in green.
    void DebugDrawBounds(const Math::Matrix43f& world, bool highlight, bool visibleOnly, DebugRenderProxy& proxy,
                         const char* display);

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
    // Starts loading what a frame's update of the instance reads into the
    // cache, for a walk over many instances (math/Prefetch.h), each stage
    // reading only what the one before brought in: stage 1 the pose tables
    // and the play states (through the play list in the instance), stage 2
    // the states' cursor sets, stage 3 their bone cursors. Changes nothing.
    void PrefetchAnimation(int stage) const;
    // The same for FlushMotionNotifications alone: stage 0 the instance's
    // controller, play list, sink and trigger, stage 1 the play states.
    // Changes nothing.
    void PrefetchNotifications(int stage) const;
    // Stops every playing motion; the stack is evaluated afresh next update.
    void RestartMotions();
    // A static instance stands still and is not updated: its pose is
    // computed once (BakeStaticPose) when it is placed. Init keeps the mark.
    void SetStatic(bool isStatic) { m_static = isStatic; }
    bool IsStatic() const { return m_static; }
    // Blends the playing motions into the pose once, without running its
    // events (the pose is in model space: where the instance stands does
    // not enter). Nothing before Init.
    void BakeStaticPose();
    void SetBoundsScale(float scale);

    MotionController* GetMotionController() { return m_controller ? &*m_controller : nullptr; }
    PlayList* GetPlayList() { return m_playList ? &*m_playList : nullptr; }
    PoseEvaluator* GetPoseEvaluator() { return m_evaluator ? &*m_evaluator : nullptr; }
    ra::EventSink* GetEventSink() { return m_sink.get(); }

    // The current model-space transform of a marker (its local transform
    // under its bone) or a bone (markers first, then bones); the index must
    // be below markers plus bones. A frame without a bone leaves out as it
    // is for a bone and sets the marker's own transform for a marker.
    void TransformByBone(int32_t frame, Math::Matrix43f& out) const;
    int32_t GetMeshCount() const;
    // The flags byte of the slice's mesh; 0 for a slice without a mesh.
    uint8_t GetMeshFlags(int32_t slice) const;
    // The slice's bound volume in world space: under its bone (inverse bind
    // then the pose's transform) when linked to one, then the world
    // transform. False for a slice without a mesh, or one the pose hides
    // when only visible slices count.
    bool GetMeshBounds(int32_t slice, BoundVolume& out, const Math::Matrix43f& world, bool visibleOnly) const;

    // The embedded pose, made for the model's materials, slices and bones.
    void ResetPose(int32_t materialCount, int32_t sliceCount, int32_t boneCount);
    AnimPose* GetPose() { return m_pose ? &*m_pose : nullptr; }
    const AnimPose* GetPose() const { return m_pose ? &*m_pose : nullptr; }

    // LightManager::kInvalidId when the instance has no receiver. A
    // receiver handed over is the instance's: it is removed at Clear.
    uint32_t GetLightReceiver() const { return m_lightReceiver; }
    void SetLightReceiver(uint32_t receiver) { m_lightReceiver = receiver; }

    // The lit flag: the instance is visible this frame. Also the light
    // receiver's active flag, so only lit instances get lights.
    void SetLightLevel(bool lit);
    bool GetLightLevel() const { return m_active; }
    // Set by the entity animators: shows the casters whatever the pose says.
    void SetForceShadows(bool force) { m_displayed = force; }
    bool GetForceShadows() const { return m_displayed; }
    // The shadow volumes' names for the two flags.
    bool IsActive() const { return GetLightLevel(); }
    void SetActive(bool active) { SetLightLevel(active); }
    bool IsDisplayed() const { return GetForceShadows(); }
    void SetDisplayed(bool displayed) { SetForceShadows(displayed); }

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

    // An optional part whose presence flag comes before it: std::optional
    // keeps its flag after the value, on the value's last cache line, and a
    // frame asks each of a battle's thousands of instances whether its parts
    // are there, which would bring in a line of each part that the frame
    // otherwise leaves alone. Neither copied nor moved.
    template <class T>
    class Part {
    public:
        Part() = default;
        ~Part() { reset(); }
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;

        template <class... Args>
        T& emplace(Args&&... args)
        {
            reset();
            T* const value = ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
            m_present = true;
            return *value;
        }
        // As std::optional does it: absent first, then the value goes.
        void reset()
        {
            if (!m_present) return;
            m_present = false;
            Value()->~T();
        }
        explicit operator bool() const { return m_present; }
        T& operator*() { return *Value(); }
        const T& operator*() const { return *Value(); }
        T* operator->() { return Value(); }
        const T* operator->() const { return Value(); }

    private:
        T* Value() { return std::launder(reinterpret_cast<T*>(m_storage)); }
        const T* Value() const { return std::launder(reinterpret_cast<const T*>(m_storage)); }

        bool m_present = false;
        alignas(T) unsigned char m_storage[sizeof(T)];
    };

    const RenderModel* m_model = nullptr; // not owned
    // Beside the model: a frame's update reads the receiver and the light
    // level of every instance.
    uint32_t m_lightReceiver = LightManager::kInvalidId;
    bool m_active = false;
    bool m_displayed = false;
    bool m_static = false;
    // The animation parts lie in the instance, in the order of a frame's
    // reads: the bounds read the evaluator and the play list, the update
    // all three and the pose, the notifications the controller and the
    // list. Held apart on the heap, each cost every walk over a battle's
    // thousands of instances a line of its own.
    Part<PoseEvaluator> m_evaluator;
    Part<PlayList> m_playList;
    Part<MotionController> m_controller;
    Part<AnimPose> m_pose;
    ShadowCasterNode* m_casterTree = nullptr; // owned
    const MeshGroup* m_shadowGroup = nullptr;
    std::unique_ptr<ra::EventSink> m_sink;
    RenderModelEventSink* m_modelSink = nullptr; // m_sink when it takes the event mode
    TriggerAnimEvent m_trigger{*this};
};
