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
}

class CorvexPeerSessionPort final : public PeerSessionPort {
public:
    // While it lives, the checksum (251) and command-data (254) events of
    // the session go to `onMessage`, inside the online client's event
    // dispatch; without a network manager nothing arrives.
    explicit CorvexPeerSessionPort(std::function<void(const PeerMessageEvent&)> onMessage);
    ~CorvexPeerSessionPort() override;
    CorvexPeerSessionPort(const CorvexPeerSessionPort&) = delete;
    CorvexPeerSessionPort& operator=(const CorvexPeerSessionPort&) = delete;

    // The local peer's id from the registered session state (0 without).
    uint64_t GetLocalPeerId() const override;
    void Broadcast(uint8_t kind, const std::vector<uint8_t>& bytes) override;
    void SendGameData(uint64_t peer, const std::vector<uint8_t>& bytes) override;

private:
    class Listener;
    std::unique_ptr<Listener> m_listener;
};

// A message event of the online client as the peer network takes it.
PeerMessageEvent ToPeerMessageEvent(const Corvex::MessageEvent& event);
