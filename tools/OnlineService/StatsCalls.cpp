/*
 * Answers the game's web calls for match reports, leaderboards, personal statistics and
 * achievements, and turns reports into statistics. Handle picks a method by path; the method
 * checks the form, asks the store and answers with a JSON record that begins with a result code,
 * while a malformed form is refused instead. A match has to be stored by RecordMatch before its
 * players can report it. A report passes through ReportMatch, CheckReporter and KeepReport, and
 * the match is counted at once when all its players have reported, or else by Tick when its
 * deadline passes. The deadlines are in m_waiting, which LoadWaiting fills from the store after a
 * start.
 */
#include "tools/OnlineService/StatsCalls.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <ctime>
#include <set>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/RecordForms.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "tools/OnlineService/CallHandlerInternal.h"
#include "tools/OnlineService/KeyLists.h"
#include "tools/OnlineService/MatchCounting.h"
#include "tools/OnlineService/MatchReportLayout.h"
#include "tools/OnlineService/PlatformTicket.h"

namespace OnlineService {

namespace statscalls {

// reportMatch results (the client reads -1 to 4).
constexpr int32_t kReportKept = 0;
// Given when no profile is selected, when the match is unknown, and when the profile didn't play
// in it.
constexpr int32_t kReportRefused = 1;
// Covers a block that isn't Base64 or is too large, a wrong name or version, and contents that
// can't be read.
constexpr int32_t kReportUnreadable = 2;
constexpr int32_t kReportAlready = 3;
constexpr int32_t kReportTooOld = 4;
constexpr int32_t kReportStoreFailed = -1;

// The lookups' results: 0 answered, 1 not (an unknown leaderboard, or the
// store failed).
constexpr int32_t kAnswered = 0;
constexpr int32_t kNotAnswered = 1;

// grantAchievement results (the client reads -1 to 3; 3 is its own, for no
// profile).
constexpr int32_t kGranted = 0;
constexpr int32_t kGrantFailed = 1;
constexpr int32_t kNoSuchAchievement = 2;

// The personal stat group's type.
constexpr int32_t kPersonalStatGroup = 1;
// Every achievement of the file is of this version (the client keeps the
// newest it saw).
constexpr int64_t kAchievementVersion = 1;

// The Base64 text of a full block, and a body that holds two of them even
// when every character is escaped, with room for the rest.
constexpr size_t kMaxReportBlockText = (kMaxReportBlockBytes + 2) / 3 * 4;
// A block of 100 bytes takes (100 + 2) / 3 * 4 = 136 characters. An escaped character takes three
// in a form body, as "%2B" for "+", hence the factor 3; the 2 is for the definitions and the
// records, and the 16 KiB for the other fields.
constexpr size_t kMaxReportBody = 2 * 3 * kMaxReportBlockText + 16 * 1024;

// Indexed by match type, so kLastLeaderboard has to remain the index of the last name.
const char* const kLeaderboardNames[] = {"unranked", "1v1", "2v2", "3v3", "4v4"};
// Match type 0 has a name and statistics but no leaderboard, so its rows carry place 0.
constexpr int32_t kFirstLeaderboard = 1;
constexpr int32_t kLastLeaderboard = 4;

std::string JsonText(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

Corvex::WideString WideOf(const std::string& utf8)
{
    Corvex::WideString wide;
    Corvex::NarrowString(utf8.data(), static_cast<uint32_t>(utf8.size())).ToWide(wide);
    return wide;
}

// A decimal as the client writes one: digits (with "-" where allowed), no
// leading zero, nothing else, within the type.
template <typename Number>
bool ReadDecimal(const std::string* text, Number& value)
{
    // Accepts null so that callers can pass the result of form.Find directly: a missing parameter
    // fails like a malformed one.
    if (text == nullptr || text->empty()) return false;
    // The sign is taken off only for the check of the leading zero. from_chars still gets the full
    // text, and it rejects a "-" when Number is unsigned, so "-5" is no match ID.
    const std::string_view digits = text->front() == '-' ? std::string_view(*text).substr(1) : *text;
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Both tests are needed: "12x" parses as 12 but stops before the end, and 4294967296 read into
    // an int32_t gives an error. "007" was turned away above.
    return error == std::errc() && end == text->data() + text->size();
}

// A personal group has its profile's ID and that profile as its one member, which is why the
// lookups can treat group IDs and profile IDs alike.
Corvex::StatGroup PersonalGroup(const ProfileRow& row)
{
    Corvex::StatGroup group;
    group.identifier = row.id;
    group.wideText = WideOf(row.alias);
    group.type = kPersonalStatGroup;
    group.list.PushBack(row.id);
    return group;
}

// A row as the client's MatchStats: the stat group, then the leaderboard
// (match type), rating, wins, losses, drawn, games, place (from 1; 0 when
// unranked), 0 and level 0, and the leaderboard's name.
Corvex::MatchStats StatsRecord(const StatsRow& row, int64_t rank)
{
    Corvex::MatchStats stats;
    stats.firstValue = row.profileId;
    // The client reads these by position, so their order must not change. A place beyond the
    // 32-bit range is held at INT32_MAX and doesn't wrap to a negative number.
    const int32_t values[] = {row.matchType,
                              row.rating,
                              row.wins,
                              row.losses,
                              row.drawn,
                              row.games,
                              static_cast<int32_t>(std::min<int64_t>(rank, INT32_MAX)),
                              0,
                              0};
    std::copy(std::begin(values), std::end(values), stats.values);
    // Keeps the index inside the name table: a stored match type such as 7 or -1 gets an empty
    // name.
    const bool known = row.matchType >= 0 && row.matchType <= kLastLeaderboard;
    stats.name = known ? kLeaderboardNames[row.matchType] : "";
    return stats;
}

std::string StatsReply(int32_t result, const Corvex::WWCallOutput_GetStats& output)
{
    // A failure carries no records.
    Corvex::WWCallOutput_GetStats reply;
    // Callers may therefore pass an output that was half filled when the store failed.
    if (result == kAnswered) reply = output;
    reply.result = result;
    Corvex::JsonStream::WriteStream stream;
    reply.WriteJson(true, stream);
    return JsonText(stream);
}

std::string ResultReply(int32_t result)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result); });
    return JsonText(stream);
}

