// Joining a match through the advertisement service: the JoinAsync
// composite's states on a stepped clock, with a scripted web join in place
// of the web call and the party stand-in answering for the sessions.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/JoinAsync.h"
#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace {

using namespace Corvex::JoinResult;

// Matches and parties are both sessions of the one FakeParty and are looked up there by id, so the
// ids used in a test must stay distinct. Matches use 5000 with the offsets 1, 9 and 77, an old
// match uses 42, and the parties use 600 and 900.
constexpr int64_t kMatch = 5000;
constexpr int64_t kParty = 600;
constexpr int64_t kSelf = 7; // Hale, selected by SignIn

// What the scripted web join does when it runs.
struct WebJoinScript {
    bool writes = true; // false: leaves the result as the composite set it
    int32_t webResult = 0;
    // With the defaults the scripted join succeeds: result 0 and an address to connect to.
    // Clearing the address while leaving relay false gives a success with nothing to reach, which
    // ends the join as expired.
    std::string url = "10.0.0.5:7000";
    bool relay = false;
    bool held = false; // keeps running until cleared
    // Counts web joins created, not finished, so a held one already counts. Tests compare it with
    // 0 to show that a join was stopped before its web join.
    int made = 0;
    bool passwordGiven = false;
    std::u16string password;
    // Starts at -2 because -1 is a value the joins really pass, meaning no party. Reading -1 here
    // therefore proves that the web join was made and was given no party.
    int64_t partyId = -2;
    int64_t ownReservation = -2;
};
// Shared by the factory and the running fake jobs. A job reads it each time it runs, so changing
// held or webResult in the middle of a test affects jobs that already exist. It outlives a single
// test, so SetUp resets it, and table rows that depend on its counters or results reset it again.
WebJoinScript g_web;

// Reports itself connected from the start, so a join that is handed this relay never has to wait
// for it to come up.
class UpRelay final : public Corvex::MatchRelayLink {
public:
    bool IsConnected() const override { return true; }
    void Process() override {}
};

class FakeWebJoin final : public Corvex::AsyncJob {
public:
    // The job name matters: the time limit test asks the call driver for "WorldwideJoinAsync" to
    // see that no web join is left running. The request is kept by value, but its result, address
    // and relay members still point at the composite's storage, so what Run writes arrives there.
    explicit FakeWebJoin(const Corvex::WebJoinRequest& request) : AsyncJob("WorldwideJoinAsync"), m_request(request) {}
    // Returning true keeps the job alive for another pump and false finishes it. The held check
    // comes first, so nothing is written until the test releases the job. With writes off the job
    // finishes without touching its outputs, and the composite has to judge the result it set
    // beforehand.
    bool Run() override
    {
        if (g_web.held) return true;
        if (!g_web.writes) return false;
        *m_request.webResult = g_web.webResult;
        *m_request.connectionURL = Corvex::NarrowString(g_web.url.c_str());
        if (g_web.relay) *m_request.relay = OwningPtr<Corvex::MatchRelayLink>(new UpRelay);
        return false;
    }

private:
    Corvex::WebJoinRequest m_request;
};

// Notes what the composite handed over at the moment the web join is created, before the job runs.
// Password and own reservation are dereferenced here, so the composite must have both in place by
// the time it calls the factory.
OwningPtr<Corvex::AsyncJob> MakeFakeWebJoin(Corvex::WorldwideAdvertisementService&,
                                            const Corvex::WebJoinRequest& request)
{
    ++g_web.made;
    g_web.passwordGiven = request.passwordGiven;
    g_web.password = AccountTest::Text(*request.password);
    g_web.partyId = request.partyID;
    g_web.ownReservation = request.ownReservation->profileID;
    return OwningPtr<Corvex::AsyncJob>(new FakeWebJoin(request));
}

// Holds copies of the event's fields so a test can check them after the pump that delivered the
// event. The result starts at -99, the same number the tables use for a join that has no outcome
// yet.
struct JoinHeard {
    int32_t jobId = -1;
    int32_t result = -99;
    std::string resultText;
    int64_t profileId = -1;
    int64_t matchId = -1;
    int64_t partyId = -1;
    bool passwordGiven = false;
    std::u16string name;
};

class JoinEvents final : public Corvex::AdvertisementListener {
public:
    // The listener interface can deliver other kinds of event too; those fail the cast and are
    // dropped. The size of heard_ is therefore the number of joins that have completed, which is
    // what the tests count.
    void OnEvent(const Corvex::Event& e) override
    {
        auto* join = dynamic_cast<const Corvex::AdvertisementJoinEvent*>(&e);
        if (join == nullptr) return;
        JoinHeard heard;
        heard.jobId = join->info.jobId;
        heard.result = join->info.result;
        heard.resultText = join->info.resultText;
        heard.profileId = join->info.profileId;
        heard.matchId = join->info.matchId;
        heard.partyId = join->info.partyID;
        heard.passwordGiven = join->info.passwordGiven;
        heard.name = AccountTest::Text(join->info.advertisement.name);
        heard_.push_back(heard);
    }
    std::vector<JoinHeard> heard_;
};

// Whether the network log wrote exactly this message (after its time).
bool JoinLogged(const db::CaptureSink& capture, const std::string& message)
{
    for (const std::string& line : LinesStarting(capture, "")) {
        // The time is separated from the message by three spaces. The first such gap is taken and
        // the whole remainder must be equal, so a message with extra words before or after it does
        // not match.
        const size_t start = line.find("   ");
        if (start != std::string::npos && line.substr(start + 3) == message) return true;
    }
    return false;
}

// Profile and station are separate ids: reservations and answers go by profile, while sends and
// kicks go by station. The tests use a station ten times the profile, so 7 sits on 70, 8 on 80 and
// 20 on 200, and a mix-up of the two shows at once.
Corvex::PlayerInfo Player(int64_t profileId, int64_t stationId)
{
    Corvex::PlayerInfo player;
    player.profile.profileId = profileId;
    player.stationId = stationId;
    return player;
}

