// The automatch service against a scripted call sender and scripted
// neighbours, on a stepped clock: scenarios of found, host, join, time-out,
// cancel and the service failing, as tables of steps; the startpolling
// parameters; the slot layout and slot policy; whole 64-bit IDs; the map
// list's cache; and that the shared match password never reaches the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvex/internal/core/AutomatchEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/WorldwideAutomatchJobs.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"
#include "corvex/internal/core/tests/ScriptedCallSender.h"
#include "Engine/TestSupport/LogCapture.h"

// A named namespace: the test sources are built as one unit.
namespace AutomatchCases {

using ::NetworkArray;
using CallSenderTest::Answer;
using Corvex::WideString;

constexpr int64_t kLocalID = 7;
constexpr int64_t kParty = 300;
constexpr int64_t kPollID = 900;
constexpr int64_t kSearchID = 100;
constexpr int64_t kOtherHost = 5'000'000'011; // above 2^32: kept whole
// Above 2^32 as well, so the match ID is checked for narrowing along with the host's.
constexpr int64_t kMatch = 6'000'000'022;

// What the neighbours say, and what the service did to them.
struct Near {
    // The answers start as those of a party leader who is in no match, the state in which
    // StartPolling is accepted. Tests change single fields to leave it.
    bool partyHost = true;
    bool joinable = true;
    bool connected = false;
    bool connecting = false;
    bool disconnecting = false;
    bool host = false;
    uint64_t peer = ~uint64_t{0};
    Corvex::MatchInfo match;
    bool acknowledged = true;

    // From here on the fields are records: ScriptedNeighbours appends to them in the order the
    // service calls.
    std::vector<bool> joinableSet;
    std::vector<std::pair<int32_t, std::string>> leaves; // reason, text
    std::vector<int32_t> cancelledTypes;
    std::vector<std::pair<int64_t, bool>> readies;
    std::vector<int32_t> slotRequests; // slot indices
    struct Host {
        std::u16string map;
        int64_t pollId;
        int32_t matchType;
        std::vector<int32_t> teams;
        Corvex::SlotReservationInfo reservation;
        std::u16string password;
        int64_t party;
        bool automatchBehavior;
    };
    std::vector<Host> hosts;
    std::vector<Corvex::MatchAdvertisementInfo> joins;
    // Filled together with joins, so the same index belongs to the same call.
    std::vector<std::u16string> joinPasswords;
};

// Answers from a Near that the test owns and may change at any time; the service sees the change
// at its next question. Since only a reference is held, the Near must outlive this object.
class ScriptedNeighbours final : public Corvex::AutomatchNeighbours {
public:
    explicit ScriptedNeighbours(Near& state) : s(state) {}
    bool HasLocalStation(int64_t) override { return true; }
    // Host of one party only, so a question about another session gets false even while partyHost
    // is set.
    bool IsPartyHost(int64_t session) const override { return session == kParty && s.partyHost; }
    bool IsPartyJoinable(int64_t) const override { return s.joinable; }
    // Changes the answer of IsPartyJoinable and also keeps the history, as a test may care about
    // the first value set and not the last.
    void SetPartyJoinable(int64_t, bool joinable) override
    {
        s.joinable = joinable;
        s.joinableSet.push_back(joinable);
    }
    // Shares Leave with DisconnectWithReason, so the recorded leaves don't tell leaving the party
    // from leaving the match; the reason has to.
    void DisconnectParty(int64_t, int32_t reason, const char* text) override { Leave(reason, text); }
    bool IsConnected() const override { return s.connected; }
    bool IsHostingOrJoining() const override { return s.connecting; }
    bool IsDisconnecting() const override { return s.disconnecting; }
    bool IsHost() const override { return s.host; }
    // Derived from the three flags, so it can't contradict the other answers when a test sets just
    // one of them.
    bool IsIdle() const override { return !s.connected && !s.connecting && !s.disconnecting; }
    int64_t GetSessionID() const override { return s.connected ? s.match.advertisement.matchId : -1; }
    uint64_t GetLocalPeerId() const override { return s.peer; }
    // Fills the output even when not connected; only the return value says whether it counts.
    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        out = s.match;
        return s.connected;
    }
    bool HasAcknowledged(int64_t, int32_t) const override { return s.acknowledged; }
    void RequestSlotWithData(int64_t, int32_t slotIndex, int32_t, int32_t, int32_t,
                             const NetworkArray<uint8_t>&) override
    {
        s.slotRequests.push_back(slotIndex);
    }
    void SetReady(int64_t profileId, bool ready) override { s.readies.emplace_back(profileId, ready); }
    void DisconnectWithReason(int32_t reason, const char* text) override { Leave(reason, text); }
    void CancelInvitationsOfType(int32_t type) override { s.cancelledTypes.push_back(type); }
    // Records the request and does nothing else: the match isn't entered and no completion
    // follows. A test plays the rest itself by setting the Near to a hosted match and calling
    // OnHostComplete. The return value 1 differs from the 2 of JoinAutomatch.
    int32_t HostAutomatch(const WideString& mapName, int64_t pollId, int32_t matchType, const Corvex::NarrowString&,
                          const NetworkArray<Corvex::SlotReservationInfo>& reservations,
                          const NetworkArray<Corvex::SlotInfo>& slots, const WideString& password, int64_t party,
                          OwningPtr<Corvex::SlotBehavior> behavior) override
    {
        Near::Host host;
        host.map = Text(mapName);
        host.pollId = pollId;
        host.matchType = matchType;
        for (const Corvex::SlotInfo& slot : slots) host.teams.push_back(slot.team);
        // Keeps a reservation only when exactly one was passed. With none or several the record
        // holds a default one, so the checks on its fields would fail.
        host.reservation = reservations.Count() == 1 ? reservations[0] : Corvex::SlotReservationInfo();
        host.password = Text(password);
        host.party = party;
        // The behavior arrives as an owning pointer and is not kept beyond this call, so its type
        // is noted here while it can still be asked.
        host.automatchBehavior = dynamic_cast<Corvex::AutomatchSlotBehavior*>(behavior.Get()) != nullptr;
        s.hosts.push_back(host);
        return 1;
    }
    int32_t JoinAutomatch(const Corvex::MatchAdvertisementInfo& advertisement,
                          const NetworkArray<Corvex::SlotReservationInfo>&, const WideString& password,
                          int64_t) override
    {
        s.joins.push_back(advertisement);
        s.joinPasswords.push_back(Text(password));
        return 2;
    }
    // These values reappear in the last part of the expected startpolling parameters; change both
    // together.
    void GetModDescription(Corvex::VersionAndDataChecksums& out) const override
    {
        out.Reset();
        out.modName = Corvex::NarrowString("Mod");
        out.modVersion = Corvex::NarrowString("1.2");
        out.modDLLFile = Corvex::NarrowString("mod.dll");
        out.appBinaryChecksum = 11;
        out.modDLLChecksum = 12;
        out.dataChecksum = 13;
        out.cheatsEnabled = true;
    }