void Answer(const Responder& respond, std::string body)
{
    WebReply reply;
    reply.body = std::move(body);
    respond(std::move(reply));
}

} // namespace statscalls

StatsCalls::StatsCalls(CallHandler& handler) : m_handler(handler) {}

// Compares the whole path, with no prefixes. A path added here needs its own branch in Handle too,
// because the last branch there sends whatever it doesn't name to GetStats.
bool StatsCalls::IsStatsCall(std::string_view path)
{
    static const std::string_view kPaths[] = {kReportMatchPath,
                                              "/game/Leaderboard/getLeaderBoard",
                                              "/game/Leaderboard/getStatsForLeaderboardByProfileName",
                                              "/game/Leaderboard/getPersonalStat",
                                              "/game/Leaderboard/getPartyStat",
                                              "/game/Leaderboard/getStatGroupsByProfileIDs",
                                              "/game/achievement/getAchievements",
                                              "/game/achievement/grantAchievement",
                                              "/game/achievement/syncStats"};
    return std::find(std::begin(kPaths), std::end(kPaths), path) != std::end(kPaths);
}

// Raises the limit of one value for match reports alone. Taking the larger of the two means a more
// generous general limit is never lowered.
FormLimits StatsCalls::FormLimitsFor(std::string_view path, const FormLimits& general)
{
    FormLimits limits = general;
    if (path == kReportMatchPath)
        limits.maxValueBytes = std::max(limits.maxValueBytes, statscalls::kMaxReportBlockText);
    return limits;
}

// The limit on the whole body, matching FormLimitsFor: both have to let a full report through, or
// the largest reports would be turned away before ReportMatch sees them.
size_t StatsCalls::BodyLimitFor(std::string_view target, size_t general)
{
    return target == kReportMatchPath ? std::max(general, statscalls::kMaxReportBody) : general;
}

// Seconds since 1970, from the configured clock if there is one. Stored times and deadlines use
// this, because they must still mean the same after a restart; the TimePoint passed around is
// handed on for queueing messages.
int64_t StatsCalls::UnixNow() const
{
    const auto& clock = m_handler.Settings().stats.clock;
    return clock ? clock() : static_cast<int64_t>(std::time(nullptr));
}

void StatsCalls::Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form, TimePoint now,
                        const Responder& respond)
{
    // Done before the dispatch, so that matches left over from an earlier run are in m_waiting
    // before a new report for one of them is handled.
    LoadWaiting();
    if (path == kReportMatchPath) {
        ReportMatch(caller, form, now, respond);
    } else if (path == "/game/Leaderboard/getLeaderBoard") {
        GetLeaderboard(caller, form, false, respond);
    } else if (path == "/game/Leaderboard/getStatsForLeaderboardByProfileName") {
        GetLeaderboard(caller, form, true, respond);
    } else if (path == "/game/achievement/getAchievements") {
        GetAchievements(caller, form, respond);
    } else if (path == "/game/achievement/grantAchievement") {
        GrantAchievement(caller, form, respond);
    } else if (path == "/game/achievement/syncStats") {
        SyncStats(caller, respond);
    } else {
        // Takes the three remaining paths: getPersonalStat, getPartyStat and
        // getStatGroupsByProfileIDs.
        GetStats(caller, form, path, respond);
    }
}

// Succeeds once and then does nothing. After a failure it waits a minute before the next try, so
// that a broken store isn't queried and logged on each call and tick.
void StatsCalls::LoadWaiting()
{
    if (m_loadedWaiting || UnixNow() < m_nextLoad) return;
    std::vector<MatchRow> matches;
    std::string reason;
    if (!m_handler.m_store.ListUncountedMatches(matches, reason)) {
        m_handler.Log("cannot list the matches waiting for reports: " + reason);
        m_nextLoad = UnixNow() + 60;
        return;
    }
    m_loadedWaiting = true;
    const int64_t after = m_handler.Settings().stats.countAfterSeconds;
    // The deadline counts from the first report and not from now: with a first report at 1000 and
    // a wait of 600, it is 1600 even if the service was down until 5000. The next Tick then counts
    // the match.
    for (const MatchRow& match : matches) m_waiting[match.id] = match.firstReport + after;
}

