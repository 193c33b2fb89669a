// Hosting a match: the host job's states against a stand-in web host and
// the party stand-in, on a stepped clock; the result event, the automatch
// outcome, what stays of the match record, and that passwords reach no log
// and no event.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/HostAsync.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace HostAsyncTests {

using Corvex::HostAsync;
namespace R = Corvex::JoinResult;

// The web host as the composite sees it: after `steps` runs it writes the
// match ID it was told (-1: the call failed).
class FakeHostWeb final : public Corvex::AsyncJob {
public:
    // The match is held by reference and written from Run, so it has to outlive this job.
    FakeHostWeb(Corvex::MatchInfo& match, int64_t matchId, int32_t steps)
        : AsyncJob("WorldwideHostAsync"), m_match(match), m_matchId(matchId), m_steps(steps)
    {}
    bool Run() override
    {
        // With one step the first Run finds 1, leaves 0 and asks to go on; the second finds 0,
        // writes the ID and ends the job. The host job therefore has to wait at least one frame
        // for its web call.
        if (m_steps-- > 0) return true;
        m_match.advertisement.matchId = m_matchId;
        return false;
    }

private:
    Corvex::MatchInfo& m_match;
    int64_t m_matchId;
    int32_t m_steps;
};

// Result -99 and the -1 IDs are starting values only; OnEvent overwrites every field, so a test
// reads what the event carried.
struct HostHeard {
    int32_t jobId = -1;
    int32_t result = -99;
    std::string text;
    int64_t matchId = -1;
    int64_t profileId = -1;
    int64_t partyId = -1;
    std::u16string password;
};

class HostEvents final : public Corvex::AdvertisementListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        // Other advertisement events are skipped, so the size of heard_ counts host completions
        // alone and a test can demand exactly one.
        auto* host = dynamic_cast<const Corvex::AdvertisementHostEvent*>(&e);
        if (host == nullptr) return;
        HostHeard heard;
        heard.jobId = host->info.jobId;
        heard.result = host->info.result;
        heard.text = host->info.resultText;
        heard.matchId = host->info.matchInfo.advertisement.matchId;
        heard.profileId = host->info.profileId;
        heard.partyId = host->info.partyId;
        // Copied along so that a test can prove the event carries no password.
        heard.password = AccountTest::Text(host->info.matchInfo.password);
        heard_.push_back(heard);
    }
    std::vector<HostHeard> heard_;
};

// The relay a web host names for its match.
class HostTestRelay final : public Corvex::MatchRelayLink {
public:
    // Always connected and with nothing to process: the tests look only at when the relay is
    // handed to the session link, which counts it and lets it go.
    bool IsConnected() const override { return true; }
    void Process() override {}
};

// The match and party IDs lie far apart because both index the same map of scripts, and some tests
// count upward from kMatch (5001, 5002 and so on).
constexpr int64_t kMatch = 5000;
constexpr int64_t kParty = 900;

class HostAsyncTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: Party() and Service() below both go through the manager.
        AccountServiceTest::SetUp();
        SignIn();
        fake = std::make_unique<PartyTest::FakeParty>(Party());
        events = std::make_unique<HostEvents>();
        // The maker captures this fixture and reads webRelay and webMatchId when it runs, not when
        // it is installed. A test sets them before the host job reaches its web step, and TearDown
        // removes the maker before the fixture goes.
        Service().SetHostWebJobMaker([this](Corvex::MatchInfo& match, NetworkArray<Corvex::AdvertisementPlayer>&,
                                            const Corvex::SlotReservationInfo&,
                                            OwningPtr<Corvex::MatchRelayLink>& relay, int64_t) {
            ++webJobs;
            if (webRelay) relay = OwningPtr<Corvex::MatchRelayLink>(new HostTestRelay);
            return OwningPtr<Corvex::AsyncJob>(new FakeHostWeb(match, webMatchId, 1));
        });
    }
    // A host job still waiting, or the publication of a hosted match,
    // would hold the shutdown's pumps on the stopped clock; past their time
    // limits they go.
    void TearDown() override
    {
        Pump();
        // At most 20 rounds of 31 seconds, or 620 seconds on the stepped clock. A job that
        // outlasts that is reported by name below instead of hanging the test.
        for (int i = 0; i < 20 && manager->GetCallDriver().GetJobCount() != 0; ++i) {
            // The leave calls of the matches that went: accepted.
            while (Corvex::WorldwideCallContext* call = PendingCall()) call->SetResponse("[0]");
            clock.Advance(31'000);
            Pump();
        }
        NetworkArray<Corvex::AsyncJob*> left;
        manager->GetCallDriver().GetJobs(left, nullptr, false);
        for (Corvex::AsyncJob* job : left) ADD_FAILURE() << "still running: " << job->GetName().c_str();
        Service().SetHostWebJobMaker(nullptr);
        events.reset();
        // The fake's destructor walks the party service and destroys its sessions, so it has to
        // run while the manager still exists.
        fake.reset();
        AccountServiceTest::TearDown();
    }
    Corvex::WorldwideAdvertisementService& Service() { return manager->GetAdvertisementService(); }
    Corvex::WorldwidePartyService& Party() { return manager->GetPartyService(); }
    // Null once the job has ended, or when the ID belongs to another kind of job; the pump helpers
    // use this to tell that a host is finished.
    HostAsync* Job(int32_t id) { return dynamic_cast<HostAsync*>(manager->GetCallDriver().FindJob(id)); }

    static NetworkArray<Corvex::SlotReservationInfo> Seats(const std::vector<int64_t>& profiles)
    {
        NetworkArray<Corvex::SlotReservationInfo> seats;
        for (int64_t profile : profiles) {
            Corvex::SlotReservationInfo seat;
            seat.profileID = profile;
            seats.PushBack(seat);
        }
        return seats;
    }
    static NetworkArray<Corvex::SlotInfo> Slots(uint32_t count)
    {
        NetworkArray<Corvex::SlotInfo> slots;
        for (uint32_t i = 0; i < count; ++i) {
            Corvex::SlotInfo slot;
            // The team repeats the index, so a test can tell that the slots kept their order. The
            // slot index itself is not set here.
            slot.team = static_cast<int32_t>(i);
            slots.PushBack(slot);
        }
        return slots;
    }
    // Kind 0 is an online match, 1 a LAN match and 2 a local one. The default seat, 7, is the
    // signed-in profile, and the two calls differ only in the password: null goes through Host,
    // while an empty string would still take the password call.
    int32_t HostMatch(int32_t kind, int64_t partyId = -1, const char16_t* password = nullptr,
                      const std::vector<int64_t>& seats = {7})
    {
        if (password != nullptr) {
            return Service().HostWithPassword(kind, Corvex::WideString(u"Ann's game"), 3, Corvex::WideString(u"Crater"),
                                              Corvex::NarrowString("opts"), 0, Seats(seats),
                                              OwningPtr<Corvex::SlotBehavior>(), Slots(4), Corvex::WideString(password),
                                              partyId, false);
        }
        return Service().Host(kind, Corvex::WideString(u"Ann's game"), 3, Corvex::WideString(u"Crater"),
                              Corvex::NarrowString("opts"), 0, Seats(seats), OwningPtr<Corvex::SlotBehavior>(),
                              Slots(4), partyId, false);
    }
    // Pumps until the job reaches `state` or is gone (at most 10 frames).
    void PumpTo(int32_t id, int32_t state)
    {
        // The state is looked at between frames only, and running out of frames is not reported.
        // Tests therefore check the job and its state afterwards where it matters.
        for (int i = 0; i < 10; ++i) {
            HostAsync* job = Job(id);
            if (job == nullptr || job->GetState() == state) return;
            Pump();
        }
    }
    // Stands in for the session's report to the job: code 0 is a connection, 100 a refused
    // password, and another code a plain failure. The job has to exist, since it is used without a
    // check; call PumpTo first.
    void Connect(int32_t id, int32_t code = 0)
    {
        Corvex::ConnectionOperationInfo info;
        info.code = code;
        Job(id)->SetOperationInfo(info);
    }
    void PumpOut(int32_t id)
    {
        // Stops after ten frames even if the job is still there; the number of events heard
        // afterwards tells whether it finished.
        for (int i = 0; i < 10 && Job(id) != nullptr; ++i) Pump();
    }
    std::vector<HostHeard>& Heard() { return events->heard_; }
    // A connected party this machine hosts, with these players (each on a
    // station of its own, numbered ten times its profile).
    void LeadParty(const std::vector<int64_t>& profiles)
    {
        // Adding the session replaces an earlier party of the same ID together with its script, so
        // kicks and sends from a previous row are gone.
        fake->AddSession(kParty, true, true);
        for (int64_t profile : profiles) {
            Corvex::PlayerInfo player;
            player.profile.profileId = profile;
            // Profile 8 sits on station 80, which is also its peer ID. Peer IDs are 8 bits wide,
            // so profiles above 25 would no longer fit this scheme.
            player.stationId = profile * 10;
            fake->AddPlayer(kParty, player);
        }
    }

    std::unique_ptr<PartyTest::FakeParty> fake;
    std::unique_ptr<HostEvents> events;
    // Set to -1 to make the web host fail; other values become the ID of the match record.
    int64_t webMatchId = kMatch;
    int32_t webJobs = 0;
    bool webRelay = false; // the web host names a relay
};

