#pragma once
// The event sink of an entity's model instance: what the animation events
// of a simulated entity do beyond the model's own effects and sounds
// (RenderModelEventSink.h), which need the entity or the world.
//
// OnEventAt, with m the sink's event mode (2 drawn, 1 hidden, 0 not drawn):
//   forced or m = 2  decal      "decal" names a dynamic decal laid under the
//                               entity (or a marker of it, or the target
//                               under "decal_use_target"): size, rotation,
//                               random offset, lifetime ("parent" lives
//                               with the entity, "persistent" for ever when
//                               the decals allow one more), start delay,
//                               fades and scales;
//   forced or m != 0 attach     "attach_our_marker": the linked entity is
//                               carried on our marker;
//                    detach     "detach_from_target": the carried entity is
//                               left where it is ("current_position") or
//                               thrown along a marker;
//   forced or m = 2  footfall   "footfall_fx" on the ground under the
//                               entity (tracked under "footfall_fx_other",
//                               "_transform" or "_motion_align");
//                    fades      "entity_sink_into_ground", "entity_fade_in",
//                               "entity_fade_out";
//                    weather    "fx_weather" at the camera;
//   then the model sink's effect, sound and camera shake.
// A hidden entity thus still attaches and detaches; one not drawn runs
// only the model sink (which itself needs m = 2 or force).
//
// OnEvent (a game loading its models) precaches the decal texture and the
// "footfall_fx" and "fx_weather" effect types of an event at the program's
// detail level, then what the model sink precaches. A sink without an
// entity does only that.
//
// The effects and sounds that follow an entity are EntityFXUpdate,
// RenderModelFootFallFxUpdate and EntitySoundUpdate, from the pool
// "EntityEventUpdate". They live in the pose of the entity's own model
// instance, so they never outlive the source animator. A target entity is
// held by its animator's handle, looked up at every use: an effect aimed at
// a target that dies goes on to where the target was last seen, and a
// decal under a target that is gone lies where the target was named.
//
// Fades: an entity that is to keep its body, lying on the ground at the
// end of its death, leaves a persistent body (once: the animator knows)
// and vanishes instead of sinking and fading.
//
// Decals go to the animator's decal store when it has one, else to the
// running game's render terrain; the ground is the animator's terrain,
// else the game's. Main thread only.
#include "Cross/RenderAnim/RenderModelEventSink.h"
#include "Engine/Util/Dictionary.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class DynamicDecals;
class Entity;
class SimTerrain;
class SimVisAnimator;

// Memory of the event updates' pool.
void* EventUpdateAlloc(size_t size);
void EventUpdateFree(void* memory, size_t size);

class EntityFXUpdate : public RenderModelFXUpdate {
public:
    static void* operator new(size_t size) { return EventUpdateAlloc(size); }
    static void operator delete(void* memory, size_t size) { EventUpdateFree(memory, size); }

    // Placement modes (footfall effects).
    enum Placement : int32_t { Placement_None = 0, Placement_Parent = 1, Placement_Marker = 2 };

    // `source` may be null (the update then ends at once); a null or empty
    // name: the source's first target. The target entity is the one that
    // target names now (none when it names the source itself).
    EntityFXUpdate(SimVisAnimator* source, const char* targetGroupName);

    // False without a source; else the target position is refreshed and the
    // effect moved.
    bool Update(const Math::Matrix43f& bone) override;
    Math::Matrix43f GetWorldTransform() override;
    Math::Matrix43f GetTargetTransform() override;
    RenderModelInstance* GetTargetInstance() override;
    // Shown, and carried along at the source's velocity, while the source
    // is on screen.
    bool IsVisible() override;
    Math::Vector3f GetVelocity() override;
    // The target entity's animator while it lives, else null.
    virtual SimVisAnimator* GetTargetAnimator() const;

    SimVisAnimator* GetSource() const { return m_source; }
    Dictionary::Key GetTargetKey() const { return m_targetKey; }
    const Math::Vector3f& GetTargetPosition() const { return m_targetPosition; }
    int32_t GetPlacementMode() const { return m_placement; }

protected:
    // The target position from the target entity's render position, while
    // there is one.
    void RefreshTarget();
    const char* TargetName() const { return m_targetName[0] ? m_targetName : nullptr; }

    SimVisAnimator* m_source = nullptr;
    Dictionary::Key m_targetKey;
    char m_targetName[64] = {};
    Math::Vector3f m_targetPosition;
    int32_t m_placement = Placement_None;
    std::weak_ptr<SimVisAnimator* const> m_target;
};

