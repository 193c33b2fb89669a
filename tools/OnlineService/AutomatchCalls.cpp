/*
 * Queues players' searches for a match, pairs them and answers their calls out of tables kept in
 * memory. A start checks its requests, queues one search for each under a single poll ID and binds
 * that ID to the caller and its party; later calls reach the searches or the formed match through
 * it. Step expires searches, clears finished matches and pairs the rest, and it runs before a call
 * is answered. A formed match has its host first: the host reports the advertisement it made, and
 * the others read it from their poll replies. The tables by poll, profile and match must change
 * together, which Forget, Dissolve and Unbind see to.
 */
#include "tools/OnlineService/AutomatchCalls.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <random>
#include <set>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "tools/OnlineService/AdvertisementCalls.h"
#include "tools/OnlineService/CallHandlerInternal.h"

namespace OnlineService {

namespace automatchcalls {

// The whole text must be one decimal: "12x", " 12", "+12" and a value beyond 64 bits all fail. On
// "12x" `out` already holds 12, so a caller must not use it after a false.
bool ReadNumber(std::string_view text, int64_t& out)
{
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && last == end;
}

// A missing single number fails, whereas the array readers below take a missing parameter as
// empty.
bool ReadNumber(const std::string* text, int64_t& out)
{
    return text != nullptr && ReadNumber(std::string_view(*text), out);
}

// "[1,2,3]" as the client writes an integer array: at most `limit`
// numbers in [low, high]; a missing parameter is an empty array.
bool ReadIntArray(const std::string* text, size_t limit, int64_t low, int64_t high, std::vector<int64_t>& out)
{
    out.clear();
    if (text == nullptr) return true;
    std::string_view rest(*text);
    if (rest.size() < 2 || rest.front() != '[' || rest.back() != ']') return false;
    rest = rest.substr(1, rest.size() - 2);
    if (rest.empty()) return true;
    while (true) {
        const size_t comma = rest.find(',');
        int64_t value = 0;
        // Without a comma substr runs to the end, so the last number takes the same path. "[1,]"
        // leaves an empty rest after the comma, which ReadNumber turns down. The limit is tested
        // before the push, so exactly `limit` numbers pass.
        if (!ReadNumber(rest.substr(0, comma), value) || value < low || value > high || out.size() >= limit)
            return false;
        out.push_back(value);
        if (comma == std::string_view::npos) return true;
        rest = rest.substr(comma + 1);
    }
}

// "[\"a\",\"b\"]": at most `limit` strings of at most kMaxTextBytes each,
// with \" and \\ as the only escapes.
bool ReadStringArray(const std::string* text, size_t limit, std::vector<std::string>& out)
{
    out.clear();
    if (text == nullptr) return true;
    const std::string& s = *text;
    if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
    size_t i = 1;
    // The index of the closing bracket. It bounds every step below, so a string can never take the
    // bracket as its closing quote's neighbour by running past it.
    const size_t end = s.size() - 1;
    if (i == end) return true;
    while (true) {
        if (i >= end || s[i] != '"') return false;
        ++i;
        std::string value;
        while (i < end && s[i] != '"') {
            if (s[i] == '\\') {
                // A backslash as the last byte before the bracket has nothing to escape and fails
                // here. For \" the step below moves onto the quote, which is then appended as text
                // and does not end the string.
                if (i + 1 >= end || (s[i + 1] != '"' && s[i + 1] != '\\')) return false;
                ++i;
            }
            value += s[i++];
            if (value.size() > AutomatchCalls::kMaxTextBytes) return false;
        }
        // Reaching `end` here means that the string was never closed.
        if (i >= end || out.size() >= limit) return false;
        ++i; // the closing quote
        out.push_back(std::move(value));
        if (i == end) return true;
        if (s[i] != ',') return false;
        // After a comma another string must follow: "[\"a\",]" comes back to the top with i at
        // `end` and fails there.
        ++i;
    }
}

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

// A JSON string of UTF-8 text: quotes and backslashes escaped, control
// bytes dropped.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would
        // be negative there, count as below 0x20 and be dropped.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace automatchcalls

namespace amc = automatchcalls;

// With no maps configured the queue keeps the list its settings start with.
AutomatchQueue::Settings AutomatchCalls::QueueSettingsFor(const ServiceSettings& service)
{
    AutomatchQueue::Settings settings;
    if (!service.automatchMaps.empty()) settings.maps = service.automatchMaps;
    return settings;
}

AutomatchCalls::AutomatchCalls(CallHandler& handler, AutomatchQueue::Settings settings)
    : m_handler(handler), m_queue(settings), m_maps(settings.maps)
{
    // IDs above 32 bits, so that a client cutting them short is caught.
    std::random_device device;
    // The start is 2^32 plus a random multiple of 4096: a draw of 0 gives 4294967296, a draw of 1
    // gives 4294971392. It stays below 2^32 + 2^36, far from overflow.
    m_nextId = (int64_t{1} << 32) + static_cast<int64_t>(device() & 0xFFFFFFu) * 4096;
}

// Polls and searches draw from this one counter, so within a run no search ID equals a poll ID.
int64_t AutomatchCalls::NewId()
{
    return m_nextId++;
}

// Names match exactly, case included. Handle answers a name it does not test for with the map
// list, so a path has to pass here first.
bool AutomatchCalls::IsAutomatchCall(std::string_view path)
{
    static const std::string_view kCalls[] = {"startpolling", "polling", "stoppolling", "updateStatus",
                                              "getAutomatchMap"};
    if (path.rfind(kAutomatchPrefix, 0) != 0) return false;
    const std::string_view name = path.substr(std::string_view(kAutomatchPrefix).size());
    return std::find(std::begin(kCalls), std::end(kCalls), name) != std::end(kCalls);
}

// Null while the poll still searches or is unknown.
const AutomatchCalls::FormedMatch* AutomatchCalls::MatchOfPoll(int64_t pollId) const
{
    const auto key = m_matchOfPoll.find(pollId);
    if (key == m_matchOfPoll.end()) return nullptr;
    const auto match = m_matches.find(key->second);
    return match != m_matches.end() ? &match->second : nullptr;
}

void AutomatchCalls::Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form,
                            TimePoint now, const Responder& respond)
{
    const std::string who = path + " (session " + std::to_string(caller.serial) + ")";
    const int64_t self = caller.selectedProfile;
    if (self == -1) {
        m_handler.Refuse(respond, FailureCode::NotCallers, who + ": no profile selected");
        return;
    }
    // Expiry and clearing come before the dispatch, so the call below sees a poll that has just
    // run out as timed out and not as still searching.
    Step(now);
    const std::string name = path.substr(std::string_view(kAutomatchPrefix).size());
    if (name == "startpolling") return StartPolling(caller, form, who, now, respond);
    if (name == "polling") return Poll(self, form, who, now, respond);
    if (name == "stoppolling") return StopPolling(self, now, respond);
    if (name == "updateStatus") return UpdateStatus(caller, form, who, now, respond);
    // The map list.
    std::string body = "[0,[";
    // A map's number is its place in the list: maps "a" and "b" give
    // [0,[[0,"a",0,0,0],[1,"b",0,0,0]]].
    for (size_t i = 0; i < m_maps.size(); ++i) {
        body += (i == 0 ? "[" : ",[") + std::to_string(i) + "," + amc::Quoted(m_maps[i]) + ",0,0,0]";
    }
    WebReply reply;
    reply.body = body + "]]";
    respond(std::move(reply));
}

// Every refusal comes before the first change to the tables, so a malformed or disallowed start
// leaves a running search alone. A full queue is met only after the earlier polls were dropped.
void AutomatchCalls::StartPolling(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                                  TimePoint now, const Responder& respond)
{
    const int64_t self = caller.selectedProfile;
    std::vector<int64_t> matchTypes, factions, raceKeys, raceProfiles, raceIds, vetoKeys;
    std::vector<std::string> vetoMaps, options;
    int64_t partySession = -1;
    const std::string* party = form.Find("partySessionID");
    // The arrays are parallel: match types, factions and options have one entry per request, the
    // race arrays one per player, the veto arrays one per veto, and the keys say which request an
    // entry belongs to. Types [1,2], race keys [0,1,1] and profiles [7,7,8] mean that 7 searches
    // alone in request 0 and with 8 in request 1.
    const bool read =
        amc::ReadIntArray(form.Find("matchTypes"), kMaxRequests, INT32_MIN, INT32_MAX, matchTypes) &&
        amc::ReadIntArray(form.Find("factionIDs"), kMaxRequests, INT32_MIN, INT32_MAX, factions) &&
        amc::ReadIntArray(form.Find("raceInfoKey"), kMaxRaceInfos, 0, kMaxRequests - 1, raceKeys) &&
        amc::ReadIntArray(form.Find("raceInfoProfileID"), kMaxRaceInfos, INT64_MIN, INT64_MAX, raceProfiles) &&
        amc::ReadIntArray(form.Find("raceInfoRaceID"), kMaxRaceInfos, INT32_MIN, INT32_MAX, raceIds) &&
        amc::ReadIntArray(form.Find("vetoMapKey"), kMaxVetoMaps, 0, kMaxRequests - 1, vetoKeys) &&
        amc::ReadStringArray(form.Find("vetoMaps"), kMaxVetoMaps, vetoMaps) &&
        amc::ReadStringArray(form.Find("options"), kMaxRequests, options) &&
        (party == nullptr || amc::ReadNumber(party, partySession));
    const size_t count = matchTypes.size();
    // Missing arrays were read as empty, so it is here that a start without match types or players
    // fails. Equal lengths are what lets the code below use one index across parallel arrays.
    if (!read || count == 0 || factions.size() != count || options.size() != count || raceKeys.empty() ||
        raceProfiles.size() != raceKeys.size() || raceIds.size() != raceKeys.size() ||
        vetoKeys.size() != vetoMaps.size()) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": malformed requests");
        return;
    }
    for (int64_t type : matchTypes) {
        if (AutomatchQueue::PlayersFor(static_cast<int32_t>(type)) == 0) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": unknown match type");
            return;
        }
    }
    // Each request names its players: the caller among them, nobody twice,
    // no more than one side of its match holds.
    std::vector<std::vector<size_t>> playersOf(count);
    for (size_t r = 0; r < raceKeys.size(); ++r) {
        // The reader only held the key below kMaxRequests; with 2 requests a key of 2 can still
        // arrive and would index past playersOf.
        if (raceKeys[r] >= static_cast<int64_t>(count)) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": a player of no request");
            return;
        }
        playersOf[static_cast<size_t>(raceKeys[r])].push_back(r);
    }
    for (int64_t key : vetoKeys) {
        if (key >= static_cast<int64_t>(count)) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": a veto of no request");
            return;
        }
    }
    std::set<int64_t> others;
    for (size_t k = 0; k < count; ++k) {
        std::set<int64_t> named;
        for (size_t r : playersOf[k]) named.insert(raceProfiles[r]);
        // The set drops repeats, so profiles [7,7] give 1 name for 2 entries and are refused. That
        // no request is empty also keeps the rating average below from dividing by zero.
        if (playersOf[k].empty() || named.size() != playersOf[k].size() ||
            static_cast<int64_t>(named.size()) > matchTypes[k]) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": a request without players or with one twice");
            return;
        }
        if (named.count(self) == 0) {
            m_handler.Refuse(respond, FailureCode::NotCallers, who + ": names a profile other than the caller's");
            return;
        }
        // What remains is collected over all requests, so a partner named in two of them is
        // checked, bound and told once.
        named.erase(self);
        others.insert(named.begin(), named.end());
    }
    // A party's search: the caller hosts the party session, and the others
    // are in it.
    if (!others.empty()) {
        const AdvertisedMatch* session = m_handler.m_adverts->FindOwned(partySession, caller.serial);
        // With no such session this starts out false, and the && below then never reaches through
        // the null pointer.
        bool members = session != nullptr;
        for (int64_t other : others) {
            members =
                members && std::find(session->members.begin(), session->members.end(), other) != session->members.end();
        }
        if (!members) {
            m_handler.Refuse(respond, FailureCode::NotCallers,
                             who + ": names a player who is not in the caller's party session");
            return;
        }
    }
    std::vector<int64_t> profiles{self};
    profiles.insert(profiles.end(), others.begin(), others.end());
    // The earlier polls (a client that restarted, a member's own search)
    // give way.
    for (int64_t profile : profiles) {
        const auto earlier = m_pollOfProfile.find(profile);
        if (earlier == m_pollOfProfile.end()) continue;
        const int64_t earlierPoll = earlier->second;
        // The members must be told first: Forget removes the poll's profiles and party session,
        // which the message is made from. It unbinds the whole earlier party as well, so a later
        // profile of the same poll finds nothing and no one is told twice.
        TellStopped(earlierPoll, self, now);
        Forget(earlierPoll, now);
    }

    // Each one's rating of the match type; a party's search has its
    // players' average.
    std::map<int64_t, std::vector<StatsRow>> statsOf;
    // The store is asked at most once per profile in this call, also when the read fails. A failed
    // read and a profile without a row for this match type both count as 1500.
    auto ratingOf = [&](int64_t profile, int32_t matchType) {
        auto found = statsOf.find(profile);
        if (found == statsOf.end()) {
            std::vector<StatsRow> rows;
            std::string reason;
            if (!m_handler.m_store.FindStats(profile, rows, reason)) rows.clear();
            found = statsOf.emplace(profile, std::move(rows)).first;
        }
        int32_t rating = 1500;
        for (const StatsRow& row : found->second) {
            if (row.matchType == matchType) rating = row.rating;
        }
        return rating;
    };
    const int64_t pollId = NewId();
    std::vector<AutomatchSearch> searches;
    for (size_t k = 0; k < count; ++k) {
        AutomatchSearch search;
        search.pollId = pollId;
        search.profileId = self;
        search.searchId = NewId();
        search.matchType = static_cast<int32_t>(matchTypes[k]);
        search.factionId = static_cast<int32_t>(factions[k]);
        int64_t ratings = 0;
        for (size_t r : playersOf[k]) {
            ratings += ratingOf(raceProfiles[r], search.matchType);
            if (raceProfiles[r] == self) {
                search.raceId = static_cast<int32_t>(raceIds[r]);
            } else {
                // The two party lists grow together: PollReply finds a member's race by its place
                // among the profiles.
                search.partyProfiles.push_back(raceProfiles[r]);
                search.partyRaces.push_back(static_cast<int32_t>(raceIds[r]));
            }
        }
        // Whole division drops the fraction: 1500 and 1601 give 1550.
        search.rating = static_cast<int32_t>(ratings / static_cast<int64_t>(playersOf[k].size()));
        for (size_t v = 0; v < vetoKeys.size(); ++v) {
            if (vetoKeys[v] == static_cast<int64_t>(k)) search.vetoMaps.push_back(vetoMaps[v]);
        }
        search.options = options[k];
        search.queued = now;
        searches.push_back(std::move(search));
    }
    for (AutomatchSearch& search : searches) {
        // The poll is queued whole or not at all: when one search does not fit, RemovePoll takes
        // out those added before it. The profiles are bound only after this loop, so there is
        // nothing else to undo.
        if (!m_queue.Add(std::move(search))) {
            m_queue.RemovePoll(pollId);
            m_handler.Log(who + ": the automatch queue is full");
            WebReply reply;
            reply.body = amc::ResultReply(kResultNoSuchPoll);
            respond(std::move(reply));
            return;
        }
    }
    for (int64_t profile : profiles) m_pollOfProfile[profile] = pollId;
    m_profilesOfPoll[pollId] = profiles;
    if (!others.empty()) {
        // Only a party's poll has an entry here; TellStopped takes its absence to mean that nobody
        // else needs telling.
        m_partyOfPoll[pollId] = partySession;
        // The members poll with the leader's poll ID.
        Corvex::Notifications::AutomatchStartPollingMessage message;
        message.automatchID = pollId;
        message.partySessionID = partySession;
        Corvex::JsonStream::WriteStream stream;
        message.WriteJson(stream);
        for (int64_t other : others) m_handler.QueueToProfile(other, message.kName, amc::Text(stream), now);
    }
    // Forced past the one-second spacing, so the reply can already carry a match when a partner
    // was waiting.
    Step(now, true);
    WebReply reply;
    reply.body = PollReply(pollId, self);
    respond(std::move(reply));
}

