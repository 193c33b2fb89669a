#pragma once
// The notifications that wait for a profile whose account has no session:
// each profile's queue is bounded, and when a client stays away its oldest
// go first, counted, so that its next login can tell how many it missed.
// They live in memory only, like the sessions they are meant for: a
// restart of the service loses them.
//
// Also the checks a notification that an operator or a test writes by hand
// must pass before it is queued: a message name and a body that is one
// JSON value the client's reader can take (the literal null or an array).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace OnlineService {

// A message body written by hand is at most this long.
inline constexpr size_t kMaxRawNotificationBodyBytes = 16384;
// Arrays nest at most this deep in such a body.
inline constexpr size_t kMaxRawNotificationDepth = 32;

// 1 to 64 of `A-Z a-z 0-9 _ $` (the client's message names are class
// names, one with a "$").
bool IsNotificationName(std::string_view name);
// One JSON value (RFC 8259, strings of well-formed UTF-8), which is the
// literal null or an array, with blanks around it only, within the bounds
// above. False with `reason` otherwise.
bool IsNotificationBody(std::string_view body, std::string& reason);

struct WaitingNotification {
    uint64_t order = 0; // across every profile, to hand them out as they came
    int64_t profileId = -1;
    std::string name;
    std::string body;
};

class WaitingNotifications {
public:
    explicit WaitingNotifications(size_t maxPerProfile) : m_maxPerProfile(maxPerProfile) {}

    // Queues one for the profile; true when that pushed the profile's
    // oldest out (it is counted as missed).
    bool Add(int64_t profileId, std::string name, std::string body);
    // Takes every notification waiting for these profiles, in the order
    // they were added, and how many of theirs were dropped since they were
    // last taken (the count starts again from 0).
    std::vector<WaitingNotification> Take(const std::vector<int64_t>& profiles, uint64_t& dropped);

    size_t CountFor(int64_t profileId) const;
    uint64_t DroppedFor(int64_t profileId) const;
    size_t ProfileCount() const { return m_queues.size(); }

private:
    struct Queue {
        std::deque<WaitingNotification> items;
        uint64_t dropped = 0;
    };
    size_t m_maxPerProfile;
    uint64_t m_nextOrder = 1;
    std::map<int64_t, Queue> m_queues;
};

} // namespace OnlineService
