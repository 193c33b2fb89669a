// The advertisement calls on the call handler itself (no sockets): a match
// advertised by one session and listed to another in the client's own
// records, each call's refusals, the search filters, an advertisement's end
// with its session, and a started match handed to the statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/NewsEvents.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"
#include "tools/OnlineService/tests/OnlineReplyForms.h"

namespace advertisementcalls_test {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;
using onlinetest::ReadWhole;
using onlinetest::With;

constexpr int64_t kStart = 1'800'000'000;

std::string Utf8(const Corvex::WideString& wide)
{
    Corvex::NarrowString narrow;
    wide.ToUtf8(narrow);
    return std::string(narrow.Data(), narrow.Length());
}

// The search's seven version fields, as the client sends its own.
Params Version()
{
    return {{"modName", "Gravetide"}, {"modVersion", "1.2"},  {"modDLLFile", "rules.dll"},
            {"modDLLChecksum", "77"}, {"dataChecksum", "-1"}, {"appBinaryChecksum", "123456"},
            {"cheatsEnabled", "0"}};
}

class AdvertisementCallsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.newsCallBurst = 0;
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        settings.stats.clock = [] { return kStart; };
        std::string reason;
        ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
        alice = AddAccount("alice");
        bob = AddAccount("bob");
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
        aliceSession = SignIn("alice");
        bobSession = SignIn("bob");
    }

    int64_t AddAccount(const std::string& name)
    {
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow account;
        std::string reason;
        EXPECT_TRUE(OnlineService::HashPassword(name + " pw", 1000, record));
        EXPECT_TRUE(store.AddAccount(name, record, account, reason)) << reason;
        OnlineService::ProfileRow profile;
        EXPECT_TRUE(store.FindProfile(name, profile, reason)) << reason;
        return profile.id;
    }
    WebReply Call(const std::string& path, const Params& params,
                  OnlineService::TimePoint at = OnlineService::Clock::now())
    {
        WebReply answer;
        int answers = 0;
        handler->Handle({"POST", path, onlinetest::FormEncode(params), "127.0.0.1"}, at, [&](WebReply reply) {
            answer = std::move(reply);
            ++answers;
        });
        EXPECT_EQ(answers, 1) << path;
        return answer;
    }
    std::string SignIn(const std::string& name)
    {
        const WebReply login = Call("/game/login/login", {{"accountName", name}, {"password", name + " pw"}});
        const size_t quote = login.body.find('"');
        const std::string session = login.body.substr(quote + 1, 32);
        EXPECT_EQ(Call("/game/login/selectProfile", {{"sessionID", session}, {"profilename", name}}).status, 200u);
        return session;
    }
    // The 24 parameters of an update in the client's order, for a match
    // hosted by `host`.
    static Params Update(const std::string& session, const std::string& id, int64_t host)
    {
        return {{"sessionID", session},
                {"advertisementid", id},
                {"flags", ""},
                {"description", "Ridge \xC3\xA9lite"},
                {"state", "0"},
                {"ownerid", std::to_string(host)},
                {"hostid", std::to_string(host)},
                {"visible", "1"},
                {"mapname", "Ash Ridge"},
                {"options", "speed=2"},
                {"passworded", "1"},
                {"password", "swordfish"},
                {"maxplayers", "4"},
                {"currentPlayers", "1"},
                {"slotinfo", "12;AQID"},
                {"automatchPoll_id", "-1"},
                {"matchtype", "2"},
                {"modname", "Gravetide"},
                {"modversion", "1.2"},
                {"moddllfile", "rules.dll"},
                {"moddllchecksum", "77"},
                {"datachecksum", "-1"},
                {"appbinarychecksum", "123456"},
                {"cheatsenabled", "0"},
                {"arbitrated", "0"}};
    }
    // The one-number result of a reply (-9 when it is not one).
    static int32_t Result(const WebReply& reply)
    {
        if (reply.status != 200u) return -9;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        int32_t result = -9;
        if (!Corvex::ReplyForms::ReadReply(stream, [&] { return Corvex::ReplyForms::ReadInt32(stream, result); }))
            return -9;
        return result;
    }
    Params Search(const std::string& session, const std::string& key, const std::string& players = "[]")
    {
        Params params = {{"sessionID", session},
                         {"profile_ids", players},
                         {"statGroup_ids", players},
                         {"race_ids", players},
                         {"matchType_id", key}};
        for (const auto& field : Version()) params.push_back(field);
        return params;
    }
    // The match IDs a search lists, read with the client's reader.
    std::vector<int64_t> Found(const Params& params)
    {
        const WebReply reply = Call("/game/advertisement/findAdvertisements", params);
        Corvex::FindAdvertisementsReply read;
        EXPECT_TRUE(ReadWhole(reply.body, read)) << reply.status << " " << reply.body;
        std::vector<int64_t> ids;
        for (const Corvex::WWAdvertisement& advertisement : read.advertisements)
            ids.push_back(advertisement.advertisementId);
        return ids;
    }
    std::vector<int64_t> Observable(const Params& filter)
    {
        Params params = {{"sessionID", bobSession}};
        for (const auto& field : filter) params.push_back(field);
        for (const auto& field : Version()) params.push_back(field);
        const WebReply reply = Call("/game/advertisement/findObservableAdvertisements", params);
        Corvex::FindObservableAdvertisementsReply read;
        EXPECT_TRUE(ReadWhole(reply.body, read)) << reply.status << " " << reply.body;
        std::vector<int64_t> ids;
        for (const Corvex::WWAdvertisement& advertisement : read.advertisements)
            ids.push_back(advertisement.advertisementId);
        return ids;
    }
    int32_t Advertised()
    {
        Corvex::NewsGetOnlineStatsEvent::Info stats;
        EXPECT_TRUE(ReadWhole(Call("/game/news/getStats", {}).body, stats));
        for (const Corvex::StatPeriodic& stat : stats.stats) {
            if (std::string(stat.name.Data(), stat.name.Length()) == "matchesAdvertised") return stat.firstValue;
        }
        return -1;
    }

    TempFolder folder{"advertisementcalls"};
    std::string log;
    OnlineService::ServiceSettings settings;
    OnlineService::SqliteStore store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    int64_t alice = -1, bob = -1;
    std::string aliceSession, bobSession;
};