// The hosted session goes through the relay the service named for the
// match: the session takes it before it hosts.
TEST_F(HostAsyncTest, TheRelayTheServiceNamedCarriesTheHostedSession)
{
    webRelay = true;
    const int32_t id = HostMatch(0);
    ASSERT_NE(id, -1);
    PumpTo(id, HostAsync::kWaitSession);
    EXPECT_EQ(fake->Script(kMatch).relaysTaken, 1);
    // The link notes its host count when it takes the relay. Zero means the relay came before
    // Host; the starting value of -1 would mean it never came.
    EXPECT_EQ(fake->Script(kMatch).hostsBeforeRelay, 0);
    EXPECT_EQ(fake->Script(kMatch).hostCalls, 1);
    Connect(id);
    PumpOut(id);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R::R_Success);
}

TEST_F(HostAsyncTest, AloneOnlineHostSucceedsOnceTheSessionConnects)
{
    const int32_t id = HostMatch(0);
    ASSERT_NE(id, -1);
    // The job stops here by itself: the fake link accepts Host but does not report a connection,
    // which the test does later through Connect.
    PumpTo(id, HostAsync::kWaitSession);
    ASSERT_NE(Job(id), nullptr);
    EXPECT_EQ(Job(id)->GetState(), HostAsync::kWaitSession);
    const Corvex::MatchInfo* record = Party().FindMatchInfo(kMatch);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(fake->Publication(kMatch).createdAsHost);
    EXPECT_EQ(fake->Script(kMatch).hostCalls, 1);
    EXPECT_TRUE(fake->Session(kMatch).needLeave); // the server knows it: a leave is owed
    EXPECT_EQ(record->advertisement.hostProfileId, 7);
    EXPECT_EQ(record->advertisement.slots.Count(), 4u);
    EXPECT_EQ(record->advertisement.slots[2].team, 2);
    // The slots were passed in without an index, so this one was filled in on the way to the
    // record.
    EXPECT_EQ(record->advertisement.slots[2].slotIndex, 2);
    // The record's current change number already counts as published, so hosting itself leaves no
    // change waiting to be sent.
    EXPECT_EQ(fake->Publication(kMatch).publishedChangeNumber, record->changeNumber);
    // The match becomes the current one before its session has connected, not after.
    EXPECT_EQ(manager->GetMatchService().GetSessionID(), kMatch);

    // Without the session's word the job waits.
    Pump();
    Pump();
    ASSERT_NE(Job(id), nullptr);
    Connect(id);
    PumpOut(id);

    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].jobId, id);
    EXPECT_EQ(Heard()[0].result, R::R_Success);
    EXPECT_EQ(Heard()[0].text, "AdvertisementJoinEvent::R_Success");
    EXPECT_EQ(Heard()[0].matchId, kMatch);
    EXPECT_EQ(Heard()[0].profileId, 7);
    EXPECT_EQ(Party().FindMatchInfo(kMatch)->advertisement.state, 0);
    EXPECT_FALSE(fake->Script(kMatch).lanVisible);
    // A plain host reports its outcome to the automatch service as well, and does so exactly once.
    EXPECT_EQ(manager->GetAutomatchService().GetHostOutcomes(), std::vector<bool>{true});
}

