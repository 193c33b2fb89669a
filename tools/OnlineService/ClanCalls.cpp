/*
 * Carries out the clan calls against the store and answers each with a small JSON record. Handle
 * admits the caller, looks up its clan and rank, and then branches on the last part of the path;
 * each branch checks its rules, writes to the store, queues notices to the profiles concerned and
 * replies. No clan data is kept between calls: ClanOf reads a clan with its members afresh, so a
 * branch works on a snapshot and must know whether it was taken before or after its own write.
 * Names and texts are UTF-8 in the store and in forms, and wide strings in the records sent to
 * clients.
 */
#include "tools/OnlineService/ClanCalls.h"

#include <climits>
#include <vector>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/core/SocialRecords.h"
#include "tools/OnlineService/CallHandlerInternal.h"

namespace OnlineService {

namespace clancalls {

std::string Text(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// The result goes out as a record of one element, so 0 becomes an array holding just 0.
std::string ResultReply(int32_t result)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result); });
    return Text(stream);
}

// The writes are chained with &&, so the first that fails ends the record. Refusals pass an empty
// profile and clan to keep the three-element form.
std::string ClanReply(int32_t result, const Corvex::ProfileInfo& profile, const Corvex::ClanInfoFull& clan)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(result) && profile.WriteJson(true, stream) && clan.WriteJson(true, stream);
    });
    return Text(stream);
}

template <class Message>
std::string Body(const Message& message)
{
    Corvex::JsonStream::WriteStream stream;
    message.WriteJson(stream);
    return Text(stream);
}

Corvex::WideString Wide(const std::string& utf8)
{
    Corvex::WideString wide;
    Corvex::NarrowString(utf8.data(), static_cast<uint32_t>(utf8.size())).ToWide(wide);
    return wide;
}

// At most `limit` bytes of well-formed UTF-8 without control characters
// (tabs allowed in texts): what comes back unchanged through UTF-16.
bool IsValidClanText(const std::string& text, size_t limit, bool allowEmpty)
{
    // The limit counts bytes, not characters: a text of two-byte letters reaches a limit of 256
    // after 128 of them.
    if (text.size() > limit || (!allowEmpty && text.empty())) return false;
    // The bytes must be read as unsigned. With a signed char, every byte from 0x80 up would be
    // negative, fall below 0x20 and make all non-ASCII text invalid.
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    // Malformed UTF-8 shows itself by failing the conversion or by coming back different, so the
    // result is compared with the input byte for byte.
    Corvex::NarrowString back;
    if (!Wide(text).ToUtf8(back)) return false;
    return std::string(back.c_str(), back.Length()) == text;
}

} // namespace clancalls

namespace clc = clancalls;

// Being online is judged by the account's session, while presence is looked up by profile. With a
// session but no presence entry the status is 1; without a session any stored presence is ignored
// and it stays 0.
Corvex::ProfileInfo ClanCalls::ProfileOf(const ProfileRow& row) const
{
    Corvex::ProfileInfo profile = ProfileRecordOf(row);
    profile.status = 0;
    if (m_handler.m_sessionOfAccount.count(row.accountId) != 0) {
        const auto set = m_handler.m_presence.find(row.id);
        profile.status = set != m_handler.m_presence.end() ? set->second : 1;
    }
    return profile;
}

// Fills the clan from the row first and then from the store's member list. On false the fields are
// set but the members are not, so callers must not use the clan.
bool ClanCalls::ClanOf(const ClanRow& row, Corvex::ClanInfoFull& clan, std::string& reason) const
{
    clan.Clear();
    clan.clanID = row.id;
    clan.name = clc::Wide(row.name);
    clan.description = clc::Wide(row.description);
    clan.categoryID = row.category;
    std::vector<ClanMemberRow> members;
    if (!m_handler.m_store.ListClanMembers(row.id, members, reason)) return false;
    for (const ClanMemberRow& member : members) {
        ProfileRow profile;
        // A member whose profile cannot be read is left out, and the rest of the clan is still
        // returned.
        if (!m_handler.m_store.FindProfileById(member.profileId, profile, reason)) continue;
        Corvex::ClanMemberInfo info;
        info.profile = ProfileOf(profile);
        info.status = 1;
        info.rank = member.rank;
        clan.members.PushBack(info);
    }
    return true;
}

