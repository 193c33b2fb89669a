#pragma once
// The sync-command bundles of a match without a relay server. With a
// server, every machine sends its sync commands (channel 254) to the
// server, which gathers one tick's commands of all machines into one bundle
// for everyone; the peer network steps by those bundles and takes a machine
// that is missing from one as gone. Without a server the machines send
// their sync commands straight to each other, and each machine makes the
// same bundles itself: the n-th bundle holds the n-th sync message of every
// member of the session (its own included), and it is complete once every
// member's n-th message is there. A member that left still takes part
// with the messages it sent before it left; after its last one it is no
// longer waited for, so the bundles go on without it, as the server's
// would.
//
// Main thread only (MessageInternal's).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace Corvex {

class DirectSyncBundles {
public:
    using Entry = std::pair<uint64_t, std::vector<uint8_t>>; // sender, bytes

    // A sync message of `sender` in the session `sessionId`; the bundles of
    // another session are forgotten first.
    void Add(int64_t sessionId, uint64_t sender, std::vector<uint8_t> bytes);
    // The next complete bundle for these members (each member's entry in
    // the order of `members`, then those of senders that left and still
    // have messages), taken out; false when a member's message is still
    // missing or there are no members.
    bool TakeBundle(const std::vector<uint64_t>& members, std::vector<Entry>& out);
    void Clear();

    size_t GetPendingCount(uint64_t sender) const;

private:
    int64_t m_sessionId = -1;
    std::map<uint64_t, std::deque<std::vector<uint8_t>>> m_pending;
};

} // namespace Corvex