// Checks the players and stores the match they will report. Nothing is written until each profile
// was found.
bool StatsCalls::RecordMatch(uint64_t matchId, const std::vector<int64_t>& profiles, int64_t startedUnixSeconds,
                             std::string& reason)
{
    // The set drops repeats, so a smaller size reveals them: {5, 5, 8} gives a set of 2 against 3
    // players and is turned down.
    const std::set<int64_t> distinct(profiles.begin(), profiles.end());
    if (profiles.empty() || profiles.size() > m_handler.Settings().stats.maxMatchPlayers ||
        distinct.size() != profiles.size()) {
        reason =
            "a match holds 1 to " + std::to_string(m_handler.Settings().stats.maxMatchPlayers) + " distinct profiles";
        return false;
    }
    for (const int64_t id : profiles) {
        ProfileRow row;
        if (id <= 0 || !m_handler.m_store.FindProfileById(id, row, reason)) {
            if (reason.empty()) reason = "no profile " + std::to_string(id);
            return false;
        }
    }
    MatchRow match;
    match.id = matchId;
    match.started = startedUnixSeconds;
    match.players = profiles;
    if (!m_handler.m_store.AddMatch(match, reason)) return false;
    m_handler.Log("match " + std::to_string(matchId) + " recorded with " + std::to_string(profiles.size()) +
                  " players");
    return true;
}

// A form with missing or malformed fields is refused outright. Each later problem is answered
// normally with a result code the client understands, and is logged with its reason.
void StatsCalls::ReportMatch(const StatsCaller& caller, const FormParameters& form, TimePoint now,
                             const Responder& respond)
{
    const std::string who = std::string(kReportMatchPath) + " (session " + std::to_string(caller.serial) + ")";
    uint64_t matchId = 0;
    int32_t value = 0;
    const std::string* name = form.Find("name");
    const std::string* definitionsText = form.Find("definitions");
    const std::string* recordsText = form.Find("records");
    if (!statscalls::ReadDecimal(form.Find("matchID"), matchId) ||
        !statscalls::ReadDecimal(form.Find("value"), value) || name == nullptr || definitionsText == nullptr ||
        recordsText == nullptr) {
        m_handler.Refuse(respond, FailureCode::BadRequest,
                         who + ": no valid matchID, name, value, definitions or records");
        return;
    }
    const std::string account = "account '" + LoggableText(caller.accountName) + "'";
    const std::string about = account + " reporting match " + std::to_string(matchId);
    const auto done = [&](int32_t result, const std::string& why) {
        m_handler.Log(about + (result == statscalls::kReportKept ? ": " : " refused: ") + why);
        statscalls::Answer(respond, statscalls::ResultReply(result));
    };
    // The reporter and the time come from the session and the service's clock, not from the form,
    // so a client can't report for another profile or shift the time window.
    MatchReportRow report;
    report.matchId = matchId;
    report.reporter = caller.selectedProfile;
    report.received = UnixNow();
    // A negative ID stands for no selected profile. Checked before the blocks are decoded, as no
    // report can be kept without a reporter.
    if (caller.selectedProfile < 0) return done(statscalls::kReportRefused, "no profile selected");
    if (!DecodeBase64(*definitionsText, report.definitions) || !DecodeBase64(*recordsText, report.records)) {
        return done(statscalls::kReportUnreadable, "a block that is not Base64");
    }
    // The decoded size is checked again because the form limit is on the text: it works in steps
    // of four characters and may be set higher by the general limit.
    if (report.definitions.size() > kMaxReportBlockBytes || report.records.size() > kMaxReportBlockBytes) {
        return done(statscalls::kReportUnreadable, "a block over " + std::to_string(kMaxReportBlockBytes) + " bytes");
    }
    MatchRow match;
    std::string reason;
    // Asked before the contents are looked at, so a profile that wasn't in the match is told so
    // whatever its report holds, and no time is spent on reading it.
    const int32_t refused = CheckReporter(report, match, reason);
    if (refused != kReporterAccepted) return done(refused, reason);
    if (*name != kMatchReportName || value != kMatchReportVersion) {
        return done(statscalls::kReportUnreadable, "not a report of this layout");
    }
    // Reads both blocks into the same report that carries them, so what is stored holds the raw
    // blocks as well as the values read from them.
    if (!ReadMatchReport(report.definitions, report.records, m_handler.Settings().stats.maxMatchPlayers, report,
                         reason)) {
        return done(statscalls::kReportUnreadable, reason);
    }
    const int32_t result = KeepReport(report, match, now, reason);
    done(result, reason);
}

