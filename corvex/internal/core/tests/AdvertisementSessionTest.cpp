// The advertisement service's step over the party's sessions: when a hosted
// match is published, the bookkeeping reset of idle sessions, the event
// pump by kind and where connection outcomes go, the visibility switch and
// the slots' ping figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/ConnectJob.h"
#include "corvex/internal/core/PresenceBroadcast.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideAccountService.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideMatchJobs.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace {

using Corvex::WorldwidePartyService;

// A join or host composite as the queries see it: its name, match and
// session type; it runs until the test ends it.
class StandInConnectJob final : public Corvex::ConnectJob {
public:
    // The driver finds jobs by name, and the name also appears in expected log lines, so callers
    // pass the exact text of the real composite, such as "JoinAsync" or "HostAsync".
    StandInConnectJob(const char* name, int64_t matchId, int32_t sessionType)
        : ConnectJob(name, -1, -1), m_matchId(matchId), m_sessionType(sessionType)
    {}
    // True means the job is still running, so once `done` is set the next pump ends it and the
    // driver deletes it.
    bool Run() override { return !done; }
    int64_t GetConnectMatchID() const override { return m_matchId; }
    int32_t GetConnectSessionType() const override { return m_sessionType; }
    // Tests write this through the raw pointer they got from StartConnectJob. That is allowed only
    // up to the pump that follows setting it, because the job is deleted then.
    bool done = false;

private:
    int64_t m_matchId;
    int32_t m_sessionType;
};

