/*
 * Answers the calls by which a client sets its presence, reads its lists and changes how its
 * profile stands to another. A relationship is kept as up to two store rows, one per side; Handle
 * reads both, writes the side or sides that change, queues a notification for the other profile
 * and then replies. Who is online comes from the handler's session map, the presence types from
 * its presence map. IsRelationshipCall must have accepted a path before Handle gets it, since
 * Handle takes a name it does not recognise for the last of its calls.
 */
#include "tools/OnlineService/RelationshipCalls.h"

#include <climits>
#include <vector>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/core/SocialRecords.h"
#include "tools/OnlineService/CallHandlerInternal.h"

namespace OnlineService {

namespace relationshipcalls {

// The client's relationship types.
constexpr int32_t kNone = 0;
// These values are also what the store keeps as a row's type, so a changed number would misread
// rows already written. Each row is one side's view: a pending request is 5 in the sender's row
// and 4 in the receiver's, a friendship is 3 in both.
constexpr int32_t kIgnored = 1;
constexpr int32_t kFriend = 3;
constexpr int32_t kRequestReceived = 4;
constexpr int32_t kRequestSent = 5;

// The first element of the replies built below. A store failure is answered with -1, which
// `failed` in Handle sends, and so has no constant here.
constexpr int32_t kDone = 0;
constexpr int32_t kNoSuchProfile = 1;
constexpr int32_t kRefused = 2;

std::string Text(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

std::string ResultReply(int32_t result)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result); });
    return Text(stream);
}

std::string ProfileReply(int32_t result, const Corvex::ProfileInfo& profile)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result) && profile.WriteJson(true, stream); });
    return Text(stream);
}

std::string PresenceReply(int32_t result, int32_t presenceType)
{
    Corvex::PresenceInfo presence;
    presence.presenceType = presenceType;
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result) && presence.WriteJson(true, stream); });
    return Text(stream);
}

// The message as the client reads it: the caller's profile, and for an
// acceptance its presence (online, no text).
template <class Message>
std::string MessageBody(const Corvex::ProfileInfo& profile)
{
    Message message;
    message.profile = profile;
    // Chosen at compile time by whether Message has a presenceID member, so one template serves
    // the messages with and without it.
    if constexpr (requires { message.presenceID; }) message.presenceID = 1;
    Corvex::JsonStream::WriteStream stream;
    message.WriteJson(stream);
    return Text(stream);
}

} // namespace relationshipcalls

namespace rc = relationshipcalls;

// Fills the lists of the select-profile reply from the profile's own rows. It has no way to report
// a failure: when the rows cannot be read the lists stay empty and the reason is dropped.
void RelationshipCalls::SelectRecordLists(int64_t profileId, Corvex::RelationshipLists& lists) const
{
    lists.Clear();
    std::vector<RelationshipRow> rows;
    std::string reason;
    OnlineStore& store = m_handler.m_store;
    if (!store.ListRelationships(profileId, rows, reason)) return;
    for (const RelationshipRow& row : rows) {
        ProfileRow other;
        if (!store.FindProfileById(row.otherId, other, reason)) continue;
        Corvex::ProfileInfo record = ProfileRecordOf(other);
        record.status = 0;
        // Sessions are found by account but presence types by profile. A profile that has set no
        // type therefore shows 1 while its account has a session, and a type set earlier does not
        // show once that session is gone: the status stays 0.
        if (m_handler.m_sessionOfAccount.count(other.accountId) != 0) {
            const auto set = m_handler.m_presence.find(other.id);
            record.status = set != m_handler.m_presence.end() ? set->second : 1;
        }
        NetworkArray<Corvex::ProfileInfo>* list = row.type == rc::kFriend            ? &lists.friends
                                                  : row.type == rc::kIgnored         ? &lists.ignored
                                                  : row.type == rc::kRequestReceived ? &lists.requestsReceived
                                                  : row.type == rc::kRequestSent     ? &lists.requestsSent
                                                                                     : nullptr;
        if (list != nullptr) list->PushBack(record);
    }
}

bool RelationshipCalls::IsRelationshipCall(std::string_view path)
{
    // The presence contexts and properties are PresenceCalls'.
    static const std::string_view kCalls[] = {"addfriend",         "acceptFriend",     "rejectRequest", "ignore",
                                              "clearRelationship", "getRelationships", "setPresence"};
    if (path.rfind(kRelationshipPrefix, 0) != 0) return false;
    const std::string_view name = path.substr(std::string_view(kRelationshipPrefix).size());
    for (std::string_view call : kCalls) {
        // Whole names are compared: setPresence is taken here, while setPresenceContext matches
        // nothing and is left to PresenceCalls.
        if (name == call) return true;
    }
    return false;
}

