// The host, join and observe web jobs against the manager's call list and a
// scripted relay link: each job's steps with a stepped clock, what it sends,
// what it writes into the caller's variables, the join's result mapping and
// the relay wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/WorldwideMatchJobs.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace {

using AccountTest::Text;
using Corvex::NarrowString;

// A relay link that comes up after `upAfter` Process calls (-1: never).
class ScriptedRelay final : public Corvex::MatchRelayLink {
public:
    // A starting value of 0 means connected from the outset.
    explicit ScriptedRelay(int32_t upAfter) : m_upAfter(upAfter) {}
    bool IsConnected() const override { return m_upAfter == 0; }
    void Process() override
    {
        ++processed;
        // Counts down positive values and stops at 0, so 2 is up after two calls. A start of -1 is
        // left alone and therefore can't reach 0, which keeps that relay down for good.
        if (m_upAfter > 0) --m_upAfter;
    }
    // Lets a test check that a waiting job keeps driving the relay, whether or not it ever comes
    // up.
    int32_t processed = 0;

private:
    int32_t m_upAfter;
};

// What a job passed to the relay maker, one entry per relay made; an empty list therefore proves
// that a job ended before it asked for one.
struct RelayAsked {
    std::string host;
    uint16_t port = 0;
    int64_t matchId = 0;
};