// True for the leader and for each party member bound to the poll, as they all ask with the same
// ID.
bool AutomatchCalls::PollHas(int64_t pollId, int64_t profile) const
{
    const auto found = m_profilesOfPoll.find(pollId);
    return found != m_profilesOfPoll.end() &&
           std::find(found->second.begin(), found->second.end(), profile) != found->second.end();
}

// Clears only the bindings to profiles and party. The queue and m_matchOfPoll are left to the
// caller.
void AutomatchCalls::Unbind(int64_t pollId)
{
    const auto found = m_profilesOfPoll.find(pollId);
    if (found != m_profilesOfPoll.end()) {
        for (int64_t profile : found->second) {
            const auto poll = m_pollOfProfile.find(profile);
            // A profile that is bound to another poll by now keeps that binding.
            if (poll != m_pollOfProfile.end() && poll->second == pollId) m_pollOfProfile.erase(poll);
        }
        m_profilesOfPoll.erase(found);
    }
    m_partyOfPoll.erase(pollId);
}

void AutomatchCalls::Poll(int64_t self, const FormParameters& form, const std::string& who, TimePoint now,
                          const Responder& respond)
{
    (void)now;
    int64_t pollId = -1;
    if (!amc::ReadNumber(form.Find("pollID"), pollId)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid pollID");
        return;
    }
    WebReply reply;
    const auto timedOut = m_timedOut.find(pollId);
    // A live poll goes before a remembered time-out. When a party of 7 and 8 ran out, 7 is told so
    // once and gets the no-such-poll result if it asks again, while 8 can still learn of the
    // time-out.
    if (PollHas(pollId, self)) {
        reply.body = PollReply(pollId, self);
    } else if (timedOut != m_timedOut.end() && std::find(timedOut->second.first.begin(), timedOut->second.first.end(),
                                                         self) != timedOut->second.first.end()) {
        // Told once; the profile's time-out is then forgotten.
        std::vector<int64_t>& untold = timedOut->second.first;
        untold.erase(std::find(untold.begin(), untold.end(), self));
        if (untold.empty()) m_timedOut.erase(timedOut);
        reply.body = amc::ResultReply(kResultTimedOut);
    } else {
        reply.body = amc::ResultReply(kResultNoSuchPoll);
    }
    respond(std::move(reply));
}

