#pragma once
// The visual animator of one entity: what the simulation visuals draw and
// animate for it, and what the simulation drives through EntityAnimator.
// The entity carries it (Entity::SetAnimator) and deletes it; the visuals'
// scene-graph node only refers to it, and an animator that is deleted
// takes its node out of the visuals first.
//
// Its memory comes from the animators' pool "SimVisAnimatorMem"; `new` and
// `delete` of the class go through SimVisAnimatorAlloc and
// SimVisAnimatorFree, so deleting it through EntityAnimator releases it to
// the pool and a constructor that throws returns the memory at once.
//
// Model: an animator whose visual has a render model embeds an instance of
// it. A model without actions plays its only motion (or else its only
// anim); the simulation's action calls reach the instance's action stack
// by action name, and every tick (UpdateTransform) advances the instance by
// one tick, firing the motions' events.
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Util/BoundVolume.h"
#include "math/MathPrim.h"
#include "math/Matrix43f.h"

#include <cstddef>
#include <cstdint>

class ActionSlot;
class AnimatorBlueprint;
class Entity;

// Memory of the animators' pool.
void* SimVisAnimatorAlloc(size_t size);
void SimVisAnimatorFree(void* memory, size_t size);

class SimVisAnimator : public EntityAnimator {
public:
    static void* operator new(size_t size) { return SimVisAnimatorAlloc(size); }
    static void operator delete(void* memory, size_t size) { SimVisAnimatorFree(memory, size); }

    // `visual` is the entity blueprint's animator blueprint, or null for an
    // entity without a visual. Sets the creation mark.
    SimVisAnimator(Entity& entity, const AnimatorBlueprint* visual);
    ~SimVisAnimator() override;

    const AnimatorBlueprint* GetVisual() const { return m_visual; }

    // The simulation's tick, the time one UpdateTransform advances by.
    static constexpr float kTickSeconds = 0.125f;
    void UpdateTransform() override;
    void AddAction(const char* name) override;
    void PushAction(const char* name) override;
    void PopAction(const char* name) override;
    void SetMotion(const char* name) override;
    void ClearMotion(const char* name) override;
    // The instance of the visual's model; no model before Init (none for an
    // animator without a visual model).
    RenderModelInstance& GetModelInstance() { return m_instance; }

    // A static animator does not move: it is filed once and not updated.
    void SetStatic(bool isStatic) { m_static = isStatic; }
    bool IsStatic() const { return m_static; }

    // The animator this one's entity fights hand to hand, null when not
    // fighting (SimVisEntityMelee sets it). Not owned: the simulation ends
    // the fight before either entity goes.
    SimVisAnimator* GetMeleeOpponent() const { return m_meleeOpponent; }
    void SetMeleeOpponent(SimVisAnimator* opponent) { m_meleeOpponent = opponent; }
    // Exchanges this entity won since it last lost one (reset when a fight
    // begins).
    int GetMeleeWinsInARow() const { return m_meleeWinsInARow; }
    void SetMeleeWinsInARow(int wins) { m_meleeWinsInARow = wins; }

    // The visual's flag word (VisualFlags of Simulation/EntityPicking.h:
    // selected, hovered, dropped from the selection).
    uint32_t GetVisualFlags() const { return m_visualFlags; }
    void ChangeVisualFlags(uint32_t set, uint32_t clear) { m_visualFlags = (m_visualFlags | set) & ~clear; }

