// Hosting, joining and observing on the call handler itself (no sockets):
// the host's advertisement and the relay it names, each join refusal as a
// row, the joiner among the members that the next search shows, watching a
// running match, and match passwords kept out of every reply and log line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"
#include "tools/OnlineService/tests/InProcessCalls.h"
#include "tools/OnlineService/tests/OnlineReplyForms.h"

namespace matchjoincalls_test {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;
using onlinetest::ReadWhole;
using onlinetest::With;

// The stats clock set in SetUp gives this on each call, so what it stamps does not depend on when
// the test runs.
constexpr int64_t kStart = 1'800'000'000;
// HostParams and JoinParams send this by default, and ExpectNoPasswordLogged searches the log for
// it. Keep it, and the wrong guess below, a word that no log line, map name or account name holds
// for another reason.
constexpr char kPassword[] = "swordfish";
constexpr char kWrongGuess[] = "trout";
// The observing test writes this host and the port below into its expected replies as plain text,
// so a change here needs the same change there.
constexpr char kRelayHost[] = "relay.example";
constexpr uint16_t kRelayPort = 7001;

// The seven version fields under the names the host, join and observe
// calls give them.
Params Version()
{
    // These names are in lower case (moddllchecksum). The searches spell the same fields
    // differently (modDLLChecksum), so they write out their own instead of calling this.
    return onlinetest::ModVersionParams();
}

// The order of the reply is kept, so a comparison with this also checks the order of the members:
// the host first, then the joiners as they came.
std::vector<int64_t> MemberProfiles(const NetworkArray<Corvex::WWMatchMember>& members)
{
    std::vector<int64_t> profiles;
    for (const Corvex::WWMatchMember& member : members) profiles.push_back(member.profileId);
    return profiles;
}

// Four accounts share one store and one handler. The same index picks a person in profiles and in
// sessions: 0 alice, 1 bob, 2 carol, 3 dave. Alice usually hosts, bob and carol join, and dave
// does the searching, so a test that ends dave's session has to sign him in again before it calls
// ListedMembers.
class MatchJoinCallsTest : public ::testing::Test {
public: // the row lambdas of the tables call the helpers
    void SetUp() override
    {
        // A low count keeps password hashing cheap; it matters because Restart signs four accounts
        // in for each row of the join table.
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.newsCallBurst = 0;
        // Lines are only ever appended, and Restart leaves them in place, so one search of the log
        // at the end of a test covers all the handlers it used.
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        settings.stats.clock = [] { return kStart; };
        settings.relayHost = kRelayHost;
        settings.relayPort = kRelayPort;
        std::string reason;
        // A fatal failure here leaves SetUp at once, and gtest then skips the test body, so no
        // test runs on a store that did not open.
        ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
        // The accounts are added once for each test, not in Restart: they live in the store, which
        // outlasts every handler. The order of the names fixes the indices and has to match the
        // list in Restart.
        for (const char* name : {"alice", "bob", "carol", "dave"}) profiles.push_back(AddAccount(name));
        Restart();
    }
    // A new handler (nothing advertised) with the four signed in.
    void Restart()
    {
        // The handler is built from the settings as they are now, so a test that changes a setting
        // calls Restart afterwards. The store is the same one as before.
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
        // The old session IDs belonged to the handler just replaced. Without the clear, the new
        // ones would be appended at 4 to 7 and sessions[0] would still name a dead session.
        sessions.clear();
        for (const char* name : {"alice", "bob", "carol", "dave"}) sessions.push_back(SignIn(name));
    }
    int64_t AddAccount(const std::string& name) { return onlinetest::AddTestAccount(store, name); }
    WebReply Call(const std::string& path, const Params& params)
    {
        return onlinetest::CallInProcess(*handler, path, params);
    }
    std::string SignIn(const std::string& name) { return onlinetest::SignInInProcess(*handler, name); }
    // The host call as the client sends it: the 24 parameters (its own
    // placeholder ID), then statgroup, race, team, party.
    Params HostParams(size_t who, int players = 4, const std::string& password = kPassword)
    {
        // The owner and the host are both the caller's own profile, as the service demands. The
        // passworded flag follows the password: an empty one gives "0" and an open match. State
        // "0" is a match not started yet; updateState with "1" starts it.
        Params params = {{"sessionID", sessions[who]},
                         {"advertisementid", "-1"},
                         {"flags", ""},
                         {"description", "Ridge"},
                         {"state", "0"},
                         {"ownerid", std::to_string(profiles[who])},
                         {"hostid", std::to_string(profiles[who])},
                         {"visible", "1"},
                         {"mapname", "Ash Ridge"},
                         {"options", "speed=2"},
                         {"passworded", password.empty() ? "0" : "1"},
                         {"password", password},
                         {"maxplayers", std::to_string(players)},
                         {"currentPlayers", "1"},
                         {"slotinfo", "12;AQID"},
                         {"automatchPoll_id", "-1"},
                         {"matchtype", "2"}};
        // The version fields belong in the middle, between matchtype and arbitrated, which is why
        // the list is built in three parts.
        for (const auto& field : Version()) params.push_back(field);
        params.emplace_back("arbitrated", "0");
        for (const auto& field : Params{{"statgroup", "-1"}, {"race", "1"}, {"team", "0"}, {"party", "-1"}})
            params.push_back(field);
        return params;
    }
    // Hosts as alice (by default) and gives the new advertisement's ID.
    int64_t Host(size_t who = 0, int players = 4, const std::string& password = kPassword)
    {
        Corvex::HostAdvertisementReply read;
        const WebReply reply = Call("/game/advertisement/host", HostParams(who, players, password));
        // Only EXPECT works here, since gtest's ASSERT needs a function that returns nothing.
        // After a failure the ID returned is not one to rely on, but the test is already marked as
        // failed.
        EXPECT_TRUE(ReadWhole(reply.body, read)) << reply.status << " " << reply.body;
        EXPECT_EQ(read.result, 0);
        return read.advertisementId;
    }
    Params JoinParams(size_t who, int64_t id, const std::string& password = kPassword)
    {
        // The stat group sent is the joiner's own profile ID, which is also the ID of its personal
        // group. The match ID is not checked here, so a test may pass one that was never
        // advertised.
        Params params = {{"sessionID", sessions[who]},
                         {"advertisementid", std::to_string(id)},
                         {"password", password},
                         {"statgroup", std::to_string(profiles[who])},
                         {"race", "0"},
                         {"team", "1"},
                         {"party", "-1"}};
        for (const auto& field : Version()) params.push_back(field);
        return params;
    }
    // A refused join is still a readable reply with a result other than 0, so the caller has to
    // check the result. A call that is answered with an HTTP error, such as a malformed form, goes
    // through Call instead, because this would report its body as unreadable.
    Corvex::JoinAdvertisementReply Join(const Params& params)
    {
        Corvex::JoinAdvertisementReply read;
        const WebReply reply = Call("/game/advertisement/join", params);
        EXPECT_TRUE(ReadWhole(reply.body, read)) << reply.status << " " << reply.body;
        return read;
    }
    // The members a search by ID shows (dave's, as the host's would; empty
    // when the match is not listed).
    std::vector<int64_t> ListedMembers(int64_t id)
    {
        // Only the match ID narrows this search: the other lists are empty and the match type is
        // -1. ID 41, for example, is sent as "[41]".
        Params params = {{"sessionID", sessions[3]},  {"match_ids", "[" + std::to_string(id) + "]"},
                         {"profile_ids", "[]"},       {"statGroup_ids", "[]"},
                         {"race_ids", "[]"},          {"matchType_id", "-1"},
                         {"modName", "Gravetide"},    {"modVersion", "1.2"},
                         {"modDLLFile", "rules.dll"}, {"modDLLChecksum", "77"},
                         {"dataChecksum", "-1"},      {"appBinaryChecksum", "123456"},
                         {"cheatsEnabled", "0"}};
        Corvex::FindAdvertisementsReply read;
        EXPECT_TRUE(ReadWhole(Call("/game/advertisement/findAdvertisements", params).body, read));
        // The ID can match one advertisement at most, so any other count is treated as not listed.
        // Callers cannot tell that from a listed match without members, but a listed match has at
        // least its host.
        if (read.advertisements.Count() != 1) return {};
        // The count field and the member list are sent separately, so their agreement is checked
        // on each search.
        EXPECT_EQ(read.advertisements[0].count, static_cast<int32_t>(read.advertisements[0].members.Count()));
        return MemberProfiles(read.advertisements[0].members);
    }
    // This goes last in a test, since it sees only what has been logged so far. The wrong guess
    // counts as a secret too: a mistyped password is often close to the real one.
    void ExpectNoPasswordLogged()
    {
        EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
        EXPECT_EQ(log.find(kWrongGuess), std::string::npos) << log;
    }

