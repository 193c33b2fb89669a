#pragma once
// The peer network's session port over the online client: command data,
// checksums and game data on their message channels of the current match
// session, through the network manager's message interface. Sends nothing
// while the online client does not exist.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "Src/GameObj/PeerSessionPort.h"

namespace Corvex {
class MessageEvent;
}

class CorvexPeerSessionPort final : public PeerSessionPort {
public:
    // The local peer's id from the registered session state (0 without).
    uint64_t GetLocalPeerId() const override;
    void Broadcast(uint8_t kind, const std::vector<uint8_t>& bytes) override;
    void SendGameData(uint64_t peer, const std::vector<uint8_t>& bytes) override;
};

// A message event of the online client as the peer network takes it.
PeerMessageEvent ToPeerMessageEvent(const Corvex::MessageEvent& event);
