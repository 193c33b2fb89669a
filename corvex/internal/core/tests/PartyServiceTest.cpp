// The party service over scripted session links: the answers for unknown
// sessions, the derived connection state, the host's edits of the match
// info, the requests to the host, the join data check and the per-frame
// step.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/ConnectJob.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace {

using Corvex::PartySessionLink;
using Corvex::WorldwidePartyService;

// A host or join job of a match that runs until told.
class HeldConnectJob final : public Corvex::ConnectJob {
public:
    // The match ID is what ties the held job to a session: the driver hands the job out as a
    // general job, and GetConnectMatchID says which match it is connecting.
    HeldConnectJob(const char* name, int64_t matchId) : ConnectJob(name, -1, -1), m_matchId(matchId) {}
    // True keeps the job in the driver. Once a test sets done, the next Process call gets false
    // and can finish the job.
    bool Run() override { return !done; }
    int64_t GetConnectMatchID() const override { return m_matchId; }
    int32_t GetConnectSessionType() const override { return 0; }
    bool done = false;

private:
    int64_t m_matchId;
};

// Runs the real party service of a signed-in account against scripted links. Tests change a
// session through the fake or through the MatchInfo reference it returns, then read the result
// back through the service.
class PartyServiceTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        // The base setup has to come first, because Party() goes through the inherited manager,
        // and the fake is built on that service once the account is signed in.
        AccountServiceTest::SetUp();
        SignIn();
        fake = std::make_unique<PartyTest::FakeParty>(Party());
    }
    void TearDown() override
    {
        // The server calls the tests made (state updates, leaves): accepted.
        for (int i = 0; i < 5 && manager->GetCallDriver().GetJobCount() != 0; ++i) {
            // The first pump lets queued jobs issue their calls, the inner loop answers those that
            // are pending, and the second pump lets the jobs take the answers. The limit of five
            // rounds keeps a job that does not finish from hanging the teardown.
            Pump();
            while (Corvex::WorldwideCallContext* call = PendingCall()) call->SetResponse("[0]");
            Pump();
        }
        // The fake was built on the party service, so it goes before the base teardown takes the
        // service's surroundings away.
        fake.reset();
        AccountServiceTest::TearDown();
    }
    WorldwidePartyService& Party() { return manager->GetPartyService(); }
    // Matches a part of a captured line, so a test can name just the words it cares about and
    // leave out prefixes.
    static bool Logged(const db::CaptureSink& capture, const std::string& text)
    {
        for (const std::string& line : capture.Texts()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Counts the jobs held under this name at this moment without running them. A job started
    // earlier in the same test still counts until something pumps the driver.
    int32_t Jobs(const char* name)
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, name, false);
        return static_cast<int32_t>(jobs.Count());
    }
    // A connected online match this station hosts, in the lobby.
    Corvex::MatchInfo& Hosted(int64_t id)
    {
        // The flags make this station the host and the link connected. The reference is to the
        // live match, so what a test writes through it is what the service reads next.
        Corvex::MatchInfo& match = fake->AddSession(id, true, true);
        match.advertisement.kind = Corvex::MatchService_Online;
        match.advertisement.state = Corvex::MS_Setup;
        return match;
    }

    std::unique_ptr<PartyTest::FakeParty> fake;
};

