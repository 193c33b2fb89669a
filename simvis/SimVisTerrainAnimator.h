#pragma once
// The game's terrain animator (TerrainAnimatorInterface): what the game
// rules show on the ground rather than on an entity. One per running game:
// the game object makes it with the network game, hands it to the rules'
// user interface and deletes it when the game ends.
//
// It keeps three independent kinds of things, each numbered by its own
// counter (ids from 1, never reused; 0 means none):
// - terrain objects: an animation-event file run at a spot or between two
//   spots through the object's own SimVisTerrainAnimatorEventSink (the
//   event file database plays it); each effect, sound or decal an event
//   started leaves a control in the object's list, which answers
//   ControlCommand. An object lives until it is removed or, polled on
//   every 16th tick, until all it started has ended. A file that starts
//   nothing (missing, empty, or no event passed its tests) makes no object:
//   the creation answers 0 and uses no id.
// - item groups: circles and sectors around squads, entities or fixed
//   points, one colour per group; a group's handle is its index.
// - box records: coloured oriented boxes.
// Bad ids and group indexes are ignored without a log line. Main thread
// only.
#include "Engine/Sim/TerrainAnimatorInterface.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "math/MathPrim.h"
#include "math/Vector3f.h"
#include "simvis/OutlineBuilder.h"
#include "simvis/SimVisTerrainAnimatorEventSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class World;

// The nodes of the terrain-object map: taken from the default memory pool,
// kept on a free list when their object is erased (the next object reuses
// one) and handed back to the pool when the pool goes. Serves blocks of the
// one size it first gave out; other sizes go straight to the memory pool.
class TerrainObjectNodePool {
public:
    TerrainObjectNodePool() = default;
    ~TerrainObjectNodePool();
    TerrainObjectNodePool(const TerrainObjectNodePool&) = delete;
    TerrainObjectNodePool& operator=(const TerrainObjectNodePool&) = delete;

    void* Allocate(size_t bytes);
    void Free(void* block, size_t bytes) noexcept;
    size_t GetFreeCount() const { return m_freeCount; }

private:
    struct FreeNode {
        FreeNode* next;
    };
    FreeNode* m_free = nullptr;
    size_t m_nodeBytes = 0;
    size_t m_freeCount = 0;
};

// The map's allocator over one TerrainObjectNodePool (not owned; it must
// outlive the map).
template <class T>
class TerrainObjectNodeAllocator {
public:
    using value_type = T;

    explicit TerrainObjectNodeAllocator(TerrainObjectNodePool* pool) noexcept : m_pool(pool) {}
    template <class U>
    TerrainObjectNodeAllocator(const TerrainObjectNodeAllocator<U>& other) noexcept : m_pool(other.GetPool())
    {}