// Runs each job on the manager's driver. Start hands the job over and returns its ID, Answer
// settles its web call, and Running tells whether the driver still has it. The results appear in
// variables of the test that the job was given, so these have to outlive the job.
class MatchJobsTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        SignIn();
        // The maker reads relayUpAfter when a relay is made and not when it is installed, so a
        // test can set the value up to the moment its reply arrives.
        Service().SetBattleServerRelayMaker([this](const NarrowString& host, uint16_t port, int64_t matchId) {
            asked.push_back({std::string(host.c_str(), host.Length()), port, matchId});
            return OwningPtr<Corvex::MatchRelayLink>(new ScriptedRelay(relayUpAfter));
        });
    }
    Corvex::WorldwideAdvertisementService& Service() { return manager->GetAdvertisementService(); }
    // The driver owns the job from here on, so tests refer to it by the returned ID.
    int32_t Start(OwningPtr<Corvex::AsyncJob> job) { return manager->GetCallDriver().AddOwnedJob(std::move(job)); }
    bool Running(int32_t jobId) { return manager->GetCallDriver().FindJob(jobId) != nullptr; }
    // Answers the pending call with `reply`, a time-out when empty.
    void Answer(const std::string& reply)
    {
        Corvex::WorldwideCallContext* call = PendingCall();
        ASSERT_NE(call, nullptr);
        if (reply.empty()) {
            // Reported as a failure code and not as an HTTP status, so a job sees a call that got
            // no answer at all.
            call->SetFailure(Corvex::CallManager::Call::kResultKindCode, "timed out", -3);
        } else {
            call->SetResponse(NarrowString(reply.c_str()));
        }
        // One pump lets the job take the reply. Jobs that then wait for a relay or a session need
        // more pumps, which the tests add themselves.
        Pump();
    }
    static bool Logged(const db::CaptureSink& capture, const std::string& text)
    {
        for (const std::string& line : capture.Texts()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Hale (7, selected) and a party mate (9).
    static NetworkArray<Corvex::AdvertisementPlayer> Party()
    {
        // Hale carries stat group 70 and the mate none. The replies bring 700 and 900, so a later
        // check can tell the server's groups from these.
        NetworkArray<Corvex::AdvertisementPlayer> players;
        Corvex::AdvertisementPlayer hale;
        hale.profileId = 7;
        hale.statGroupId = 70;
        Corvex::AdvertisementPlayer mate;
        mate.profileId = 9;
        players.PushBack(hale);
        players.PushBack(mate);
        return players;
    }
    // The profile ID leads to Hale's entry in Party(), where a request gets its stat group of 70;
    // team and race are sent from here.
    static Corvex::SlotReservationInfo LocalPlayer()
    {
        Corvex::SlotReservationInfo local;
        local.profileID = 7;
        local.team = 2;
        local.race = 4;
        return local;
    }

    int32_t relayUpAfter = 0;
    std::vector<RelayAsked> asked;
};

// --- hosting ------------------------------------------------------------------

TEST_F(MatchJobsTest, LanIdTakesTheFirstDrawAsItsHighHalf)
{
    struct Case {
        uint32_t first, second;
        uint64_t id;
    };
    // The second case has a zero first draw: the second draw moves up into the high half and the
    // low half stays 0. The last case shows that a zero second draw is accepted as the low half.
    // Only two zero draws give 0.
    const Case cases[] = {
        {0x12345678u, 0x9ABCDEF0u, 0x123456789ABCDEF0ull},
        {0, 0x9ABCDEF0u, 0x9ABCDEF000000000ull},
        {0, 0, 0},
        {1, 0, 0x0000000100000000ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Compared as unsigned because an ID with its top bit set, such as 0x9ABCDEF000000000, is
        // negative as a signed number.
        EXPECT_EQ(static_cast<uint64_t>(Corvex::LanMatchIdFromDraws(c.first, c.second)), c.id);
    }
}

TEST_F(MatchJobsTest, LanAndLocalMatchesGetTheirIdsWithoutACall)
{
    NetworkArray<Corvex::AdvertisementPlayer> players = Party();
    const Corvex::SlotReservationInfo local = LocalPlayer();
    OwningPtr<Corvex::MatchRelayLink> relay;
    std::vector<int64_t> ids;
    // Kind 2 is a local match and takes its IDs from a counter that runs downwards; kind 1 is a
    // LAN match and takes random ones. Each kind is hosted twice to show that IDs don't repeat.
    for (int32_t kind : {2, 2, 1, 1}) {
        Corvex::MatchInfo match;
        match.advertisement.kind = kind;
        // The job writes the ID into `match`, which goes away with this round, so the job has to
        // be finished by then; the check after the pump makes sure of it.
        const int32_t jobId = Start(Service().CreateHostAsync(match, players, local, relay, -1));
        Pump();
        EXPECT_FALSE(Running(jobId));
        EXPECT_EQ(PendingCall(), nullptr);
        ids.push_back(match.advertisement.matchId);
    }
    // The counter starts at -2, which leaves -1 free to mean a match that could not be hosted.
    EXPECT_EQ(ids[0], -2);
    EXPECT_EQ(ids[1], -3);
    // Two random IDs: both with a high half (the odds of a zero draw are
    // 2^-32) and different.
    EXPECT_NE(static_cast<uint64_t>(ids[2]) >> 32, 0u);
    EXPECT_NE(static_cast<uint64_t>(ids[3]) >> 32, 0u);
    EXPECT_NE(ids[2], ids[3]);
    // Neither kind needs a relay, since no server takes part.
    EXPECT_TRUE(asked.empty());
}

TEST_F(MatchJobsTest, HostSendsTheLocalPlayersPlaceAndParty)
{
    NetworkArray<Corvex::AdvertisementPlayer> players = Party();
    const Corvex::SlotReservationInfo local = LocalPlayer();
    OwningPtr<Corvex::MatchRelayLink> relay;
    Corvex::MatchInfo match;
    match.advertisement.kind = 0;
    Start(Service().CreateHostAsync(match, players, local, relay, 321));
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetName().c_str()), "WorldwideHostAsync");
    EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardProfile);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/advertisement/host");
    const auto& sent = call->GetRequest().GetParams();
    ASSERT_EQ(sent.Count(), 28u); // the 24 advertisement parameters, then ours
    const char* ours[] = {"statgroup", "race", "team", "party"};
    const char* values[] = {"70", "4", "2", "321"};
    // The four names are checked by position, from index 24 on, and their values by name. A new
    // advertisement parameter shifts that index and the total of 28 alike.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(sent[24 + i].name.c_str(), sent[24 + i].name.Length()), ours[i]);
        EXPECT_EQ(Param(*call, ours[i]), values[i]);
    }
    Answer(""); // a job left waiting would hold the manager's shutdown
}