// A footfall effect that follows a bone of the entity and keeps to the
// ground. Its target is the source's target of the name as it is now,
// else the one the effect was started at.
class RenderModelFootFallFxUpdate final : public EntityFXUpdate {
public:
    enum Mode : int32_t {
        Mode_None = 0,
        Mode_SelfToOther = 1,
        Mode_OtherMarker = 2,
        Mode_OtherToSelf = 3,
        Mode_Between = 4,
    };

    using EntityFXUpdate::EntityFXUpdate;

    bool Update(const Math::Matrix43f& bone) override;
    SimVisAnimator* GetTargetAnimator() const override;
    // Reads "footfall_fx_other", "footfall_fx_transform" and
    // "footfall_fx_motion_align" (warning once for a word it does not know).
    void Init(RenderModelInstance* instance, EventTrigger& trigger, ModelFXHandle effect,
              const Math::Matrix43f& marker) override;

    int32_t GetFootfallOther() const { return m_footOther; }
    int32_t GetFootfallMode() const { return m_footMode; }

private:
    int32_t m_footOther = Other_None;
    int32_t m_footMode = Mode_None;
    int32_t m_boneIndex = -1;
    Math::Matrix43f m_local;
};

class EntitySoundUpdate final : public RenderModelSoundUpdate {
public:
    static void* operator new(size_t size) { return EventUpdateAlloc(size); }
    static void operator delete(void* memory, size_t size) { EventUpdateFree(memory, size); }

    explicit EntitySoundUpdate(SimVisAnimator* source) : m_source(source) {}

    bool Update(const Math::Matrix43f& bone) override;
    Math::Matrix43f GetWorldTransform() override;
    // Heard while the source is on screen.
    bool IsAudible() override;

private:
    SimVisAnimator* m_source = nullptr;
};

class SimVisAnimatorEventSink : public RenderModelEventSink {
public:
    // Null entity: the precache sink.
    explicit SimVisAnimatorEventSink(Entity* entity, RenderModelInstance* instance = nullptr)
        : RenderModelEventSink(instance), m_entity(entity)
    {}
    ~SimVisAnimatorEventSink() override;

    void OnEvent(EventTrigger& trigger, const char* text) override;
    void OnEventAt(EventTrigger& trigger, CallbackList* callbacks, bool forced) override;
    // The model sink's reset; then the entity is forgotten.
    void Reset() override;

    std::unique_ptr<RenderModelFXUpdate> CreateFXUpdate(const char* targetGroupName) override;
    std::unique_ptr<RenderModelSoundUpdate> CreateSoundUpdate() override;
    void TransformToWorld(Math::Vector3f& position) override;
    void GetTargetPosition(Math::Vector3f& position, const char* targetGroupName) override;

    Entity* GetEntity() const { return m_entity; }
    // The entity's animator; null without an entity or before the entity
    // carries it.
    SimVisAnimator* GetAnimator() const;

    // Where the decals and the ground are, for this sink's animator.
    static DynamicDecals* DecalsFor(const SimVisAnimator* animator);
    static const SimTerrain* GroundFor(const SimVisAnimator* animator);
    // y on the ground at (x, z): the terrain, or 0.01 above water that is
    // higher; unchanged without a terrain.
    static void PlaceOnGround(const SimTerrain* ground, Math::Vector3f& position);
    // An effect's control: show and hide it, stop destroys it (false),
    // poll answers whether it lives; anything else true.
    static bool EffectControl(ModelFXHandle handle, int32_t code);
    // The text is the word, in any case.
    static bool WordIs(const std::string& text, const char* word);

private:
    void StartDecal(EventTrigger& trigger);
    void Attach(EventTrigger& trigger);
    void Detach(EventTrigger& trigger);
    void StartFootfall(EventTrigger& trigger, CallbackList* callbacks);
    void StartFades(EventTrigger& trigger);
    void StartWeather(EventTrigger& trigger, CallbackList* callbacks);
    // "physics_recoil" at its marker and "physics_impact" from its target,
    // on the animator's vehicle physics (nothing without one).
    void StartVehicleForces(EventTrigger& trigger);
    // The body hand-over of a fade: true when the animator has left a body
    // (and so shows nothing).
    bool LeaveBodyOnFade(SimVisAnimator& animator);

    Entity* m_entity = nullptr;
};
