#pragma once
// Minimap pings: pulsing pictures on the minimap that mark a place or follow
// an entity, for a limited time or until removed. The minimap of the game
// screen owns a MinimapPingList, updates it once a frame and draws each ping
// as a square of its picture, half of `size` being the half-side.
//
// Two things a ping needs live above or beside the game object, so the
// minimap hands them in: the picture (an image file turned into a texture
// by the renderer's side, behind MinimapPingPicture) and the look-up of a
// followed entity by id (the simulation world's, so a ping notices when its
// entity is gone instead of holding a dangling pointer).
//
// Ids start at 65535 and count up, never reused by one list; once they would
// pass INT_MAX the list makes no more pings. Main thread only.
#include "Src/GameObj/MinimapPingTarget.h"
#include "math/Vector3f.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Entity;

// What the minimap draws for a ping; deleting it releases the texture.
class MinimapPingPicture {
public:
    virtual ~MinimapPingPicture() = default;
};

// The entity of that id, or null once it no longer exists.
using MinimapEntityLookup = std::function<const Entity*(uint32_t entityId)>;
// The picture made from an image file, or null when there is no such image.
using MinimapPictureMaker = std::function<std::unique_ptr<MinimapPingPicture>(const char* imageFile)>;

class MinimapPing {
public:
    enum Flags : uint32_t {
        Flag_FollowsEntity = 1,
        Flag_FixedPosition = 2,
        Flag_Expires = 4,
    };
    static constexpr float kDefaultLifetime = 1.5f;
    static constexpr float kNoEnd = -1.0f;
    static constexpr float kPulsePeriod = 1.5f;

    MinimapPing(int32_t id, uint32_t flags, const MinimapEntityLookup* entities, const MinimapPictureMaker* pictures);
    ~MinimapPing();
    MinimapPing(const MinimapPing&) = delete;
    MinimapPing& operator=(const MinimapPing&) = delete;

    // Forgets the previous entity and position; with an entity, follows it
    // from its current position on.
    void FollowEntity(const Entity* entity);
    // Forgets the entity and stays at the position.
    void SetPosition(const Math::Vector3f& position);
    // Seconds, or kNoEnd; taken only by a ping that expires.
    void SetLifetime(float seconds);
    // Loads the picture; false (and no picture) when there is none.
    bool SetPicture(const char* imageFile);
    // Advances the ping by the frame time: false once it has ended (its
    // flags are then 0 and the list removes it).
    bool Update(float seconds);

    // The drawn size at t seconds after a ping was made: grows from 0.005 to
    // 0.03 over the first half of each 1.5-second period, holds until 0.6 of
    // it and is 0 (not drawn) for the rest.
    static float Pulse(float seconds);

    int32_t GetID() const { return m_id; }
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetEntityID() const { return m_entityId; } // 0: none
    const Math::Vector3f& GetPosition() const { return m_position; }
    float GetElapsed() const { return m_elapsed; }
    float GetLifetime() const { return m_lifetime; }
    float GetSize() const { return m_size; }
    const MinimapPingPicture* GetPicture() const { return m_picture.get(); }

private:
    int32_t m_id;
    uint32_t m_flags;
    uint32_t m_entityId = 0;
    Math::Vector3f m_position;
    float m_elapsed = 0.0f;
    float m_lifetime = kDefaultLifetime;
    float m_size = 0.0f;
    std::unique_ptr<MinimapPingPicture> m_picture;
    const MinimapEntityLookup* m_entities; // the list's; may hold no function
    const MinimapPictureMaker* m_pictures; // the list's; may hold no function
};

class MinimapPingList final : public MinimapPingTarget {
public:
    static constexpr int32_t kFirstId = 0xFFFF;

    // `firstId` other than kFirstId only lets tests reach the end of the ids.
    MinimapPingList(MinimapEntityLookup entities, MinimapPictureMaker pictures, int32_t firstId = kFirstId);
    ~MinimapPingList() override;
    MinimapPingList(const MinimapPingList&) = delete;
    MinimapPingList& operator=(const MinimapPingList&) = delete;

    // A new expiring ping with the default lifetime, appended; null once the
    // ids ran out.
    MinimapPing* CreatePing();
    MinimapPing* FindPing(int32_t id) const;
    // Deletes the ping; the last ping takes its place. Unknown ids do nothing.
    void RemovePing(int32_t id) override;
    // Deletes every ping whose flags are 0, the same way.
    void RemoveExpired();
    void Clear();

    // Once a frame: every ping, then RemoveExpired.
    void Update(float seconds);

    // A ping on the ground at (x, 0, z) lasting `lifetime` seconds (kNoEnd:
    // until removed) with that picture; its id, or 0 when no ping was made.
    int32_t AddPing(float x, float z, float lifetime, const char* pictureName) override;
    // A ping following the entity; its id, or 0 when no ping was made.
    int32_t AddEntityPing(const Entity& entity, float lifetime, const char* pictureName);

    size_t GetCount() const { return m_pings.size(); }
    MinimapPing& GetPing(size_t index) const { return *m_pings[index]; }

private:
    void RemoveAt(size_t index);

    MinimapEntityLookup m_entities;
    MinimapPictureMaker m_pictures;
    int64_t m_nextId = kFirstId; // up to INT_MAX + 1 (none left)
    std::vector<std::unique_ptr<MinimapPing>> m_pings;
};