// Fills the match for KeepReport and returns kReporterAccepted, or the result code to answer with.
// The players stored by RecordMatch decide who may report.
int32_t StatsCalls::CheckReporter(const MatchReportRow& report, MatchRow& match, std::string& why)
{
    std::string reason;
    // An empty reason means there is no such match, which is the caller's problem; a text means
    // the store failed, which gets its own code.
    if (!m_handler.m_store.FindMatch(report.matchId, match, reason)) {
        why = reason.empty() ? "no such match" : "the store failed: " + reason;
        return reason.empty() ? statscalls::kReportRefused : statscalls::kReportStoreFailed;
    }
    if (std::find(match.players.begin(), match.players.end(), report.reporter) == match.players.end()) {
        why = "profile " + std::to_string(report.reporter) + " was not in it";
        return statscalls::kReportRefused;
    }
    // The limit itself is still accepted: with a window of 3600 and a start at 1000, a report at
    // 4600 is kept and one at 4601 is too old.
    if (report.received - match.started > m_handler.Settings().stats.reportWindowSeconds) {
        why = "the match started over " + std::to_string(m_handler.Settings().stats.reportWindowSeconds) + " s before";
        return statscalls::kReportTooOld;
    }
    return kReporterAccepted;
}

// Stores the report and counts the match if it was the last one awaited. Once the report is stored
// the answer is "kept", even if counting fails, because Tick will try again.
int32_t StatsCalls::KeepReport(const MatchReportRow& report, const MatchRow& match, TimePoint now, std::string& why)
{
    const uint64_t matchId = report.matchId;
    std::string reason;
    if (!m_handler.m_store.AddMatchReport(report, reason)) {
        if (!reason.empty()) {
            why = "the store failed: " + reason;
            return statscalls::kReportStoreFailed;
        }
        why = "profile " + std::to_string(report.reporter) + " reported it before";
        return statscalls::kReportAlready;
    }
    why = "kept from profile " + std::to_string(report.reporter) +
          (match.counted ? " (the match was counted before it came)" : "");
    // A late report is stored for the record but changes no totals, as the match can be counted
    // only once.
    if (match.counted) return statscalls::kReportKept;
    std::vector<MatchReportRow> reports;
    // A failure is only logged: the list is then empty, not all players seem to have reported, and
    // the match simply waits for its deadline.
    if (!m_handler.m_store.ListMatchReports(matchId, reports, reason)) {
        m_handler.Log("cannot list the reports of match " + std::to_string(matchId) + ": " + reason);
    }
    const bool all = std::all_of(match.players.begin(), match.players.end(), [&](int64_t player) {
        return std::any_of(reports.begin(), reports.end(),
                           [&](const MatchReportRow& other) { return other.reporter == player; });
    });
    // The match was read before this report was stored, so for the first report firstReport is
    // still -1. The time of this report is then the one the store has just written.
    const int64_t first = match.firstReport >= 0 ? match.firstReport : report.received;
    // emplace leaves an existing entry alone, so later reports don't push the deadline back.
    m_waiting.emplace(matchId, first + m_handler.Settings().stats.countAfterSeconds);
    // The entry is dropped only if Count succeeded. Otherwise it stays and Tick takes over at the
    // deadline.
    if (all && Count(matchId, now)) m_waiting.erase(matchId);
    return statscalls::kReportKept;
}

// Fills a profile's record and all its statistics rows. On false the output may be half filled and
// shouldn't be used.
bool StatsCalls::UserStatsOf(const ProfileRow& profile, Corvex::UserStats& out, std::string& reason)
{
    out.Reset();
    out.profile = ProfileRecordOf(profile);
    std::vector<StatsRow> rows;
    if (!m_handler.m_store.FindStats(profile.id, rows, reason)) return false;
    for (const StatsRow& row : rows) {
        int64_t rank = 0;
        const bool ranked =
            row.matchType >= statscalls::kFirstLeaderboard && row.matchType <= statscalls::kLastLeaderboard;
        // A place is looked up only where one exists: in match types 1 to 4 and with games played.
        // Other rows keep 0, which the client reads as unranked.
        if (ranked && row.games > 0 && !m_handler.m_store.RankOf(row, rank, reason)) return false;
        out.stats.PushBack(statscalls::StatsRecord(row, rank));
    }
    return true;
}

// Counts the matches whose deadline has come, whoever has reported by then. It has to be called
// regularly, since nothing else counts a match that lacks a report.
void StatsCalls::Tick(TimePoint now)
{
    // Matches left waiting when the service stopped are counted too.
    LoadWaiting();
    if (m_waiting.empty()) return;
    const int64_t unixNow = UnixNow();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        // A deadline equal to the present second is due. The iterator moves in each branch by
        // itself, because erase already returns the next entry.
        if (it->second > unixNow) {
            ++it;
        } else if (Count(it->first, now)) {
            it = m_waiting.erase(it);
        } else {
            it->second = unixNow + 60; // the store failed: again in a minute
            ++it;
        }
    }
}