// Adds a fake party, an event recorder and the scripted web join to the account fixture, which
// supplies the manager, the stepped clock, Pump and PendingCall. Nothing advances by itself: a
// test starts a join, pumps to move its state machine, and feeds in the session's outcome, the
// host's information or members' answers between pumps.
class JoinAsyncTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        // The base goes first because the fake party is built on the manager's party service.
        AccountServiceTest::SetUp();
        g_web = WebJoinScript();
        Corvex::JoinAsync::SetWebJoinFactory(&MakeFakeWebJoin);
        fake = std::make_unique<PartyTest::FakeParty>(manager->GetPartyService());
        events = std::make_unique<JoinEvents>();
    }
    // Jobs still waiting would hold the shutdown's pumps on the stopped
    // clock; past the time limit they go.
    void TearDown() override
    {
        g_web.held = false;
        clock.Advance(61'000);
        Pump();
        // The leave calls of the matches that went: accepted.
        for (int i = 0; i < 5 && PendingCall() != nullptr; ++i) {
            while (Corvex::WorldwideCallContext* call = PendingCall()) call->SetResponse("[0]");
            Pump();
        }
        // The recorder and the fake go before the base tears down, since the fake was built on a
        // service of the manager. Passing nullptr to the factory setter puts the service's own web
        // join back, so the scripted one does not carry over into other tests.
        events.reset();
        fake.reset();
        Corvex::JoinAsync::SetWebJoinFactory(nullptr);
        AccountServiceTest::TearDown();
    }

    Corvex::WorldwideAdvertisementService& Service() { return manager->GetAdvertisementService(); }
    Corvex::WorldwidePartyService& Party() { return manager->GetPartyService(); }

    static NetworkArray<Corvex::SlotReservationInfo> Reservations(const std::vector<int64_t>& profiles)
    {
        NetworkArray<Corvex::SlotReservationInfo> reservations;
        for (int64_t profile : profiles) {
            Corvex::SlotReservationInfo reservation;
            reservation.profileID = profile;
            // The stat group is the profile plus 100, so profile 7 gets 107. Keeping the two
            // numbers different lets a test tell which of them was sent.
            reservation.statGroupID = 100 + profile;
            reservations.PushBack(reservation);
        }
        return reservations;
    }
    static Corvex::MatchAdvertisementInfo Advertisement(int64_t matchId = kMatch)
    {
        Corvex::MatchAdvertisementInfo advertisement;
        advertisement.matchId = matchId;
        advertisement.name = u"Dune Sea";
        advertisement.kind = 0;
        // Session type 0 is a game match; the tests use 1 for a session that is not one. The type
        // decides whether a join counts as a game match for the other joins and for the current
        // match.
        advertisement.sessionType = 0;
        return advertisement;
    }
    int32_t JoinAlone(int64_t matchId = kMatch, const std::vector<int64_t>& reserved = {kSelf})
    {
        return Service().Join(Advertisement(matchId), Reservations(reserved), -1);
    }

    // Looks the job up afresh by match id and gives nullptr once it has completed. Call it again
    // after each pump instead of keeping the pointer, because the job can end in any of them. If
    // two joins name the same match, the first one the driver lists is returned.
    Corvex::JoinAsync* Job(int64_t matchId = kMatch)
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, "JoinAsync", false);
        for (Corvex::AsyncJob* job : jobs) {
            auto* join = dynamic_cast<Corvex::JoinAsync*>(job);
            if (join != nullptr && join->GetConnectMatchID() == matchId) return join;
        }
        return nullptr;
    }
    // Pumps until the job of that match waits in `state` (or is gone).
    void PumpTo(int32_t state, int64_t matchId = kMatch)
    {
        // Ten pumps are the bound, and running out of them is not reported. The helper also
        // returns quietly when the job has ended, so a caller that needs the state to be reached
        // must check Job() and GetState() itself.
        for (int i = 0; i < 10; ++i) {
            Corvex::JoinAsync* job = Job(matchId);
            if (job == nullptr || job->GetState() == state) return;
            Pump();
        }
    }
    // The session reports its outcome (the service's OnConnectionOperationInfo).
    void SessionReports(int32_t code, int64_t matchId = kMatch)
    {
        Corvex::ConnectionOperationInfo info;
        info.code = code;
        info.text = "outcome";
        // A failed assertion leaves only this helper, not the calling test. It keeps the next line
        // from using a null job when the join has already ended.
        ASSERT_NE(Job(matchId), nullptr);
        Job(matchId)->SetOperationInfo(info);
    }
    // The host's match information arrived: the joiner is listed and the
    // record carries the match's own session type.
    void HostInfoArrives(int64_t matchId = kMatch, int32_t sessionType = 0)
    {
        // Supplies two of the things a join waits for after the session's own outcome: our profile
        // in the player list, and a real session type in the match record. A join by ID starts
        // with a placeholder type, so being listed is not enough for it.
        fake->AddPlayer(matchId, Player(kSelf, 70));
        fake->Session(matchId).matchInfo.advertisement.sessionType = sessionType;
    }
    // Runs a lone join through the web join and the connect to its wait
    // for the session.
    void ToSessionWait() { PumpTo(Corvex::JoinAsync::kWaitForSession); }
    // The party of kParty: Hale (7) with the given members, all on their
    // own stations (Hale's is 70); `hostStation` hosts the party.
    void MakeParty(const std::vector<int64_t>& others, bool selfHosts, int64_t hostStation = 70)
    {
        fake->AddSession(kParty, selfHosts, true);
        // Peer ids are eight bits wide here, so a station must stay below 256 to survive the cast;
        // the largest used is 200. When another member hosts, hostStation has to be ten times that
        // member's profile, as with profile 20 on station 200, or the host's peer matches no
        // listed player.
        fake->Script(kParty).hostPeerId = uint8_t(hostStation);
        fake->Script(kParty).localPeerId = selfHosts ? uint8_t(hostStation) : uint8_t(70);
        fake->AddPlayer(kParty, Player(kSelf, 70));
        for (int64_t other : others) fake->AddPlayer(kParty, Player(other, other * 10));
    }
    std::vector<JoinHeard>& Heard() { return events->heard_; }
    // The join data the session of the match connected with.
    Corvex::JoinCustomData ConnectedWith(int64_t matchId = kMatch)
    {
        // Reads the bytes of the most recent connect and decodes them as the host would. They stay
        // in the script until overwritten or cleared, so a test that loops over rows should clear
        // them first or it may read an earlier row's data.
        const std::vector<uint8_t>& bytes = fake->Script(matchId).lastCustomData;
        NetworkArray<uint8_t> data;
        for (uint8_t byte : bytes) data.PushBack(byte);
        Corvex::JoinCustomData join;
        EXPECT_TRUE(join.FromBytes(data));
        return join;
    }
    // The leave calls of the matches an earlier row left: accepted; the
    // statistics the join data of an earlier row asked for: refused (the
    // join goes on without them).
    void AnswerLeaves()
    {
        for (int i = 0; i < 8; ++i) {
            // Answers one call per pump and stops at the first call it does not recognise, leaving
            // that one pending. This is what lets a test clear leftovers and then pick up the join
            // call itself.
            Corvex::WorldwideCallContext* call = PendingCall();
            if (call == nullptr) return;
            const std::string path = call->GetRequest().GetPath().c_str();
            if (path == "/game/advertisement/leave") {
                call->SetResponse("[0]");
            } else if (path.rfind("/game/Leaderboard/", 0) == 0) {
                call->SetResponse("[1]");
            } else {
                return;
            }
            Pump();
        }
    }

    std::unique_ptr<PartyTest::FakeParty> fake;
    std::unique_ptr<JoinEvents> events;
};

