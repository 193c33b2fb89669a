#pragma once
// The network manager's message accessor and the party service reach the
// message channels through this slot: the channels live in the session
// library (above this one), which puts its implementation into the slot
// when the network manager makes its session layer. Without one every
// send is refused and the statistics read 0.
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class MessageInterfaceSlot final : public MessageInterface, public NetworkMemoryPool {
public:
    // Not owned; null empties the slot.
    void SetTarget(MessageInterface* target) { m_target = target; }
    MessageInterface* GetTarget() const { return m_target; }

    bool CreateChannel(uint8_t channel, bool reliable, bool ordered) override
    {
        return m_target != nullptr && m_target->CreateChannel(channel, reliable, ordered);
    }
    bool DestroyChannel(uint8_t channel) override { return m_target != nullptr && m_target->DestroyChannel(channel); }
    bool SendMessage(const NetworkMessage& message, uint64_t peerId, int64_t matchId) override
    {
        return m_target != nullptr && m_target->SendMessage(message, peerId, matchId);
    }
    void SendMessageToAll(const NetworkMessage& message, int64_t matchId) override
    {
        if (m_target != nullptr) m_target->SendMessageToAll(message, matchId);
    }
    bool SendMessageToHost(const NetworkMessage& message, int64_t matchId) override
    {
        return m_target != nullptr && m_target->SendMessageToHost(message, matchId);
    }
    uint32_t GetFirstStatistic() const override { return m_target != nullptr ? m_target->GetFirstStatistic() : 0; }
    uint32_t GetReceivedBytes() const override { return m_target != nullptr ? m_target->GetReceivedBytes() : 0; }
    uint32_t GetThirdStatistic() const override { return m_target != nullptr ? m_target->GetThirdStatistic() : 0; }
    uint32_t GetDeliveredEventCount() const override
    {
        return m_target != nullptr ? m_target->GetDeliveredEventCount() : 0;
    }

private:
    MessageInterface* m_target = nullptr;
};

} // namespace Corvex
