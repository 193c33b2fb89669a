#pragma once
// The peer network's session port over the online client: command data,
// checksums and game data on their message channels of the current match
// session, through the network manager's message interface. Sends nothing
// while the online client does not exist.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Src/GameObj/PeerSessionPort.h"

namespace Corvex {
class MessageEvent;
class MessageInterface;
} // namespace Corvex

class CorvexPeerSessionPort final : public PeerSessionPort {
public:
    // While it lives, the checksum (251) and command-data (254) events of
    // the session go to `onMessage`, inside the online client's event
    // dispatch; without a network manager nothing arrives. Meanwhile the
    // session layer's input is the main thread's (SessionManager::
    // SetMainThreadInput): the game takes it once a frame.
    explicit CorvexPeerSessionPort(std::function<void(const PeerMessageEvent&)> onMessage);
    // Over a given message interface (one machine's channels, so that
    // several machines fit one process): the local peer's id comes from
    // `localPeer`. It hears nothing itself: whoever owns the channels hands
    // their events to the network. The interface must outlive the port.
    CorvexPeerSessionPort(Corvex::MessageInterface& messages, std::function<uint64_t()> localPeer);
    ~CorvexPeerSessionPort() override;
    CorvexPeerSessionPort(const CorvexPeerSessionPort&) = delete;
    CorvexPeerSessionPort& operator=(const CorvexPeerSessionPort&) = delete;

    // The local peer's id from the given function, else from the
    // registered session state (0 without).
    uint64_t GetLocalPeerId() const override;
    void Broadcast(uint8_t kind, const std::vector<uint8_t>& bytes) override;
    void SendGameData(uint64_t peer, const std::vector<uint8_t>& bytes) override;
    // Over the network manager's session layer: the sends in between leave
    // in one flush as the outermost EndSends returns.
    void BeginSends() override;
    void EndSends() override;

private:
    class Listener;
    struct SendBatch;
    class ChannelMessage;
    // The kept outgoing message refilled with the payload (no heap block
    // per send once it has held one as large); a send made from inside a
    // send gets its own.
    template <class Send>
    void SendOnChannel(uint8_t channel, const std::vector<uint8_t>& bytes, Send&& send);
    // The given interface, else the network manager's (null without one).
    Corvex::MessageInterface* Messages() const;

    std::unique_ptr<Listener> m_listener;
    Corvex::MessageInterface* m_messages = nullptr; // not owned; null: the manager's
    std::function<uint64_t()> m_localPeer;
    std::unique_ptr<SendBatch> m_batch; // while BeginSends holds
    uint32_t m_batchDepth = 0;
    bool m_mainThreadInput = false; // this port turned the session layer's on
    std::unique_ptr<ChannelMessage> m_outgoing;
    bool m_sending = false;
};

// The game-data channel (kind 11: reliable and ordered) on the network
// manager's message interface, which the game object creates when it is
// built and destroys with itself. False without a manager or when the
// channel exists already (the interface logs that and keeps it).
bool CreateGameDataChannel();
// False without a manager or when the channel does not exist.
bool DestroyGameDataChannel();

// A message event of the online client as the peer network takes it.
PeerMessageEvent ToPeerMessageEvent(const Corvex::MessageEvent& event);
// The same into `out`, whose storage is used again (no allocation once it
// has held an event as large).
void ToPeerMessageEvent(const Corvex::MessageEvent& event, PeerMessageEvent& out);
