#pragma once
// What the game rules show on the ground rather than on an entity: terrain
// objects (an animation-event file run at a spot or between two spots, which
// start effects, sounds and decals), item groups (circles and circle sectors
// around squads, entities or fixed points, drawn as one outline per group)
// and box records (coloured oriented boxes). The program implements it; one
// object per game.
//
// Ids of objects, items and records start at 1 and are never reused by one
// animator; 0 means "none" in results and arguments, and operations given 0,
// an id that is not present or a group index out of range do nothing.
// Event-file names must not be null.
//
// The order of the operations is part of the interface: new operations are
// added after the existing ones.
#include <cstdint>

class Entity;
class Squad;
namespace Math {
struct Matrix43f;
struct Vector3f;
} // namespace Math
namespace MathPrim {
struct OBBf;
}

class TerrainAnimatorInterface {
public:
    virtual ~TerrainAnimatorInterface() = default;

    // Loads what the events of the file would start, ahead of their use.
    virtual void PreloadEvents(const char* eventFile, const char* context) = 0;
    // Terrain objects: the id of the new object, 0 when the name is empty or
    // its events start nothing.
    virtual uint32_t CreateAt(const char* eventFile, const Math::Matrix43f& transform) = 0;
    virtual uint32_t CreateAtPosition(const char* eventFile, const Math::Vector3f& position) = 0;
    virtual uint32_t CreateWith(const char* eventFile, const Math::Vector3f& from, const Math::Vector3f& to) = 0;
    // Stops what the object started and forgets it.
    virtual void Remove(uint32_t id) = 0;
    virtual void Show(uint32_t id, bool visible) = 0;
    virtual void SetTransform(uint32_t id, const Math::Matrix43f& transform) = 0;
    // A named text value the object's events can read.
    virtual void SetParameter(uint32_t id, const char* name, const char* value) = 0;

    // Item groups: the index of the new, empty group (groups are emptied,
    // never removed).
    virtual uint32_t CreateGroup(const uint32_t& colour) = 0;
    // A circle (or sector, angles in radians from +x toward +z) around the
    // squad, else the entity, else the position, else the origin; the item's
    // id, 0 for a group out of range.
    virtual uint32_t AddToGroup(uint32_t group, const Squad* squad, const Entity* entity,
                                const Math::Vector3f* position, float radius, float startAngle, float endAngle) = 0;
    virtual void RemoveFromGroup(uint32_t group, uint32_t itemId) = 0;
    virtual void ClearGroup(uint32_t group) = 0;

    // Box records: the new record's id.
    virtual uint32_t AddRecord(const MathPrim::OBBf& box, const uint32_t& faceColour, const uint32_t& edgeColour) = 0;
    // How many records were removed (0 or 1; 0 for id 0).
    virtual uint32_t RemoveRecord(uint32_t id) = 0;
    virtual void ClearRecords() = 0;
};
