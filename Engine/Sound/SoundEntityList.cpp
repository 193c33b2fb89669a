/*
 * Keeps sound emitters as plain records and decides at each CameraUpdate which of them sound. The
 * setters change a record found by its handle's id; only a position change reaches a running
 * channel at once, while mute waits for the next update. All playback goes through Interface,
 * which must be set up and given a mode before an update can start anything. Records stay in the
 * order they were added, which the choice among equally distant entities depends on.
 */
#include "Engine/Sound/SoundEntityList.h"

#include "Engine/Sound/SoundInterface.h"

#include <algorithm>

namespace se {

namespace {
float DistanceSquared(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
} // namespace

SoundEntityList::~SoundEntityList()
{
    Clear();
}

SoundEntityHandle SoundEntityList::Add(const SoundPatchRef& patch, const Vector3f& position)
{
    if (!patch) return SoundEntityHandle::Invalid;
    // Id 0 is not handed out: after 0xFFFFFFFF the counter wraps to 0 and is put back to 1.
    const uint32_t id = m_nextId++;
    if (m_nextId == 0) m_nextId = 1;
    m_entities.push_back({id, patch, position, Vector3f{}, Vector3f{}, false, ChannelHandle::Invalid});
    return SoundEntityHandle(id);
}

SoundEntityList::Entity* SoundEntityList::Find(SoundEntityHandle entity)
{
    if (!entity.IsValid()) return nullptr;
    for (Entity& e : m_entities) {
        if (e.id == entity.GetId()) return &e;
    }
    return nullptr;
}

const SoundEntityList::Entity* SoundEntityList::Find(SoundEntityHandle entity) const
{
    return const_cast<SoundEntityList*>(this)->Find(entity);
}

bool SoundEntityList::SetPosition(SoundEntityHandle entity, const Vector3f& position)
{
    Entity* e = Find(entity);
    if (!e) return false;
    e->position = position;
    if (e->channel.IsValid()) Interface::ChannelSetPosition(e->channel, position);
    return true;
}

bool SoundEntityList::SetVelocity(SoundEntityHandle entity, const Vector3f& velocity)
{
    Entity* e = Find(entity);
    if (!e) return false;
    e->velocity = velocity;
    return true;
}

bool SoundEntityList::SetHeading(SoundEntityHandle entity, const Vector3f& heading)
{
    Entity* e = Find(entity);
    if (!e) return false;
    e->heading = heading;
    return true;
}

bool SoundEntityList::SetMute(SoundEntityHandle entity, bool mute)
{
    Entity* e = Find(entity);
    if (!e) return false;
    e->mute = mute;
    return true;
}

bool SoundEntityList::IsValid(SoundEntityHandle entity) const
{
    return Find(entity) != nullptr;
}

bool SoundEntityList::Remove(SoundEntityHandle entity)
{
    auto it =
        std::find_if(m_entities.begin(), m_entities.end(), [&](const Entity& e) { return e.id == entity.GetId(); });
    if (!entity.IsValid() || it == m_entities.end()) return false;
    // The channel has to be stopped before the record goes, since the record holds the list's only
    // handle to it.
    if (it->channel.IsValid()) Interface::ChannelStop(it->channel, 0.0f);
    m_entities.erase(it);
    return true;
}

void SoundEntityList::Clear()
{
    StopAll();
    m_entities.clear();
}

void SoundEntityList::StopAll()
{
    for (Entity& e : m_entities) {
        if (e.channel.IsValid()) Interface::ChannelStop(e.channel, 0.0f);
        // With the handle forgotten, the next CameraUpdate starts the nearest unmuted entities
        // afresh on new channels.
        e.channel = ChannelHandle::Invalid;
    }
}

void SoundEntityList::CameraUpdate(const Vector3f& listenerPosition, int32_t maxPlaying, float volume)
{
    // The nearest unmuted entities get (or keep) a channel; ties go to the
    // older entity, so the choice does not flicker.
    std::vector<Entity*> audible;
    for (Entity& e : m_entities) {
        // A channel that ended under us (library reset) is gone.
        if (e.channel.IsValid() && Interface::ChannelIsDone(e.channel)) e.channel = ChannelHandle::Invalid;
        // Pointers into m_entities hold for the whole function, because nothing in it adds or
        // erases an entity.
        if (!e.mute) audible.push_back(&e);
    }
    std::stable_sort(audible.begin(), audible.end(), [&](const Entity* a, const Entity* b) {
        return DistanceSquared(a->position, listenerPosition) < DistanceSquared(b->position, listenerPosition);
    });
    // With 5 audible entities and maxPlaying 3, keep is 3; zero or a negative count gives 0, so
    // every channel stops. The sign is tested before the cast, as -1 would become a huge size_t.
    const size_t keep = maxPlaying > 0 ? std::min(audible.size(), static_cast<size_t>(maxPlaying)) : 0;
    std::vector<const Entity*> chosen(audible.begin(), audible.begin() + static_cast<std::ptrdiff_t>(keep));
    for (Entity& e : m_entities) {
        const bool play = std::find(chosen.begin(), chosen.end(), &e) != chosen.end();
        if (!play) {
            if (e.channel.IsValid()) Interface::ChannelStop(e.channel, 0.0f);
            e.channel = ChannelHandle::Invalid;
        } else if (e.channel.IsValid()) {
            Interface::ChannelSetVolume(e.channel, volume, 0.0f);
            Interface::ChannelSetPosition(e.channel, e.position);
        } else {
            // A refused play leaves the handle invalid, so the entity is tried again at the next
            // update. That happens when the channel table is full, where a channel stopped above
            // still counts until Interface::Update removes it.
            e.channel = Interface::ChannelPlay3D(e.patch, e.position, volume, 0.0f, nullptr, false);
        }
    }
}

ChannelHandle SoundEntityList::GetChannel(SoundEntityHandle entity) const
{
    const Entity* e = Find(entity);
    return e ? e->channel : ChannelHandle::Invalid;
}

} // namespace se