TEST_F(AdvertisementCallsTest, AnAdvertisedMatchIsListedToOthersInTheClientsRecord)
{
    ASSERT_EQ(Result(Call("/game/advertisement/update", Update(aliceSession, "41", alice))), 0);
    ASSERT_EQ(Result(Call("/game/advertisement/updatePlatformLobbyID",
                          {{"sessionID", aliceSession}, {"matchID", "41"}, {"platformlobbyID", "4294967295"}})),
              0);

    const WebReply reply = Call("/game/advertisement/findAdvertisements", Search(bobSession, "2", "[5]"));
    Corvex::FindAdvertisementsReply read;
    ASSERT_TRUE(ReadWhole(reply.body, read)) << reply.body;
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.ratings.Count(), 0u);
    ASSERT_EQ(read.advertisements.Count(), 1u);
    const Corvex::WWAdvertisement& record = read.advertisements[0];
    EXPECT_EQ(record.advertisementId, 41);
    EXPECT_EQ(record.platformLobbyId, 4294967295);
    EXPECT_EQ(record.thirdId, -1);
    EXPECT_EQ(record.hostProfileId, alice);
    EXPECT_EQ(Utf8(record.name), "Ridge \xC3\xA9lite");
    EXPECT_EQ(Utf8(record.mapName), "Ash Ridge");
    EXPECT_EQ(Utf8(record.options), "speed=2");
    EXPECT_EQ(Utf8(record.slotText), "12;AQID");
    EXPECT_TRUE(record.listed);
    EXPECT_TRUE(record.passworded);
    EXPECT_EQ(record.maxPlayers, 4);
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.value, 2);
    ASSERT_EQ(record.members.Count(), 1u);
    EXPECT_EQ(record.members[0].profileId, alice);
    EXPECT_EQ(record.members[0].statGroupId, alice);

    Corvex::MatchAdvertisementInfo converted;
    Corvex::AdvertisementFromWW(converted, record);
    EXPECT_EQ(converted.matchId, 41);
    EXPECT_EQ(converted.hostProfileId, alice);
    EXPECT_EQ(converted.kind, 0);

    // The password is kept for the join, never sent or logged.
    EXPECT_EQ(reply.body.find("swordfish"), std::string::npos);
    EXPECT_EQ(log.find("swordfish"), std::string::npos);
    EXPECT_EQ(log.find("Ridge"), std::string::npos);
}

