/*
 * Registers itself with a lobby on construction and, on the first disconnection event, unregisters
 * and passes the reason to a callback.
 */
#include "lobby/GameObjLobbyListener.h"

#include <utility>

GameObjLobbyListener::GameObjLobbyListener(Lobby* lobby, DisconnectedFunction onDisconnected)
    : m_lobby(lobby), m_onDisconnected(std::move(onDisconnected))
{
    if (m_lobby != nullptr) m_lobby->AddListener(this);
}

GameObjLobbyListener::~GameObjLobbyListener()
{
    // Null after a disconnection, so a lobby that is gone by then is not touched.
    if (m_lobby != nullptr) m_lobby->RemoveListener(this);
}

void GameObjLobbyListener::OnLobbyEvent(const LobbyOutputEvent& event)
{
    if (event.GetCode() != LOE_Disconnected) return;
    const auto* disconnected = dynamic_cast<const LobbyOutputEvent_Disconnected*>(&event);
    const int32_t reason = disconnected != nullptr ? disconnected->reason : 0;
    if (m_lobby != nullptr) m_lobby->RemoveListener(this);
    m_lobby = nullptr;
    if (m_onDisconnected) m_onDisconnected(reason);
}
