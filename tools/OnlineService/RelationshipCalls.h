#pragma once
// OnlineService::RelationshipCalls: the relationship calls under
// "/game/relationship/". The handler checks the session and its rates
// first; every call acts for the caller's selected profile alone (a call
// without one is refused with 403, as is one whose "profileID" names
// another profile).
//
//   /game/relationship/addfriend         targetProfileName -> [result, profile]
//   /game/relationship/acceptFriend      targetProfileID -> [result, [presence type, text]]
//   /game/relationship/rejectRequest     targetProfileID -> [result]
//   /game/relationship/ignore            targetProfileName -> [result, profile]
//   /game/relationship/clearRelationship targetProfileID -> [result]
//   /game/relationship/getRelationships  -> [result, friends, ignored,
//         requests received, requests sent, recent players]
//   /game/relationship/setPresence       presenceType_id -> [result]; every
//         friend hears "PresenceMessage". The type is kept in memory.
//   (the presence contexts and properties: PresenceCalls.h)
//
// Results: 0 done, 1 no such profile (or the caller itself), 2 refused
// (no request to accept or reject; a friend request to a profile already
// a friend or one that ignores the caller). The other side hears of each
// change through its notification queue: "FriendRequestMessage",
// "FriendAcceptMessage", "FriendRejectMessage", "IgnoreMessage" and
// "FriendClearMessage", each with the caller's profile.
//
// Thread: the handler's.
#include <string>
#include <string_view>

#include "corvex/internal/core/AccountRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/StatsCalls.h"

namespace OnlineService {

inline constexpr const char* kRelationshipPrefix = "/game/relationship/";

class RelationshipCalls {
public:
    explicit RelationshipCalls(CallHandler& handler) : m_handler(handler) {}

    static bool IsRelationshipCall(std::string_view path);
    void Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                const Responder& respond);

    // The profile's lists as the select-profile reply carries them: friends,
    // ignored, requests received and sent, each profile's status its
    // presence (0 while away).
    void SelectRecordLists(int64_t profileId, Corvex::RelationshipLists& lists) const;

private:
    CallHandler& m_handler;
};

} // namespace OnlineService
