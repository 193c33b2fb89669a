#pragma once
// Persistent bodies: the remains of dead entities that stay on the ground
// after their entity is gone, up to a limit set by the user's
// "persistent_bodies" level. One manager exists while a game runs: the
// game's rendering start-up step makes it (Create) and then applies the
// level from Local.ini (SetLevel); its unload deletes it (Destroy);
// Instance is null outside that span.
//
// Levels (any other value, 0 included, keeps no bodies):
//   level  limit  longest time out of view  keeps decals
//   1      100    160 s                     no
//   2      500    600 s                     yes
//   3      2000   never removed             yes
//
// This first version keeps the settings; bodies are snapshots of entity
// models, which the visuals do not draw yet. Main thread only.
#include <cstdint>

class Frustum;

class PersistentBodyManager {
public:
    // Makes the global manager (level 0). False (trace line) when one
    // exists already; that one is kept.
    static bool Create();
    // Deletes the global manager; nothing when there is none.
    static void Destroy();
    static PersistentBodyManager* Instance();

    PersistentBodyManager(const PersistentBodyManager&) = delete;
    PersistentBodyManager& operator=(const PersistentBodyManager&) = delete;

    // Once a frame (the bodies' pass): ages the bodies out of view and
    // finds those in it. No body is kept yet: the visuals hand over no dead
    // entity's model.
    void Update(const Frustum& frustum, float dt)
    {
        (void)frustum;
        (void)dt;
    }
    void Render() {}

    // Applies a level of the table above.
    void SetLevel(int32_t level);
    // The most bodies kept; 0 keeps none.
    uint32_t GetLimit() const { return m_limit; }
    // Seconds a body may stay out of view (the largest float: forever).
    float GetMaxHiddenTime() const { return m_maxHiddenTime; }
    bool GetKeepDecals() const { return m_keepDecals; }

private:
    PersistentBodyManager() = default;

    float m_maxHiddenTime = 0.0f;
    uint32_t m_limit = 0;
    bool m_keepDecals = false;
};