    static std::u16string Text(const WideString& text) { return std::u16string(text.c_str(), text.Length()); }

private:
    // Drops the connection at once, without passing through a disconnecting state. The host flag
    // and the stored match stay as they were, so a test that goes on must set them itself.
    void Leave(int32_t reason, const char* text)
    {
        s.leaves.emplace_back(reason, text);
        s.connected = false;
    }
    Near& s;
};

// Flattens each event to its code and result, so a step can be compared with a plain list of
// pairs.
class AutomatchEvents final : public Corvex::AutomatchListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        // Stays -99 for an event that is none of the four types below, which keeps such an event
        // visible in the comparison.
        int32_t result = -99;
        if (auto* poll = dynamic_cast<const Corvex::AutomatchPollEvent*>(&e)) result = poll->info.result;
        if (auto* stop = dynamic_cast<const Corvex::AutomatchStopPollingEvent*>(&e)) result = stop->info.result;
        if (auto* gone = dynamic_cast<const Corvex::AutomatchDestroyPartyEvent*>(&e)) result = gone->info.result;
        if (auto* maps = dynamic_cast<const Corvex::AutomatchGetMapsEvent*>(&e)) result = maps->info.result;
        heard.emplace_back(e.GetCode(), result);
    }
    std::vector<std::pair<int32_t, int32_t>> heard; // code, result
};

// Event codes.
constexpr int32_t kPoll = 0;
constexpr int32_t kComplete = 1;
constexpr int32_t kStart = 7;
constexpr int32_t kStop = 8;

std::string StartReply(const std::string& tail = "")
{
    // Result 0, the poll ID and one search, giving [0,900,[[100,3,1,0,[[2,1]]]]]. In the search,
    // 100 is its ID and 3 its match type.
    return "[0," + std::to_string(kPollID) + ",[[" + std::to_string(kSearchID) + ",3,1,0,[[2,1]]]]" + tail + "]";
}
// A poll reply naming `host` for match `match`: team 1, the map, a host URL,
// two teams of two and the four players' poll IDs.
std::string FoundReply(int64_t host, int64_t match, const char* url)
{
    // For the local host without a match yet this gives
    // [0,900,[[100,3,1,1,[]]],7,-1,"Crater",1,5,6,100,"",2,2,[904,900,902,903]]. The 1, 5 and 6
    // come back as team, setting and race of the host's reservation. The poll IDs are out of order
    // on purpose, since the service is expected to hold them sorted. The URL goes in unescaped, so
    // it must not contain a quote.
    return "[0," + std::to_string(kPollID) + ",[[" + std::to_string(kSearchID) + ",3,1,1,[]]]," + std::to_string(host) +
           "," + std::to_string(match) + ",\"Crater\",1,5,6," + std::to_string(kSearchID) + ",\"" + url +
           "\",2,2,[904,900,902,903]]";
}
// Ends after the list of searches, naming no host; with result 0 the process goes on polling.
const std::string kNoMatchYet = "[0," + std::to_string(kPollID) + ",[[" + std::to_string(kSearchID) + ",3,1,0,[]]]]";

// Puts the service between two scripted sides: the call sender of the base fixture answers as the
// server, and the Near answers as party and match. Time moves only when a test advances the clock,
// and calls and events move on when it pumps.
class AutomatchServiceTest : public CallSenderTest::ScriptedCallSenderTest {
public:
    // Logs in and selects the profile first, because the service works for a selected local
    // player. The password is set here too, so the tests can host and join unless they clear it.
    void SetUp() override
    {
        ScriptedCallSenderTest::SetUp();
        Corvex::WorldwideAccountService& account = manager->GetAccountService();
        account.OnLoginResult(0);
        Corvex::LocalProfileInfo local;
        local.profile.profileId = kLocalID;
        local.profile.alias = u"Hale";
        account.OnSelectProfile(0, local);
        manager->SetClientSetting(Corvex::WorldwideAutomatchService::kAutomatchPasswordSetting, "shared-Pw9");
        // Assigned in place, so the table tests, which run SetUp for each case, start every case
        // without records from the one before.
        near = Near();
        Service().SetNeighbours(std::make_unique<ScriptedNeighbours>(near));
        heardEvents = std::make_unique<AutomatchEvents>(); // listens to this manager
        seen = 0;
    }
    void TearDown() override
    {
        // Takes down in the reverse order of SetUp: the listener and the neighbours go while the
        // manager is still there, then the base fixture ends.
        heardEvents.reset();
        Service().SetNeighbours(nullptr);
        ScriptedCallSenderTest::TearDown();
    }
    std::vector<std::pair<int32_t, int32_t>>& Heard() { return heardEvents->heard; }

