#include "Src/GameObj/CorvexPeerSessionPort.h"

#include "Src/GameSetup/GameInfoOnline.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/NetworkMessage.h"

namespace {

// The match session's id for "the current session".
constexpr int64_t kCurrentSession = -1;

// A game payload on one of the game's channels.
class GameChannelMessage final : public Corvex::NetworkMessage {
public:
    GameChannelMessage(uint8_t channel, const std::vector<uint8_t>& bytes) : m_channel(channel)
    {
        data.Assign(bytes.begin(), bytes.end());
    }
    uint8_t GetChannel() const override { return m_channel; }

private:
    uint8_t m_channel;
};

} // namespace

uint64_t CorvexPeerSessionPort::GetLocalPeerId() const
{
    NetworkSessionState* session = GetNetworkSessionState();
    const uint64_t peer = session ? session->GetLocalPeerId() : NetworkSessionState::kNoPeer;
    return peer == NetworkSessionState::kNoPeer ? 0 : peer;
}

void CorvexPeerSessionPort::Broadcast(uint8_t kind, const std::vector<uint8_t>& bytes)
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr) return;
    manager->GetMessageInterface().SendMessageToAll(GameChannelMessage(kind, bytes), kCurrentSession);
}

void CorvexPeerSessionPort::SendGameData(uint64_t peer, const std::vector<uint8_t>& bytes)
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr) return;
    manager->GetMessageInterface().SendMessage(GameChannelMessage(kGameDataMessageKind, bytes), peer, kCurrentSession);
}

PeerMessageEvent ToPeerMessageEvent(const Corvex::MessageEvent& event)
{
    PeerMessageEvent out;
    out.kind = event.channel;
    for (const Corvex::MessageInfo& message : event.messages) {
        out.entries.push_back(
            {static_cast<uint64_t>(message.sender), std::vector<uint8_t>(message.data.begin(), message.data.end())});
    }
    return out;
}