// True means that the match needs no more waiting, which includes a match counted before and one
// whose result message couldn't be built. False means the store didn't deliver and the caller
// should keep the match and try again.
bool StatsCalls::Count(uint64_t matchId, TimePoint now)
{
    OnlineStore& store = m_handler.m_store;
    const std::string about = "match " + std::to_string(matchId);
    MatchRow match;
    std::vector<MatchReportRow> reports;
    std::string reason;
    if (!store.FindMatch(matchId, match, reason) || !store.ListMatchReports(matchId, reports, reason)) {
        m_handler.Log("cannot count " + about + ": " + reason);
        return false;
    }
    // Avoids the work for a match that is done. The decisive guard is in the store's CountMatch,
    // which marks the match and writes the totals together.
    if (match.counted) return true;
    const DecidedMatch decided = DecideMatch(match, reports);
    std::vector<StatsRow> before;
    // Gathers the present totals of each player in each match type. ApplyMatch needs them because
    // the store replaces rows, so what is written must already include the earlier games.
    for (const int64_t player : match.players) {
        std::vector<StatsRow> rows;
        if (!store.FindStats(player, rows, reason)) {
            m_handler.Log("cannot count " + about + ": " + reason);
            return false;
        }
        before.insert(before.end(), rows.begin(), rows.end());
    }
    const std::vector<StatsRow> after = ApplyMatch(decided, before);
    // From here on the totals are committed. What follows only tells the players, so a problem
    // there must not return false, or the match would go back to waiting.
    if (!store.CountMatch(matchId, after, reason)) {
        if (reason.empty()) return true; // counted meanwhile
        m_handler.Log("cannot count " + about + ": " + reason);
        return false;
    }
    m_handler.Log(about + " counted from " + std::to_string(reports.size()) + " of " +
                  std::to_string(match.players.size()) + " reports (match type " + std::to_string(decided.matchType) +
                  ")");
    // The game result each player hears of (at once when online, else at
    // the next login): one entry per player [profile, outcome, race, team,
    // winning team, the key of its row in the statistics, no values], no
    // presences, each player's row in the match's type, no items, the match
    // ID and no text. The client calls a player the winner when its team
    // is the entry's winning team, so a drawn or undecided player is given
    // a winning team that is not its own. It picks a player's row by the
    // row's first value (the stat group, the player's profile), so that is
    // the key; a profile beyond 31 bits gets -1, no row.
    int32_t winningTeam = kUnknownTeam;
    // The first player that won names the winning team. If nobody won, it stays kUnknownTeam.
    for (const DecidedPlayer& player : decided.players) {
        if (player.outcome == kOutcomeWon) {
            winningTeam = player.team;
            break;
        }
    }
    Corvex::JsonStream::WriteStream stream;
    // The lambdas nest as the records do, and each write runs only if the one before succeeded, so
    // one failure stops the whole message.
    const bool built = stream.WriteRecord(true, [&] {
        const bool results = stream.WriteRecord(true, [&] {
            for (size_t i = 0; i < after.size(); ++i) {
                const int64_t profile = after[i].profileId;
                // The race is taken from the player's own report, not from what others said of it.
                // It stays 0 for a player that sent none.
                int32_t race = 0;
                for (const MatchReportRow& report : reports) {
                    for (const ReportLine& line : report.lines) {
                        if (line.profileId == profile && report.reporter == profile) race = line.race;
                    }
                }
                // Relies on after and decided.players having the same players in the same order. A
                // change to ApplyMatch that sorts or drops rows would give players the results of
                // others.
                const DecidedPlayer& player = decided.players[i];
                int32_t theirWinner = player.team;
                // With team 1 winning, a loser on team 2 gets 1. A player on team 1 that isn't a
                // winner gets kUnknownTeam, as 1 would make it one. If its own team is unknown and
                // so is the winner, it gets kUnknownTeam - 1, so that the two still differ.
                if (player.outcome != kOutcomeWon) {
                    theirWinner = winningTeam != player.team    ? winningTeam
                                  : player.team != kUnknownTeam ? kUnknownTeam
                                                                : kUnknownTeam - 1;
                }
                const int32_t key = profile >= 0 && profile <= INT32_MAX ? static_cast<int32_t>(profile) : -1;
                const bool written = stream.WriteRecord(true, [&] {
                    return stream.WriteInt64(profile) && stream.WriteInt32(player.outcome) && stream.WriteInt32(race) &&
                           stream.WriteInt32(player.team) && stream.WriteInt32(theirWinner) && stream.WriteInt32(key) &&
                           stream.WriteRecord(true, [] { return true; });
                });
                if (!written) return false;
            }
            return true;
        });
        const bool presences = results && stream.WriteRecord(true, [] { return true; });
        const bool stats = presences && stream.WriteRecord(true, [&] {
            for (const StatsRow& row : after) {
                int64_t rank = 0;
                std::string ignored;
                const bool ranked =
                    row.matchType >= statscalls::kFirstLeaderboard && row.matchType <= statscalls::kLastLeaderboard;
                // The places are read after the commit, so they include this match. A failed
                // lookup sends the player as unranked and doesn't hold back the message.
                if (ranked && !store.RankOf(row, rank, ignored)) rank = 0;
                if (!statscalls::StatsRecord(row, rank).WriteJson(true, stream)) return false;
            }
            return true;
        });
        return stats && stream.WriteRecord(true, [] { return true; }) &&
               stream.WriteInt64(static_cast<int64_t>(matchId)) && stream.WriteString("", 0);
    });
    if (!built) {
        m_handler.Log("no game result sent for " + about + ": it could not be written");
        return true;
    }
    const std::string body = statscalls::JsonText(stream);
    // Every player gets the same body, with the entries of all of them.
    for (const StatsRow& row : after) {
        m_handler.QueueToProfile(row.profileId, "GameResultNotificationMessage", body, now);
    }
    return true;
}