// Runs the four entry points through the same checks. The ID variants receive no advertisement, so
// their event carries the placeholder name instead of "Dune Sea". Result 12 makes the web join
// refuse, so each row ends by itself with a password mismatch and leaves no join behind for the
// next.
TEST_F(JoinAsyncTest, TheFourOperationsHandTheWebJoinTheirMatchAndPassword)
{
    struct Case {
        const char* what;
        int which;
        bool passwordGiven;
        std::u16string password;
        std::u16string name; // the advertisement the event carries
    };
    const Case cases[] = {
        {"Join", 0, false, u"", u"Dune Sea"},
        {"JoinWithPassword", 1, true, u"sesame", u"Dune Sea"},
        {"JoinByID", 2, false, u"", u"SESSION_MATCH_KEY"},
        {"JoinByIDWithPassword", 3, true, u"sesame", u"SESSION_MATCH_KEY"},
    };
    SignIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard().clear();
        // Resetting the script also sets made back to 0, so the count of 1 checked below belongs
        // to this row alone.
        g_web = WebJoinScript();
        g_web.webResult = 12; // refused, so the job ends at the web join
        const Corvex::WideString password(c.password.c_str());
        int32_t id = -1;
        switch (c.which) {
        // Our own reservation is deliberately second in the list. The check that the web join got
        // profile 7 then shows it was picked by profile and not by position.
        case 0: id = Service().Join(Advertisement(), Reservations({9, kSelf}), -1); break;
        case 1: id = Service().JoinWithPassword(Advertisement(), password, Reservations({9, kSelf}), -1); break;
        case 2: id = Service().JoinByID(kMatch, Reservations({9, kSelf}), -1); break;
        default: id = Service().JoinByIDWithPassword(kMatch, password, Reservations({9, kSelf}), -1); break;
        }
        ASSERT_NE(id, -1);
        db::CaptureSink capture;
        for (int i = 0; i < 4; ++i) Pump();
        EXPECT_EQ(g_web.made, 1);
        EXPECT_EQ(g_web.passwordGiven, c.passwordGiven);
        EXPECT_EQ(g_web.password, c.password);
        EXPECT_EQ(g_web.partyId, -1);
        EXPECT_EQ(g_web.ownReservation, kSelf);
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].jobId, id);
        EXPECT_EQ(Heard()[0].result, R_PasswordMismatch);
        EXPECT_EQ(Heard()[0].resultText, "AdvertisementJoinEvent::R_PasswordMismatch");
        EXPECT_EQ(Heard()[0].passwordGiven, c.passwordGiven);
        EXPECT_EQ(Heard()[0].name, c.name);
        // The password went to the web join; no log line repeats it.
        for (const std::string& line : LinesStarting(capture, "")) EXPECT_EQ(line.find("sesame"), std::string::npos);
    }
}

// Feeds the conditions for success one at a time, with pumps between them: the session's outcome
// 0, then our listing in the match, then the host's session type. No event may be heard until the
// last one is in, which pins down that the join needs all three.
TEST_F(JoinAsyncTest, ALoneJoinConnectsWaitsForTheHostAndSucceeds)
{
    SignIn();
    manager->GetMatchService().SetSessionID(42); // an old match, no longer connected
    // By ID: the record has the placeholder session type until the host's
    // match information arrives.
    const int32_t id = Service().JoinByIDWithPassword(kMatch, u"sesame", Reservations({kSelf}), -1);
    ToSessionWait();
    ASSERT_NE(Job(), nullptr);
    EXPECT_EQ(fake->Script(kMatch).connects.size(), 1u);
    EXPECT_TRUE(fake->Session(kMatch).needLeave); // the server knows it: a leave is owed
    // The host learns who joins, from which peer, with what password and
    // reservations, and that this station may take part in a statistics match.
    const Corvex::JoinCustomData join = ConnectedWith();
    EXPECT_TRUE(join.statisticsMatchPermission);
    EXPECT_EQ(AccountTest::Text(join.password), u"sesame");
    EXPECT_EQ(join.station.stationId, 2); // the link's local peer
    ASSERT_EQ(join.station.players.Count(), 1u);
    EXPECT_EQ(join.station.players[0].profile.profileId, kSelf);
    ASSERT_EQ(join.reservations.Count(), 1u);
    EXPECT_EQ(join.reservations[0].statGroupID, 100 + kSelf);
    Pump();
    EXPECT_TRUE(Heard().empty()); // no outcome yet
    SessionReports(0);
    Pump();
    EXPECT_TRUE(Heard().empty()); // not listed in the match yet
    fake->AddPlayer(kMatch, Player(kSelf, 70));
    Pump();
    Pump();
    EXPECT_TRUE(Heard().empty()); // listed, but the host's match information is not here
    // This is a reference into the fake's own session record, so the assignments below are what
    // the join finds at its next pump. The type replaces the placeholder; the lobby id makes the
    // match show up in platformLobbies, which lists the match id 5000 and not the lobby number 31.
    Corvex::MatchAdvertisementInfo& hosts = fake->Session(kMatch).matchInfo.advertisement;
    hosts.sessionType = 0;
    hosts.platformLobbyId = 31;
    hosts.name = u"Dune Sea";
    Pump();
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].jobId, id);
    EXPECT_EQ(Heard()[0].result, R_Success);
    EXPECT_EQ(Heard()[0].resultText, "AdvertisementJoinEvent::R_Success");
    EXPECT_EQ(Heard()[0].profileId, kSelf);
    EXPECT_EQ(Heard()[0].matchId, kMatch);
    EXPECT_EQ(Heard()[0].name, u"Dune Sea"); // the host's record
    EXPECT_TRUE(Heard()[0].passwordGiven);
    EXPECT_EQ(Job(), nullptr);
    // The match record stays with the party service and keeps the password.
    const Corvex::MatchInfo* record = manager->GetPartyService().GetMatchInfo(kMatch);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(AccountTest::Text(record->password), u"sesame");
    EXPECT_TRUE(fake->Script(kMatch).disconnects.empty());
    EXPECT_EQ(Party().leastForms.platformLobbies, std::vector<int64_t>{kMatch});
    EXPECT_FALSE(record->arbitrated); // automatch does not poll
    // A game match replaces the current one (match 42 has no session left
    // to reset: the party removed it when it was no longer connected).
    EXPECT_EQ(manager->GetMatchService().GetSessionID(), kMatch);
    ASSERT_EQ(manager->GetAutomatchService().joinsCompleted.size(), 1u);
    EXPECT_EQ(manager->GetAutomatchService().joinsCompleted[0], std::make_pair(kMatch, true));
}