// The poll is found by the caller's profile. A party member who stops ends the search for the
// whole party, and stopping without a poll is answered as done, so a repeated stop does no harm.
void AutomatchCalls::StopPolling(int64_t self, TimePoint now, const Responder& respond)
{
    const auto poll = m_pollOfProfile.find(self);
    if (poll != m_pollOfProfile.end()) {
        const int64_t pollId = poll->second;
        TellStopped(pollId, self, now);
        Forget(pollId, now);
    }
    WebReply reply;
    reply.body = amc::ResultReply(kResultDone);
    respond(std::move(reply));
}

void AutomatchCalls::UpdateStatus(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                                  TimePoint now, const Responder& respond)
{
    const int64_t self = caller.selectedProfile;
    int64_t pollId = -1;
    int64_t matchId = -1;
    int64_t result = -1;
    if (!amc::ReadNumber(form.Find("myPollID"), pollId) || !amc::ReadNumber(form.Find("matchID"), matchId) ||
        !amc::ReadNumber(form.Find("result"), result)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": malformed status");
        return;
    }
    WebReply reply;
    const auto key = m_matchOfPoll.find(pollId);
    if (!PollHas(pollId, self) || key == m_matchOfPoll.end()) {
        reply.body = amc::ResultReply(kResultNoSuchPoll);
        respond(std::move(reply));
        return;
    }
    // The lookup relies on each key in m_matchOfPoll having its match: operator[] would otherwise
    // make an empty one, and front() below needs a member. Step and Dissolve keep this by removing
    // both together.
    FormedMatch& match = m_matches[key->second];
    // The host is the named profile, not a member of its party.
    const bool host = match.members.front().search.pollId == pollId && match.members.front().search.profileId == self;
    // The joiners go where the host says: only a match the host's own
    // session advertises may be named.
    if (result == 1 && host && matchId > 0 && !m_handler.m_adverts->IsOwnedBy(matchId, caller.serial)) {
        m_handler.Refuse(respond, FailureCode::NotCallers, who + ": names a match the caller does not advertise");
        return;
    }
    // With -1 as the leaving poll no search is skipped, so the host's own goes back to the queue
    // too and all polls stay bound. `match` and `key` no longer point at anything afterwards. A
    // result other than 1 from anyone but the host changes nothing.
    if (result != 1 && host) {
        // The host could not host: the others search again.
        Dissolve(key->second, -1, now);
    } else if (result == 1) {
        if (host && matchId > 0) match.advertisementId = matchId;
        for (Member& member : match.members) {
            // Each profile counts once however often it reports, as Step ends the match on these
            // reports.
            if (member.search.pollId == pollId &&
                std::find(member.reportedBy.begin(), member.reportedBy.end(), self) == member.reportedBy.end())
                member.reportedBy.push_back(self);
        }
    }
    reply.body = amc::ResultReply(kResultDone);
    respond(std::move(reply));
}