// Serves both leaderboard calls: the top rows of a leaderboard, or the rows of the profiles named.
// The two differ in which parameters they need and in how they find the rows, and share the reply.
void StatsCalls::GetLeaderboard(const StatsCaller& caller, const FormParameters& form, bool byNames,
                                const Responder& respond)
{
    const std::string path =
        byNames ? "/game/Leaderboard/getStatsForLeaderboardByProfileName" : "/game/Leaderboard/getLeaderBoard";
    const std::string who = path + " (session " + std::to_string(caller.serial) + ")";
    int32_t leaderboard = 0;
    int32_t fieldOrder = 0;
    std::vector<std::string> names;
    std::string reason;
    if (!statscalls::ReadDecimal(form.Find("leaderboard_id"), leaderboard)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid leaderboard_id");
        return;
    }
    if (byNames) {
        const std::string* list = form.Find("profile_names");
        if (list == nullptr || !ParseNameList(*list, m_handler.Settings().stats.maxKeys, names, reason)) {
            m_handler.Refuse(respond, FailureCode::BadRequest,
                             who + ": profile_names: " + (list == nullptr ? "missing" : reason));
            return;
        }
    } else if (!statscalls::ReadDecimal(form.Find("field_order"), fieldOrder)) {
        // The rows come ordered by rating whatever the order asked: the
        // client sorts them itself.
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid field_order");
        return;
    }
    const std::string account = "account '" + LoggableText(caller.accountName) + "'";
    // An unknown leaderboard is a well-formed question, so it is answered with a result code and
    // not refused.
    if (leaderboard < statscalls::kFirstLeaderboard || leaderboard > statscalls::kLastLeaderboard) {
        m_handler.Log(account + " asked for leaderboard " + std::to_string(leaderboard) + ", which is none");
        statscalls::Answer(respond, statscalls::StatsReply(statscalls::kNotAnswered, {}));
        return;
    }
    OnlineStore& store = m_handler.m_store;
    Corvex::WWCallOutput_GetStats output;
    // Reads the reason at the time it is called, so each store call below has to leave its own
    // text there before fail is used.
    const auto fail = [&] {
        m_handler.Log(who + " failed: " + reason);
        statscalls::Answer(respond, statscalls::StatsReply(statscalls::kNotAnswered, {}));
    };
    // Adds to the three lists together, so the entries at one index belong to the same profile.
    const auto add = [&](const ProfileRow& profile, const StatsRow& row, int64_t rank) {
        output.groups.PushBack(statscalls::PersonalGroup(profile));
        output.profiles.PushBack(ProfileRecordOf(profile));
        output.stats.PushBack(statscalls::StatsRecord(row, rank));
    };
    if (!byNames) {
        std::vector<StatsRow> rows;
        if (!store.ListLeaderboard(leaderboard, m_handler.Settings().stats.maxLeaderboardRows, rows, reason)) {
            return fail();
        }
        // The place comes from the index in the store's list, so a profile that is gone leaves a
        // gap: if the second of three is missing, the others keep places 1 and 3.
        for (size_t i = 0; i < rows.size(); ++i) {
            ProfileRow profile;
            if (!store.FindProfileById(rows[i].profileId, profile, reason)) {
                if (reason.empty()) continue; // gone meanwhile
                return fail();
            }
            add(profile, rows[i], static_cast<int64_t>(i) + 1);
        }
    } else {
        std::set<int64_t> seen;
        for (const std::string& name : names) {
            ProfileRow profile;
            // Cleared for each name, because an empty reason after a failed lookup is what tells
            // an unknown name from a failing store.
            reason.clear();
            if (!store.FindProfile(name, profile, reason)) {
                if (!reason.empty()) return fail();
                continue; // no such profile: no row
            }
            std::vector<StatsRow> rows;
            if (!store.FindStats(profile.id, rows, reason)) return fail();
            for (const StatsRow& row : rows) {
                // The insert stands last on purpose: a profile is marked as seen only once its row
                // for this leaderboard is found, not by its rows of other types. A profile named
                // twice is then listed once, and one without games isn't listed.
                if (row.matchType != leaderboard || row.games == 0 || !seen.insert(profile.id).second) continue;
                int64_t rank = 0;
                if (!store.RankOf(row, rank, reason)) return fail();
                add(profile, row, rank);
            }
        }
    }
    m_handler.Log(account + " read leaderboard " + std::to_string(leaderboard) + ": " +
                  std::to_string(output.stats.Count()) + " rows");
    statscalls::Answer(respond, statscalls::StatsReply(statscalls::kAnswered, output));
}

