/*
 * Answers the game's calls about party matches: reports of finished matches, keys and reports for
 * single-player matches, a change of host, and a host's notices about its players. IsPartyCall
 * recognises the paths, and Handle passes each to one method. Those methods check the whole form
 * before they look at any match, refuse a malformed one with BadRequest, and answer other outcomes
 * mostly with a result number. Both report calls share ReadPlayerArrays and end in m_stats or
 * m_store. The host and player calls work on the advertisement list held by m_adverts, from which
 * ReportMatch also takes the match type.
 */
#include "tools/OnlineService/PartyCalls.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <set>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "tools/OnlineService/AdvertisementCalls.h"
#include "tools/OnlineService/AdvertisementCallsInternal.h"
#include "tools/OnlineService/CallHandlerInternal.h"
#include "tools/OnlineService/KeyLists.h"
#include "tools/OnlineService/MatchCounting.h"
#include "tools/OnlineService/PasswordHash.h"

namespace OnlineService {

namespace partycalls {

namespace ac = advertisementcalls;

// reportMatch answers StatsCalls::KeepReport's results, and 2 for lines
// that do not fit the match (the client reads -1 to 6).
constexpr int32_t kReportUnfit = 2;
// updateHost, peerAdd and peerUpdate (the client reads -1 to 3, 4, 5).
constexpr int32_t kDone = 0;
constexpr int32_t kUnknownMatch = 1;
// UpdateHost also answers this number when the session already owns kMaxOwned advertisements; the
// log line tells the two cases apart.
constexpr int32_t kNotAMember = 2;
// createOrReportSinglePlayer (the client reads -1 to 3).
constexpr int32_t kSingleKept = 0;
constexpr int32_t kSingleRefused = 1;
// Answered when the store fails or no key could be made, so the client can tell it from a refusal
// that follows from its own request.
constexpr int32_t kSingleFailed = -1;

// A player's result as the game sends it; anything else is not known.
constexpr int32_t kResultLost = 0;
constexpr int32_t kResultWon = 1;

// A match key, and the texts of a single-player report, in bytes.
constexpr size_t kKeyBytes = 16;
// NewKey writes two hex digits per byte, so its keys are 32 characters long. This limit must not
// fall below that, or the client could not send back a key it was given.
constexpr size_t kMaxKeyText = 64;
constexpr size_t kMaxTextBytes = 256;
// Counters a player's line carries at most, as the client sends them.
constexpr size_t kMaxCounters = 64;
// Advertisements a session owns at most, a new host's included.
constexpr size_t kMaxOwned = 4;

// Only 1 and 0 have a meaning of their own. Any other number, such as 2 or -1, counts as drawn and
// does not fail the report.
int32_t OutcomeOf(int64_t result)
{
    if (result == kResultWon) return kOutcomeWon;
    if (result == kResultLost) return kOutcomeLost;
    return kOutcomeDrawn;
}

// Both bounds are included: 2147483647 fits, 2147483648 does not.
bool FitsInt32(int64_t value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

// The per-player arrays of a report: each a bounded JSON list, all of one
// length, 32-bit values within range, each counters text a list of at most
// kMaxCounters integers. `profiles` null: the call has no profile list.
bool ReadPlayerArrays(const FormParameters& form, size_t maxPlayers, std::vector<int64_t>* profiles,
                      std::vector<ReportLine>& lines, std::string& reason)
{
    // The order matters, as the code below reads teams at index 0, races at 1, results at 2,
    // experience at 3 and profiles at 4. The profile list has to stay last, because a call without
    // profiles uses only the first four entries.
    struct Named {
        const char* name;
        std::vector<int64_t> values;
    };
    Named arrays[] = {{"teamIDs", {}}, {"race_ids", {}}, {"results", {}}, {"xpGained", {}}, {"profile_ids", {}}};
    const size_t count = profiles != nullptr ? 5 : 4;
    for (size_t i = 0; i < count; ++i) {
        const std::string* text = form.Find(arrays[i].name);
        if (text == nullptr || !ParseIdList(*text, maxPlayers, arrays[i].values, reason)) {
            reason = std::string(arrays[i].name) + ": " + (text == nullptr ? "missing" : reason);
            return false;
        }
    }
    // Counters are a list inside a list: here each player's entry is read as a text, and further
    // down that text is parsed as integers. They are only checked; no report line takes a value
    // from them.
    std::vector<std::string> counters;
    const std::string* countersText = form.Find("counters");
    if (countersText == nullptr || !ParseNameList(*countersText, maxPlayers, counters, reason)) {
        reason = "counters: " + (countersText == nullptr ? std::string("missing") : reason);
        return false;
    }
    // The team list sets the number of players and every other list must match it, because the
    // loop that builds the lines uses one index for all of them. With three teams and two races it
    // would read past the end of the races.
    const size_t players = arrays[0].values.size();
    for (size_t i = 0; i < count; ++i) {
        if (arrays[i].values.size() != players) {
            reason = "the player arrays differ in length";
            return false;
        }
    }
    if (counters.size() != players) {
        reason = "the player arrays differ in length";
        return false;
    }
    for (const std::string& text : counters) {
        std::vector<int64_t> values;
        if (!ParseIdList(text, kMaxCounters, values, reason)) {
            reason = "counters: " + reason;
            return false;
        }
    }
    // A value out of range further down returns false with the earlier lines already added, so a
    // caller must not use the lines after a failure.
    lines.clear();
    for (size_t i = 0; i < players; ++i) {
        const int64_t team = arrays[0].values[i];
        const int64_t race = arrays[1].values[i];
        const int64_t experience = arrays[3].values[i];
        // This has to come before the casts, which would silently change a larger value. Profile
        // ids are not held to 32 bits, as the line takes them at full width.
        if (!FitsInt32(team) || !FitsInt32(race) || !FitsInt32(experience) || !FitsInt32(arrays[2].values[i])) {
            reason = "a value beyond 32 bits";
            return false;
        }
        ReportLine line;
        line.team = static_cast<int32_t>(team);
        line.race = static_cast<int32_t>(race);
        line.outcome = OutcomeOf(arrays[2].values[i]);
        line.score = static_cast<int32_t>(experience);
        // Without a profile list the line keeps the profileId it was created with.
        if (profiles != nullptr) line.profileId = arrays[4].values[i];
        lines.push_back(line);
    }
    if (profiles != nullptr) *profiles = arrays[4].values;
    return true;
}

// The order of the writes is the order in the reply: result, match key, the profile's stats and an
// empty record.
std::string SinglePlayerReply(int32_t result, const std::string& key, const Corvex::UserStats& stats)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(result) && stream.WriteString(key.data(), static_cast<uint32_t>(key.size())) &&
               stats.WriteJson(true, stream) && stream.WriteRecord(true, [] { return true; });
    });
    return ac::JsonText(stream);
}

} // namespace partycalls

