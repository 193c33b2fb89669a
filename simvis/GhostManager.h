#pragma once
// The fog-of-war ghosts: what a player last saw of an enemy structure or
// unit under the fog, drawn as it was. One manager exists while a game
// runs: the game's rendering start-up step makes it (Create) and its unload
// deletes it (Destroy); everything else reaches it through Instance, which
// is null outside that span.
//
// The simulation drives the ghosts through GhostInterface: CreateGhost
// snapshots the entity's animator (model, pose, transform, box), which is
// drawn only once the simulation shows it (UpdateGhost); showing a ghost
// that was hidden takes a fresh snapshot, showing one already shown keeps
// the old one. DestroyGhost only queues the ghost: it stays listed and
// drawn until the next Update, which deletes it (the last ghost takes its
// slot). A ghost queued twice (two copies of one handle) is deleted once.
//
// State bits read here: 0x1 GetEntity may give the entity, 0x8 the ghost
// stays unseen until it has been hidden once, 0x40 the minimap uses the
// ghost's own colour. Main thread only.
#include "Engine/Sim/GhostInterface.h"
#include "Simulation/EntityPicking.h"
#include "math/Matrix43f.h"
#include "math/MathPrim.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class AnimPose;
class Entity;
class EntityBlueprint;
class Frustum;
class Player;
class SimVisPlayerRelations;
class Terrain;
class World;
namespace Inv {
class Resource;
}

class SimVisAnimator;

// The frozen look of an entity's animator, kept by ghosts and persistent
// bodies: its model (a counted reference, released with the look), a copy
// of its pose, its team-colour number, a transform and a box.
struct FrozenLook {
    FrozenLook() = default;
    ~FrozenLook();
    FrozenLook(const FrozenLook&) = delete;
    FrozenLook& operator=(const FrozenLook&) = delete;
    // Copies the animator's model, pose (none without one), team-colour
    // number and world box, with the transform given.
    void Take(SimVisAnimator& animator, const Math::Matrix43f& placed);

    int32_t teamColour = 0;
    Inv::Resource* model = nullptr; // counted
    Math::Matrix43f transform;
    MathPrim::OBBf box;
    std::unique_ptr<AnimPose> pose;
};

class GhostInterface::Ghost {
public:
    static constexpr int32_t kStateEntity = 0x1;
    static constexpr int32_t kStateWaitForHide = 0x8;
    static constexpr int32_t kStateOwnColour = 0x40;

    virtual ~Ghost() = default;
    Ghost(const Ghost&) = delete;
    Ghost& operator=(const Ghost&) = delete;

    // The entity when state bit 0x1 is set and the ghost still has it.
    const Entity* GetEntity() const { return (m_state & kStateEntity) ? m_entity : nullptr; }
    // The simulation clears the entity when it goes away.
    void ForgetEntity() { m_entity = nullptr; }
    const EntityBlueprint* GetBlueprint() const { return m_blueprint; }
    const Player* GetOwner() const { return m_owner; }
    int32_t GetTeamColour() const { return m_look.teamColour; }
    Inv::Resource* GetModel() const { return m_look.model; }
    const Math::Matrix43f& GetTransform() const { return m_look.transform; }
    const MathPrim::OBBf& GetOBB() const { return m_look.box; }
    // The model's own box under the ghost's transform.
    MathPrim::OBBf GetWorldOBB() const;
    // For picking on the ground: the footprint centre (x, z) in the world,
    // the two half sizes, the x and z of the transform's first row and of
    // its third row.
    void GetGroundRect(float out[8]) const;
    const AnimPose* GetPose() const { return m_look.pose.get(); }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    GhostInterface::Colour& GetColour() { return m_colour; }
    bool IsShown() const { return m_shown; }
    bool IsInView() const { return m_inView; }
    bool WasHiddenOnce() const { return m_hiddenOnce; }
    bool NeedsSnapshot() const { return m_needsSnapshot; }
    float GetSelectionSloppiness() const { return m_selectionSloppiness; }
    uint32_t GetSelectionFlags() const { return m_selectionFlags; }
    bool IsSelectable() const { return m_selectable; }
    // Shown, and not waiting for its first hide (bit 0x8): what is drawn,
    // listed for picking and shown on the minimap.
    bool IsSeen() const { return m_shown && !((m_state & kStateWaitForHide) && !m_hiddenOnce); }

    // Shows (or not) the ghost; a fresh snapshot of the entity (may be null)
    // when it becomes shown or a snapshot is pending.
    void Update(const Entity* entity, bool show);
    void Hide();
    // The team-colour variant comes from the relations (none: the plain
    // variant).
    void Render(const Terrain* terrain, const SimVisPlayerRelations* relations = nullptr,
                const World* world = nullptr) const;

private:
    friend class GhostManager;
    explicit Ghost(const Entity& entity);
    void Snapshot(const Entity& entity);