// The party of an automatch join is passed to the web join but is not reported in the event, which
// says -1. The second row adds the same party again as not connected, and the join must then end
// before any web join is made.
TEST_F(JoinAsyncTest, AnAutomatchJoinGoesWithItsPartyWhileThatIsConnected)
{
    constexpr int64_t kAutomatchParty = 900;
    SignIn();
    manager->GetAutomatchService().OnStartPollingNotification(77, kAutomatchParty);
    struct Case {
        const char* what;
        bool partyConnected;
    };
    for (const Case c : {Case{"connected", true}, Case{"gone", false}}) {
        SCOPED_TRACE(c.what);
        Heard().clear();
        g_web = WebJoinScript();
        g_web.webResult = 0;
        fake->AddSession(kAutomatchParty, false, c.partyConnected);
        const int32_t id = Service().JoinAutomatch(u"shared", Advertisement(), Reservations({kSelf}), kAutomatchParty);
        // Asked before the first pump: a join counts as joining with its party as soon as it is
        // queued, even when that party turns out to be gone.
        EXPECT_FALSE(Service().IsJoiningWithParty(kParty));
        EXPECT_TRUE(Service().IsJoiningWithParty(kAutomatchParty));
        // In the row whose party is gone, this returns because the job has ended and not because
        // it reached the wait.
        ToSessionWait();
        if (!c.partyConnected) {
            ASSERT_EQ(Heard().size(), 1u);
            EXPECT_EQ(Heard()[0].jobId, id);
            EXPECT_EQ(Heard()[0].result, R_Disconnecting);
            EXPECT_EQ(g_web.made, 0);
            continue;
        }
        EXPECT_EQ(g_web.partyId, kAutomatchParty);
        EXPECT_TRUE(g_web.passwordGiven);
        EXPECT_EQ(g_web.password, u"shared");
        // An automatch game is a ranked one.
        const Corvex::MatchInfo* record = manager->GetPartyService().GetMatchInfo(kMatch);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->arbitrated);
        // A refusal from the session ends the join, so the next row starts with no older connect
        // job in front of it.
        SessionReports(3);
        Pump();
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].result, R_ConnectFailed);
        EXPECT_EQ(Heard()[0].partyId, -1); // joined for automatch, not with a party
    }
}

// The service's own web join, answered as the online service would.
TEST_F(JoinAsyncTest, TheWebJoinsAnswerDecidesWhetherTheJoinGoesOn)
{
    struct Case {
        const char* what;
        std::string reply;
        int32_t expected; // -99: went on to the session wait
    };
    // These codes are the online service's reply codes, which are not the web job's results
    // scripted in the other tests. Here 2 means the match is gone, while a scripted web result of
    // 2 means a NAT failure; 12 is a password mismatch in both. A code without a mapping, such as
    // 4, and a reply that cannot be read both become a failed server call.
    const Case cases[] = {
        {"admitted through the relay", "[0,\"\",\"10.0.0.2\",4100,[[1,7,34,700,0,0]]]", -99},
        {"wrong password", "[12,\"\",\"\",0,[]]", R_PasswordMismatch},
        {"match gone", "[2,\"\",\"\",0,[]]", R_MatchExpired},
        {"a refusal without a mapping", "[4,\"\",\"\",0,[]]", R_ServerCallFailed},
        {"unreadable", "[\"x\"]", R_ServerCallFailed},
    };
    // Undoes what SetUp installed, so the service's own web join runs and its request can be
    // answered through PendingCall. The relay maker is replaced in turn, so the admitted row gets
    // a relay that is connected at once.
    Corvex::JoinAsync::SetWebJoinFactory(nullptr);
    Service().SetBattleServerRelayMaker(
        [](const Corvex::NarrowString&, uint16_t, int64_t) { return OwningPtr<Corvex::MatchRelayLink>(new UpRelay); });
    SignIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard().clear();
        // Leave calls from an earlier row would otherwise be the pending call and be mistaken for
        // the join. After the two pumps the same helper refuses the statistics request that the
        // join data can cause.
        AnswerLeaves();
        Service().JoinWithPassword(Advertisement(), u"sesame", Reservations({kSelf}), -1);
        Pump();
        Pump();
        AnswerLeaves();
        Corvex::WorldwideCallContext* call = PendingCall();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/advertisement/join");
        EXPECT_EQ(Param(*call, "statgroup"), "107"); // from our reservation
        call->SetResponse(Corvex::NarrowString(c.reply.c_str()));
        for (int i = 0; i < 4; ++i) Pump();
        if (c.expected == -99) {
            ASSERT_NE(Job(), nullptr);
            EXPECT_EQ(Job()->GetState(), Corvex::JoinAsync::kWaitForSession);
            // The session connects through the relay the service named.
            EXPECT_EQ(fake->Script(kMatch).relaysTaken, 1);
            // The relay has to be handed to the session before it connects, so no connect may come
            // before it. The script's counters are not cleared between rows; counts of 1 hold
            // because a single row gets this far.
            EXPECT_EQ(fake->Script(kMatch).connectsBeforeRelay, 0);
            EXPECT_EQ(fake->Script(kMatch).connects.size(), 1u);
            SessionReports(100);
            Pump();
            ASSERT_EQ(Heard().size(), 1u);
            EXPECT_EQ(Heard()[0].result, R_PasswordMismatch); // the host refused it
            continue;
        }
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].result, c.expected);
    }
}