// Most tests here work in one rhythm: set up a session and its publication record, pump once so
// the service takes its step, then count the update jobs that step queued. Counts hold only if
// earlier updates were answered and the clock was moved on, so tests that go through several rows
// or rounds do both in between.
class AdvertisementSessionTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        SignIn();
        // The fake works on the party service of the manager, so it is built after the base set-up
        // and sign-in and released before the base tear-down.
        fake = std::make_unique<PartyTest::FakeParty>(Party());
    }
    void TearDown() override
    {
        // The jobs are looked up by ID because a test may already have ended some of them. FindJob
        // then gives null, the cast keeps it null, and the job is skipped; a stored pointer would
        // dangle.
        for (int32_t jobId : connectJobs) {
            if (auto* job = dynamic_cast<StandInConnectJob*>(manager->GetCallDriver().FindJob(jobId))) job->done = true;
        }
        // This pumps first, which ends the jobs just marked done, and then answers updates still
        // waiting, while the fake and its sessions exist.
        AnswerUpdates();
        fake.reset();
        AccountServiceTest::TearDown();
    }
    Corvex::WorldwideAdvertisementService& Ads() { return manager->GetAdvertisementService(); }
    WorldwidePartyService& Party() { return manager->GetPartyService(); }
    std::unique_ptr<PartyTest::FakeParty> fake;
    // A connected online match this machine hosts, at change number 2.
    Corvex::MatchInfo& HostedMatch(int64_t id)
    {
        // The two flags are host and connected, in that order. The kind and state of 0 set below
        // mean an online match that has not started; the tests change one of these at a time to
        // leave the publishable state.
        Corvex::MatchInfo& match = fake->AddSession(id, true, true);
        match.advertisement.kind = 0;
        match.advertisement.state = 0;
        match.changeNumber = 2;
        return match;
    }
    int32_t Updates()
    {
        // The search is by job name, so a queued update counts both before its call is sent and
        // while it waits for a reply. It drops out of the count once it has been answered and
        // pumped.
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, "WorldwideUpdateAdvertisementAsync", false);
        return static_cast<int32_t>(jobs.Count());
    }
    // Answers every update as accepted (a job queued by the service's step
    // sends its call at the next pump).
    void AnswerUpdates()
    {
        Pump();
        // The limit of ten keeps a service that queues updates without end from hanging the test.
        // Normally the loop leaves early, when no call is pending.
        for (int i = 0; i < 10; ++i) {
            Corvex::WorldwideCallContext* call = PendingCall();
            if (call == nullptr) return;
            call->SetResponse(Corvex::NarrowString("[0]"));
            Pump();
        }
    }
    // The driver owns the job and the caller gets a plain pointer for reading results and setting
    // `done`. The ID is kept as well, so that TearDown can end jobs a test left running.
    StandInConnectJob* StartConnectJob(const char* name, int64_t matchId, int32_t sessionType)
    {
        auto* job = new StandInConnectJob(name, matchId, sessionType);
        connectJobs.push_back(manager->GetCallDriver().AddOwnedJob(OwningPtr<Corvex::AsyncJob>(job)));
        return job;
    }
    static bool Logged(const db::CaptureSink& capture, const std::string& text)
    {
        // A line matches when it contains the text anywhere, so whatever surrounds the message in
        // the log does not matter.
        for (const std::string& line : capture.Texts()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<int32_t> connectJobs; // IDs: the driver deletes the ended ones
};

// The first row is the one that publishes: connected, hosted, online, not started, change 2
// against published 1. Each refusing row departs from it in one point, so a failure names the
// condition that broke. The dirty row has equal numbers, 2 and 2, and still publishes.
TEST_F(AdvertisementSessionTest, AHostedOnlineMatchIsPublishedOnlyWhenItsRecordMoved)
{
    struct Case {
        const char* name;
        bool connected, host;
        int32_t kind, state, published;
        bool dirty, updateRunning, hostJobRunning;
        bool updates;
    };
    const Case cases[] = {
        {"changed", true, true, 0, 0, 1, false, false, false, true},
        {"published already", true, true, 0, 0, 2, false, false, false, false},
        {"dirty though published", true, true, 0, 0, 2, true, false, false, true},
        {"not connected", false, true, 0, 0, 1, false, false, false, false},
        {"joined, not hosted", true, false, 0, 0, 1, false, false, false, false},
        {"LAN match", true, true, 1, 0, 1, false, false, false, false},
        {"local match", true, true, 2, 0, 1, false, false, false, false},
        {"started", true, true, 0, 1, 1, false, false, false, false},
        {"an update still runs", true, true, 0, 0, 1, false, true, false, false},
        {"its host job still runs", true, true, 0, 0, 1, false, false, true, false},
    };
    int64_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh ID gives each row its own session and publication record, so nothing recorded
        // for an earlier row can hold back or cause an update here.
        ++id;
        // Updates are also held back within one second of the last one. Without the step, a row
        // expecting no update could pass because of the clock and not because of its own
        // condition.
        clock.Advance(1000); // a new second for every row
        Corvex::MatchInfo& match = HostedMatch(id);
        match.advertisement.kind = c.kind;
        match.advertisement.state = c.state;
        if (!c.connected) fake->SetConnected(id, false);
        if (!c.host) fake->SetHost(id, false);
        WorldwidePartyService::PublicationState& record = fake->Publication(id);
        record.publishedChangeNumber = c.published;
        record.dirty = c.dirty;
        // The job carries the session type of the match as well as its ID, so that it counts as
        // this session's own host job.
        StandInConnectJob* hostJob =
            c.hostJobRunning ? StartConnectJob("HostAsync", id, match.advertisement.sessionType) : nullptr;
        // The row with a running update puts a real job into the driver and its ID into the
        // record, since a made-up ID would not be found running.
        if (c.updateRunning) {
            record.updateJobID = manager->GetCallDriver().AddOwnedJob(Ads().CreateUpdateAdvertisementAsync(match));
        }
        // Counted after the row's own update job was added, so that job is in both figures and the
        // difference shows only what the step queued.
        const int32_t before = Updates();
        Pump();
        EXPECT_EQ(Updates() - before, c.updates ? 1 : 0);
        // Queuing an update clears the dirty flag at once, before any reply, and stores the job's
        // ID; -1 stands for no job.
        if (c.updates) {
            EXPECT_FALSE(record.dirty);
            EXPECT_NE(record.updateJobID, -1);
        }
        // Ending the host job may free the match to be published during the pumps that follow.
        // AnswerUpdates takes care of such an update too, so none is left over for the next row's
        // count.
        if (hostJob != nullptr) hostJob->done = true;
        AnswerUpdates();
        Pump();
        Party().DestroyMatchInfo(id);
    }
}

