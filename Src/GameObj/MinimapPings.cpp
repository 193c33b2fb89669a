/*
 * Runs the life of minimap pings, from creation through frame updates to removal. The list makes
 * each ping with pointers to its own look-up and picture functions, so a ping must not outlive its
 * list. Each frame the list advances its pings, and a ping that ends sets its flags to 0, which is
 * the sign by which the list then deletes it.
 */
#include "Src/GameObj/MinimapPings.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Entity.h"

#include <climits>
#include <cmath>
#include <utility>

namespace {

Math::Vector3f PositionOf(const Entity& entity)
{
    Math::Vector3f position;
    entity.GetPosition(position.x, position.y, position.z);
    return position;
}

} // namespace

MinimapPing::MinimapPing(int32_t id, uint32_t flags, const MinimapEntityLookup* entities,
                         const MinimapPictureMaker* pictures)
    : m_id(id), m_flags(flags), m_entities(entities), m_pictures(pictures)
{}

MinimapPing::~MinimapPing() = default;

void MinimapPing::FollowEntity(const Entity* entity)
{
    m_entityId = 0;
    // Flag_Expires is kept, so a change of target leaves the countdown running; with a null entity
    // no position flag is set again.
    m_flags &= ~uint32_t{Flag_FollowsEntity | Flag_FixedPosition};
    m_position = Math::Vector3f();
    if (entity == nullptr) return;
    m_entityId = entity->GetID();
    m_position = PositionOf(*entity);
    m_flags |= Flag_FollowsEntity;
}

void MinimapPing::SetPosition(const Math::Vector3f& position)
{
    m_entityId = 0;
    m_flags &= ~uint32_t{Flag_FollowsEntity};
    m_position = position;
    m_flags |= Flag_FixedPosition;
}

void MinimapPing::SetLifetime(float seconds)
{
    if ((m_flags & Flag_Expires) != 0) m_lifetime = seconds;
}

bool MinimapPing::SetPicture(const char* imageFile)
{
    // Calling an empty std::function would throw, so it is tested first. On any failure an earlier
    // picture stays.
    if (imageFile == nullptr || m_pictures == nullptr || !*m_pictures) return false;
    std::unique_ptr<MinimapPingPicture> picture = (*m_pictures)(imageFile);
    if (!picture) return false;
    m_picture = std::move(picture);
    return true;
}

bool MinimapPing::Update(float seconds)
{
    m_elapsed += seconds;
    if ((m_flags & Flag_FollowsEntity) != 0) {
        const Entity* entity =
            m_entities != nullptr && *m_entities && m_entityId != 0 ? (*m_entities)(m_entityId) : nullptr;
        if (entity == nullptr) {
            // It stays where the entity was last seen, as a fixed ping.
            m_entityId = 0;
            // Only an expiring ping stays on; without Flag_Expires the flags become 0 and the ping
            // ends in this same update.
            m_flags = (m_flags & Flag_Expires) != 0 ? uint32_t{Flag_FixedPosition | Flag_Expires} : 0;
        } else {
            m_position = PositionOf(*entity);
        }
    }
    // Lifetime counts from the ping's creation, not from SetLifetime: 1.5 with steps of 0.5 ends
    // on the third update.
    if ((m_flags & Flag_Expires) != 0 && m_lifetime != kNoEnd && m_lifetime <= m_elapsed) m_flags = 0;
    if (m_flags == 0) return false;
    m_size = Pulse(m_elapsed);
    return true;
}

float MinimapPing::Pulse(float seconds)
{
    // At 2.1 seconds cycles is 1.4 and phase 0.4, giving 0.005 + 0.025 * 0.8 = 0.025.
    const float cycles = seconds / kPulsePeriod;
    const float phase = cycles - std::floor(cycles);
    if (phase <= 0.5f) return 0.005f + 0.025f * phase / 0.5f;
    if (phase < 0.6f) return 0.03f;
    return 0.0f;
}

MinimapPingList::MinimapPingList(MinimapEntityLookup entities, MinimapPictureMaker pictures, int32_t firstId)
    : m_entities(std::move(entities)), m_pictures(std::move(pictures)), m_nextId(firstId)
{}

MinimapPingList::~MinimapPingList()
{
    Clear();
}

MinimapPing* MinimapPingList::CreatePing()
{
    // The counter is 64-bit, so it can step past INT_MAX without overflow after the last id is
    // given out.
    if (m_nextId > INT_MAX) {
        dbWarningf(DB_CODE("PING"), "No minimap ping id left");
        return nullptr;
    }
    const auto id = static_cast<int32_t>(m_nextId++);
    m_pings.push_back(std::make_unique<MinimapPing>(id, MinimapPing::Flag_Expires, &m_entities, &m_pictures));
    return m_pings.back().get();
}

MinimapPing* MinimapPingList::FindPing(int32_t id) const
{
    for (const auto& ping : m_pings) {
        if (ping->GetID() == id) return ping.get();
    }
    return nullptr;
}

void MinimapPingList::RemoveAt(size_t index)
{
    // The order of pings changes: removing index 1 of 4 puts the ping from index 3 there, so
    // indexes don't survive a removal.
    if (index + 1 != m_pings.size()) m_pings[index] = std::move(m_pings.back());
    m_pings.pop_back();
}

void MinimapPingList::RemovePing(int32_t id)
{
    for (size_t i = 0; i < m_pings.size(); ++i) {
        if (m_pings[i]->GetID() == id) {
            RemoveAt(i);
            return;
        }
    }
}

void MinimapPingList::RemoveExpired()
{
    for (size_t i = 0; i < m_pings.size();) {
        if (m_pings[i]->GetFlags() == 0) {
            RemoveAt(i); // the moved-in last ping is looked at next
        } else {
            ++i;
        }
    }
}

void MinimapPingList::Clear()
{
    m_pings.clear();
}

void MinimapPingList::Update(float seconds)
{
    // The result can be ignored because an ended ping shows flags 0; deleting inside this loop
    // would invalidate its iterators.
    for (const auto& ping : m_pings) ping->Update(seconds);
    RemoveExpired();
}

int32_t MinimapPingList::AddPing(float x, float z, float lifetime, const char* pictureName)
{
    MinimapPing* ping = CreatePing();
    if (ping == nullptr) return 0;
    ping->SetPosition(Math::Vector3f(x, 0.0f, z));
    ping->SetLifetime(lifetime);
    // A failed picture doesn't undo the ping: it stays listed without one and its id is still
    // returned.
    ping->SetPicture(pictureName);
    return ping->GetID();
}

int32_t MinimapPingList::AddEntityPing(const Entity& entity, float lifetime, const char* pictureName)
{
    MinimapPing* ping = CreatePing();
    if (ping == nullptr) return 0;
    // Must run before the first update; only the entity's id and position are kept, not the
    // reference.
    ping->FollowEntity(&entity);
    ping->SetLifetime(lifetime);
    ping->SetPicture(pictureName);
    return ping->GetID();
}