// A host job as the queries see it (the hosting composite derives from
// ConnectJob the same way).
class FakeHostJob final : public Corvex::ConnectJob {
public:
    FakeHostJob(int64_t matchId, int32_t sessionType, int64_t partyId)
        : ConnectJob("HostAsync", partyId, -1), m_matchId(matchId), m_sessionType(sessionType)
    {}
    // Stays in the driver as the older connect job until the test sets done, then finishes at its
    // next run.
    bool Run() override { return !done; }
    int64_t GetConnectMatchID() const override { return m_matchId; }
    int32_t GetConnectSessionType() const override { return m_sessionType; }
    // Shows how many member answers the base class has collected, which tells the test whether the
    // service routed an answer to this job.
    size_t Answers() const { return memberResults.Count(); }
    bool done = false;

private:
    int64_t m_matchId;
    int32_t m_sessionType;
};

TEST_F(JoinAsyncTest, ARunningHostJobHoldsBackOrRefusesAJoin)
{
    SignIn();
    // The driver owns the job after the next line and the raw pointer only borrows it. It can be
    // used until done is set and the driver has been pumped, so nothing below touches it after
    // that.
    auto* host = new FakeHostJob(kMatch + 9, 0, kParty);
    manager->GetCallDriver().AddOwnedJob(OwningPtr<Corvex::AsyncJob>(host));
    EXPECT_TRUE(Service().IsHostInProgress());
    EXPECT_TRUE(Service().IsHostingMatch(kMatch + 9, nullptr));
    // The second argument names a job to leave out of the search, so a job can ask whether any
    // other job has the match. With the one host job left out the answer is false.
    EXPECT_FALSE(Service().IsHostingMatch(kMatch + 9, host));
    EXPECT_TRUE(Service().IsHostingWithParty(kParty));
    EXPECT_FALSE(Service().IsJoiningWithParty(kParty));
    EXPECT_TRUE(Service().IsHostingSessionType(0, nullptr));
    EXPECT_TRUE(Service().IsActiveConnect(host->GetJobID()));

    // A join of the hosted match is refused at once.
    JoinAlone(kMatch + 9);
    Pump();
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R_Joining);

    // A join of another match waits for the older host job.
    JoinAlone(kMatch);
    Pump();
    Pump();
    EXPECT_EQ(g_web.made, 0);
    EXPECT_EQ(Job()->GetState(), Corvex::JoinAsync::kStart);
    // Answers for the hosted match go to the host job.
    Service().OnMemberJoinResult(8, kMatch + 9, 0);
    EXPECT_EQ(host->Answers(), 1u);
    // Once the host job is gone the waiting join becomes the oldest connect job and makes its web
    // join within two pumps.
    host->done = true;
    Pump();
    Pump();
    EXPECT_EQ(g_web.made, 1);
}

// The peer-add information says whether the session becomes the game's
// match: not while another game match is current or being set up.
TEST_F(JoinAsyncTest, TheJoinIsTheGameMatchOnlyWhenNoOtherIs)
{
    struct Case {
        const char* what;
        bool currentConnected;
        bool currentDisconnecting;
        int32_t queuedSessionType; // another join queued behind; -1 none
        bool expected;
    };
    // Expected is true when no match is current and no other game match join is queued. A current
    // match that is still disconnecting counts as much as a connected one, and a queued join
    // counts by its session type: type 0 takes the permission away, type 1 does not.
    const Case cases[] = {
        {"nothing else", false, false, -1, true},
        {"a current match is connected", true, false, -1, false},
        {"a current match is disconnecting", false, true, -1, false},
        {"another game match join waits", false, false, 0, false},
        {"another non-game join waits", false, false, 1, true},
    };
    SignIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row must decode the bytes of its own connect, so those of the row before are
        // dropped. Match 42 is removed as well, and set up again only in the rows that need a
        // current match.
        fake->Script(kMatch).lastCustomData.clear();
        Party().DestroyMatchInfo(42);
        manager->GetMatchService().SetSessionID(c.currentConnected || c.currentDisconnecting ? 42 : -1);
        if (c.currentConnected || c.currentDisconnecting) fake->AddSession(42, false, true);
        PartyTest::FakeParty::HeldDisconnect* disconnect =
            c.currentDisconnecting ? fake->StartDisconnecting(manager->GetCallDriver(), 42) : nullptr;
        JoinAlone();
        // The second join is younger, so it stays at its start while the first connects. It still
        // counts against the first join's permission.
        if (c.queuedSessionType != -1) {
            Corvex::MatchAdvertisementInfo other = Advertisement(kMatch + 1);
            other.sessionType = c.queuedSessionType;
            Service().Join(other, Reservations({kSelf}), -1);
        }
        ToSessionWait();
        EXPECT_EQ(ConnectedWith().statisticsMatchPermission, c.expected);
        if (disconnect != nullptr) disconnect->done = true;
        // No session outcome is given in this test, so the joins are ended by passing the 60
        // second limit. Both must be gone, or the next row's join would wait behind an older one.
        clock.Advance(61'000);
        Pump();
        Pump();
        EXPECT_EQ(Job(), nullptr);
        EXPECT_EQ(Job(kMatch + 1), nullptr);
    }
}

