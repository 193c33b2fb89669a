#include "Src/GameObj/ModMessage.h"

#include <algorithm>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameObj.h"

static_assert(ModMessage::kMaxRecipients == 60);

ModMessage::~ModMessage() = default;

bool ModMessage::Send(uint32_t from, const uint8_t* data, uint32_t size, const uint32_t* recipients,
                      uint32_t recipientCount)
{
    // The count is checked before the ids are copied: a wrong count from the
    // library must not make us read past its array.
    if (data == nullptr || size == 0 || size > kMaxPayload || recipients == nullptr || recipientCount == 0 ||
        recipientCount > kMaxRecipients)
        return false;

    const GameMsgMod message(from, std::vector<uint32_t>(recipients, recipients + recipientCount),
                             std::vector<uint8_t>(data, data + size));
    std::vector<uint8_t> buffer(size_t{size} + kBufferSlack);
    if (!GameNetMessage::StreamMessageOut(message, buffer)) return false;
    NetBroadcastMessage(buffer);
    return true;
}

bool ModMessage::Receive(uint32_t recipient, std::vector<uint8_t>& payload, uint32_t& from)
{
    payload.clear();
    from = 0;
    m_asked.insert(recipient);
    // Messages ahead of the asked recipient's are dropped, not kept: every
    // machine gets every mod message, and those for recipients nobody here
    // asks for would otherwise fill the queue (see the header).
    while (!m_queue.empty()) {
        Queued& front = m_queue.front();
        if (std::find(front.recipients.begin(), front.recipients.end(), recipient) != front.recipients.end()) {
            payload = std::move(front.payload);
            from = front.from;
            m_queue.pop_front();
            return true;
        }
        m_queue.pop_front();
    }
    return false;
}

bool ModMessage::AddReceived(uint64_t peer, uint32_t from, std::vector<uint32_t> recipients,
                             std::vector<uint8_t> payload)
{
    if (payload.empty() || payload.size() > kMaxPayload || recipients.empty() || recipients.size() > kMaxRecipients) {
        dbTracef("ModMessage::AddReceived - refused a message from peer %llu: %zu bytes, %zu recipients",
                 static_cast<unsigned long long>(peer), payload.size(), recipients.size());
        return false;
    }
    if (m_queue.size() >= kMaxQueued) {
        // The oldest message no recipient of this machine waits for goes
        // first; only a queue of messages for asked recipients loses its
        // oldest one of those.
        auto victim = std::find_if(m_queue.begin(), m_queue.end(), [this](const Queued& queued) {
            return std::none_of(queued.recipients.begin(), queued.recipients.end(),
                                [this](uint32_t id) { return m_asked.count(id) != 0; });
        });
        const bool asked = victim == m_queue.end();
        if (asked) victim = m_queue.begin();
        dbTracef("ModMessage::AddReceived - queue full, dropped the oldest message for %s recipients (from %u) for "
                 "one from peer %llu",
                 asked ? "asked" : "other", victim->from, static_cast<unsigned long long>(peer));
        m_queue.erase(victim);
    }
    m_queue.push_back(Queued{from, std::move(recipients), std::move(payload)});
    return true;
}
