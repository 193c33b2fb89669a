#include "simvis/SimVisTerrainAnimator.h"

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"
#include "math/Matrix43f.h"

#include <utility>

void SimVisTerrainAnimator::PreloadEvents(const char* eventFile, const char* context)
{
    // Nothing to preload while no event runner plays event files here.
    (void)eventFile;
    (void)context;
}

uint32_t SimVisTerrainAnimator::CreateAt(const char* eventFile, const Math::Matrix43f& transform)
{
    (void)transform;
    if (!eventFile || !*eventFile) return 0;
    // The file's events would start their effects here, each adding its
    // control; without an event runner nothing starts.
    return AddObject({});
}

uint32_t SimVisTerrainAnimator::CreateAtPosition(const char* eventFile, const Math::Vector3f& position)
{
    Math::Matrix43f transform = Math::Matrix43f::Identity();
    transform.SetTranslation(position);
    TerrainAnimatorInterface& self = *this;
    return self.CreateAt(eventFile, transform);
}

uint32_t SimVisTerrainAnimator::CreateWith(const char* eventFile, const Math::Vector3f& from, const Math::Vector3f& to)
{
    (void)from;
    (void)to;
    if (!eventFile || !*eventFile) return 0;
    return AddObject({});
}

uint32_t SimVisTerrainAnimator::AddObject(TerrainObjectControls controls)
{
    if (controls.empty()) return 0;
    m_objects.emplace(++m_lastObjectId, std::move(controls));
    return m_lastObjectId;
}

void SimVisTerrainAnimator::SendCommand(TerrainObjectControls& controls, ControlCommand command)
{
    std::erase_if(controls, [command](TerrainObjectControl& control) { return !control(command); });
}

void SimVisTerrainAnimator::CollectFinishedObjects()
{
    for (auto& [id, controls] : m_objects) SendCommand(controls, Control_Poll);
}

void SimVisTerrainAnimator::Remove(uint32_t id)
{
    auto it = m_objects.find(id);
    if (it == m_objects.end()) return;
    SendCommand(it->second, Control_Stop);
    m_objects.erase(it);
}

void SimVisTerrainAnimator::Show(uint32_t id, bool visible)
{
    auto it = m_objects.find(id);
    if (it != m_objects.end()) SendCommand(it->second, visible ? Control_Show : Control_Hide);
}

void SimVisTerrainAnimator::SetTransform(uint32_t id, const Math::Matrix43f& transform)
{
    // Moving an object moves what its events started; the controls filed
    // so far carry no position of their own.
    (void)id;
    (void)transform;
}

void SimVisTerrainAnimator::SetParameter(uint32_t id, const char* name, const char* value)
{
    // Values are read by an object's events, which run only at creation.
    (void)id;
    (void)name;
    (void)value;
}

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
