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
#include <cstdint>
#include <functional>

#include "lobby/Lobby.h"

class GameObjLobbyListener final : public Lobby::LobbyListener {
public:
    using DisconnectedFunction = std::function<void(int32_t reason)>;

    // Adds itself to the lobby when there is one.
    GameObjLobbyListener(Lobby* lobby, DisconnectedFunction onDisconnected);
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

private:
    Lobby* m_lobby; // not owned
    DisconnectedFunction m_onDisconnected;
};