// Each failure is a row: what goes wrong, the result it completes with and
// whether the match record was destroyed.
TEST_F(HostAsyncTest, FailuresCompleteWithTheirResultAndDropTheRecord)
{
    enum Fault { kWebFails, kNoMatchInfo, kNoPeerAddInfo, kRefusedPassword, kConnectFails };
    struct Row {
        const char* name;
        Fault fault;
        int32_t result;
        bool sessionHosted;
    };
    const Row rows[] = {
        {"web host returns no match", kWebFails, R::R_ServerCallFailed, false},
        {"party cannot make the record", kNoMatchInfo, R::R_NetworkNotReady, false},
        // More reservations than the join data can carry.
        {"no peer add information", kNoPeerAddInfo, R::R_ConnectFailed, false},
        {"session reports code 100", kRefusedPassword, R::R_PasswordMismatch, true},
        {"session reports another failure", kConnectFails, R::R_ConnectFailed, true},
    };
    // The first row keeps 5000 while the web host answers -1; the others use 5001 to 5004. Each
    // row thus checks an ID that no earlier row touched.
    int64_t match = kMatch;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Heard().clear();
        webMatchId = row.fault == kWebFails ? -1 : ++match;
        // A session of that ID already exists: the party makes no second.
        if (row.fault == kNoMatchInfo) fake->AddSession(match);
        // Without this a match left as the current one by an earlier row could influence how the
        // next host is answered.
        manager->GetMatchService().SetSessionID(-1);

        std::vector<int64_t> seats = {7};
        // Stops at 65536 seats: profile 7 plus 65535 extras, one more than a 16-bit count can
        // hold. The extras start at 100 so that none repeats the 7.
        for (int64_t extra = 100; row.fault == kNoPeerAddInfo && seats.size() <= 0xFFFF; ++extra)
            seats.push_back(extra);
        const int32_t id = HostMatch(0, -1, nullptr, seats);
        ASSERT_NE(id, -1);
        if (row.fault == kRefusedPassword || row.fault == kConnectFails) {
            PumpTo(id, HostAsync::kWaitSession);
            // 7 is just a code other than 0 and 100, to show that 100 alone is read as a password
            // mismatch.
            Connect(id, row.fault == kRefusedPassword ? 100 : 7);
        }
        PumpOut(id);
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].result, row.result);
        EXPECT_EQ(Heard()[0].text, Corvex::JoinResultToString(row.result));
        EXPECT_EQ(fake->Script(match).hostCalls, row.sessionHosted ? 1 : 0);
        // This covers the row that added a session beforehand too: after the failure no session of
        // that ID is left.
        EXPECT_FALSE(Party().HasSession(match));
        // The outcomes pile up over the rows, so only the last one belongs to this host.
        EXPECT_FALSE(manager->GetAutomatchService().GetHostOutcomes().back());
    }
}

TEST_F(HostAsyncTest, GuardsAtTheStart)
{
    struct Row {
        const char* name;
        bool signedIn;
        int32_t kind;
        std::vector<int64_t> seats;
        int32_t result;
    };
    const Row rows[] = {
        {"online without a profile", false, 0, {-1}, -2},
        {"no reservation of our own", true, 0, {8}, R::R_NoSlotAvailable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Heard().clear();
        if (!row.signedIn) {
            // No profile: StartHostAsync queues nothing for an online match.
            SignIn(false);
            // The refusal is the return value itself. With no job queued there is nothing to pump,
            // so the row signs in again for the next one and skips the checks below.
            EXPECT_EQ(HostMatch(row.kind, -1, nullptr, row.seats), -1);
            SignIn();
            continue;
        }
        const int32_t id = HostMatch(row.kind, -1, nullptr, row.seats);
        ASSERT_NE(id, -1);
        PumpOut(id);
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].result, row.result);
        // The missing reservation is noticed before the web host is asked, so no match is created
        // that would have to be left again.
        EXPECT_EQ(webJobs, 0);
    }
}

