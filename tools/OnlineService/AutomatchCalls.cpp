#include "tools/OnlineService/AutomatchCalls.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <random>
#include <set>

#include "corvex/internal/core/JsonStream.h"
#include "tools/OnlineService/AdvertisementCalls.h"
#include "tools/OnlineService/CallHandlerInternal.h"

namespace OnlineService {

namespace automatchcalls {

bool ReadNumber(std::string_view text, int64_t& out)
{
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && last == end;
}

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
    const size_t end = s.size() - 1;
    if (i == end) return true;
    while (true) {
        if (i >= end || s[i] != '"') return false;
        ++i;
        std::string value;
        while (i < end && s[i] != '"') {
            if (s[i] == '\\') {
                if (i + 1 >= end || (s[i + 1] != '"' && s[i + 1] != '\\')) return false;
                ++i;
            }
            value += s[i++];
            if (value.size() > AutomatchCalls::kMaxTextBytes) return false;
        }
        if (i >= end || out.size() >= limit) return false;
        ++i; // the closing quote
        out.push_back(std::move(value));
        if (i == end) return true;
        if (s[i] != ',') return false;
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
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace automatchcalls

namespace amc = automatchcalls;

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
    m_nextId = (int64_t{1} << 32) + static_cast<int64_t>(device() & 0xFFFFFFu) * 4096;
}

int64_t AutomatchCalls::NewId()
{
    return m_nextId++;
}

bool AutomatchCalls::IsAutomatchCall(std::string_view path)
{
    static const std::string_view kCalls[] = {"startpolling", "polling", "stoppolling", "updateStatus",
                                              "getAutomatchMap"};
    if (path.rfind(kAutomatchPrefix, 0) != 0) return false;
    const std::string_view name = path.substr(std::string_view(kAutomatchPrefix).size());
    return std::find(std::begin(kCalls), std::end(kCalls), name) != std::end(kCalls);
}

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
    Step(now);
    const std::string name = path.substr(std::string_view(kAutomatchPrefix).size());
    if (name == "startpolling") return StartPolling(self, form, who, now, respond);
    if (name == "polling") return Poll(self, form, who, now, respond);
    if (name == "stoppolling") return StopPolling(self, now, respond);
    if (name == "updateStatus") return UpdateStatus(caller, form, who, now, respond);
    // The map list.
    std::string body = "[0,[";
    for (size_t i = 0; i < m_maps.size(); ++i) {
        body += (i == 0 ? "[" : ",[") + std::to_string(i) + "," + amc::Quoted(m_maps[i]) + ",0,0,0]";
    }
    WebReply reply;
    reply.body = body + "]]";
    respond(std::move(reply));
}

void AutomatchCalls::StartPolling(int64_t self, const FormParameters& form, const std::string& who, TimePoint now,
                                  const Responder& respond)
{
    std::vector<int64_t> matchTypes, factions, raceKeys, raceProfiles, raceIds, vetoKeys;
    std::vector<std::string> vetoMaps, options;
    const bool read =
        amc::ReadIntArray(form.Find("matchTypes"), kMaxRequests, INT32_MIN, INT32_MAX, matchTypes) &&
        amc::ReadIntArray(form.Find("factionIDs"), kMaxRequests, INT32_MIN, INT32_MAX, factions) &&
        amc::ReadIntArray(form.Find("raceInfoKey"), kMaxRequests, 0, kMaxRequests - 1, raceKeys) &&
        amc::ReadIntArray(form.Find("raceInfoProfileID"), kMaxRequests, INT64_MIN, INT64_MAX, raceProfiles) &&
        amc::ReadIntArray(form.Find("raceInfoRaceID"), kMaxRequests, INT32_MIN, INT32_MAX, raceIds) &&
        amc::ReadIntArray(form.Find("vetoMapKey"), kMaxVetoMaps, 0, kMaxRequests - 1, vetoKeys) &&
        amc::ReadStringArray(form.Find("vetoMaps"), kMaxVetoMaps, vetoMaps) &&
        amc::ReadStringArray(form.Find("options"), kMaxRequests, options);
    const size_t count = matchTypes.size();
    if (!read || count == 0 || factions.size() != count || options.size() != count || raceKeys.size() != count ||
        raceProfiles.size() != count || raceIds.size() != count || vetoKeys.size() != vetoMaps.size()) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": malformed requests");
        return;
    }
    // Each request is the caller alone.
    std::set<int64_t> keys(raceKeys.begin(), raceKeys.end());
    for (int64_t key : vetoKeys) {
        if (key >= static_cast<int64_t>(count)) keys.insert(-1);
    }
    if (keys.size() != count || *keys.begin() != 0 || *keys.rbegin() != static_cast<int64_t>(count) - 1) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": each request names one player");
        return;
    }
    for (int64_t profile : raceProfiles) {
        if (profile != self) {
            m_handler.Refuse(respond, FailureCode::NotCallers, who + ": names a profile other than the caller's");
            return;
        }
    }
    for (int64_t type : matchTypes) {
        if (AutomatchQueue::PlayersFor(static_cast<int32_t>(type)) == 0) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": unknown match type");
            return;
        }
    }
    // The profile's earlier poll (a client that restarted) gives way.
    const auto earlier = m_pollOfProfile.find(self);
    if (earlier != m_pollOfProfile.end()) Forget(earlier->second, now);

    int32_t rating = 1500;
    std::vector<StatsRow> rows;
    std::string reason;
    const int64_t pollId = NewId();
    std::vector<AutomatchSearch> searches;
    for (size_t k = 0; k < count; ++k) {
        AutomatchSearch search;
        search.pollId = pollId;
        search.profileId = self;
        search.searchId = NewId();
        search.matchType = static_cast<int32_t>(matchTypes[k]);
        search.factionId = static_cast<int32_t>(factions[k]);
        // The keys are a permutation of 0..count-1: find this request's player.
        for (size_t r = 0; r < count; ++r) {
            if (raceKeys[r] == static_cast<int64_t>(k)) search.raceId = static_cast<int32_t>(raceIds[r]);
        }
        for (size_t v = 0; v < vetoKeys.size(); ++v) {
            if (vetoKeys[v] == static_cast<int64_t>(k)) search.vetoMaps.push_back(vetoMaps[v]);
        }
        search.options = options[k];
        if (rows.empty() && !m_handler.m_store.FindStats(self, rows, reason)) rows.clear();
        search.rating = rating;
        for (const StatsRow& row : rows) {
            if (row.matchType == search.matchType) search.rating = row.rating;
        }
        search.queued = now;
        searches.push_back(std::move(search));
    }
    for (AutomatchSearch& search : searches) {
        if (!m_queue.Add(std::move(search))) {
            m_queue.RemovePoll(pollId);
            m_handler.Log(who + ": the automatch queue is full");
            WebReply reply;
            reply.body = amc::ResultReply(kResultNoSuchPoll);
            respond(std::move(reply));
            return;
        }
    }
    m_pollOfProfile[self] = pollId;
    m_profileOfPoll[pollId] = self;
    Step(now, true);
    WebReply reply;
    reply.body = PollReply(pollId, now);
    respond(std::move(reply));
}

