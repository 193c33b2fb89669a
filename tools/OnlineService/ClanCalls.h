#pragma once
// OnlineService::ClanCalls: the clan calls under "/game/clan/". The handler
// checks the session and its rates first; every call acts for the caller's
// selected profile alone (a call without one is refused with 403, as is one
// whose "profileID" names another profile), and every rule of ranks is
// checked here, whatever the client checked.
//
// Ranks: 0 the leader (the founder), 1 an officer, 2 a member. Officers and
// the leader invite; they remove and re-rank only members of a lower rank
// than their own, and never to their own rank or above. Only the leader
// disbands; the leader leaves only a clan with no other member (which ends
// the clan). "listid" names the clan and must be the caller's own.
//
//   create          name, description, categoryid, costid, cost, paymentitem
//                   -> [result, profile, clan]: 0 done, 1 name taken, 2 name
//                   not valid, 3 already in a clan, 4 description not valid
//   invite          targetprofileid (64-bit, -1 by name), targetprofilename,
//                   listid -> [result]: 0 done, 1 no such profile, 2 already
//                   in a clan, 3 nobody named, 4 rank too low, 5 not the
//                   caller's clan, 6 the clan is full or the invited holds
//                   kMaxOffersHeld offers already
//   acceptInvite    listid -> [result, profile, clan]: 0 done, 1 no such
//                   offer, 2 the clan is gone, 3 already in a clan, 4 full
//   declineInvite   listid -> [result]: 0 done, 1 no such offer
//   leave           listid -> [result]: 0 done, 3 the leader of others,
//                   4 not the caller's clan
//   disband         listid -> [result]: 0 done, 2 not the leader, 3 not the
//                   caller's clan
//   kickMember      listid, kickprofileid -> [result]: 0 done, 2 not the
//                   caller's clan, 4 rank too low, 5 not a member
//   changeMemberRank listid, changedplayerid, newrank -> [result]: 0 done,
//                   1 not the caller's clan, 3 rank too low or not allowed,
//                   4 not a member
//   sendText        message, listid -> [result]: 0 done, 1 not the caller's
//                   clan, 3 text not valid
//
// The others hear through their notification queues: the invited profile
// "ClanInviteUpdateMessage" (status 0; the inviter status 1 when it is
// declined), the members "ClanMemberUpdateMessage" (0 joined, 1 left or
// removed, 2 re-ranked; the removed profile too), "ClanChatMessage" and, on
// disbanding, the members "ClanRemoveMessage".
//
// Thread: the handler's.
#include <string>
#include <string_view>

#include "corvex/internal/core/SocialRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/StatsCalls.h"

namespace OnlineService {

inline constexpr const char* kClanPrefix = "/game/clan/";

class ClanCalls {
public:
    static constexpr int32_t kLeader = 0;
    static constexpr int32_t kOfficer = 1;
    static constexpr int32_t kMember = 2;
    static constexpr size_t kMaxMembers = 100;
    static constexpr size_t kMaxOffersHeld = 32; // pending offers one profile holds
    static constexpr size_t kMaxDescriptionBytes = 256;
    static constexpr size_t kMaxTextBytes = 512;

    explicit ClanCalls(CallHandler& handler) : m_handler(handler) {}

    static bool IsClanCall(std::string_view path);
    void Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                const Responder& respond);

    // The selected profile's clan (clan ID -1 when none) and the offers it
    // holds, as the select-profile reply carries them.
    void SelectRecordClan(int64_t profileId, Corvex::ClanInfoFull& clan,
                          NetworkArray<Corvex::ClanOfferInfo>& offers) const;

private:
    // The profile's full record, its status its presence (0 while away).
    Corvex::ProfileInfo ProfileOf(const ProfileRow& row) const;
    // The clan as the client reads it: its fields, then its members.
    bool ClanOf(const ClanRow& row, Corvex::ClanInfoFull& clan, std::string& reason) const;

    CallHandler& m_handler;
};

} // namespace OnlineService