TEST_F(HostAsyncTest, AGameMatchWhileConnectedToOneCompletesInMatch)
{
    // LAN matches: the same rule, without the publication of online ones.
    constexpr int32_t kLan = 1;
    // This first match succeeds and stays the current one; the later hosts are judged against it.
    const int32_t first = HostMatch(kLan);
    PumpTo(first, HostAsync::kWaitSession);
    Connect(first);
    PumpOut(first);
    ASSERT_EQ(Heard().size(), 1u);
    fake->SetConnected(kMatch, true);

    webMatchId = kMatch + 1;
    const int32_t second = HostMatch(kLan);
    PumpOut(second);
    ASSERT_EQ(Heard().size(), 2u);
    // The host is refused because the current match's link is connected. The same call succeeds
    // below once that link reports that it is still connecting.
    EXPECT_EQ(Heard()[1].result, R::R_InMatch);
    // The current match's record stays, and so does the refused one's
    // absence: nothing was made for it.
    EXPECT_TRUE(Party().HasSession(kMatch));
    EXPECT_FALSE(Party().HasSession(kMatch + 1));

    // A current match that never connected is reset and the host goes on.
    fake->SetConnected(kMatch, false);
    webMatchId = kMatch + 2;
    const int32_t fourth = HostMatch(kLan);
    PumpTo(fourth, HostAsync::kWaitSession);
    // The script lives in the fake's map and not in the link, so the reset can be read here
    // whatever became of the session.
    ASSERT_FALSE(fake->Script(kMatch).resets.empty());
    ASSERT_NE(Job(fourth), nullptr);
    Connect(fourth);
    PumpOut(fourth);
    ASSERT_EQ(Heard().size(), 3u);
    EXPECT_EQ(Heard()[2].result, R::R_Success);
    EXPECT_EQ(manager->GetMatchService().GetSessionID(), kMatch + 2);

    // While the current match's session is still going, a host waits.
    manager->GetMatchService().SetSessionID(kMatch);
    // The driver owns this job and runs it until done is set, so the pointer is good only up to
    // the first frame after that.
    PartyTest::FakeParty::HeldDisconnect* disconnect = fake->StartDisconnecting(manager->GetCallDriver(), kMatch);
    const int32_t third = HostMatch(kLan);
    Pump();
    Pump();
    ASSERT_NE(Job(third), nullptr);
    // Still in its first state after two frames and with no new event: the host neither refuses
    // nor goes on while the disconnect runs.
    EXPECT_EQ(Job(third)->GetState(), HostAsync::kStart);
    EXPECT_EQ(Heard().size(), 3u);
    // Releases the disconnect, so that it and the waiting host can finish during TearDown.
    disconnect->done = true;
}

TEST_F(HostAsyncTest, TimesOutSixtyOneSecondsAfterTheFirstStep)
{
    const int32_t id = HostMatch(0);
    PumpTo(id, HostAsync::kWaitSession);
    // The first step was taken before the clock moved, so these advances put the checks at 59, 60
    // and 61 seconds after it. The limit is exceeded only at 61.
    clock.Advance(59'000);
    Pump();
    ASSERT_NE(Job(id), nullptr);
    clock.Advance(1'000);
    Pump();
    ASSERT_NE(Job(id), nullptr) << "at 60 seconds it still waits";
    clock.Advance(1'000);
    Pump();
    EXPECT_EQ(Job(id), nullptr);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R::R_Timeout);
    // A timeout drops the match record just as the other failures do.
    EXPECT_FALSE(Party().HasSession(kMatch));
}

// Two game-match hosts queued together: the one that steps first finds the
// other and refuses as hosting; the other goes on.
TEST_F(HostAsyncTest, OfTwoGameMatchHostsTheFirstToStepRefusesAsHosting)
{
    const int32_t first = HostMatch(0);
    const int32_t second = HostMatch(0);
    // One frame brings the refusal, and exactly one: the second host must not refuse in turn, or
    // neither match would be hosted.
    Pump();
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].jobId, first);
    EXPECT_EQ(Heard()[0].result, R::R_Hosting);
    PumpTo(second, HostAsync::kWaitSession);
    ASSERT_NE(Job(second), nullptr);
    EXPECT_EQ(Job(second)->GetState(), HostAsync::kWaitSession);
}