namespace pc = partycalls;

PartyCalls::PartyCalls(CallHandler& handler) : m_handler(handler) {}

// The name after the prefix must match in full, so a longer name that merely begins with "peerAdd"
// is not accepted. A new call needs an entry here and a branch in Handle.
bool PartyCalls::IsPartyCall(std::string_view path)
{
    static const std::string_view kCalls[] = {"reportMatch", "createOrReportSinglePlayer", "updateHost", "peerAdd",
                                              "peerUpdate"};
    // Searching backwards from position 0 can match only at the very start of the path. Passing
    // this test also means the path is at least as long as the prefix, which the substr below
    // relies on.
    if (path.rfind(kPartyPrefix, 0) != 0) return false;
    const std::string_view call = path.substr(std::string_view(kPartyPrefix).size());
    return std::find(std::begin(kCalls), std::end(kCalls), call) != std::end(kCalls);
}

// Expects a path that IsPartyCall accepted: the prefix is cut off without another test, and the
// last branch takes every name not matched before it as a peer notice.
void PartyCalls::Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                        const Responder& respond)
{
    const std::string who = path + " (session " + std::to_string(caller.serial) + ")";
    const std::string call = path.substr(std::string_view(kPartyPrefix).size());
    if (call == "reportMatch") {
        ReportMatch(caller, form, who, now, respond);
    } else if (call == "createOrReportSinglePlayer") {
        CreateOrReportSinglePlayer(caller, form, who, respond);
    } else if (call == "updateHost") {
        UpdateHost(caller, form, who, respond);
    } else {
        PeerNotice(caller, form, call == "peerUpdate", who, respond);
    }
}

