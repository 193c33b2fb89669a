#pragma once
// The peer network as its parts see it, for their tests: the local peer's
// ids are set by the test, and what is broadcast, sent and asked of the
// game is recorded (messages decoded back).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/PeerNetworkServices.h"

class FakePeerNetwork final : public PeerNetworkServices {
public:
    struct Drop {
        uint64_t peer;
        int32_t dropType;
        int32_t frame;
        friend bool operator==(const Drop&, const Drop&) = default;
    };

    uint64_t GetLocalPeerId() const override { return localPeer; }
    bool GetLocalPlayerPeerId(uint64_t& peer) const override
    {
        peer = localPlayerPeer;
        return hasLocalPlayer;
    }
    void BroadcastGameMessage(const std::vector<uint8_t>& bytes) override { broadcast.push_back(bytes); }
    void SendGameMessage(uint64_t peer, const std::vector<uint8_t>& bytes) override { sent.emplace_back(peer, bytes); }
    void RequestDrop(uint64_t peer, int32_t dropType, int32_t frame) override
    {
        drops.push_back({peer, dropType, frame});
    }

    // The broadcast messages of one type, decoded, in order.
    template <class Message>
    std::vector<std::unique_ptr<Message>> Broadcast() const
    {
        std::vector<std::unique_ptr<Message>> messages;
        for (const std::vector<uint8_t>& bytes : broadcast) {
            std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(bytes);
            EXPECT_NE(message, nullptr);
            if (message && message->GetType() == Message::kType) {
                messages.emplace_back(static_cast<Message*>(message.release()));
            }
        }
        return messages;
    }

    uint64_t localPeer = 0;
    uint64_t localPlayerPeer = 0;
    bool hasLocalPlayer = true;
    std::vector<std::vector<uint8_t>> broadcast;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> sent;
    std::vector<Drop> drops;
};