// The change number goes from 2 to 5 while the clock stands still. One later update covers all
// three steps, and the last round shows that a passing second alone does not cause another.
TEST_F(AdvertisementSessionTest, ThreeChangesInOneSecondMakeOneUpdateThenOneMoreLater)
{
    Corvex::MatchInfo& match = HostedMatch(41);
    Pump();
    EXPECT_EQ(Updates(), 1);
    AnswerUpdates(); // accepted: change 2 is published
    EXPECT_EQ(fake->Publication(41).publishedChangeNumber, 2);
    // Each round pumps, so the service sees 3, 4 and 5 one after another and has three chances to
    // send too early.
    for (int i = 0; i < 3; ++i) {
        ++match.changeNumber;
        Pump();
    }
    EXPECT_EQ(Updates(), 0); // still the same second as the first update
    clock.Advance(1000);
    Pump();
    EXPECT_EQ(Updates(), 1);
    AnswerUpdates();
    // The update carries the change number the match had when it was made, so the record jumps
    // from 2 straight to 5.
    EXPECT_EQ(fake->Publication(41).publishedChangeNumber, 5);
    clock.Advance(1000);
    Pump();
    EXPECT_EQ(Updates(), 0);
}

// A reset would bring the record back to its starting values, so the test first gives it values
// that differ from them and then checks that they last through both protecting conditions: a
// running join, then a connection.
TEST_F(AdvertisementSessionTest, ASessionKeepsItsBookkeepingWhileItsJobRunsOrItIsConnected)
{
    Corvex::MatchInfo& match = fake->AddSession(51, false, false);
    match.advertisement.sessionType = 0;
    WorldwidePartyService::PublicationState& record = fake->Publication(51);
    record.publishedChangeNumber = 4;
    record.publishedOnce = record.visible = record.dirty = true;
    StandInConnectJob* join = StartConnectJob("JoinAsync", 51, 0);
    Pump();
    EXPECT_EQ(record.publishedChangeNumber, 4); // a join of its type runs
    // Connected before the join ends, so no pump sees the session without either protection. In
    // the other order the session could be removed and `record` would refer to nothing.
    fake->SetConnected(51, true);
    join->done = true;
    // Two pumps, so that at least one full step runs after the finished join has left the driver.
    Pump();
    Pump();
    EXPECT_EQ(record.publishedChangeNumber, 4); // connected: not idle
    EXPECT_TRUE(record.publishedOnce && record.visible);
    // Neither connecting, connected nor disconnecting: the party's step
    // removes the session before anything else sees it idle.
    fake->SetConnected(51, false);
    Pump();
    EXPECT_FALSE(Party().HasSession(51));
}

// The publishing line appears for a match created as host that is not an automatch. The second and
// third rows each turn one of those conditions round: the line goes away, yet the visibility and
// change number still move.
TEST_F(AdvertisementSessionTest, HidingAndShowingAMatch)
{
    struct Case {
        const char* name;
        bool createdAsHost, arbitrated, visibleBefore, visible;
        const char* logged; // null: neither line
        bool changes;
    };
    const Case cases[] = {
        {"first shown", true, false, false, true, "Publishing Visible match", true},
        {"shown for an automatch", true, true, false, true, nullptr, true},
        {"shown, not created as host", false, false, false, true, nullptr, true},
        {"hidden", true, false, true, false, "Delisting Invisible match", true},
        {"already visible", true, false, true, true, nullptr, false},
    };
    int64_t id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        Corvex::MatchInfo& match = HostedMatch(id);
        match.arbitrated = c.arbitrated;
        WorldwidePartyService::PublicationState& record = fake->Publication(id);
        record.createdAsHost = c.createdAsHost;
        record.visible = c.visibleBefore;
        // Published and current numbers start equal at 2, so what moves afterwards comes from the
        // call alone.
        record.publishedChangeNumber = match.changeNumber;
        // Opened after the set-up, so only lines written by the visibility call are looked at.
        db::CaptureSink capture;
        Ads().SetMatchVisible(id, c.visible);
        // Both sides are booleans, so each check also fails when the line appears in a row that
        // does not expect it.
        EXPECT_EQ(Logged(capture, "Publishing Visible match"),
                  c.logged != nullptr && std::string(c.logged) == "Publishing Visible match");
        EXPECT_EQ(Logged(capture, "Delisting Invisible match"),
                  c.logged != nullptr && std::string(c.logged) == "Delisting Invisible match");
        EXPECT_EQ(record.visible, c.visible);
        EXPECT_EQ(Ads().IsMatchVisible(id), c.visible);
        // A real switch raises the number once, from 2 to 3. Setting the value it already has
        // leaves it at 2, so repeated calls do not cause needless updates.
        EXPECT_EQ(match.changeNumber, c.changes ? 3 : 2);
        // No pump runs in this test, so the flag set by the call is still there to be read.
        if (std::string(c.name) == "hidden") {
            EXPECT_TRUE(record.dirty);
        }
        Party().DestroyMatchInfo(id);
    }
    EXPECT_FALSE(Ads().IsMatchVisible(999)); // no entry
}