TEST_F(AdvertisementCallsTest, OnlyTheOwningSessionUpdatesWithinTheBounds)
{
    ASSERT_EQ(Result(Call("/game/advertisement/update", Update(aliceSession, "41", alice))), 0);
    {
        // A recorded match's ID cannot be advertised again.
        std::string reason;
        ASSERT_TRUE(handler->RecordMatch(90, {bob}, kStart, reason)) << reason;
    }
    const Params base = Update(aliceSession, "42", alice);
    const struct {
        const char* name;
        Params params;
        unsigned status;
        int32_t result;
    } cases[] = {
        {"the owner changes its own", With(Update(aliceSession, "41", alice), "mapname", "Cinder"), 200, 0},
        {"options of 4096 bytes", With(Update(aliceSession, "41", alice), "options", std::string(4096, 'o')), 200, 0},
        {"options over 4096 bytes", With(base, "options", std::string(4097, 'o')), 400, -9},
        {"another session's advertisement", Update(bobSession, "41", bob), 403, -9},
        {"a host that is not the caller's profile", Update(aliceSession, "43", bob), 403, -9},
        {"owner and host differ", With(base, "hostid", std::to_string(bob)), 400, -9},
        {"no slots", With(base, "maxplayers", "0"), 400, -9},
        {"over 16 slots", With(base, "maxplayers", "17"), 400, -9},
        {"a name over 256 bytes", With(base, "description", std::string(257, 'n')), 400, -9},
        {"a control character", With(base, "mapname", "a\tb"), 400, -9},
        {"not UTF-8", With(base, "options", "\xC3"), 400, -9},
        {"a flag other than 0 or 1", With(base, "visible", "2"), 400, -9},
        {"a checksum beyond 32 bits", With(base, "datachecksum", "4294967295"), 400, -9},
        {"no version field", With(base, "moddllfile", std::nullopt), 400, -9},
        {"ID 0", With(base, "advertisementid", "0"), 400, -9},
        {"a recorded match's ID", Update(aliceSession, "90", alice), 200, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WebReply reply = Call("/game/advertisement/update", c.params);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(Result(reply), c.result);
        }
    }
    std::vector<int64_t> listed = Found(With(Search(bobSession, "-1"), "match_ids", "[41,42,43,90]"));
    EXPECT_EQ(listed, std::vector<int64_t>{41});

    // A session advertises four matches at most.
    for (const char* id : {"42", "43", "44"})
        EXPECT_EQ(Result(Call("/game/advertisement/update", Update(aliceSession, id, alice))), 0);
    EXPECT_EQ(Result(Call("/game/advertisement/update", Update(aliceSession, "45", alice))), 1);
    // Without a selected profile nothing is advertised.
    Call("/game/login/deselectProfile", {{"sessionID", bobSession}});
    EXPECT_EQ(Call("/game/advertisement/update", Update(bobSession, "46", bob)).status, 403u);
}

