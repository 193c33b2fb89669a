// Stations leaving a party session: the removal kinds and reasons every
// removed player is announced with, the host's kick and the code the peer
// session gets, the disconnect job's steps, the null report of a match
// left without its report, the sign-in change, and host migration over the
// in-process hub.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/ConnectJob.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"
#include "corvex/internal/core/tests/PartyHub.h"

namespace {

using Corvex::PartyRemovePlayerEvent;
using Corvex::PartySessionLink;
using Corvex::WorldwidePartyService;

// Every PartyRemovePlayerEvent and PartyHostMigrationEvent a dispatcher
// delivered.
class PdRemovals final : public Corvex::Listener {
public:
    // Listens from construction to destruction. The dispatcher is kept by reference for the
    // destructor, so it must outlive this object.
    explicit PdRemovals(Corvex::EventDispatcher& dispatcher) : m_dispatcher(dispatcher)
    {
        // `this` goes in twice: as the listener that RemoveListener is later given, and as the
        // pointer that comes back to the static Receive as its target.
        dispatcher.AddListener(Corvex::EC_Party, this, &PdRemovals::Receive, this);
    }
    ~PdRemovals() override { m_dispatcher.RemoveListener(this); }

    // One announced player, flattened from the event. Receive fills it by position, so a field
    // that is added or moved here must be matched in its push_back.
    struct Heard {
        int64_t profileId = -1;
        int32_t kind = -1;
        int32_t reasonField = -1;
        int32_t reasonCode = -1;
        int32_t departure = -1;
        int32_t kickReason = -1;
    };
    std::vector<Heard> removed;
    std::vector<Corvex::PartyHostMigrationEvent::Info> migrations;

private:
    static void Receive(void* target, const Corvex::Event& event)
    {
        auto& self = *static_cast<PdRemovals*>(target);
        // The event's code is checked before the cast, because the code alone tells which concrete
        // type stands behind the base reference.
        if (event.GetCode() == Corvex::EventCodes::PartyRemovePlayerEvent) {
            const auto& e = static_cast<const PartyRemovePlayerEvent&>(event);
            // The kind and the reason field come from the player's own record (enumeration,
            // value32), the last three values from the event. The tests compare the two sources
            // because they can differ: a removal with 1005 has 5 in the record and 1005 in the
            // event.
            self.removed.push_back({e.info.player.profile.profileId, e.info.player.enumeration, e.info.player.value32,
                                    e.reasonCode, e.departure, e.kickReason});
        } else if (event.GetCode() == Corvex::EventCodes::PartyHostMigrationEvent) {
            self.migrations.push_back(static_cast<const Corvex::PartyHostMigrationEvent&>(event).info);
        }
    }
    Corvex::EventDispatcher& m_dispatcher;
};

// A host or join job of a match that runs until told.
class PdConnectJob final : public Corvex::ConnectJob {
public:
    PdConnectJob(const char* name, int64_t matchId) : ConnectJob(name, -1, -1), m_matchId(matchId) {}
    // True keeps the job running. A test sets done to let it end at its next Run, which is how the
    // wait of a disconnect job is held and then released.
    bool Run() override { return !done; }
    int64_t GetConnectMatchID() const override { return m_matchId; }
    int32_t GetConnectSessionType() const override { return 0; }
    bool done = false;

private:
    int64_t m_matchId;
};

// The tests use IDs just above this one (71, 72, 75, 79) for further sessions or for ones that do
// not exist.
constexpr int64_t kPdMatch = 70;

// Runs the party service of a signed-in manager against a scripted peer session: `fake` plays the
// session and records what the service asks of it, `heard` records what the game would be told.
// Most tests call Hosted, drive Party() and then compare the two.
class PartyDisconnectTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        // The base goes first, as Party() and the dispatcher are both reached through the manager
        // it provides.
        AccountServiceTest::SetUp();
        SignIn();
        fake = std::make_unique<PartyTest::FakeParty>(Party());
        heard = std::make_unique<PdRemovals>(manager->GetEventDispatcher());
    }
    void TearDown() override
    {
        // Lets jobs still under way finish by answering their calls. The count of rounds is
        // bounded because a job may never end by itself, such as a PdConnectJob whose done stays
        // false.
        for (int i = 0; i < 5 && manager->GetCallDriver().GetJobCount() != 0; ++i) {
            // Ends only when PendingCall stops returning calls that have been answered, so each
            // call needs its response before the next look.
            Pump();
            while (Corvex::WorldwideCallContext* call = PendingCall()) call->SetResponse("[0]");
            Pump();
        }
        // The listener has to go before the base tears down, since its destructor still calls into
        // the manager's dispatcher.
        heard.reset();
        fake.reset();
        AccountServiceTest::TearDown();
    }
    WorldwidePartyService& Party() { return manager->GetPartyService(); }
    // An online match hosted here (station 1, profile 7) with a remote
    // station 3 of the players 30 and 31.
    Corvex::MatchInfo& Hosted(int64_t id = kPdMatch)
    {
        Corvex::MatchInfo& match = fake->AddSession(id, true, true);
        match.advertisement.kind = Corvex::MatchService_Online;
        match.advertisement.sessionType = Corvex::SRT_ReportStats;
        // Three players on two stations. Removing station 3 therefore announces two of them, 30
        // and then 31, while ending the whole session announces three.
        for (const auto& [station, profile] : {std::pair<int64_t, int64_t>{1, 7}, {3, 30}, {3, 31}}) {
            Corvex::PlayerInfo player;
            player.stationId = station;
            player.profile.profileId = profile;
            fake->AddPlayer(id, player);
        }
        // Written over each peer of the session, so peer 1 is the one host: peer 1 gets 1, peer 3
        // gets 0.
        for (auto& peer : fake->Session(id).peers) peer.host = peer.peerId == 1 ? 1 : 0;
        return fake->Session(id).matchInfo;
    }
    // The jobs stay owned by the call driver. A pointer from here may dangle once a Pump lets its
    // job end, so tests fetch the list again after pumping.
    std::vector<Corvex::DisconnectAsync*> DisconnectJobs()
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, "DisconnectAsync", false);
        std::vector<Corvex::DisconnectAsync*> out;
        for (Corvex::AsyncJob* job : jobs) {
            if (auto* disconnect = dynamic_cast<Corvex::DisconnectAsync*>(job)) out.push_back(disconnect);
        }
        return out;
    }
    // The pending match report after a frame; the other calls of the hosted
    // match (its advertisement's) are answered on the way.
    Corvex::WorldwideCallContext* PendingReport()
    {
        // Gives the report three frames to show up, and null means it did not. The call is
        // returned unanswered, so the caller has to set its response. Looking for a report also
        // runs the service, as each frame pumps.
        for (int frame = 0; frame < 3; ++frame) {
            Pump();
            while (Corvex::WorldwideCallContext* call = PendingCall()) {
                if (std::string(call->GetRequest().GetPath().c_str()) == "/game/party/reportMatch") return call;
                call->SetResponse("[0]");
                Pump();
            }
        }
        return nullptr;
    }
    // Matches any part of a captured line. The CaptureSink has to exist before the call whose
    // message is looked for.
    static bool Logged(const db::CaptureSink& capture, const std::string& text)
    {
        for (const std::string& line : capture.Texts()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::unique_ptr<PartyTest::FakeParty> fake;
    std::unique_ptr<PdRemovals> heard;
};

// Every code a removed peer's players can be announced with: the kind and
// the reason field the record carries, and what the game's event reads.
TEST_F(PartyDisconnectTest, PeerRemovalAnnouncesEachPlayerWithTheKindOfItsCode)
{
    struct Case {
        int32_t code;
        int32_t kind;
        int32_t reasonField;
        int32_t reasonCode; // the event's
        int32_t departure;
    };
    // Codes below 1000 keep their value in the reason field. From 1000 on the thousands choose the
    // kind and the rest is the reason: 1999 gives kind 5 and reason 999, 2007 gives kind 3 and
    // reason 7. The event's reasonCode keeps the full code throughout. The rows at 999, 1000, 1999
    // and 2000 pin the edges of the ranges.
    const Case cases[] = {
        {0, 0, 0, 0, PartyRemovePlayerEvent::kLeft},
        {1, 4, 1, 1, PartyRemovePlayerEvent::kLost},
        {2, 4, 2, 2, PartyRemovePlayerEvent::kLost},
        {109, 1, 109, 109, PartyRemovePlayerEvent::kLost},
        {113, 0, 113, 113, PartyRemovePlayerEvent::kLeft},
        {115, 0, 115, 115, PartyRemovePlayerEvent::kLeft}, // a refusal only when it is a kick
        {116, 4, 116, 116, PartyRemovePlayerEvent::kLost},
        {120, 4, 120, 120, PartyRemovePlayerEvent::kLost},
        {130, 4, 130, 130, PartyRemovePlayerEvent::kLost},
        {131, 0, 131, 131, PartyRemovePlayerEvent::kLeft},
        {999, 0, 999, 999, PartyRemovePlayerEvent::kLeft},
        {1000, 5, 0, 1000, PartyRemovePlayerEvent::kLeft},
        {1005, 5, 5, 1005, PartyRemovePlayerEvent::kLeft},
        {1999, 5, 999, 1999, PartyRemovePlayerEvent::kLeft},
        {2000, 3, 0, 2000, PartyRemovePlayerEvent::kKicked},
        {2007, 3, 7, 2007, PartyRemovePlayerEvent::kKicked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case hosts match 70 anew, because the case before took station 3 out and left its
        // two players in removedPlayers.
        Hosted();
        heard->removed.clear();
        Party().PeerRemove(kPdMatch, 3, c.code, "gone");
        // An assertion rather than an expectation, since the entries are indexed below.
        ASSERT_EQ(heard->removed.size(), 2u);
        for (const PdRemovals::Heard& each : heard->removed) {
            EXPECT_EQ(each.kind, c.kind);
            EXPECT_EQ(each.reasonField, c.reasonField);
            EXPECT_EQ(each.reasonCode, c.reasonCode);
            EXPECT_EQ(each.departure, c.departure);
        }
        EXPECT_EQ(heard->removed[0].profileId, 30);
        EXPECT_EQ(heard->removed[1].profileId, 31);
        // The station is gone and its players travel with the next broadcast.
        EXPECT_EQ(fake->Session(kPdMatch).matchInfo.stations.Count(), 1u);
        EXPECT_EQ(fake->Session(kPdMatch).matchInfo.removedPlayers.Count(), 2u);
    }
}

// A kick hands the peer session the code once: the game's reason 7 reaches
// it as 2007 (not 4007) and the event keeps 2007; the service's own kick
// codes pass unchanged.
TEST_F(PartyDisconnectTest, KickHandsThePeerSessionItsCodeOnce)
{
    struct Case {
        const char* what;
        // A callable per case, because Kick has two overloads and the type of the reason picks
        // one: uint8_t is a game reason that gets 2000 added, int32_t is a complete code.
        std::function<void(WorldwidePartyService&)> kick;
        int32_t sessionCode;
        int32_t kind;
        int32_t reasonField;
        int32_t reasonCode;
        int32_t kickReason;
    };
    // Unlike a removal by PeerRemove, a kick leaves the full code in the player's reason field:
    // 2007 here, 7 there. kickReason is the part above 2000, so 2007 gives 7, and the codes 115
    // and 123 give 0. Code 115 is kind 2 as a kick but kind 0 as a plain removal.
    const Case cases[] = {
        {"game reason 7", [](WorldwidePartyService& p) { p.Kick(kPdMatch, 3, uint8_t(7), "bye"); }, 2007, 3, 2007, 2007,
         7},
        {"code 2007", [](WorldwidePartyService& p) { p.Kick(kPdMatch, 3, int32_t(2007), "bye"); }, 2007, 3, 2007, 2007,
         7},
        {"joined while hosting", [](WorldwidePartyService& p) { p.Kick(kPdMatch, 3, int32_t(115), "busy"); }, 115, 2,
         115, 115, 0},
        {"not confirmed", [](WorldwidePartyService& p) { p.Kick(kPdMatch, 3, int32_t(123), "who"); }, 123, 0, 123, 123,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hosted();
        heard->removed.clear();
        c.kick(Party());
        // Comparing the whole list also checks that the session was asked once, with nothing left
        // over from the case before.
        EXPECT_EQ(fake->Script(kPdMatch).kicks, (std::vector<std::pair<int32_t, uint8_t>>{{c.sessionCode, 3}}));
        ASSERT_EQ(heard->removed.size(), 2u);
        for (const PdRemovals::Heard& each : heard->removed) {
            EXPECT_EQ(each.kind, c.kind);
            EXPECT_EQ(each.reasonField, c.reasonField);
            EXPECT_EQ(each.reasonCode, c.reasonCode);
            EXPECT_EQ(each.kickReason, c.kickReason);
        }
        // The station stays until the peer session reports it gone.
        EXPECT_EQ(fake->Session(kPdMatch).matchInfo.stations.Count(), 2u);
    }
}

TEST_F(PartyDisconnectTest, KickedPlayersAreAnnouncedByEachKickButNotAgainWhenThePeerGoes)
{
    Hosted();
    Party().Kick(kPdMatch, 3, uint8_t(1), "one");
    Party().Kick(kPdMatch, 3, uint8_t(1), "two");
    // Two kicks times the two players of station 3. The removal below adds no record but still
    // takes the station out, which leaves station 1 alone.
    EXPECT_EQ(heard->removed.size(), 4u);
    Party().PeerRemove(kPdMatch, 3, 2001, "kicked");
    EXPECT_EQ(heard->removed.size(), 4u);
    EXPECT_EQ(fake->Session(kPdMatch).matchInfo.stations.Count(), 1u);
}

TEST_F(PartyDisconnectTest, KicksByANonHostOfUnknownOrOfTheLocalStationAreIgnored)
{
    db::CaptureSink capture;
    Hosted();
    Party().Kick(kPdMatch, 9, uint8_t(1), "");
    Party().Kick(kPdMatch, 1, uint8_t(1), "");
    // Host status is given up only after the first two kicks, so that their messages can come only
    // from the checks on the station and not from the one on the host.
    fake->SetHost(kPdMatch, false);
    Party().Kick(kPdMatch, 3, uint8_t(1), "");
    // Match 71 has no session. This kick has no message of its own checked here; it must simply
    // leave no kick and no announcement behind.
    Party().Kick(kPdMatch + 1, 3, uint8_t(1), "");
    EXPECT_TRUE(fake->Script(kPdMatch).kicks.empty());
    EXPECT_TRUE(heard->removed.empty());
    EXPECT_TRUE(Logged(capture, "Ignoring attempt to kick unknown station 9"));
    EXPECT_TRUE(Logged(capture, "Ignoring attempt to kick local station 1"));
    EXPECT_TRUE(Logged(capture, "Ignoring attempt by non-host to kick station 3"));
}

// On a station that does not host, the host announces removals: the
// station only drops its peer record.
TEST_F(PartyDisconnectTest, AStationThatDoesNotHostLeavesTheAnnouncementToTheHost)
{
    Hosted();
    fake->SetHost(kPdMatch, false); // local 2, host 1
    Party().PeerRemove(kPdMatch, 3, 2, "lost");
    EXPECT_TRUE(heard->removed.empty());
    // The match info still lists stations 1 and 3, while the peer list shrinks from two records to
    // one.
    EXPECT_EQ(fake->Session(kPdMatch).matchInfo.stations.Count(), 2u);
    EXPECT_EQ(fake->Session(kPdMatch).peers.Count(), 1u);
}

// The game's disconnect: its job waits for the session's host job, sends
// the leave, drops the local peer with 1005 and removes every peer, whose
// players are announced as disconnected by the game with reason 5.
TEST_F(PartyDisconnectTest, AGameDisconnectRunsItsStepsAndEndsTheSession)
{
    db::CaptureSink capture;
    Hosted();
    // The driver owns the job; the raw pointer is kept only to set done, and is not used once the
    // job has been let go.
    auto* host = new PdConnectJob("HostAsync", kPdMatch);
    manager->GetCallDriver().AddOwnedJob(OwningPtr<Corvex::AsyncJob>(host));
    // The uint8_t overload takes a game reason and adds 1000, so 5 becomes 1005.
    Party().Disconnect(kPdMatch, uint8_t(5), "quit");
    EXPECT_TRUE(Logged(capture, "Disconnect called with reasonID 1005 - quit"));
    std::vector<Corvex::DisconnectAsync*> jobs = DisconnectJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->GetReason(), 1005);
    EXPECT_TRUE(Party().IsDisconnecting(kPdMatch));
    // A second disconnect of the session ends at once.
    Party().Disconnect(kPdMatch, uint8_t(6), "again");
    // Enough frames for the second job to find the first one and end, and for the first to reach
    // its wait. One job must be left, standing at the leave step with nothing sent yet.
    for (int i = 0; i < 3; ++i) Pump();
    EXPECT_TRUE(Logged(capture, "Disconnect process already running"));
    jobs = DisconnectJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->GetStep(), Corvex::DisconnectAsync::kStepLeave) << "the host job still runs";
    EXPECT_TRUE(fake->Script(kPdMatch).disconnects.empty());

    host->done = true;
    Pump();
    EXPECT_FALSE(Party().IsJoinable(kPdMatch)) << "the host closes its match first";
    // Stops as soon as the session is gone; the bound keeps a disconnect that hangs from looping
    // forever.
    for (int i = 0; i < 4 && Party().HasSession(kPdMatch); ++i) Pump();
    // Exactly one entry, so the second disconnect's 1006 never reached the peer session. The
    // script can still be read although the party has dropped the session.
    EXPECT_EQ(fake->Script(kPdMatch).disconnects, std::vector<int32_t>{1005});
    EXPECT_FALSE(Party().HasSession(kPdMatch));
    ASSERT_EQ(heard->removed.size(), 3u) << "the remote players and the host's own";
    for (const PdRemovals::Heard& each : heard->removed) {
        EXPECT_EQ(each.kind, Corvex::RemovalKind_Disconnected);
        EXPECT_EQ(each.reasonField, 5);
    }
}

TEST_F(PartyDisconnectTest, InternalDisconnectsOfAnOfflineMatchAreIgnoredGameOnesProceed)
{
    db::CaptureSink capture;
    // Hosted returns a reference into the live session, so this assignment changes the match the
    // service sees.
    Hosted().advertisement.kind = Corvex::MatchService_Offline;
    Party().Disconnect(kPdMatch, int32_t(117), "deselected");
    EXPECT_TRUE(DisconnectJobs().empty());
    EXPECT_TRUE(Logged(capture, "Ignoring Disconnect with reasonID 117 - deselected, because match is offline"));
    // The overload decides again: 117 above was passed as a complete internal code, while this
    // uint8_t 0 is a game reason, becomes 1000 and goes ahead even though the match is offline.
    Party().Disconnect(kPdMatch, uint8_t(0), "menu");
    EXPECT_EQ(DisconnectJobs().size(), 1u);
    Party().Disconnect(kPdMatch + 5, int32_t(1001), "nobody");
    EXPECT_TRUE(Logged(capture, "Disconnect called on unknown session"));
}

TEST_F(PartyDisconnectTest, SignInChangeDisconnectsEverySessionThatIsNotDisconnected)
{
    Hosted(kPdMatch);
    fake->AddSession(kPdMatch + 1, false, true);
    fake->AddSession(kPdMatch + 2, false, false);
    // The third session is already disconnected and must get no job, so the expected list holds 70
    // and 71 only, in that order.
    fake->Script(kPdMatch + 2).state = PartySessionLink::STATE_DISCONNECTED;
    Party().OnSignInChanged();
    std::vector<int64_t> sessions;
    for (Corvex::DisconnectAsync* job : DisconnectJobs()) {
        EXPECT_EQ(job->GetReason(), 118);
        EXPECT_EQ(std::string(job->GetText().c_str()), "WorldwidePartyService::OnSignInChanged");
        sessions.push_back(job->GetSessionID());
    }
    EXPECT_EQ(sessions, (std::vector<int64_t>{kPdMatch, kPdMatch + 1}));
}

// A match that started gets a null report 5 s after its disconnect, unless
// its report went first; a match that never started gets none.
TEST_F(PartyDisconnectTest, AStartedMatchLeftWithoutItsReportGetsANullReport)
{
    struct Case {
        const char* what;
        bool started;
        bool reported;
        bool nullReport;
    };
    const Case cases[] = {
        {"started, left", true, false, true},
        {"started, reported", true, true, false},
        {"never started", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with a fresh service, so that no pending report carries over. The
        // framework's own SetUp and TearDown still pair up around the loop.
        TearDown();
        SetUp();
        Hosted();
        // This is what marks the match as started and owing a report. The last case skips it and
        // so has nothing to file.
        if (c.started) Party().AddPendingReport(kPdMatch);
        if (c.reported) {
            NetworkArray<Corvex::PlayerResult> results;
            results.PushBack(Corvex::PlayerResult());
            EXPECT_TRUE(Party().ReportMatchResults(kPdMatch, results));
            Corvex::WorldwideCallContext* call = PendingReport();
            ASSERT_NE(call, nullptr);
            call->SetResponse("[0]");
            Pump();
        }
        Party().Disconnect(kPdMatch, uint8_t(0), "left");
        for (int i = 0; i < 4; ++i) Pump();
        // The delay has to be exceeded, not just reached: at 5000 ms after the disconnect nothing
        // is sent yet, and the one millisecond added below makes the report due.
        clock.Advance(Corvex::WorldwidePartyService::kNullReportDelayMS);
        EXPECT_EQ(PendingReport(), nullptr) << "not before 5 s have passed";
        clock.Advance(1);
        Corvex::WorldwideCallContext* call = PendingReport();
        // Covers both outcomes: a missing null report fails, and so does one sent for a match that
        // had reported or never started.
        ASSERT_EQ(call != nullptr, c.nullReport);
        if (call != nullptr) {
            EXPECT_EQ(Param(*call, "match_id"), std::to_string(kPdMatch));
            EXPECT_EQ(Param(*call, "profile_ids"), "[]");
            EXPECT_EQ(Param(*call, "counters"), "[]");
            call->SetResponse("[0]");
            Pump();
        }
        // Holds in all three cases, whether the entry was cleared by the real report, by the null
        // one, or never made.
        EXPECT_FALSE(Party().HasPendingReport(kPdMatch));
        clock.Advance(10000);
        EXPECT_EQ(PendingReport(), nullptr) << "filed once";
    }
}

TEST_F(PartyDisconnectTest, MigrationEventsOutOfGameOrWhileDisconnectingAreIgnored)
{
    Hosted();
    Corvex::PartySessionEvent event;
    event.kind = Corvex::PartySessionEvent::kHostMigration;
    event.peerId = 1;
    event.previousPeerId = 2;
    // Three events, each stopped by a different condition: a session that does not exist, one that
    // is not connected, and one that is disconnecting.
    Party().OnHostMigration(kPdMatch + 9, event);
    fake->SetConnected(kPdMatch, false);
    Party().OnHostMigration(kPdMatch, event);
    // Connected again, so that the last event can be turned away only because of the running
    // disconnect.
    fake->SetConnected(kPdMatch, true);
    fake->StartDisconnecting(manager->GetCallDriver(), kPdMatch);
    Party().OnHostMigration(kPdMatch, event);
    EXPECT_TRUE(heard->migrations.empty());
}

// A migration to this station that names no station it knows, or one
// without players, ends the session.
TEST_F(PartyDisconnectTest, AMigrationToAnUnknownOrEmptyStationDisconnects)
{
    struct Case {
        uint8_t newHost;
        int32_t code;
    };
    // Station 9 is not in the match and ends it with 121; station 4 is listed but has no players
    // and ends it with 122.
    for (const Case& c : {Case{9, 121}, Case{4, 122}}) {
        SCOPED_TRACE(c.code);
        TearDown();
        SetUp();
        Hosted();
        Corvex::StationInfo empty;
        empty.stationId = 4;
        fake->Session(kPdMatch).matchInfo.stations.PushBack(empty);
        // Host and local peer are set to the same ID, which makes this station the new host. The
        // lookup of that ID in the match info is what then fails.
        fake->Script(kPdMatch).hostPeerId = c.newHost;
        fake->Script(kPdMatch).localPeerId = c.newHost;
        Corvex::PartySessionEvent event;
        event.kind = Corvex::PartySessionEvent::kHostMigration;
        event.peerId = c.newHost;
        event.previousPeerId = 1;
        Party().OnHostMigration(kPdMatch, event);
        std::vector<Corvex::DisconnectAsync*> jobs = DisconnectJobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0]->GetReason(), c.code);
        EXPECT_TRUE(heard->migrations.empty());
    }
}