// Expiry and clearing run on every call; pairing runs at most once a second unless forced.
void AutomatchCalls::Step(TimePoint now, bool force)
{
    for (int64_t pollId : m_queue.Expire(now)) {
        const auto profiles = m_profilesOfPoll.find(pollId);
        // A poll with several searches has timed out only when the last of them is gone. Its
        // profiles are copied into m_timedOut before Unbind erases them.
        if (m_queue.SearchesOf(pollId).empty() && profiles != m_profilesOfPoll.end()) {
            m_timedOut[pollId] = {profiles->second, now};
            Unbind(pollId);
        }
    }
    for (auto it = m_timedOut.begin(); it != m_timedOut.end();) {
        it = now - it->second.second > kTimedOutKeep ? m_timedOut.erase(it) : std::next(it);
    }
    // A match every player reported, or an old one, is done with.
    for (auto it = m_matches.begin(); it != m_matches.end();) {
        const bool allReported = std::all_of(it->second.members.begin(), it->second.members.end(),
                                             [](const Member& member) { return member.Reported(); });
        // The age limit ends a match in which some player never reports; without it the match and
        // its bindings would stay for good.
        if (!allReported && now - it->second.formed <= kMatchKeep) {
            ++it;
            continue;
        }
        for (const Member& member : it->second.members) {
            m_matchOfPoll.erase(member.search.pollId);
            Unbind(member.search.pollId);
        }
        it = m_matches.erase(it);
    }
    // Calls at 0.0, 0.4 and 1.0 seconds after a pairing at 0.0 pair again only at 1.0. A forced
    // run restarts the second as well.
    if (!force && now - m_lastPair < std::chrono::seconds(1)) return;
    m_lastPair = now;
    for (AutomatchPairing& pairing : m_queue.Pair(now)) {
        // A poll with several searches goes into one match only.
        bool taken = false;
        // One round can hand out two searches of the same poll. If poll A is paired with B and
        // then with C, the first pairing has already entered A in m_matchOfPoll, so the second is
        // given up.
        for (const AutomatchSearch& player : pairing.players) taken = taken || m_matchOfPoll.count(player.pollId) != 0;
        if (taken) {
            for (AutomatchSearch& player : pairing.players) {
                // In that case C returns to the queue with its old waiting time, and A's second
                // search is dropped.
                if (m_matchOfPoll.count(player.pollId) == 0) m_queue.Add(std::move(player));
            }
            continue;
        }
        FormedMatch match;
        match.matchType = pairing.matchType;
        match.map = pairing.map;
        match.formed = now;
        // The host: the one who waited longest.
        size_t host = 0;
        for (size_t k = 1; k < pairing.players.size(); ++k) {
            // On equal times the earlier place in the pairing wins. The choice is made before the
            // loop below moves the searches out.
            if (pairing.players[k].queued < pairing.players[host].queued) host = k;
        }
        for (size_t k = 0; k < pairing.players.size(); ++k) {
            Member member;
            member.search = std::move(pairing.players[k]);
            member.team = pairing.teams[k];
            match.members.push_back(std::move(member));
        }
        // UpdateStatus and PollReply take members.front() as the host, so this order must hold for
        // the match's life. Each team was stored with its member before the swap and moves along
        // with it.
        std::swap(match.members[0], match.members[host]);
        size_t players = 0;
        for (const Member& member : match.members) players += member.search.PlayerCount();
        m_handler.Log("automatch: a match of " + std::to_string(match.matchType) + " a side formed on '" + match.map +
                      "', " + std::to_string(players) + " players in " + std::to_string(match.members.size()) +
                      " searches, hosted by profile " + std::to_string(match.members.front().search.profileId));
        const uint64_t key = m_nextMatchKey++;
        for (const Member& member : match.members) {
            // The keys are entered before the next pairing is looked at, since the test for taken
            // polls above depends on them.
            m_matchOfPoll[member.search.pollId] = key;
            m_queue.RemovePoll(member.search.pollId); // its other searches
        }
        m_matches.emplace(key, std::move(match));
    }
}

