// The party calls on the call handler itself (no sockets): a match report
// counted once for the players who played, refused from anyone else; the
// new host that takes the advertisement over; the host's line-up notices,
// which only the owner sends and only of profiles that joined; and the
// single-player matches under the service's own keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/PartyWebJobs.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/PartyCalls.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"
#include "tools/OnlineService/tests/OnlineReplyForms.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace partycalls_test {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;
using onlinetest::ReadWhole;

// The stats clock returns this same moment throughout, so no result depends on when the tests run.
constexpr int64_t kStart = 1'800'000'000;

Params Version()
{
    return onlinetest::ModVersionParams();
}

// Gives each test a fresh store in its own folder, a handler over it and four signed-in profiles.
// The tests name players by index: 0 alice, 1 bob, 2 carol, 3 dave, valid for both `profiles` and
// `sessions`. Calls go through Call and come back through Result as one number.
class PartyCallsTest : public ::testing::Test {
public: // the row lambdas of the tables call the helpers
    // The order matters: the settings are filled before the handler is built from them, the
    // accounts are written straight into the open store, and signing in needs both the handler and
    // the accounts.
    void SetUp() override
    {
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.newsCallBurst = 0;
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        settings.stats.clock = [] { return kStart; };
        settings.relayHost = "relay.example";
        settings.relayPort = 7001;
        std::string reason;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // store that did not open.
        ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
        for (const char* name : {"alice", "bob", "carol", "dave"}) profiles.push_back(AddAccount(name));
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
        // Walks the names in the same order as the accounts above, which is what makes sessions[i]
        // belong to profiles[i].
        for (const char* name : {"alice", "bob", "carol", "dave"}) sessions.push_back(SignIn(name));
    }
    int64_t AddAccount(const std::string& name) { return onlinetest::AddTestAccount(store, name); }
    WebReply Call(const std::string& path, const Params& params)
    {
        return onlinetest::CallInProcess(*handler, path, params);
    }
    std::string SignIn(const std::string& name) { return onlinetest::SignInInProcess(*handler, name); }
    // The one-number result of a reply; the HTTP status negated when it is
    // not 200, -9 when it is not one number.
    static int32_t Result(const WebReply& reply)
    {
        // Negating keeps HTTP refusals apart from the results in a 200 reply: a 403 gives -403,
        // while a result of 2 stays 2.
        if (reply.status != 200u) return -static_cast<int32_t>(reply.status);
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        int32_t result = -9;
        // The number may already be stored in `result` when the rest of the reply turns out
        // malformed, so the failure branch returns -9 itself and not the variable.
        if (!Corvex::ReplyForms::ReadReply(stream, [&] { return Corvex::ReplyForms::ReadInt32(stream, result); }))
            return -9;
        return result;
    }
    // Alice hosts a 2v2 (match type 2); bob and carol join.
    int64_t HostWithJoiners()
    {
        // Four places but only three players: dave stays outside, and the tests use him as the
        // stranger. A refusal of dave therefore does not come from a full match.
        Params host = {{"sessionID", sessions[0]},
                       {"advertisementid", "-1"},
                       {"flags", ""},
                       {"description", "Ridge"},
                       {"state", "0"},
                       {"ownerid", std::to_string(profiles[0])},
                       {"hostid", std::to_string(profiles[0])},
                       {"visible", "1"},
                       {"mapname", "Ash Ridge"},
                       {"options", ""},
                       {"passworded", "0"},
                       {"password", ""},
                       {"maxplayers", "4"},
                       {"currentPlayers", "1"},
                       {"slotinfo", "12;AQID"},
                       {"automatchPoll_id", "-1"},
                       {"matchtype", "2"}};
        for (const auto& field : Version()) host.push_back(field);
        host.emplace_back("arbitrated", "0");
        for (const auto& field : Params{{"statgroup", "-1"}, {"race", "1"}, {"team", "0"}, {"party", "-1"}})
            host.push_back(field);
        // This helper returns a value, so it can use only EXPECT checks; the ASSERT macros need a
        // function returning void. After a failed host call the joins below still run and fail
        // too.
        Corvex::HostAdvertisementReply hosted;
        EXPECT_TRUE(ReadWhole(Call("/game/advertisement/host", host).body, hosted));
        // Bob and carol both join on team 1 against alice on team 0, the same sides that Results
        // writes into its lines.
        for (size_t who : {1u, 2u}) {
            Params join = {{"sessionID", sessions[who]},
                           {"advertisementid", std::to_string(hosted.advertisementId)},
                           {"password", ""},
                           {"statgroup", std::to_string(profiles[who])},
                           {"race", "0"},
                           {"team", "1"},
                           {"party", "-1"}};
            for (const auto& field : Version()) join.push_back(field);
            Corvex::JoinAdvertisementReply joined;
            EXPECT_TRUE(ReadWhole(Call("/game/advertisement/join", join).body, joined)) << log;
            EXPECT_EQ(joined.result, 0);
        }
        return hosted.advertisementId;
    }
    // Moves the advertisement from the state "0" it was hosted with to "1". `owner` must be the
    // index of the profile whose session owns it at that moment: alice at first, bob once he has
    // taken over.
    void StartMatch(size_t owner, int64_t id)
    {
        EXPECT_EQ(
            Result(Call("/game/advertisement/updateState",
                        {{"sessionID", sessions[owner]}, {"advertisementid", std::to_string(id)}, {"state", "1"}})),
            0);
    }
    // The report call as the client builds it.
    Params Report(size_t who, int64_t id, const NetworkArray<Corvex::PlayerResult>& results)
    {
        // The client's own request builder makes the fields, so the names and array formats under
        // test are those the client sends, not a copy kept here.
        Corvex::HttpURLBuilder request;
        Corvex::BuildReportMatchRequest(id, results, request);
        return FormOf(who, request);
    }
    // Puts the caller's session in front of the built fields. `who` decides only who sends the
    // form; the players it names come from the request, so a test can let one profile report about
    // others.
    Params FormOf(size_t who, const Corvex::HttpURLBuilder& request)
    {
        Params params = {{"sessionID", sessions[who]}};
        for (const Corvex::HttpURLBuilder::ArgPair& pair : request.GetParams()) {
            params.emplace_back(std::string(pair.name.c_str(), pair.name.Length()),
                                std::string(pair.value.c_str(), pair.value.Length()));
        }
        return params;
    }
    // Alice won (team 0), bob and carol lost (team 1).
    NetworkArray<Corvex::PlayerResult> Results(const std::vector<size_t>& who)
    {
        // Keeps the order and any duplicates of `who`, which the refusal tests rely on.
        // Results({0, 3}) gives alice result 1 on team 0 and dave result 0 on team 1, although
        // dave never joined.
        NetworkArray<Corvex::PlayerResult> results;
        for (size_t player : who) {
            Corvex::PlayerResult line;
            line.profileID = profiles[player];
            line.result = player == 0 ? 1 : 0;
            line.team = player == 0 ? 0 : 1;
            line.race = 2;
            line.simPlayerID = static_cast<int32_t>(player);
            line.counters.PushBack(5);
            results.PushBack(line);
        }
        return results;
    }
    // Reads the store directly instead of making a call, so it shows what was really recorded. An
    // empty list means no stats row for the profile; a failed query fails the test.
    std::vector<OnlineService::StatsRow> StatsOf(size_t who)
    {
        std::vector<OnlineService::StatsRow> rows;
        std::string reason;
        EXPECT_TRUE(store.FindStats(profiles[who], rows, reason)) << reason;
        return rows;
    }
    // Builds the JSON arrays side by side, one entry per player. For two players with the IDs 5
    // and 6, profile_ids is "[5,6]" and the other arrays are "[0,0]". Duplicates and strangers
    // pass through unchanged, so the service has to refuse them.
    Params Notice(size_t who, int64_t id, const std::vector<size_t>& players, bool lineUp)
    {
        std::string ids = "[";
        std::string values = "[";
        for (size_t i = 0; i < players.size(); ++i) {
            ids += (i == 0 ? "" : ",") + std::to_string(profiles[players[i]]);
            values += i == 0 ? "0" : ",0";
        }
        ids += "]";
        values += "]";
        Params params = {{"sessionID", sessions[who]}, {"match_id", std::to_string(id)}, {"profile_ids", ids}};
        // The two notices differ in this one field: peerAdd carries statGroup_ids, the line-up
        // sent to peerUpdate does not.
        if (!lineUp) params.emplace_back("statGroup_ids", values);
        params.emplace_back("race_ids", values);
        params.emplace_back("teamIDs", values);
        return params;
    }

