#pragma once
// Events of the peer sessions that reach the lobby and the running game
// through the application's router (TellanApp::DispatchNetEvent). The
// router owns each event while it is passed on and deletes it afterwards.
//
// The records sit here, below the lobby and the online client, because the
// game object (the lowest of their users) reads them too.
#include <cstdint>
#include <string>
#include <vector>

namespace Net {

// Event kinds (Event::GetType).
inline constexpr int32_t kConnectionEvent = 1;
inline constexpr int32_t kDestroyPeerEvent = 3;
inline constexpr int32_t kGameDataEvent = 4;
inline constexpr int32_t kHostMigrationEvent = 7;

class Event {
public:
    explicit Event(int32_t type) : m_type(type) {}
    virtual ~Event() = default;
    int32_t GetType() const { return m_type; }

private:
    int32_t m_type;
};

// A peer left the session (kind 3).
class DestroyPeerEvent final : public Event {
public:
    DestroyPeerEvent() : Event(kDestroyPeerEvent) {}
    int32_t departureKind = 0;
    int32_t kickReason = 0;
    int32_t peerId = 0;
    std::u16string name;
    uint8_t wasHost = 0;
    uint8_t isLocal = 0;
};

// A host or join result of the match (kind 1): result 0 success, else the
// failure's class and detail.
class ConnectionEvent final : public Event {
public:
    ConnectionEvent() : Event(kConnectionEvent) {}
    int32_t result = 0;
    int32_t detail = 0;
    uint64_t localPeerId = ~uint64_t{0};
    std::u16string gameName;
};

// The session chose a new host (kind 7).
class HostMigrationEvent final : public Event {
public:
    HostMigrationEvent() : Event(kHostMigrationEvent) {}
    uint64_t newHostPeerId = ~uint64_t{0};
};

// A block of data from another peer (kind 4).
class GameDataEvent final : public Event {
public:
    GameDataEvent() : Event(kGameDataEvent) {}
    uint64_t senderPeerId = 0;
    uint64_t senderPeerId2 = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    std::vector<uint8_t> bytes;
    uint16_t value16 = 0;
};

} // namespace Net
