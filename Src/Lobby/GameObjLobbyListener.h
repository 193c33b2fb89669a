#pragma once
// The running game's ear on the lobby: of everything the lobby reports it
// only cares about a lost lobby connection (LOE_Disconnected).
//
// The game starts listening when a network game starts and stops when the
// game ends (it deletes the listener) or when the lobby disconnects: then
// the listener takes itself off the lobby and forgets it before the game
// reacts, so the reaction may delete or replace the lobby and a second
// disconnection is never seen. It stays allocated until the game deletes
// it.
//
// The game object sits below the lobby and cannot name it, so the reaction
// is a function the game gives (GameObj::OnLobbyDisconnected with the
// disconnection's reason). The lobby is not owned and must outlive the
// listener while the listener still holds it. Main thread only.
//
// Given a function for them, the listener also carries the match session's
// checksum (251) and command-data (254) events to the game, as the lobby's
// road for them (the application's game-message entry). The game's own
// session port then stays silent for those kinds (GameObj asks
// ForwardsGameChannels), so each event reaches the peer network once. The
// forwarding lasts as long as the listener, lobby disconnection or not,
// and needs the online client's network manager when it is built.
#include <cstdint>
#include <functional>
#include <memory>

#include "Src/Lobby/Lobby.h"

namespace Corvex {
class MessageEvent;
}

class GameObjLobbyListener final : public Lobby::LobbyListener {
public:
    using DisconnectedFunction = std::function<void(int32_t reason)>;
    using GameChannelFunction = std::function<void(const Corvex::MessageEvent& event)>;

    // Adds itself to the lobby when there is one; with `onGameChannels`
    // and a network manager it also forwards events of kinds 251 and 254.
    GameObjLobbyListener(Lobby* lobby, DisconnectedFunction onDisconnected,
                         GameChannelFunction onGameChannels = nullptr);
    // Takes itself off the lobby it still holds.
    ~GameObjLobbyListener() override;
    GameObjLobbyListener(const GameObjLobbyListener&) = delete;
    GameObjLobbyListener& operator=(const GameObjLobbyListener&) = delete;

    // LOE_Disconnected only: detaches, then calls the reaction with the
    // event's reason (0 when the record carries none). Other codes are
    // ignored.
    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    // The lobby listened to; null once it disconnected.
    Lobby* GetLobby() const { return m_lobby; }
    // Whether the game's checksum and command-data events come this way.
    bool ForwardsGameChannels() const { return m_forward != nullptr; }

private:
    class ChannelForward;

    Lobby* m_lobby; // not owned
    DisconnectedFunction m_onDisconnected;
    std::unique_ptr<ChannelForward> m_forward;
};