TEST_F(AdvertisementCallsTest, TheSmallCallsActOnlyOnTheirOwnersKnownMatch)
{
    ASSERT_EQ(Result(Call("/game/advertisement/update", Update(aliceSession, "41", alice))), 0);
    struct Case {
        const char* name;
        const char* path;
        Params params; // without the session
        bool ownerOnly;
    };
    const Case calls[] = {
        {"updateState", "/game/advertisement/updateState", {{"advertisementid", "41"}, {"state", "0"}}, true},
        {"updatePlatformLobbyID",
         "/game/advertisement/updatePlatformLobbyID",
         {{"matchID", "41"}, {"platformlobbyID", "7"}},
         true},
        {"stopObserving", "/game/advertisement/stopObserving", {{"advertisementid", "41"}}, false},
        {"leave", "/game/advertisement/leave", {{"advertisementid", "41"}}, true},
    };
    for (const Case& c : calls) {
        SCOPED_TRACE(c.name);
        const auto as = [&](const std::string& session, Params params) {
            params.insert(params.begin(), {"sessionID", session});
            return Call(c.path, params);
        };
        const std::string idName = c.params.front().first;
        // Someone else's: refused (or, for stopObserving, answered alike).
        const WebReply other = as(bobSession, c.params);
        EXPECT_EQ(other.status, c.ownerOnly ? 403u : 200u);
        // Unknown match: result 1.
        EXPECT_EQ(Result(as(aliceSession, With(c.params, idName, "999"))), 1);
        // Malformed: 400.
        EXPECT_EQ(as(aliceSession, With(c.params, idName, "-4")).status, 400u);
        EXPECT_EQ(as(aliceSession, With(c.params, idName, std::nullopt)).status, 400u);
        if (c.params.size() > 1) {
            for (const char* bad : {"x", "", "-1"}) {
                EXPECT_EQ(as(aliceSession, With(c.params, c.params.back().first, bad)).status, 400u) << bad;
            }
        }
        // The owner: done.
        EXPECT_EQ(Result(as(aliceSession, c.params)), 0);
    }
    // The host's leave took the advertisement away.
    EXPECT_TRUE(Found(With(Search(bobSession, "-1"), "match_ids", "[41]")).empty());
}

TEST_F(AdvertisementCallsTest, SearchesFindOnlyMatchesOfTheSameBuildAndFilters)
{
    const Params base = Update(aliceSession, "50", alice);
    ASSERT_EQ(Result(Call("/game/advertisement/update", base)), 0);
    ASSERT_EQ(Result(Call("/game/advertisement/update", With(With(base, "advertisementid", "51"), "visible", "0"))), 0);
    ASSERT_EQ(Result(Call("/game/advertisement/update", With(With(base, "advertisementid", "52"), "maxplayers", "2"))),
              0);
    ASSERT_EQ(Result(Call("/game/advertisement/update", With(base, "advertisementid", "53"))), 0);
    ASSERT_EQ(Result(Call("/game/advertisement/updateState",
                          {{"sessionID", aliceSession}, {"advertisementid", "53"}, {"state", "1"}})),
              0);

    // By match type: visible, not started, with room for the party.
    EXPECT_EQ(Found(Search(bobSession, "2")), (std::vector<int64_t>{50, 52}));
    EXPECT_EQ(Found(Search(bobSession, "2", "[7,8]")), (std::vector<int64_t>{50}));
    EXPECT_TRUE(Found(Search(bobSession, "3")).empty());
    // Any version field that differs hides every match.
    for (const auto& [name, value] : Version()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Found(With(Search(bobSession, "2"), name, value == "0" ? "1" : value + "1")).empty());
    }
    // By ID: hidden and started ones too.
    EXPECT_EQ(Found(With(Search(bobSession, "-1"), "match_ids", "[53,51,9]")), (std::vector<int64_t>{51, 53}));
    // Malformed searches.
    const struct {
        const char* name;
        Params params;
    } refused[] = {
        {"match IDs with a match type", With(Search(bobSession, "2"), "match_ids", "[50]")},
        {"players lists of other lengths", With(Search(bobSession, "2", "[7]"), "race_ids", "[]")},
        {"over 16 players", Search(bobSession, "2", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]")},
        {"no match type", With(Search(bobSession, "2"), "matchType_id", std::nullopt)},
        {"a key below -1", Search(bobSession, "-2")},
        {"no version field", With(Search(bobSession, "2"), "cheatsEnabled", std::nullopt)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call("/game/advertisement/findAdvertisements", c.params).status, 400u);
    }

    // Observable: the started, visible ones, by players, aliases or type.
    EXPECT_EQ(Observable({}), std::vector<int64_t>{53});
    EXPECT_EQ(Observable({{"profile_ids", "[" + std::to_string(alice) + "]"}}), std::vector<int64_t>{53});
    EXPECT_TRUE(Observable({{"profile_ids", "[" + std::to_string(bob) + "]"}}).empty());
    EXPECT_EQ(Observable({{"avatarAliases", "[\"ALICE\",\"nobody\"]"}}), std::vector<int64_t>{53});
    EXPECT_EQ(Observable({{"matchType_id", "2"}}), std::vector<int64_t>{53});
    EXPECT_TRUE(Observable({{"matchType_id", "1"}}).empty());
    Params twoFilters = {{"sessionID", bobSession}, {"profile_ids", "[1]"}, {"matchType_id", "2"}};
    for (const auto& field : Version()) twoFilters.push_back(field);
    EXPECT_EQ(Call("/game/advertisement/findObservableAdvertisements", twoFilters).status, 400u);
}

