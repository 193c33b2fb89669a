#pragma once
// The event sink of one terrain object (a crater, a burning wreck, an
// ambient effect): the events of its file run at the object's position,
// with no entity, markers or targets.
//
// RunEvent (OnEventAt) first asks the fog of war: an event that does not
// skip the view tests, on a terrain whose fog of war is on, does nothing
// where the rules' FogOfWarQuery says the object's spot is not visible (no
// query: no test). Then it starts at most one of each, in this order: a camera
// shake, a dynamic decal, a ground-hugging footfall effect, an effect and a
// sound. Every started effect, decal and lasting sound (one that loops for
// ever, or any under "sound_orphan") gets a control in the object's list:
// show and hide the effects, stop removes what was started, poll answers
// whether it still lives. Each field below keeps only the latest thing of
// its kind; an earlier one lives on under its own control.
//
// A decal's random offset ("decal_offset") moves the self transform for
// everything after it, in this event and later ones. Once an event asked
// for "fx_transform" "self_to_other", every later effect of the sink is
// turned from self to other.
//
// Preload (OnEvent) loads the plain "decal" texture and precaches the plain
// "fx" type and "sound" patch of an event at the program's detail level; a
// text built from a sink variable is not known yet and is skipped.
//
// Decals go to the decal store given with SetDynamicDecals, else the
// running game's render terrain's; the ground likewise, and the fog-of-war
// query given with SetFogOfWarQuery, else the rules' visual hook's (through
// SimVis). Warnings carry the code ART. Main thread only.
#include "Cross/RenderAnim/EventSink.h"
#include "Cross/RenderAnim/ModelEventServices.h"
#include "Engine/Sound/SoundTypes.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <cstdint>

class DynamicDecals;
class FogOfWarQuery;
class SimTerrain;
class SimVisTerrainAnimator;

class SimVisTerrainAnimatorEventSink : public ra::EventSink {
public:
    // Self at `from`, other at `to`, both unrotated.
    SimVisTerrainAnimatorEventSink(const Math::Vector3f& from, const Math::Vector3f& to);
    // Both ends at the transform.
    explicit SimVisTerrainAnimatorEventSink(const Math::Matrix43f& transform);
    ~SimVisTerrainAnimatorEventSink() override;

    // Preload.
    void OnEvent(EventTrigger& trigger, const char* text) override;
    // RunEvent; `forced` is not used.
    void OnEventAt(EventTrigger& trigger, CallbackList* callbacks, bool forced) override;
    // Nothing to clear.
    void Reset() override {}

    // Moves what the sink started (the latest effect, sound and decal); the
    // self transform stays.
    void SetTransform(const Math::Matrix43f& transform);

    void SetTerrainAnimator(SimVisTerrainAnimator* animator) { m_terrainAnimator = animator; }
    // Where decals and the ground are (not owned; null: the running game's).
    void SetDynamicDecals(DynamicDecals* decals) { m_decalStore = decals; }
    void SetGround(const SimTerrain* ground) { m_ground = ground; }
    // The fog of war's query, null for none (no test), in place of the
    // rules' (not owned).
    void SetFogOfWarQuery(const FogOfWarQuery* query)
    {
        m_fogOfWar = query;
        m_fogOfWarSet = true;
    }
    SimVisTerrainAnimator* GetTerrainAnimator() const { return m_terrainAnimator; }

    const Math::Matrix43f& GetSelfTransform() const { return m_self; }
    const Math::Matrix43f& GetOtherTransform() const { return m_other; }
    int32_t GetDecalId() const { return m_decalId; }
    ModelFXHandle GetEffect() const { return m_effect; }
    se::ChannelHandle GetSoundChannel() const { return m_channel; }
    int32_t GetTransformMode() const { return m_transformMode; }

private:
    DynamicDecals* Decals() const;
    const SimTerrain* Ground() const;
    const FogOfWarQuery* FogOfWar() const;
    // The fog-of-war step of RunEvent: true when the event must not run.
    bool IsHiddenByFogOfWar(const EventTrigger& trigger) const;
    void StartCameraShake(EventTrigger& trigger);
    void StartDecal(EventTrigger& trigger, CallbackList* callbacks);
    // Footfall: on the ground, creation value 2; else creation value 0 and
    // "fx_scale".
    void StartEffect(EventTrigger& trigger, CallbackList* callbacks, bool footfall);
    void StartSound(EventTrigger& trigger, CallbackList* callbacks);

    Math::Matrix43f m_self;
    Math::Matrix43f m_other;
    int32_t m_decalId = -1;
    ModelFXHandle m_effect;
    se::ChannelHandle m_channel = se::ChannelHandle::Invalid;
    int32_t m_transformMode = 0;
    SimVisTerrainAnimator* m_terrainAnimator = nullptr; // not owned
    DynamicDecals* m_decalStore = nullptr;
    const SimTerrain* m_ground = nullptr;
    const FogOfWarQuery* m_fogOfWar = nullptr; // not owned
    bool m_fogOfWarSet = false;
};
