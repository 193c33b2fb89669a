/*
 * Relays invitations between two profiles and answers the caller with a one-number record. A call
 * passes through checks in a fixed order: a selected profile, well-formed numbers, expiry of old
 * invitations, both profiles in the store, then the table of outstanding invitations. That table
 * is the state the three calls share: an extension writes an entry, and a withdrawal or an answer
 * must find that entry and erase it before the other side is told. Expiry has no timer, so the
 * count of outstanding invitations can include old ones until the next well-formed call sweeps
 * them.
 */
#include "tools/OnlineService/InvitationCalls.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "tools/OnlineService/CallHandlerInternal.h"

namespace OnlineService {

namespace invitationcalls {

constexpr int32_t kDone = 0;
constexpr int32_t kNothing = 1;
constexpr int32_t kTooMany = 2;

// Succeeds only if the whole text is one decimal number: "12x" stops at the x, so last differs
// from end and the call is refused. A missing field arrives as null and fails the same way.
bool ReadNumber(const std::string* text, int64_t& out)
{
    if (text == nullptr || text->empty()) return false;
    const char* end = text->data() + text->size();
    const auto [last, error] = std::from_chars(text->data(), end, out);
    return error == std::errc() && last == end;
}

std::string ResultReply(int32_t result)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result); });
    return std::string(stream.GetData(), stream.GetSize());
}

template <class Message>
std::string Body(const Message& message)
{
    Corvex::JsonStream::WriteStream stream;
    message.WriteJson(stream);
    return std::string(stream.GetData(), stream.GetSize());
}

} // namespace invitationcalls

namespace ic = invitationcalls;

// Handle takes the call name from whatever follows the prefix and treats a name that is neither an
// extension nor a reply as a withdrawal, so this list is what keeps other paths out.
bool InvitationCalls::IsInvitationCall(std::string_view path)
{
    return path == "/game/invitation/extendInvitation" || path == "/game/invitation/cancelInvitation" ||
           path == "/game/invitation/replyToInvitation";
}

void InvitationCalls::Expire(TimePoint now)
{
    for (auto it = m_outstanding.begin(); it != m_outstanding.end();) {
        // Erasing returns the next entry, so the loop has no increment of its own. An invitation
        // exactly 60 seconds old is already gone.
        it = now - it->second.extended >= kInvitationExpiry ? m_outstanding.erase(it) : std::next(it);
    }
}

void InvitationCalls::Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form,
                             TimePoint now, const Responder& respond)
{
    const std::string who = path + " (session " + std::to_string(caller.serial) + ")";
    const int64_t self = caller.selectedProfile;
    if (self == -1) {
        m_handler.Refuse(respond, FailureCode::NotCallers, who + ": no profile selected");
        return;
    }
    // The path must start with the prefix: substr throws on a path shorter than that.
    const std::string name = path.substr(std::string_view(kInvitationPrefix).size());
    const bool reply = name == "replyToInvitation";
    int64_t other = -1;
    int64_t type = -1;
    int64_t gathering = -1;
    int64_t answer = -1;
    // The type and the reply are range-checked in 64 bits because they are narrowed to 32 below.
    // The reply value is read only for replyToInvitation, so the other two calls may omit it.
    if (!ic::ReadNumber(form.Find(reply ? "inviterid" : "inviteeid"), other) ||
        !ic::ReadNumber(form.Find("invitationtype"), type) || type < INT32_MIN || type > INT32_MAX ||
        !ic::ReadNumber(form.Find("gatheringid"), gathering) ||
        (reply &&
         (!ic::ReadNumber(form.Find("invitationreply"), answer) || answer < INT32_MIN || answer > INT32_MAX))) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": malformed invitation");
        return;
    }
    const std::string* password = form.Find("gatheringpassword");
    if (password != nullptr && password->size() > 256) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": password too long");
        return;
    }
    // The sweep comes before any lookup, so an expired invitation can neither be answered nor
    // count against the limits.
    Expire(now);
    auto answerWith = [&](int32_t result) {
        WebReply web;
        web.body = ic::ResultReply(result);
        respond(std::move(web));
    };
    std::string reason;
    ProfileRow me;
    ProfileRow them;
    if (other == self || !m_handler.m_store.FindProfileById(self, me, reason) ||
        !m_handler.m_store.FindProfileById(other, them, reason)) {
        return answerWith(ic::kNothing);
    }
    const int32_t kind = static_cast<int32_t>(type);
    const Corvex::ProfileInfo myRecord = ProfileRecordOf(me);
    if (name == "extendInvitation") {
        const Key key{self, other, kind};
        // The limits apply only to a new key. A profile with 32 outstanding invitations may still
        // renew one of them, since that does not grow the table, but a 33rd gets result 2.
        if (m_outstanding.count(key) == 0) {
            const size_t mine = std::count_if(m_outstanding.begin(), m_outstanding.end(),
                                              [&](const auto& entry) { return std::get<0>(entry.first) == self; });
            if (mine >= kMaxOutstandingPerProfile || m_outstanding.size() >= kMaxOutstanding)
                return answerWith(ic::kTooMany);
        }
        Corvex::Notifications::ExtendInvitationMessage message;
        message.profile = myRecord;
        message.gatheringID = gathering;
        message.invitationType = kind;
        if (password != nullptr) {
            Corvex::NarrowString(password->c_str()).ToWide(message.gatheringPassword);
        }
        // Renewing overwrites the gathering and restarts the 60 seconds.
        m_outstanding[key] = {gathering, now};
        m_handler.QueueToProfile(other, message.kName, ic::Body(message), now);
        return answerWith(ic::kDone);
    }
    // A withdrawal by the inviter, an answer by the invitee.
    const Key key = reply ? Key{other, self, kind} : Key{self, other, kind};
    // The key is in the inviter's order. If 7 invites 9 with type 1, the entry is {7, 9, 1}; when
    // 9 replies, self is 9 and other is 7, so the two are swapped to find it.
    const auto found = m_outstanding.find(key);
    // The gathering must match too: an answer to an invitation that was since replaced finds
    // nothing and leaves the newer one in place.
    if (found == m_outstanding.end() || found->second.gatheringId != gathering) return answerWith(ic::kNothing);
    // Erasing makes an answer final: repeating the same call gets result 1 and queues no second
    // message.
    m_outstanding.erase(found);
    if (reply) {
        Corvex::Notifications::ReplyInvitationMessage message;
        message.profile = myRecord;
        message.gatheringID = gathering;
        message.invitationType = kind;
        message.invitationReply = static_cast<int32_t>(answer);
        m_handler.QueueToProfile(other, message.kName, ic::Body(message), now);
    } else {
        Corvex::Notifications::CancelInvitationMessage message;
        message.profile = myRecord;
        message.gatheringID = gathering;
        message.invitationType = kind;
        m_handler.QueueToProfile(other, message.kName, ic::Body(message), now);
    }
    return answerWith(ic::kDone);
}

} // namespace OnlineService
