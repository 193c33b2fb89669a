/*
 * Keeps the presence values players set for their selected profile and shows them to their
 * friends. The two set calls write into the handler's m_presenceValues under the caller's profile,
 * and getUserStatus reads them back for a list of profiles, together with the handler's sessions
 * and the store's relationships. Anyone may learn whether a profile is online, but its presence
 * type, contexts and properties are filled in only for the caller and the caller's friends.
 */
#include "tools/OnlineService/PresenceCalls.h"

#include <charconv>
#include <climits>
#include <vector>

#include "tools/OnlineService/CallHandlerInternal.h"
#include "tools/OnlineService/RelationshipCalls.h"

namespace OnlineService {

namespace {

constexpr int32_t kPresenceDone = 0;
constexpr int32_t kPresenceRefused = 2;
constexpr int32_t kPresenceFriend = 3; // the relationship type of a friend

bool PresenceReadInt(const std::string* text, int64_t low, int64_t high, int64_t& out)
{
    if (text == nullptr || text->empty()) return false;
    const char* end = text->data() + text->size();
    const auto [last, error] = std::from_chars(text->data(), end, out);
    // The whole text has to be the number: "12x" stops before the end and is refused, as are a
    // leading '+' or blank. `out` may be changed even on failure, so callers use it only on true.
    return error == std::errc() && last == end && out >= low && out <= high;
}

// "[1,2,3]": at most `limit` IDs.
bool PresenceReadIds(const std::string* text, size_t limit, std::vector<int64_t>& out)
{
    // "[]" is valid and gives no IDs. On failure `out` may still hold the IDs read so far.
    out.clear();
    if (text == nullptr || text->size() < 2 || text->front() != '[' || text->back() != ']') return false;
    std::string_view rest(*text);
    rest = rest.substr(1, rest.size() - 2);
    if (rest.empty()) return true;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string item(rest.substr(0, comma));
        int64_t value = 0;
        // The limit is tested before the item is added. An empty item fails in PresenceReadInt, so
        // "[1,,2]" and "[1,]" are refused.
        if (out.size() >= limit || !PresenceReadInt(&item, INT64_MIN, INT64_MAX, value)) return false;
        out.push_back(value);
        if (comma == std::string_view::npos) return true;
        rest = rest.substr(comma + 1);
    }
}

std::string PresenceResult(int32_t result)
{
    return "[" + std::to_string(result) + "]";
}

} // namespace

// The names here must agree with the branches of Handle, which treats whatever is not one of the
// two set calls as getUserStatus.
bool PresenceCalls::IsPresenceCall(std::string_view path)
{
    static const std::string_view kCalls[] = {"setPresenceContext", "setPresenceProperty", "getUserStatus"};
    if (path.rfind(kRelationshipPrefix, 0) != 0) return false;
    const std::string_view name = path.substr(std::string_view(kRelationshipPrefix).size());
    for (std::string_view call : kCalls) {
        if (name == call) return true;
    }
    return false;
}

void PresenceCalls::Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form,
                           const Responder& respond)
{
    const std::string who = path + " (session " + std::to_string(caller.serial) + ")";
    const int64_t self = caller.selectedProfile;
    if (self == -1) {
        m_handler.Refuse(respond, FailureCode::NotCallers, who + ": no profile selected");
        return;
    }
    auto reply = [&](std::string body) {
        WebReply answer;
        answer.body = std::move(body);
        respond(std::move(answer));
    };
    const std::string name = path.substr(std::string_view(kRelationshipPrefix).size());
    // Creates the caller's entry when there is none yet, so the set calls below can write to it
    // directly.
    PresenceValues& mine = m_handler.m_presenceValues[self];
    if (name == "setPresenceContext") {
        int64_t context = 0;
        int64_t value = 0;
        if (!PresenceReadInt(form.Find("contextID"), INT32_MIN, INT32_MAX, context) ||
            !PresenceReadInt(form.Find("contextvalueID"), INT32_MIN, INT32_MAX, value)) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid contextID and contextvalueID");
            return;
        }
        const int32_t key = static_cast<int32_t>(context);
        // Only a new key counts against the limit: with kMaxValues contexts set, an existing one
        // can still be changed. A full list is answered as [2], not as a failed request.
        if (mine.contexts.count(key) == 0 && mine.contexts.size() >= kMaxValues)
            return reply(PresenceResult(kPresenceRefused));
        mine.contexts[key] = static_cast<int32_t>(value);
        return reply(PresenceResult(kPresenceDone));
    }
    if (name == "setPresenceProperty") {
        int64_t property = 0;
        if (!PresenceReadInt(form.Find("presencepropertyID"), INT32_MIN, INT32_MAX, property)) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid presencepropertyID");
            return;
        }
        const int32_t key = static_cast<int32_t>(property);
        // Setting a property that is already there succeeds and changes nothing, even when the
        // list is full.
        if (mine.properties.count(key) == 0 && mine.properties.size() >= kMaxValues)
            return reply(PresenceResult(kPresenceRefused));
        mine.properties.insert(key);
        return reply(PresenceResult(kPresenceDone));
    }
    // getUserStatus
    std::vector<int64_t> asked;
    if (!PresenceReadIds(form.Find("profileIDs"), kMaxLookedUp, asked)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid profileIDs");
        return;
    }
    OnlineStore& store = m_handler.m_store;
    std::string reason;
    std::vector<RelationshipRow> rows;
    std::set<int64_t> friends;
    // If the list cannot be read, `friends` stays empty and the call still answers: friends then
    // appear like strangers, without details.
    if (store.ListRelationships(self, rows, reason)) {
        for (const RelationshipRow& row : rows) {
            if (row.type == kPresenceFriend) friends.insert(row.otherId);
        }
    }
    std::string body = "[0,[";
    for (size_t i = 0; i < asked.size(); ++i) {
        const int64_t id = asked[i];
        ProfileRow row;
        const bool online =
            store.FindProfileById(id, row, reason) && m_handler.m_sessionOfAccount.count(row.accountId) != 0;
        const bool shown = online && (id == self || friends.count(id) != 0);
        // The plain type, 1 online and 0 offline, is what a caller who is no friend gets; a shown
        // profile's own setting replaces it below.
        int32_t type = online ? 1 : 0;
        std::string contexts;
        std::string properties;
        if (shown) {
            // find is used instead of [], so looking at other profiles adds no entries for them.
            const auto set = m_handler.m_presence.find(id);
            if (set != m_handler.m_presence.end()) type = set->second;
            const auto values = m_handler.m_presenceValues.find(id);
            if (values != m_handler.m_presenceValues.end()) {
                for (const auto& [context, value] : values->second.contexts) {
                    contexts +=
                        (contexts.empty() ? "[" : ",[") + std::to_string(context) + "," + std::to_string(value) + "]";
                }
                for (int32_t property : values->second.properties) {
                    properties += (properties.empty() ? "" : ",") + std::to_string(property);
                }
            }
        }
        // Answers follow the order asked, and an ID asked twice is answered twice. Profile 7,
        // online with context 3 set to 5 and property 9, followed by an offline 8, gives
        // [0,[[7,1,1,[[3,5]],[9]],[8,0,0,[],[]]]] when 7 has no presence type set.
        body += (i == 0 ? "[" : ",[") + std::to_string(id) + "," + (online ? "1" : "0") + "," + std::to_string(type) +
                ",[" + contexts + "],[" + properties + "]]";
    }
    reply(body + "]]");
}

} // namespace OnlineService
