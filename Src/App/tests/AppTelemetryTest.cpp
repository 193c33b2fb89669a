/*
 * Drives the telemetry reports with doubles in place of the account, match and telemetry services.
 * The fixture owns the doubles and passes pointers to them through Services(); a test changes a
 * double or an input structure, calls a report function and reads back what RecordingTelemetry
 * kept. Starting a match also updates a counter in the ini object, so some tests follow that state
 * from one call to the next. The sampling tests run without the fixture and bring their own random
 * generators, because the number drawn is part of what they check.
 */
#include "Src/App/AppTelemetry.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Util/Random.h"
#include "Src/GameSetup/GameInfo.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using Pairs = Corvex::TelemetryInterface::Pairs;

// --- doubles of the online client's interfaces ---------------------------

class FakeAccount final : public Corvex::AccountInterface {
public:
    // The two flags are independent: without a login a match start is refused, while without a
    // profile the computer record still goes out, with the id -1.
    bool loggedIn = true;
    bool hasProfile = true;
    int64_t profileId = 4242;

    int32_t PlatformLogin(int32_t) override { return 0; }
    int32_t Logout() override { return 0; }
    bool IsLoggingIn() const override { return false; }
    bool IsLoggedIn() const override { return loggedIn; }
    bool IsLoggingOut() const override { return false; }
    bool GetLocalProfile(Corvex::LocalProfileInfo& out) const override
    {
        // Cleared before the failure return, so a caller without a profile finds default values
        // and not those of an earlier call.
        out = Corvex::LocalProfileInfo();
        if (!hasProfile) return false;
        out.profile.profileId = profileId;
        return true;
    }
};

// The answers about the session follow from the match id, so setting that one field to a value
// other than -1 makes the double connected, active and, with reportable set, allowed to report.
class FakeMatch final : public Corvex::MatchInterface {
public:
    Corvex::MatchInfo info; // match id -1: no match
    bool reportable = true;

    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        // Copied even when the result is false, so the caller then sees the id -1.
        out = info;
        return info.advertisement.matchId != -1;
    }
    int64_t GetSessionID() const override { return info.advertisement.matchId; }
    uint64_t GetLocalPeerId() const override { return ~uint64_t{0}; }
    void Disconnect(uint8_t, const char*) override {}
    bool IsHostingOrJoining() const override { return false; }
    bool IsConnected() const override { return info.advertisement.matchId != -1; }
    bool IsSessionActive() const override { return info.advertisement.matchId != -1; }
    bool CanReportMatchResults() const override { return info.advertisement.matchId != -1 && reportable; }
};

// Keeps every record it is handed; refuses upper-case keys as the service
// does, so a wrong key shows as a missing record.
class RecordingTelemetry final : public Corvex::TelemetryInterface {
public:
    // Owns copies of the arguments, so the records can be examined after the reporting function
    // has returned.
    struct Sent {
        std::string table;
        int32_t version;
        Pairs pairs;
        bool force;
    };
    std::vector<Sent> sent;

    int32_t SetData(const char* table, int32_t version, const Pairs& pairs, bool force) override
    {
        // The keys are checked before anything is stored, so one bad key drops the whole record.
        // The cast is needed because std::isupper is undefined for negative char values.
        for (const auto& pair : pairs)
            for (char c : pair.first)
                if (std::isupper(static_cast<unsigned char>(c))) return -1;
        sent.push_back({table, version, pairs, force});
        // The new record count, so an accepted record gives at least 1 and cannot be confused with
        // the -1 of a refusal.
        return static_cast<int32_t>(sent.size());
    }
};

// Keeps the order of the pairs, so comparing the result with a list checks the order of the keys
// as well as their names.
std::vector<std::string> Keys(const Pairs& pairs)
{
    std::vector<std::string> keys;
    for (const auto& pair : pairs) keys.push_back(pair.first);
    return keys;
}

std::string Value(const Pairs& pairs, const std::string& key)
{
    for (const auto& pair : pairs)
        if (pair.first == key) return pair.second;
    // A visible marker, so an absent key fails differently from a key with an empty value.
    return "<missing>";
}

class AppTelemetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is later read by its key alone, so the section has to be selected first.
        localIni.SetSection("global");
        // The base game is a skirmish with four seats. Three are held by people and one by the AI,
        // which lets the start record show that the AI is not counted as human.
        gameInfo.SetGameType(GameType::Skirmish);
        gameInfo.SetPlayerCount(4);
        gameInfo.ResetPlayer(0, PlayerType::Human);
        gameInfo.ResetPlayer(1, PlayerType::Remote);
        gameInfo.ResetPlayer(2, PlayerType::AI);
        gameInfo.ResetPlayer(3, PlayerType::Remote);
        ScenarioInfo scenario;
        // The start record is expected to carry this path without its .sgb ending.
        scenario.SetPath("Data:Scenarios/MP/two_rivers.sgb");
        scenario.SetFileKind(2);
        gameInfo.CopyScenarioInfo(scenario);
    }

    // The pointers refer to members of the fixture, so the result must not be used beyond the
    // test. The generator is shared as well, and its state carries over between calls.
    AppTelemetry::Services Services(int32_t level = AppTelemetry::kDefaultStatsLevel)
    {
        AppTelemetry::Services s;
        s.account = &account;
        s.match = &match;
        s.telemetry = &telemetry;
        s.statsLevel = level;
        s.random = &random;
        return s;
    }
    AppTelemetry::MatchStartInput StartInput()
    {
        AppTelemetry::MatchStartInput in;
        in.gameInfo = &gameInfo;
        in.localIni = &localIni;
        in.matchIdPrefix = "sess";
        // With the prefix this forms the match id sess-7 for games that are not multiplayer.
        in.gamesStarted = 7;
        return in;
    }
    AppTelemetry::MatchEndInput EndInput()
    {
        AppTelemetry::MatchEndInput in;
        in.hasGameObj = true;
        in.worldLoaded = true;
        in.gameInfo = &gameInfo;
        in.matchIdPrefix = "sess";
        // One more than in StartInput, because the counter has moved on by the time a match ends.
        in.gamesStarted = 8;
        return in;
    }
    // Changes the match double alone. The game type stays what it was, so a multiplayer test also
    // has to set it on gameInfo.
    void StartOnlineMatch(int64_t id, int32_t ranked = 1, int32_t onlineType = 2)
    {
        match.info.advertisement.matchId = id;
        match.info.arbitrated = ranked != 0;
        match.info.advertisement.kind = onlineType;
    }

    FakeAccount account;
    FakeMatch match;
    RecordingTelemetry telemetry;
    CRandom random;
    ConfigFile localIni;
    GameInfo gameInfo;
};

// --- sampling --------------------------------------------------------------