// Covers each result the web job can hand back and what the join makes of it. Results 0 and 4 go
// on only if there is something to reach: 4 with an address continues, 4 without one is an expired
// match, and 0 with neither address nor relay is expired too.
TEST_F(JoinAsyncTest, WebResultsEndTheJoinOrCarryOn)
{
    struct Case {
        const char* what;
        bool writes;
        int32_t webResult;
        const char* url;
        bool relay;
        int32_t expected; // -99: went on to the session wait
    };
    const Case cases[] = {
        {"expired", true, 1, "", false, R_MatchExpired},
        {"NAT", true, 2, "", false, R_NATFailure},
        {"server call", true, 3, "", false, R_ServerCallFailed},
        {"dev mode", true, 5, "", false, R_DevModeMismatch},
        {"mod name", true, 6, "", false, R_ModNameMismatch},
        {"mod version", true, 7, "", false, R_ModVersionMismatch},
        {"app crc", true, 8, "", false, R_AppCRCMismatch},
        {"dll name", true, 9, "", false, R_ModDLLNameMismatch},
        {"dll crc", true, 10, "", false, R_ModDLLCRCMismatch},
        {"data crc", true, 11, "", false, R_DataCRCMismatch},
        {"password", true, 12, "", false, R_PasswordMismatch},
        {"race", true, 13, "", false, R_InvalidRace},
        // A refusal the web job leaves unwritten is still a refusal.
        {"unwritten", false, 0, "", false, R_ServerCallFailed},
        {"relay late, no address", true, 4, "", false, R_MatchExpired},
        {"relay late, address", true, 4, "10.0.0.5:7000", false, -99},
        {"success without anything to reach", true, 0, "", false, R_MatchExpired},
        {"success through the relay", true, 0, "", true, -99},
    };
    SignIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard().clear();
        g_web = WebJoinScript();
        g_web.writes = c.writes;
        g_web.webResult = c.webResult;
        g_web.url = c.url;
        g_web.relay = c.relay;
        JoinAlone();
        for (int i = 0; i < 4; ++i) Pump();
        if (c.expected == -99) {
            ASSERT_NE(Job(), nullptr);
            EXPECT_EQ(Job()->GetState(), Corvex::JoinAsync::kWaitForSession);
            EXPECT_TRUE(Heard().empty());
            SessionReports(3); // ends it for the next row
            Pump();
        } else {
            ASSERT_EQ(Heard().size(), 1u);
            EXPECT_EQ(Heard()[0].result, c.expected);
            EXPECT_EQ(Heard()[0].resultText, Corvex::JoinResultToString(c.expected));
            // A join that ends at its web join reports match id -1, although 5000 was asked for;
            // the id appears in the event of a join that succeeded.
            EXPECT_EQ(Heard()[0].matchId, -1);
        }
        EXPECT_EQ(Job(), nullptr);
    }
}

// Codes 100, 109 and 114 have a result of their own, while 3 and 129 both become a failed connect.
// Whatever the code, the failed join must disconnect the session once with reason 129, drop the
// match record and tell automatch that the join did not succeed.
TEST_F(JoinAsyncTest, TheSessionsRefusalNamesTheResultAndAFailedJoinLeavesNoSession)
{
    struct Case {
        int32_t code;
        int32_t expected;
    };
    const Case cases[] = {
        {100, R_PasswordMismatch}, {109, R_NoSlotAvailable}, {114, R_InMatch},
        {3, R_ConnectFailed},      {129, R_ConnectFailed},
    };
    SignIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Heard().clear();
        AnswerLeaves();
        // A fresh script empties the list of disconnects, so the single entry checked below is
        // this row's. The automatch list is not reset and grows with each row, which is why its
        // last entry is the one compared.
        fake->Script(kMatch) = PartyTest::FakePartySessionScript();
        JoinAlone();
        ToSessionWait();
        SessionReports(c.code);
        Pump();
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].result, c.expected);
        EXPECT_EQ(fake->Script(kMatch).disconnects, std::vector<int32_t>{129});
        EXPECT_EQ(manager->GetPartyService().GetMatchInfo(kMatch), nullptr);
        EXPECT_EQ(manager->GetAutomatchService().joinsCompleted.back(), std::make_pair(kMatch, false));
    }
}

TEST_F(JoinAsyncTest, AJoinThatCannotStartCompletesAtItsFirstStep)
{
    struct Case {
        const char* what;
        bool signIn;
        std::vector<int64_t> reserved;
        bool disconnecting;
        bool connected;
        bool secondJoin;
        int32_t expected;
    };
    // The row without a login has to stay first: signing in is not undone between rows, so after
    // the second row somebody is logged in for good.
    const Case cases[] = {
        {"nobody logged in", false, {kSelf}, false, false, false, R_NotLoggedIn},
        {"session disconnecting", true, {kSelf}, true, false, false, R_Disconnecting},
        {"already in the match", true, {kSelf}, false, true, false, R_InMatch},
        {"no reservation of our own", true, {8, 9}, false, false, false, R_NoSlotAvailable},
        {"already joining it", true, {kSelf}, false, false, true, R_Joining},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard().clear();
        if (c.signIn) SignIn();
        Party().DestroyMatchInfo(kMatch);
        if (c.disconnecting || c.connected) fake->AddSession(kMatch, false, true);
        PartyTest::FakeParty::HeldDisconnect* disconnect =
            c.disconnecting ? fake->StartDisconnecting(manager->GetCallDriver(), kMatch) : nullptr;
        g_web = WebJoinScript();
        // Holding the web join keeps the first join of the last row running while the second one
        // is tried. The second is refused as already joining, so made stays at 1 there and at 0 in
        // the other rows.
        g_web.held = true;
        if (c.secondJoin) {
            JoinAlone();
            Pump();
        }
        const int32_t id = JoinAlone(kMatch, c.reserved);
        Pump();
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].jobId, id);
        EXPECT_EQ(Heard()[0].result, c.expected);
        EXPECT_EQ(g_web.made, c.secondJoin ? 1 : 0);
        // A join that did not get going leaves the sessions alone.
        EXPECT_TRUE(fake->Script(kMatch).disconnects.empty());
        // Releases the held disconnect and the held web join, then passes the time limit, so no
        // job of this row is left to disturb the next.
        if (disconnect != nullptr) disconnect->done = true;
        g_web.held = false;
        clock.Advance(61'000);
        Pump();
        Pump();
    }
}