// Runs one call from admission to reply. setPresence and getRelationships need no second profile
// and return early; the other calls share the look-up of the target and of both sides' rows, then
// branch by name. The path must have passed IsRelationshipCall: the prefix is cut off unchecked,
// and the last branch does not test its name.
void RelationshipCalls::Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form,
                               TimePoint now, const Responder& respond)
{
    const std::string who = path + " (session " + std::to_string(caller.serial) + ")";
    OnlineStore& store = m_handler.m_store;
    const int64_t self = caller.selectedProfile;
    // The caller's own profile is the only one a call may act for.
    ProfileRow me;
    if (!m_handler.AdmitOwnProfileCall(who, self, form, respond, me)) return;
    std::string reason;
    const Corvex::ProfileInfo myRecord = ProfileRecordOf(me);
    auto reply = [&](std::string body) {
        WebReply answer;
        answer.body = std::move(body);
        respond(std::move(answer));
    };
    // The reason goes to the log alone; the client sees just -1.
    auto failed = [&](const std::string& what) {
        m_handler.Log(who + ": " + what);
        reply(rc::ResultReply(-1));
    };
    // The presence a profile last set while its account is online; offline otherwise.
    auto presenceOf = [&](const ProfileRow& row) {
        if (m_handler.m_sessionOfAccount.count(row.accountId) == 0) return 0;
        const auto set = m_handler.m_presence.find(row.id);
        return set != m_handler.m_presence.end() ? set->second : 1;
    };
    auto tell = [&](int64_t profileId, const char* message, const std::string& body) {
        m_handler.QueueToProfile(profileId, message, body, now);
    };
    namespace N = Corvex::Notifications;

    const std::string name = path.substr(std::string_view(kRelationshipPrefix).size());
    if (name == "setPresence") {
        int64_t type = 0;
        // The range is tested before the cast to 32 bits: 2147483648 is refused here, where the
        // cast would turn it into -2147483648.
        if (!ReadWholeNumber(form.Find("presenceType_id"), type) || type < INT32_MIN || type > INT32_MAX) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid presenceType_id");
            return;
        }
        m_handler.m_presence[self] = static_cast<int32_t>(type);
        // Every friend hears of it.
        std::vector<RelationshipRow> rows;
        if (!store.ListRelationships(self, rows, reason)) return failed(reason);
        Corvex::Notifications::PresenceMessage message;
        message.profile = myRecord;
        message.presenceID = static_cast<int32_t>(type);
        Corvex::JsonStream::WriteStream stream;
        message.WriteJson(stream);
        const std::string body = rc::Text(stream);
        for (const RelationshipRow& row : rows) {
            if (row.type == rc::kFriend) m_handler.QueueToProfile(row.otherId, message.kName, body, now);
        }
        return reply(rc::ResultReply(rc::kDone));
    }
    if (name == "getRelationships") {
        std::vector<RelationshipRow> rows;
        if (!store.ListRelationships(self, rows, reason)) return failed(reason);
        // The index is the list's place in the reply. Nothing below gives index 4, so the recent
        // players go out as an empty list, which keeps the reply's shape.
        NetworkArray<Corvex::ProfileInfo> lists[5]; // friends, ignored, received, sent, recent
        for (const RelationshipRow& row : rows) {
            ProfileRow other;
            if (!store.FindProfileById(row.otherId, other, reason)) continue;
            const int index = row.type == rc::kFriend            ? 0
                              : row.type == rc::kIgnored         ? 1
                              : row.type == rc::kRequestReceived ? 2
                              : row.type == rc::kRequestSent     ? 3
                                                                 : -1;
            if (index < 0) continue;
            Corvex::ProfileInfo record = ProfileRecordOf(other);
            record.status = presenceOf(other);
            lists[index].PushBack(record);
        }
        Corvex::JsonStream::WriteStream stream;
        stream.WriteRecord(true, [&] {
            bool written = stream.WriteInt32(rc::kDone);
            for (const auto& list : lists) written = written && stream.WriteProfileInfoArray(true, list);
            return written;
        });
        return reply(rc::Text(stream));
    }

    // The other profile: by name or by ID.
    ProfileRow other;
    // The two calls that name their target also answer with a profile, so this picks the reply's
    // shape as well, down to the empty profile sent when the target is not found.
    const bool byName = name == "addfriend" || name == "ignore";
    bool found = false;
    if (byName) {
        const std::string* target = form.Find("targetProfileName");
        found = target != nullptr && IsValidClientName(*target) && store.FindProfile(*target, other, reason);
    } else {
        int64_t targetId = -1;
        found =
            ReadWholeNumber(form.Find("targetProfileID"), targetId) && store.FindProfileById(targetId, other, reason);
    }
    // The caller's own profile counts as not found, so no call below can tie a profile to itself.
    if (!found || other.id == self) {
        return reply(byName ? rc::ProfileReply(rc::kNoSuchProfile, Corvex::ProfileInfo())
                            : rc::ResultReply(rc::kNoSuchProfile));
    }
    int32_t mine = rc::kNone;
    int32_t theirs = rc::kNone;
    // `mine` is the caller's row about the other profile and `theirs` the reverse. Both are read
    // before any write, and the branches below go by these old values even after they have called
    // `set`.
    if (!store.FindRelationship(self, other.id, mine, reason) ||
        !store.FindRelationship(other.id, self, theirs, reason)) {
        return failed(reason);
    }
    auto set = [&](int64_t owner, int64_t with, int32_t type) {
        return store.SetRelationship(owner, with, type, reason);
    };
    // The other side's friendship rows end with any change of ours.
    const bool theirsIsFriendly = theirs == rc::kFriend || theirs == rc::kRequestReceived || theirs == rc::kRequestSent;
    const Corvex::ProfileInfo otherRecord = ProfileRecordOf(other);

    if (name == "addfriend") {
        // Only the other side's ignore refuses. The caller's own is overwritten by the request: 1
        // becomes 5 on its row, and the other row becomes 4.
        if (mine == rc::kFriend || theirs == rc::kIgnored) return reply(rc::ProfileReply(rc::kRefused, otherRecord));
        if (!set(self, other.id, rc::kRequestSent) || !set(other.id, self, rc::kRequestReceived)) return failed(reason);
        tell(other.id, N::FriendRequestMessage::kName, rc::MessageBody<N::FriendRequestMessage>(myRecord));
        return reply(rc::ProfileReply(rc::kDone, otherRecord));
    }
    if (name == "acceptFriend") {
        // Both halves of the request must still stand, 4 on the caller's row and 5 on the other;
        // then both become 3.
        if (mine != rc::kRequestReceived || theirs != rc::kRequestSent)
            return reply(rc::PresenceReply(rc::kRefused, 0));
        if (!set(self, other.id, rc::kFriend) || !set(other.id, self, rc::kFriend)) return failed(reason);
        tell(other.id, N::FriendAcceptMessage::kName, rc::MessageBody<N::FriendAcceptMessage>(myRecord));
        return reply(rc::PresenceReply(rc::kDone, presenceOf(other)));
    }
    if (name == "rejectRequest") {
        // Just the caller's half is required here. The other row is cleared only where it is still
        // the matching 5, so an ignore kept there is not lost.
        if (mine != rc::kRequestReceived) return reply(rc::ResultReply(rc::kRefused));
        if (!set(self, other.id, rc::kNone) || (theirs == rc::kRequestSent && !set(other.id, self, rc::kNone))) {
            return failed(reason);
        }
        tell(other.id, N::FriendRejectMessage::kName, rc::MessageBody<N::FriendRejectMessage>(myRecord));
        return reply(rc::ResultReply(rc::kDone));
    }
    if (name == "ignore") {
        // Any earlier type on the caller's row gives way to 1. The other row is cleared if it was
        // 3, 4 or 5; if it was 1 it stays, so two profiles can ignore each other.
        if (!set(self, other.id, rc::kIgnored) || (theirsIsFriendly && !set(other.id, self, rc::kNone))) {
            return failed(reason);
        }
        tell(other.id, N::IgnoreMessage::kName, rc::MessageBody<N::IgnoreMessage>(myRecord));
        return reply(rc::ProfileReply(rc::kDone, otherRecord));
    }
    // clearRelationship
    if (!set(self, other.id, rc::kNone) || (theirsIsFriendly && !set(other.id, self, rc::kNone))) return failed(reason);
    // Clearing where the caller had nothing succeeds without a message. `mine` is the value read
    // before the row was cleared.
    if (mine != rc::kNone)
        tell(other.id, N::FriendClearMessage::kName, rc::MessageBody<N::FriendClearMessage>(myRecord));
    reply(rc::ResultReply(rc::kDone));
}

} // namespace OnlineService