    // Members are destroyed in reverse order: the handler goes before the store and settings it
    // was built from, and the store closes its file before the folder goes.
    TempFolder folder{"partycalls"};
    std::string log;
    OnlineService::ServiceSettings settings;
    OnlineService::SqliteStore store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    std::vector<int64_t> profiles;     // alice, bob, carol, dave
    std::vector<std::string> sessions; // theirs, each with its profile selected
};

TEST_F(PartyCallsTest, ReportsCountTheMatchOnceForItsPlayers)
{
    // The refused reports come first on purpose of order: alice's valid report is still accepted
    // after two of hers were turned down, so a refusal does not use up her one report.
    const int64_t id = HostWithJoiners();
    StartMatch(0, id);
    const std::string path = "/game/party/reportMatch";
    EXPECT_EQ(Result(Call(path, Report(3, id, Results({0, 1, 2})))), 1); // dave did not play
    EXPECT_EQ(Result(Call(path, Report(0, id + 1, Results({0})))), 1);   // no such match
    EXPECT_EQ(Result(Call(path, Report(0, id, Results({0, 3})))), 2);    // names dave
    EXPECT_EQ(Result(Call(path, Report(0, id, Results({0, 0})))), 2);    // a player twice
    EXPECT_EQ(Result(Call(path, Report(0, id, Results({0, 1, 2})))), 0);
    EXPECT_EQ(Result(Call(path, Report(0, id, Results({0, 1, 2})))), 3); // once per profile
    EXPECT_TRUE(StatsOf(0).empty());                                     // not all reported yet
    EXPECT_EQ(Result(Call(path, Report(1, id, Results({0, 1, 2})))), 0);
    // Carol's is the last report outstanding, so this call is the one that makes the match count.
    EXPECT_EQ(Result(Call(path, Report(2, id, {}))), 0); // a null report counts as carol's
    for (size_t who : {0u, 1u, 2u}) {
        SCOPED_TRACE(who);
        const std::vector<OnlineService::StatsRow> rows = StatsOf(who);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].matchType, 2);
        // Three reports were accepted, yet each player has one game: the match is counted, not the
        // reports. Match type 2 comes from the host call, since the report lines do not set it.
        EXPECT_EQ(rows[0].games, 1);
        EXPECT_EQ(rows[0].wins, who == 0 ? 1 : 0);
        EXPECT_EQ(rows[0].losses, who == 0 ? 0 : 1);
    }
    // Neither dave's own refused report nor the one naming him left a trace.
    EXPECT_TRUE(StatsOf(3).empty());
}