// One host scenario: the reply, then how the relay behaves and the time the
// test lets pass while it waits.
TEST_F(MatchJobsTest, HostStepsToItsMatchIdOrToMinusOne)
{
    // The reply lists the mate (9) before Hale (7), the reverse of Party(). The groups and values
    // checked below can be right only if members are matched by profile ID and not by position.
    const std::string members = "[[1,9,33,900,0,0],[1,7,34,700,0,0]]";
    struct Case {
        const char* name;
        std::string reply; // empty: the call times out
        int32_t relayUpAfter;
        uint64_t waitMS; // advanced once per Pump while the job waits for the relay
        int64_t matchId;
        const char* logged; // null: no failure line
    };
    // The third case has no failure line and so is checked like a success up to the relay: the
    // relay was asked for and the members were applied, but the match ID falls back to -1. A
    // result of 0 without members is refused, with that same 0 logged as the reason.
    const Case cases[] = {
        {"relay up at once", "[0,500,\"\",\"127.0.0.1\",4000," + members + "]", 0, 0, 500, nullptr},
        {"relay up after two steps", "[0,501,\"\",\"127.0.0.1\",4000," + members + "]", 2, 1000, 501, nullptr},
        {"relay never up", "[0,502,\"\",\"127.0.0.1\",4000," + members + "]", -1, 2500, -1, nullptr},
        {"accepted without members", "[0,503,\"\",\"127.0.0.1\",4000,[]]", 0, 0, -1,
         "WorldwideHostAsync - failed with reason 0"},
        {"refused", "[4,0,\"\",\"\",0,[]]", 0, 0, -1, "WorldwideHostAsync - failed with reason 4"},
        {"unreadable", "[\"x\"]", 0, 0, -1, "WorldwideHostAsync - failed with reason -1"},
        {"timed out", "", 0, 0, -1, "WorldwideHostAsync - failed with reason -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        // Set before the reply arrives, because the relay is made while the job handles it.
        relayUpAfter = c.relayUpAfter;
        NetworkArray<Corvex::AdvertisementPlayer> players = Party();
        const Corvex::SlotReservationInfo local = LocalPlayer();
        OwningPtr<Corvex::MatchRelayLink> relay;
        Corvex::MatchInfo match;
        match.advertisement.kind = 0;
        db::CaptureSink capture;
        const int32_t jobId = Start(Service().CreateHostAsync(match, players, local, relay, -1));
        Pump();
        Answer(c.reply);
        // The bound of 100 rounds keeps a job that doesn't end from hanging the test; the check
        // after the loop then reports it.
        for (int i = 0; i < 100 && Running(jobId); ++i) {
            clock.Advance(c.waitMS);
            Pump();
        }
        EXPECT_FALSE(Running(jobId));
        EXPECT_EQ(match.advertisement.matchId, c.matchId);
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(capture, c.logged));
            // A refused, unreadable or missing reply has to end the job before any relay is made.
            EXPECT_TRUE(asked.empty());
        } else {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].host, "127.0.0.1");
            EXPECT_EQ(asked[0].port, 4000);
            EXPECT_NE(relay.Get(), nullptr); // the caller's holder keeps the link
            // The members' groups and values reached the players list.
            EXPECT_EQ(players[0].statGroupId, 700);
            EXPECT_EQ(players[0].value, 34);
            EXPECT_EQ(players[1].statGroupId, 900);
            EXPECT_EQ(players[1].value, 33);
        }
    }
}

// --- joining ------------------------------------------------------------------