TEST_F(HostAsyncTest, LanHostBroadcastsItsAdvertisementAndLocalNeedsNoProfile)
{
    // The ID needs all 64 bits, so cutting it to 32 anywhere on the way would make the lookups
    // below miss the record.
    webMatchId = 0x1234'5678'9ABC'DEF0;
    const int32_t lan = HostMatch(1);
    PumpTo(lan, HostAsync::kWaitSession);
    Connect(lan);
    PumpOut(lan);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R::R_Success);
    ASSERT_TRUE(Party().HasSession(webMatchId));
    // Being visible is not enough: the link also needs the advertisement bytes to broadcast, which
    // the next check looks for.
    EXPECT_TRUE(fake->Script(webMatchId).lanVisible);
    EXPECT_FALSE(fake->Script(webMatchId).sessionData.empty());
    // A LAN match is not published, so no change number is recorded.
    EXPECT_EQ(fake->Publication(webMatchId).publishedChangeNumber, 0);

    // Local, signed out: the placeholder profile hosts, without broadcasts.
    manager->GetMatchService().SetSessionID(-1);
    SignIn(false);
    // Negative but valid: the web job reports failure with -1 alone, so a match ID of -2 has to
    // pass as a success.
    webMatchId = -2;
    const int32_t local = HostMatch(2, -1, nullptr, {-2});
    ASSERT_NE(local, -1);
    PumpTo(local, HostAsync::kWaitSession);
    Connect(local);
    PumpOut(local);
    ASSERT_EQ(Heard().size(), 2u);
    EXPECT_EQ(Heard()[1].result, R::R_Success);
    EXPECT_EQ(Heard()[1].profileId, -2);
    ASSERT_TRUE(Party().HasSession(-2));
    EXPECT_FALSE(fake->Script(-2).lanVisible);
}

// The game's own match record: hosted by the selected profile in one seat,
// with the record's slots; a password makes it passworded.
TEST_F(HostAsyncTest, TheGamesMatchRecordIsHostedByTheSelectedProfile)
{
    Corvex::MatchInfo game;
    game.Reset();
    game.advertisement.kind = 0;
    game.advertisement.sessionType = 0;
    game.advertisement.name = Corvex::WideString(u"Ann's game");
    game.advertisement.slots = Slots(3);
    game.advertisement.maxPlayers = 3;
    // Called through the interface type, so the overload that takes a whole match record is looked
    // up among the interface's own declarations.
    const int32_t id =
        static_cast<Corvex::AdvertisementInterface&>(Service()).HostWithPassword(game, Corvex::WideString(u"pw"), -1);
    // No frame has run yet, so the host profile, the password flag and the slots checked below are
    // settled by the call itself. The test's record set neither the profile nor the flag.
    ASSERT_NE(Job(id), nullptr);
    const Corvex::MatchInfo& match = Job(id)->GetMatchInfo();
    EXPECT_EQ(match.advertisement.hostProfileId, 7);
    EXPECT_TRUE(match.advertisement.passworded);
    EXPECT_EQ(match.advertisement.slots.Count(), 3u);
    PumpTo(id, HostAsync::kWaitSession);
    Connect(id);
    PumpOut(id);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R::R_Success);
}

TEST_F(HostAsyncTest, ASessionMatchIsNamedByItsKey)
{
    const int32_t id =
        Service().Host(2, Corvex::WideString(u"Whatever"), -2, Corvex::WideString(u"Crater"), Corvex::NarrowString(""),
                       1, Seats({7}), OwningPtr<Corvex::SlotBehavior>(), Slots(2), -1, false);
    ASSERT_NE(Job(id), nullptr);
    // The name passed in, "Whatever", is replaced at the call, before the job takes its first
    // step.
    EXPECT_EQ(AccountTest::Text(Job(id)->GetMatchInfo().advertisement.name), u"SESSION_MATCH_KEY");
}