// Works as far as the store allows: both outputs are cleared first and errors are not reported, so
// a failed lookup leaves that part empty and the selection of a profile can go on.
void ClanCalls::SelectRecordClan(int64_t profileId, Corvex::ClanInfoFull& clan,
                                 NetworkArray<Corvex::ClanOfferInfo>& offers) const
{
    clan.Clear();
    offers.Clear();
    OnlineStore& store = m_handler.m_store;
    std::string reason;
    int64_t clanId = -1;
    int32_t rank = 0;
    ClanRow row;
    // Success and existence are separate answers here: a lookup can return true and still leave
    // the ID at -1, which means there is no such clan. Both have to be tested.
    if (store.FindClanOfProfile(profileId, clanId, rank, reason) && clanId != -1 &&
        store.FindClan(clanId, row, reason) && row.id != -1) {
        ClanOf(row, clan, reason);
    }
    std::vector<ClanOfferRow> pending;
    if (!store.ListClanOffers(profileId, pending, reason)) return;
    for (const ClanOfferRow& held : pending) {
        ProfileRow sender;
        ClanRow offered;
        // An offer from a clan that no longer exists is dropped, whereas one whose sender cannot
        // be found is kept with an empty sender.
        if (!store.FindClan(held.clanId, offered, reason) || offered.id == -1) continue;
        Corvex::ClanOfferInfo offer;
        offer.recipientID = profileId;
        if (store.FindProfileById(held.senderId, sender, reason)) offer.sender = ProfileOf(sender);
        offer.clan.clanID = offered.id;
        offer.clan.name = clc::Wide(offered.name);
        offer.clan.description = clc::Wide(offered.description);
        offer.clan.categoryID = offered.category;
        offers.PushBack(offer);
    }
}

// Matches the whole name after the prefix: "/game/clan/invite" passes and "/game/clan/invites"
// does not. Handle relies on this check, because it treats any name it has no branch for as
// sendText; a call added to this list needs its own branch there.
bool ClanCalls::IsClanCall(std::string_view path)
{
    static const std::string_view kCalls[] = {"create",  "invite",     "acceptInvite",     "declineInvite", "leave",
                                              "disband", "kickMember", "changeMemberRank", "sendText"};
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It also guarantees that the substr below stays in range.
    if (path.rfind(kClanPrefix, 0) != 0) return false;
    const std::string_view name = path.substr(std::string_view(kClanPrefix).size());
    for (std::string_view call : kCalls) {
        if (name == call) return true;
    }
    return false;
}