TEST_F(MatchJobsTest, JoinServerResultsMapToWebResults)
{
    struct Case {
        int32_t server;
        bool mapped;
        int32_t web;
    };
    // The web numbers differ from the server's in four places: 1 becomes 3, 2 becomes 1, 3 becomes
    // 4 and 15 becomes 13. The results 0, 5, 8 and 12 keep their number. The rest have no
    // counterpart, including values outside the server's range.
    const Case cases[] = {
        {0, true, 0},   {1, true, 3},  {2, true, 1},   {3, true, 4},   {5, true, 5},   {8, true, 8},   {12, true, 12},
        {15, true, 13}, {4, false, 0}, {13, false, 0}, {14, false, 0}, {16, false, 0}, {-1, false, 0}, {99, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        // For an unmapped result the variable must stay untouched, which the -77 shows. The join
        // job depends on this to keep the failure it started with.
        int32_t web = -77;
        EXPECT_EQ(Corvex::MapJoinServerResult(c.server, web), c.mapped);
        EXPECT_EQ(web, c.mapped ? c.web : -77);
    }
}

TEST_F(MatchJobsTest, JoinSendsItsThirteenParametersInOrder)
{
    Corvex::VersionAndDataChecksums version;
    version.modName = "Gravetide";
    // The checksum is sent as a signed 32-bit number, so 0xFFFFFFFE goes out as "-2".
    version.dataChecksum = 0xFFFFFFFEu;
    version.cheatsEnabled = true;
    // Stored in the service before the job is created, since the version isn't among the arguments
    // of CreateJoinAsync. The fields left unset here go out as "INVALID" or 0.
    Service().SetOwnVersionAndDataChecksums(version);
    Corvex::MatchAdvertisementInfo advertisement;
    advertisement.kind = 0;
    // Larger than 32 bits can hold, so a match ID cut short on the way to the request would show
    // up.
    advertisement.matchId = 8'000'000'001;
    NetworkArray<Corvex::AdvertisementPlayer> players = Party();
    const Corvex::SlotReservationInfo local = LocalPlayer();
    OwningPtr<Corvex::MatchRelayLink> relay;
    int32_t web = 0;
    NarrowString address;
    NetworkArray<NarrowString> addresses, connections;
    Start(Service().CreateJoinAsync(advertisement, true, u"s\u00e9same", web, address, addresses, connections, relay,
                                    players, local, 55));
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetName().c_str()), "WorldwideJoinAsync");
    EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardProfile);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/advertisement/join");
    // The order is part of the check: names are compared by position, values by name. The accented
    // letter in the password has to arrive as the UTF-8 bytes C3 A9.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"advertisementid", "8000000001"},
        {"password", "s\xc3\xa9same"},
        {"statgroup", "70"},
        {"race", "4"},
        {"team", "2"},
        {"party", "55"},
        {"modname", "Gravetide"},
        {"modversion", "INVALID"},
        {"moddllfile", "INVALID"},
        {"moddllchecksum", "0"},
        {"datachecksum", "-2"},
        {"appbinarychecksum", "0"},
        {"cheatsenabled", "1"},
    };
    const auto& sent = call->GetRequest().GetParams();
    ASSERT_EQ(sent.Count(), expected.size());
    for (uint32_t i = 0; i < sent.Count(); ++i) {
        EXPECT_EQ(std::string(sent[i].name.c_str(), sent[i].name.Length()), expected[i].first);
        EXPECT_EQ(Param(*call, expected[i].first), expected[i].second);
    }
    Answer(""); // a job left waiting would hold the manager's shutdown
}

TEST_F(MatchJobsTest, JoinStepsToItsWebResult)
{
    const std::string members = "[[1,7,34,700,0,0]]";
    struct Case {
        const char* name;
        std::string reply; // empty: the call times out
        int32_t relayUpAfter;
        uint64_t waitMS;
        int32_t web;
        bool relayAsked;
        const char* logged;
    };
    // The job starts out with 3 and replaces it when the server's result has a counterpart. Result
    // 4 has none, so 3 stays. Result 40 is outside the known range and is read as 16, as the log
    // line shows, which has no counterpart either. A relay that stays down turns an accepted join
    // into 4.
    const Case cases[] = {
        {"relay up at once", "[0,\"\",\"10.0.0.2\",4100," + members + "]", 0, 0, 0, true, nullptr},
        {"relay up later", "[0,\"\",\"10.0.0.2\",4100," + members + "]", 3, 1000, 0, true, nullptr},
        {"relay never up", "[0,\"\",\"10.0.0.2\",4100," + members + "]", -1, 2500, 4, true, nullptr},
        {"accepted without members", "[0,\"\",\"10.0.0.2\",4100,[]]", 0, 0, 0, false,
         "WorldwideJoinAsync - failed with reason 0"},
        {"match gone", "[2,\"\",\"\",0,[]]", 0, 0, 1, false, "WorldwideJoinAsync - failed with reason 2"},
        {"wrong race", "[15,\"\",\"\",0,[]]", 0, 0, 13, false, "WorldwideJoinAsync - failed with reason 15"},
        {"wrong password", "[12,\"\",\"\",0,[]]", 0, 0, 12, false, "WorldwideJoinAsync - failed with reason 12"},
        // Unmapped refusals keep the failure the job started with.
        {"unmapped refusal", "[4,\"\",\"\",0,[]]", 0, 0, 3, false, "WorldwideJoinAsync - failed with reason 4"},
        {"unknown result", "[40,\"\",\"\",0,[]]", 0, 0, 3, false, "WorldwideJoinAsync - failed with reason 16"},
        {"unreadable", "[\"x\"]", 0, 0, 3, false, nullptr},
        {"timed out", "", 0, 0, 3, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        relayUpAfter = c.relayUpAfter;
        Corvex::MatchAdvertisementInfo advertisement;
        advertisement.kind = 0;
        advertisement.matchId = 600;
        NetworkArray<Corvex::AdvertisementPlayer> players = Party();
        const Corvex::SlotReservationInfo local = LocalPlayer();
        OwningPtr<Corvex::MatchRelayLink> relay;
        int32_t web = 0; // a success left over from before must not survive
        NarrowString address("stale");
        NetworkArray<NarrowString> addresses, connections;
        addresses.PushBack(NarrowString("old"));
        db::CaptureSink capture;
        const int32_t jobId = Start(Service().CreateJoinAsync(advertisement, false, u"", web, address, addresses,
                                                              connections, relay, players, local, -1));
        // Checked before the first pump: the caller's old address and list must already be cleared
        // when the job has just been started, not when its reply comes.
        EXPECT_TRUE(address.IsEmpty());
        EXPECT_TRUE(addresses.IsEmpty());
        Pump();
        Answer(c.reply);
        // With 1,000 ms a round the relay of the second case is up after three steps, well inside
        // the wait; with 2,500 ms a round the third case runs past the limit.
        for (int i = 0; i < 100 && Running(jobId); ++i) {
            clock.Advance(c.waitMS);
            Pump();
        }
        EXPECT_FALSE(Running(jobId));
        EXPECT_EQ(web, c.web);
        EXPECT_EQ(asked.size(), c.relayAsked ? 1u : 0u);
        if (c.relayAsked) {
            EXPECT_EQ(asked[0].matchId, 600);
            // The member's stat group is written as soon as the reply is accepted, so it is there
            // even when the relay stays down afterwards.
            EXPECT_EQ(players[0].statGroupId, 700);
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(capture, c.logged));
        }
    }
}

