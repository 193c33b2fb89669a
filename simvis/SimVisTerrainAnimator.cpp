/*
 * Starts and tracks visuals that belong to the ground. A creation call makes a sink, lets the
 * event file database run the named file's events on it and stores the sink with the controls
 * those events left; later calls find the object by id and either send a code through its controls
 * or talk to its sink. Objects that end by themselves go away only if CollectFinishedObjects keeps
 * being called. Group items and box records are plain data, turned into outlines and vertex lists
 * afresh on each draw.
 */
#include "simvis/SimVisTerrainAnimator.h"

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Util/Dictionary.h"
#include "math/Matrix43f.h"
#include "simvis/SimVisAnimator.h"

#include <algorithm>
#include <new>
#include <utility>

// Only blocks on the free list are returned here. A block still held by the map is unknown to the
// pool, so the map has to be destroyed first.
TerrainObjectNodePool::~TerrainObjectNodePool()
{
    while (m_free) {
        FreeNode* node = m_free;
        m_free = node->next;
        MemPoolFree(MemPoolDefault(), node);
    }
}

void* TerrainObjectNodePool::Allocate(size_t bytes)
{
    // A smaller block could not hold the link that Free writes into it, so such a request does not
    // fix the size.
    if (m_nodeBytes == 0 && bytes >= sizeof(FreeNode)) m_nodeBytes = bytes;
    if (bytes == m_nodeBytes && m_free) {
        FreeNode* node = m_free;
        m_free = node->next;
        --m_freeCount;
        return node;
    }
    return MemPoolAlloc(MemPoolDefault(), bytes);
}

void TerrainObjectNodePool::Free(void* block, size_t bytes) noexcept
{
    if (block == nullptr) return;
    // The caller has to pass the size it allocated with, as the size alone decides where the block
    // goes.
    if (bytes != m_nodeBytes) {
        MemPoolFree(MemPoolDefault(), block);
        return;
    }
    // The link is written into the freed block itself, so the list needs no memory of its own. The
    // block freed last is reused first.
    m_free = new (block) FreeNode{m_free};
    ++m_freeCount;
}

SimVisTerrainAnimator::SimVisTerrainAnimator() = default;

// Members go in reverse order: box records, outline builder, item groups,
// then the terrain objects (controls dropped unasked, sinks deleted; what
// still runs is left running), last the node pool.
SimVisTerrainAnimator::~SimVisTerrainAnimator() = default;

std::unique_ptr<SimVisTerrainAnimatorEventSink> SimVisTerrainAnimator::MakeSink(const Math::Matrix43f& transform)
{
    auto sink = std::make_unique<SimVisTerrainAnimatorEventSink>(transform);
    sink->SetTerrainAnimator(this);
    return sink;
}

std::unique_ptr<SimVisTerrainAnimatorEventSink> SimVisTerrainAnimator::MakeSink(const Math::Vector3f& from,
                                                                                const Math::Vector3f& to)
{
    auto sink = std::make_unique<SimVisTerrainAnimatorEventSink>(from, to);
    sink->SetTerrainAnimator(this);
    return sink;
}

void SimVisTerrainAnimator::PreloadEvents(const char* eventFile, const char* context)
{
    if (!eventFile || !*eventFile) return;
    EventFileDB* database = EventFileDB::Instance();
    if (database == nullptr) return;
    // This sink lives only for this call: nothing is filed and no object id is used.
    const std::unique_ptr<SimVisTerrainAnimatorEventSink> sink = MakeSink(Math::Matrix43f::Identity());
    database->TriggerNamed(KeyFromName(eventFile), sink.get(), context);
}

uint32_t SimVisTerrainAnimator::CreateAt(const char* eventFile, const Math::Matrix43f& transform)
{
    if (!eventFile || !*eventFile) return 0;
    return StartObject(eventFile, MakeSink(transform), transform);
}

uint32_t SimVisTerrainAnimator::CreateAtPosition(const char* eventFile, const Math::Vector3f& position)
{
    Math::Matrix43f transform = Math::Matrix43f::Identity();
    // The basis stays identity, so the visual gets a place but no rotation.
    transform.SetTranslation(position);
    TerrainAnimatorInterface& self = *this;
    return self.CreateAt(eventFile, transform);
}

