#pragma once
// The visual side of one entity as the simulation sees it. The program
// implements it (the simulation visuals' animator) and hands it to the
// entity (Entity::SetAnimator), which owns it and deletes it through the
// virtual destructor; the world calls UpdateTransform once every tick after
// moving its entities and drives the entity's animation through the action,
// motion and variable operations. Nothing an animator computes flows back
// into the simulation.
//
// The order of the operations is part of the interface: new operations are
// added after the existing ones. Every operation does nothing here (and
// answers -1, 0 or false), so an implementation overrides only what it
// shows. Index operations ignore -1; other indices must be ones the
// animator handed out.
#include "Engine/Sim/EntityTransformOverride.h"
#include "Engine/Util/Dictionary.h"

#include <cstdint>
#include <memory>

class Entity;
namespace Math {
struct Vector3f;
}

class EntityAnimator {
public:
    // The entity must outlive the animator (it owns it).
    explicit EntityAnimator(Entity& entity) : m_entity(entity) {}
    virtual ~EntityAnimator() = default;
    EntityAnimator(const EntityAnimator&) = delete;
    EntityAnimator& operator=(const EntityAnimator&) = delete;

    // Takes the entity's transform as the current one, with no movement
    // between ticks.
    virtual void ResetTransform() {}
    // Once per simulation tick, after the world moved the entity.
    virtual void UpdateTransform() {}
    virtual void DropOffscreenTime() {}
    virtual void SetKeepBodyOnFadeOut(bool keep) { (void)keep; }
    // Animation actions and motions by name.
    virtual void AddAction(const char* name) { (void)name; }
    virtual void PushAction(const char* name) { (void)name; }
    virtual void PopAction(const char* name) { (void)name; }
    virtual void SetMotion(const char* name) { (void)name; }
    // Null clears every motion.
    virtual void ClearMotion(const char* name) { (void)name; }
    // Animator variables: an index by name (added when absent; -1 for a
    // null or empty name), then set by index.
    virtual int32_t GetFloatVariable(const char* name) { return (void)name, -1; }
    virtual int32_t GetBoolVariable(const char* name) { return (void)name, -1; }
    virtual int32_t GetStringVariable(const char* name) { return (void)name, -1; }
    virtual void SetFloatVariable(int32_t index, float value) { (void)index, (void)value; }
    // Moves the variable to the value over the next tick; a wrap range
    // above 0 takes the short way round a circle of that length.
    virtual void BlendFloatVariable(int32_t index, float value, float wrapRange)
    {
        (void)index, (void)value, (void)wrapRange;
    }
    virtual void SetBoolVariable(int32_t index, bool value) { (void)index, (void)value; }
    virtual void SetStringVariable(int32_t index, const char* name) { (void)index, (void)name; }
    virtual void SetMeleeHealth(float health) { (void)health; }
    virtual void SetVisibleFlag(bool visible) { (void)visible; }
    virtual void SetSelectionVisual(int32_t kind, const char* baseName) { (void)kind, (void)baseName; }
    virtual void SetBoundsPadA(float pad) { (void)pad; }
    virtual void SetBoundsPadB(float pad) { (void)pad; }
    // Animation events: one-shot, and persistent ones known by an id (0:
    // none started).
    virtual void TriggerEvent(const char* name, const char* parameter) { (void)name, (void)parameter; }
    virtual int32_t StartEvent(const char* name) { return (void)name, 0; }
    virtual int32_t StartEventOnce(const char* name, int32_t id) { return (void)name, (void)id, 0; }
    virtual void StopEvent(int32_t id) { (void)id; }
    virtual void ShowEvent(int32_t id, bool show) { (void)id, (void)show; }
    // Named targets that effects aim at.
    virtual int32_t GetTargetIndex(const char* name) { return (void)name, -1; }
    virtual void SetTargetPosition(int32_t index, const Math::Vector3f& position) { (void)index, (void)position; }
    virtual void SetTargetEntity(int32_t index, const Entity* entity) { (void)index, (void)entity; }
    virtual void SetTargetOffset(int32_t index, const Math::Vector3f& offset) { (void)index, (void)offset; }
    virtual void SetTargetWeight(int32_t index, float weight) { (void)index, (void)weight; }
    virtual Dictionary::Key MakeNameKey(const char* name) { return KeyFromName(name); }
    virtual void SetEventParameter(Dictionary::Key key, const char* text) { (void)key, (void)text; }
    // Decorators (bars and badges over the entity), by index (-1: none).
    virtual int32_t CreateDecorator(int32_t kind, float heightOffset, int32_t index)
    {
        return (void)kind, (void)heightOffset, (void)index, -1;
    }
    virtual void SetDecoratorValue(int32_t index, float value) { (void)index, (void)value; }
    virtual void SetDecoratorRange(int32_t index, float low, float high) { (void)index, (void)low, (void)high; }
    virtual void SetDecoratorStyle(int32_t index, int32_t style) { (void)index, (void)style; }
    virtual void SetShowHotkeyGroups(bool show) { (void)show; }
    virtual void SetOccludee(bool occludee) { (void)occludee; }
    virtual void SetExtraInt(int32_t value) { (void)value; }
    virtual void SetOpacityPair(float a, float b) { (void)a, (void)b; }
    virtual void SetOpacity(float opacity) { (void)opacity; }
    virtual void ShowPopup(int32_t value) { (void)value; }
    // Installs the override in place of the one installed (none removes
    // it); `perFrame` steps it every frame rather than every tick.
    virtual void SetTransformOverride(std::unique_ptr<EntityTransformOverride> override, bool perFrame);
    virtual bool OverrideAllowsControl() { return true; }
    virtual void EnablePhysics(bool enable) { (void)enable; }
    virtual bool IsPhysicsEnabled() { return false; }
    virtual void SetStoredPair(bool flag, float value) { (void)flag, (void)value; }
    virtual float GetStoredFloat() { return 0.0f; }
    virtual bool GetStoredFlag() { return false; }
    virtual void EnableInfantrySway(bool enable) { (void)enable; }
    virtual void SetUnselectable(bool unselectable) { (void)unselectable; }
    virtual void SetStoredInt(int32_t value) { (void)value; }
    virtual int32_t GetStoredInt() { return 0; }
    // Holds a copy of the other animator's current pose (null: nothing).
    virtual void FreezePoseFrom(EntityAnimator* other) { (void)other; }
    // ARGB colours: c1..c2 pulse for the owner, c3..c4 for other players.
    virtual void SetPlayerTint(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float period)
    {
        (void)c1, (void)c2, (void)c3, (void)c4, (void)period;
    }
    virtual void SetHidden(bool hidden) { (void)hidden; }
    virtual void AttachToEntity(const Entity* entity) { (void)entity; }
    virtual void DetachFromEntity() {}
    // keep false: the entity is shown at its new place with no movement
    // from the old one.
    virtual void Teleport(bool keep) { (void)keep; }
    virtual void FadeOut(float seconds) { (void)seconds; }
    virtual void FadeIn(float seconds) { (void)seconds; }
    // The entity was struck down and goes at once: the visual side may keep
    // its remains. Called by the world just before the entity is destroyed.
    virtual void LeaveBody() {}