    const Entity* m_entity = nullptr;
    const EntityBlueprint* m_blueprint = nullptr;
    const Player* m_owner = nullptr;
    FrozenLook m_look;
    int32_t m_state = 4;
    GhostInterface::Colour m_colour;
    bool m_shown = false;
    bool m_inView = false;
    bool m_hiddenOnce = false;
    bool m_needsSnapshot = true;
    float m_selectionSloppiness = 0.0f;
    uint32_t m_selectionFlags = 1;
    bool m_selectable = true;
};

// The manager is also picking's list of ghosts (registered while it
// exists): the ghosts the last update found in view.
class GhostManager final : public GhostInterface, public PickGhostList {
public:
    using Ghost = GhostInterface::Ghost;

    // Makes the global manager. False (trace line) when one exists already;
    // that one is kept.
    static bool Create();
    // Deletes the global manager; nothing when there is none.
    static void Destroy();
    static GhostManager* Instance();

    ~GhostManager() override;
    GhostManager(const GhostManager&) = delete;
    GhostManager& operator=(const GhostManager&) = delete;

    // --- GhostInterface, in slot order ---
    // Ghosts are not saved: the simulation makes them anew after a load.
    void SaveGhosts(Chunky& chunky, int32_t version) override { (void)chunky, (void)version; }
    void LoadGhosts(Chunky& chunky, int32_t version) override { (void)chunky, (void)version; }
    // Null for an entity without a simulation-visuals animator.
    Ghost* CreateGhost(const Entity* entity) override;
    void DestroyGhost(Ghost** handle) override;
    void HideGhost(Ghost* ghost) override;
    void UpdateGhost(const Entity* entity, Ghost** handle) override;
    void SetGhostState(Ghost* ghost, int32_t state) override;
    int32_t GetGhostState(Ghost* ghost) override;
    void SetGhostColour(Ghost* ghost, const Colour& colour) override;
    Colour& GetGhostColourRef(Ghost* ghost) override;
    const Math::Matrix43f& GetGhostTransform(Ghost* ghost) override;

    // Once a frame (the ghost pass): deletes the queued ghosts, then finds
    // the seen ghosts in the view volume.
    void Update(const Frustum& frustum);
    // Draws the ghosts the last update found, lit by the terrain's sun
    // (none: the device's lights as they are), each in the team-colour
    // variant the relations find for its number in the world (no
    // relations: the plain variant).
    void Render(const Terrain* terrain = nullptr, const SimVisPlayerRelations* relations = nullptr,
                const World* world = nullptr);

    // --- PickGhostList ---
    // Picking widens its search by a quarter unit a pass until something
    // is hit or no ghost's allowance reaches that far. A ghost keeps its
    // blueprint's selection sloppiness as its allowance, held to this
    // many units, so a ghost that is never hit costs at most about
    // kMaxPickAllowance / 0.25 passes a hover frame.
    static constexpr float kMaxPickAllowance = 4.0f;
    size_t GetPickGhostCount() const override { return m_pickEntries.size(); }
    const PickGhostEntry& GetPickGhost(size_t index) const override { return m_pickEntries[index]; }

    Ghost* GetGhost(Ghost* ghost) const { return ghost; }
    const std::vector<Ghost*>& GetGhosts() const { return m_ghosts; }
    const std::vector<Ghost*>& GetVisibleGhosts() const { return m_visible; }
    const std::vector<Ghost*>& GetGhostsToDelete() const { return m_toDelete; }
    size_t GetGhostCount() const { return m_ghosts.size(); }
    size_t GetVisibleCount() const { return m_visible.size(); }

private:
    GhostManager();
    // False (logged) for null.
    static bool Valid(const Ghost* ghost);

    std::vector<Ghost*> m_ghosts;              // owned
    std::vector<Ghost*> m_visible;             // rebuilt every update
    std::vector<Ghost*> m_toDelete;            // destroyed since the last update
    std::vector<PickGhostEntry> m_pickEntries; // one per visible ghost
    Colour m_noColour;                         // answered for a null ghost
    Math::Matrix43f m_noTransform;             // likewise
};

// Draws frozen models (ghosts and persistent bodies) the way both want
// them: while it lives the overlay control is raised, no entity casts a
// shadow volume, and light 0 alone is the terrain's sun (model space) with
// the terrain's ambient colour. Each model is drawn in the team-colour
// variant the game's relations find for its number (the plain variant when
// none is found or there are no relations); the plain variant is active
// again afterwards.
class FrozenModelDraw {
public:
    explicit FrozenModelDraw(const Terrain* terrain, const SimVisPlayerRelations* relations = nullptr,
                             const World* world = nullptr);
    ~FrozenModelDraw();
    FrozenModelDraw(const FrozenModelDraw&) = delete;
    FrozenModelDraw& operator=(const FrozenModelDraw&) = delete;
    // The look's model under its pose and transform, inside the model-draw
    // control (nothing without a model or a pose).
    void Draw(const FrozenLook& look) const;

private:
    const SimVisPlayerRelations* m_relations;
    const World* m_world;
};