// Tells everyone in a party's poll but `self`, whose own call ended it. It has to run while the
// poll is still bound.
void AutomatchCalls::TellStopped(int64_t pollId, int64_t self, TimePoint now)
{
    const auto profiles = m_profilesOfPoll.find(pollId);
    const auto party = m_partyOfPoll.find(pollId);
    if (profiles == m_profilesOfPoll.end() || party == m_partyOfPoll.end()) return;
    // The party's search ends for all of it.
    Corvex::Notifications::AutomatchStopPollingMessage message;
    message.automatchID = pollId;
    message.partySessionID = party->second;
    Corvex::JsonStream::WriteStream stream;
    message.WriteJson(stream);
    for (int64_t profile : profiles->second) {
        if (profile != self) m_handler.QueueToProfile(profile, message.kName, amc::Text(stream), now);
    }
}

void AutomatchCalls::Forget(int64_t pollId, TimePoint now)
{
    m_queue.RemovePoll(pollId);
    const auto key = m_matchOfPoll.find(pollId);
    // Dissolve skips this poll's search and puts the other members' back. It takes the key by
    // value, which matters because it erases the very entry `key` points to.
    if (key != m_matchOfPoll.end()) Dissolve(key->second, pollId, now);
    Unbind(pollId);
    m_matchOfPoll.erase(pollId);
}