uint32_t SimVisTerrainAnimator::CreateWith(const char* eventFile, const Math::Vector3f& from, const Math::Vector3f& to)
{
    if (!eventFile || !*eventFile) return 0;
    // The events are tested at `to`, although the sink's own end stands at `from`.
    return StartObject(eventFile, MakeSink(from, to), Math::Matrix43f::MakeTranslation(to));
}

// An answer of 0 does not prove that nothing started: a camera shake or a sound that ends by
// itself leaves no control, so it plays on while its sink is deleted. Without a database the list
// stays empty and the answer is 0 too.
uint32_t SimVisTerrainAnimator::StartObject(const char* eventFile, std::unique_ptr<SimVisTerrainAnimatorEventSink> sink,
                                            const Math::Matrix43f& test)
{
    TerrainObjectControls controls;
    if (EventFileDB* database = EventFileDB::Instance())
        database->TriggerAt(KeyFromName(eventFile), sink.get(), &controls, test);
    return FileObject(std::move(sink), std::move(controls));
}

uint32_t SimVisTerrainAnimator::FileObject(std::unique_ptr<SimVisTerrainAnimatorEventSink> sink,
                                           TerrainObjectControls controls)
{
    // Nothing to control: the sink goes and the id is not used.
    if (controls.IsEmpty()) return 0;
    // The counter moves only when an object is really filed: after ids 1 and 2, a failed creation
    // uses none and the next object gets 3.
    m_objects.emplace(++m_lastObjectId, TerrainObject{std::move(sink), std::move(controls)});
    return m_lastObjectId;
}

uint32_t SimVisTerrainAnimator::AddObject(std::initializer_list<TerrainObjectControl> controls)
{
    TerrainObjectControls list;
    for (const TerrainObjectControl& control : controls) list.Add(control);
    return FileObject(MakeSink(Math::Matrix43f::Identity()), std::move(list));
}

void SimVisTerrainAnimator::CollectFinishedObjects(uint32_t tick)
{
    // Tick 0 and tick 32 poll, tick 33 does not. A multiple of 16 that is skipped by the caller is
    // not made up for later.
    if (tick % 16 != 0) return;
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        // Remove sends the code to the controls and drops those that answer false, so here it
        // works as a question.
        it->second.controls.Remove(Control_Poll);
        // erase hands back the following element; stepping on from an erased iterator would be
        // invalid.
        it = it->second.controls.IsEmpty() ? m_objects.erase(it) : std::next(it);
    }
}

void SimVisTerrainAnimator::Remove(uint32_t id)
{
    auto it = m_objects.find(id);
    if (it == m_objects.end()) return;
    // The stop has to go out before the erase, because destroying the controls sends no command
    // and would leave the effects running.
    it->second.controls.Remove(Control_Stop);
    m_objects.erase(it);
}

void SimVisTerrainAnimator::Show(uint32_t id, bool visible)
{
    auto it = m_objects.find(id);
    // Controls that answer true stay in the list, so this can be repeated. Those made for decals
    // and sounds accept both codes without acting on them.
    if (it != m_objects.end()) it->second.controls.Remove(visible ? Control_Show : Control_Hide);
}

void SimVisTerrainAnimator::SetTransform(uint32_t id, const Math::Matrix43f& transform)
{
    auto it = m_objects.find(id);
    // The move goes to the sink, not to the controls. For an object from AddObject the sink ran no
    // events, so the things behind its controls do not follow.
    if (it != m_objects.end()) it->second.sink->SetTransform(transform);
}

void SimVisTerrainAnimator::SetParameter(uint32_t id, const char* name, const char* value)
{
    auto it = m_objects.find(id);
    if (it == m_objects.end() || name == nullptr) return;
    it->second.sink->SetVariable(KeyFromName(name), value);
}

// Groups are only appended, never erased, which keeps an index valid as a handle. The first group
// is 0, so unlike an id, 0 is a real group here.
uint32_t SimVisTerrainAnimator::CreateGroup(const uint32_t& colour)
{
    m_groups.push_back(ItemGroup{colour, {}});
    return static_cast<uint32_t>(m_groups.size() - 1);
}

