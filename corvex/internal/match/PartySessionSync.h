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
// bundled, so a game goes on without a machine that left. A host that
// changes starts its hub afresh with the peers left.
//
// Main thread only; the session's own operations take the manager mutex.
#include <cstdint>
#include <vector>

#include "corvex/internal/match/DirectSyncHub.h"

namespace Corvex {

class GameDataReceivedEvent;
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
    // Game data the session received: true when the lockstep took it.
    bool OnReceived(const GameDataReceivedEvent& event);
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

    SessionManager& m_sessions;
    MessageInternal* m_messages;
    DirectSyncHub m_hub;
    int64_t m_hubSession = -1; // the session the hub started for
    bool m_delivering = false; // own deliveries pass the received-data hook
};

} // namespace Corvex