TEST_F(PartyCallsTest, MalformedReportsAreRefused)
{
    const int64_t id = HostWithJoiners();
    StartMatch(0, id);
    // Builds a JSON list of two strings, one per player. The first holds the numbers 0 to 64,
    // which is 65 counters; the second is an empty list, so the number of entries still fits the
    // two players.
    std::string counters65 = "[\"[0";
    for (int i = 1; i < 65; ++i) counters65 += "," + std::to_string(i);
    counters65 += "]\",\"[]\"]";
    // Works on a copy, so `good` stays intact for the next case. A name that matches no field
    // would change nothing, and the case would then fail because the report is accepted.
    const auto with = [&](Params params, const std::string& name, const std::string& value) {
        for (auto& field : params) {
            if (field.first == name) field.second = value;
        }
        return params;
    };
    const Params good = Report(0, id, Results({0, 1}));
    struct Case {
        const char* name;
        Params params;
    };
    // Each case spoils one field of a valid report. The numbers sit just past a limit: 4294967296
    // is 2^32, 2147483648 is 2^31 and so one more than a signed 32-bit value holds, and the long
    // list has 17 IDs.
    const Case cases[] = {
        {"no match_id", with(good, "match_id", "x")},
        {"arrays of two lengths", with(good, "teamIDs", "[0]")},
        {"simulation ID beyond 32 bits", with(good, "simplayerIDs", "[4294967296,0]")},
        {"team beyond 32 bits", with(good, "teamIDs", "[2147483648,0]")},
        {"counters not a list", with(good, "counters", "[\"5\",\"[5]\"]")},
        {"over 16 players", with(good, "profile_ids", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]")},
        {"65 counters", with(good, "counters", counters65)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Result(Call("/game/party/reportMatch", c.params)), -400);
    }
    // The unchanged report passes, so the refusals above came from the altered fields. It also
    // shows that they were not recorded as alice's report, since a second one from her would give
    // 3.
    EXPECT_EQ(Result(Call("/game/party/reportMatch", good)), 0);
}

// After a migration a member takes the advertisement over: the old host's
// session no longer owns it, and its end leaves the match listed.
TEST_F(PartyCallsTest, NewHostTakesTheAdvertisementOver)
{
    const int64_t id = HostWithJoiners();
    const std::string match = std::to_string(id);
    const std::string path = "/game/party/updateHost";
    EXPECT_EQ(Result(Call(path, {{"sessionID", sessions[3]}, {"match_id", match}})), -403); // dave: no member
    // A well-formed ID without a match is answered with result 1 in a normal reply, while the ID 0
    // in the next call is refused as malformed with HTTP 400.
    EXPECT_EQ(Result(Call(path, {{"sessionID", sessions[1]}, {"match_id", std::to_string(id + 1)}})), 1);
    EXPECT_EQ(Result(Call(path, {{"sessionID", sessions[1]}, {"match_id", "0"}})), -400);
    // Bob is a member, so ownership passes to his session here; the calls below depend on it.
    EXPECT_EQ(Result(Call(path, {{"sessionID", sessions[1]}, {"match_id", match}})), 0);
    // Only the owner's session sends the host's notices.
    EXPECT_EQ(Result(Call("/game/party/peerUpdate", Notice(0, id, {0, 1}, true))), -403);
    // The new line-up still names alice, which is why bob's report at the end may list her after
    // she has logged out.
    EXPECT_EQ(Result(Call("/game/party/peerUpdate", Notice(1, id, {0, 1, 2}, true))), 0);
    // Ends the session that first hosted the match. Had the advertisement still belonged to it,
    // the state change below would have nothing to act on.
    EXPECT_EQ(Result(Call("/game/login/logout", {{"sessionID", sessions[0]}})), 0);
    StartMatch(1, id); // the advertisement lived on with bob's session
    EXPECT_EQ(Result(Call("/game/party/reportMatch", Report(1, id, Results({0, 1, 2})))), 0);
}

TEST_F(PartyCallsTest, PeerNoticesComeFromTheOwnerAndNameJoinedProfiles)
{
    const int64_t id = HostWithJoiners();
    struct Case {
        const char* name;
        const char* path;
        size_t caller;
        std::vector<size_t> players;
        int32_t result;
    };
    // All rows act on the same match, so their order counts. A caller who is not the owner gets
    // -403 whether joined or not, naming a profile that never joined gives 2, and naming one twice
    // is malformed. The last row sets the line-up of alice and bob that the reports after the loop
    // are judged by.
    const Case cases[] = {
        {"add by a member", "/game/party/peerAdd", 1, {1}, -403},
        {"add by a stranger", "/game/party/peerAdd", 3, {1}, -403},
        {"add of a stranger", "/game/party/peerAdd", 0, {3}, 2},
        {"add twice", "/game/party/peerAdd", 0, {1, 1}, -400},
        {"add", "/game/party/peerAdd", 0, {1}, 0},
        {"update of a stranger", "/game/party/peerUpdate", 0, {0, 3}, 2},
        {"update by a member", "/game/party/peerUpdate", 2, {0, 1}, -403},
        {"update", "/game/party/peerUpdate", 0, {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The form follows from the path: "peerUpdate" contains "Update" and gets the line-up
        // form, "peerAdd" does not and gets statGroup_ids as well.
        EXPECT_EQ(Result(Call(c.path, Notice(c.caller, id, c.players,
                                             std::string(c.path).find("Update") != std::string::npos))),
                  c.result);
    }
    EXPECT_EQ(Result(Call("/game/party/peerAdd",
                          {{"sessionID", sessions[0]}, {"match_id", std::to_string(id)}, {"profile_ids", "[]"}})),
              -400);
    // Carol holds no slot in the line-up: the match is recorded without her.
    StartMatch(0, id);
    // Carol did join, but the line-up decides who played: she gets the same result 1 as a complete
    // stranger, while bob, who is in it, is accepted.
    EXPECT_EQ(Result(Call("/game/party/reportMatch", Report(2, id, Results({0, 1})))), 1);
    EXPECT_EQ(Result(Call("/game/party/reportMatch", Report(1, id, Results({0, 1})))), 0);
}

TEST_F(PartyCallsTest, SinglePlayerMatchesLiveUnderTheServicesKeys)
{
    // Sends one create or report call as profile `who`. `result` is an out-parameter beside the
    // returned reply, because a refused call has no body to read and is known only by its status.
    const auto call = [&](size_t who, bool create, const std::string& key, bool complete, int32_t& result) {
        Corvex::SinglePlayerReport report;
        report.matchKey = Corvex::NarrowString(key.c_str());
        report.complete = complete;
        report.results = Results({0});
        report.mapName = u"Ash Ridge";
        report.matchTypeID = 0;
        Corvex::HttpURLBuilder request;
        Corvex::BuildCreateOrReportSinglePlayerRequest(create, report, Corvex::VersionAndDataChecksums(), request);
        const WebReply reply = Call("/game/party/createOrReportSinglePlayer", FormOf(who, request));
        // Set before the body is read, so a refusal leaves the negated status, such as -403. A 200
        // reply replaces it with the result from the body.
        result = -static_cast<int32_t>(reply.status);
        Corvex::MatchCreateOrReportSinglePlayerEvent::Info read;
        if (reply.status != 200u) return read;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        EXPECT_TRUE(Corvex::ReadCreateOrReportSinglePlayerReply(stream, read)) << reply.body;
        result = read.result;
        return read;
    };
    int32_t result = 0;
    const auto made = call(0, true, "", false, result);
    EXPECT_EQ(result, 0);
    // The service chooses the key; the later calls must send back exactly this text to reach the
    // match.
    const std::string key(made.matchKey.c_str(), made.matchKey.Length());
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(made.stats.profile.profileId, profiles[0]);
    // A second create by the same profile opens another match under a new key and leaves the first
    // one open, as the report on `key` below shows.
    const auto other = call(0, true, "", false, result);
    EXPECT_NE(std::string(other.matchKey.c_str(), other.matchKey.Length()), key);

    call(1, false, key, true, result);
    EXPECT_EQ(result, -403); // bob may not report alice's match
    // A key that was never handed out gives result 1, in contrast to bob's attempt on an existing
    // match of another profile, which is refused with 403.
    call(0, false, "0123", true, result);
    EXPECT_EQ(result, 1);
    call(0, false, key, true, result);
    EXPECT_EQ(result, 0);
    // Completing is final: the same key now gives the same result as an unknown one.
    call(0, false, key, true, result);
    EXPECT_EQ(result, 1); // reported complete before
    // Alice's completed report had her as the winner, yet no stats row appears: single-player
    // matches do not count towards the stats.
    EXPECT_TRUE(StatsOf(0).empty());
}

// The matches live in the store: a restarted service still takes a
// report over a key it handed out, and a profile keeps its newest 16.
TEST_F(PartyCallsTest, SinglePlayerMatchesAreKeptInTheStore)
{
    // Takes the handler and session as arguments, unlike the helper in the test above, so that the
    // same call can go to the fixture's service and to the restarted one. Returns the result and
    // the match key.
    const auto call = [&](OnlineService::CallHandler& on, const std::string& session, bool create,
                          const std::string& key, bool complete) {
        Corvex::SinglePlayerReport report;
        report.matchKey = Corvex::NarrowString(key.c_str());
        report.complete = complete;
        report.results = Results({0, 1});
        report.mapName = u"Ash Ridge";
        report.matchTypeID = 3;
        Corvex::HttpURLBuilder request;
        Corvex::BuildCreateOrReportSinglePlayerRequest(create, report, Corvex::VersionAndDataChecksums(), request);
        Params form = {{"sessionID", session}};
        for (const Corvex::HttpURLBuilder::ArgPair& pair : request.GetParams())
            form.emplace_back(std::string(pair.name.c_str()), std::string(pair.value.c_str()));
        const WebReply reply = onlinetest::CallInProcess(on, "/game/party/createOrReportSinglePlayer", form);
        Corvex::MatchCreateOrReportSinglePlayerEvent::Info read;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        EXPECT_TRUE(Corvex::ReadCreateOrReportSinglePlayerReply(stream, read)) << reply.body;
        return std::make_pair(read.result, std::string(read.matchKey.c_str(), read.matchKey.Length()));
    };
    const std::string first = call(*handler, sessions[0], true, "", false).second;
    // Made before the matches that push out alice's oldest, to show later that her limit does not
    // touch his.
    const std::string bobs = call(*handler, sessions[1], true, "", false).second;
    ASSERT_EQ(first.size(), 32u);

    // A restart: a new service over the same file.
    handler.reset();
    {
        // Only the handler was dropped; the fixture's store is still open, so this is a second
        // store over the same file. What it finds must have been written to that file.
        OnlineService::SqliteStore reopened;
        std::string reason;
        ASSERT_TRUE(reopened.Open(folder.File("online.sqlite"), reason)) << reason;
        OnlineService::CallHandler restarted(reopened, settings);
        // Alice signs in again at the new service and uses this session, not the one from SetUp.
        // Ownership of the match goes by profile, so her earlier key still works.
        const std::string alice = onlinetest::SignInInProcess(restarted, "alice");
        EXPECT_EQ(call(restarted, alice, false, first, true).first, 0);
        EXPECT_EQ(call(restarted, alice, false, first, true).first, 1) << "reported complete before";
        OnlineService::SinglePlayerMatchRow kept;
        bool found = false;
        ASSERT_TRUE(reopened.FindSinglePlayerMatch(first, kept, found, reason)) << reason;
        ASSERT_TRUE(found);
        EXPECT_EQ(kept.owner, profiles[0]);
        EXPECT_TRUE(kept.complete);
        EXPECT_EQ(kept.matchType, 3);
        EXPECT_EQ(kept.map, "Ash Ridge");
        // The lines come back in the order in which they were reported: alice with outcome 1, then
        // bob with 0.
        ASSERT_EQ(kept.lines.size(), 2u);
        EXPECT_EQ(kept.lines[0].outcome, 1);
        EXPECT_EQ(kept.lines[1].outcome, 0);

        // Alice already holds `first`, so this many new matches put her exactly one over the
        // limit. Having been completed does not exempt the old match from removal.
        for (size_t i = 0; i < OnlineService::PartyCalls::kMaxSinglePlayerMatchesPerProfile; ++i)
            EXPECT_EQ(call(restarted, alice, true, "", false).first, 0);
        // A missing row is not an error: the query itself succeeds and reports the absence through
        // `found`, which was still true from the lookup above.
        ASSERT_TRUE(reopened.FindSinglePlayerMatch(first, kept, found, reason)) << reason;
        EXPECT_FALSE(found) << "alice's oldest went";
        // Bob's match is older than all those just created, so it would have gone if the limit
        // were shared between profiles.
        ASSERT_TRUE(reopened.FindSinglePlayerMatch(bobs, kept, found, reason)) << reason;
        EXPECT_TRUE(found) << "bob's stays";
    }
}

} // namespace
} // namespace partycalls_test