// The party host commands its members to join and waits for their answers.
TEST_F(HostAsyncTest, PartyMembersAnswerTheJoinCommand)
{
    struct Row {
        const char* name;
        std::vector<std::pair<int64_t, int32_t>> answers; // profile, result
        int32_t result;
        int64_t profileId;
        std::vector<int64_t> kicked;
    };
    // Only 8 and 9 answer, since 7 is the host itself. A member without a slot fails the whole
    // host, and the event names that member, 9. A member busy in another match is kicked from the
    // party instead (profile 8, so peer 80), and the host still succeeds under profile 7.
    const Row rows[] = {
        {"all join", {{8, R::R_Success}, {9, R::R_Success}}, R::R_Success, 7, {}},
        {"one has no slot", {{8, R::R_Success}, {9, R::R_NoSlotAvailable}}, R::R_NoSlotAvailable, 9, {}},
        {"one busy elsewhere is removed", {{8, R::R_InMatch}, {9, R::R_Success}}, R::R_Success, 7, {80}},
    };
    int64_t match = kMatch;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Heard().clear();
        manager->GetMatchService().SetSessionID(-1);
        webMatchId = ++match;
        LeadParty({7, 8, 9});
        // Drops whatever went out while the party was set up, so the counts below start from zero.
        fake->Script(kParty).sent.clear();

        const int32_t id = HostMatch(0, kParty);
        // The members are not called until the host's own session has connected, hence the two
        // waits with Connect between them.
        PumpTo(id, HostAsync::kWaitSession);
        Connect(id);
        PumpTo(id, HostAsync::kWaitMembers);
        ASSERT_NE(Job(id), nullptr);
        ASSERT_EQ(Job(id)->GetState(), HostAsync::kWaitMembers);
        std::vector<PartyTest::SentJoinCommand> commands = PartyTest::JoinCommandsSent(fake->Script(kParty));
        // One command for each of the other members; the host sends none to its own station.
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(commands[0].stationId, 80);
        EXPECT_EQ(commands[0].command.reservation.profileID, 8);
        // Type 0 asks the member to join and carries the match and that member's own reservation.
        // The types 1 and 2 follow at the end.
        EXPECT_EQ(commands[0].command.type, 0);
        EXPECT_EQ(commands[0].command.advertisement.matchId, match);
        EXPECT_EQ(commands[1].stationId, 90);

        for (const auto& [profile, result] : row.answers) {
            Corvex::MemberJoinResult answer;
            answer.profileID = profile;
            answer.matchID = match;
            answer.result = result;
            // Handed straight to the job in place of a reply message over the party link.
            Job(id)->AddMemberResult(answer);
        }
        PumpOut(id);
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].result, row.result);
        EXPECT_EQ(Heard()[0].profileId, row.profileId);
        EXPECT_EQ(Heard()[0].partyId, kParty);
        std::vector<int64_t> kicked;
        for (const auto& [code, peer] : fake->Script(kParty).kicks) {
            kicked.push_back(peer);
            EXPECT_EQ(code, HostAsync::kRefusedMemberReason);
        }
        EXPECT_EQ(kicked, row.kicked);
        // The final word to both members: 2 on success, else 1.
        commands = PartyTest::JoinCommandsSent(fake->Script(kParty));
        // The sent list keeps its history, so this is two join commands plus two final ones, also
        // in the row where a member was kicked.
        ASSERT_EQ(commands.size(), 4u);
        EXPECT_EQ(commands.back().command.type, row.result == R::R_Success ? 2 : 1);
        EXPECT_EQ(commands.back().command.advertisement.matchId, match);
    }
}