    // Members are destroyed in reverse order, so the handler goes before the store, the settings
    // and the log it works with, and the store goes before the folder that holds its file. Keep
    // this order when adding members.
    TempFolder folder{"matchjoincalls"};
    std::string log;
    OnlineService::ServiceSettings settings;
    OnlineService::SqliteStore store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    std::vector<int64_t> profiles;     // alice, bob, carol, dave
    std::vector<std::string> sessions; // theirs, each with its profile selected
};

TEST_F(MatchJoinCallsTest, HostingMakesTheCallersAdvertisementOnTheRelay)
{
    // The call is made directly and not through Host, because the raw reply is searched for the
    // password further down.
    const WebReply reply = Call("/game/advertisement/host", HostParams(0));
    Corvex::HostAdvertisementReply read;
    ASSERT_TRUE(ReadWhole(reply.body, read)) << reply.body;
    EXPECT_EQ(read.result, 0);
    EXPECT_GT(read.advertisementId, 0); // the service's ID, not the client's -1
    EXPECT_EQ(std::string(read.relayHost.Data(), read.relayHost.Length()), kRelayHost);
    EXPECT_EQ(read.relayPort, kRelayPort);
    // This has to be fatal: the lines below index the first member, which a reply with an empty
    // list would not have.
    ASSERT_EQ(read.members.Count(), 1u);
    EXPECT_EQ(read.members[0].profileId, profiles[0]);
    EXPECT_EQ(read.members[0].statGroupId, profiles[0]); // the profile's personal group
    EXPECT_EQ(read.members[0].memberValue, 0);
    EXPECT_EQ(ListedMembers(read.advertisementId), std::vector<int64_t>{profiles[0]});
    // A second match gets an ID of its own.
    EXPECT_NE(Host(), read.advertisementId);
    // The relay and the member are what the host needs back; the password it sent must not be
    // echoed to it either.
    EXPECT_EQ(reply.body.find(kPassword), std::string::npos);
    ExpectNoPasswordLogged();
}

// Refusals come in two forms. A form that is malformed or names someone else gets an HTTP error,
// while a well-formed one that the service declines gets status 200 with a result code.
TEST_F(MatchJoinCallsTest, HostRefusals)
{
    struct Case {
        const char* name;
        Params params;
        unsigned status;
        int32_t result; // when 200
    };
    // Each row differs from this in one respect, so the refusal can be put down to that. The first
    // row changes the owner and the host together, because changing one alone is the separate
    // fault of the second row. A value of nullopt takes the field out.
    const Params good = HostParams(0);
    const Case cases[] = {
        {"another's profile as host",
         With(With(good, "ownerid", std::to_string(profiles[1])), "hostid", std::to_string(profiles[1])), 403u, 0},
        {"owner and host differ", With(good, "hostid", std::to_string(profiles[1])), 400u, 0},
        {"no race", With(good, "race", std::nullopt), 400u, 0},
        {"a party that is no number", With(good, "party", "x"), 400u, 0},
        {"a version field missing", With(good, "moddllchecksum", std::nullopt), 400u, 0},
        {"a race the game has not", With(good, "race", "32"), 200u, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebReply reply = Call("/game/advertisement/host", c.params);
        EXPECT_EQ(reply.status, c.status);
        // An HTTP error has no host reply in its body, so the result is compared for status 200
        // only.
        if (c.status != 200u) continue;
        Corvex::HostAdvertisementReply read;
        ASSERT_TRUE(ReadWhole(reply.body, read)) << reply.body;
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.members.Count(), 0u); // the client fails a host without members
    }
    // Four matches a session; the fifth finds no room.
    for (int i = 0; i < 4; ++i) Host();
    // The refused rows above took up no room: had one of them left a match behind, the fourth
    // Host() would already have failed its check for result 0.
    Corvex::HostAdvertisementReply read;
    ASSERT_TRUE(ReadWhole(Call("/game/advertisement/host", good).body, read));
    // The same code answers a join to a full match.
    EXPECT_EQ(read.result, 4);

    // Without a relay nothing can be hosted (nor joined).
    settings.relayHost.clear();
    settings.relayPort = 0;
    // The running handler was made with a relay, so the cleared settings are tested on a new one.
    Restart();
    // The parameters are built afresh because the earlier set holds alice's session ID from the
    // replaced handler.
    ASSERT_TRUE(ReadWhole(Call("/game/advertisement/host", HostParams(0)).body, read));
    EXPECT_EQ(read.result, 1);
    ExpectNoPasswordLogged();
}

// Each row hosts a match for two, lets the row prepare it, and sends one join. The row names the
// result code expected, with 0 for admission.
TEST_F(MatchJoinCallsTest, AJoinerIsAdmittedOnlyToAnOpenMatchWithRoomAndItsVersion)
{
    struct Case {
        const char* name;
        // Readies the match (hosted by alice, 2 players, password) and
        // gives the join bob sends.
        std::function<Params(MatchJoinCallsTest&, int64_t)> join;
        // The code tells the client why it was refused, so the rows pin the exact number. A
        // vanished host and an ID never advertised share 2: to a joiner both are a match that does
        // not exist.
        int32_t result;
    };
    const auto bobJoins = [](MatchJoinCallsTest& t, int64_t id) { return t.JoinParams(1, id); };
    // The inner lambda copies both pointers, since the parameters of the outer one are gone when
    // the row runs. They may only point to string literals, which last for the whole program. It
    // replaces any field of the join, which is why the race row can use it too.
    const auto versioned = [](const char* field, const char* value) {
        return [field, value](MatchJoinCallsTest& t, int64_t id) { return With(t.JoinParams(1, id), field, value); };
    };
    const Case cases[] = {
        {"the password", bobJoins, 0},
        {"a wrong password", [](MatchJoinCallsTest& t, int64_t id) { return t.JoinParams(1, id, kWrongGuess); }, 12},
        {"no password", [](MatchJoinCallsTest& t, int64_t id) { return t.JoinParams(1, id, ""); }, 12},
        {"a full match",
         [](MatchJoinCallsTest& t, int64_t id) {
             // Alice and carol fill the two places, so bob's join with the right password finds
             // none left.
             EXPECT_EQ(t.Join(t.JoinParams(2, id)).result, 0);
             return t.JoinParams(1, id);
         },
         4},
        {"a vanished host",
         [](MatchJoinCallsTest& t, int64_t id) {
             // The end of the host's session takes its match away, so bob asks for an ID that
             // existed a moment ago.
             t.Call("/game/login/logout", {{"sessionID", t.sessions[0]}});
             return t.JoinParams(1, id);
         },
         2},
        {"a host that went idle",
         [](MatchJoinCallsTest& t, int64_t id) {
             // The time given lies one second past the idle limit, so the sessions of all four
             // end, alice's with her match.
             t.handler->Tick(OnlineService::Clock::now() + t.settings.sessionIdle + std::chrono::seconds(1));
             // Bob and dave lost their sessions as well and need new ones, bob to send the join
             // and dave for the search that follows it. Alice stays signed out, which is the case
             // being tested.
             t.sessions[1] = t.SignIn("bob");
             t.sessions[3] = t.SignIn("dave");
             return t.JoinParams(1, id);
         },
         2},
        {"a match never advertised", [](MatchJoinCallsTest& t, int64_t id) { return t.JoinParams(1, id + 1); }, 2},
        {"a started match",
         [](MatchJoinCallsTest& t, int64_t id) {
             // Only the state changes; there is still a free place and the password is right, so
             // the start alone causes the refusal.
             t.Call("/game/advertisement/updateState",
                    {{"sessionID", t.sessions[0]}, {"advertisementid", std::to_string(id)}, {"state", "1"}});
             return t.JoinParams(1, id);
         },
         13},
        {"cheats on", versioned("cheatsenabled", "1"), 5},
        {"another mod", versioned("modname", "Other"), 6},
        {"another mod version", versioned("modversion", "1.3"), 7},
        {"another program", versioned("appbinarychecksum", "1"), 8},
        {"another rules file", versioned("moddllfile", "other.dll"), 9},
        {"another rules checksum", versioned("moddllchecksum", "78"), 10},
        {"other data", versioned("datachecksum", "0"), 11},
        {"a race the game has not", versioned("race", "-2"), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with nothing advertised and all four signed in. Without this the
        // sessions ended by one row would be missing in the next, and alice would reach her limit
        // of four matches by the fifth.
        Restart();
        const int64_t id = Host(0, 2);
        const std::vector<int64_t> before = ListedMembers(id);
        // The row's function runs first and brings the match into its state; only then is the join
        // it returned sent.
        const Corvex::JoinAdvertisementReply read = Join(c.join(*this, id));
        EXPECT_EQ(read.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(read.relayHost.Data(), read.relayHost.Length()), kRelayHost);
            EXPECT_EQ(read.relayPort, kRelayPort);
            // The extra parentheses are needed because the macro would otherwise split its
            // arguments at the comma inside the braces.
            EXPECT_EQ(MemberProfiles(read.members), (std::vector<int64_t>{profiles[0], profiles[1]}));
            EXPECT_EQ(read.members[1].statGroupId, profiles[1]);
            // The host's next search shows the joiner.
            EXPECT_EQ(ListedMembers(id), (std::vector<int64_t>{profiles[0], profiles[1]}));
        } else {
            // A refused joiner learns nothing about who is in the match.
            EXPECT_EQ(read.members.Count(), 0u);
            const std::vector<int64_t> after = ListedMembers(id);
            // Only bob's absence can be checked for every row, because the rest differs: the full
            // match lists alice and carol, and the one whose host vanished is not listed at all.
            EXPECT_EQ(std::find(after.begin(), after.end(), profiles[1]), after.end());
        }
    }
    ExpectNoPasswordLogged();
}

TEST_F(MatchJoinCallsTest, AMemberLeavesByItsLeaveOrItsSessionsEnd)
{
    // There are three places, so alice, bob and carol fill the match exactly.
    const int64_t id = Host(0, 3);
    ASSERT_EQ(Join(JoinParams(1, id)).result, 0);
    // Asked again (its reply lost), the same answer and no second place.
    EXPECT_EQ(MemberProfiles(Join(JoinParams(1, id)).members), (std::vector<int64_t>{profiles[0], profiles[1]}));
    // This also proves that bob's repeated join took no second place: with alice, bob and bob
    // again the three places would be gone, and carol would get 4 instead of 0.
    ASSERT_EQ(Join(JoinParams(2, id)).result, 0);
    // A match without room is no longer offered to searchers by type.
    Params byType = {{"sessionID", sessions[3]}, {"profile_ids", "[0]"},          {"statGroup_ids", "[0]"},
                     {"race_ids", "[0]"},        {"matchType_id", "2"},           {"modName", "Gravetide"},
                     {"modVersion", "1.2"},      {"modDLLFile", "rules.dll"},     {"modDLLChecksum", "77"},
                     {"dataChecksum", "-1"},     {"appBinaryChecksum", "123456"}, {"cheatsEnabled", "0"}};
    Corvex::FindAdvertisementsReply found;
    ASSERT_TRUE(ReadWhole(Call("/game/advertisement/findAdvertisements", byType).body, found));
    // This holds for the search by type only. A search by ID still shows a full match, as the join
    // table sees with its match for two.
    EXPECT_EQ(found.advertisements.Count(), 0u);

    // bob leaves (the advertisement stays its host's); carol's session ends.
    const WebReply left =
        Call("/game/advertisement/leave", {{"sessionID", sessions[1]}, {"advertisementid", std::to_string(id)}});
    EXPECT_EQ(left.body, "[0]");
    // Leaving removes one member and keeps the order of the others, so carol moves up to second.
    EXPECT_EQ(ListedMembers(id), (std::vector<int64_t>{profiles[0], profiles[2]}));
    Call("/game/login/logout", {{"sessionID", sessions[2]}});
    EXPECT_EQ(ListedMembers(id), std::vector<int64_t>{profiles[0]});
    // Someone neither host nor member still may not remove it.
    EXPECT_EQ(
        Call("/game/advertisement/leave", {{"sessionID", sessions[3]}, {"advertisementid", std::to_string(id)}}).status,
        403u);
    // The room is there again.
    EXPECT_EQ(Join(JoinParams(3, id)).result, 0);
}

TEST_F(MatchJoinCallsTest, AStartedMatchRecordsItsJoinedMembersAsPlayers)
{
    // Starting the match is what writes its record to the store, so the join has to come before
    // the state change.
    const int64_t id = Host();
    ASSERT_EQ(Join(JoinParams(1, id)).result, 0);
    ASSERT_EQ(Call("/game/advertisement/updateState",
                   {{"sessionID", sessions[0]}, {"advertisementid", std::to_string(id)}, {"state", "1"}})
                  .body,
              "[0]");
    OnlineService::MatchRow match;
    std::string reason;
    // The advertisement's ID is also the ID of the match record; only the signedness differs,
    // hence the cast.
    ASSERT_TRUE(store.FindMatch(static_cast<uint64_t>(id), match, reason)) << reason;
    EXPECT_EQ(match.players, (std::vector<int64_t>{profiles[0], profiles[1]}));
}

TEST_F(MatchJoinCallsTest, ARunningListedMatchCanBeObservedOnTheRelay)
{
    const int64_t id = Host();
    // The raw reply is returned, so the checks compare every field of it, not just the result. The
    // version can be replaced to test a mismatch.
    const auto observe = [&](size_t who, const std::string& password, const Params& version = Version()) {
        Params params = {{"sessionID", sessions[who]}, {"advertisementid", std::to_string(id)}, {"password", password}};
        for (const auto& field : version) params.push_back(field);
        return Call("/game/advertisement/startObserving", params).body;
    };
    // A refusal still names the relay but gives 0 in place of the match ID. For example,
    // refused(5) is [5,"relay.example",7001,[],0,[]].
    const auto refused = [](int result) { return "[" + std::to_string(result) + ",\"relay.example\",7001,[],0,[]]"; };
    EXPECT_EQ(observe(2, kPassword), refused(3)); // not started yet
    ASSERT_EQ(Call("/game/advertisement/updateState",
                   {{"sessionID", sessions[0]}, {"advertisementid", std::to_string(id)}, {"state", "1"}})
                  .body,
              "[0]");
    // Observing has its own result codes: a wrong password is 5 here but 12 for a join, and other
    // data is 4 here but 11 there.
    EXPECT_EQ(observe(2, kWrongGuess), refused(5));
    EXPECT_EQ(observe(2, kPassword, With(Version(), "datachecksum", "5")), refused(4));
    // On success the match ID stands where a refusal has 0.
    EXPECT_EQ(observe(2, kPassword), "[0,\"relay.example\",7001,[]," + std::to_string(id) + ",[]]");
    EXPECT_EQ(
        Call("/game/advertisement/stopObserving", {{"sessionID", sessions[2]}, {"advertisementid", std::to_string(id)}})
            .body,
        "[0]");

    // A hidden match is not offered to watch; one without a password opens
    // to any text.
    Params hidden = With(HostParams(0, 4, ""), "visible", "0");
    Corvex::HostAdvertisementReply hosted;
    // The match is hosted in the running state, so not having started cannot be what refuses the
    // observer later.
    ASSERT_TRUE(ReadWhole(Call("/game/advertisement/host", With(hidden, "state", "1")).body, hosted));
    // This is alice's third match, still within her four.
    const int64_t open = Host(0, 4, "");
    ASSERT_EQ(Call("/game/advertisement/updateState",
                   {{"sessionID", sessions[0]}, {"advertisementid", std::to_string(open)}, {"state", "1"}})
                  .body,
              "[0]");
    // The hidden match has no password and the version is right, which leaves its visibility as
    // the only ground for the refusal.
    Params params = {
        {"sessionID", sessions[3]}, {"advertisementid", std::to_string(hosted.advertisementId)}, {"password", ""}};
    for (const auto& field : Version()) params.push_back(field);
    EXPECT_EQ(Call("/game/advertisement/startObserving", params).body, refused(2));
    // The session and version fields stay as they were; only the match and the password text
    // change.
    params = With(With(params, "advertisementid", std::to_string(open)), "password", "anything");
    EXPECT_EQ(Call("/game/advertisement/startObserving", params).body,
              "[0,\"relay.example\",7001,[]," + std::to_string(open) + ",[]]");
    ExpectNoPasswordLogged();
}

TEST_F(MatchJoinCallsTest, AnUpdatedMatchKeepsItsPasswordForTheJoinOnly)
{
    // The advertisement made by an update (before hosting existed) keeps
    // its password salted for the join's check.
    Params update = HostParams(0);
    update = With(With(update, "advertisementid", "41"), "statgroup", std::nullopt);
    // An update creates the match under the ID the caller sends, here 41, whereas hosting replaces
    // the caller's ID with one of the service's.
    ASSERT_EQ(Call("/game/advertisement/update", update).body, "[0]");
    // The wrong guess goes first, so the join after it also shows that a failed attempt does not
    // lock bob out.
    EXPECT_EQ(Join(JoinParams(1, 41, kWrongGuess)).result, 12);
    EXPECT_EQ(Join(JoinParams(1, 41)).result, 0);
    // A refused form carries the password too: still not logged.
    EXPECT_EQ(Call("/game/advertisement/join", With(JoinParams(2, 41, kWrongGuess), "race", "one")).status, 400u);
    // HostParams carries the real password and the join before it the wrong guess, so the last
    // check covers both words in refused forms.
    EXPECT_EQ(Call("/game/advertisement/host", With(HostParams(0), "maxplayers", "99")).status, 400u);
    ExpectNoPasswordLogged();
}

} // namespace
} // namespace matchjoincalls_test