// Two joins of different matches are queued and the web join of the first is held. The second must
// stay at its start and log that it waits, yet the service already counts it as joining its match.
TEST_F(JoinAsyncTest, OnlyTheOldestConnectJobAdvances)
{
    SignIn();
    g_web.held = true;
    JoinAlone(kMatch);
    db::CaptureSink capture;
    JoinAlone(kMatch + 1);
    Pump();
    Pump();
    EXPECT_EQ(g_web.made, 1);
    EXPECT_EQ(Job(kMatch + 1)->GetState(), Corvex::JoinAsync::kStart);
    EXPECT_TRUE(JoinLogged(capture, "JoinAsync: This AsyncJob is not the active connect, waiting..."));
    EXPECT_TRUE(Service().IsJoiningMatch(kMatch + 1, nullptr));
    EXPECT_FALSE(Service().IsJoiningMatch(kMatch + 1, Job(kMatch + 1)));
    EXPECT_TRUE(Service().IsJoinInProgress());
    EXPECT_FALSE(Service().IsHostInProgress());
    g_web.webResult = 1;
    g_web.held = false;
    // The number of pumps matters. Three are enough to end the first join and create the second's
    // web join, but the script is shared, so the second will also be told 1 and expire. More pumps
    // could add a second event and break the count of one.
    for (int i = 0; i < 3; ++i) Pump();
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R_MatchExpired);
    EXPECT_EQ(g_web.made, 2); // the second now runs its web join
}

TEST_F(JoinAsyncTest, TheTimeLimitEndsAnyStateAfterSixtySeconds)
{
    struct Case {
        const char* what;
        bool heldWebJoin; // else waiting for the session
    };
    const Case cases[] = {{"web join running", true}, {"waiting for the session", false}};
    SignIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard().clear();
        g_web = WebJoinScript();
        g_web.held = c.heldWebJoin;
        JoinAlone();
        // The limit is measured from the join's first step and not from the call that queued it,
        // so this pump has to come before the clock moves.
        Pump(); // the first step: the clock starts
        if (!c.heldWebJoin) ToSessionWait();
        // At exactly 60 seconds the join must still be there, and one second later it must have
        // timed out. Pumping does not move the stepped clock, so the extra pumps to the session
        // wait do not eat into the limit.
        clock.Advance(60'000);
        Pump();
        EXPECT_TRUE(Heard().empty());
        db::CaptureSink capture;
        clock.Advance(1'000);
        Pump();
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].result, R_Timeout);
        EXPECT_TRUE(JoinLogged(capture, "JoinAsync : Join async job did not complete within 60 seconds, aborting."));
        // The message about killing the sub job belongs to the row whose web join is still
        // running. When the join waits for the session its web join has already finished, so there
        // is nothing to kill.
        EXPECT_EQ(
            JoinLogged(capture, "Killing join service sub job because it was still running when the join completed"),
            c.heldWebJoin);
        EXPECT_EQ(manager->GetCallDriver().IsRunning("WorldwideJoinAsync"), false);
        g_web.held = false;
    }
}

// A party host's join: the members are told to join and answer.
TEST_F(JoinAsyncTest, APartyHostWaitsForEveryMembersAnswer)
{
    struct Answer {
        int64_t profile;
        int32_t result;
    };
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        int32_t expected;            // -99: still waiting
        int64_t decidedBy;           // the profile the event names
        int32_t finalType;           // the final word to the members, -1 none
        std::vector<int64_t> kicked; // stations removed from the party
    };
    // Type 2 is the final word for success and type 1 for failure. Answer 21 fails the whole join
    // and the event names the member who gave it, here 9. Answer 7 instead removes that member, so
    // 8 is kicked from station 80 and the join still succeeds in our own name.
    const Case cases[] = {
        {"both join", {{8, 0}, {9, 0}}, R_Success, kSelf, 2, {}},
        {"one has no slot", {{8, 0}, {9, 21}}, R_NoSlotAvailable, 9, 1, {}},
        {"one busy elsewhere is dropped", {{8, 7}, {9, 0}}, R_Success, kSelf, 2, {80}},
        {"one still to answer", {{8, 0}}, -99, -1, -1, {}},
        // Answers for someone not asked, or twice for one member, are not
        // taken as the members' answers.
        {"an answer for someone not asked", {{8, 0}, {12, 21}}, -99, -1, -1, {}},
        {"one member answering twice", {{8, 0}, {8, 21}}, -99, -1, -1, {}},
    };
    SignIn();
    // The party is made once for all rows. The fake notes a kick without removing the player, so
    // the rows after the one that drops 8 still expect commands to both members.
    MakeParty({8, 9}, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard().clear();
        fake->Script(kParty).sent.clear();
        fake->Script(kParty).kicks.clear();
        Party().DestroyMatchInfo(kMatch); // the last row's match went
        Service().Join(Advertisement(), Reservations({kSelf, 8, 9}), kParty);
        ToSessionWait();
        EXPECT_EQ(g_web.partyId, kParty);
        SessionReports(0);
        HostInfoArrives();
        // One pump finds all the conditions met, sends the members their commands and moves on to
        // waiting for their answers.
        Pump();
        ASSERT_NE(Job(), nullptr);
        EXPECT_EQ(Job()->GetState(), Corvex::JoinAsync::kWaitForMembers);
        // Each member's command goes to its own station with its reservation.
        const std::vector<PartyTest::SentJoinCommand> sent = PartyTest::JoinCommandsSent(fake->Script(kParty));
        ASSERT_EQ(sent.size(), 2u);
        for (const PartyTest::SentJoinCommand& command : sent) {
            EXPECT_EQ(command.command.type, 0);
            EXPECT_EQ(command.command.advertisement.matchId, kMatch);
            EXPECT_EQ(command.stationId, command.command.reservation.profileID * 10);
            EXPECT_EQ(command.command.reservation.statGroupID, 100 + command.command.reservation.profileID);
        }
        // Drops the first commands, so that what is read after the answers is the final word
        // alone.
        fake->Script(kParty).sent.clear();
        for (const Answer& answer : c.answers) Service().OnMemberJoinResult(answer.profile, kMatch, answer.result);
        Service().OnMemberJoinResult(8, kMatch + 77, 21); // another match's: not ours
        Pump();
        if (c.expected == -99) {
            EXPECT_TRUE(Heard().empty());
            ASSERT_NE(Job(), nullptr);
            // An unanswered member is waited for until the time limit, which also ends the row.
            // Had the stray answer 21 been taken as a member's, the join would have ended earlier
            // with no slot available.
            clock.Advance(61'000);
            Pump();
            ASSERT_EQ(Heard().size(), 1u);
            EXPECT_EQ(Heard()[0].result, R_Timeout);
            continue;
        }
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].result, c.expected);
        EXPECT_EQ(Heard()[0].profileId, c.decidedBy);
        EXPECT_EQ(Heard()[0].partyId, kParty);
        const std::vector<PartyTest::SentJoinCommand> finals = PartyTest::JoinCommandsSent(fake->Script(kParty));
        // Both members get the final word, including one who was just dropped from the party.
        ASSERT_EQ(finals.size(), 2u);
        for (const PartyTest::SentJoinCommand& command : finals) {
            EXPECT_EQ(command.command.type, c.finalType);
            EXPECT_TRUE(command.command.password.IsEmpty());
        }
        std::vector<int64_t> kicked;
        for (const auto& [reason, station] : fake->Script(kParty).kicks) {
            kicked.push_back(station);
            EXPECT_EQ(reason, 115);
        }
        EXPECT_EQ(kicked, c.kicked);
    }
}