uint32_t SimVisTerrainAnimator::AddToGroup(uint32_t group, const Squad* squad, const Entity* entity,
                                           const Math::Vector3f* position, float radius, float startAngle,
                                           float endAngle)
{
    if (group >= m_groups.size()) return 0;
    GroupItem item;
    // The squad wins over the entity and the entity over the position. Ids are kept instead of
    // pointers, so an item may outlast what it follows.
    if (squad) {
        item.squadId = squad->GetID();
        item.isSquad = true;
    } else if (entity) {
        item.entityId = entity->GetID();
        item.isEntity = true;
    } else if (position) {
        item.position = *position;
    }
    item.radius = radius;
    item.startAngle = startAngle;
    item.endAngle = endAngle;
    // One counter serves all groups: if group 0 gets item 1, the next item in group 1 is 2. An id
    // used with the wrong group therefore finds nothing.
    const uint32_t id = m_nextItemId++;
    m_groups[group].items.emplace(id, item);
    return id;
}

void SimVisTerrainAnimator::RemoveFromGroup(uint32_t group, uint32_t itemId)
{
    if (group >= m_groups.size() || itemId == 0) return;
    m_groups[group].items.erase(itemId);
}

void SimVisTerrainAnimator::ClearGroup(uint32_t group)
{
    // The group and its colour remain, so the handle can be filled again.
    if (group < m_groups.size()) m_groups[group].items.clear();
}

uint32_t SimVisTerrainAnimator::AddRecord(const MathPrim::OBBf& box, const uint32_t& faceColour,
                                          const uint32_t& edgeColour)
{
    const uint32_t id = m_nextRecordId++;
    m_records.emplace(id, BoxRecord{box, faceColour, edgeColour});
    return id;
}

uint32_t SimVisTerrainAnimator::RemoveRecord(uint32_t id)
{
    if (id == 0) return 0;
    // An id occurs at most once in the map, so the answer is 1 for a removed record and 0 for an
    // unknown one.
    return static_cast<uint32_t>(m_records.erase(id));
}

void SimVisTerrainAnimator::ClearRecords()
{
    m_records.clear();
}

const SimVisTerrainAnimator::GroupItem* SimVisTerrainAnimator::FindGroupItem(uint32_t group, uint32_t itemId) const
{
    if (group >= m_groups.size()) return nullptr;
    auto it = m_groups[group].items.find(itemId);
    // The pointer leads into the group's map and ends with the item, on RemoveFromGroup or
    // ClearGroup.
    return it == m_groups[group].items.end() ? nullptr : &it->second;
}

size_t SimVisTerrainAnimator::GetGroupItemCount(uint32_t group) const
{
    return group < m_groups.size() ? m_groups[group].items.size() : 0;
}

uint32_t SimVisTerrainAnimator::GetGroupColour(uint32_t group) const
{
    return group < m_groups.size() ? m_groups[group].colour : 0;
}

const SimVisTerrainAnimator::BoxRecord* SimVisTerrainAnimator::FindRecord(uint32_t id) const
{
    auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : &it->second;
}

void SimVisTerrainAnimator::DrawGroups(const World* world)
{
    for (uint32_t group = 0; group < m_groups.size(); ++group) DrawGroup(world, group);
}

void SimVisTerrainAnimator::DrawGroup(const World* world, uint32_t group)
{
    if (group >= m_groups.size()) return;
    const ItemGroup& items = m_groups[group];
    // One builder is shared by all groups, so it must start empty or arcs of another group would
    // be drawn along.
    m_outline.Reset();
    for (const auto& [id, item] : items.items) {
        Math::Vector3f centre = item.position;
        if (item.isSquad) {
            const Squad* squad = world ? world->GetSquad(item.squadId) : nullptr;
            // A squad that is gone or gives no position is skipped for this draw only; its item
            // stays in the group and is looked up again next time.
            if (!squad || !squad->GetPosition(centre.x, centre.y, centre.z)) continue;
        } else if (item.isEntity) {
            const Entity* entity = world ? world->GetEntity(item.entityId) : nullptr;
            if (!entity) continue;
            // The cast gives null both for no animator and for one of another kind, and both fall
            // back to the entity's own position.
            if (const auto* animator = dynamic_cast<const SimVisAnimator*>(entity->GetAnimator()))
                centre = animator->GetRenderPosition();
            else
                entity->GetPosition(centre.x, centre.y, centre.z);
        }
        m_outline.AddArc(centre, item.radius, item.startAngle, item.endAngle, items.colour, false, 0.0f);
    }
    if (m_outline.IsEmpty()) return;
    m_outline.Resolve();
    m_outline.Draw(world ? world->GetTerrain() : nullptr);
    m_outline.Reset();
}