TEST_F(AdvertisementCallsTest, AnAdvertisementGoesWithItsSession)
{
    ASSERT_EQ(Result(Call("/game/advertisement/update", Update(aliceSession, "60", alice))), 0);
    ASSERT_EQ(Result(Call("/game/advertisement/update", Update(bobSession, "61", bob))), 0);
    EXPECT_EQ(Advertised(), 2);
    Call("/game/login/logout", {{"sessionID", aliceSession}});
    EXPECT_EQ(Found(With(Search(bobSession, "-1"), "match_ids", "[60,61]")), std::vector<int64_t>{61});
    EXPECT_EQ(Advertised(), 1);

    // A host that stops calling (no poll, no refresh) loses it with its
    // session.
    handler->Tick(OnlineService::Clock::now() + settings.sessionIdle + std::chrono::seconds(1));
    EXPECT_EQ(handler->SessionCount(), 0u);
    EXPECT_EQ(Advertised(), 0);
}

TEST_F(AdvertisementCallsTest, AStartedMatchIsRecordedForItsPlayersReports)
{
    ASSERT_EQ(Result(Call("/game/advertisement/update", Update(aliceSession, "70", alice))), 0);
    OnlineService::MatchRow match;
    std::string reason;
    EXPECT_FALSE(store.FindMatch(70, match, reason));
    ASSERT_EQ(Result(Call("/game/advertisement/updateState",
                          {{"sessionID", aliceSession}, {"advertisementid", "70"}, {"state", "1"}})),
              0);
    ASSERT_TRUE(store.FindMatch(70, match, reason)) << reason;
    EXPECT_EQ(match.players, std::vector<int64_t>{alice});
    EXPECT_EQ(match.started, kStart);
    // Starting again records nothing twice; an update in state 1 records
    // its match too.
    EXPECT_EQ(Result(Call("/game/advertisement/update", With(Update(aliceSession, "70", alice), "state", "1"))), 0);
    EXPECT_EQ(log.find("could not be recorded"), std::string::npos) << log;
    ASSERT_EQ(Result(Call("/game/advertisement/update", With(Update(aliceSession, "71", alice), "state", "1"))), 0);
    EXPECT_TRUE(store.FindMatch(71, match, reason)) << reason;
}

TEST_F(AdvertisementCallsTest, AListByTypeIsBoundedAndListsEveryMatchInTurn)
{
    // 30 hosts of four matches each: 120 open matches of one type.
    std::set<int64_t> advertised;
    for (int h = 0; h < 30; ++h) {
        const std::string name = "host" + std::to_string(h);
        const int64_t profile = AddAccount(name);
        const std::string session = SignIn(name);
        for (int m = 0; m < 4; ++m) {
            const int64_t id = 1000 + h * 4 + m;
            ASSERT_EQ(Result(Call("/game/advertisement/update", Update(session, std::to_string(id), profile))), 0);
            advertised.insert(id);
        }
    }
    std::set<int64_t> seen;
    for (int list = 0; list < 2; ++list) {
        SCOPED_TRACE(list);
        const std::vector<int64_t> ids = Found(Search(bobSession, "2"));
        EXPECT_EQ(ids.size(), 100u);
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), ids.size());
        seen.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(seen, advertised);
}

} // namespace
} // namespace advertisementcalls_test
