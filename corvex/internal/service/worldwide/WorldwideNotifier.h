#pragma once
// The notification channel's entry from the long poll, and the reader of a
// readSession reply.
//
// A readSession reply is "<sequence>,<batch>": a decimal sequence number, a
// comma, then the batch of the session's notifications: the literal null
// (none), or a JSON array whose first value is the array of envelopes,
// oldest first ("1,[[[1,\"ExtensionMessage\",-1,[7,\"hi\"]]]]"). The
// sequence counts the notifications of the session; the client treats the
// last (sequence - last processed sequence) envelopes as new. The bare
// sequence and comma is a poll that ended with nothing new.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "corvex/internal/core/String.h"

namespace Corvex {

// Splits a readSession body at its first comma: the decimal number before
// it (32 bits, sign-extended; the whole body when there is no comma) and
// the text after it (empty when there is no comma). A number that does not
// read gives 0.
void SplitLongPollReply(const NarrowString& body, int32_t& sequence, NarrowString& messages);

// The top-level elements of a JSON array as byte ranges of `text`; false
// when the text is not one array (trailing white space allowed) or nests
// deeper than kMaxDepth.
struct JsonElementSpan {
    uint32_t start = 0;
    uint32_t length = 0;
};
bool SplitJsonArray(const NarrowString& text, std::vector<JsonElementSpan>& elements);
// The envelopes of a batch: `envelopes` the text of its envelope array and
// `elements` their spans in it; true with none for the null batch; false
// when the batch is neither null nor an array whose first value is an array.
bool SplitNotificationBatch(const NarrowString& batch, NarrowString& envelopes, std::vector<JsonElementSpan>& elements);

// Hands one envelope, [sequence, name, profile ID, body], to the network
// manager's services (NetworkManagerInternal::RouteNotification). False
// when it does not split or no service takes it.
bool RouteNotificationEnvelope(const NarrowString& envelope);

class WorldwideNotifier {
public:
    static constexpr uint32_t kMaxDepth = 64;
    static constexpr uint32_t kLoggedMessageChars = 200;

    // Reads `messages` as a batch (SplitNotificationBatch) and processes
    // its last `newCount` envelopes in order; logs "ProcessLongPoll
    // - failed to parse notification messages [%s]" and returns false when
    // it does not parse. Each processed message is logged ("ProcessLongPoll
    // - notification <n>: <message>", bounded), counted and routed
    // (RouteNotificationEnvelope).
    bool ProcessLongPoll(const NarrowString& messages, int32_t newCount);

    uint32_t GetProcessedCount() const { return m_processed; }
    const NarrowString& GetLastMessage() const { return m_lastMessage; }

private:
    uint32_t m_processed = 0;
    NarrowString m_lastMessage;
};

} // namespace Corvex