void AutomatchCalls::Poll(int64_t self, const FormParameters& form, const std::string& who, TimePoint now,
                          const Responder& respond)
{
    int64_t pollId = -1;
    if (!amc::ReadNumber(form.Find("pollID"), pollId)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid pollID");
        return;
    }
    WebReply reply;
    const auto owner = m_profileOfPoll.find(pollId);
    const auto timedOut = m_timedOut.find(pollId);
    if (owner != m_profileOfPoll.end() && owner->second == self) {
        reply.body = PollReply(pollId, now);
    } else if (timedOut != m_timedOut.end() && timedOut->second.first == self) {
        // Told once; the profile's time-out is then forgotten.
        m_timedOut.erase(timedOut);
        reply.body = amc::ResultReply(kResultTimedOut);
    } else {
        reply.body = amc::ResultReply(kResultNoSuchPoll);
    }
    respond(std::move(reply));
}

void AutomatchCalls::StopPolling(int64_t self, TimePoint now, const Responder& respond)
{
    const auto poll = m_pollOfProfile.find(self);
    if (poll != m_pollOfProfile.end()) Forget(poll->second, now);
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
    const auto owner = m_profileOfPoll.find(pollId);
    const auto key = m_matchOfPoll.find(pollId);
    if (owner == m_profileOfPoll.end() || owner->second != self || key == m_matchOfPoll.end()) {
        reply.body = amc::ResultReply(kResultNoSuchPoll);
        respond(std::move(reply));
        return;
    }
    FormedMatch& match = m_matches[key->second];
    const bool host = match.members.front().search.pollId == pollId;
    // The joiners go where the host says: only a match the host's own
    // session advertises may be named.
    if (result == 1 && host && matchId > 0 && !m_handler.m_adverts->IsOwnedBy(matchId, caller.serial)) {
        m_handler.Refuse(respond, FailureCode::NotCallers, who + ": names a match the caller does not advertise");
        return;
    }
    if (result != 1 && host) {
        // The host could not host: the others search again.
        Dissolve(key->second, -1, now);
    } else if (result == 1) {
        if (host && matchId > 0) match.advertisementId = matchId;
        for (Member& member : match.members) {
            if (member.search.pollId == pollId) member.reported = true;
        }
    }
    reply.body = amc::ResultReply(kResultDone);
    respond(std::move(reply));
}

