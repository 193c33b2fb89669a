#pragma once
// The visual side of one entity as the simulation sees it. The program
// implements it (the simulation visuals' animator) and hands it to the
// entity (Entity::SetAnimator), which owns it and deletes it through the
// virtual destructor; the world calls UpdateTransform once every tick after
// moving its entities. Nothing an animator computes flows back into the
// simulation.
//
// The order of the operations is part of the interface: new operations are
// added after the existing ones. Every operation does nothing here, so an
// implementation overrides only what it shows.
#include <cstdint>

class Entity;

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

private:
    Entity& m_entity;
    uint8_t m_creationMark = 0;
    const char* m_pushFile = nullptr;
    int m_pushLine = 0;
};