TEST_F(PartyServiceTest, AnUnknownSessionAnswersNothing)
{
    WorldwidePartyService& party = Party();
    Corvex::MatchInfo match;
    Corvex::StationInfo station;
    Corvex::PlayerInfo player;
    NetworkArray<Corvex::PlayerInfo> players;
    // No session 77 was added, so queries fall back to fixed answers: MS_None for the state, -1
    // for station IDs and false for lookups. IsDisconnected is the one query here that answers
    // true, as a missing session counts as disconnected.
    EXPECT_EQ(party.GetMatchState(77), Corvex::MS_None);
    EXPECT_EQ(party.GetLocalStationID(77), -1);
    EXPECT_EQ(party.GetHostStationID(77), -1);
    EXPECT_FALSE(party.HasSession(77));
    EXPECT_FALSE(party.GetMatchInfo(77, match));
    EXPECT_FALSE(party.GetPlayers(77, players));
    EXPECT_FALSE(party.GetPlayer(77, 7, player));
    EXPECT_FALSE(party.GetLocalStation(77, station));
    EXPECT_FALSE(party.IsHost(77));
    EXPECT_FALSE(party.IsConnected(77));
    EXPECT_TRUE(party.IsDisconnected(77));
    EXPECT_FALSE(party.IsJoinable(77));
    EXPECT_FALSE(party.SetMatchType(77, 3));
    EXPECT_EQ(party.SetSlotState(77, 0, 1, -1, -1, -1, 0, nullptr), 1);
    EXPECT_FALSE(party.SwapSlots(77, 0, 1));
    EXPECT_FALSE(party.CheckInvitation(77, 77, 7, Corvex::WideString()));
    EXPECT_EQ(party.LeaveSessionInternal(77), -1);
    // The sink starts here, after the other calls, so the line found can only come from
    // SetVisible. That call gives the test no result to check, which leaves the log as its visible
    // effect.
    db::CaptureSink capture;
    party.SetVisible(77, true);
    EXPECT_TRUE(Logged(capture, "SetVisible: unknown sessionID"));
}

