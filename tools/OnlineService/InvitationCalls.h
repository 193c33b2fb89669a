#pragma once
// OnlineService::InvitationCalls: the invitation calls under
// "/game/invitation/", relayed to the other player through the
// notification queues. Every call acts for the caller's selected profile:
//
//   /game/invitation/extendInvitation  inviteeid, invitationtype,
//         gatheringid, gatheringpassword -> [result]; the invitee hears
//         "ExtendInvitationMessage" with the caller's profile
//   /game/invitation/cancelInvitation  inviteeid, invitationtype,
//         gatheringid -> [result]; the invitee hears
//         "CancelInvitationMessage"
//   /game/invitation/replyToInvitation inviterid, invitationtype,
//         gatheringid, invitationreply -> [result]; the inviter hears
//         "ReplyInvitationMessage"
//
// Results: 0 done; 1 no such profile, no such outstanding invitation, or
// an invitation to oneself; 2 too many outstanding invitations. An
// invitation is outstanding until it is withdrawn, answered or
// kInvitationExpiry old; a withdrawal or an answer after that finds
// nothing. A new invitation of the same type to the same invitee replaces
// the earlier one. The match password an invitation carries goes only to
// the invitee's queue; it is never logged or kept.
//
// Thread: the handler's.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/StatsCalls.h"

namespace OnlineService {

inline constexpr const char* kInvitationPrefix = "/game/invitation/";

class InvitationCalls {
public:
    static constexpr std::chrono::seconds kInvitationExpiry{60};
    static constexpr size_t kMaxOutstandingPerProfile = 32;
    static constexpr size_t kMaxOutstanding = 50000;

    explicit InvitationCalls(CallHandler& handler) : m_handler(handler) {}

    static bool IsInvitationCall(std::string_view path);
    void Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                const Responder& respond);
    size_t OutstandingCount() const { return m_outstanding.size(); }

private:
    void Expire(TimePoint now);

    // (inviter, invitee, type) -> the gathering and when it was extended.
    using Key = std::tuple<int64_t, int64_t, int32_t>;
    struct Outstanding {
        int64_t gatheringId = -1;
        TimePoint extended{};
    };
    CallHandler& m_handler;
    std::map<Key, Outstanding> m_outstanding;
};

} // namespace OnlineService