void AutomatchCalls::Dissolve(uint64_t matchKey, int64_t leavingPoll, TimePoint now)
{
    (void)now;
    const auto found = m_matches.find(matchKey);
    if (found == m_matches.end()) return;
    // The match is taken out of the table before its searches are queued again. The other polls
    // remain bound, so their players go on asking with the same poll ID and see a plain search
    // again.
    FormedMatch match = std::move(found->second);
    m_matches.erase(found);
    for (Member& member : match.members) {
        m_matchOfPoll.erase(member.search.pollId);
        if (member.search.pollId == leavingPoll) continue;
        // Back in the queue with the time it first waited from.
        m_queue.Add(std::move(member.search));
    }
}

// Gives [0, poll ID, searches] while searching and a longer record once matched. The caller must
// already be known to belong to the poll.
std::string AutomatchCalls::PollReply(int64_t pollId, int64_t self) const
{
    const FormedMatch* match = MatchOfPoll(pollId);
    std::string body = "[0," + std::to_string(pollId) + ",[";
    auto searchInfo = [&](const AutomatchSearch& search, uint32_t matched) {
        // The players of each race the search brings.
        std::map<int32_t, uint32_t> races{{search.raceId, 1}};
        // A leader of race 3 with party races 3 and 5 gives [[3,2],[5,1]]; a race met for the
        // first time starts from 0.
        for (int32_t race : search.partyRaces) ++races[race];
        std::string text = "[" + std::to_string(search.searchId) + "," + std::to_string(search.matchType) + "," +
                           std::to_string(search.PlayerCount()) + "," + std::to_string(matched) + ",[";
        bool first = true;
        for (const auto& [race, players] : races) {
            text += (first ? "[" : ",[") + std::to_string(race) + "," + std::to_string(players) + "]";
            first = false;
        }
        return text + "]]";
    };
    if (match == nullptr) {
        bool first = true;
        for (const AutomatchSearch* search : m_queue.SearchesOf(pollId)) {
            body += (first ? "" : ",") + searchInfo(*search, 0);
            first = false;
        }
        return body + "]]";
    }
    const Member* mine = nullptr;
    for (const Member& member : match->members) {
        // Always found: a poll is entered in m_matchOfPoll only as a member of that match, so
        // `mine` is not null below.
        if (member.search.pollId == pollId) mine = &member;
    }
    // Counts the players of all searches in the match: for a party of two matched with two single
    // players the caller's search shows 2 players and 4 matched.
    uint32_t players = 0;
    for (const Member& member : match->members) players += static_cast<uint32_t>(member.search.PlayerCount());
    // The caller's own race: the leader's, or its place in the party.
    int32_t race = mine->search.raceId;
    for (size_t k = 0; k < mine->search.partyProfiles.size(); ++k) {
        if (mine->search.partyProfiles[k] == self) race = mine->search.partyRaces[k];
    }
    const Member& host = match->members.front();
    body += searchInfo(mine->search, players) + "],";
    // The advertisement ID and the text beside it change once the host has reported its match;
    // until then the text is empty. This is how the other players learn which advertisement to
    // join.
    body += std::to_string(host.search.profileId) + "," + std::to_string(match->advertisementId) + "," +
            amc::Quoted(match->map) + "," + std::to_string(mine->team) + "," + std::to_string(mine->search.factionId) +
            "," + std::to_string(race) + "," + std::to_string(mine->search.searchId) + "," +
            amc::Quoted(match->advertisementId > 0 ? "online" : "") + ",2," + std::to_string(match->matchType) + ",[";
    for (size_t k = 0; k < match->members.size(); ++k) {
        body += (k == 0 ? "" : ",") + std::to_string(match->members[k].search.pollId);
    }
    return body + "]]";
}

} // namespace OnlineService
