#pragma once
// The model instance's event sink: what a model's animation events become.
//
// OnEvent (an event seen without a position) precaches: a stored, plain
// "fx" value has its effect type precached and a plain "sound" value its
// sound preloaded (a value built from a sink variable is not known yet).
//
// OnEventAt, when forced or in event mode 2, in this order:
//   effect  "fx" names a type; it is placed at the event's marker (below),
//           given to a RenderModelFXUpdate that moves it with its bone every
//           frame (deleted at once under "fx_orphan"), and, unless
//           "fx_motion_orphan", tied to the motion's callback list (show,
//           hide, stop: destroy; prune: when dead);
//   sound   "sound" is played in 3D at the placement, when "sound_percent"
//           (0..1; out of range warns) lets it; a sound that loops forever
//           follows its bone (unless "sound_orphan") and is always tied to
//           the callback list; another only under "sound_motion_cutoff";
//   shake   "cam_shake_duration", "_intensity", "_radius" and "_falloff"
//           all above 0 start a camera shake at the placement (or the
//           target's position under "cam_shake_target"); otherwise a
//           warning.
// Without a callback list the effect and sound simply are not tied to a
// motion (the event list's firing passes none).
//
// Placement: "marker" names a marker or bone ("random_set": one of the
// present "random_marker_0".."_9" at random); the placement is the
// marker's transform under its bone, after a random offset of up to
// "marker_variance_x/y/z" along each axis; a missing marker warns and
// gives the identity (the bone's own frame, no offset).
//
// The updaters that follow bones go to the instance's pose
// (AnimPose::AddEventUpdate), which runs them with the bone's transform
// every frame and deletes one that answers false (effect dead, sound done);
// without an instance or pose an updater is run once and dropped.
//
// Effects and the camera shake are reached through ModelEventServices.h,
// sounds through the sound manager; each may be absent (nothing spawns).
// The operations marked overridable are where the simulation visuals put
// the entity's world, target and visibility. Main thread only.
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Cross/RenderAnim/ModelEventServices.h"
#include "Engine/Sound/SoundTypes.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <memory>
#include <vector>

class RenderModelInstance;

class RenderModelFXUpdate : public AnimPose::EventUpdate {
public:
    enum Other : int32_t { Other_None = 0, Other_Self = 1, Other_Target = 2 };
    // 1..8 in the order of the "fx_transform" words.
    enum Mode : int32_t {
        Mode_None = 0,
        Mode_SelfToOther,
        Mode_OtherMarker,
        Mode_OtherToSelf,
        Mode_Between,
        Mode_IntersectSelf,
        Mode_IntersectSelfAway,
        Mode_IntersectOther,
        Mode_IntersectOtherAway,
    };

    // Moves the effect: marker x bone x world, then oriented by the mode
    // towards the other end; false when the effect is dead.
    bool Update(const Math::Matrix43f& bone) override;
    // Stores the instance, handle and placement, then reads "fx_other",
    // "fx_other_marker", "fx_transform", "fx_scale" and "fx_length".
    virtual void Init(RenderModelInstance* instance, EventTrigger& trigger, ModelFXHandle effect,
                      const Math::Matrix43f& marker);
    // Overridable: identity here.
    virtual Math::Matrix43f GetWorldTransform();
    // Identity moved 3 x entity size along z.
    virtual Math::Matrix43f GetTargetTransform();
    // The own instance for "self", else null.
    virtual RenderModelInstance* GetTargetInstance();
    // The smaller x / z half extent of the model's box.
    virtual float GetEntitySize();
    virtual float GetRadius() { return 1.0f; }
    virtual bool IsVisible() { return true; }
    virtual Math::Vector3f GetVelocity() { return {}; }

    RenderModelInstance* GetInstance() const { return m_instance; }
    ModelFXHandle GetEffect() const { return m_effect; }
    const Math::Matrix43f& GetMarkerTransform() const { return m_marker; }
    int32_t GetOther() const { return m_other; }
    int32_t GetTransformMode() const { return m_mode; }
    int32_t GetOtherMarker() const { return m_otherMarker; }
    bool GetLengthFollowsDistance() const { return m_lengthFollowsDistance; }

private:
    RenderModelInstance* m_instance = nullptr;
    ModelFXHandle m_effect;
    Math::Matrix43f m_marker;
    int32_t m_other = Other_None;
    int32_t m_mode = Mode_None;
    int32_t m_otherMarker = -1;
    bool m_lengthFollowsDistance = false;
};

class RenderModelSoundUpdate : public AnimPose::EventUpdate {
public:
    // Done channel: false. Inaudible: stops the channel; true. Else moves
    // the channel (or starts it anew after it was stopped); true.
    bool Update(const Math::Matrix43f& bone) override;
    virtual void Init(RenderModelInstance* instance, EventTrigger& trigger, const se::SoundPatchRef& sound,
                      se::ChannelHandle channel, const Math::Matrix43f& marker);
    virtual Math::Matrix43f GetWorldTransform() { return Math::Matrix43f(); }
    virtual bool IsAudible() { return true; }

    se::ChannelHandle GetChannel() const { return m_channel; }

private:
    RenderModelInstance* m_instance = nullptr;
    se::SoundPatchRef m_sound;
    se::ChannelHandle m_channel = se::ChannelHandle::Invalid;
    Math::Vector3f m_local;
};

class RenderModelEventSink : public ra::EventSink {
public:
    explicit RenderModelEventSink(RenderModelInstance* instance = nullptr) : m_instance(instance) {}
    ~RenderModelEventSink() override;

    void OnEvent(EventTrigger& trigger, const char* text) override;
    void OnEventAt(EventTrigger& trigger, CallbackList* callbacks, bool forced) override;
    // Forgets the instance.
    void Reset() override { m_instance = nullptr; }

    virtual std::unique_ptr<RenderModelFXUpdate> CreateFXUpdate(const char* targetGroupName);
    virtual std::unique_ptr<RenderModelSoundUpdate> CreateSoundUpdate();
    // Overridable: model space to world (unchanged here).
    virtual void TransformToWorld(Math::Vector3f& position) { (void)position; }
    virtual void GetTargetPosition(Math::Vector3f& position, const char* targetGroupName)
    {
        (void)position;
        (void)targetGroupName;
    }

    int32_t GetEventMode() const { return m_eventMode; }
    void SetEventMode(int32_t mode) { m_eventMode = mode; }
    RenderModelInstance* GetInstance() const { return m_instance; }
    void SetInstance(RenderModelInstance* instance) { m_instance = instance; }

    // Where an event sits on the instance's model.
    struct Placement {
        Math::Matrix43f transform; // relative to the bone
        int32_t bone = -1;
        Math::Matrix43f boneTransform; // the pose's, identity without a bone
    };
    // `kind` names the event's kind in the warnings ("footfall " for a
    // footfall effect's marker).
    Placement ResolveEventPlacement(EventTrigger& trigger, const char* kind = "") const;

private:
    void SpawnEffect(EventTrigger& trigger, CallbackList* callbacks);
    void PlaySound(EventTrigger& trigger, CallbackList* callbacks);
    void StartShake(EventTrigger& trigger);
    void KeepUpdate(int32_t bone, std::unique_ptr<AnimPose::EventUpdate> update);

    int32_t m_eventMode = 2;
    RenderModelInstance* m_instance = nullptr;
};