// The match is first published and brought to rest, then hidden. The test separates the two
// triggers of an update, the moved change number and the dirty flag, and leaves only the second.
TEST_F(AdvertisementSessionTest, HidingQueuesAnUpdateAlthoughNothingElseChanged)
{
    HostedMatch(61);
    fake->Publication(61).visible = true;
    Pump();
    AnswerUpdates();
    clock.Advance(1000);
    Pump();
    // An assertion, because the final count of 1 proves nothing if an update was already waiting
    // here.
    ASSERT_EQ(Updates(), 0);
    Ads().SetMatchVisible(61, false);
    // Hiding also raised the change number. Marking that number as published takes this trigger
    // away.
    fake->Publication(61).publishedChangeNumber = Party().FindMatchInfo(61)->changeNumber;
    Pump();
    EXPECT_EQ(Updates(), 1); // the dirty flag alone
}

// One pump must empty both queues. Peer, migration and data events are handed to the party in
// queue order, while connection events go to the job of the session they name. The ignored kind
// and kind 42 reach neither.
TEST_F(AdvertisementSessionTest, EventsArePumpedByKindAndOutcomesGoToTheirJob)
{
    fake->AddSession(71);
    fake->AddSession(72);
    // Started before the join on the same session, so the join cannot win merely by being first in
    // the driver.
    StartConnectJob("HostAsync", 71, 0);
    StandInConnectJob* join = StartConnectJob("JoinAsync", 71, 0);
    StandInConnectJob* host = StartConnectJob("HostAsync", 72, 0);
    // `session` picks the queue the event waits in and `about` is the session ID written inside
    // it. They differ only in the last event.
    auto queue = [&](int64_t session, int32_t kind, int64_t about, int32_t code) {
        OwningPtr<Corvex::PartySessionEvent> event(new Corvex::PartySessionEvent);
        event->kind = kind;
        event->sessionId = about;
        event->operation.code = code;
        event->operation.text = "outcome";
        fake->Script(session).events.push_back(std::move(event));
    };
    queue(71, Corvex::PartySessionEvent::kNewPeer, 71, -1);
    queue(71, Corvex::PartySessionEvent::kConnection, 71, 0);
    queue(71, Corvex::PartySessionEvent::kIgnored, 71, -1);
    queue(71, 42, 71, -1);
    queue(71, Corvex::PartySessionEvent::kPeerGone, 71, -1);
    queue(72, Corvex::PartySessionEvent::kHostMigration, 72, -1);
    queue(72, Corvex::PartySessionEvent::kGameData, 72, -1);
    queue(72, Corvex::PartySessionEvent::kConnection, 72, 105);
    // It waits in the queue of 72 but names 900. Were it routed by queue, its code 0 would replace
    // the 105 that the host job of 72 must keep.
    queue(72, Corvex::PartySessionEvent::kConnection, 900, 0);
    db::CaptureSink capture;
    Pump();
    const std::vector<std::pair<int64_t, int32_t>> handed = {{71, 1}, {71, 2}, {72, 6}, {72, 3}};
    // The pairs are session ID and event kind. Session 71 comes before 72, and within a session
    // the order is that of the queue.
    EXPECT_EQ(Party().GetHandledEvents(), handed);
    EXPECT_TRUE(fake->Script(71).events.empty());
    // The session with both a join and a host job: the join takes it.
    EXPECT_EQ(join->GetOperationInfo().code, 0);
    EXPECT_EQ(host->GetOperationInfo().code, 105);
    EXPECT_TRUE(Logged(capture, "JoinAsync - got operation info 0:outcome"));
    EXPECT_TRUE(Logged(capture, "HostAsync - got operation info 105:outcome"));
    EXPECT_TRUE(Logged(capture, "WorldwideAdvertisementService::OnConnectionOperationInfo - unknown sessionID=900"));
    EXPECT_TRUE(Logged(capture, "WorldwideAdvertisementService::Process - EVENT_NEWPEER"));
    EXPECT_TRUE(Logged(capture, "WorldwideAdvertisementService::Process - EVENT_DESTROYPEER"));
    EXPECT_TRUE(Logged(capture, "WorldwideAdvertisementService::Process - EVENT_HOSTMIGRATION"));
}

