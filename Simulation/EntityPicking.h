#pragma once
// Picking: what lies under the cursor for the player's clicks, hover
// feedback and drag boxes, seen through the current camera record and a
// cursor in normalised screen coordinates (0..1, y down).
//
// The candidates are the simulation visuals' entity visuals, which the
// visuals (a higher layer) file here through PickVisualList while they
// exist; without a registered list nothing is picked. An EntityFilter of
// the game rules (may be null) decides what may be picked and with what
// priority; the caller brackets each call in the filter's query.
//
// PickEntity ranks every hit: a hit on a part volume (kind 2) beats the
// ground point in a footprint (kind 1), which beats the whole bounding box
// (kind 0); among equal kinds the higher filter priority, then the nearer
// hit, wins. With `expand`, a pass that hits nothing is repeated with
// every box grown by 0.25 world units more, up to each visual's own
// allowance, so a small target beside the cursor is still found.
//
// Main thread only; nothing here keeps state between calls.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Sim/EntityGroup.h"
#include "math/MathPrim.h"
#include "math/Vector2f.h"
#include "math/Vector3f.h"

class Entity;
class EntityFilter;
class World;
struct CameraDesc;

// Pick flags of an entity visual.
namespace PickFlags {
inline constexpr uint32_t WholeBox = 1u << 0;  // pick by the whole bounding box
inline constexpr uint32_t Parts = 1u << 1;     // pick by part volumes
inline constexpr uint32_t Footprint = 1u << 2; // pick by the ground footprint
} // namespace PickFlags

// Bits of an entity visual's flag word that selection and hover set.
namespace VisualFlags {
inline constexpr uint32_t Selected = 0x200;
inline constexpr uint32_t Hovered = 0x1000;
inline constexpr uint32_t PrunedFromSelection = 0x08000000; // selection pruning drops such entities
} // namespace VisualFlags

// One entry of the visuals' list, as picking reads it.
struct PickVisual {
    struct Part {
        bool valid = false;
        MathPrim::OBBf box; // world space
    };
    bool skip = false;
    Entity* entity = nullptr; // the world's; never null in a filed entry
    uint32_t pickFlags = 0;
    float expansionAllowance = 0.0f; // world units
    MathPrim::OBBf bounds;           // the bounding volume's box (world space)
    MathPrim::OBBf worldBox;         // the box rays are tested against
    std::vector<Part> parts;
    MathPrim::OBB2f footprint; // on the ground: x, z
};

// The visuals' side: their entries and the flag word of each entity's
// visual. Implemented above (the simulation visuals) and registered while
// they exist.
class PickVisualList {
public:
    virtual ~PickVisualList() = default;
    virtual size_t GetPickVisualCount() const = 0;
    virtual const PickVisual& GetPickVisual(size_t index) const = 0;
    // 0 for an entity without a visual.
    virtual uint32_t GetVisualFlags(uint32_t entityId) const = 0;
    // Sets the bits of `set` and clears those of `clear`; nothing for an
    // entity without a visual.
    virtual void ChangeVisualFlags(uint32_t entityId, uint32_t set, uint32_t clear) = 0;
};

// One fog-of-war ghost, as picking reads it: what a player last saw of an
// enemy object under the fog.
struct PickGhostEntry {
    static constexpr uint32_t kWaitsForSecondFlag = 1u << 3;
    bool shown = false;
    uint32_t flags = 0; // bit 3: pickable only with the second flag
    bool secondFlag = false;
    bool selectable = false;
    const char* blueprintName = ""; // never null
    uint32_t entityId = 0;          // the entity it still stands for; 0 none
    uint32_t pickFlags = 0;         // PickFlags: footprint and whole box
    float expansionAllowance = 0.0f;
    MathPrim::OBBf box;
    MathPrim::OBB2f footprint;

    bool IsPickable() const { return shown && ((flags & kWaitsForSecondFlag) == 0 || secondFlag); }
};

// The ghost manager's side: its ghosts in order. Registered like the
// visuals' list.
class PickGhostList {
public:
    virtual ~PickGhostList() = default;
    virtual size_t GetPickGhostCount() const = 0;
    virtual const PickGhostEntry& GetPickGhost(size_t index) const = 0;
};
PickGhostList* GetPickGhostList();
void SetPickGhostList(PickGhostList* list);

// The registered list, or null. Not owned; unregister (null) before it goes.
PickVisualList* GetPickVisualList();
void SetPickVisualList(PickVisualList* list);

// One candidate the ray met.
struct PickHit {
    static constexpr int32_t kBox = 0;
    static constexpr int32_t kFootprint = 1;
    static constexpr int32_t kPart = 2;
    Entity* entity = nullptr;
    float distanceSquared = 0.0f; // from the eye to the hit point
    int32_t kind = kBox;
    int32_t priority = 0;
};
// Whether `a` ranks before `b` (kind, then priority, then distance).
bool PickHitBefore(const PickHit& a, const PickHit& b);

// The cursor's ray against the world's terrain (ground or water, whichever
// is higher). False without a world, a terrain or a hit; `point` is set
// only on true.
bool GroundPointUnderCursor(const World* world, const CameraDesc& camera, const Math::Vector2f& cursor,
                            Math::Vector3f& point);

// The best entity under the cursor, or null.
Entity* PickEntity(const World* world, const CameraDesc& camera, const Math::Vector2f& cursor, EntityFilter* filter,
                   bool expand);

// Fills `out` (cleared first) with every entity whose visual meets the
// screen rectangle {x0, x1, y0, y1}; with `useFootprints` an entity picked
// by footprint counts only when its footprint slab at the foot of its box
// lies in the rectangle. A zero-width rectangle (a click) still covers the
// line of the screen it lies on.
void EntitiesInRect(const World* world, const CameraDesc& camera, const MathPrim::Rect2f& rect, EntityFilter* filter,
                    EntityGroup& out, bool useFootprints);
// The best ghost under the cursor, or null: a pickable ghost that is
// selectable or stands for a strategic point flag; footprint hits before
// box hits, then the nearer.
const PickGhostEntry* PickGhost(const World* world, const CameraDesc& camera, const Math::Vector2f& cursor,
                                bool expand);

// Fills `out` (emptied first) with the pickable, selectable ghosts whose
// box (or, with `useFootprints` for a footprint ghost, the slab at its
// foot) meets the screen rectangle, in the list's order.
void GhostsInRect(const CameraDesc& camera, const MathPrim::Rect2f& rect, std::vector<const PickGhostEntry*>& out,
                  bool useFootprints);

// EntitiesInRect over the whole screen, without footprints.
void EntitiesOnScreen(const World* world, const CameraDesc& camera, EntityFilter* filter, EntityGroup& out);