// Takes one player's report of a finished match. A malformed form is refused outright; after that
// every outcome is a result number, coming from CheckReporter, from the checks on the named
// players, or from KeepReport.
void PartyCalls::ReportMatch(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                             TimePoint now, const Responder& respond)
{
    uint64_t matchId = 0;
    std::vector<int64_t> profiles;
    MatchReportRow report;
    std::string reason;
    const size_t maxPlayers = m_handler.Settings().stats.maxMatchPlayers;
    if (!pc::ac::ReadMatchId(form.Find("match_id"), matchId)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid match_id");
        return;
    }
    if (!pc::ReadPlayerArrays(form, maxPlayers, &profiles, report.lines, reason)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": " + reason);
        return;
    }
    // One id per reported profile, each within an unsigned 32-bit range: 4294967295 passes,
    // 4294967296 and -1 do not. The ids are checked for form and not used afterwards.
    std::vector<int64_t> simPlayers;
    const std::string* simText = form.Find("simplayerIDs");
    if (simText == nullptr || !ParseIdList(*simText, maxPlayers, simPlayers, reason) ||
        simPlayers.size() != profiles.size() ||
        std::any_of(simPlayers.begin(), simPlayers.end(), [](int64_t id) { return id < 0 || id > UINT32_MAX; })) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid simplayerIDs");
        return;
    }
    const std::string about =
        "account '" + LoggableText(caller.accountName) + "' reporting party match " + std::to_string(matchId);
    // Logs and answers together, so each path after the form checks must call it once and then
    // return. Zero is the only result logged as a success.
    const auto done = [&](int32_t result, const std::string& why) {
        m_handler.Log(about + (result == 0 ? ": " : " refused: ") + why);
        pc::ac::Answer(respond, pc::ac::ResultReply(result));
    };
    if (caller.selectedProfile < 0) return done(1, "no profile selected");
    const auto& clock = m_handler.Settings().stats.clock;
    // The report needs its match, reporter and time filled in before CheckReporter is given it.
    report.matchId = matchId;
    report.reporter = caller.selectedProfile;
    // A clock from the settings replaces the system time when one is set.
    report.received = clock ? clock() : static_cast<int64_t>(std::time(nullptr));
    MatchRow match;
    const int32_t refused = m_handler.m_stats->CheckReporter(report, match, reason);
    if (refused != StatsCalls::kReporterAccepted) return done(refused, reason);
    // One line per player of the match at most: a report names no one else.
    const std::set<int64_t> distinct(profiles.begin(), profiles.end());
    // The set drops repeats, so a smaller size means some profile occurs twice.
    if (distinct.size() != profiles.size()) return done(pc::kReportUnfit, "a player named twice");
    // The test runs one way only: each named profile must be a player of the match, but players
    // may be left out. For a match of 5, 7 and 9, a report naming 5 and 7 gets past this loop,
    // while one naming 5 and 8 is answered with 2.
    for (const int64_t profile : profiles) {
        if (std::find(match.players.begin(), match.players.end(), profile) == match.players.end())
            return done(pc::kReportUnfit, "profile " + std::to_string(profile) + " did not play in it");
    }
    // The match type the advertisement was hosted with, while it is listed.
    const auto advertised = m_handler.m_adverts->m_matches.find(matchId);
    // Match types outside 0 to 4, and matches no longer listed, leave the report's matchType as it
    // was created.
    if (advertised != m_handler.m_adverts->m_matches.end() && advertised->second.matchType >= 0 &&
        advertised->second.matchType <= 4) {
        report.matchType = advertised->second.matchType;
    }
    // The text is passed by reference, so the log shows what KeepReport wrote into it, even though
    // both are arguments of the same call.
    done(m_handler.m_stats->KeepReport(report, match, now, reason), reason);
}