void SimVisTerrainAnimator::DrawRecords() const
{
    BoxBatch batch;
    for (const auto& [id, record] : m_records) {
        batch.AddBoxFaces(record.box, record.faceColour);
        batch.AddBoxEdges(record.box, record.edgeColour);
    }
    // All boxes share one batch. Ten boxes give 240 edge vertices, drawn in one call, and 360 face
    // vertices, drawn as 255 and 105.
    batch.Draw();
}

namespace {

// Corner numbers of MathPrim::OBBf::GetCorners.
constexpr uint8_t kBoxTriangles[12][3] = {{0, 2, 1}, {0, 3, 2}, {1, 2, 6}, {1, 6, 5}, {7, 6, 2}, {7, 2, 3},
                                          {0, 5, 4}, {0, 1, 5}, {7, 5, 6}, {7, 4, 5}, {7, 3, 0}, {7, 0, 4}};
// Four edges run around corners 0 to 3, four around corners 4 to 7, and the last four join the two
// rings.
constexpr uint8_t kBoxEdges[12][2] = {{0, 1}, {0, 3}, {2, 1}, {2, 3}, {4, 5}, {4, 7},
                                      {6, 5}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

vx::ImmediateVertex BoxVertex(const Math::Vector3f& p, uint32_t colour)
{
    vx::ImmediateVertex v;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.diffuse = colour;
    return v;
}

// Draws `all` as `type` the way one array of kBatchVertices is filled: it
// is flushed before a primitive of `per` vertices would bring it to
// kBatchVertices; the final call draws the remainder (maybe nothing).
void DrawBoxList(const std::vector<vx::ImmediateVertex>& all, int32_t type, size_t per)
{
    // Rounded down to whole primitives so that none is split between calls: 255 / 2 * 2 = 254
    // vertices for lines, 255 / 3 * 3 = 255 for triangles.
    const size_t perCall = (BoxBatch::kBatchVertices - 1) / per * per;
    size_t done = 0;
    // A remainder of exactly perCall is left to the final call. As `done` advances only while more
    // than that remains, the subtraction cannot wrap.
    for (; all.size() - done > perCall; done += perCall)
        vxDrawPrimitives(nullptr, type, all.data() + done, static_cast<uint16_t>(perCall));
    vxDrawPrimitives(nullptr, type, all.data() + done, static_cast<uint16_t>(all.size() - done));
}

} // namespace

void BoxBatch::AddBoxFaces(const MathPrim::OBBf& box, uint32_t colour)
{
    Math::Vector3f corners[8];
    box.GetCorners(corners);
    // Corners are repeated for each triangle, giving 12 * 3 = 36 vertices a box.
    for (const auto& triangle : kBoxTriangles)
        for (uint8_t corner : triangle) m_triangles.push_back(BoxVertex(corners[corner], colour));
}

void BoxBatch::AddBoxEdges(const MathPrim::OBBf& box, uint32_t colour)
{
    Math::Vector3f corners[8];
    box.GetCorners(corners);
    for (const auto& edge : kBoxEdges)
        for (uint8_t corner : edge) m_segments.push_back(BoxVertex(corners[corner], colour));
}

// The lists are not emptied, so a second call draws the same boxes again.
void BoxBatch::Draw() const
{
    DrawBoxList(m_segments, vx::PRIM_LINELIST, 2);
    DrawBoxList(m_triangles, vx::PRIM_TRIANGLELIST, 3);
}