TEST_F(HostAsyncTest, AMemberThatCannotBeReachedFailsTheHost)
{
    LeadParty({7, 8});
    // Sends to station 80 alone fail; the party link itself stays connected, so this differs from
    // losing the party.
    fake->Script(kParty).unreachableStations.push_back(80);
    const int32_t id = HostMatch(0, kParty);
    PumpTo(id, HostAsync::kWaitSession);
    // The host's own session connects without trouble, yet the match is given up because its
    // member cannot be told to join.
    Connect(id);
    PumpOut(id);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R::R_ConnectFailed);
    // The event names the member that could not be reached, not the host.
    EXPECT_EQ(Heard()[0].profileId, 8);
    EXPECT_FALSE(Party().HasSession(kMatch));
}

TEST_F(HostAsyncTest, APartyThatIsNotConnectedRefusesAsDisconnecting)
{
    // No session was made under this ID, so the party is refused at the start, before the web host
    // is asked.
    const int32_t id = HostMatch(0, kParty + 1);
    PumpOut(id);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R::R_Disconnecting);
    EXPECT_EQ(webJobs, 0);
}

bool AnyLineHas(const db::CaptureSink& capture, const std::string& text)
{
    // Looks for the text anywhere in a line, so a password inside a longer message is found too.
    for (const std::string& line : capture.Texts())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(HostAsyncTest, TheMatchPasswordReachesNeitherLogNorEvent)
{
    // Created before the host starts, so that it covers the whole life of the job.
    db::CaptureSink capture;
    const int32_t id = HostMatch(0, -1, u"s3cretWord");
    PumpTo(id, HostAsync::kWaitSession);
    // The record keeps it: the session checks joiners against it.
    ASSERT_NE(Party().FindMatchInfo(kMatch), nullptr);
    EXPECT_EQ(AccountTest::Text(Party().FindMatchInfo(kMatch)->password), u"s3cretWord");
    EXPECT_TRUE(Party().FindMatchInfo(kMatch)->advertisement.passworded);
    Connect(id);
    PumpOut(id);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R::R_Success);
    // The record above still holds the password at this point in the flow, so the event has to
    // carry a copy without it.
    EXPECT_TRUE(Heard()[0].password.empty());
    EXPECT_FALSE(AnyLineHas(capture, "s3cretWord"));
}

// The automatch password comes from the login's client settings; without
// one no automatch match is hosted; it is never logged.
TEST_F(HostAsyncTest, AutomatchHostsWithTheConfiguredPassword)
{
    Corvex::WorldwideAutomatchService& automatch = manager->GetAutomatchService();
    db::CaptureSink capture;
    // The same call is made twice: here without the setting, where -1 means that no job was
    // queued, and below with it.
    EXPECT_EQ(automatch.HostAutomatchMatch(Corvex::WideString(u"Crater"), 44, 3, Corvex::NarrowString(""), Seats({7}),
                                           Slots(2), -1),
              -1);
    // Also shows that the capture really receives log lines, which gives the check for the absent
    // password below its meaning.
    EXPECT_TRUE(AnyLineHas(capture, "no automatch password configured"));

    manager->SetClientSetting(Corvex::WorldwideAutomatchService::kAutomatchPasswordSetting, "pW-from-config");
    const int32_t id = automatch.HostAutomatchMatch(Corvex::WideString(u"Crater"), 44, 3, Corvex::NarrowString(""),
                                                    Seats({7}), Slots(2), -1);
    ASSERT_NE(id, -1);
    // Refers into the job, so it is valid only while the job lives; it is read before the frames
    // that finish the host.
    const Corvex::MatchInfo& match = Job(id)->GetMatchInfo();
    EXPECT_EQ(AccountTest::Text(match.password), u"pW-from-config");
    EXPECT_TRUE(match.advertisement.passworded);
    EXPECT_TRUE(match.arbitrated);
    // The 44 passed to the call, kept on the record so the match stays tied to its automatch poll.
    EXPECT_EQ(match.automatchPollId, 44);
    EXPECT_EQ(AccountTest::Text(match.advertisement.name), u"AUTOMATCH");
    PumpTo(id, HostAsync::kWaitSession);
    Connect(id);
    PumpOut(id);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R::R_Success);
    EXPECT_FALSE(AnyLineHas(capture, "pW-from-config"));
}

} // namespace HostAsyncTests