// Either makes a new match key or takes a report under an existing one, as createMatchKey says;
// both save a SinglePlayerMatch and answer with the key and the profile's stats. A match may be
// saved as complete in the very call that makes its key, and then takes no further report.
void PartyCalls::CreateOrReportSinglePlayer(const StatsCaller& caller, const FormParameters& form,
                                            const std::string& who, const Responder& respond)
{
    bool createKey = false;
    bool complete = false;
    bool cheats = false;
    int32_t checksum = 0;
    int32_t matchType = 0;
    const std::string* key = form.Find("matchKey");
    const std::string* map = form.Find("mapname");
    SinglePlayerMatch report;
    std::string reason;
    // The chain stops at the first failure, and valid stays false from then on. The key and map
    // pointers are tested here, which is what allows them to be dereferenced after the check.
    // matchKey must be present even when a new key is asked for, though its text is then ignored.
    bool valid =
        pc::ac::ReadFlag(form.Find("createMatchKey"), createKey) &&
        pc::ac::ReadFlag(form.Find("isComplete"), complete) && pc::ac::ReadFlag(form.Find("cheatsenabled"), cheats) &&
        pc::ac::ReadDecimal(form.Find("matchTypeID"), matchType) && key != nullptr &&
        pc::ac::IsCleanText(*key, pc::kMaxKeyText) && map != nullptr && pc::ac::IsCleanText(*map, pc::kMaxTextBytes);
    // All three numbers are read into the same variable, as only their form counts; none goes into
    // the report.
    for (const char* name : {"moddllcrc", "datacrc", "appbincrc"}) {
        valid = valid && pc::ac::ReadDecimal(form.Find(name), checksum);
    }
    for (const char* name : {"modname", "modversion", "moddllfile"}) {
        const std::string* text = form.Find(name);
        valid = valid && text != nullptr && pc::ac::IsCleanText(*text, pc::kMaxTextBytes);
    }
    if (!valid) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": a parameter missing or malformed");
        return;
    }
    // The null argument means there is no profile list, so the lines name no profiles; the match
    // belongs to the caller's profile as a whole.
    if (!pc::ReadPlayerArrays(form, m_handler.Settings().stats.maxMatchPlayers, nullptr, report.lines, reason)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": " + reason);
        return;
    }
    Corvex::UserStats stats;
    stats.Reset();
    // The stats are captured by reference, so a reply carries whatever they hold when it is sent:
    // reset ones before the lookup below, the profile's own after it.
    const auto answer = [&](int32_t result, const std::string& answeredKey, const std::string& why) {
        m_handler.Log(who + (result == pc::kSingleKept ? ": " : " refused: ") + why);
        pc::ac::Answer(respond, pc::SinglePlayerReply(result, answeredKey, stats));
    };
    if (caller.selectedProfile < 0) return answer(pc::kSingleRefused, "", "no profile selected");
    ProfileRow profile;
    if (!m_handler.m_store.FindProfileById(caller.selectedProfile, profile, reason) ||
        !m_handler.m_stats->UserStatsOf(profile, stats, reason)) {
        // The failed lookup may have filled part of the stats; resetting them keeps half-read
        // values out of the reply.
        stats.Reset();
        return answer(pc::kSingleFailed, "", "the store failed: " + reason);
    }
    std::string matchKey = *key;
    if (createKey) {
        matchKey = NewKey();
        if (matchKey.empty()) return answer(pc::kSingleFailed, "", "no new match key could be made");
    } else {
        // The store is asked directly and not through FindSinglePlayerMatch below, because that
        // method returns false both for a failure and for an unknown key, and the two get
        // different answers here.
        SinglePlayerMatch kept;
        bool found = false;
        if (!m_handler.m_store.FindSinglePlayerMatch(matchKey, kept, found, reason))
            return answer(pc::kSingleFailed, "", "the store failed: " + reason);
        if (!found) return answer(pc::kSingleRefused, "", "no such match key");
        // Ownership is tested before completeness, so another profile's caller learns nothing
        // about the state of the match.
        if (kept.owner != caller.selectedProfile) {
            m_handler.Refuse(respond, FailureCode::NotCallers, who + ": a match key of another profile");
            return;
        }
        // A complete match is final. Reports with isComplete false can follow one another under
        // the same key, but once one with true is kept, the next is refused with the key sent
        // back.
        if (kept.complete) return answer(pc::kSingleRefused, matchKey, "the match was reported complete");
    }
    report.key = matchKey;
    report.owner = caller.selectedProfile;
    report.complete = complete;
    report.matchType = matchType;
    report.map = *map;
    // A new key is the newest match: the profile's oldest beyond its share
    // go, then the service's.
    if (!m_handler.m_store.SaveSinglePlayerMatch(report, createKey, kMaxSinglePlayerMatchesPerProfile,
                                                 kMaxSinglePlayerMatches, reason))
        return answer(pc::kSingleFailed, "", "the store failed: " + reason);
    answer(pc::kSingleKept, matchKey,
           std::string(createKey ? "made a match key" : "kept a report") + " for profile " +
               std::to_string(caller.selectedProfile) + (complete ? " (complete)" : ""));
}