    Corvex::WorldwideAutomatchService& Service() { return manager->GetAutomatchService(); }

    // One search of match type 3 for the local player with race 2. Some tests copy or change the
    // list before starting, so it is returned fresh each time.
    static NetworkArray<Corvex::AutomatchRequestInfo> Requests()
    {
        Corvex::AutomatchRequestInfo request;
        request.matchType = 3;
        request.factionId = 1;
        Corvex::AutomatchRaceInfo race;
        race.profileId = kLocalID;
        race.raceId = 2;
        request.raceInfos.PushBack(race);
        request.options = Corvex::NarrowString("opt");
        NetworkArray<Corvex::AutomatchRequestInfo> out;
        out.PushBack(request);
        return out;
    }

    // The automatch paths sent since the last call.
    std::vector<std::string> NewlySent()
    {
        std::vector<std::string> out;
        auto& sent = Sender().sent;
        // Walks on from where the last call stopped. Calls of other services are skipped but still
        // count as seen.
        for (; seen < sent.size(); ++seen) {
            // rfind with position 0 is a test for the prefix. The prefix is 16 characters long, so
            // "/game/automatch/polling" is listed as "polling".
            if (sent[seen].path.rfind("/game/automatch/", 0) == 0) out.push_back(sent[seen].path.substr(16));
        }
        return out;
    }
    std::string ParamsOfLast(const char* path)
    {
        auto& sent = Sender().sent;
        // Searches from the newest call back. The index is tested before it is lowered, so the
        // unsigned counter ends the loop at 0 instead of wrapping; a path that was not sent gives
        // an empty text.
        for (size_t i = sent.size(); i-- > 0;) {
            if (sent[i].path == path) return Sender().ParamsOf(i);
        }
        return "";
    }

    // Started, answered, and first poll answered with "no match yet".
    void StartAndPollOnce()
    {
        // Replaces the whole table of answers, so a test that wants a different reply must set it
        // after this helper.
        Sender().answers = {{Corvex::kAutomatchStartPollingPath, {200, false, StartReply()}},
                            {Corvex::kAutomatchPollingPath, {200, false, kNoMatchYet}},
                            {Corvex::kAutomatchUpdateStatusPath, {200, false, "[0]"}},
                            {Corvex::kAutomatchStopPollingPath, {200, false, "[0]"}}};
        // A failure here leaves only this helper; the calling test runs on and fails at its own
        // checks.
        ASSERT_TRUE(Service().StartPolling(kParty, Requests()));
        Pump(8);
    }

    // The match of four open slots, teams 0 1 0 1, the local player in
    // slot 2, with the occupants and ready flags given.
    void InMatch(int occupied, int readyCount, bool localReady)
    {
        near.connected = true;
        // The slots are appended below, and a scenario may call this several times; without the
        // reset a second call would leave eight slots instead of four.
        near.match.Reset();
        near.match.advertisement.matchId = kMatch;
        near.match.advertisement.mapName = u"Crater";
        // The ready flags left for the other players once the local player's own is taken off.
        // With readyCount 4 and localReady true, 3 remain.
        int othersReady = readyCount - (localReady ? 1 : 0);
        for (int i = 0; i < 4; ++i) {
            Corvex::SlotInfo slot;
            slot.Clear();
            slot.team = i % 2;
            const bool local = i == 2;
            // The local player has slot 2 in every case. The others fill slots from 0 up to
            // occupied - 2, and slot 3 is used only for a full match. With occupied 3, slots 0, 1
            // and 2 are taken; with 4, all of them; with 1, only slot 2.
            if (local || i < occupied - 1 || (i == 3 && occupied == 4)) {
                slot.occupant.profileId = local ? kLocalID : 50 + i;
            }
            if (local) {
                // boolFlag is the slot's ready flag. The others get theirs in slot order until
                // othersReady runs out, so four seated with three ready and the local player not
                // ready means slots 0, 1 and 3.
                slot.boolFlag = localReady;
            } else if (slot.IsOccupied() && othersReady > 0) {
                slot.boolFlag = true;
                --othersReady;
            }
            near.match.advertisement.slots.PushBack(slot);
        }
    }

    Corvex::TestClock clock;
    Near near;
    std::unique_ptr<AutomatchEvents> heardEvents;
    // Index into the sender's list of the first call NewlySent has not yet looked at.
    size_t seen = 0;
};

// ---------------------------------------------------------------- scenarios

struct Step {
    const char* what;
    // Applied before act runs, so what act scripts is in place for a poll that has just become
    // due.
    uint64_t advanceMs;
    // May be null for a step in which nothing but time passes.
    std::function<void(AutomatchServiceTest&)> act;
    std::vector<std::string> sent;                  // automatch calls sent during the step
    std::vector<std::pair<int32_t, int32_t>> heard; // events (code, result) during the step
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Runs a scenario step by step on one service, so each step starts from the state its predecessors
// left.
class AutomatchScenarioTest : public AutomatchServiceTest {
public:
    // Each step clears the events, moves the clock, acts, pumps and then compares. Both lists are
    // compared exactly, so an unexpected call or event fails a step, as does a different order of
    // the events.
    void Run(const Scenario& scenario)
    {
        SCOPED_TRACE(scenario.name);
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(step.what);
            Heard().clear();
            clock.Advance(step.advanceMs);
            if (step.act) step.act(*this);
            Pump(8);
            EXPECT_EQ(NewlySent(), step.sent);
            EXPECT_EQ(Heard(), step.heard);
        }
    }
    // Sets the standing answer for one path and leaves the others alone; it stays in force for
    // later steps until it is set again.
    void Answer(const char* path, const std::string& body, int32_t status = 200)
    {
        // The namespace is needed because inside this class the plain name means the method.
        Sender().answers[path] = CallSenderTest::Answer{status, false, body};
    }
    Near& N() { return near; }
    Corvex::WorldwideAutomatchService& S() { return Service(); }
};