TEST_F(MatchJobsTest, RelayWaitEndsJustAfterTenSeconds)
{
    relayUpAfter = -1;
    Corvex::MatchAdvertisementInfo advertisement;
    advertisement.kind = 0;
    advertisement.matchId = 601;
    NetworkArray<Corvex::AdvertisementPlayer> players = Party();
    const Corvex::SlotReservationInfo local = LocalPlayer();
    OwningPtr<Corvex::MatchRelayLink> relay;
    int32_t web = -1;
    NarrowString address;
    NetworkArray<NarrowString> addresses, connections;
    const int32_t jobId = Start(Service().CreateJoinAsync(advertisement, false, u"", web, address, addresses,
                                                          connections, relay, players, local, -1));
    Pump();
    Answer("[0,\"\",\"10.0.0.2\",4100,[[1,7,34,700,0,0]]]");
    ASSERT_TRUE(Running(jobId));
    // The variable already says success while the relay is still awaited and changes to 4 if that
    // fails, so a caller must not act on it before the job has ended.
    EXPECT_EQ(web, 0);
    // At exactly 10,000 ms the job still waits; one more millisecond ends it. The limit has to be
    // exceeded, not merely reached.
    clock.Advance(10'000);
    Pump();
    EXPECT_TRUE(Running(jobId));
    // The cast holds because the fixture's maker creates nothing but ScriptedRelay objects.
    EXPECT_GT(static_cast<ScriptedRelay*>(relay.Get())->processed, 0);
    clock.Advance(1);
    Pump();
    EXPECT_FALSE(Running(jobId));
    EXPECT_EQ(web, 4);
}

TEST_F(MatchJobsTest, JoiningALanMatchHandsBackItsAddress)
{
    Corvex::MatchAdvertisementInfo advertisement;
    // Kind 1 needs no server: the job copies the advertisement's connection address over the stale
    // one and ends in its first pump, with neither a web call nor a relay.
    advertisement.kind = 1;
    advertisement.connectionUrl = "192.168.1.20:6112";
    NetworkArray<Corvex::AdvertisementPlayer> players = Party();
    const Corvex::SlotReservationInfo local = LocalPlayer();
    OwningPtr<Corvex::MatchRelayLink> relay;
    int32_t web = -1;
    NarrowString address("stale");
    NetworkArray<NarrowString> addresses, connections;
    const int32_t jobId = Start(Service().CreateJoinAsync(advertisement, false, u"", web, address, addresses,
                                                          connections, relay, players, local, -1));
    Pump();
    EXPECT_FALSE(Running(jobId));
    EXPECT_EQ(PendingCall(), nullptr);
    EXPECT_EQ(web, 0);
    EXPECT_EQ(std::string(address.c_str(), address.Length()), "192.168.1.20:6112");
    EXPECT_TRUE(asked.empty());
}

// --- observing --------------------------------------------------------------

class ObserveEvents final : public Corvex::AdvertisementListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        // Keeps a copy of each observe result and ignores other advertisement events. A listener
        // must exist before the pump that ends the job, or it misses the event.
        if (auto* observe = dynamic_cast<const Corvex::AdvertisementStartObservingEvent*>(&e))
            heard.push_back(observe->info);
    }
    std::vector<Corvex::AdvertisementStartObservingEvent::Info> heard;
};

