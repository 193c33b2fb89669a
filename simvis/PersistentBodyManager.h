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
// A body is a frozen copy of the dead entity's look: its model (a counted
// reference), pose, render transform and world box, taken when the entity
// falls (AddBody). Bodies are purely visual: the simulation knows nothing
// of them. The list is oldest first until removals reorder it: a removal
// moves the last body into the freed slot. At the limit a new body evicts
// the first one. Main thread only.
#include "simvis/GhostManager.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class AnimPose;
class DynamicDecals;
class Entity;
class Frustum;
class ShaderImp;
class SimVisPlayerRelations;
class Terrain;
class World;
namespace Inv {
class Resource;
}

class PersistentBody {
public:
    virtual ~PersistentBody();
    PersistentBody(const PersistentBody&) = delete;
    PersistentBody& operator=(const PersistentBody&) = delete;

    const void* GetBlueprint() const { return m_blueprint; }
    int32_t GetTeamColour() const { return m_look.teamColour; }
    Inv::Resource* GetModel() const { return m_look.model; }
    const Math::Matrix43f& GetTransform() const { return m_look.transform; }
    const MathPrim::OBBf& GetBox() const { return m_look.box; }
    const AnimPose* GetPose() const { return m_look.pose.get(); }
    bool IsInView() const { return m_inView; }
    float GetHiddenTime() const { return m_hiddenTime; }
    float GetAge() const { return m_age; }
    const std::vector<int32_t>& GetDecals() const { return m_decals; }

private:
    friend class PersistentBodyManager;
    PersistentBody() = default;

    const void* m_blueprint = nullptr;
    FrozenLook m_look;
    bool m_inView = false;
    float m_hiddenTime = 0.0f;
    float m_age = 0.0f;
    std::vector<int32_t> m_decals; // ids in the decal store below
    DynamicDecals* m_decalStore = nullptr;
};

class PersistentBodyManager {
public:
    // Makes the global manager (level 0). False (trace line) when one
    // exists already; that one is kept.
    static bool Create();
    // Deletes the global manager; nothing when there is none.
    static void Destroy();
    static PersistentBodyManager* Instance();

    ~PersistentBodyManager();
    PersistentBodyManager(const PersistentBodyManager&) = delete;
    PersistentBodyManager& operator=(const PersistentBodyManager&) = delete;

    // Applies a level of the table above and trims the bodies to its limit.
    void SetLevel(int32_t level);
    // The most bodies kept; 0 keeps none.
    uint32_t GetLimit() const { return m_limit; }
    // Seconds a body may stay out of view (the largest float: forever).
    float GetMaxHiddenTime() const { return m_maxHiddenTime; }
    bool GetKeepDecals() const { return m_keepDecals; }
    // Whether an entity that keeps its body leaves its decals to the body.
    bool KeepsBodies() const { return m_limit > 0 && m_keepDecals; }

    // Keeps a body of the entity's animator (a simulation-visuals animator
    // with a model; anything else leaves none). At the limit the first
    // (oldest) body goes first; with limit 0 none is kept. `flag` has no
    // effect. The body returned is the manager's (null: none kept).
    PersistentBody* AddBody(const Entity& entity, bool flag);
    // Removes the body from the list (the last entry takes its place) and
    // deletes it. A body that is not in the list is not the manager's to
    // delete: it is left alone (trace line), as is null ("PERSISTENT BODY
    // -- Invalid Body Pointer").
    void RemoveBody(PersistentBody* body);
    // Stores the limit and removes bodies until the count fits: out-of-view
    // ones first (each time the first from the front), then from the front.
    void Trim(uint32_t limit);
    // Deletes every body.
    void Clear();

    // Once a frame (the bodies' pass): ages the bodies, removes those out
    // of view for longer than the maximum, and finds those in view.
    void Update(const Frustum& frustum, float dt);
    // Draws the bodies the last update found, lit by the terrain's sun
    // (none: the device's lights as they are), each in the team-colour
    // variant the relations find for its number in the world (no
    // relations: the plain variant).
    void Render(const Terrain* terrain = nullptr, const SimVisPlayerRelations* relations = nullptr,
                const World* world = nullptr);
    // The colour a body of that age is tinted with under the terrain's body
    // tint: from white halfway to the colour over the duration, then
    // halfway; halfway at once for a duration of 0 or less.
    static uint32_t BodyTintColour(uint32_t colour, float duration, float age);

    const std::vector<PersistentBody*>& GetBodies() const { return m_bodies; }
    const std::vector<PersistentBody*>& GetVisibleBodies() const { return m_visible; }

private:
    PersistentBodyManager();
    // Removes the body at the index (the last one takes its place).
    void RemoveAt(size_t index);
    // Tints every material of the look's model, noting how each was.
    void TintMaterials(const FrozenLook& look, uint32_t tint);
    // Puts the noted materials back as they were.
    void RestoreMaterials();

    // A material's settings the tint changes.
    struct SavedMaterial {
        ShaderImp* material;
        int32_t blendSource, blendDestination;
        uint32_t colour0;
        int32_t mode0;
        uint32_t colour4;
    };

    std::vector<PersistentBody*> m_bodies;  // owned
    std::vector<PersistentBody*> m_visible; // rebuilt every update
    float m_maxHiddenTime = 0.0f;
    uint32_t m_limit = 0;
    bool m_keepDecals = false;
    std::vector<SavedMaterial> m_savedMaterials; // during one body's draw
};