    // Pushes the action on the animator, noting where the push came from
    // (the origin a later failing pop names). Nothing for a null animator
    // or name.
    static void PushAction(EntityAnimator* animator, const char* name, const char* file, int line);

    Entity& GetEntity() const { return m_entity; }
    // Set to 1 by an animator once constructed; the visuals read and clear
    // it on its first shadow update.
    uint8_t GetCreationMark() const { return m_creationMark; }
    void SetCreationMark(uint8_t mark) { m_creationMark = mark; }
    // Where the last action push came from (the static PushAction).
    const char* GetLastPushFile() const { return m_pushFile; }
    int GetLastPushLine() const { return m_pushLine; }
    // How many "sp_talk" actions the in-game overlay pushed on the animator
    // and has not popped yet (a speaker's line of speech).
    int32_t GetTalkCount() const { return m_talkCount; }
    void SetTalkCount(int32_t count) { m_talkCount = count; }
    // Where, from the animator's start, lie the bytes that the world's
    // tick walk over thousands of entities reads (UpdateTransform), which
    // it asks the processor to load ahead of their use: the kind that says
    // so names them, the base alone otherwise. In the object's first cache
    // line, beside the vtable pointer. Only a hint.
    uint32_t GetTickBytesOffset() const { return m_tickBytesOffset; }
    uint32_t GetTickBytes() const { return m_tickBytes; }

protected:
    void SetTickBytes(uint32_t offset, uint32_t bytes)
    {
        m_tickBytesOffset = offset;
        m_tickBytes = bytes;
    }

private:
    Entity& m_entity;
    uint8_t m_creationMark = 0;
    uint32_t m_tickBytesOffset = 0;
    uint32_t m_tickBytes = sizeof(EntityAnimator);
    const char* m_pushFile = nullptr;
    int m_pushLine = 0;
    int32_t m_talkCount = 0; // fills the padding after m_pushLine
};