// False covers both an unknown key and a failing store, and the reason is dropped; match is to be
// used only when this returns true.
bool PartyCalls::FindSinglePlayerMatch(const std::string& key, SinglePlayerMatch& match) const
{
    bool found = false;
    std::string reason;
    return m_handler.m_store.FindSinglePlayerMatch(key, match, found, reason) && found;
}

// Returns a random key of 32 hex digits that the store does not hold yet, or an empty text on
// failure. Nothing is stored here: the key counts as taken only once the caller saves a match
// under it.
std::string PartyCalls::NewKey() const
{
    static const char kDigits[] = "0123456789abcdef";
    // A key already in use leads to another draw, eight in all, so the loop ends even if every
    // draw is taken.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::vector<uint8_t> bytes;
        if (!RandomBytes(pc::kKeyBytes, bytes)) return "";
        std::string key;
        for (const uint8_t byte : bytes) {
            // The high four bits come first: byte 167 gives 10 and 7, written as "a7".
            key += kDigits[byte >> 4];
            key += kDigits[byte & 15];
        }
        SinglePlayerMatch kept;
        bool found = true;
        std::string reason;
        // A failing store ends the attempt, since without its answer the key cannot be known to be
        // free.
        if (!m_handler.m_store.FindSinglePlayerMatch(key, kept, found, reason)) return "";
        if (!found) return key;
    }
    return "";
}

// Hands an advertisement over to the calling session. The caller must have a selected profile that
// is already a member, unless its session is the owner, in which case the call succeeds and
// changes nothing.
void PartyCalls::UpdateHost(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                            const Responder& respond)
{
    uint64_t matchId = 0;
    if (!pc::ac::ReadMatchId(form.Find("match_id"), matchId)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid match_id");
        return;
    }
    auto& matches = m_handler.m_adverts->m_matches;
    const auto found = matches.find(matchId);
    if (found == matches.end()) {
        m_handler.Log(who + ": no advertisement " + std::to_string(matchId));
        pc::ac::Answer(respond, pc::ac::ResultReply(pc::kUnknownMatch));
        return;
    }
    AdvertisedMatch& match = found->second;
    // Comes before the limit on owned advertisements, so repeating the call succeeds even for a
    // session that is at the limit.
    if (match.ownerSerial == caller.serial) {
        pc::ac::Answer(respond, pc::ac::ResultReply(pc::kDone));
        return;
    }
    const int64_t profile = caller.selectedProfile;
    if (profile < 0 || std::find(match.members.begin(), match.members.end(), profile) == match.members.end()) {
        m_handler.Refuse(respond, FailureCode::NotCallers,
                         who + ": advertisement " + std::to_string(matchId) + " is not a match of its profile");
        return;
    }
    // Counts over the whole list, where this advertisement still belongs to another session. A
    // session owning three may therefore take a fourth, and one owning four is turned down.
    const size_t owned = static_cast<size_t>(std::count_if(
        matches.begin(), matches.end(), [&](const auto& entry) { return entry.second.ownerSerial == caller.serial; }));
    if (owned >= pc::kMaxOwned) {
        m_handler.Log(who + ": the session owns " + std::to_string(owned) + " advertisements already");
        pc::ac::Answer(respond, pc::ac::ResultReply(pc::kNotAMember));
        return;
    }
    // The new host owns the advertisement from now on: it lives with the
    // new host's session, and the old host stays a member of the match.
    match.ownerSerial = caller.serial;
    match.hostProfile = profile;
    // The host stands first among the members. Removing the profile before inserting it avoids a
    // double entry: with members 10, 20 and 30, a handover to 20 gives 20, 10, 30.
    match.members.erase(std::remove(match.members.begin(), match.members.end(), profile), match.members.end());
    match.members.insert(match.members.begin(), profile);
    match.joined.erase(profile);
    m_handler.Log(who + ": profile " + std::to_string(profile) + " hosts advertisement " + std::to_string(matchId));
    pc::ac::Answer(respond, pc::ac::ResultReply(pc::kDone));
}

