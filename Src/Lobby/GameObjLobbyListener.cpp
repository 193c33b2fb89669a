/*
 * Turns the lobby's disconnection into a single call of the game's reaction, and passes two
 * message channels on to the game through a nested message listener. The two roads are
 * independent: losing the lobby clears m_lobby but leaves m_forward working until this object is
 * destroyed.
 */
#include "Src/Lobby/GameObjLobbyListener.h"

#include <utility>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkManager.h"

namespace {
// The match session's channels the game's peer network takes.
constexpr uint8_t kChecksumChannel = 251;
constexpr uint8_t kCommandDataChannel = 254;
} // namespace

class GameObjLobbyListener::ChannelForward final : public Corvex::MessageListener {
public:
    explicit ChannelForward(GameChannelFunction forward)
        : Corvex::MessageListener({kChecksumChannel, kCommandDataChannel}), m_forward(std::move(forward))
    {}
    void OnEvent(const Corvex::Event& event) override
    {
        // An event that is not a message event is dropped here, so the game's function can rely on
        // the type it gets.
        if (const auto* message = dynamic_cast<const Corvex::MessageEvent*>(&event)) m_forward(*message);
    }

private:
    GameChannelFunction m_forward;
};

GameObjLobbyListener::GameObjLobbyListener(Lobby* lobby, DisconnectedFunction onDisconnected,
                                           GameChannelFunction onGameChannels)
    : m_lobby(lobby), m_onDisconnected(std::move(onDisconnected))
{
    if (m_lobby != nullptr) m_lobby->AddListener(this);
    // Without both a function and a network manager m_forward stays null, which is what
    // ForwardsGameChannels reports as false.
    if (onGameChannels && Corvex::NetworkManager::Instance() != nullptr) {
        m_forward = std::make_unique<ChannelForward>(std::move(onGameChannels));
    }
}

GameObjLobbyListener::~GameObjLobbyListener()
{
    // Null after a disconnection, so a lobby that the reaction deleted is not touched here.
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