    // --- Called by the SimVis frame update and its scene graph. First
    // versions: the animator keeps no tick history, off-screen time or
    // events of its own yet, so these follow the entity's transform.
    static constexpr uint32_t kFlagAlwaysVisible = 0x100000;
    static constexpr uint32_t kFlagDrawnThisFrame = 0x200000;
    static constexpr uint32_t kFlagHidden = 0x800000;
    static constexpr uint32_t kFlagInView = 0x10000;
    static constexpr uint32_t kFlagUnselectable = 0x8000000;
    bool IsHidden() const { return (m_visualFlags & kFlagHidden) != 0; }
    void ApplyPendingUnhide() {}
    void AccumulateOffscreenTime(float dt) { (void)dt; }
    void SetInView(bool inView) { ChangeVisualFlags(inView ? kFlagInView : 0, inView ? 0 : kFlagInView); }
    void SetEventsActive(bool on) { (void)on; }
    // Marks the render transform valid for this frame.
    void CatchUp() { ChangeVisualFlags(kFlagDrawnThisFrame, 0); }
    void FrameUpdate(float dt, float tickRate, float t, float previousT)
    {
        (void)dt, (void)tickRate, (void)t, (void)previousT;
    }
    void StartDefaultAction() {}
    void ResetMotions() {}
    void FlushMotionNotifications() { m_instance.FlushMotionNotifications(); }
    bool OverrideAllowsControl() const { return true; }
    int GetCinematicModeCount() const { return m_cinematicModeCount; }
    void SetCinematicModeCount(int count) { m_cinematicModeCount = count; }
    void SetBoundsPadB(float pad) { m_boundsPadB = pad; }
    // The transforms of the latest tick, the one before and the one before
    // that: all the entity's own until the animator keeps its tick history.
    Math::Matrix43f GetCurrentTransform() const { return EntityMatrix(); }
    Math::Matrix43f GetPreviousTransform() const { return EntityMatrix(); }
    Math::Matrix43f GetOlderTransform() const { return EntityMatrix(); }
    void SetRenderTransform(const Math::Matrix43f& transform)
    {
        m_renderTransform = transform;
        m_renderTransformSet = true;
    }
    // The render transform while drawn this frame (once one was set), else
    // the latest tick's.
    Math::Matrix43f GetRenderTransform() const
    {
        const bool drawn = (m_visualFlags & kFlagDrawnThisFrame) != 0;
        return drawn && m_renderTransformSet ? m_renderTransform : GetCurrentTransform();
    }
    // A unit box standing on the entity's position, widened horizontally by
    // the bounds pad, until the animator measures its model.
    MathPrim::AABBf GetWorldBox() const
    {
        const Math::Vector3f p = GetCurrentTransform().GetTranslation();
        const float pad = 0.5f + (m_boundsPadB > 0.0f ? m_boundsPadB : 0.0f);
        return {{p.x - pad, p.y, p.z - pad}, {p.x + pad, p.y + 1.0f, p.z + pad}};
    }
    // The model's bound volume under the render transform; the world box
    // until the animator measures its model.
    BoundVolume GetWorldBoundVolume() const
    {
        const MathPrim::AABBf box = GetWorldBox();
        BoundVolume volume;
        const Math::Vector3f centre = box.Centre(), half = box.HalfExtents();
        const float c[3] = {centre.x, centre.y, centre.z}, e[3] = {half.x, half.y, half.z};
        for (int i = 0; i < 3; ++i) {
            volume.boxCentre[i] = volume.sphereCentre[i] = c[i];
            volume.boxExtents[i] = e[i];
        }
        volume.sphereRadius = half.Length();
        volume.flags = BoundVolume::kHasVolume;
        return volume;
    }

private:
    // The model's action of that name; null when none (or no model).
    const ActionSlot* FindAction(const char* name) const;

    const AnimatorBlueprint* m_visual;
    RenderModelInstance m_instance;
    uint32_t m_visualFlags = 0;
    bool m_static = false;
    SimVisAnimator* m_meleeOpponent = nullptr;
    int m_meleeWinsInARow = 0;
    // SimVis frame calls (see above).
    Math::Matrix43f EntityMatrix() const
    {
        const Entity::Transform& t = GetEntity().GetTransform();
        Math::Matrix43f m;
        for (int i = 0; i < 12; ++i) m.m[i / 3][i % 3] = t[static_cast<size_t>(i)];
        return m;
    }
    Math::Matrix43f m_renderTransform;
    bool m_renderTransformSet = false;
    float m_boundsPadB = 0.0f;
    int m_cinematicModeCount = 0;
};