void AutomatchCalls::Step(TimePoint now, bool force)
{
    for (int64_t pollId : m_queue.Expire(now)) {
        if (m_queue.SearchesOf(pollId).empty() && m_profileOfPoll.count(pollId) != 0) {
            const int64_t profile = m_profileOfPoll[pollId];
            m_pollOfProfile.erase(profile);
            m_profileOfPoll.erase(pollId);
            m_timedOut[pollId] = {profile, now};
        }
    }
    for (auto it = m_timedOut.begin(); it != m_timedOut.end();) {
        it = now - it->second.second > kTimedOutKeep ? m_timedOut.erase(it) : std::next(it);
    }
    // A match every player reported, or an old one, is done with.
    for (auto it = m_matches.begin(); it != m_matches.end();) {
        const bool allReported = std::all_of(it->second.members.begin(), it->second.members.end(),
                                             [](const Member& member) { return member.reported; });
        if (!allReported && now - it->second.formed <= kMatchKeep) {
            ++it;
            continue;
        }
        for (const Member& member : it->second.members) {
            m_matchOfPoll.erase(member.search.pollId);
            m_pollOfProfile.erase(member.search.profileId);
            m_profileOfPoll.erase(member.search.pollId);
        }
        it = m_matches.erase(it);
    }
    if (!force && now - m_lastPair < std::chrono::seconds(1)) return;
    m_lastPair = now;
    for (AutomatchPairing& pairing : m_queue.Pair(now)) {
        // A poll with several searches goes into one match only.
        bool taken = false;
        for (const AutomatchSearch& player : pairing.players) taken = taken || m_matchOfPoll.count(player.pollId) != 0;
        if (taken) {
            for (AutomatchSearch& player : pairing.players) {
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
            if (pairing.players[k].queued < pairing.players[host].queued) host = k;
        }
        for (size_t k = 0; k < pairing.players.size(); ++k) {
            Member member;
            member.search = std::move(pairing.players[k]);
            member.team = pairing.teams[k];
            match.members.push_back(std::move(member));
        }
        std::swap(match.members[0], match.members[host]);
        const uint64_t key = m_nextMatchKey++;
        for (const Member& member : match.members) {
            m_matchOfPoll[member.search.pollId] = key;
            m_queue.RemovePoll(member.search.pollId); // its other searches
        }
        m_matches.emplace(key, std::move(match));
    }
}

void AutomatchCalls::Forget(int64_t pollId, TimePoint now)
{
    m_queue.RemovePoll(pollId);
    const auto key = m_matchOfPoll.find(pollId);
    if (key != m_matchOfPoll.end()) Dissolve(key->second, pollId, now);
    const auto owner = m_profileOfPoll.find(pollId);
    if (owner != m_profileOfPoll.end()) {
        m_pollOfProfile.erase(owner->second);
        m_profileOfPoll.erase(owner);
    }
    m_matchOfPoll.erase(pollId);
}

void AutomatchCalls::Dissolve(uint64_t matchKey, int64_t leavingPoll, TimePoint now)
{
    (void)now;
    const auto found = m_matches.find(matchKey);
    if (found == m_matches.end()) return;
    FormedMatch match = std::move(found->second);
    m_matches.erase(found);
    for (Member& member : match.members) {
        m_matchOfPoll.erase(member.search.pollId);
        if (member.search.pollId == leavingPoll) continue;
        // Back in the queue with the time it first waited from.
        m_queue.Add(std::move(member.search));
    }
}

std::string AutomatchCalls::PollReply(int64_t pollId, TimePoint now) const
{
    (void)now;
    const FormedMatch* match = MatchOfPoll(pollId);
    std::string body = "[0," + std::to_string(pollId) + ",[";
    auto searchInfo = [&](const AutomatchSearch& search, uint32_t matched) {
        return "[" + std::to_string(search.searchId) + "," + std::to_string(search.matchType) + ",1," +
               std::to_string(matched) + ",[[" + std::to_string(search.raceId) + ",1]]]";
    };
    if (match == nullptr) {
        bool first = true;
        for (const AutomatchSearch* search : m_queue.SearchesOf(pollId)) {
            body += (first ? "" : ",") + searchInfo(*search, 0);
            first = false;
        }
        return body + "]]";
    }
    const Member* self = nullptr;
    for (const Member& member : match->members) {
        if (member.search.pollId == pollId) self = &member;
    }
    const Member& host = match->members.front();
    body += searchInfo(self->search, static_cast<uint32_t>(match->members.size())) + "],";
    body += std::to_string(host.search.profileId) + "," + std::to_string(match->advertisementId) + "," +
            amc::Quoted(match->map) + "," + std::to_string(self->team) + "," + std::to_string(self->search.factionId) +
            "," + std::to_string(self->search.raceId) + "," + std::to_string(self->search.searchId) + "," +
            amc::Quoted(match->advertisementId > 0 ? "online" : "") + ",2," + std::to_string(match->matchType) + ",[";
    for (size_t k = 0; k < match->members.size(); ++k) {
        body += (k == 0 ? "" : ",") + std::to_string(match->members[k].search.pollId);
    }
    return body + "]]";
}

} // namespace OnlineService