class ObserveJobTest : public MatchJobsTest {
protected:
    static Corvex::MatchAdvertisementInfo Watched()
    {
        Corvex::MatchAdvertisementInfo advertisement;
        advertisement.kind = 0;
        advertisement.matchId = 700;
        advertisement.mapName = u"Fjord";
        Corvex::SlotInfo slot;
        slot.team = 1;
        // The slot has an occupant and a data blob, so a test can see that the observer session
        // keeps the slot's data but not the player in it.
        slot.occupant.profileId = 12;
        slot.blob.PushBack(9);
        advertisement.slots.PushBack(slot);
        return advertisement;
    }
    // Starts an observe whose observer session's host job is a held job
    // (or refused when `hostRefuses`).
    Corvex::WorldwideStartObservingAsync* Observe(bool hostRefuses = false)
    {
        auto* job = new Corvex::WorldwideStartObservingAsync(Watched(), u"pw");
        // Replaces the hosting of the observer session and must be set before the job starts. The
        // match is recorded before a refusal is returned, and -1 instead of a job ID tells the
        // observe job that hosting was refused.
        job->SetObserverHost([this, hostRefuses](const Corvex::MatchInfo& match) {
            observerMatches.push_back(match);
            if (hostRefuses) return -1;
            hostJob = new AccountTest::HeldJob("HostAsync", noRelease);
            return manager->GetCallDriver().AddOwnedJob(OwningPtr<Corvex::AsyncJob>(hostJob));
        });
        observeJobId = Start(OwningPtr<Corvex::AsyncJob>(job));
        // The driver owns the job, so the pointer is good only while Running(observeJobId) holds;
        // tests check that before they use it.
        return job;
    }
    // The host job ends; with `session` its match (800) has a session entry.
    void HostEnds(Corvex::WorldwideStartObservingAsync& job, int32_t result, bool session)
    {
        // Created on first use and then kept, so several cases in one test share it.
        if (!fake) fake = std::make_unique<PartyTest::FakeParty>(manager->GetPartyService());
        // The session must be there before the result is reported, because the job looks up the
        // session of match 800 once hosting has succeeded.
        if (session) fake->AddSession(800).advertisement.name = u"watched";
        // Uses the job's own host job ID, since a result under another ID is ignored. A failed
        // host also brings the extended code -4, which has to show up in the final event.
        job.OnHostResult(job.GetHostJobId(), result, 800, result == -1 ? -4 : -1);
        // The held job is let go after its result has been delivered, so the observe job doesn't
        // find a finished host job without a result.
        hostJob->finish = true;
        Pump();
        Pump();
    }

    void TearDown() override
    {
        // The fake refers to the manager's party service and therefore has to go before the base
        // class takes the manager down.
        fake.reset();
        MatchJobsTest::TearDown();
    }

    std::unique_ptr<PartyTest::FakeParty> fake;
    bool noRelease = false;
    // Owned by the driver; usable from the moment the observer host callback ran until the pump
    // that follows `finish`.
    AccountTest::HeldJob* hostJob = nullptr;
    int32_t observeJobId = -1;
    std::vector<Corvex::MatchInfo> observerMatches;
};

TEST_F(ObserveJobTest, StartObservingSendsTheWatchedMatchWithAnEmptyPassword)
{
    const int32_t jobId = Service().StartObserving(Watched());
    ASSERT_NE(jobId, -1);
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/advertisement/startObserving");
    EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardProfile);
    const char* names[] = {"advertisementid", "password",     "modname",           "modversion",   "moddllfile",
                           "moddllchecksum",  "datachecksum", "appbinarychecksum", "cheatsenabled"};
    const auto& sent = call->GetRequest().GetParams();
    // These are the join's thirteen parameters without statgroup, race, team and party: an
    // observer takes no place in the match.
    ASSERT_EQ(sent.Count(), 9u);
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(std::string(sent[i].name.c_str(), sent[i].name.Length()), names[i]);
    EXPECT_EQ(Param(*call, "advertisementid"), "700");
    EXPECT_EQ(Param(*call, "password"), "");
    ObserveEvents events;
    // A refusal ends the job within the answering pump. The event carries the server's 9
    // unchanged, together with the job's ID and the match that was to be watched.
    Answer("[9,\"\",0,[],0,[]]");
    EXPECT_FALSE(Running(jobId));
    ASSERT_EQ(events.heard.size(), 1u);
    EXPECT_EQ(events.heard[0].result, 9);
    EXPECT_EQ(events.heard[0].jobId, jobId);
    EXPECT_EQ(events.heard[0].advertisement.matchId, 700);
}

