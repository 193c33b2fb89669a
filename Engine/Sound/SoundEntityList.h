#pragma once
// A list of positional sound entities (looping emitters). Entities only
// hold state until the camera update: it keeps the nearest unmuted entities
// (up to the given count) playing on channels of their own at the given
// volume, and stops the channels of the rest.
#include "Engine/Sound/SoundTypes.h"

#include <cstdint>
#include <vector>

namespace se {

class SoundEntityList {
public:
    SoundEntityList() = default;
    ~SoundEntityList(); // stops the entities' channels
    SoundEntityList(const SoundEntityList&) = delete;
    SoundEntityList& operator=(const SoundEntityList&) = delete;

    // Invalid handle for an empty patch.
    SoundEntityHandle Add(const SoundPatchRef& patch, const Vector3f& position);
    bool SetPosition(SoundEntityHandle entity, const Vector3f& position);
    bool SetVelocity(SoundEntityHandle entity, const Vector3f& velocity);
    bool SetHeading(SoundEntityHandle entity, const Vector3f& heading);
    bool SetMute(SoundEntityHandle entity, bool mute);
    bool IsValid(SoundEntityHandle entity) const;
    bool Remove(SoundEntityHandle entity);
    void Clear();
    // Stops every entity's channel; the entities stay.
    void StopAll();
    void CameraUpdate(const Vector3f& listenerPosition, int32_t maxPlaying, float volume);

    size_t GetCount() const { return m_entities.size(); }
    // The channel an entity plays on (invalid when silent).
    ChannelHandle GetChannel(SoundEntityHandle entity) const;

private:
    struct Entity {
        uint32_t id;
        SoundPatchRef patch;
        Vector3f position;
        Vector3f velocity;
        Vector3f heading;
        bool mute;
        ChannelHandle channel;
    };
    Entity* Find(SoundEntityHandle entity);
    const Entity* Find(SoundEntityHandle entity) const;

    std::vector<Entity> m_entities;
    uint32_t m_nextId = 1;
};

} // namespace se
