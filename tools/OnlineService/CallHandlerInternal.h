#pragma once
// What the call handler's source files share: a session as the handler
// keeps it, and the checks and records more than one kind of call uses.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "corvex/internal/core/OnlineRecords.h"
#include "tools/OnlineService/CallHandler.h"

namespace OnlineService {

struct CallHandler::Session {
    std::string id; // the secret: never logged
    uint64_t serial = 0;
    int64_t accountId = -1;
    std::string accountName;
    int64_t selectedProfile = -1;
    TimePoint lastActive{};
    TokenBucket calls;
    TokenBucket telemetry;
    // Notifications not yet acknowledged, numbered from 1 in the session;
    // `sentThrough` is the last number a poll reply carried, so that those
    // never sent can wait for the next login when the session ends.
    struct Queued {
        int64_t sequence = 0;
        int64_t profileId = -1; // the envelope's: the profile it concerns
        std::string name;
        std::string body;
    };
    int64_t sequence = 0;
    int64_t sentThrough = 0;
    std::deque<Queued> queued;
    // The readSession held open, and when its hold ends.
    Responder heldPoll;
    TimePoint holdUntil{};
    // The service answered a held poll (a notification came, or the hold
    // ended): the poll that takes its place is not counted against the
    // session's calls, so a busy channel cannot make a client's own long
    // poll refused. A poll answered as it arrives earns none.
    bool pollRearmFree = false;
};

// Where the account-management calls live.
inline constexpr const char* kAccountManagementPrefix = "/game/accountmanagement/";

// A name a client may give (accounts, profiles): 1 to 64 bytes of
// well-formed UTF-8 without control characters.
bool IsValidClientName(const std::string& name);
// The full ProfileInfo form of a stored profile, as every reply carries it.
Corvex::ProfileInfo ProfileRecordOf(const ProfileRow& row);
// A whole decimal number (a sign allowed), nothing before or after it;
// false for none.
bool ReadWholeNumber(const std::string* text, int64_t& out);

} // namespace OnlineService