TEST_F(JoinAsyncTest, APartyHostsCommandThatCannotBeSentFailsTheJoinForThatMember)
{
    SignIn();
    MakeParty({8, 9}, true);
    // Station 90 belongs to profile 9. Its command fails to go out in the pump that sends the
    // commands, and the join ends there, naming 9, instead of waiting for an answer that cannot
    // come.
    fake->Script(kParty).unreachableStations.push_back(90);
    Service().Join(Advertisement(), Reservations({kSelf, 8, 9}), kParty);
    ToSessionWait();
    SessionReports(0);
    HostInfoArrives();
    Pump();
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R_ConnectFailed);
    EXPECT_EQ(Heard()[0].profileId, 9);
}

// Member 8 has answered and 9 has not when 9 leaves. The members still waited for are checked
// against the party's player list, so with 9 gone nobody is left to wait for and the join succeeds
// well before the time limit.
TEST_F(JoinAsyncTest, AMemberWhoLeavesThePartyIsNotWaitedFor)
{
    SignIn();
    MakeParty({8, 9}, true);
    Service().Join(Advertisement(), Reservations({kSelf, 8, 9}), kParty);
    ToSessionWait();
    SessionReports(0);
    HostInfoArrives();
    Pump();
    Service().OnMemberJoinResult(8, kMatch, 0);
    fake->RemovePlayer(kParty, 9); // 9 is gone
    Pump();
    Pump();
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R_Success);
}

TEST_F(JoinAsyncTest, APartyThatDisconnectsEndsTheJoin)
{
    SignIn();
    MakeParty({8}, true);
    // The held web join keeps the join busy in the middle of its states, which shows that the
    // party's connection is checked there too and not just at the start.
    g_web.held = true;
    Service().Join(Advertisement(), Reservations({kSelf, 8}), kParty);
    Pump();
    db::CaptureSink capture;
    fake->SetConnected(kParty, false);
    Pump();
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].result, R_Disconnecting);
    EXPECT_TRUE(JoinLogged(
        capture, "JoinAsync : We cannot join with party, because we are not connected to the party, aborting."));
}

// A member's join (the party host commanded it): it answers the host and
// waits for the host's final word.
TEST_F(JoinAsyncTest, AMemberTakesTheFinalWordOnlyFromThePartyHost)
{
    struct Case {
        const char* what;
        int64_t sender; // the profile the word is reported for
        int32_t result;
        int32_t expected; // -99: still waiting
    };
    // Only profile 20, the host, may decide. Its 0 completes the join and its 24 becomes not
    // joinable, while the same 24 from member 8 or from profile 33 outside the party is ignored
    // and the join runs into its time limit.
    const Case cases[] = {
        {"the host's success", 20, 0, R_Success},
        {"the host's failure", 20, 24, R_NotJoinable},
        {"another member's failure", 8, 24, -99},
        {"someone outside the party", 33, 24, -99},
    };
    SignIn();
    MakeParty({8, 20}, false, 200); // 20 hosts on station 200
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard().clear();
        fake->Script(kParty).sent.clear();
        Party().DestroyMatchInfo(kMatch); // the last row's match went
        Service().JoinByID(kMatch, Reservations({kSelf}), kParty);
        ToSessionWait();
        SessionReports(0);
        HostInfoArrives();
        Pump();
        const std::vector<Corvex::JoinCommandReply> replies = PartyTest::JoinRepliesSent(fake->Script(kParty));
        // The member reports 0 to the host as soon as its own connect is complete, before it has
        // the final word. The host's waiting join depends on this answer.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].result, 0);
        EXPECT_EQ(replies[0].advertisementID, kMatch);
        Service().OnMemberJoinResult(c.sender, kMatch, c.result);
        Pump();
        if (c.expected == -99) {
            EXPECT_TRUE(Heard().empty());
            clock.Advance(61'000);
            Pump();
            ASSERT_EQ(Heard().size(), 1u);
            EXPECT_EQ(Heard()[0].result, R_Timeout);
            continue;
        }
        ASSERT_EQ(Heard().size(), 1u);
        EXPECT_EQ(Heard()[0].result, c.expected);
        // The event names the profile whose word decided the join, which is the host's 20 and not
        // our own 7.
        EXPECT_EQ(Heard()[0].profileId, c.sender);
        // A member's own completion answers the host again with the result.
        ASSERT_EQ(PartyTest::JoinRepliesSent(fake->Script(kParty)).size(), 2u);
        EXPECT_EQ(PartyTest::JoinRepliesSent(fake->Script(kParty)).back().result, c.expected);
    }
}

} // namespace