TEST_F(PartyServiceTest, TheConnectionStateIsDerivedFromTheJobsAndTheSession)
{
    // Each row expects exactly one of the four state flags to be true, so the derived states
    // exclude one another.
    struct Case {
        const char* name;
        int32_t linkState;
        const char* connectJob; // null: none
        bool disconnectJob;
        bool connecting, connected, disconnecting, disconnected;
    };
    // Jobs outrank the link. With a HostAsync job a connected link still reads as connecting, and
    // with a disconnect job it reads as disconnecting. A link in STATE_CONNECTING without a job to
    // drive it counts as disconnected.
    const Case cases[] = {
        {"connected", PartySessionLink::STATE_CONNECTED, nullptr, false, false, true, false, false},
        {"hosting", PartySessionLink::STATE_CONNECTED, "HostAsync", false, true, false, false, false},
        {"joining", PartySessionLink::STATE_CONNECTING, "JoinAsync", false, true, false, false, false},
        {"disconnecting", PartySessionLink::STATE_CONNECTED, nullptr, true, false, false, true, false},
        {"nothing holds it", PartySessionLink::STATE_CONNECTING, nullptr, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->AddSession(10);
        fake->Script(10).state = c.linkState;
        HeldConnectJob* connect = nullptr;
        if (c.connectJob != nullptr) {
            connect = new HeldConnectJob(c.connectJob, 10);
            // The driver owns the job from here on. The raw pointer is kept to set done later and
            // is not used after the Process call that ends the job.
            manager->GetCallDriver().AddOwnedJob(OwningPtr<Corvex::AsyncJob>(connect));
        }
        PartyTest::FakeParty::HeldDisconnect* disconnect =
            c.disconnectJob ? fake->StartDisconnecting(manager->GetCallDriver(), 10) : nullptr;
        EXPECT_EQ(Party().IsConnecting(10), c.connecting);
        // The session-wide forms can be compared with the same flag only because session 10 is the
        // sole one with jobs, which the cleanup at the end of each row preserves.
        EXPECT_EQ(Party().IsConnectingAny(), c.connecting);
        EXPECT_EQ(Party().IsConnected(10), c.connected);
        EXPECT_EQ(Party().IsDisconnecting(10), c.disconnecting);
        EXPECT_EQ(Party().IsDisconnectingAny(), c.disconnecting);
        EXPECT_EQ(Party().IsDisconnected(10), c.disconnected);
        // Both jobs must be released and processed before the next row. A connect job left over
        // for match 10 would make that row read as connecting as well.
        if (connect != nullptr) connect->done = true;
        if (disconnect != nullptr) disconnect->done = true;
        manager->GetCallDriver().Process();
        Party().DestroyMatchInfo(10);
    }
}

TEST_F(PartyServiceTest, SetMatchStateChangesOnlyOnTheConnectedHostAndCallsTheServerForTheGameStart)
{
    struct Case {
        const char* name;
        bool host;
        int32_t kind;
        int32_t from, to;
        bool changes;    // state stored and a new change number
        bool serverCall; // the state update job
        const char* logged;
    };
    // Only the change to state 1 in an online match reaches the server. Going from 1 to 0 or from
    // 0 to 2 is stored and counted as a change but starts no job, and a LAN match stores state 1
    // without a call.
    const Case cases[] = {
        {"the same state", true, Corvex::MatchService_Online, 0, 0, false, false, "state 0 unchanged ignoring"},
        {"back to the lobby", true, Corvex::MatchService_Online, 1, 0, true, false, nullptr},
        {"another state", true, Corvex::MatchService_Online, 0, 2, true, false, nullptr},
        {"the game starts", true, Corvex::MatchService_Online, 0, 1, true, true, "state 1 - updating server"},
        {"a LAN game starts", true, Corvex::MatchService_LAN, 0, 1, true, false,
         "state 1 not an online game, no server call necessary"},
        {"not the host", false, Corvex::MatchService_Online, 0, 1, false, false, nullptr},
    };
    // Rows use sessions 21 to 26, so the state and change number of one row cannot leak into
    // another.
    int64_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corvex::MatchInfo& match = fake->AddSession(++id, c.host, true);
        match.advertisement.kind = c.kind;
        match.advertisement.state = c.from;
        // Copied before the call because match refers to the live object, whose number the call
        // may raise.
        const int32_t change = match.changeNumber;
        // Nothing pumps the driver between rows, so the job from "the game starts" is still there
        // in the LAN row. There the count is 1 before and 1 after, and the difference of 0 is what
        // shows that no new job was started.
        const int32_t jobsBefore = Jobs("WorldwideUpdateStateAsync");
        db::CaptureSink capture;
        Party().SetMatchState(id, c.to);
        EXPECT_EQ(Party().GetMatchState(id), c.changes ? c.to : c.from);
        EXPECT_EQ(match.changeNumber, c.changes ? change + 1 : change);
        EXPECT_EQ(Jobs("WorldwideUpdateStateAsync") - jobsBefore, c.serverCall ? 1 : 0);
        // A null text means the row makes no claim about the log, not that the log must be empty.
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(capture, c.logged));
        }
    }
}

TEST_F(PartyServiceTest, SetMatchTypeOnTheHostOnly)
{
    Corvex::MatchInfo& match = Hosted(30);
    match.matchType = 4;
    db::CaptureSink capture;
    EXPECT_TRUE(Party().SetMatchType(30, 4));
    EXPECT_FALSE(Logged(capture, "SetMatchType"));
    // Asking for the type already set succeeds but is not a change: the number stays at 1, and the
    // step to type 5 below raises it to 2.
    EXPECT_EQ(match.changeNumber, 1);
    EXPECT_TRUE(Party().SetMatchType(30, 5));
    EXPECT_TRUE(Logged(capture, "WorldwidePartyService::SetMatchType - new type 5 - updating server"));
    EXPECT_EQ(match.matchType, 5);
    EXPECT_EQ(match.changeNumber, 2);
    // Only the host flag changes, so the refusal of type 6 and the kept type 5 come from the role
    // alone.
    fake->SetHost(30, false);
    EXPECT_FALSE(Party().SetMatchType(30, 6));
    EXPECT_EQ(match.matchType, 5);
}