// The host of 3 or 4 stations goes: the next station takes over, removes
// the old host's station, names itself the advertisement's host, and every
// station ends with the same match info; the game goes on (a ready request
// reaches the new host).
class PartyMigrationTest : public ::testing::TestWithParam<int> {
protected:
    // A member, so it is set before the test body builds its hub and is still there when the hub
    // goes.
    Corvex::TestClock clock{1'000'000};
};

TEST_P(PartyMigrationTest, TheNextStationTakesTheSessionOver)
{
    constexpr int64_t kSession = 900;
    std::vector<uint8_t> peers;
    // Station IDs start at 1 and hub indexes at 0, so index i is station i + 1: index 0 is the old
    // host and index 1 the new one.
    for (int i = 1; i <= GetParam(); ++i) peers.push_back(uint8_t(i));
    PartyTest::PartyHub hub(kSession, peers);
    // Set on the host's copy, as the hub leaves this field alone. The later change from profile
    // 101 to 102 is then a real change.
    hub.Session(0).matchInfo.advertisement.hostProfileId = PartyTest::PartyHub::ProfileOf(1);
    hub.RunAll();
    hub.Settle();
    std::vector<std::unique_ptr<PdRemovals>> heard;
    // Listening starts after the session has settled, so only the events of the migration are
    // counted. The vector is declared after the hub and thus destroyed first, while the
    // dispatchers still exist.
    for (size_t i = 0; i < hub.Count(); ++i) heard.push_back(std::make_unique<PdRemovals>(hub.At(i).dispatcher));

    // Station 1 is gone; the peer sessions of the others pick station 2.
    for (size_t i = 1; i < hub.Count(); ++i) {
        // Comes before the event because the service asks its link who hosts. The hub reads the
        // same field to route bodies addressed to the host, so later requests go to station 2.
        hub.At(i).Script(kSession).hostPeerId = 2;
        Corvex::PartySessionEvent event;
        event.kind = Corvex::PartySessionEvent::kHostMigration;
        event.sessionId = kSession;
        event.peerId = 2;
        event.previousPeerId = 1;
        hub.At(i).party->OnHostMigration(kSession, event);
        // The loss of the old host follows the migration, so the service already knows its new
        // host when station 1 goes. Each station must still announce that player only once.
        hub.At(i).party->PeerRemove(kSession, 1, 2, "lost");
    }
    hub.At(0).Script(kSession).sent.clear(); // the old host hears nothing more
    for (int round = 0; round < 3; ++round) {
        // Bodies sent during a delivery wait for the next Collect, so an answer needs a further
        // round. The clock moves 125 ms each time to let timed sends come due.
        clock.Advance(125);
        for (size_t i = 1; i < hub.Count(); ++i) hub.At(i).party->Run();
        hub.Collect();
        // The hub still lists station 1 and addresses broadcasts to it as well. Here `to` is a
        // peer ID, not the addressing mode that the scripted link records under the same name.
        std::erase_if(hub.inFlight, [](const PartyTest::PartyHub::InFlight& m) { return m.to == 1; });
        hub.Deliver();
    }

    const Corvex::MatchInfo& host = hub.Session(1).matchInfo;
    EXPECT_EQ(host.advertisement.hostProfileId, PartyTest::PartyHub::ProfileOf(2));
    for (size_t i = 1; i < hub.Count(); ++i) {
        SCOPED_TRACE(i);
        const Corvex::MatchInfo& match = hub.Session(i).matchInfo;
        EXPECT_EQ(match.changeNumber, host.changeNumber);
        // One station fewer than the hub has: two left of three, or three left of four.
        EXPECT_EQ(match.stations.Count(), hub.Count() - 1);
        for (const Corvex::StationInfo& station : match.stations) {
            EXPECT_NE(station.stationId, 1);
        }
        EXPECT_EQ(hub.At(i).party->GetHostStationID(kSession), 2);
        ASSERT_EQ(heard[i]->migrations.size(), 1u);
        EXPECT_EQ(heard[i]->migrations[0].result, 0);
        EXPECT_EQ(heard[i]->migrations[0].previousHostStationID, 1);
        EXPECT_EQ(heard[i]->migrations[0].newHostStationID, 2);
        EXPECT_EQ(heard[i]->migrations[0].newHostStation.stationId, 2);
        ASSERT_EQ(heard[i]->removed.size(), 1u) << "the old host's player, once";
        EXPECT_EQ(heard[i]->removed[0].profileId, PartyTest::PartyHub::ProfileOf(1));
        EXPECT_EQ(heard[i]->removed[0].kind, Corvex::RemovalKind_Internal);
    }

    // The game goes on: the last station readies its player at the new host.
    const size_t last = hub.Count() - 1;
    const int64_t profile = PartyTest::PartyHub::ProfileOf(uint8_t(last + 1));
    hub.At(last).party->SetPlayerReady(kSession, profile, true);
    // The request must first reach station 2, and its updated match info must then come back to
    // the others, which takes at least two rounds.
    for (int round = 0; round < 3; ++round) {
        clock.Advance(125);
        for (size_t i = 1; i < hub.Count(); ++i) hub.At(i).party->Run();
        hub.Collect();
        std::erase_if(hub.inFlight, [](const PartyTest::PartyHub::InFlight& m) { return m.to == 1; });
        hub.Deliver();
    }
    for (size_t i = 1; i < hub.Count(); ++i) {
        SCOPED_TRACE(i);
        Corvex::PlayerInfo player;
        // Asked of each remaining station, not just the new host, so the flag must have come back
        // with the match info.
        ASSERT_TRUE(hub.At(i).party->GetPlayer(kSession, profile, player));
        EXPECT_TRUE(player.slot.boolFlag) << "ready";
        EXPECT_EQ(hub.Session(i).matchInfo.changeNumber, hub.Session(1).matchInfo.changeNumber);
    }
}

// With three stations the new host has one other station to update; with four it has two, which
// must also agree with each other.
INSTANTIATE_TEST_SUITE_P(Stations, PartyMigrationTest, ::testing::Values(3, 4));

} // namespace