// Handles both notices a host sends about its players. With lineUp false (peerAdd) the call is
// checked, logged and answered but changes nothing; with lineUp true (peerUpdate) the named
// profiles replace the members of the match.
void PartyCalls::PeerNotice(const StatsCaller& caller, const FormParameters& form, bool lineUp, const std::string& who,
                            const Responder& respond)
{
    uint64_t matchId = 0;
    const size_t maxPlayers = m_handler.Settings().stats.maxMatchPlayers;
    // peerUpdate sends no statGroup_ids, so that name stands last and the shorter form stops
    // before it.
    std::vector<std::vector<int64_t>> lists(lineUp ? 3 : 4);
    const char* const names[] = {"profile_ids", "race_ids", "teamIDs", "statGroup_ids"};
    std::string reason;
    if (!pc::ac::ReadMatchId(form.Find("match_id"), matchId)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid match_id");
        return;
    }
    // The first list is compared with itself and so sets the length the others must have. Only the
    // profiles are used later; the other lists are checked for form and length.
    for (size_t i = 0; i < lists.size(); ++i) {
        const std::string* text = form.Find(names[i]);
        if (text == nullptr || !ParseIdList(*text, maxPlayers, lists[i], reason) ||
            lists[i].size() != lists[0].size()) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid " + names[i]);
            return;
        }
    }
    const std::vector<int64_t>& profiles = lists[0];
    // Because repeats are refused here, the member list built below cannot hold a profile twice.
    if (std::set<int64_t>(profiles.begin(), profiles.end()).size() != profiles.size()) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": a profile named twice");
        return;
    }
    auto& matches = m_handler.m_adverts->m_matches;
    const auto found = matches.find(matchId);
    if (found == matches.end()) {
        m_handler.Log(who + ": no advertisement " + std::to_string(matchId));
        pc::ac::Answer(respond, pc::ac::ResultReply(pc::kUnknownMatch));
        return;
    }
    AdvertisedMatch& match = found->second;
    // Being a member is not enough: only the session that owns the advertisement may speak for its
    // players.
    if (match.ownerSerial != caller.serial) {
        m_handler.Refuse(respond, FailureCode::NotCallers,
                         who + ": advertisement " + std::to_string(matchId) + " is not the session's");
        return;
    }
    // Only profiles that joined the advertisement, or host it, are players.
    for (const int64_t profile : profiles) {
        // One profile that is not a member fails the whole call. The loop finishes before anything
        // is changed, so the match is then left as it was.
        if (std::find(match.members.begin(), match.members.end(), profile) == match.members.end()) {
            m_handler.Log(who + ": profile " + std::to_string(profile) + " did not join advertisement " +
                          std::to_string(matchId));
            pc::ac::Answer(respond, pc::ac::ResultReply(pc::kNotAMember));
            return;
        }
    }
    if (lineUp) {
        // The line-up the game starts with: the members that hold no slot
        // leave the match before it is recorded (the host stays first).
        if (match.recorded) {
            m_handler.Log(who + ": advertisement " + std::to_string(matchId) + " was recorded before its line-up");
        } else {
            // The host is put in first and skipped in the loop, so it stays a member whether or
            // not the list names it. With members 10, 20 and 30, host 10 and a line-up of 30 and
            // 10, the result is 10, 30. A match already recorded keeps its members, yet the call
            // is still answered as done.
            std::vector<int64_t> members = {match.hostProfile};
            for (const int64_t profile : profiles) {
                if (profile != match.hostProfile) members.push_back(profile);
            }
            match.members = members;
        }
    }
    m_handler.Log(who + ": " + std::to_string(profiles.size()) + " players " + (lineUp ? "start" : "joined") +
                  " in advertisement " + std::to_string(matchId));
    pc::ac::Answer(respond, pc::ac::ResultReply(pc::kDone));
}

} // namespace OnlineService