// A match keeps at least one seat (states 0, 3, 4, 5).
TEST_F(PartyServiceTest, SetSlotStateKeepsOneSeat)
{
    struct Case {
        const char* name;
        std::vector<int32_t> states;
        int32_t index, to;
        int32_t result;
        std::vector<int32_t> after;
    };
    // The service looks at what would remain. In {1, 2} no slot is a seat, so slot 0, asked to be
    // 1, becomes 0. In {0, 3} slot 1 is still a seat, so slot 0 may go to 1. An index past the
    // slots answers 1 although 0 was asked for, and changes nothing.
    const Case cases[] = {
        {"no seat left: the slot becomes one", {1, 2}, 0, 1, 0, {0, 2}},
        {"the last seat stays", {0, 1}, 0, 1, 0, {0, 1}},
        {"a second seat may go", {0, 3}, 0, 1, 1, {1, 3}},
        {"a seat may change to a seat", {4, 1}, 0, 5, 5, {5, 1}},
        {"an open slot may close", {0, 1}, 1, 2, 2, {0, 2}},
        {"past the slots", {0}, 1, 0, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Session 40 is added again for each row. The comparison of the whole slot list below
        // relies on this starting with no slots.
        Corvex::MatchInfo& match = Hosted(40);
        for (int32_t state : c.states) {
            Corvex::SlotInfo slot;
            slot.state = state;
            match.advertisement.slots.PushBack(slot);
        }
        // The result is the state the slot ends up with, which may differ from the one asked for:
        // "the last seat stays" asks for 1 and gets 0. The -1 arguments leave the other settings
        // alone.
        EXPECT_EQ(Party().SetSlotState(40, c.index, c.to, -1, -1, -1, 0, nullptr), c.result);
        std::vector<int32_t> after;
        for (const Corvex::SlotInfo& slot : match.advertisement.slots) after.push_back(slot.state);
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(PartyServiceTest, SetSlotStateSetsTheGivenSettingsAndOnlyTheHostChangesSlots)
{
    Corvex::MatchInfo& match = Hosted(41);
    Corvex::SlotInfo slot;
    slot.team = 2;
    slot.value32 = 6;
    match.advertisement.slots.PushBack(slot);
    match.advertisement.slots.PushBack(slot);
    NetworkArray<uint8_t> bytes;
    bytes.PushBack(9);
    // Changes slot 1 to state 3 with every setting but the team given. It all counts as one
    // change, so the change number goes from 1 to 2 and not up once per setting.
    EXPECT_EQ(Party().SetSlotState(41, 1, 3, -1, 8, 5, 7, &bytes), 3);
    const Corvex::SlotInfo& set = match.advertisement.slots[1];
    EXPECT_EQ(set.team, 2); // -1 keeps it
    EXPECT_EQ(set.value32, 8);
    EXPECT_EQ(set.rankCondition, 5); // the race
    EXPECT_EQ(set.byteValue, 7);     // the default rank behaviour leaves an empty slot alone
    EXPECT_EQ(set.blob.Count(), 1u);
    EXPECT_EQ(match.changeNumber, 2);
    fake->SetHost(41, false);
    EXPECT_EQ(Party().SetSlotState(41, 1, 1, -1, -1, -1, 0, nullptr), 3); // the state as it is
    EXPECT_EQ(match.advertisement.slots[1].state, 3);
}

TEST_F(PartyServiceTest, RequestsGoToTheHostFromAStationAndAreHandledOnTheHost)
{
    struct Case {
        const char* name;
        uint8_t kind;
        void (*request)(WorldwidePartyService&, int64_t);
    };
    // The lambdas capture nothing, so they convert to plain function pointers, and the same
    // request can be run once as a station and once as the host. The kind is the first byte
    // expected in the message.
    const Case cases[] = {
        {"ready", 2, [](WorldwidePartyService& p, int64_t id) { p.SetPlayerReady(id, 7, true); }},
        {"slot", 3, [](WorldwidePartyService& p, int64_t id) { p.RequestSlot(id, 7, 1, 2, -1, 3); }},
        {"swap reply", 6, [](WorldwidePartyService& p, int64_t id) { p.ReplySwapSlot(id, 4, 1); }},
        {"ping", 8, [](WorldwidePartyService& p, int64_t id) { p.SendPingToHost(id, 120); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->AddSession(50, false, true);
        c.request(Party(), 50);
        // Asserted, not just expected, because the next line reads the first entry. Exactly one
        // message also requires that adding session 50 again starts with an empty sent list.
        ASSERT_EQ(fake->Script(50).sent.size(), 1u);
        const auto& sent = fake->Script(50).sent[0];
        EXPECT_EQ(sent.to, 2); // the host
        EXPECT_EQ(sent.channel, WorldwidePartyService::PartyMessageChannel);
        ASSERT_FALSE(sent.body.empty());
        EXPECT_EQ(sent.body[0], c.kind);

        // Same request, but this station is the host, so nothing may go out over the link.
        fake->AddSession(51, true, true);
        c.request(Party(), 51);
        EXPECT_TRUE(fake->Script(51).sent.empty()); // the host applies it itself
    }
}

TEST_F(PartyServiceTest, UndecodableJoinDataIsRefusedWithReason113)
{
    fake->AddSession(60, true, true);
    // The party answers every session's join question.
    PartySessionLink::ConnectionCallback* callback = fake->Script(60).callback;
    ASSERT_NE(callback, nullptr);
    // No data at all and three bytes that do not decode take the same way out: refusal, code 113
    // and the same text. The log line tells them apart by the byte count, 0 or 3.
    for (const std::vector<uint8_t>& data : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2, 3}}) {
        SCOPED_TRACE(data.size());
        NetworkArray<uint8_t> bytes;
        for (uint8_t b : data) bytes.PushBack(b);
        Corvex::PartySessionReason reason;
        db::CaptureSink capture;
        EXPECT_FALSE(callback->ValidateCustomData(60, bytes, reason));
        EXPECT_EQ(reason.code, 113);
        EXPECT_EQ(std::string(reason.text.c_str()), "stream failure - corrupt data");
        EXPECT_TRUE(Logged(capture,
                           "ValidateCustomData: called with " + std::to_string(data.size()) + " bytes of custom data"));
    }
}

TEST_F(PartyServiceTest, CheckInvitationWantsTheMatchAndItsPasswordAndSomeoneNew)
{
    Corvex::MatchInfo& match = Hosted(70);
    match.password = u"pw";
    Corvex::PlayerInfo player;
    player.profile.profileId = 8;
    player.stationId = 2;
    fake->AddPlayer(70, player);
    // The accepted call is the baseline: session 70, match 70, a profile that is not in the match
    // and the right password. Each refusal below changes just one of these, so it shows which
    // check turned it down.
    EXPECT_TRUE(Party().CheckInvitation(70, 70, 9, Corvex::WideString(u"pw")));
    EXPECT_FALSE(Party().CheckInvitation(70, 70, 8, Corvex::WideString(u"pw"))); // already a player
    EXPECT_FALSE(Party().CheckInvitation(70, 70, 9, Corvex::WideString(u"px")));
    EXPECT_FALSE(Party().CheckInvitation(70, 71, 9, Corvex::WideString(u"pw")));
}

TEST_F(PartyServiceTest, DestroyingAMatchTheServerKnowsLeavesIt)
{
    Hosted(80);
    EXPECT_EQ(Party().LeaveSessionInternal(80), -1); // the server does not know it yet
    // This marks the match as known to the server by setting needLeave. Before it, leaving answers
    // -1; after it, destroying the match starts a leave job.
    Party().OnJoinAdvertisementSuccess(80);
    EXPECT_TRUE(fake->Session(80).needLeave);
    // The session is gone at once while the leave job is still waiting in the driver. TearDown
    // later answers its call.
    Party().DestroyMatchInfo(80);
    EXPECT_FALSE(Party().HasSession(80));
    EXPECT_EQ(Jobs("WorldwideLeaveAdvertisementAsync"), 1);
}

TEST_F(PartyServiceTest, TheEndOfThePartyAnAutomatchFollowsEndsTheAutomatch)
{
    // A member follows its leader's automatch for party 82; another party
    // ending leaves it searching, its own party ending stops it.
    fake->AddSession(82);
    fake->AddSession(83);
    Corvex::WorldwideAutomatchService& automatch = manager->GetAutomatchService();
    automatch.OnStartPollingNotification(5'000'000'091, 82);
    // Polling has to be running first, or the checks that it stops would pass without proving
    // anything.
    ASSERT_TRUE(automatch.IsPolling());
    Party().DestroyMatchInfo(83);
    EXPECT_TRUE(automatch.IsPolling());
    EXPECT_EQ(automatch.GetPartySessionID(), 82);
    Party().DestroyMatchInfo(82);
    EXPECT_FALSE(automatch.IsPolling());
    // The followed party ID is cleared together with the polling, so a later party end has no
    // stale 82 to match.
    EXPECT_EQ(automatch.GetPartySessionID(), -1);
}

TEST_F(PartyServiceTest, RunRemovesDisconnectedSessionsAndStillStepsEveryOther)
{
    // 90 goes first; the walk starts again and 91, the host, still drops its
    // dangling station; 92 at the end goes too.
    fake->AddSession(90, false, false);
    // This reference is used again after Run has removed sessions 90 and 92, so removing other
    // sessions must leave the match info of 91 where it is.
    Corvex::MatchInfo& kept = Hosted(91);
    Corvex::PlayerInfo own;
    own.profile.profileId = 7;
    own.stationId = 1;
    fake->AddPlayer(91, own);
    Corvex::StationInfo dangling;
    dangling.stationId = 5; // no peer of the session
    kept.stations.PushBack(dangling);
    fake->AddSession(92, false, false);
    db::CaptureSink capture;
    // A single step has to do all of it: remove the sessions on both sides of 91 and still clean
    // up the stations of 91.
    EXPECT_TRUE(Party().Run());
    EXPECT_FALSE(Party().HasSession(90));
    EXPECT_FALSE(Party().HasSession(92));
    // Asserted because kept would refer to a destroyed match if 91 had been removed too.
    ASSERT_TRUE(Party().HasSession(91));
    ASSERT_EQ(kept.stations.Count(), 1u);
    EXPECT_EQ(kept.stations[0].stationId, 1);
    EXPECT_TRUE(
        Logged(capture, "SessionID : 90 - We're in a disconnected state, removing all peers and destroy matchinfo"));
}

} // namespace

namespace {

// The session layer goes before the party: the links (its sessions) go
// first, and a later session gets none.
TEST_F(PartyServiceTest, DroppedLinksLeaveTheSessionsWithoutAPeerSession)
{
    Hosted(95);
    // Dropping the links keeps the match info. Session 95 stays in the service with an empty link,
    // so it reads as not connected and its local station ID falls back to -1.
    Party().DropSessionLinks();
    EXPECT_FALSE(fake->Session(95).link);
    EXPECT_FALSE(Party().IsConnected(95));
    EXPECT_EQ(Party().GetLocalStationID(95), -1);
    Corvex::MatchInfo match;
    match.advertisement.matchId = 96;
    // Created directly on the service, not through AddSession, so the fake does not set up a
    // script of its own. The missing entry for 96 below then shows that no link was requested for
    // it.
    ASSERT_NE(Party().CreateMatchInfo(match, false), nullptr);
    EXPECT_FALSE(fake->Session(96).link);
    EXPECT_EQ(fake->scripts.count(96), 0u);
}

} // namespace