// Looks up profiles by ID for three calls that differ in the name of their parameter and in
// whether statistics are wanted. A store failure doesn't return early: it leaves the loop, is
// logged, and is answered without records.
void StatsCalls::GetStats(const StatsCaller& caller, const FormParameters& form, const std::string& path,
                          const Responder& respond)
{
    const bool groupsOnly = path == "/game/Leaderboard/getStatGroupsByProfileIDs";
    const char* const parameter = path == "/game/Leaderboard/getPartyStat" ? "statsids" : "profileids";
    const std::string who = path + " (session " + std::to_string(caller.serial) + ")";
    const std::string* list = form.Find(parameter);
    std::vector<int64_t> ids;
    std::string reason;
    if (list == nullptr || !ParseIdList(*list, m_handler.Settings().stats.maxKeys, ids, reason)) {
        m_handler.Refuse(respond, FailureCode::BadRequest,
                         who + ": " + parameter + ": " + (list == nullptr ? "missing" : reason));
        return;
    }
    // Personal stat groups have their profile's ID, so the three calls look
    // the same IDs up; an ID that is no profile is left out.
    OnlineStore& store = m_handler.m_store;
    Corvex::WWCallOutput_GetStats output;
    std::set<int64_t> seen;
    bool failed = false;
    for (const int64_t id : ids) {
        ProfileRow profile;
        reason.clear();
        // Each ID is answered once, however often it is listed.
        if (!seen.insert(id).second) continue;
        if (id <= 0 || !store.FindProfileById(id, profile, reason)) {
            // An ID of 0 or less never reaches the store and leaves the reason empty, so it is
            // skipped like an unknown profile. Only a text in the reason ends the loop.
            failed = !reason.empty();
            if (failed) break;
            continue;
        }
        output.groups.PushBack(statscalls::PersonalGroup(profile));
        output.profiles.PushBack(ProfileRecordOf(profile));
        if (groupsOnly) continue;
        std::vector<StatsRow> rows;
        if (!store.FindStats(id, rows, reason)) {
            failed = true;
            break;
        }
        for (const StatsRow& row : rows) {
            int64_t rank = 0;
            const bool ranked =
                row.matchType >= statscalls::kFirstLeaderboard && row.matchType <= statscalls::kLastLeaderboard;
            if (ranked && row.games > 0 && !store.RankOf(row, rank, reason)) {
                failed = true;
                break;
            }
            output.stats.PushBack(statscalls::StatsRecord(row, rank));
        }
        // The break above leaves only the loop over the rows; this one ends the loop over the IDs.
        if (failed) break;
    }
    if (failed) m_handler.Log(who + " failed: " + reason);
    m_handler.Log("account '" + LoggableText(caller.accountName) + "' looked up the statistics of " +
                  std::to_string(ids.size()) + " IDs (" + std::to_string(output.groups.Count()) + " known)");
    Corvex::JsonStream::WriteStream stream;
    if (groupsOnly) {
        Corvex::WWCallOutput_GetStatGroups groups;
        groups.result = failed ? statscalls::kNotAnswered : statscalls::kAnswered;
        // On failure both lists stay empty, so the client doesn't take part of the profiles for
        // all of them. StatsReply does the same for the other two calls.
        if (!failed) {
            groups.groups = output.groups;
            groups.profiles = output.profiles;
        }
        groups.WriteJson(true, stream);
        statscalls::Answer(respond, statscalls::JsonText(stream));
        return;
    }
    statscalls::Answer(respond,
                       statscalls::StatsReply(failed ? statscalls::kNotAnswered : statscalls::kAnswered, output));
}

