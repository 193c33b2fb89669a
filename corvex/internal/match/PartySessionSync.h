#pragma once
// Corvex::PartySessionSync: the relay's part in the lockstep of a game that
// plays over a session the match service does not own (a party's session,
// once the party's match has started): the same hub as the match service's
// own matches (DirectSyncHub), played by that session's host. The game's
// sync commands (channel 254) and frame checksums (kind-0 reports on 251)
// go to the host; the host bundles them and sends every member the bundles
// (channel 250) and the disagreements (kind-1 reports on 251); every
// machine hands the bundles to the game as channel 254's message events.
// A member takes bundles and reports from the session's host alone.
//
// The players are the session's peers when the host's hub starts; a peer
// the session no longer holds is taken out before the next command is
// bundled, so a game goes on without a machine that left.
//
// Host migration (a host that left or died): every machine keeps the
// commands it sent that no delivered bundle holds yet (DirectSyncOutbox)
// and, when the session's migration event reaches it (in order with the
// data, through the message channels), hands them to the new host before
// anything it sends later; the new host starts its hub afresh with the
// peers left, its own kept commands first, then those members sent it
// before it handled its election (held until then). Bundles are taken
// from the host this machine follows until it handled the migration.
//
// Main thread only; the session's own operations take the manager mutex.
#include <cstdint>
#include <utility>
#include <vector>

#include "corvex/internal/match/DirectSyncHub.h"

namespace Corvex {

class GameDataReceivedEvent;
class SessionEvent;
class MessageInternal;
class NetworkMessage;
class Session;
class SessionManager;

class PartySessionSync {
public:
    // `messages` (may be null: nothing is delivered) outlives the sync.
    PartySessionSync(SessionManager& sessions, MessageInternal* messages) : m_sessions(sessions), m_messages(messages)
    {}

    // The game's broadcast on the session's sync or checksum channel: true
    // when it went to the host (or into this host's hub), false when it is
    // none of the lockstep's or could not be sent.
    bool OnSend(Session& session, const NetworkMessage& message);
    // Game data the session received: true when the lockstep took it. A
    // host migration of the session is handled here too (false).
    bool OnReceived(const SessionEvent& event);
    // Forgets the hub (another game begins).
    void Reset();

private:
    void StartHub(Session& session);
    // Takes out of the hub the players the session no longer holds.
    void DropGonePlayers(Session& session, std::vector<DirectSyncHub::Bundle>& bundles,
                         std::vector<std::vector<uint8_t>>& reports);
    void Send(Session& session, std::vector<DirectSyncHub::Bundle>& bundles,
              std::vector<std::vector<uint8_t>>& reports);
    void Deliver(Session& session, const DirectSyncHub::Bundle& bundle);
    void DeliverReport(Session& session, const std::vector<uint8_t>& report);
    std::vector<uint8_t> SessionPlayers(Session& session);
    bool OnData(Session& session, const GameDataReceivedEvent& event);
    void OnHostMigration(Session& session, uint8_t oldHost, uint8_t newHost, bool local);
    // The host this machine follows: the one it sent to first, or the one
    // its last handled migration named; the session's host before either.
    uint8_t FollowedHost(Session& session);

    SessionManager& m_sessions;
    MessageInternal* m_messages;
    DirectSyncHub m_hub;
    int64_t m_hubSession = -1; // the session the hub started for
    DirectSyncOutbox m_outbox;
    int64_t m_syncSession = -1; // the session m_syncHost is of
    uint8_t m_syncHost = 0;     // 0: none followed yet
    // Commands members sent here before this machine handled its election
    // (sender, bytes), bounded.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> m_held;
    bool m_delivering = false; // own deliveries pass the received-data hook
};

} // namespace Corvex