// The order of the branches matters. "create" comes first because it takes no listid; the two
// answers to an invitation come next because their listid names the inviting clan; what follows
// needs listid to be the caller's own clan.
void ClanCalls::Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                       const Responder& respond)
{
    const std::string who = path + " (session " + std::to_string(caller.serial) + ")";
    OnlineStore& store = m_handler.m_store;
    const int64_t self = caller.selectedProfile;
    // The caller's own profile is the only one a call may act for.
    ProfileRow me;
    // AdmitOwnProfileCall holds the responder and answers a refusal itself, so nothing more may be
    // sent here. On success it has filled in the caller's row.
    if (!m_handler.AdmitOwnProfileCall(who, self, form, respond, me)) return;
    std::string reason;
    auto reply = [&](std::string body) {
        WebReply answer;
        answer.body = std::move(body);
        respond(std::move(answer));
    };
    // For store errors, not for broken rules: the reason goes to the log and the client gets only
    // -1, without profile or clan even in calls that normally carry them.
    auto failed = [&](const std::string& what) {
        m_handler.Log(who + ": " + what);
        reply(clc::ResultReply(-1));
    };
    auto profileOf = [&](const ProfileRow& row) { return ProfileOf(row); };
    // Writes its error into the shared reason, which is why a failed clanOf can be followed
    // directly by failed(reason).
    auto clanOf = [&](const ClanRow& row, Corvex::ClanInfoFull& clan) { return ClanOf(row, clan, reason); };
    auto tell = [&](int64_t profileId, const char* message, const std::string& body) {
        m_handler.QueueToProfile(profileId, message, body, now);
    };
    // Every member but `except` hears of a change of `member`.
    auto tellMembers = [&](const Corvex::ClanInfoFull& clan, int64_t except, int32_t updateType,
                           const Corvex::ClanMemberInfo& member) {
        Corvex::Notifications::ClanMemberUpdateMessage message;
        message.updateType = updateType;
        message.clanID = clan.clanID;
        message.member = member;
        message.presence.presenceType = member.profile.status;
        // The body is built once and shared by all recipients. They come from the snapshot passed
        // in, so whoever is missing from it hears nothing.
        const std::string body = clc::Body(message);
        for (const Corvex::ClanMemberInfo& other : clan.members) {
            if (other.profile.profileId != except) tell(other.profile.profileId, message.kName, body);
        }
    };
    // The pointer leads into the clan's own member array and holds only while that clan lives
    // unchanged.
    auto findMember = [](const Corvex::ClanInfoFull& clan, int64_t profileId) -> const Corvex::ClanMemberInfo* {
        for (const Corvex::ClanMemberInfo& member : clan.members) {
            if (member.profile.profileId == profileId) return &member;
        }
        return nullptr;
    };

    // Having no clan is a success with ID -1. The rank starts at 0, which is also kLeader, so it
    // means nothing until the caller is known to be in the clan.
    int64_t myClan = -1;
    int32_t myRank = 0;
    if (!store.FindClanOfProfile(self, myClan, myRank, reason)) return failed(reason);
    const std::string name = path.substr(std::string_view(kClanPrefix).size());
    const Corvex::ProfileInfo myRecord = profileOf(me);

    if (name == "create") {
        Corvex::ClanInfoFull none;
        const std::string* clanName = form.Find("name");
        const std::string* description = form.Find("description");
        int64_t category = -1;
        if (myClan != -1) return reply(clc::ClanReply(3, Corvex::ProfileInfo(), none));
        if (clanName == nullptr || !IsValidClientName(*clanName)) {
            return reply(clc::ClanReply(2, Corvex::ProfileInfo(), none));
        }
        if (description != nullptr && !clc::IsValidClanText(*description, kMaxDescriptionBytes, true)) {
            return reply(clc::ClanReply(4, Corvex::ProfileInfo(), none));
        }
        // The category is optional and stays -1 when absent. It is read as 64 bits and checked
        // before narrowing; otherwise 4294967296 would quietly become category 0.
        if (form.Find("categoryid") != nullptr &&
            (!ReadWholeNumber(form.Find("categoryid"), category) || category < INT32_MIN || category > INT32_MAX)) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid categoryid");
            return;
        }
        ClanRow row;
        row.name = *clanName;
        row.description = description != nullptr ? *description : std::string();
        row.category = static_cast<int32_t>(category);
        bool taken = false;
        // The taken flag tells a name already in use, an ordinary refusal, from a store failure.
        if (!store.CreateClan(row, self, taken, reason)) {
            if (taken) return reply(clc::ClanReply(1, Corvex::ProfileInfo(), none));
            return failed(reason);
        }
        Corvex::ClanInfoFull clan;
        // Read back from the store under the ID that CreateClan put in the row, so the reply shows
        // the clan as stored.
        if (!clanOf(row, clan)) return failed(reason);
        m_handler.Log(who + ": founded clan " + std::to_string(row.id));
        return reply(clc::ClanReply(0, myRecord, clan));
    }

    int64_t listId = -1;
    if (!ReadWholeNumber(form.Find("listid"), listId)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid listid");
        return;
    }

    if (name == "acceptInvite" || name == "declineInvite") {
        std::vector<ClanOfferRow> offers;
        if (!store.ListClanOffers(self, offers, reason)) return failed(reason);
        const ClanOfferRow* offer = nullptr;
        for (const ClanOfferRow& held : offers) {
            if (held.clanId == listId) offer = &held;
        }
        // Refusals carry the requested ID in an otherwise empty clan, so the client can tell which
        // invitation was meant.
        Corvex::ClanInfoFull asked;
        asked.clanID = listId;
        if (offer == nullptr) {
            return reply(name == "acceptInvite" ? clc::ClanReply(1, Corvex::ProfileInfo(), asked)
                                                : clc::ResultReply(1));
        }
        const int64_t inviter = offer->senderId;
        if (name == "declineInvite") {
            // The offer is removed before the clan is looked up, so declining works even when the
            // clan is gone; in that case the inviter is simply not told.
            if (!store.RemoveClanOffer(listId, self, reason)) return failed(reason);
            ClanRow row;
            if (store.FindClan(listId, row, reason) && row.id != -1) {
                Corvex::Notifications::ClanInviteUpdateMessage message;
                message.status = 1;
                message.profile = myRecord;
                // The offer is identified by its recipient's profile ID, as in the notice sent by
                // "invite".
                message.offerID = self;
                message.clan.clanID = row.id;
                message.clan.name = clc::Wide(row.name);
                tell(inviter, message.kName, clc::Body(message));
            }
            return reply(clc::ResultReply(0));
        }
        // Stands after the decline branch on purpose: a profile already in a clan can still
        // decline offers, but not accept them.
        if (myClan != -1) return reply(clc::ClanReply(3, Corvex::ProfileInfo(), asked));
        ClanRow row;
        if (!store.FindClan(listId, row, reason)) return failed(reason);
        if (row.id == -1) return reply(clc::ClanReply(2, Corvex::ProfileInfo(), asked));
        Corvex::ClanInfoFull before;
        if (!clanOf(row, before)) return failed(reason);
        // Offers reserve no place, so room is checked again on acceptance. With 99 members and
        // three offers out, the first to accept makes 100 and the others get 4; their offers stay
        // and can be accepted once there is room.
        if (before.members.Count() >= kMaxMembers) return reply(clc::ClanReply(4, Corvex::ProfileInfo(), asked));
        // Membership is written first. If that fails, the second call is not made and the offer
        // remains for another try.
        if (!store.SetClanMember(row.id, self, kMember, reason) || !store.RemoveClanOffer(row.id, self, reason)) {
            return failed(reason);
        }
        // Read again after the write, because the earlier snapshot lacks the new member, whose
        // entry is needed for the notice and the reply.
        Corvex::ClanInfoFull clan;
        if (!clanOf(row, clan)) return failed(reason);
        if (const Corvex::ClanMemberInfo* joined = findMember(clan, self)) tellMembers(clan, self, 0, *joined);
        return reply(clc::ClanReply(0, myRecord, clan));
    }

    // The rest act on the caller's own clan.
    ClanRow row;
    // The row is loaded only when listid is the caller's own clan. A caller in clan 7 who sends
    // listid 9 leaves row.id at -1, and every branch below then refuses the call by testing
    // `mine`.
    if (myClan != -1 && myClan == listId && !store.FindClan(myClan, row, reason)) return failed(reason);
    const bool mine = row.id != -1;
    Corvex::ClanInfoFull clan;
    // This snapshot predates any change made below, and the branches count on that to reach
    // members who are about to be removed.
    if (mine && !clanOf(row, clan)) return failed(reason);

    if (name == "invite") {
        if (!mine) return reply(clc::ResultReply(5));
        // A larger number is a lower rank, so this turns away plain members (2) and lets ranks 0
        // and 1 through.
        if (myRank > kOfficer) return reply(clc::ResultReply(4));
        int64_t targetId = -1;
        const std::string* targetName = form.Find("targetprofilename");
        // An ID that is present but unreadable is a bad request. An absent one, or -1, falls
        // through to the name; any other ID wins over a name sent with it.
        if (form.Find("targetprofileid") != nullptr && !ReadWholeNumber(form.Find("targetprofileid"), targetId)) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid targetprofileid");
            return;
        }
        ProfileRow target;
        bool found = false;
        if (targetId != -1) {
            found = store.FindProfileById(targetId, target, reason);
        } else if (targetName != nullptr && !targetName->empty()) {
            found = IsValidClientName(*targetName) && store.FindProfile(*targetName, target, reason);
        } else {
            return reply(clc::ResultReply(3));
        }
        if (!found || target.id == self) return reply(clc::ResultReply(1));
        int64_t theirClan = -1;
        int32_t theirRank = 0;
        if (!store.FindClanOfProfile(target.id, theirClan, theirRank, reason)) return failed(reason);
        if (theirClan != -1) return reply(clc::ResultReply(2));
        std::vector<ClanOfferRow> held;
        if (!store.ListClanOffers(target.id, held, reason)) return failed(reason);
        // A repeated offer from the same clan does not count as a further one. A profile holding
        // 32 offers can be invited again by a clan among those 32, but not by a 33rd.
        bool renewed = false;
        for (const ClanOfferRow& offer : held) renewed = renewed || offer.clanId == row.id;
        if (clan.members.Count() >= kMaxMembers || (!renewed && held.size() >= kMaxOffersHeld)) {
            return reply(clc::ResultReply(6));
        }
        if (!store.SetClanOffer({row.id, target.id, self}, reason)) return failed(reason);
        Corvex::Notifications::ClanInviteUpdateMessage message;
        message.status = 0;
        message.profile = myRecord;
        message.offerID = target.id;
        // The cast copies only the ClanInfo part, so the member list is not sent to the invited
        // profile.
        message.clan = static_cast<const Corvex::ClanInfo&>(clan);
        tell(target.id, message.kName, clc::Body(message));
        return reply(clc::ResultReply(0));
    }
    if (name == "leave") {
        if (!mine) return reply(clc::ResultReply(4));
        if (myRank == kLeader && clan.members.Count() > 1) return reply(clc::ResultReply(3));
        const Corvex::ClanMemberInfo* leaving = findMember(clan, self);
        // Copied from the snapshot before the store changes, since the notice must still describe
        // the member who has gone.
        const Corvex::ClanMemberInfo left = leaving != nullptr ? *leaving : Corvex::ClanMemberInfo();
        if (clan.members.Count() <= 1) {
            if (!store.DeleteClan(row.id, reason)) return failed(reason);
        } else if (!store.RemoveClanMember(row.id, self, reason)) {
            return failed(reason);
        }
        // When the last member leaves, the snapshot holds nobody else and this sends nothing.
        tellMembers(clan, self, 1, left);
        return reply(clc::ResultReply(0));
    }
    if (name == "disband") {
        if (!mine) return reply(clc::ResultReply(3));
        if (myRank != kLeader) return reply(clc::ResultReply(2));
        // The store can no longer list the members after this, so the notices below go to those in
        // the snapshot.
        if (!store.DeleteClan(row.id, reason)) return failed(reason);
        Corvex::Notifications::ClanRemoveMessage message;
        message.profile = myRecord;
        message.clan = static_cast<const Corvex::ClanInfo&>(clan);
        const std::string body = clc::Body(message);
        for (const Corvex::ClanMemberInfo& member : clan.members) {
            if (member.profile.profileId != self) tell(member.profile.profileId, message.kName, body);
        }
        return reply(clc::ResultReply(0));
    }
    if (name == "kickMember" || name == "changeMemberRank") {
        const bool kick = name == "kickMember";
        if (!mine) return reply(clc::ResultReply(kick ? 2 : 1));
        int64_t targetId = -1;
        // Only a change of rank reads this from the form; a kick skips that part of the check and
        // leaves the default unused.
        int64_t newRank = kMember;
        if (!ReadWholeNumber(form.Find(kick ? "kickprofileid" : "changedplayerid"), targetId) ||
            (!kick &&
             (!ReadWholeNumber(form.Find("newrank"), newRank) || newRank < INT32_MIN || newRank > INT32_MAX))) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid target or rank");
            return;
        }
        const Corvex::ClanMemberInfo* target = findMember(clan, targetId);
        // The target is sought only in the caller's own clan. Acting on oneself gets the same
        // answer as a stranger; going out is what "leave" is for.
        if (target == nullptr || targetId == self) return reply(clc::ResultReply(kick ? 5 : 4));
        // Only over a lower rank, and never to one's own rank or above.
        const bool allowed =
            myRank <= kOfficer && target->rank > myRank && (kick || (newRank > myRank && newRank <= kMember));
        // The leader (0) can set rank 1 or 2 but never 0, so leadership does not change hands
        // here. An officer (1) can remove members of rank 2, but the only rank it may assign is 2,
        // which they already have.
        if (!allowed) return reply(clc::ResultReply(kick ? 4 : 3));
        Corvex::ClanMemberInfo changed = *target;
        if (kick) {
            if (!store.RemoveClanMember(row.id, targetId, reason)) return failed(reason);
            tellMembers(clan, self, 1, changed); // the removed profile hears it too
        } else {
            // The narrowing loses nothing: the rule above has already limited the rank to 1 or 2.
            if (!store.SetClanMember(row.id, targetId, static_cast<int32_t>(newRank), reason)) return failed(reason);
            changed.rank = static_cast<int32_t>(newRank);
            // The snapshot still shows the old rank, so the changed copy is what goes out. Only
            // the caller is left out; the re-ranked member is told as well.
            tellMembers(clan, self, 2, changed);
        }
        return reply(clc::ResultReply(0));
    }
    // sendText
    if (!mine) return reply(clc::ResultReply(1));
    const std::string* message = form.Find("message");
    // A missing message and an empty one are refused alike, unlike a clan's description, which may
    // be empty.
    if (message == nullptr || !clc::IsValidClanText(*message, kMaxTextBytes, false)) return reply(clc::ResultReply(3));
    Corvex::Notifications::ClanChatMessage chat;
    chat.clanID = row.id;
    chat.sender = myRecord;
    chat.message = clc::Wide(*message);
    const std::string body = clc::Body(chat);
    for (const Corvex::ClanMemberInfo& member : clan.members) {
        // The sender gets no copy of its own line, only the result below.
        if (member.profile.profileId != self) tell(member.profile.profileId, chat.kName, body);
    }
    reply(clc::ResultReply(0));
}

} // namespace OnlineService