// The first step of most scenarios. No time passes, yet both calls are expected: the first poll
// goes out as soon as the start is answered, without waiting for the interval.
Step Begin()
{
    return {"start polling",
            0,
            [](AutomatchServiceTest& t) {
                // The cast holds because Run passes its own fixture, which is an
                // AutomatchScenarioTest.
                auto& test = static_cast<AutomatchScenarioTest&>(t);
                test.Answer(Corvex::kAutomatchStartPollingPath, StartReply());
                test.Answer(Corvex::kAutomatchPollingPath, kNoMatchYet);
                test.Answer(Corvex::kAutomatchUpdateStatusPath, "[0]");
                test.Answer(Corvex::kAutomatchStopPollingPath, "[0]");
                EXPECT_TRUE(test.S().StartPolling(kParty, AutomatchServiceTest::Requests()));
            },
            {"startpolling", "polling"},
            {{kStart, 0}, {kPoll, 0}}};
}

AutomatchScenarioTest& As(AutomatchServiceTest& t)
{
    return static_cast<AutomatchScenarioTest&>(t);
}

// The order of the events is part of each expectation. When the service times a search out, the
// completion with its result comes before the stop; when the leader cancels, the stop comes first
// and the completion with 2 follows.
TEST_F(AutomatchScenarioTest, PollingHostingJoiningAndEndingOnASteppedClock)
{
    using T = AutomatchServiceTest;
    // In the first scenario polls go out at 0, 11 and 22 seconds. At exactly 10 seconds none is
    // due yet, nor at 17, six seconds after the second one.
    const Scenario scenarios[] = {
        {"polls go out only after more than ten seconds",
         {Begin(),
          {"ten seconds later", 10'000, nullptr, {}, {}},
          {"eleven seconds after the poll", 1'000, nullptr, {"polling"}, {{kPoll, 0}}},
          {"six more", 6'000, nullptr, {}, {}},
          {"eleven after the second", 5'000, nullptr, {"polling"}, {{kPoll, 0}}}}},
        {"found as host: hosts, reports, readies and completes",
         {Begin(),
          {"the service names us host",
           11'000,
           [](T& t) { As(t).Answer(Corvex::kAutomatchPollingPath, FoundReply(kLocalID, -1, "")); },
           {"polling"},
           {{kPoll, 0}}},
          {"the host job succeeds",
           1'000,
           [](T& t) {
               // Checked one step late: the host request belongs to the previous step, whose own
               // expectations cover only calls and events.
               EXPECT_EQ(As(t).N().hosts.size(), 1u);
               // Only the local player is seated, so the report of the finished hosting stands
               // alone in this step.
               As(t).InMatch(1, 0, false);
               As(t).N().host = true;
               // Plays the end of the host job, which the scripted neighbours don't report by
               // themselves.
               As(t).S().OnHostComplete(true);
           },
           {"updateStatus"},
           {}},
          {"all four seated and ready, the local player not yet",
           4'000,
           [](T& t) {
               // All four slots are taken but slot 2 isn't ready. That must not complete the
               // process, which the next step does by making the local player ready.
               As(t).InMatch(4, 3, false);
               As(t).N().host = true;
           },
           {},
           {}},
          {"everyone ready",
           1'000,
           [](T& t) {
               As(t).InMatch(4, 4, true);
               As(t).N().host = true;
           },
           {},
           {{kComplete, 0}}}}},
        {"found as joiner: waits for the host, then joins",
         {Begin(),
          {"the host has not finished hosting",
           11'000,
           [](T& t) { As(t).Answer(Corvex::kAutomatchPollingPath, FoundReply(kOtherHost, 0, "")); },
           {"polling"},
           {{kPoll, 0}}},
          {"the host launched",
           11'000,
           [](T& t) {
               // The first reply named the other host but gave match 0. The service must not join
               // on that and has to poll again until a match ID comes.
               EXPECT_TRUE(As(t).N().joins.empty());
               As(t).Answer(Corvex::kAutomatchPollingPath, FoundReply(kOtherHost, kMatch, "url"));
           },
           {"polling"},
           {{kPoll, 0}}},
          {"the join succeeds",
           1'000,
           [](T& t) {
               // The join came with the reply that named the match, and only once.
               EXPECT_EQ(As(t).N().joins.size(), 1u);
               Corvex::MatchAdvertisementInfo joined;
               joined.matchId = kMatch;
               joined.kind = 0;
               As(t).S().OnJoinComplete(joined, true);
           },
           {"updateStatus"},
           {}}}},
        {"the service times the search out",
         {Begin(),
          {"the poll fails with result 3",
           11'000,
           [](T& t) { As(t).Answer(Corvex::kAutomatchPollingPath, "[3]"); },
           {"polling", "stoppolling"},
           {{kComplete, 3}, {kStop, 0}}},
          {"no more polls", 30'000, nullptr, {}, {}}}},
        {"the leader cancels",
         {Begin(),
          {"stop asked", 1'000, [](T& t) { As(t).S().StopPolling(); }, {"stoppolling"}, {{kStop, 0}, {kComplete, 2}}},
          {"nothing after", 30'000, nullptr, {}, {}}}},
        {"the service fails the start",
         {{"start polling",
           0,
           [](T& t) {
               // A failure of the call itself, not a result in the body. It completes with -1,
               // without a start event and without asking the server to stop, as no poll ever
               // began.
               As(t).Answer(Corvex::kAutomatchStartPollingPath, "", 503);
               EXPECT_TRUE(As(t).S().StartPolling(kParty, AutomatchServiceTest::Requests()));
           },
           {"startpolling"},
           {{kComplete, -1}}},
          {"no polls", 30'000, nullptr, {}, {}}}},
        {"a failed status report ends the process",
         {Begin(),
          {"host named",
           11'000,
           [](T& t) {
               As(t).Answer(Corvex::kAutomatchPollingPath, FoundReply(kLocalID, -1, ""));
               // The refusal concerns the status report and not the poll. Its result 1 becomes the
               // result of the completion, and the server is then asked to stop.
               As(t).Answer(Corvex::kAutomatchUpdateStatusPath, "[1]");
           },
           {"polling"},
           {{kPoll, 0}}},
          {"the host job fails",
           1'000,
           [](T& t) { As(t).S().OnHostComplete(false); },
           {"updateStatus", "stoppolling"},
           {{kComplete, 1}, {kStop, 0}}}}},
    };
    for (const Scenario& scenario : scenarios) {
        // The framework has already run SetUp for the test, so each scenario first ends the
        // running fixture and builds a new one. The last one is ended by the framework's own
        // TearDown.
        TearDown();
        SetUp();
        seen = 0;
        Run(scenario);
    }
}

// ---------------------------------------------------------------- details

TEST_F(AutomatchServiceTest, StartPollingSendsTheRequestsKeyedByTheirIndex)
{
    // The vetoes flag decides whether the first request has a veto map. Without one, both veto
    // parameters must be absent, not sent as empty lists.
    struct Case {
        const char* what;
        bool vetoes;
        std::string params;
    };
    // The race infos of all requests go out as parallel lists, and raceInfoKey says which request
    // each belongs to. Players 7 and 8 are in request 0 and player 9 in request 1, which gives
    // [0,0,1] beside [7,8,9].
    const std::string head = "matchTypes=[3,4]&factionIDs=[1,2]&raceInfoKey=[0,0,1]&raceInfoProfileID=[7,8,9]"
                             "&raceInfoRaceID=[3,5,2]";
    // The options have one entry for each request, so the second request, which has none, still
    // sends an empty text to keep its place.
    const std::string tail = "&options=[\"a\",\"\"]&partySessionID=300&modName=Mod&modVersion=1.2&modDLLFile=mod.dll"
                             "&appBinCRC=11&modDllCRC=12&dataCRC=13&cheatsEnabled=1";
    const Case cases[] = {
        {"with a veto map", true, head + "&vetoMapKey=[0]&vetoMaps=[\"Dunes\"]" + tail},
        {"without", false, head + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        NetworkArray<Corvex::AutomatchRequestInfo> requests;
        for (int i = 0; i < 2; ++i) {
            Corvex::AutomatchRequestInfo request;
            request.matchType = 3 + i;
            request.factionId = 1 + i;
            for (int64_t profile : i == 0 ? std::vector<int64_t>{7, 8} : std::vector<int64_t>{9}) {
                Corvex::AutomatchRaceInfo race;
                race.profileId = profile;
                // Gives players 7, 8 and 9 the races 3, 5 and 2, all different, so a race listed
                // under the wrong player would show.
                race.raceId = profile == 7 ? 3 : profile == 8 ? 5 : 2;
                request.raceInfos.PushBack(race);
            }
            if (i == 0 && c.vetoes) request.vetoMaps.PushBack(WideString(u"Dunes"));
            if (i == 0) request.options = Corvex::NarrowString("a");
            requests.PushBack(request);
        }
        // As the game calls it, through the manager's automatch interface.
        ASSERT_TRUE(manager->GetAutomatchInterface().StartPolling(kParty, requests));
        Pump(2);
        EXPECT_EQ(ParamsOfLast(Corvex::kAutomatchStartPollingPath), c.params);
        // Looks at the first value set: starting closes the party to newcomers. Invitations of
        // type 2 are cancelled as well.
        ASSERT_FALSE(near.joinableSet.empty());
        EXPECT_FALSE(near.joinableSet[0]);
        ASSERT_FALSE(near.cancelledTypes.empty());
        EXPECT_EQ(near.cancelledTypes[0], 2);
    }
}

TEST_F(AutomatchServiceTest, StartPollingRefusalsLogAndChangeNothing)
{
    // Each case names what is wrong, a piece of the log line expected for it, and the party ID the
    // service holds afterwards.
    struct Case {
        const char* what;
        std::function<void(AutomatchServiceTest&)> arrange;
        const char* line;
        // -1 where the refusal comes before the party is taken over. A player who isn't the leader
        // is refused later, when the party ID is already stored, so that case expects kParty.
        int64_t storedParty;
    };
    const Case cases[] = {
        {"a race info without a profile", [](AutomatchServiceTest&) {},
         "StartPolling - requests at 0, raceinfo at 1 is invalid", -1},
        {"in a game", [](AutomatchServiceTest& t) { t.near.connected = true; }, "according to IsConnected", -1},
        {"connecting", [](AutomatchServiceTest& t) { t.near.connecting = true; }, "according to IsConnecting", -1},
        {"disconnecting", [](AutomatchServiceTest& t) { t.near.disconnecting = true; }, "middle of a disconnect", -1},
        {"not the leader", [](AutomatchServiceTest& t) { t.near.partyHost = false; }, "Not the party leader, ignoring",
         kParty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.arrange(*this);
        NetworkArray<Corvex::AutomatchRequestInfo> requests = Requests();
        // This case needs a bad request and not a changed neighbour. It is recognised by the start
        // of its text, so renaming the case would switch the bad request off.
        if (std::string(c.what).rfind("a race info", 0) == 0) {
            // Appended behind the valid race info of Requests, so it stands at index 1, as the
            // expected message says.
            requests[0].raceInfos.PushBack(Corvex::AutomatchRaceInfo());
        }
        // A new capture for each case, so a line logged by an earlier case can't satisfy this one.
        db::CaptureSink capture;
        EXPECT_FALSE(Service().StartPolling(kParty, requests));
        Pump(2);
        EXPECT_FALSE(LinesStarting(capture, "").empty());
        bool logged = false;
        for (const std::string& line : LinesStarting(capture, ""))
            logged = logged || line.find(c.line) != std::string::npos;
        EXPECT_TRUE(logged);
        // The refusal happens before anything reaches the server, so nothing goes out even after
        // pumping.
        EXPECT_TRUE(NewlySent().empty());
        EXPECT_FALSE(Service().IsPolling());
        EXPECT_EQ(Service().GetPartySessionID(), c.storedParty);
    }
    // A second start while one runs.
    TearDown();
    SetUp();
    StartAndPollOnce();
    db::CaptureSink capture;
    // The neighbours still describe an idle party leader, so only the running process can be the
    // reason for this refusal.
    EXPECT_FALSE(Service().StartPolling(kParty, Requests()));
    bool logged = false;
    for (const std::string& line : LinesStarting(capture, ""))
        logged = logged || line.find("already polling") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(AutomatchServiceTest, TheHostHostsTheServersLayoutWithTheSharedPasswordAndLogsNeither)
{
    // Opened before polling starts and kept to the end, so the password check at the bottom covers
    // hosting and joining alike.
    db::CaptureSink capture;
    StartAndPollOnce();
    Sender().answers[Corvex::kAutomatchPollingPath] = Answer{200, false, FoundReply(kLocalID, -1, "")};
    // Eleven seconds, since a poll goes out only after more than ten.
    clock.Advance(11'000);
    Pump(6);
    ASSERT_EQ(near.hosts.size(), 1u);
    const Near::Host& host = near.hosts[0];
    EXPECT_EQ(host.map, u"Crater");
    EXPECT_EQ(host.pollId, kPollID);
    EXPECT_EQ(host.matchType, 3);
    // Two teams of two, seated alternately and not one team after the other.
    EXPECT_EQ(host.teams, (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(host.reservation.profileID, kLocalID);
    // Team, setting and race are the 1, 5 and 6 of the reply, in that order.
    EXPECT_EQ(host.reservation.team, 1);
    EXPECT_EQ(host.reservation.setting, 5);
    EXPECT_EQ(host.reservation.race, 6);
    EXPECT_EQ(host.reservation.statGroupID, -1);
    EXPECT_EQ(host.password, u"shared-Pw9");
    EXPECT_EQ(host.party, kParty);
    EXPECT_TRUE(host.automatchBehavior);
    // The reply listed 904, 900, 902, 903. Holding them sorted is what lets two lists of the same
    // players compare equal whatever their order.
    EXPECT_EQ(std::vector<int64_t>(Service().GetAutomatchPolls().begin(), Service().GetAutomatchPolls().end()),
              (std::vector<int64_t>{900, 902, 903, 904}));

    // Hosting the same players listed in another order is no mismatch.
    near.connected = true;
    // Puts the local player into the match by hand as its host, since the scripted HostAutomatch
    // only recorded the request.
    near.host = true;
    near.match.advertisement.matchId = kMatch;
    NetworkArray<int64_t> reordered;
    for (int64_t id : {903, 904, 900, 902}) reordered.PushBack(id);
    // Repeats the values of the reply with only the poll IDs shuffled, so the order is all that
    // could make a difference.
    EXPECT_TRUE(Service().OnHostAutomatch(reordered, 1, 5, 6, WideString(u"Crater"), kSearchID, 2, 2));
    EXPECT_TRUE(near.leaves.empty());
    // One poll ID more is another match: the host leaves it.
    reordered.PushBack(905);
    // Five poll IDs against the four being hosted. The call reports false, and the leave is
    // recorded with the wrong-match reason.
    EXPECT_FALSE(Service().OnHostAutomatch(reordered, 1, 5, 6, WideString(u"Crater"), kSearchID, 2, 2));
    ASSERT_EQ(near.leaves.size(), 1u);
    EXPECT_EQ(near.leaves[0].first, Corvex::kAutomatchReasonWrongMatch);

    // The joiners present the same password.
    near.connected = false;
    // Called directly, without a poll reply, to reach the join path within the same captured log.
    EXPECT_TRUE(Service().OnJoinAutomatch(kOtherHost, kMatch, 0, 1, 2, WideString(u"wwautomatchurl"), kSearchID));
    ASSERT_EQ(near.joinPasswords.size(), 1u);
    EXPECT_EQ(near.joinPasswords[0], u"shared-Pw9");
    for (const std::string& line : LinesStarting(capture, "")) {
        EXPECT_EQ(line.find("shared-Pw9"), std::string::npos) << line;
    }
}

TEST_F(AutomatchServiceTest, WithoutAConfiguredPasswordNothingIsHosted)
{
    // Replaces the password that SetUp stored. Starting and polling still work without one; only
    // hosting is refused.
    manager->SetClientSetting(Corvex::WorldwideAutomatchService::kAutomatchPasswordSetting, "");
    StartAndPollOnce();
    // Begins after the first poll, as the expected line belongs to the reply that names the host.
    db::CaptureSink capture;
    Sender().answers[Corvex::kAutomatchPollingPath] = Answer{200, false, FoundReply(kLocalID, -1, "")};
    clock.Advance(11'000);
    Pump(6);
    EXPECT_TRUE(near.hosts.empty());
    bool logged = false;
    for (const std::string& line : LinesStarting(capture, "")) {
        logged = logged || line.find("no automatch password configured") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

// Sends IDs above 2^32 through the whole path from the reply's JSON to the join, then through the
// comparison with the match the player is in.
TEST_F(AutomatchServiceTest, JoinIdsAboveThirtyTwoBitsStayWhole)
{
    StartAndPollOnce();
    Sender().answers[Corvex::kAutomatchPollingPath] = Answer{200, false, FoundReply(kOtherHost, kMatch, "url")};
    clock.Advance(11'000);
    Pump(6);
    ASSERT_EQ(near.joins.size(), 1u);
    EXPECT_EQ(near.joins[0].matchId, kMatch);
    EXPECT_EQ(near.joins[0].hostProfileId, kOtherHost);
    EXPECT_TRUE(near.joins[0].passworded);
    EXPECT_EQ(near.joins[0].kind, 0);
    EXPECT_TRUE(near.joins[0].name == u"AUTOMATCH");

    // Under that host in that match: nothing to do; another host: leave.
    near.connected = true;
    near.match.advertisement.matchId = kMatch;
    // The match is held under host 5,000,000,011. The second call below asks for 9,294,967,307,
    // which has the same low 32 bits, so a comparison on 32 bits would take the two hosts for one.
    near.match.advertisement.hostProfileId = kOtherHost;
    EXPECT_TRUE(Service().OnJoinAutomatch(kOtherHost, kMatch, 0, 1, 2, WideString(u"u"), kSearchID));
    // The low 32 bits alike, the high ones not: another host.
    EXPECT_FALSE(
        Service().OnJoinAutomatch(kOtherHost + (int64_t{1} << 32), kMatch, 0, 1, 2, WideString(u"u"), kSearchID));
    // Exactly one leave, so the call with the right host caused none.
    ASSERT_EQ(near.leaves.size(), 1u);
    EXPECT_EQ(near.leaves[0].first, Corvex::kAutomatchReasonWrongHost);
}

// Checks one pass over the slots for each case: whether the local ready flag is asked to change
// and whether the process completes.
TEST_F(AutomatchServiceTest, ReadyingUpFollowsTheSlots)
{
    struct Case {
        const char* what;
        int occupied;
        int ready;
        bool localReady;
        bool host;
        bool acknowledged;
        std::vector<std::pair<int64_t, bool>> readies;
        bool completes;
    };
    // The last two cases have the same slots, all ready, and the same missing acknowledgement.
    // Only the host waits for it; a joiner completes on the flags alone. In the first case
    // readying up does not complete the process within the same pass, as the scripted SetReady
    // records the wish without changing the slot.
    const Case cases[] = {
        {"seated, not ready: readies", 4, 3, false, false, true, {{kLocalID, true}}, false},
        {"ready with a slot empty: unreadies", 3, 3, true, false, true, {{kLocalID, false}}, false},
        {"all ready: completes", 4, 4, true, false, true, {}, true},
        {"as host an unacknowledged change does not count", 4, 4, true, true, false, {}, false},
        {"as joiner every ready flag counts", 4, 4, true, false, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        StartAndPollOnce();
        // Drops the start and poll events, so the last event seen below comes from this pass.
        Heard().clear();
        InMatch(c.occupied, c.ready, c.localReady);
        near.host = c.host;
        near.acknowledged = c.acknowledged;
        // Less than the poll interval, so no poll becomes due and only the slots can cause what
        // follows.
        clock.Advance(5'000);
        Pump(1);
        EXPECT_EQ(near.readies, c.readies);
        // An empty list counts as not completed, and the check for it comes first because back()
        // needs an element.
        EXPECT_EQ(!Heard().empty() && Heard().back() == std::make_pair(kComplete, 0), c.completes);
        EXPECT_EQ(Service().IsPolling(), !c.completes);
        // Ends the process in the cases that are still polling before the fixture is taken down.
        Service().Reset();
    }
}

// The completion names this machine's station in the automatch match.
TEST_F(AutomatchServiceTest, TheCompletionLogsTheLocalStationOfTheMatch)
{
    StartAndPollOnce();
    InMatch(4, 4, true);
    // A value other than the default, so finding it in the log shows it came from the neighbours.
    // The ihost:0 in the same line matches the host flag, which stays false here.
    near.peer = 3;
    db::CaptureSink capture;
    clock.Advance(5'000);
    Pump(1);
    // The line sought belongs to the completion, so the test stops here if the process is still
    // running.
    ASSERT_FALSE(Service().IsPolling());
    bool named = false;
    for (const std::string& line : capture.Texts()) {
        named = named ||
                line.find("WorldwideAutomatchService::OnPollComplete - I am peer 3, ihost:0,") != std::string::npos;
    }
    EXPECT_TRUE(named);
}

TEST_F(AutomatchServiceTest, MembersFollowTheLeadersNotificationsAndDeselectionEndsTheProcess)
{
    // A member does not send startpolling itself. It gets the poll ID from the leader's
    // notification and polls with that.
    near.partyHost = false;
    Sender().answers = {{Corvex::kAutomatchPollingPath, {200, false, kNoMatchYet}},
                        {Corvex::kAutomatchStopPollingPath, {200, false, "[0]"}}};
    Service().OnStartPollingNotification(kPollID, kParty);
    Pump(6);
    // One poll and no startpolling.
    EXPECT_EQ(NewlySent(), std::vector<std::string>{"polling"});
    ASSERT_GE(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0], std::make_pair(kStart, 0));
    EXPECT_EQ(Service().GetAutomatchPollID(), kPollID);

    // The leader stopped: the member ends with 2 without asking the server.
    Heard().clear();
    // The stop arrives as a notification, so the member ends locally and leaves the server alone.
    Service().OnStopPollingNotification();
    Pump(4);
    EXPECT_TRUE(NewlySent().empty());
    EXPECT_EQ(Heard(), (std::vector<std::pair<int32_t, int32_t>>{{kComplete, 2}}));

    // Deselecting the profile mid-poll ends it with 1 and asks to stop.
    Service().OnStartPollingNotification(kPollID, kParty);
    Pump(6);
    Heard().clear();
    // The completion is heard without another pump, so it is raised inside Reset and not by a
    // later step.
    Service().Reset();
    EXPECT_EQ(Heard(), (std::vector<std::pair<int32_t, int32_t>>{{kComplete, 1}}));
    EXPECT_FALSE(Service().IsPolling());

    // A party other than ours going away only logs.
    Service().OnDestroyPartyNotification(kParty + 1);
    // Still the one event from Reset.
    EXPECT_EQ(Heard().size(), 1u);
}

TEST_F(AutomatchServiceTest, DefaultLayoutAndSlotPolicyKeepPlayersOnTheirTeams)
{
    NetworkArray<Corvex::SlotInfo> slots;
    // Three teams of two are laid out in rounds, 0 1 2 and again 0 1 2, so a team's slots lie
    // three apart.
    Corvex::DefaultSlotLayout(3, 2, 1, slots);
    std::vector<int32_t> teams;
    for (const Corvex::SlotInfo& slot : slots) teams.push_back(slot.team);
    EXPECT_EQ(teams, (std::vector<int32_t>{0, 1, 2, 0, 1, 2}));
    Corvex::AutomatchSlotBehavior behavior;
    Corvex::SlotSettings team1;
    team1.team = 1;
    std::vector<int32_t> takeable;
    // Probes one index before the first slot and one behind the last. With six slots, -1 and 6
    // must be refused and not read; of the rest only 1 and 4 belong to team 1.
    for (int32_t i = -1; i <= 6; ++i) {
        if (behavior.CanTakeSlot(slots, i, team1)) takeable.push_back(i);
    }
    EXPECT_EQ(takeable, (std::vector<int32_t>{1, 4}));
    // The list still holds the six slots from above. A layout without teams must empty it, not
    // leave them standing.
    Corvex::DefaultSlotLayout(0, 4, 1, slots);
    EXPECT_TRUE(slots.IsEmpty());
}

// Separates keeping the list from announcing it: a reply with result 1 still has its maps kept,
// but the event with code 5 is raised only for result 0.
TEST_F(AutomatchServiceTest, TheMapListIsFetchedOnceAndAnnouncedOnlyWhenTheServiceAnswersZero)
{
    struct Case {
        const char* what;
        std::string body;
        size_t maps;
        std::vector<std::pair<int32_t, int32_t>> heard;
    };
    const Case cases[] = {
        {"a list", "[0,[[1,\"Crater\",2,3,4],[2,\"Dunes\",0,0,0]]]", 2, {{5, 0}}},
        {"the service refuses: kept as read, not announced", "[1,[[1,\"Crater\",2,3,4]]]", 1, {}},
        {"an unreadable reply", "[0,[[1,", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Sender().answers = {{Corvex::kAutomatchGetMapsPath, {200, false, c.body}}};
        NetworkArray<Corvex::AutomatchMap> maps;
        // The first question returns at once with nothing; the list comes only after the call has
        // gone out and been answered during the pumping below.
        EXPECT_TRUE(Service().GetMaps(maps).IsEmpty()); // nothing fetched yet
        clock.Advance(4'000);
        Pump(10);
        EXPECT_EQ(NewlySent(), std::vector<std::string>{"getAutomatchMap"});
        // Refills the same list, so maps can be read directly in the check further down.
        EXPECT_EQ(Service().GetMaps(maps).Count(), c.maps);
        EXPECT_EQ(Heard(), c.heard);
        if (c.maps == 2) {
            EXPECT_TRUE(maps[1].name == u"Dunes");
        }
        // A fetched list is kept: asking again sends nothing.
        clock.Advance(4'000);
        Pump(4);
        // Only the full list is expected to stop further calls. The refused and the unreadable
        // reply make no claim about asking again.
        if (c.maps == 2) {
            EXPECT_TRUE(NewlySent().empty());
        }
    }
}

TEST_F(AutomatchServiceTest, TheHostHostsTheMatchedSearchsMatchTypeWhateverTheReplyLeftOut)
{
    // Both cases get the same replies and differ only in how the process starts, so the hosted
    // match type depends on whether the service has requests of its own.
    struct Case {
        const char* what;
        bool leader;
        int32_t hostedType;
    };
    // The leader asked for two searches; the reply that names the host
    // lists the matched one alone. The leader hosts that search's request
    // (type 4); a member, who never had the requests, the type the server
    // gives the search (3).
    const Case cases[] = {{"leader with two requests", true, 4}, {"member", false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Two searches: 100 with match type 4 and 101 with type 3. The found reply later lists
        // only search 100 and gives it type 3, so it disagrees with the leader's request and shows
        // which of the two is used.
        const std::string start = "[0," + std::to_string(kPollID) + ",[[" + std::to_string(kSearchID) + ",4,1,0,[]],[" +
                                  std::to_string(kSearchID + 1) + ",3,1,0,[]]]]";
        Sender().answers = {{Corvex::kAutomatchStartPollingPath, {200, false, start}},
                            {Corvex::kAutomatchPollingPath, {200, false, FoundReply(kLocalID, -1, "")}},
                            {Corvex::kAutomatchStopPollingPath, {200, false, "[0]"}}};
        if (c.leader) {
            NetworkArray<Corvex::AutomatchRequestInfo> requests = Requests();
            // The copy is made before the first request is changed, so request 0 ends with type 4
            // and request 1 keeps type 3, in the order of the searches in the start reply.
            requests.PushBack(requests[0]);
            requests[0].matchType = 4;
            ASSERT_TRUE(Service().StartPolling(kParty, requests));
        } else {
            // Started through the notification, the service never sees a request and has only the
            // type in the poll reply to go by.
            near.partyHost = false;
            Service().OnStartPollingNotification(kPollID, kParty);
        }
        // No clock step is needed: the first poll follows the start directly and already names the
        // local player as host.
        Pump(8);
        ASSERT_EQ(near.hosts.size(), 1u);
        EXPECT_EQ(near.hosts[0].matchType, c.hostedType);
    }
}

} // namespace AutomatchCases