TEST(AppTelemetrySampling, LevelBitsDecideByGameTypeAndRank)
{
    struct Case {
        const char* name;
        int32_t level;
        int32_t ranked;
        int32_t gameType;
        bool report;
    };
    // In these levels the low 1 is the count N of one game in N, and the digit in front sets a
    // higher bit. Going by the rows, 0x10000 leaves skirmish as the reported type, 0x40000 leaves
    // single player, and 0x20000 drops unranked games. Game types 1, 2 and 3 are single player,
    // skirmish and multiplayer.
    const Case kCases[] = {
        {"level 0 never", 0, 1, 2, false},
        {"default always", 0xff01, 0, 1, true},
        {"default multi", 0xff01, 0, 3, true},
        {"ranked only, unranked", 0x20001, 0, 3, false},
        {"ranked only, ranked", 0x20001, 1, 3, true},
        {"skip bit 0: single player", 0x10001, 1, 1, false},
        {"skip bit 0: skirmish", 0x10001, 1, 2, true},
        {"skip bit 0: multi", 0x10001, 1, 3, false},
        {"skip bit 1: single player", 0x40001, 1, 1, true},
        {"skip bit 1: skirmish", 0x40001, 1, 2, false},
        {"skip bit 1: multi", 0x40001, 1, 3, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Two generators that start alike: if the call had drawn from one of them, their next
        // values would no longer match.
        CRandom random;
        CRandom untouched;
        EXPECT_EQ(AppTelemetry::ShouldReportTelemetry(c.level, c.ranked, c.gameType, 0, random), c.report);
        // N of 0 or 1 decides without drawing.
        EXPECT_EQ(random.Next(), untouched.Next());
    }
}

TEST(AppTelemetrySampling, OneInNAndRankedOnly)
{
    // 0x20005: one game in five, ranked matches only.
    CRandom random(12345);
    int ranked = 0;
    int unranked = 0;
    constexpr int kGames = 20000;
    for (int i = 0; i < kGames; ++i) {
        // Ranked and unranked games use the same generator in turn, and the fixed seed makes the
        // counts the same in each run.
        ranked += AppTelemetry::ShouldReportTelemetry(0x20005, 1, 3, 0, random) ? 1 : 0;
        unranked += AppTelemetry::ShouldReportTelemetry(0x20005, 0, 3, 0, random) ? 1 : 0;
    }
    EXPECT_EQ(unranked, 0);
    // One in five of 20000 is 4000, and the margin is 20000 / 25 = 800, so the count must lie
    // between 3201 and 4799.
    EXPECT_GT(ranked, kGames / 5 - kGames / 25);
    EXPECT_LT(ranked, kGames / 5 + kGames / 25);
}

TEST(AppTelemetrySampling, DrawOfTheRuntimeRangeIsKeptAtTheBoundary)
{
    // 32767 / 4 = 8191: draws 0..8190 are kept, 8191 and above are not.
    // Find seeds whose first draw lies on each side of the boundary.
    int kept = -1;
    // The value -1 means not found yet. The search ends as soon as one draw on each side is known,
    // or at the seed limit.
    int dropped = -1;
    for (uint32_t seed = 0; seed < 100000 && (kept < 0 || dropped < 0); ++seed) {
        // A second generator with the same seed shows the draw that the call below is going to
        // make, without using it up.
        CRandom probe(seed);
        const int r = probe.Next();
        CRandom random(seed);
        const bool report = AppTelemetry::ShouldReportTelemetry(4, 1, 2, 0, random);
        EXPECT_EQ(report, r < 8191) << "draw " << r;
        if (report)
            kept = r;
        else
            dropped = r;
    }
    // Both checks fail if the search ended with a side still at -1, so the test cannot pass
    // without having seen both outcomes.
    EXPECT_GE(kept, 0);
    EXPECT_GE(dropped, 8191);
}

TEST(AppTelemetrySampling, MatchIdTextByGameType)
{
    // Types 1 and 2 join the prefix and the counter and ignore the online id, even when it is 99.
    // Type 3 prints the online id alone, in full 64 bits, and passes -1 through unchanged.
    EXPECT_EQ(AppTelemetry::MatchIdText(1, "abc", 7, -1), "abc-7");
    EXPECT_EQ(AppTelemetry::MatchIdText(2, "abc", 0, 99), "abc-0");
    EXPECT_EQ(AppTelemetry::MatchIdText(3, "abc", 7, 1234567890123LL), "1234567890123");
    EXPECT_EQ(AppTelemetry::MatchIdText(3, "abc", 7, -1), "-1");
}

// --- "MatchStart" ------------------------------------------------------------

TEST_F(AppTelemetryTest, FirstMatchStartOnAFreshMachine)
{
    // The ini has no counter yet. The record therefore reports 0 earlier matches and marks this
    // one as the first, and the stored counter becomes 1.
    EXPECT_TRUE(AppTelemetry::ReportMatchStart(Services(), StartInput()));
    ASSERT_EQ(telemetry.sent.size(), 1u);
    const auto& sent = telemetry.sent[0];
    EXPECT_EQ(sent.table, "MatchStart");
    EXPECT_EQ(sent.version, 3);
    EXPECT_FALSE(sent.force);
    const std::vector<std::string> kKeys = {"matchid",          "scenarioname", "matchtype_id",
                                            "playercounthuman", "playerid",     "localprofileid",
                                            "statslevelint",    "isfirst",      "totalmatches"};
    EXPECT_EQ(Keys(sent.pairs), kKeys);
    EXPECT_EQ(Value(sent.pairs, "matchid"), "sess-7");
    EXPECT_EQ(Value(sent.pairs, "scenarioname"), "Data:Scenarios/MP/two_rivers");
    EXPECT_EQ(Value(sent.pairs, "matchtype_id"), "2");
    EXPECT_EQ(Value(sent.pairs, "playercounthuman"), "3"); // one local and two remote humans
    EXPECT_EQ(Value(sent.pairs, "playerid"), "4242");
    EXPECT_EQ(Value(sent.pairs, "localprofileid"), "4242");
    // The default level 0xff01 in decimal: 255 * 256 + 1 = 65281.
    EXPECT_EQ(Value(sent.pairs, "statslevelint"), "65281");
    EXPECT_EQ(Value(sent.pairs, "isfirst"), "1");
    EXPECT_EQ(Value(sent.pairs, "totalmatches"), "0");
    int total = -1;
    ASSERT_TRUE(localIni.GetInt("total_matches", total));
    EXPECT_EQ(total, 1);

    // The next start counts on.
    EXPECT_TRUE(AppTelemetry::ReportMatchStart(Services(), StartInput()));
    ASSERT_EQ(telemetry.sent.size(), 2u);
    // The second start reports the 1 that the first one stored, then raises it to 2.
    EXPECT_EQ(Value(telemetry.sent[1].pairs, "isfirst"), "0");
    EXPECT_EQ(Value(telemetry.sent[1].pairs, "totalmatches"), "1");
    ASSERT_TRUE(localIni.GetInt("total_matches", total));
    EXPECT_EQ(total, 2);
}

TEST_F(AppTelemetryTest, FirstMatchFlagFromLocalIni)
{
    // The two stored texts that go in, the two reported values and the counter that must be stored
    // afterwards.
    struct Case {
        const char* name;
        const char* totalMatches; // null: absent
        const char* showPvpDemo;  // null: absent
        const char* isFirst;
        const char* reportedTotal;
        int storedTotal;
    };
    // A readable count decides by itself: 0 means first, 5 means not first. Without one the demo
    // flag decides, and without either the match is the first. The record carries the count from
    // before this match and the ini the one after it, so 5 is reported and 6 stored.
    const Case kCases[] = {
        {"nothing stored", nullptr, nullptr, "1", "0", 1},
        {"demo flag 0 without a count", nullptr, "0", "0", "0", 1},
        {"demo flag 1 without a count", nullptr, "1", "1", "0", 1},
        {"count 0 wins over the demo flag", "0", "0", "1", "0", 1},
        {"count 5", "5", nullptr, "0", "5", 6},
        {"unreadable count counts as none", "lots", nullptr, "1", "0", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new ini for each row, because the report writes its counter back and would otherwise
        // feed the next row.
        ConfigFile ini;
        ini.SetSection("global");
        if (c.totalMatches) ini.SetString("total_matches", c.totalMatches);
        if (c.showPvpDemo) ini.SetString("show_pvp_demo", c.showPvpDemo);
        // The records of the previous row are removed, so that index 0 below is this row's.
        telemetry.sent.clear();
        AppTelemetry::MatchStartInput in = StartInput();
        in.localIni = &ini;
        ASSERT_TRUE(AppTelemetry::ReportMatchStart(Services(), in));
        ASSERT_EQ(telemetry.sent.size(), 1u);
        EXPECT_EQ(Value(telemetry.sent[0].pairs, "isfirst"), c.isFirst);
        EXPECT_EQ(Value(telemetry.sent[0].pairs, "totalmatches"), c.reportedTotal);
        int stored = -1;
        ASSERT_TRUE(ini.GetInt("total_matches", stored));
        EXPECT_EQ(stored, c.storedTotal);
    }
}

TEST_F(AppTelemetryTest, MatchStartIsNotSentWhenTheLevelOrStateForbidsIt)
{
    // Level 0: the game still counts, nothing is sent.
    EXPECT_FALSE(AppTelemetry::ReportMatchStart(Services(0), StartInput()));
    // The level is a sampling decision about sending, so it does not keep the match from being
    // counted.
    EXPECT_TRUE(telemetry.sent.empty());
    int total = -1;
    ASSERT_TRUE(localIni.GetInt("total_matches", total));
    EXPECT_EQ(total, 1);

    // Playing a recorded game back: nothing sent, nothing counted.
    AppTelemetry::MatchStartInput playback = StartInput();
    playback.playingBack = true;
    EXPECT_FALSE(AppTelemetry::ReportMatchStart(Services(), playback));
    // Not logged in: the same.
    account.loggedIn = false;
    EXPECT_FALSE(AppTelemetry::ReportMatchStart(Services(), StartInput()));
    EXPECT_TRUE(telemetry.sent.empty());
    ASSERT_TRUE(localIni.GetInt("total_matches", total));
    // Still the 1 from the call with level 0: neither the playback nor the call without a login
    // has raised it.
    EXPECT_EQ(total, 1);

    // Without the online client nothing is reported.
    EXPECT_FALSE(AppTelemetry::ReportMatchStart(AppTelemetry::Services(), StartInput()));
}

TEST_F(AppTelemetryTest, MatchStartWithoutBit8IsSentWithoutPairs)
{
    // The low 1 lets the sampling pass, but 0x100, which the default 0xff01 contains, is missing.
    // The record is then sent with its name and no contents, which differs from not being sent.
    EXPECT_TRUE(AppTelemetry::ReportMatchStart(Services(0x0001), StartInput()));
    ASSERT_EQ(telemetry.sent.size(), 1u);
    EXPECT_EQ(telemetry.sent[0].table, "MatchStart");
    EXPECT_TRUE(telemetry.sent[0].pairs.empty());
}

TEST_F(AppTelemetryTest, MultiplayerMatchStartCarriesTheOnlineMatchId)
{
    gameInfo.SetGameType(GameType::Multi);
    // The id needs more than 32 bits, so a cut to 32 would show in the decimal text 4886718345.
    StartOnlineMatch(0x123456789LL);
    ASSERT_TRUE(AppTelemetry::ReportMatchStart(Services(), StartInput()));
    ASSERT_EQ(telemetry.sent.size(), 1u);
    EXPECT_EQ(Value(telemetry.sent[0].pairs, "matchid"), "4886718345");
    EXPECT_EQ(Value(telemetry.sent[0].pairs, "matchtype_id"), "3");
}

// --- "Match" and "MatchCampaign" ----------------------------------------------

TEST_F(AppTelemetryTest, MatchRecordOfAnOnlineGame)
{
    gameInfo.SetGameType(GameType::Multi);
    // The id has 5 in its upper half and 9 in its lower. The trace prints the halves as 5:9, while
    // the record carries the whole number, 21474836489.
    StartOnlineMatch((int64_t{5} << 32) | 9, 1, 2);
    db::CaptureSink capture;
    AppTelemetry::MatchEndInput in = EndInput();
    in.devMode = true;
    EXPECT_TRUE(AppTelemetry::ReportSimStats(Services(), in));
    EXPECT_TRUE(capture.Contains("ReportSimStats - storing simulation results for match 5:9"));
    ASSERT_EQ(telemetry.sent.size(), 1u);
    const auto& sent = telemetry.sent[0];
    EXPECT_EQ(sent.table, "Match");
    const std::vector<std::string> kKeys = {"matchid",        "playerid",        "localprofileid",    "scenarioname",
                                            "winningfaction", "matchtype",       "gameonlinetype_id", "ranked",
                                            "devmode",        "gamebuildnumber", "statslevelint"};
    // Compares the order too, so a new field has to be added here at the place where the record
    // puts it.
    EXPECT_EQ(Keys(sent.pairs), kKeys);
    EXPECT_EQ(Value(sent.pairs, "matchid"), std::to_string((int64_t{5} << 32) | 9));
    EXPECT_EQ(Value(sent.pairs, "winningfaction"), "-1");
    EXPECT_EQ(Value(sent.pairs, "matchtype"), "3");
    EXPECT_EQ(Value(sent.pairs, "gameonlinetype_id"), "2");
    EXPECT_EQ(Value(sent.pairs, "ranked"), "1");
    EXPECT_EQ(Value(sent.pairs, "devmode"), "1");
    // A fixed number, so this line has to be changed together with the build number the program
    // reports.
    EXPECT_EQ(Value(sent.pairs, "gamebuildnumber"), "3107442");
}

TEST_F(AppTelemetryTest, CampaignMissionSendsMatchCampaignFirst)
{
    gameInfo.SetGameType(GameType::SinglePlayer);
    // Replaces the fixture's scenario with a saved game of another file kind; the campaign record
    // must then say that the match was loaded.
    ScenarioInfo saved;
    saved.SetPath("Player:Singleplayer/SaveGames/quick");
    saved.SetFileKind(1);
    gameInfo.CopyScenarioInfo(saved);
    // An id other than -1 keeps this run out of the LAN game branch, which ends without sending a
    // Match record.
    StartOnlineMatch(77, 0, 1);
    AppTelemetry::MatchEndInput in = EndInput();
    in.campaignAvailable = true;
    EXPECT_TRUE(AppTelemetry::ReportSimStats(Services(), in));
    // Both records come from the one call, and their order is fixed: the campaign record precedes
    // the general one.
    ASSERT_EQ(telemetry.sent.size(), 2u);
    EXPECT_EQ(telemetry.sent[0].table, "MatchCampaign");
    const std::vector<std::string> kKeys = {"matchid", "playerid", "localprofileid", "wasloaded"};
    EXPECT_EQ(Keys(telemetry.sent[0].pairs), kKeys);
    EXPECT_EQ(Value(telemetry.sent[0].pairs, "matchid"), "sess-8"); // the counter after the increment
    EXPECT_EQ(Value(telemetry.sent[0].pairs, "wasloaded"), "1");
    EXPECT_EQ(telemetry.sent[1].table, "Match");

    // Without the campaign list and state only "Match" goes.
    telemetry.sent.clear();
    in.campaignAvailable = false;
    EXPECT_TRUE(AppTelemetry::ReportSimStats(Services(), in));
    ASSERT_EQ(telemetry.sent.size(), 1u);
    EXPECT_EQ(telemetry.sent[0].table, "Match");
}

TEST_F(AppTelemetryTest, GamesThatAreNotReported)
{
    // The result does not say whether something was sent. A LAN game or a match that may not be
    // reported returns true, while a missing game, a missing world or level 0 returns false, and
    // nothing goes out in any of the five rows.
    struct Case {
        const char* name;
        bool hasGameObj;
        bool worldLoaded;
        int64_t matchId;
        bool reportable;
        int32_t level;
        bool result;
        const char* trace; // null: none expected
    };
    const Case kCases[] = {
        {"no game object", false, false, 12, true, 0xff01, false, "ReportSimStats - no game obj, nothing to do"},
        {"no world", true, false, 12, true, 0xff01, false, nullptr},
        {"LAN game", true, true, -1, true, 0xff01, true, "ReportSimStats - LAN game, nothing to do"},
        {"match may not be reported", true, true, 12, false, 0xff01, true, nullptr},
        {"level 0", true, true, 12, true, 0, false, nullptr},
    };
    // The match double lives through the whole loop, so each row sets both its id and its
    // reportable flag again.
    gameInfo.SetGameType(GameType::Multi);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StartOnlineMatch(c.matchId);
        match.reportable = c.reportable;
        AppTelemetry::MatchEndInput in = EndInput();
        in.hasGameObj = c.hasGameObj;
        in.worldLoaded = c.worldLoaded;
        db::CaptureSink capture;
        EXPECT_EQ(AppTelemetry::ReportSimStats(Services(c.level), in), c.result);
        if (c.trace) {
            EXPECT_TRUE(capture.Contains(c.trace));
        }
        EXPECT_TRUE(telemetry.sent.empty());
    }
}

TEST_F(AppTelemetryTest, OfflineSkirmishIsNotReportedAtItsEnd)
{
    db::CaptureSink capture;
    // StartOnlineMatch is not called, so the match double keeps its default id and a skirmish ends
    // the same way as a LAN game: successful, with nothing sent.
    EXPECT_TRUE(AppTelemetry::ReportSimStats(Services(), EndInput()));
    EXPECT_TRUE(capture.Contains("ReportSimStats - LAN game, nothing to do"));
    EXPECT_TRUE(telemetry.sent.empty());
}

// --- "ComputerConfig" ------------------------------------------------------------

TEST_F(AppTelemetryTest, ComputerConfigKeepsItsKeyOrder)
{
    // The display values are passed in by the test, so these three pairs can be compared exactly
    // on any machine.
    AppTelemetry::DisplayFacts display{"Null device", 1024, 768};
    const AppTelemetry::Record record = AppTelemetry::BuildComputerConfig(4242, display);
    EXPECT_EQ(record.name, "ComputerConfig");
    // Pairs whose query fails on this machine are left out; the rest keep
    // this order.
    const std::vector<std::string> kOrder = {"playerid",
                                             "localprofileid",
                                             "processorarchitecture",
                                             "processorlevel",
                                             "processorrevision",
                                             "logicalprocessorcount",
                                             "physicalmemory",
                                             "availablememory",
                                             "virtualmemory",
                                             "d3ddevicedescription",
                                             "videohres",
                                             "videovres",
                                             "osmajorver",
                                             "osminorver",
                                             "mac",
                                             "oslanguage",
                                             "freehdspace"};
    // This index moves forward only. A key left out is stepped over: without mac, the scan goes
    // from osminorver straight to oslanguage. A key that is unknown, repeated or out of order
    // finds no match in the rest of the list and runs the index to its end.
    size_t next = 0;
    for (const std::string& key : Keys(record.pairs)) {
        while (next < kOrder.size() && kOrder[next] != key) ++next;
        ASSERT_LT(next, kOrder.size()) << key << " out of order or unknown";
        // Steps past the matched key, so the same key a second time is an error.
        ++next;
    }
    EXPECT_EQ(Value(record.pairs, "playerid"), "4242");
    EXPECT_EQ(Value(record.pairs, "localprofileid"), "4242");
    EXPECT_EQ(Value(record.pairs, "d3ddevicedescription"), "Null device");
    EXPECT_EQ(Value(record.pairs, "videohres"), "1024");
    EXPECT_EQ(Value(record.pairs, "videovres"), "768");
    // This machine answers these on Linux.
    EXPECT_NE(Value(record.pairs, "logicalprocessorcount"), "<missing>");
    EXPECT_NE(Value(record.pairs, "physicalmemory"), "<missing>");
    EXPECT_NE(Value(record.pairs, "osmajorver"), "<missing>");

    // Handed over as one record the service accepts (keys lower-case).
    AppTelemetry::Send(Services(), record);
    ASSERT_EQ(telemetry.sent.size(), 1u);
    // Compares the pairs as a whole, so Send must neither drop, change nor reorder them.
    EXPECT_EQ(telemetry.sent[0].pairs, record.pairs);
}

TEST_F(AppTelemetryTest, ComputerConfigWithoutAProfileNamesProfileMinusOne)
{
    // A missing profile does not stop this record; it is sent with -1 in place of the id.
    account.hasProfile = false;
    AppTelemetry::ReportComputerConfig(Services());
    ASSERT_EQ(telemetry.sent.size(), 1u);
    EXPECT_EQ(telemetry.sent[0].table, "ComputerConfig");
    EXPECT_EQ(Value(telemetry.sent[0].pairs, "playerid"), "-1");
}

} // namespace
