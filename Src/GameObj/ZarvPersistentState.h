#pragma once
// The lasting visual marks that mission scripts place and the simulation
// does not keep: looping world effects on the terrain and minimap pings that
// stay until removed. Each mark is recorded under a persistent id the script
// receives, so it can be removed later, written into saved games and
// re-created after a saved game was loaded. One per game: the game object
// makes it with the network game and deletes it when the game ends (the
// marks themselves go with the visual side).
//
// Saved-game chunks (inside the application-state folder, after "GAIL"):
//   "ZLDS" folder v1 "ZarvPersistentState"   "ZLTE", then "ZLMP"
//     "ZLTE" folder v1 "TerrainEvents"       one "TEVT" per event, by id
//       "TEVT" data v1 "TerrainEvent"        i32 id, f32 x y z, name
//     "ZLMP" folder v1 "MinimapPings"        one "MPNG" per ping, by id
//       "MPNG" data v1 "MiniMapPing"         i32 id, f32 x z, name
//
// Ids start at 1 and are never reused within a game. A counter that would
// pass INT_MAX stops giving ids (the add fails) instead of wrapping to ids
// already given. Main thread only.
#include "math/Vector3f.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class Chunky;
class MinimapPingTarget;
class TerrainAnimatorInterface;

class ZarvPersistentState {
public:
    // The game screen's minimap, or null while the game has no game screen.
    using MinimapSource = std::function<MinimapPingTarget*()>;

    struct TerrainEvent {
        std::string name;
        Math::Vector3f position;
        uint32_t handle = 0; // the terrain animator's id; not saved
    };
    struct MinimapPing {
        std::string name; // the picture's image file name
        float x = 0.0f;
        float z = 0.0f;
        int32_t handle = 0; // the minimap's id; not saved
    };

    // Neither is owned; both must outlive this object. A null animator
    // starts no effect.
    ZarvPersistentState(TerrainAnimatorInterface* animator, MinimapSource minimap);
    ~ZarvPersistentState();
    ZarvPersistentState(const ZarvPersistentState&) = delete;
    ZarvPersistentState& operator=(const ZarvPersistentState&) = delete;

    // Starts the looping effect and records it: the new persistent id, or 0
    // when the animator refused the effect (nothing is recorded then).
    int32_t AddTerrainEvent(const char* effectName, const Math::Vector3f& position);
    // Stops and forgets the effect; an id not recorded does nothing.
    void RemoveTerrainEvent(int32_t id);

    // Adds a ping without end and records it: the new persistent id, or 0
    // when the game has no minimap (nothing is made or recorded then).
    int32_t AddMinimapPing(const char* pingName, float x, float z);
    // Removes and forgets the ping; an id not recorded does nothing.
    void RemoveMinimapPing(int32_t id);

    // A one-shot effect and a timed ping: made as the kept ones are, but
    // not recorded (no id; they end by themselves and are not saved).
    // PlayTerrainEvent gives the animator's answer: false when it started
    // nothing. PlayTimedPing makes nothing for a duration below 0 or not a
    // number, and nothing without a minimap.
    bool PlayTerrainEvent(const char* effectName, const Math::Vector3f& position);
    void PlayTimedPing(const char* pingName, float x, float z, float seconds);

    void Save(Chunky& writer) const;
    // Adds the saved records (without handles) to those held. Throws
    // Chunky::Exception type 7 for an id held already or below 1, type 5 for
    // a newer version, and ByteStream::Exception for a cut record.
    void Load(Chunky& reader);

    // Re-creates every recorded mark: effects the animator refuses are
    // dropped with a warning; pings get their new minimap handles. Without
    // an animator (or a minimap) those records are kept as they are.
    void Restore();

    const std::map<int32_t, TerrainEvent>& GetTerrainEvents() const { return m_terrainEvents; }
    const std::map<int32_t, MinimapPing>& GetMinimapPings() const { return m_minimapPings; }
    // The ids the next adds would give; INT_MAX + 1 once ids ran out.
    int64_t GetNextTerrainEventId() const { return m_nextTerrainEventId; }
    int64_t GetNextMinimapPingId() const { return m_nextMinimapPingId; }

    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kNameCapacity = 1024; // terminator included
    static constexpr int64_t kIdsExhausted = int64_t{INT_MAX} + 1;

private:
    TerrainAnimatorInterface* m_animator; // not owned
    MinimapSource m_minimap;
    std::map<int32_t, TerrainEvent> m_terrainEvents;
    int64_t m_nextTerrainEventId = 1; // 1 .. kIdsExhausted
    std::map<int32_t, MinimapPing> m_minimapPings;
    int64_t m_nextMinimapPingId = 1; // 1 .. kIdsExhausted
};