TEST_F(ObserveJobTest, AnObserveThatConnectsHandsTheRelayToTheObserverSession)
{
    ObserveEvents events;
    Corvex::WorldwideStartObservingAsync* job = Observe();
    Pump();
    Answer("[0,\"127.0.0.1\",4200,[[5,[1,2]]],77,[]]");
    Pump(); // step 3: the observer session's host job
    ASSERT_EQ(observerMatches.size(), 1u);
    const Corvex::MatchInfo& hosted = observerMatches[0];
    // Kind 2 is the local kind, which is hosted without a web call, so the observer session exists
    // on this machine alone.
    EXPECT_EQ(hosted.advertisement.kind, 2);
    EXPECT_EQ(hosted.advertisement.sessionType, 1);
    EXPECT_EQ(hosted.matchType, -2);
    EXPECT_EQ(Text(hosted.advertisement.mapName), u"Fjord");
    ASSERT_EQ(hosted.advertisement.slots.Count(), 1u);
    EXPECT_EQ(hosted.advertisement.slots[0].team, 1);
    EXPECT_EQ(hosted.advertisement.slots[0].blob.Count(), 1u);
    EXPECT_FALSE(hosted.advertisement.slots[0].IsOccupied());
    HostEnds(*job, 0, true);
    // Step 5 waits for the session to report its connection; by then the session has been given
    // the relay together with the ID of the watched match, 700 and not its own 800.
    ASSERT_EQ(job->GetStep(), 5);
    ASSERT_TRUE(manager->GetPartyService().HasSession(800));
    EXPECT_EQ(fake->Script(800).observedMatchId, 700); // the session took the relay
    EXPECT_EQ(fake->Session(800).observeRequestedMatchId, 700);
    Pump();
    EXPECT_TRUE(Running(observeJobId)); // until the session reports
    Corvex::ConnectionOperationInfo connected;
    // Code 0 reports a working connection; a different code at this point ends the observe as
    // failed, as the test below does with 105.
    connected.code = 0;
    connected.text = "connected";
    job->OnOperationInfo(connected);
    Pump();
    EXPECT_FALSE(Running(observeJobId));
    ASSERT_EQ(events.heard.size(), 1u);
    const auto& heard = events.heard[0];
    EXPECT_EQ(heard.result, 0);
    EXPECT_EQ(heard.hostResult, 0);
    // The name comes from the observer session's own match, 800, while the connections and the 77
    // checked below come from the server's reply.
    EXPECT_EQ(Text(heard.observedAdvertisement.name), u"watched");
    ASSERT_EQ(heard.connections.Count(), 1u);
    EXPECT_EQ(heard.connections[0].id, 5);
    EXPECT_EQ(heard.connections[0].values.Count(), 2u);
    EXPECT_EQ(heard.value64, 77);
}

