#pragma once
// The session's reports to its owner: events queued by the session (on the
// network thread or the main thread) and taken one at a time by the owner
// with Session::GetEvent on the main thread. Events come from the session
// heap and are deleted through their virtual destructor.
#include <cstddef>
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/session/SessionMessages.h"

namespace Corvex {

// The result that connection events and removal reasons carry.
struct SessionOperationInfo {
    static constexpr int32_t kSuccess = 0;
    static constexpr int32_t kTimeout = 1;
    static constexpr int32_t kLost = 2;

    SessionOperationInfo() : code(-1), text("INVALID") {}
    SessionOperationInfo(int32_t c, const char* t) : code(c), text(t != nullptr ? t : "") {}

    int32_t code;
    basic_string<char> text;
};

// A peer as an event shows it, copied when the event is made.
struct SessionPeerInfo {
    uint8_t id = 0;
    bool local = false;
    bool host = false;
    uint64_t uid = 0;

    bool operator==(const SessionPeerInfo& other) const
    {
        return id == other.id && local == other.local && host == other.host && uid == other.uid;
    }
};

class SessionEvent : public SessionMemoryPool {
public:
    enum Type : int32_t {
        kNewPeerAccepted = 1,
        kPeerDisconnection = 2,
        kGameDataReceived = 3,
        kMultiGameDataReceived = 4,
        kGameVoiceReceived = 5,
        kPeerHostMigration = 6,
        kConnection = 8,
    };

    SessionEvent(int32_t eventType, int64_t id) : type(eventType), sessionId(id) {}
    SessionEvent(const SessionEvent&) = delete;
    SessionEvent& operator=(const SessionEvent&) = delete;
    virtual ~SessionEvent() = default;
    // True when `other` reports the same thing; false in the base.
    virtual bool Matches(const SessionEvent& other) const;

    // The event's class name ("NewPeerAcceptedEventEx"), for logs and tests.
    static const char* GetTypeName(int32_t type);

    int32_t type;
    int64_t sessionId;
};

class NewPeerAcceptedEventEx final : public SessionEvent {
public:
    explicit NewPeerAcceptedEventEx(int64_t id) : SessionEvent(kNewPeerAccepted, id) {}
    bool Matches(const SessionEvent& other) const override;

    SessionPeerInfo peer;
    NetworkArray<uint8_t> customData;
};

class PeerDisconnectionEvent final : public SessionEvent {
public:
    explicit PeerDisconnectionEvent(int64_t id) : SessionEvent(kPeerDisconnection, id) {}

    SessionOperationInfo reason;
    SessionPeerInfo peer;
    NetworkArray<uint8_t> customData;
};

// Made for every game-data message: its block and the block of its bytes
// are kept for the next one (PacketRecycler) instead of going back to their
// heaps.
class GameDataReceivedEvent final : public SessionEvent {
public:
    explicit GameDataReceivedEvent(int64_t id) : SessionEvent(kGameDataReceived, id) {}
    ~GameDataReceivedEvent() override;
    static void* operator new(size_t size);
    static void operator delete(void* pointer, size_t size);

    SessionPeerInfo peer;
    NetworkArray<uint8_t> data;
    uint8_t channel = 0;
};

class MultiGameDataReceivedEvent final : public SessionEvent {
public:
    explicit MultiGameDataReceivedEvent(int64_t id) : SessionEvent(kMultiGameDataReceived, id) {}

    SessionPeerInfo peer;
    NetworkArray<SessionMessage::MultiGameDataMessage::MessageData> entries;
    uint8_t channel = 0;
};

class GameVoiceReceivedEvent final : public SessionEvent {
public:
    explicit GameVoiceReceivedEvent(int64_t id) : SessionEvent(kGameVoiceReceived, id) {}

    SessionPeerInfo peer;
    NetworkArray<uint8_t> voiceData;
};

class PeerHostMigrationEvent final : public SessionEvent {
public:
    explicit PeerHostMigrationEvent(int64_t id) : SessionEvent(kPeerHostMigration, id) {}

    SessionPeerInfo oldHost;
    SessionPeerInfo newHost;
};

class ConnectionEvent final : public SessionEvent {
public:
    explicit ConnectionEvent(int64_t id) : SessionEvent(kConnection, id) {}

    SessionOperationInfo result;
};

} // namespace Corvex