    T* allocate(size_t n) { return static_cast<T*>(m_pool->Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { m_pool->Free(p, n * sizeof(T)); }
    TerrainObjectNodePool* GetPool() const noexcept { return m_pool; }

    template <class U>
    bool operator==(const TerrainObjectNodeAllocator<U>& other) const noexcept
    {
        return m_pool == other.GetPool();
    }

private:
    TerrainObjectNodePool* m_pool;
};

// Coloured segments and triangles of oriented boxes, drawn as line lists
// and triangle lists from one array of kBatchVertices vertices: a list is
// flushed before a primitive would bring it to kBatchVertices, so a call
// draws at most 127 segments or 85 triangles.
class BoxBatch {
public:
    static constexpr size_t kBatchVertices = 256;
    // The twelve triangles of the six faces, two per face.
    void AddBoxFaces(const MathPrim::OBBf& box, uint32_t colour);
    // The twelve edges.
    void AddBoxEdges(const MathPrim::OBBf& box, uint32_t colour);
    // Every segment, then every triangle; ends with a call for the
    // remainder of each list (which may be empty).
    void Draw() const;

private:
    std::vector<vx::ImmediateVertex> m_segments;
    std::vector<vx::ImmediateVertex> m_triangles;
};

class SimVisTerrainAnimator final : public TerrainAnimatorInterface {
public:
    // What the animator tells each control of a terrain object.
    enum ControlCommand : int32_t {
        Control_Show = 0, // make the effect visible; answer true
        Control_Hide = 1, // hide it; answer true
        Control_Stop = 2, // stop and release it; answer false
        Control_Poll = 3, // answer false once the effect ended by itself
    };
    // One started effect, sound or decal; answering false drops it from
    // its object.
    using TerrainObjectControl = CallbackList::Function;
    // Sent through CallbackList::Remove, whose codes are ControlCommand's.
    using TerrainObjectControls = CallbackList;
    // What an event file started at a spot: the sink its events ran on
    // (it moves what they started) and their controls. Destroyed controls
    // first, sink last, with no command sent.
    struct TerrainObject {
        std::unique_ptr<SimVisTerrainAnimatorEventSink> sink;
        TerrainObjectControls controls;
    };

    // A circle or sector of an item group. The squad (or else the entity)
    // it follows is kept by id; with neither it sits at the position.
    struct GroupItem {
        Math::Vector3f position;
        float radius = 0.0f;
        float startAngle = 0.0f;
        float endAngle = 0.0f;
        uint32_t entityId = 0;
        bool isEntity = false;
        uint32_t squadId = 0;
        bool isSquad = false;
    };
    struct BoxRecord {
        MathPrim::OBBf box;
        uint32_t faceColour = 0;
        uint32_t edgeColour = 0;
    };

    SimVisTerrainAnimator();
    ~SimVisTerrainAnimator() override;
    SimVisTerrainAnimator(const SimVisTerrainAnimator&) = delete;
    SimVisTerrainAnimator& operator=(const SimVisTerrainAnimator&) = delete;

    void PreloadEvents(const char* eventFile, const char* context) override;
    uint32_t CreateAt(const char* eventFile, const Math::Matrix43f& transform) override;
    // CreateAt (through the interface) with the position as translation.
    uint32_t CreateAtPosition(const char* eventFile, const Math::Vector3f& position) override;
    uint32_t CreateWith(const char* eventFile, const Math::Vector3f& from, const Math::Vector3f& to) override;
    void Remove(uint32_t id) override;
    void Show(uint32_t id, bool visible) override;
    void SetTransform(uint32_t id, const Math::Matrix43f& transform) override;
    void SetParameter(uint32_t id, const char* name, const char* value) override;

    uint32_t CreateGroup(const uint32_t& colour) override;
    uint32_t AddToGroup(uint32_t group, const Squad* squad, const Entity* entity, const Math::Vector3f* position,
                        float radius, float startAngle, float endAngle) override;
    void RemoveFromGroup(uint32_t group, uint32_t itemId) override;
    void ClearGroup(uint32_t group) override;

    uint32_t AddRecord(const MathPrim::OBBf& box, const uint32_t& faceColour, const uint32_t& edgeColour) override;
    uint32_t RemoveRecord(uint32_t id) override;
    void ClearRecords() override;

    // Files a terrain object holding controls of things started elsewhere,
    // with a sink at the origin; its id, or 0 (no object) for no control.
    uint32_t AddObject(std::initializer_list<TerrainObjectControl> controls);
    bool HasObject(uint32_t id) const { return m_objects.count(id) != 0; }
    // The sink of an object; null for an unknown id.
    SimVisTerrainAnimatorEventSink* FindObjectSink(uint32_t id) const
    {
        const auto it = m_objects.find(id);
        return it == m_objects.end() ? nullptr : it->second.sink.get();
    }
    // Erased nodes of the object map waiting for reuse.
    size_t GetFreeObjectNodeCount() const { return m_objectNodes.GetFreeCount(); }
    // Every update pass (the terrain decorator pass) with the world's tick:
    // on ticks that are multiples of 16, polls every control, drops those
    // whose effect ended by itself and erases the objects left with none.
    void CollectFinishedObjects(uint32_t tick);
    // The draws of the ground passes. Squads and entities are looked up in
    // `world` (null: their items drop out) and the outlines follow its
    // terrain (null: the ground at height 0). An entity item stands at its
    // animator's render position, or at the entity's own position when it
    // has no visual animator.
    void DrawGroups(const World* world);
    void DrawGroup(const World* world, uint32_t group);
    void DrawRecords() const;
    // The controls an object still holds; 0 for an unknown id.
    size_t GetObjectControlCount(uint32_t id) const
    {
        const auto it = m_objects.find(id);
        return it == m_objects.end() ? 0 : it->second.controls.GetCount();
    }
    size_t GetObjectCount() const { return m_objects.size(); }

    size_t GetGroupCount() const { return m_groups.size(); }
    // Null for a group out of range or an item that is not in the group.
    const GroupItem* FindGroupItem(uint32_t group, uint32_t itemId) const;
    size_t GetGroupItemCount(uint32_t group) const;
    // 0 for a group out of range.
    uint32_t GetGroupColour(uint32_t group) const;

    const BoxRecord* FindRecord(uint32_t id) const;
    size_t GetRecordCount() const { return m_records.size(); }

private:
    struct ItemGroup {
        uint32_t colour = 0;
        std::map<uint32_t, GroupItem> items;
    };

    using ObjectMap = std::map<uint32_t, TerrainObject, std::less<uint32_t>,
                               TerrainObjectNodeAllocator<std::pair<const uint32_t, TerrainObject>>>;

    // A sink of this animator: both ends at the transform, or self at
    // `from` and other at `to`.
    std::unique_ptr<SimVisTerrainAnimatorEventSink> MakeSink(const Math::Matrix43f& transform);
    std::unique_ptr<SimVisTerrainAnimatorEventSink> MakeSink(const Math::Vector3f& from, const Math::Vector3f& to);
    // Runs the file's events on the sink with the test transform; files the
    // object when they started anything (its id), else deletes the sink
    // (0).
    uint32_t StartObject(const char* eventFile, std::unique_ptr<SimVisTerrainAnimatorEventSink> sink,
                         const Math::Matrix43f& test);
    uint32_t FileObject(std::unique_ptr<SimVisTerrainAnimatorEventSink> sink, TerrainObjectControls controls);

    uint32_t m_lastObjectId = 0;
    // Declared before the map, which gives its nodes back to it.
    TerrainObjectNodePool m_objectNodes;
    ObjectMap m_objects{ObjectMap::allocator_type(&m_objectNodes)};
    std::vector<ItemGroup> m_groups;
    uint32_t m_nextItemId = 1;
    OutlineBuilder m_outline;
    std::map<uint32_t, BoxRecord> m_records;
    uint32_t m_nextRecordId = 1;
};
