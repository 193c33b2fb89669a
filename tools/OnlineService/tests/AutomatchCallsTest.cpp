// The automatch queue's pairing on given time points (parties as one unit
// on one side), the automatch calls on the call handler itself (four
// players paired into a 2 v 2, the host named, the joiners told once the
// host reported its match, ownership, bounds, a failed host, a stop and a
// time-out), the invitation relay through the notification queues with
// its expiry, and a party's search: its members checked against the party
// session, told, polling with the leader and stopped together.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"
#include "tools/OnlineService/AutomatchCalls.h"
#include "tools/OnlineService/AutomatchQueue.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/InvitationCalls.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace automatchcalls_test {
namespace {

using OnlineService::AutomatchQueue;
using OnlineService::AutomatchSearch;
using OnlineService::WebReply;
using onlinetest::Params;
using std::chrono::seconds;

// The single time base of the tests. Later moments are written as kT0 plus seconds and handed to
// the queue or the handler as the current time, so time-outs of several minutes are reached
// without any waiting.
const OnlineService::TimePoint kT0 = OnlineService::Clock::now();

// Builds a lone player's search with just the fields that pairing reads. Poll and search share the
// ID, and so does the profile unless one is given; -1 stands for "same as id". Two searches of one
// player therefore need the profile spelled out, as in QueueSearch(1, 1, 1500, 9) and
// QueueSearch(2, 1, 1500, 9). Each search counts its waiting from kT0.
AutomatchSearch QueueSearch(int64_t id, int32_t type, int32_t rating, int64_t profile = -1,
                            std::vector<std::string> vetoes = {})
{
    AutomatchSearch search;
    search.pollId = id;
    search.searchId = id;
    search.profileId = profile == -1 ? id : profile;
    search.matchType = type;
    search.rating = rating;
    search.vetoMaps = std::move(vetoes);
    search.queued = kT0;
    return search;
}

// Each case fills a fresh queue and calls Pair once at a chosen moment. The two cases rated 1500
// and 1800 fix the edge of the window: 300 points apart they stay unpaired after 39 seconds and
// are paired after 40, while 90 points apart is close enough with no wait at all.
TEST(AutomatchQueue, PairsWithinAWindowThatWidensWithWaiting)
{
    struct Case {
        const char* what;
        std::vector<AutomatchSearch> searches;
        // Since QueueSearch stamps all searches with kT0, this is the wait of each search in the
        // case at the moment of pairing.
        int64_t waitedSeconds;
        std::vector<std::vector<int64_t>> matches; // poll IDs, rating order
        // Compared inside the loop over formed pairings, so it is never looked at in a case that
        // forms none and is left empty there.
        std::string map;
    };
    // These are the names of the default map list, in its order. A search vetoing all three leaves
    // nothing to play on, so it stays queued even beside an equal rating. With no veto the first
    // name, Crater, is expected; with Crater vetoed by one player and Dunes by the other, Ridge
    // remains.
    const std::vector<std::string> all = {"Crater", "Dunes", "Ridge"};
    // The last case adds its searches out of rating order on purpose. Sorted they are 1500, 1510,
    // 1530 and 2500, with gaps of 10, 20 and 970, so IDs 1 and 2 make the closest pair, and the
    // expected IDs come in rating order, not in the order of adding.
    const Case cases[] = {
        {"close ratings pair at once", {QueueSearch(1, 1, 1500), QueueSearch(2, 1, 1590)}, 0, {{1, 2}}, "Crater"},
        {"far ratings wait", {QueueSearch(1, 1, 1500), QueueSearch(2, 1, 1800)}, 39, {}, ""},
        {"the window widened to reach them",
         {QueueSearch(1, 1, 1500), QueueSearch(2, 1, 1800)},
         40,
         {{1, 2}},
         "Crater"},
        {"other match types never meet", {QueueSearch(1, 1, 1500), QueueSearch(2, 2, 1500)}, 600, {}, ""},
        {"a vetoed map is passed over",
         {QueueSearch(1, 1, 1500, -1, {"Crater"}), QueueSearch(2, 1, 1500, -1, {"Dunes"})},
         0,
         {{1, 2}},
         "Ridge"},
        {"no map left for both", {QueueSearch(1, 1, 1500, -1, all), QueueSearch(2, 1, 1500)}, 0, {}, ""},
        {"one profile is never its own opponent", {QueueSearch(1, 1, 1500, 9), QueueSearch(2, 1, 1500, 9)}, 0, {}, ""},
        {"a 2 v 2 takes four", {QueueSearch(1, 2, 1500), QueueSearch(2, 2, 1510), QueueSearch(3, 2, 1520)}, 0, {}, ""},
        {"the closest run is taken, the far one left",
         {QueueSearch(4, 1, 2500), QueueSearch(1, 1, 1500), QueueSearch(3, 1, 1530), QueueSearch(2, 1, 1510)},
         0,
         {{1, 2}},
         "Crater"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutomatchQueue queue;
        for (const AutomatchSearch& search : c.searches) {
            ASSERT_TRUE(queue.Add(search));
        }
        // Pair returns the formed matches and takes their searches out of the queue; the count at
        // the end of the loop depends on that.
        const auto formed = queue.Pair(kT0 + seconds(c.waitedSeconds));
        std::vector<std::vector<int64_t>> matches;
        for (const auto& pairing : formed) {
            std::vector<int64_t> ids;
            for (const AutomatchSearch& player : pairing.players) ids.push_back(player.pollId);
            matches.push_back(ids);
            EXPECT_EQ(pairing.map, c.map);
        }
        EXPECT_EQ(matches, c.matches);
        size_t inMatches = 0;
        for (const auto& ids : matches) inMatches += ids.size();
        // Whatever was not matched has to stay queued. In the last case four searches less the two
        // paired leave two.
        EXPECT_EQ(queue.Count(), c.searches.size() - inMatches);
    }
}

// Three rules of the queue without the call handler: how the sides are dealt out, when a search
// times out, and which searches Add turns down.
TEST(AutomatchQueue, TeamsAlternateByStrengthAndOldSearchesTimeOut)
{
    AutomatchQueue queue;
    // The ratings are 1501 to 1504 and all lie close enough to pair with no wait, so the one match
    // expected holds all four.
    for (int64_t id = 1; id <= 4; ++id) ASSERT_TRUE(queue.Add(QueueSearch(id, 2, 1500 + static_cast<int32_t>(id))));
    const auto formed = queue.Pair(kT0);
    ASSERT_EQ(formed.size(), 1u);
    // teams[k] is the side of players[k], weakest first. The order 0, 1, 1, 0 puts 1501 with 1504
    // and 1502 with 1503, so both sides sum to 3005; plain 0, 1, 0, 1 would give 3004 against
    // 3006.
    EXPECT_EQ(formed[0].teams, (std::vector<int32_t>{0, 1, 1, 0}));

    // The four paired searches have left the queue, so this is the single one in it, and the final
    // count of zero speaks for its expiry alone.
    ASSERT_TRUE(queue.Add(QueueSearch(7, 1, 1500)));
    EXPECT_FALSE(queue.Add(QueueSearch(7, 1, 1500))); // the same search twice
    EXPECT_FALSE(queue.Add(QueueSearch(8, 9, 1500))); // no such match type
    // The limit is inclusive: after exactly 300 seconds the search still stands, and one second
    // later it is given up. Expire returns the poll IDs it removed.
    EXPECT_TRUE(queue.Expire(kT0 + seconds(300)).empty());
    EXPECT_EQ(queue.Expire(kT0 + seconds(301)), std::vector<int64_t>{7});
    EXPECT_EQ(queue.Count(), 0u);

    AutomatchQueue::Settings small;
    small.maxSearches = 2;
    // The bound counts searches of all match types together. One of type 1 and one of type 2 fill
    // a queue of two, and a third is refused although its ID is new and its type known.
    AutomatchQueue bounded(small);
    EXPECT_TRUE(bounded.Add(QueueSearch(1, 1, 1500)));
    EXPECT_TRUE(bounded.Add(QueueSearch(2, 2, 1500)));
    EXPECT_FALSE(bounded.Add(QueueSearch(3, 2, 1500)));
}

// A party's search of a leader (its poll and profile `id`) and members.
AutomatchSearch PartySearch(int64_t id, int32_t type, int32_t rating, std::vector<int64_t> members)
{
    AutomatchSearch search = QueueSearch(id, type, rating);
    // The members exclude the leader, who is already the search's own profile: PartySearch(1, 2,
    // 1500, {11}) is a party of the two players 1 and 11.
    search.partyProfiles = std::move(members);
    // One race for each member, in step with partyProfiles. Add refuses a party whose races do not
    // cover its members, as the end of the next test shows.
    search.partyRaces.assign(search.partyProfiles.size(), 3);
    return search;
}

// A party is one search holding several players, so the cases separate the number of searches in a
// match from the number of players. Sides must be filled with whole parties: three parties of two
// hold the six players of a 3 v 3, yet no choice of twos adds up to three, so nothing is formed.
TEST(AutomatchQueue, APartyIsPairedAsOneUnitOnOneSideOfItsMatch)
{
    struct Case {
        const char* what;
        std::vector<AutomatchSearch> searches;
        std::vector<int64_t> match; // poll IDs in rating order; empty: none formed
        std::vector<int32_t> teams; // one per search of the match, the first's 0
    };
    // In "party against two alone" the rating order is 1450, 1500 (the party), 1550, so the lone
    // players end up together on one side around it. Where a player appears in two searches, both
    // cannot be in one match: search 2 of profile 11 is skipped because 11 is already in party 1,
    // and 3 and 4 fill the other side.
    const Case cases[] = {
        {"party against party", {PartySearch(1, 2, 1500, {11}), PartySearch(2, 2, 1510, {12})}, {1, 2}, {0, 1}},
        {"party against two alone",
         {QueueSearch(2, 2, 1450), PartySearch(1, 2, 1500, {11}), QueueSearch(3, 2, 1550)},
         {2, 1, 3},
         {0, 1, 0}},
        {"a party alone waits", {PartySearch(1, 2, 1500, {11}), QueueSearch(2, 2, 1500)}, {}, {}},
        {"a member searching alone too is passed over",
         {PartySearch(1, 2, 1500, {11}), QueueSearch(2, 2, 1501, 11), QueueSearch(3, 2, 1502), QueueSearch(4, 2, 1503)},
         {1, 3, 4},
         {0, 1, 1}},
        {"a party never meets itself", {PartySearch(1, 2, 1500, {11}), PartySearch(2, 2, 1500, {1})}, {}, {}},
        {"three parties of two make no 3 v 3",
         {PartySearch(1, 3, 1500, {11}), PartySearch(2, 3, 1500, {12}), PartySearch(3, 3, 1500, {13})},
         {},
         {}},
        {"a party of three with three alone in a 3 v 3",
         {PartySearch(1, 3, 1500, {11, 12}), QueueSearch(2, 3, 1500), QueueSearch(3, 3, 1500), QueueSearch(4, 3, 1500)},
         {1, 2, 3, 4},
         {0, 1, 1, 1}},
        {"a far party waits", {PartySearch(1, 2, 1500, {11}), PartySearch(2, 2, 1700, {12})}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutomatchQueue queue;
        for (const AutomatchSearch& search : c.searches) {
            ASSERT_TRUE(queue.Add(search));
        }
        const auto formed = queue.Pair(kT0);
        // An assertion and not an expectation, because the lines below read formed[0].
        ASSERT_EQ(formed.size(), c.match.empty() ? 0u : 1u);
        if (formed.empty()) continue;
        std::vector<int64_t> ids;
        size_t onTeam0 = 0;
        for (size_t k = 0; k < formed[0].players.size(); ++k) {
            ids.push_back(formed[0].players[k].pollId);
            // Adds up players, not searches: a party of three adds 3 to its side, a lone player 1.
            onTeam0 += formed[0].teams[k] == 0 ? formed[0].players[k].PlayerCount() : 0;
        }
        EXPECT_EQ(ids, c.match);
        std::vector<int32_t> teams = formed[0].teams;
        // Renames the sides so that the first search is on side 0, since which side gets which
        // number does not matter here. The comparison reads the untouched teams in formed, not the
        // copy being rewritten: with {1, 0, 0} the copy's first entry becomes 0 at once, and the
        // other two would then wrongly compare equal to it.
        for (int32_t& team : teams) team = team == formed[0].teams[0] ? 0 : 1;
        EXPECT_EQ(teams, c.teams);
        // The match type is used as the number of players on a side, so a 2 v 2 has to show two on
        // side 0, whether they are one party or two lone searches.
        EXPECT_EQ(onTeam0, static_cast<size_t>(formed[0].matchType)); // sides of equal size
        EXPECT_EQ(queue.Count(), c.searches.size() - ids.size());
    }
    // A party bigger than one side, or with a member without a race, is
    // not queued.
    AutomatchQueue queue;
    // Match type 1 has one player a side, and this party already has two.
    EXPECT_FALSE(queue.Add(PartySearch(1, 1, 1500, {11})));
    AutomatchSearch raceless = PartySearch(2, 2, 1500, {11});
    // The member is kept and only its race is dropped, so the two lists no longer agree in length.
    raceless.partyRaces.clear();
    EXPECT_FALSE(queue.Add(raceless));
}

// ------------------------------------------------------------ the calls

// The poll reply as the client reads it.
Corvex::AutomatchPollEvent::Info ReadPoll(const WebReply& reply)
{
    Corvex::AutomatchPollEvent::Info info;
    // A value none of the tests expects, so that a result the reader did not fill in cannot pass
    // for 0.
    info.result = -99;
    Corvex::JsonStream::ReadStream stream(reply.body.data(), static_cast<uint32_t>(reply.body.size()), true);
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failed read the caller still gets the partly filled info,
    // and its own checks go on.
    EXPECT_TRUE(info.ReadJson(stream)) << reply.body;
    return info;
}

// Tests name players by index: 0 is alice and 4 is erin, and the same index picks the player's
// entry in both sessions and profiles. The helpers take the current time as an argument, with kT0
// as the default.
class AutomatchCallsTest : public onlinetest::SignedInCallsTest {
protected:
    AutomatchCallsTest() : SignedInCallsTest("automatchcalls", {"alice", "bob", "carol", "dave", "erin"})
    {
        settings.relayHost = "relay.test"; // so that matches can be advertised
        settings.relayPort = 7001;
    }

    // Sends one call as the player `who`, with that player's session ID put in front of the given
    // parameters. The parameters are taken by value, so a caller's list stays unchanged and can be
    // sent again.
    WebReply Call(size_t who, const std::string& path, Params params, OnlineService::TimePoint now = kT0)
    {
        params.insert(params.begin(), {"sessionID", sessions[who]});
        WebReply answer;
        int answers = 0;
        // The handler answers through a callback that writes to locals of this method, so the
        // answer has to arrive before Handle returns. The counter makes a call with no answer, or
        // with two, fail under its path.
        handler->Handle({"POST", path, onlinetest::FormEncode(params), "127.0.0.1"}, now, [&](WebReply reply) {
            answer = std::move(reply);
            ++answers;
        });
        EXPECT_EQ(answers, 1) << path;
        return answer;
    }
    // The fields of a lone search, as arrays in text form. The 0 in raceInfoKey is the index of
    // the search request that the player entry belongs to. The order matters to the tests: some
    // replace entries by position, where 0 is matchTypes, 2 is raceInfoKey, 3 is raceInfoProfileID
    // and 4 is raceInfoRaceID.
    Params Request(size_t who, int32_t matchType, const std::string& vetoes = "")
    {
        Params params = {{"matchTypes", "[" + std::to_string(matchType) + "]"},
                         {"factionIDs", "[4]"},
                         {"raceInfoKey", "[0]"},
                         {"raceInfoProfileID", "[" + std::to_string(profiles[who]) + "]"},
                         {"raceInfoRaceID", "[2]"}};
        if (!vetoes.empty()) {
            params.push_back({"vetoMapKey", "[0]"});
            params.push_back({"vetoMaps", "[\"" + vetoes + "\"]"});
        }
        params.push_back({"options", "[\"o\"]"});
        params.push_back({"partySessionID", "300"});
        return params;
    }
    // Queues a lone search at `now` and returns the poll ID. The moment decides who waited longest
    // and so who is named host, which is why callers stagger it.
    int64_t Start(size_t who, int32_t matchType, OnlineService::TimePoint now = kT0)
    {
        const WebReply reply = Call(who, "/game/automatch/startpolling", Request(who, matchType), now);
        return ReadPoll(reply).automatchPollId;
    }
    // An advertisement of `who`'s session; its ID.
    int64_t Advertise(size_t who)
    {
        const std::string profile = std::to_string(profiles[who]);
        const Params params =
            onlinetest::HostParams({.host = profile, .map = "Crater", .maxPlayers = 4, .matchType = 2, .race = 1});
        const WebReply reply = Call(who, "/game/advertisement/host", params);
        // The reply is an array whose first element is the result, so an accepted call starts with
        // "[0,".
        EXPECT_EQ(reply.body.rfind("[0,", 0), 0u) << reply.status << " " << reply.body;
        // The ID begins right after those three characters, and strtoll stops at the first
        // character that is no digit: from "[0,42,..." it reads 42. A reply too short to hold one
        // gives -1.
        return reply.body.size() > 3 ? std::strtoll(reply.body.c_str() + 3, nullptr, 10) : -1;
    }
    Corvex::AutomatchPollEvent::Info PollOf(size_t who, int64_t pollId, OnlineService::TimePoint now = kT0)
    {
        return ReadPoll(Call(who, "/game/automatch/polling", {{"pollID", std::to_string(pollId)}}, now));
    }
};

TEST_F(AutomatchCallsTest, FourPlayersArePairedOneHostsAndTheJoinersFollowOnceItReported)
{
    std::vector<int64_t> polls;
    // The starts are a second apart, at 0, 1, 2 and 3 seconds, so that alice is without doubt the
    // longest waiting.
    for (size_t who = 0; who < 4; ++who) polls.push_back(Start(who, 2, kT0 + seconds(who)));
    for (int64_t poll : polls) {
        // Larger than 4294967296, so an ID cut to 32 bits anywhere on the way would be a different
        // number and the polls below would not find their search.
        EXPECT_GT(poll, int64_t{1} << 32); // 64-bit all the way
    }
    std::vector<int32_t> teams;
    for (size_t who = 0; who < 4; ++who) {
        const Corvex::AutomatchPollEvent::Info info = PollOf(who, polls[who], kT0 + seconds(5));
        EXPECT_EQ(info.result, 0);
        EXPECT_EQ(info.hostProfileId, profiles[0]); // alice waited longest
        EXPECT_EQ(info.matchId, 0);                 // not hosted yet
        EXPECT_TRUE(info.hostURL.IsEmpty());
        EXPECT_EQ(info.teamCount, 2);
        EXPECT_EQ(info.teamSize, 2);
        EXPECT_EQ(info.slotSetting2, 4);
        EXPECT_EQ(info.slotSetting3, 2);
        // Asserted because the next line reads the first element.
        ASSERT_EQ(info.searchInfos.Count(), 1u);
        EXPECT_EQ(info.matchedSearchId, info.searchInfos[0].searchId);
        EXPECT_EQ(info.automatchPolls.Count(), 4u);
        EXPECT_TRUE(info.mapName == u"Crater");
        teams.push_back(info.slotTeam);
    }
    // Which two players share a side is not fixed by this test, so the sides are sorted and only
    // their sizes compared: two on each.
    std::sort(teams.begin(), teams.end());
    EXPECT_EQ(teams, (std::vector<int32_t>{0, 0, 1, 1}));
    // The host may name only a match its own session advertises; then the
    // joiners are told where it is.
    const int64_t hosted = Advertise(0);
    // The reports run in order against the same match. The refused ones come first, and after each
    // the joiner must still see no match; the accepted one comes last, as from then on the joiner
    // sees it.
    const struct {
        const char* what;
        int64_t matchId;
        int32_t result;
        int64_t joinerSees;
    } reports[] = {
        {"a match nobody advertises", hosted + 1, -403, 0},
        {"a joiner's match", Advertise(2), -403, 0},
        {"its own match", hosted, 0, hosted},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.what);
        EXPECT_EQ(
            Result(Call(
                0, "/game/automatch/updateStatus",
                {{"myPollID", std::to_string(polls[0])}, {"matchID", std::to_string(report.matchId)}, {"result", "1"}},
                kT0 + seconds(6))),
            report.result);
        // Carol stands for the joiners. Her own advertisement was refused as the host's match, so
        // what she sees here can only come from alice's report.
        const Corvex::AutomatchPollEvent::Info joiner = PollOf(2, polls[2], kT0 + seconds(7));
        EXPECT_EQ(joiner.matchId, report.joinerSees);
        EXPECT_EQ(joiner.hostURL == u"online", report.joinerSees != 0);
    }
}

// Bob tries to act on alice's search or sends unusable requests. The results fall into three
// groups: 1 for a poll that is not the caller's, the same answer as for one that is gone; -403 for
// something the caller may not do; -400 for parameters that cannot be used.
TEST_F(AutomatchCallsTest, EveryCallActsOnlyForTheCallersOwnProfileAndIsBounded)
{
    const int64_t alices = Start(0, 1);
    struct Case {
        const char* what;
        size_t who;
        const char* path;
        Params params;
        int32_t result;
    };
    Params otherPlayer = Request(1, 1);
    // Position 3 is raceInfoProfileID: bob's session now asks for a search in alice's name.
    otherPlayer[3].second = "[" + std::to_string(profiles[0]) + "]";
    Params fiveRequests = {{"matchTypes", "[1,1,1,1,1]"}};
    Params badArray = Request(1, 1);
    badArray[0].second = "[1,";
    Params unknownType = Request(1, 7);
    Params twoPlayersOneRequest = Request(1, 1);
    // Key, profile and race are lengthened together. With only one of them changed, the arrays
    // would disagree in length and the case would no longer be about two players in one request.
    twoPlayersOneRequest[2].second = "[0,0]";
    twoPlayersOneRequest[3].second = "[" + std::to_string(profiles[1]) + "," + std::to_string(profiles[1]) + "]";
    twoPlayersOneRequest[4].second = "[2,2]";
    const Case cases[] = {
        {"polling another's poll", 1, "/game/automatch/polling", {{"pollID", std::to_string(alices)}}, 1},
        {"reporting for another's poll",
         1,
         "/game/automatch/updateStatus",
         {{"myPollID", std::to_string(alices)}, {"matchID", "5"}, {"result", "1"}},
         1},
        {"searching for another player", 1, "/game/automatch/startpolling", otherPlayer, -403},
        {"too many requests", 1, "/game/automatch/startpolling", fiveRequests, -400},
        {"a malformed array", 1, "/game/automatch/startpolling", badArray, -400},
        {"an unknown match type", 1, "/game/automatch/startpolling", unknownType, -400},
        {"two players in one request", 1, "/game/automatch/startpolling", twoPlayersOneRequest, -400},
        {"a poll ID that is no number", 1, "/game/automatch/polling", {{"pollID", "12x"}}, -400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Result(Call(c.who, c.path, c.params)), c.result);
    }
    // Alice's search is untouched by all that.
    EXPECT_EQ(PollOf(0, alices).searchInfos.Count(), 1u);
    // Without a selected profile nothing is done.
    EXPECT_EQ(Call(4, "/game/login/deselectProfile", {}).status, 200u);
    EXPECT_EQ(Result(Call(4, "/game/automatch/startpolling", Request(4, 1))), -403);
}

// A formed match is broken in two ways and the players left over must be searching again. The
// cases use different pairs because alice and bob are still matched when the second one starts.
TEST_F(AutomatchCallsTest, AFailedHostOrAStopSendsTheOthersBackToTheQueue)
{
    struct Case {
        const char* what;
        size_t host; // waits longest, so is named host
        size_t joiner;
        bool hostFails; // else the joiner stops
        int64_t at;     // seconds
    };
    const Case cases[] = {
        {"the host could not host", 0, 1, true, 0},
        {"a joiner stopped", 2, 3, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t hostPoll = Start(c.host, 1, kT0 + seconds(c.at));
        const int64_t joinerPoll = Start(c.joiner, 1, kT0 + seconds(c.at + 1));
        // Asserted before the match is broken; otherwise the later checks could hold for players
        // who were never paired.
        ASSERT_EQ(PollOf(c.joiner, joinerPoll, kT0 + seconds(c.at + 2)).hostProfileId, profiles[c.host]);
        if (c.hostFails) {
            EXPECT_EQ(Result(Call(c.host, "/game/automatch/updateStatus",
                                  {{"myPollID", std::to_string(hostPoll)}, {"matchID", "-1"}, {"result", "0"}},
                                  kT0 + seconds(c.at + 3))),
                      0);
            // Both search again: paired again at once, the same host named.
            EXPECT_EQ(PollOf(c.joiner, joinerPoll, kT0 + seconds(c.at + 4)).hostProfileId, profiles[c.host]);
        } else {
            // The stop names no poll: the handler finds the search from the caller's session.
            EXPECT_EQ(Result(Call(c.joiner, "/game/automatch/stoppolling", {}, kT0 + seconds(c.at + 3))), 0);
            const Corvex::AutomatchPollEvent::Info after = PollOf(c.host, hostPoll, kT0 + seconds(c.at + 4));
            EXPECT_EQ(after.result, 0);
            // A host profile of -1 in a successful poll means that the search is alive but
            // unpaired. Carol keeps her old poll ID and does not have to start again.
            EXPECT_EQ(after.hostProfileId, -1);
            EXPECT_EQ(after.searchInfos.Count(), 1u);
            EXPECT_EQ(PollOf(c.joiner, joinerPoll, kT0 + seconds(c.at + 4)).result, 1); // the stopped poll is gone
        }
    }
}

// Follows one poll through its three results: 0 while it searches, 2 on the poll that reports the
// time-out, and 1 afterwards, when the ID is no longer known.
TEST_F(AutomatchCallsTest, ASearchNobodyMatchesTimesOutOnceThenIsForgotten)
{
    const int64_t poll = Start(0, 1);
    // Five polls, at 60, 120, 180, 240 and 300 seconds. The last one sits exactly on the limit and
    // must still find the search alive, as in the queue's own test.
    for (int64_t at = 60; at <= 300; at += 60) {
        EXPECT_EQ(PollOf(0, poll, kT0 + seconds(at)).result, 0); // polled every minute, so the session lives
    }
    EXPECT_EQ(PollOf(0, poll, kT0 + seconds(301)).result, 2);
    EXPECT_EQ(PollOf(0, poll, kT0 + seconds(302)).result, 1);
    // The map list is the service's.
    const WebReply maps = Call(0, "/game/automatch/getAutomatchMap", {}, kT0 + seconds(303));
    EXPECT_EQ(maps.body, "[0,[[0,\"Crater\",0,0,0],[1,\"Dunes\",0,0,0],[2,\"Ridge\",0,0,0]]]");
}

// A service given its own maps lists them and pairs on them alone.
TEST_F(AutomatchCallsTest, TheServicesOwnMapsAreListedAndMatchedOn)
{
    settings.automatchMaps = {"zubr_four_rivers", "Ford"};
    // The handler is built anew so that it takes the changed settings. The store stays the same,
    // so the profile IDs in `profiles`, which Request puts into its parameters, still belong to
    // alice and bob.
    handler = std::make_unique<OnlineService::CallHandler>(store, settings);
    // The old session IDs have to go first: the new ones are appended, and Call expects alice at
    // index 0 and bob at 1.
    sessions.clear();
    for (const char* name : {"alice", "bob"}) sessions.push_back(onlinetest::SignInInProcess(*handler, name));
    const WebReply maps = Call(0, "/game/automatch/getAutomatchMap", {});
    EXPECT_EQ(maps.body, "[0,[[0,\"zubr_four_rivers\",0,0,0],[1,\"Ford\",0,0,0]]]");
    const int64_t first = Start(0, 1);
    Start(1, 1, kT0 + seconds(1));
    EXPECT_TRUE(PollOf(0, first, kT0 + seconds(2)).mapName == u"zubr_four_rivers");
}

// ----------------------------------------------------------- invitations

class InvitationCallsTest : public AutomatchCallsTest {
protected:
    // The notifications waiting for the session: name and body.
    std::vector<std::pair<std::string, std::string>> Told(size_t who, OnlineService::TimePoint now = kT0)
    {
        // Reading uses the notifications up: a second call returns just what arrived since. Tests
        // therefore drain a queue before the step whose notices they count.
        return onlinetest::PollInProcess(*handler, sessions[who], acked[who], now);
    }
    // The parameters of an invitation to `other`. The password is the last entry, and the
    // cancelling call relies on that when it drops it.
    Params Invitation(size_t other, int32_t type, const char* gathering)
    {
        return {{"inviteeid", std::to_string(profiles[other])},
                {"invitationtype", std::to_string(type)},
                {"gatheringid", gathering},
                {"gatheringpassword", "s3cret-Gate"}};
    }
    // What each player has read so far, by the same index as sessions. It has room for the five
    // players signed in above; a sixth needs a longer array.
    int32_t acked[5] = {0, 0, 0, 0, 0};
};

TEST_F(InvitationCallsTest, InvitationsAreRelayedAnsweredWithdrawnAndExpire)
{
    for (size_t who = 0; who < 2; ++who) Told(who); // the logins' own notices
    EXPECT_EQ(Result(Call(0, "/game/invitation/extendInvitation", Invitation(1, 2, "7000000001"))), 0);
    auto told = Told(1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, "ExtendInvitationMessage");
    Corvex::Notifications::ExtendInvitationMessage extended;
    Corvex::JsonStream::ReadStream in(told[0].second.data(), static_cast<uint32_t>(told[0].second.size()), true);
    ASSERT_TRUE(extended.ReadJson(in)) << told[0].second;
    EXPECT_EQ(extended.profile.profileId, profiles[0]);
    // Too large for 32 bits, so this also shows that the ID survives the relay whole.
    EXPECT_EQ(extended.gatheringID, 7000000001);
    EXPECT_EQ(extended.invitationType, 2);
    EXPECT_TRUE(extended.gatheringPassword == u"s3cret-Gate");

    // One call and what it leads to: the result for the caller, and the single notice then waiting
    // for player `hears`. An empty `told` means that nothing may be waiting there.
    struct Step {
        const char* what;
        size_t caller;
        const char* path;
        Params params;
        int64_t afterSeconds;
        int32_t result;
        size_t hears;
        const char* told;
    };
    const Params replyToAlice = {{"inviterid", std::to_string(profiles[0])},
                                 {"invitationtype", "2"},
                                 {"gatheringid", "7000000001"},
                                 {"invitationreply", "1"}};
    Params cancelBob = Invitation(1, 2, "7000000001");
    // Drops the password, which a withdrawal is sent without.
    cancelBob.pop_back();
    // The steps build on each other and must keep their order. An accepted invitation is used up,
    // so accepting again gives 1, and alice has to invite anew before she can withdraw. The last
    // invitation is sent at second 5 and answered at 65, exactly 60 seconds later, when it no
    // longer counts.
    const Step steps[] = {
        {"bob accepts", 1, "/game/invitation/replyToInvitation", replyToAlice, 1, 0, 0, "ReplyInvitationMessage"},
        {"accepting twice finds nothing", 1, "/game/invitation/replyToInvitation", replyToAlice, 2, 1, 0, ""},
        {"alice invites again", 0, "/game/invitation/extendInvitation", Invitation(1, 2, "7000000001"), 3, 0, 1,
         "ExtendInvitationMessage"},
        {"and withdraws it", 0, "/game/invitation/cancelInvitation", cancelBob, 4, 0, 1, "CancelInvitationMessage"},
        {"alice invites once more", 0, "/game/invitation/extendInvitation", Invitation(1, 2, "7000000001"), 5, 0, 1,
         "ExtendInvitationMessage"},
        {"a minute later it has expired", 1, "/game/invitation/replyToInvitation", replyToAlice, 65, 1, 0, ""},
        {"inviting oneself", 0, "/game/invitation/extendInvitation", Invitation(0, 2, "1"), 66, 1, 0, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const OnlineService::TimePoint at = kT0 + seconds(step.afterSeconds);
        EXPECT_EQ(Result(Call(step.caller, step.path, step.params, at)), step.result);
        // Read at the same moment as the call and after each step, so a notice cannot be left over
        // and counted in the next one.
        const auto heard = Told(step.hears, at);
        if (*step.told == '\0') {
            EXPECT_TRUE(heard.empty());
        } else {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0].first, step.told);
        }
    }
    // The password travels to the invited player but must not show up in the service's log.
    EXPECT_EQ(log.find("s3cret-Gate"), std::string::npos);
}

// A party's search: the leader hosts the party session, the member joined
// it; one search for both, paired as one unit, both told and both polling.
class PartyAutomatchTest : public InvitationCallsTest {
protected:
    // `who` joins the advertisement `party`, the party session.
    void JoinParty(size_t who, int64_t party)
    {
        Params join = {{"advertisementid", std::to_string(party)},
                       {"password", ""},
                       {"statgroup", std::to_string(profiles[who])},
                       {"race", "0"},
                       {"team", "0"},
                       {"party", "-1"}};
        const Params version = onlinetest::ModVersionParams();
        join.insert(join.end(), version.begin(), version.end());
        const WebReply reply = Call(who, "/game/advertisement/join", join);
        EXPECT_EQ(reply.body.rfind("[0,", 0), 0u) << reply.status << " " << reply.body << log;
    }
    // The leader's team search of 2 v 2 for itself and `member`.
    Params TeamRequest(size_t leader, int64_t member, int64_t party)
    {
        // Both keys are 0, so leader and member belong to the one search request, and the three
        // raceInfo arrays run in parallel with the leader first. The races 2 and 5 differ so that
        // a poll shows whose slot it describes. Tests change the first entry and remove the last,
        // so matchTypes and partySessionID must keep their places.
        return {{"matchTypes", "[2]"},
                {"factionIDs", "[4]"},
                {"raceInfoKey", "[0,0]"},
                {"raceInfoProfileID", "[" + std::to_string(profiles[leader]) + "," + std::to_string(member) + "]"},
                {"raceInfoRaceID", "[2,5]"},
                {"options", "[\"o\"]"},
                {"partySessionID", std::to_string(party)}};
    }
    // The names of the automatch notifications waiting for the session.
    std::vector<std::string> ToldAutomatch(size_t who)
    {
        std::vector<std::string> names;
        for (const auto& told : Told(who)) {
            // Keeps names that begin with "Automatch". Other notices, such as those about the
            // party session, are read and dropped here, so a later Told does not return them
            // either.
            if (told.first.rfind("Automatch", 0) == 0) names.push_back(told.first);
        }
        return names;
    }
};

TEST_F(PartyAutomatchTest, APartysSearchIsPairedAsOneSideAndBothMembersFollowIt)
{
    struct Case {
        const char* what;
        bool otherParty; // carol and dave as a party, else each alone
    };
    // Both cases run on the same handler with the same players, so each one ends by stopping all
    // searches and emptying the queues.
    for (const Case c : {Case{"against a party", true}, Case{"against two alone", false}}) {
        SCOPED_TRACE(c.what);
        const int64_t party = Advertise(0);
        // Joining comes before the search, because the handler checks the members named in the
        // request against the party session.
        JoinParty(1, party);
        const WebReply started = Call(0, "/game/automatch/startpolling", TeamRequest(0, profiles[1], party));
        const int64_t teamPoll = ReadPoll(started).automatchPollId;
        ASSERT_GT(teamPoll, 0) << started.status << " " << started.body;
        // Bob made no automatch call himself; this notice is how the member learns of the leader's
        // search.
        EXPECT_EQ(ToldAutomatch(1), std::vector<std::string>{"AutomatchStartPollingMessage"});
        // Alone, it waits; the member polls with the leader's poll ID.
        Corvex::AutomatchPollEvent::Info member = PollOf(1, teamPoll, kT0 + seconds(1));
        EXPECT_EQ(member.result, 0);
        EXPECT_EQ(member.hostProfileId, -1);
        ASSERT_EQ(member.searchInfos.Count(), 1u);
        EXPECT_EQ(member.searchInfos[0].partyCount, 2u);
        std::vector<int64_t> others;
        if (c.otherParty) {
            const int64_t theirs = Advertise(2);
            JoinParty(3, theirs);
            others.push_back(
                ReadPoll(Call(2, "/game/automatch/startpolling", TeamRequest(2, profiles[3], theirs), kT0 + seconds(2)))
                    .automatchPollId);
        } else {
            others.push_back(Start(2, 2, kT0 + seconds(2)));
            others.push_back(Start(3, 2, kT0 + seconds(3)));
        }
        const Corvex::AutomatchPollEvent::Info leader = PollOf(0, teamPoll, kT0 + seconds(4));
        // The same poll ID sent from another session. The match is the same, but the slot fields
        // answer for the player who asks.
        member = PollOf(1, teamPoll, kT0 + seconds(4));
        // The team waited longest: its leader hosts; both of it on one
        // side, each with its own race; the others on the other.
        EXPECT_EQ(leader.hostProfileId, profiles[0]);
        EXPECT_EQ(member.hostProfileId, profiles[0]);
        EXPECT_EQ(leader.slotTeam, member.slotTeam);
        EXPECT_EQ(leader.slotSetting3, 2);
        EXPECT_EQ(member.slotSetting3, 5);
        EXPECT_EQ(leader.matchedSearchId, member.matchedSearchId);
        EXPECT_EQ(leader.teamSize, 2);
        // The players number 4 in both cases while the searches differ: 2 for party against party,
        // 3 when carol and dave search alone.
        EXPECT_NE(log.find("automatch: a match of 2 a side formed on 'Crater', 4 players in " +
                           std::to_string(others.size() + 1) + " searches, hosted by profile " +
                           std::to_string(profiles[0])),
                  std::string::npos)
            << log;
        // Emptied so that the second case cannot find the line of the first.
        log.clear();
        for (size_t k = 0; k < others.size(); ++k) {
            // others[k] belongs to player 2 + k. With a second party there is one entry, polled by
            // carol; otherwise carol and dave each poll their own.
            const Corvex::AutomatchPollEvent::Info other = PollOf(2 + k, others[k], kT0 + seconds(4));
            EXPECT_EQ(other.hostProfileId, profiles[0]);
            EXPECT_NE(other.slotTeam, leader.slotTeam);
        }
        // The member's report of a failed join does not stand for the
        // host's: the match stays.
        EXPECT_EQ(Result(Call(1, "/game/automatch/updateStatus",
                              {{"myPollID", std::to_string(teamPoll)}, {"matchID", "-1"}, {"result", "0"}},
                              kT0 + seconds(5))),
                  0);
        // Seen from the other side: had the member's report broken the match, carol would no
        // longer poll a match hosted by alice.
        EXPECT_EQ(PollOf(2, others[0], kT0 + seconds(5)).hostProfileId, profiles[0]);
        for (size_t who = 0; who < 4; ++who) {
            // All four get 0, although the members of a party share one search.
            EXPECT_EQ(Result(Call(who, "/game/automatch/stoppolling", {}, kT0 + seconds(6))), 0);
        }
        // Drains the notices of this case, as the next one expects exactly one automatch notice
        // for bob after the start.
        for (size_t who = 0; who < 4; ++who) Told(who);
    }
}

// The refused starts come first and must leave nothing behind; the stops after them run on the
// same party session.
TEST_F(PartyAutomatchTest, OnlyTheHostOfThePartyWithItsMembersSearchesAndAStopEndsItForAll)
{
    const int64_t party = Advertise(0);
    JoinParty(1, party);
    // Carol advertises a session that nobody joins, so bob is a real player but not a member when
    // she names him.
    const int64_t notAParty = Advertise(2);
    struct Case {
        const char* what;
        size_t caller;
        Params request;
        int32_t result;
    };
    Params noParty = TeamRequest(0, profiles[1], party);
    // Removes partySessionID, the last entry.
    noParty.pop_back();
    Params tooMany = TeamRequest(0, profiles[1], party);
    // Changes matchTypes to 1 v 1. The party itself is in order, so its two players on a side of
    // one are the reason for the refusal.
    tooMany[0].second = "[1]";
    const Case cases[] = {
        {"a stranger in the party", 0, TeamRequest(0, profiles[4], party), -403},
        {"a member that never joined the session", 2, TeamRequest(2, profiles[1], notAParty), -403},
        {"the member names the leader", 1, TeamRequest(1, profiles[0], party), -403},
        {"no party session", 0, noParty, -403},
        {"a party bigger than its side", 0, tooMany, -400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Result(Call(c.caller, "/game/automatch/startpolling", c.request)), c.result);
    }
    // A refused search must not be announced to the member.
    EXPECT_TRUE(ToldAutomatch(1).empty());

    // A stop by the leader or by the member ends the party's search for
    // both; the other is told.
    for (size_t stopper : {0u, 1u}) {
        SCOPED_TRACE(stopper);
        const int64_t poll =
            ReadPoll(Call(0, "/game/automatch/startpolling", TeamRequest(0, profiles[1], party))).automatchPollId;
        // Also clears bob's queue, so that when alice stops, the stop notice is the one thing left
        // in it.
        EXPECT_EQ(ToldAutomatch(1), std::vector<std::string>{"AutomatchStartPollingMessage"});
        EXPECT_EQ(Result(Call(stopper, "/game/automatch/stoppolling", {})), 0);
        // The one who stops is not told. The second pass shows it: alice's queue was not read
        // after her own stop in the first, yet it holds just the one notice about bob's.
        EXPECT_EQ(ToldAutomatch(1 - stopper), std::vector<std::string>{"AutomatchStopPollingMessage"});
        for (size_t who : {0u, 1u}) {
            EXPECT_EQ(PollOf(who, poll).result, 1);
        }
        // Gone from the queue: two alone are not paired with it.
        const int64_t carols = Start(2, 2);
        Start(3, 2);
        // With the party's search still queued there would be four players for a 2 v 2, and carol
        // would be given a host.
        EXPECT_EQ(PollOf(2, carols).hostProfileId, -1);
        for (size_t who : {2u, 3u}) {
            // Takes carol's and dave's searches out again; left in the queue, they could be paired
            // with the party in the next pass.
            EXPECT_EQ(Result(Call(who, "/game/automatch/stoppolling", {})), 0);
        }
    }
    // The member searching alone ends the party's search too; the leader
    // is told.
    const int64_t poll =
        ReadPoll(Call(0, "/game/automatch/startpolling", TeamRequest(0, profiles[1], party))).automatchPollId;
    EXPECT_EQ(ToldAutomatch(1), std::vector<std::string>{"AutomatchStartPollingMessage"});
    // A player has one search at a time, so a new one of bob's own takes him out of the party's,
    // which cannot go on without him.
    const int64_t alone = Start(1, 2);
    EXPECT_EQ(ToldAutomatch(0), std::vector<std::string>{"AutomatchStopPollingMessage"});
    EXPECT_EQ(PollOf(0, poll).result, 1);
    // Ending the party's search must not touch the new one: bob's own poll still finds it.
    EXPECT_EQ(PollOf(1, alone).searchInfos.Count(), 1u);
}

} // namespace
} // namespace automatchcalls_test