// A slot's figure is taken as measured when there is one. Otherwise it may be estimated as the
// host's ping plus the slot's host-relative figure, and only then is the flag raised.
TEST_F(AdvertisementSessionTest, SlotPingsComeFromStationsTheCacheOrTheHostsFigure)
{
    // Ping-cache entries: 20 valid at 30, 21 failed, 23 (the host) valid at 40.
    Corvex::PingCache& pings = Ads().GetPingCache();
    // Asking for an entry creates it. The pumps let the lookups run their course before two
    // entries are overwritten by hand below, so a late result does not undo those values.
    for (int64_t id : {20, 21, 23}) pings.GetEntry(id);
    Pump();
    Pump();
    auto* valid = static_cast<Corvex::PingCache::Entry*>(pings.FindEntry(20));
    valid->state = Corvex::CacheEntry::kValid;
    valid->ping = 30;
    auto* hostEntry = static_cast<Corvex::PingCache::Entry*>(pings.FindEntry(23));
    hostEntry->state = Corvex::CacheEntry::kValid;
    hostEntry->ping = 40;
    struct Slot {
        int64_t profile;
        int16_t hostRelative;
        int16_t ping;
        bool estimated;
    };
    struct Case {
        const char* name;
        int32_t kind;
        bool connected;
        int64_t host;
        std::vector<Slot> slots;
    };
    // Worked through for player 21, whose own lookup failed: with host 23 at 40 and a relative
    // figure of 15 the estimate is 40 + 15 = 55. A relative figure of -1, or no host at all, gives
    // -1 without the flag. Player 20 keeps the measured 30, and in the LAN row player 24 gets the
    // station's 12.
    const Case cases[] = {
        {"from the cache",
         0,
         false,
         23,
         {{20, 0, 30, false},
          {22, 0, 0, false},
          {21, 15, 55, true},
          {21, -1, -1, false},
          {-1, 0, 0, false},
          {7, 0, 0, false}}},
        {"failed host figure", 0, false, -1, {{21, 15, -1, false}}},
        {"LAN, connected, no station", 1, true, 23, {{22, 0, 5, false}, {24, 0, 12, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corvex::MatchInfo& session = fake->AddSession(300, false, c.connected);
        fake->Session(300).stationPings[24] = 12;
        Corvex::MatchAdvertisementInfo advertisement;
        advertisement.matchId = 300;
        advertisement.kind = c.kind;
        advertisement.hostProfileId = c.host;
        for (const Slot& s : c.slots) {
            Corvex::SlotInfo slot;
            slot.occupant.profileId = s.profile;
            slot.value16 = s.hostRelative;
            // No row expects 99, so a slot that the service skipped is caught.
            slot.firstValue16 = 99; // replaced
            // Raised beforehand, so the service has to clear it for slots whose figure is not an
            // estimate.
            slot.flag = 1;
            advertisement.slots.PushBack(slot);
        }
        // The party's session gets a copy with the same kind, host and slots. The estimate is then
        // written into the local advertisement, which is the one checked.
        session.advertisement = advertisement;
        Ads().EstimateSlotPings(advertisement);
        for (uint32_t i = 0; i < c.slots.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(advertisement.slots[i].firstValue16, c.slots[i].ping);
            EXPECT_EQ(advertisement.slots[i].flag != 0, c.slots[i].estimated);
        }
        // All rows use session 300, so it is removed to let the next row choose its own connected
        // state.
        Party().DestroyMatchInfo(300);
    }
}

} // namespace

// Presence broadcasts: heard only from a client of the same lobby and only
// about the sending station's own players; everything else goes quietly,
// except a broadcast with no bytes at all.
TEST_F(AdvertisementSessionTest, PresenceBroadcastsAreHeardOnlyFromTheSameLobbyAboutTheSendersOwnPlayers)
{
    auto profile = [](int64_t id, const char16_t* alias) {
        Corvex::ProfileInfo made;
        made.profileId = id;
        made.alias = alias;
        return made;
    };
    auto record = [&](int64_t id, const char16_t* alias) {
        Corvex::RelationshipInfo made;
        made.profile = profile(id, alias);
        made.presence.presenceType = 1;
        return made;
    };
    Corvex::LobbyAddress lobby;
    lobby.host = "lobby.example";
    lobby.port = 8443;
    lobby.text = "null";
    // Builds a well-formed broadcast with two players, 501 at the sending station and 777
    // elsewhere. The rejected rows either spoil these bytes afterwards or change the address, the
    // login or the sender.
    auto payload = [&](const Corvex::LobbyAddress& address) {
        Corvex::PresenceBroadcast broadcast;
        broadcast.presences.PushBack(record(501, u"Vessa"));
        broadcast.presences.PushBack(record(777, u"Elsewhere")); // not on the sending station
        broadcast.address = address;
        NetworkArray<uint8_t> bytes;
        // An EXPECT and not an ASSERT, because ASSERT returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(Corvex::WritePresenceBroadcast(broadcast, bytes));
        return bytes;
    };
    // The two other lobbies keep the host name and differ in just the port or just the text, so
    // comparing host names alone would not be enough to reject them.
    Corvex::LobbyAddress otherPort = lobby;
    otherPort.port = 8444;
    Corvex::LobbyAddress otherText = lobby;
    otherText.text = "second";
    // The first byte is the kind and the second the version. Only that byte is changed, the rest
    // stays readable.
    NetworkArray<uint8_t> otherKind = payload(lobby);
    otherKind[0] = 1;
    NetworkArray<uint8_t> otherVersion = payload(lobby);
    otherVersion[1] = 2;
    // Three bytes are taken from the end, so kind and version are still right and the failure
    // comes from reading the body.
    NetworkArray<uint8_t> cut = payload(lobby);
    cut.Erase(cut.end() - 3, cut.end());
    struct Case {
        const char* name;
        NetworkArray<uint8_t> bytes;
        bool loginKnowsLobby;
        uint8_t fromPeer;
        bool heard;
        bool corruptLine;
    };
    const Case cases[] = {
        {"the same lobby, from the player's station", payload(lobby), true, 3, true, false},
        {"no bytes at all", NetworkArray<uint8_t>(), true, 3, false, true},
        {"another kind", otherKind, true, 3, false, false},
        {"another version", otherVersion, true, 3, false, false},
        {"cut short", cut, true, 3, false, false},
        {"another lobby port", payload(otherPort), true, 3, false, false},
        {"another lobby text", payload(otherText), true, 3, false, false},
        {"no lobby known here", payload(lobby), false, 3, false, false},
        {"a peer with no station in the party", payload(lobby), true, 9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->AddSession(81);
        Corvex::PlayerInfo player;
        player.profile = profile(501, u"Vessa");
        player.stationId = 3;
        fake->AddPlayer(81, player);
        Login()->hasLobby = c.loginKnowsLobby;
        // Set in every row, even where no lobby is known, so there the `hasLobby` flag alone must
        // stop the broadcast.
        Login()->lobby = lobby;
        OwningPtr<Corvex::PartySessionEvent> event(new Corvex::PartySessionEvent);
        event->kind = Corvex::PartySessionEvent::kBroadcast;
        event->sessionId = 81;
        // Peer 3 equals the player's station ID and 9 belongs to no player in the session.
        event->peerId = c.fromPeer;
        event->bytes = c.bytes;
        // Taken anew for each row, since the presence heard in the first row may still be in the
        // list later.
        NetworkArray<Corvex::RelationshipInfo> before;
        manager->GetRelationshipService().GetLANRelationships(before);
        db::CaptureSink capture;
        // The event is passed in directly, without a queue or a pump, so the log and the list show
        // the effect of this one call.
        Ads().ProcessSessionEvent(81, std::move(event));
        NetworkArray<Corvex::RelationshipInfo> after;
        manager->GetRelationshipService().GetLANRelationships(after);
        // One more and not two, although the broadcast carries two presences: 777 is left out even
        // when the broadcast is accepted.
        EXPECT_EQ(after.Count(), before.Count() + (c.heard ? 1u : 0u));
        for (const Corvex::RelationshipInfo& each : after) {
            EXPECT_NE(each.profile.profileId, 777);
        }
        EXPECT_EQ(Logged(capture, "Rejecting corrupt broadcast"), c.corruptLine);
        // An accepted broadcast also fills the profile cache, so the alias can be read there
        // without a server call.
        if (c.heard) {
            Corvex::ProfileInfo cached;
            Corvex::PeekProfileByID(manager->GetAccountService().GetProfileInfoByIDCache(), 501, cached);
            EXPECT_EQ(cached.alias, Corvex::WideString(u"Vessa"));
        }
    }
}