// Every way an observe fails, each ending in exactly one event.
TEST_F(ObserveJobTest, EachFailureEndsInOneEventWithItsResult)
{
    // Names the point at which a case breaks off. The loop below runs the same steps for each case
    // and uses this value to spoil exactly one of them.
    enum class Ends { kReply, kRelay, kHostRefused, kNoSession, kHostFailed, kConnectionFailed, kNoProfile, kLate };
    struct Case {
        const char* name;
        Ends ends;
        int32_t result;
        int32_t extended;
        bool sessionDropped;
    };
    // Result 13 occurs twice and is told apart by the extended code: -1 when the host succeeded
    // but match 800 has no session, -4 when the host itself failed. The two cases with result -1
    // differ in the same way, by -10 and -11.
    const Case cases[] = {
        {"server refuses", Ends::kReply, 3, -1, false},
        {"relay never up", Ends::kRelay, 11, -1, false},
        {"observer host refused", Ends::kHostRefused, -1, -10, false},
        {"no session for the match", Ends::kNoSession, 13, -1, false},
        {"observer host failed", Ends::kHostFailed, 13, -4, false},
        {"observer connection failed", Ends::kConnectionFailed, 14, -1, true},
        {"no local profile", Ends::kNoProfile, -1, -11, false},
        {"reply after ninety seconds", Ends::kLate, 12, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObserveEvents events;
        db::CaptureSink capture;
        relayUpAfter = c.ends == Ends::kRelay ? -1 : 0;
        if (c.ends == Ends::kNoProfile) SignIn(false);
        Corvex::WorldwideStartObservingAsync* job = Observe(c.ends == Ends::kHostRefused);
        Pump();
        // The clock passes the limit of 90,000 ms while the call is still out, so the job must
        // give up with 12 even though the reply it then gets is a success.
        if (c.ends == Ends::kLate) clock.Advance(90'001);
        Answer(c.ends == Ends::kReply ? "[3,\"\",0,[],0,[]]" : "[0,\"127.0.0.1\",4200,[],0,[]]");
        // Thirty rounds of 1,000 ms are more than the relay wait allows but stay well below the
        // limit for the whole job, so the result is the relay's 11 and not 12.
        for (int i = 0; i < 30 && c.ends == Ends::kRelay && Running(observeJobId); ++i) {
            clock.Advance(1000);
            Pump();
        }
        Pump();
        // Running is asked first because the job pointer must not be used once the job has ended.
        // Cases that failed earlier skip this stage and the next.
        if (Running(observeJobId) && job->GetStep() == 4) {
            // A session is also supplied when the host fails, so that the failure can't be put
            // down to a missing session.
            HostEnds(*job, c.ends == Ends::kHostFailed ? -1 : 0,
                     c.ends == Ends::kConnectionFailed || c.ends == Ends::kHostFailed);
        }
        // Reached when the host succeeded and its session was found, which among these cases
        // leaves the failing connection.
        if (Running(observeJobId) && job->GetStep() == 5) {
            Corvex::ConnectionOperationInfo refused;
            refused.code = 105;
            refused.text = "refused";
            job->OnOperationInfo(refused);
            Pump();
        }
        EXPECT_FALSE(Running(observeJobId));
        ASSERT_EQ(events.heard.size(), 1u);
        EXPECT_EQ(events.heard[0].result, c.result);
        // The connection's own code of 105 is not passed on here: that case reports -1 as its
        // extended code.
        EXPECT_EQ(events.heard[0].resultCode, c.extended);
        if (c.sessionDropped) {
            EXPECT_EQ(manager->GetPartyService().FindMatchInfo(800), nullptr);
        }
        if (c.ends == Ends::kLate) {
            EXPECT_TRUE(Logged(capture, "WorldwideStartObservingAsync did not complete within 90000 MS, aborting."));
        }
        EXPECT_TRUE(Logged(capture, "WorldwideStartObservingAsync - completed with result"));
        // The case of the failed host leaves match 800 behind; it is removed so that the next case
        // can add its own.
        manager->GetPartyService().DestroyMatchInfo(800);
        // Signs the player in again for whichever case follows.
        if (c.ends == Ends::kNoProfile) SignIn();
    }
}

TEST_F(ObserveJobTest, OnlyTheObserverHostJobsResultCounts)
{
    Corvex::WorldwideStartObservingAsync* job = Observe();
    Pump();
    Answer("[0,\"127.0.0.1\",4200,[],0,[]]");
    Pump();
    ASSERT_EQ(job->GetStep(), 4);
    // The result is a success but belongs to a different host job, so the observed match has to
    // stay at -1.
    job->OnHostResult(job->GetHostJobId() + 1, 0, 999, -1); // another job's host result
    EXPECT_EQ(job->GetObservedMatchId(), -1);
    // A host event on the manager's dispatcher reaches the job.
    Corvex::AdvertisementHostEvent hosted;
    hosted.info.jobId = job->GetHostJobId();
    hosted.info.result = 0;
    hosted.info.matchId = 801;
    // Sent through the dispatcher instead of by a direct call, which shows that the job itself
    // listens for host events while it waits in step 4.
    manager->GetEventDispatcher().Dispatch(hosted);
    EXPECT_EQ(job->GetObservedMatchId(), 801);
    // Runs the job to its end, so that none is left waiting when the manager shuts down.
    hostJob->finish = true;
    Pump();
    Pump();
    EXPECT_FALSE(Running(observeJobId)); // no session for 801: result 13
}

} // namespace