// Answers with the full list of achievements, then the grants of each known profile that its
// client doesn't have yet.
void StatsCalls::GetAchievements(const StatsCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string who = "/game/achievement/getAchievements (session " + std::to_string(caller.serial) + ")";
    std::vector<int64_t> profiles, newest;
    std::string reason;
    const std::string* profileList = form.Find("profileIDs");
    const std::string* timeList = form.Find("newestgranttimes");
    const size_t bound = m_handler.Settings().stats.maxKeys;
    // The two lists are read side by side, newest[i] being the time for profiles[i], so lists of
    // different lengths are refused.
    if (profileList == nullptr || timeList == nullptr || !ParseIdList(*profileList, bound, profiles, reason) ||
        !ParseIdList(*timeList, bound, newest, reason) || newest.size() != profiles.size()) {
        m_handler.Refuse(respond, FailureCode::BadRequest,
                         who + ": no valid profileIDs and newestgranttimes of one length" +
                             (reason.empty() ? std::string() : " (" + reason + ")"));
        return;
    }
    NetworkArray<Corvex::Achievement> achievements;
    for (const AchievementDefinition& definition : m_handler.Settings().stats.achievements) {
        Corvex::Achievement achievement;
        achievement.achievementID = definition.id;
        achievement.name = statscalls::WideOf(definition.name);
        achievement.description = statscalls::WideOf(definition.description);
        achievement.value32 = definition.value;
        achievement.version = statscalls::kAchievementVersion;
        achievements.PushBack(achievement);
    }
    // Each known profile's grants newer than the newest its client holds
    // (all of them for -1); a profile with none newer comes with an empty
    // list, so the client knows it was asked.
    NetworkArray<Corvex::WWUserAchievements> users;
    int32_t result = statscalls::kAnswered;
    std::set<int64_t> seen;
    for (size_t i = 0; i < profiles.size(); ++i) {
        ProfileRow row;
        reason.clear();
        // If a profile is listed twice, the first entry and its time count.
        if (!seen.insert(profiles[i]).second) continue;
        std::vector<GrantRow> grants;
        // Stops at the first part that fails: a profile that doesn't exist leaves the reason empty
        // and is skipped, a store failure ends the loop.
        if (profiles[i] <= 0 || !m_handler.m_store.FindProfileById(profiles[i], row, reason) ||
            !m_handler.m_store.ListGrants(row.id, grants, reason)) {
            if (reason.empty()) continue;
            m_handler.Log(who + " failed: " + reason);
            result = statscalls::kNotAnswered;
            break;
        }
        Corvex::WWUserAchievements user;
        user.profileID = row.id;
        for (const GrantRow& grant : grants) {
            // With a newest time of 500, grants at 400 and 500 are left out and one at 900 is
            // sent. With -1 nothing is left out, as the grant times are Unix times.
            if (grant.grantTime <= newest[i]) continue;
            Corvex::AchievementGranted granted;
            granted.achievementID = grant.achievementId;
            granted.profileID = row.id;
            granted.grantTime = grant.grantTime;
            user.granted.PushBack(granted);
        }
        users.PushBack(user);
    }
    // Drops what was gathered before the failure, so that a failed answer holds two empty lists.
    if (result != statscalls::kAnswered) {
        achievements.Clear();
        users.Clear();
    }
    m_handler.Log("account '" + LoggableText(caller.accountName) + "' read the achievements of " +
                  std::to_string(users.Count()) + " profiles");
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(result) && Corvex::RecordForms::WriteListJson(true, stream, achievements) &&
               Corvex::RecordForms::WriteListJson(true, stream, users);
    });
    statscalls::Answer(respond, statscalls::JsonText(stream));
}

// Grants an achievement to the caller's own selected profile. Asking again for one already granted
// succeeds too and returns the time of the first grant.
void StatsCalls::GrantAchievement(const StatsCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string who = "/game/achievement/grantAchievement (session " + std::to_string(caller.serial) + ")";
    int32_t achievementId = 0;
    int64_t profileId = 0;
    if (!statscalls::ReadDecimal(form.Find("achievementID"), achievementId) ||
        !statscalls::ReadDecimal(form.Find("profileID"), profileId)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid achievementID and profileID");
        return;
    }
    // The test for a negative ID is needed beside the comparison: without a selected profile, a
    // form that sends the same negative number would otherwise match.
    if (caller.selectedProfile < 0 || profileId != caller.selectedProfile) {
        m_handler.Refuse(respond, FailureCode::NotCallers,
                         who + ": profile " + std::to_string(profileId) + " is not the selected profile of account '" +
                             LoggableText(caller.accountName) + "'");
        return;
    }
    const auto& known = m_handler.Settings().stats.achievements;
    // The store doesn't know which achievements exist, so the ID is checked against the configured
    // ones before anything is written.
    const bool exists =
        std::any_of(known.begin(), known.end(), [&](const AchievementDefinition& a) { return a.id == achievementId; });
    int32_t result = statscalls::kGranted;
    // Stays -1 in the answer unless the store gives a time.
    int64_t grantTime = -1;
    std::string reason;
    const std::string about =
        "profile " + std::to_string(profileId) + " granted achievement " + std::to_string(achievementId);
    if (!exists) {
        m_handler.Log(about + " refused: no such achievement");
        result = statscalls::kNoSuchAchievement;
    } else if (!m_handler.m_store.GrantAchievement(profileId, achievementId, UnixNow(), grantTime, reason)) {
        m_handler.Log(about + " failed: " + reason);
        result = statscalls::kGrantFailed;
        grantTime = -1;
    } else {
        m_handler.Log(about);
    }
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result) && stream.WriteInt64(grantTime); });
    statscalls::Answer(respond, statscalls::JsonText(stream));
}

// Reads and writes nothing in the store; the result tells only whether a profile is selected.
void StatsCalls::SyncStats(const StatsCaller& caller, const Responder& respond)
{
    // The platform's own statistics are the platform's: nothing to copy, so
    // a caller with a profile is answered at once.
    const int32_t result = caller.selectedProfile >= 0 ? statscalls::kAnswered : statscalls::kNotAnswered;
    m_handler.Log("account '" + LoggableText(caller.accountName) + "' synchronised its statistics (result " +
                  std::to_string(result) + ")");
    statscalls::Answer(respond, statscalls::ResultReply(result));
}

} // namespace OnlineService
