#pragma once
// Corvex::MessageInternal: the message channels between the machines of a
// match, the network manager's message interface. A channel is a number
// with two delivery properties (reliable, ordered) from which the send mode
// of Session::SendData follows; channels 254 (sync commands) and 251
// (checksums) exist from construction, unreliable and unordered; the game,
// the lobby and the party service create the others. Received game data
// comes back as session events, which the owner of the session hands to
// OnGameDataReceived / OnMultiGameDataReceived; data on a created channel
// becomes one MessageEvent on the dispatcher, data on any other is dropped.
//
// The session manager owns it (made with the manager's session layer), and
// the network manager's message accessor reaches it.
//
// A send through a set session manager (SetSendFlusher) leaves on the
// calling thread as it returns, without waking the network thread.
//
// Threads: the main thread only. The channel list and the counters have no
// lock; the session operations the sends call take the manager mutex.
#include <cstdint>
#include <functional>
#include <utility>

#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/session/NetworkMessage.h"
#include "corvex/internal/session/SessionEvents.h"

namespace Corvex {

class Session;
class SessionManager;

class MessageInternal final : public MessageInterface, public NetworkMemoryPool {
public:
    // One channel; copied by value. Not found: (255, false, false).
    struct Channel {
        uint8_t channel = 255;
        bool reliable = false;
        bool ordered = false;
    };

    // The current match id (-1: none).
    using CurrentMatchFunction = std::function<int64_t()>;
    // The session whose id is the match id, or null.
    using SessionLookupFunction = std::function<Session*(int64_t matchId)>;

    static constexpr uint8_t kSyncChannel = 254;
    static constexpr uint8_t kChecksumChannel = 251;

    MessageInternal(EventDispatcher& dispatcher, CurrentMatchFunction currentMatch, SessionLookupFunction lookup);
    MessageInternal(const MessageInternal&) = delete;
    MessageInternal& operator=(const MessageInternal&) = delete;
    ~MessageInternal() override;
    // Sends go out within the call through `manager`'s deferred sends (null:
    // they wake its network thread). The manager must outlive the channels.
    void SetSendFlusher(SessionManager* manager) { m_sendFlusher = manager; }

    // --- MessageInterface ---
    bool CreateChannel(uint8_t channel, bool reliable, bool ordered) override;
    bool DestroyChannel(uint8_t channel) override;
    bool SendMessage(const NetworkMessage& message, uint64_t peerId, int64_t matchId) override;
    // The sync (254) and checksum (251) channels of a match without a relay
    // go to the direct-sync handler when one is set (SetDirectSync); every
    // other message, and these with a relay, as SendMessageToAllOnSession.
    void SendMessageToAll(const NetworkMessage& message, int64_t matchId) override;
    bool SendMessageToHost(const NetworkMessage& message, int64_t matchId) override;
    uint32_t GetFirstStatistic() const override { return m_statistics[0]; }
    uint32_t GetReceivedBytes() const override { return m_statistics[1]; }
    uint32_t GetThirdStatistic() const override { return m_statistics[2]; }
    uint32_t GetDeliveredEventCount() const override { return m_statistics[3]; }

    // --- On a given session ---
    // A message longer than 65535 bytes is refused (false, logged).
    virtual bool SendMessageOnSession(Session& session, const NetworkMessage& message, uint64_t peerId);
    virtual bool SendDataOnSession(Session& session, uint8_t channel, const void* data, uint16_t length,
                                   uint64_t peerId);
    // Channel 251 goes to the relay's checksum queue, 254 to its sync
    // queue (refused without a relay); any other to every other peer.
    virtual bool SendMessageToAllOnSession(Session& session, const NetworkMessage& message);
    virtual bool SendDataToAllOnSession(Session& session, uint8_t channel, const void* data, uint16_t length);
    // To the host's peer id (0, every other peer, without a host peer).
    virtual bool SendMessageToHostOnSession(Session& session, const NetworkMessage& message);

    // `out` := the channel's record; false (and the not-found record) when
    // it does not exist.
    bool PrepareMessage(Channel& out, uint8_t channel) const;
    // 0 reliable ordered, 1 reliable unordered, 2 unreliable ordered,
    // 3 unreliable unordered.
    static int32_t GetSendMode(const Channel& channel);

    // Received data to the message listeners; the holder deletes the event
    // when it owns it.
    void OnGameDataReceived(OwningPtr<GameDataReceivedEvent> event);
    void OnMultiGameDataReceived(OwningPtr<MultiGameDataReceivedEvent> event);
    // Delivers a session event of type 3 or 4 (the caller keeps it); false
    // for any other type (a host migration is shown to the received-sync
    // handler first).
    bool OnSessionEvent(const SessionEvent& event);

    const NetworkArray<Channel>& GetChannels() const { return m_channels; }

    // Who plays the relay's part for the sync and checksum broadcasts of a
    // match that has no relay (the match service); empty: they are refused
    // as without a relay.
    using DirectSyncFunction = std::function<bool(Session& session, const NetworkMessage& message)>;
    void SetDirectSync(DirectSyncFunction handler) { m_directSync = std::move(handler); }
    // Who looks first at the game data and the host migrations of a session
    // the direct-sync handler does not own (a party's): true when it took
    // the data, which then reaches no channel as it is.
    using ReceivedSyncFunction = std::function<bool(const SessionEvent& event)>;
    void SetReceivedSync(ReceivedSyncFunction handler) { m_receivedSync = std::move(handler); }

private:
    // The session of a match id (-1: the current match) that is not
    // disconnected, or null.
    Session* FindMatchSession(int64_t matchId) const;
    void DeliverGameData(const GameDataReceivedEvent& event);
    void DeliverMultiGameData(const MultiGameDataReceivedEvent& event);
    void Deliver(MessageEvent& event, uint32_t bytes);
    // The event to fill for `channel`: the kept one, or `aside` while the
    // kept one is being dispatched.
    MessageEvent& BeginEvent(MessageEvent& aside, uint8_t channel);

    NetworkArray<Channel> m_channels;
    uint32_t m_statistics[4] = {};
    EventDispatcher& m_dispatcher;
    CurrentMatchFunction m_currentMatch;
    SessionLookupFunction m_lookup;
    DirectSyncFunction m_directSync;
    ReceivedSyncFunction m_receivedSync;
    SessionManager* m_sendFlusher = nullptr;
    // Received data is dispatched in this event, refilled for every
    // delivery so its records and their bytes keep their blocks.
    MessageEvent m_event;
    bool m_dispatching = false;
};

} // namespace Corvex
