#pragma once
// The game-rules library's message channel of one network game: Send wraps
// the payload into a GameMsgMod and broadcasts it to the session's peers;
// the game object queues every GameMsgMod that arrives (AddReceived) and
// the library collects those addressed to a recipient with Receive.
//
// Limits: a payload holds 1..kMaxPayload bytes and a message names
// 1..kMaxRecipients recipients (the wire buffer is the payload size plus
// 256 bytes: 15 bytes of header byte, id and list headers, and
// room for 60 ids). Received messages outside these limits are refused, and
// at most kMaxQueued wait, so a library that never calls Receive cannot make
// the queue grow without end. A message that arrives at a full queue is
// still queued: room is made by dropping the oldest message that names no
// recipient the library has asked for (Receive), or, when every queued one
// names such a recipient, the oldest of all. So messages for other machines'
// recipients never crowd out one for a recipient asked for here. Main
// thread only.
//
// Receive drops every message in front of the first one for the asked
// recipient. Searching past them instead (and keeping them) was tried and
// undone: every machine receives every mod message, so those for recipients
// no library here asks for stayed queued for good, filled the queue, and
// from then on messages for recipients that are asked for were refused.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "Mods/ModApi/MessageInterface.h"

class ModMessage final : public MessageInterface {
public:
    static constexpr uint32_t kMaxPayload = 1024;
    static constexpr uint32_t kBufferSlack = 256;
    static constexpr uint32_t kFixedBytes = 15; // header byte, id, two list headers
    static constexpr uint32_t kMaxRecipients = (kBufferSlack - kFixedBytes) / 4;
    static constexpr size_t kMaxQueued = 4096;

    ModMessage() = default;
    ~ModMessage() override;
    ModMessage(const ModMessage&) = delete;
    ModMessage& operator=(const ModMessage&) = delete;

    // Refused (false, nothing sent): null data, size 0 or above kMaxPayload,
    // null recipients, a count of 0 or above kMaxRecipients, or a message
    // that cannot be written.
    bool Send(uint32_t from, const uint8_t* data, uint32_t size, const uint32_t* recipients,
              uint32_t recipientCount) override;
    // Takes the first queued message (in arrival order) whose recipients
    // name `recipient`, dropping the messages ahead of it; when none names
    // it, the queue ends empty. A recipient named twice still yields the
    // message once.
    bool Receive(uint32_t recipient, std::vector<uint8_t>& payload, uint32_t& from) override;

    // Queues one message that arrived from `peer` (which plays no further
    // part). False, with a trace line, when it breaks the limits above; the
    // message is then dropped. At a full queue it makes room as the header
    // says, with a trace line.
    bool AddReceived(uint64_t peer, uint32_t from, std::vector<uint32_t> recipients, std::vector<uint8_t> payload);

    size_t GetQueuedCount() const { return m_queue.size(); }

private:
    struct Queued {
        uint32_t from = 0;
        std::vector<uint32_t> recipients;
        std::vector<uint8_t> payload;
    };

    std::deque<Queued> m_queue;
    // Every recipient Receive was called for: this machine's own.
    std::set<uint32_t> m_asked;
};
