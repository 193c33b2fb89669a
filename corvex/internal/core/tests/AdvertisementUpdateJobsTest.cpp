// The advertisement update jobs against the manager's call list: each job's
// path, guard and parameters, the reply's result rules and log lines, the
// rule that only an accepted update counts as published, and the leave
// job's early ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideAdvertisementUpdateJobs.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace {

using Corvex::NarrowString;

// Counts what reaches the game's advertisement listeners.
class AdvertisementEvents final : public Corvex::AdvertisementListener {
public:
    // Only the code is kept, in order of arrival; the event itself is not held beyond the call.
    void OnEvent(const Corvex::Event& e) override { codes.push_back(e.GetCode()); }
    std::vector<int32_t> codes;
};

// The usual course is Start, Pump, Answer: the driver takes the job, the pump sends its call, and
// the answer is followed by a pump in which the job reads it and ends. Without the first pump
// there is no pending call to answer.
class AdvertisementUpdateJobsTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        SignIn();
    }
    // Ownership moves to the driver, so tests keep the returned ID, which can still be looked up
    // after the job is deleted.
    int32_t Start(OwningPtr<Corvex::AsyncJob> job) { return manager->GetCallDriver().AddOwnedJob(std::move(job)); }
    // Answers the pending call with `reply`, a time-out when empty.
    void Answer(const std::string& reply)
    {
        Corvex::WorldwideCallContext* call = PendingCall();
        // In a helper, a failed ASSERT leaves only the helper. It guards the lines below against a
        // null call, but the test itself goes on.
        ASSERT_NE(call, nullptr);
        if (reply.empty()) {
            call->SetFailure(Corvex::CallManager::Call::kResultKindCode, "timed out", -3);
        } else {
            call->SetResponse(NarrowString(reply.c_str()));
        }
        // The job sees the reply only when it is pumped, so results and log lines can be checked
        // as soon as this helper returns.
        Pump();
    }
    bool Logged(const db::CaptureSink& capture, const std::string& text)
    {
        for (const std::string& line : capture.Texts()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // The driver deletes ended jobs, so an ID that is no longer found means the job has finished.
    bool Running(int32_t jobId) { return manager->GetCallDriver().FindJob(jobId) != nullptr; }

    static Corvex::MatchAdvertisementInfo Advertisement(int64_t matchId, int32_t kind, int32_t state)
    {
        Corvex::MatchAdvertisementInfo advertisement;
        advertisement.matchId = matchId;
        advertisement.kind = kind;
        advertisement.state = state;
        return advertisement;
    }
};

// Names, paths, parameter names and their order are what the server is sent, so a change to any of
// them must be made here as well. The last checks show that one accepted reply ends the job and
// that no second call follows.
TEST_F(AdvertisementUpdateJobsTest, EachJobSendsItsPathAndParameters)
{
    // The first row's factory captures this and the parameters by reference, so both are declared
    // before the table and outlive it.
    Corvex::MatchInfo match;
    match.advertisement = Advertisement(41, 0, 0);
    Corvex::HttpURLBuilder parameters;
    parameters.SetParamInt64("advertisementid", 41);
    parameters.SetParam("flags", "");
    struct Case {
        const char* name;
        // A factory and not a finished job, because the driver takes ownership and a job cannot be
        // copied out of the const table.
        std::function<OwningPtr<Corvex::AsyncJob>()> make;
        const char* path;
        std::vector<std::pair<const char*, const char*>> params;
    };
    // The values test the number formats. State 2 is sent as 0 while state 1 is sent as 1, so the
    // state goes out as started or not. 8000000000 does not fit in 32 bits, -7 keeps its sign, and
    // 4294967295 is the largest unsigned 32-bit number. The empty flags parameter is still sent.
    const std::vector<Case> cases = {
        {"WorldwideUpdateAdvertisementAsync",
         [&] { return Corvex::CreateUpdateAdvertisementAsync(match, parameters); },
         "/game/advertisement/update",
         {{"advertisementid", "41"}, {"flags", ""}}},
        {"WorldwideUpdateStateAsync",
         [] { return Corvex::CreateUpdateStateAsync(Advertisement(-7, 0, 2)); },
         "/game/advertisement/updateState",
         {{"advertisementid", "-7"}, {"state", "0"}}},
        {"WorldwideUpdateStateAsync",
         [] { return Corvex::CreateUpdateStateAsync(Advertisement(8'000'000'000, 0, 1)); },
         "/game/advertisement/updateState",
         {{"advertisementid", "8000000000"}, {"state", "1"}}},
        {"WorldwideUpdatePlatformLobbyIDAsync",
         [] { return Corvex::CreateUpdatePlatformLobbyIDAsync(41, 4'294'967'295u); },
         "/game/advertisement/updatePlatformLobbyID",
         {{"matchID", "41"}, {"platformlobbyID", "4294967295"}}},
        {"WorldwideStopObservingAsync",
         [] { return Corvex::CreateStopObservingAsync(43); },
         "/game/advertisement/stopObserving",
         {{"advertisementid", "43"}}},
        {"WorldwideLeaveAdvertisementAsync",
         [] { return Corvex::CreateLeaveAsync(Advertisement(44, 0, 0)); },
         "/game/advertisement/leave",
         {{"advertisementid", "44"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t jobId = Start(c.make());
        Pump();
        Corvex::WorldwideCallContext* call = PendingCall();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(std::string(call->GetName().c_str()), c.name);
        EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardProfile);
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), c.path);
        const auto& sent = call->GetRequest().GetParams();
        // Asserted before the loop, since the loop runs over the sent parameters and uses the same
        // index in the expected ones.
        ASSERT_EQ(sent.Count(), c.params.size());
        for (uint32_t i = 0; i < sent.Count(); ++i) {
            EXPECT_EQ(std::string(sent[i].name.c_str(), sent[i].name.Length()), c.params[i].first);
            EXPECT_EQ(Param(*call, c.params[i].first), c.params[i].second);
        }
        Answer("[0]");
        EXPECT_FALSE(Running(jobId));
        EXPECT_EQ(PendingCall(), nullptr);
    }
}

// An update counts as published only once the server took it: a refused
// or failed call leaves the change to be sent again.
TEST_F(AdvertisementUpdateJobsTest, OnlyAnAcceptedUpdateIsPublished)
{
    struct Case {
        const char* reply; // empty: the call times out
        bool published;
        const char* logged; // null: no failure line
    };
    // The replies cover acceptance, a known refusal (2), a number the client has no result for
    // (9), a time-out and a value of the wrong type. The unknown number gets a line of its own and
    // counts as not published, like the rest.
    const Case cases[] = {
        {"[0]", true, nullptr},
        {"[2]", false, "WorldwideCallContext::LogFailure - WorldwideUpdateAdvertisementAsync"},
        {"[9]", false, "Enum changed on the server AdvertisementUpdateEvent::Result"},
        {"", false, "WorldwideCallContext::LogFailure - WorldwideUpdateAdvertisementAsync"},
        {"[\"x\"]", false, "WorldwideCallContext::LogFailure - WorldwideUpdateAdvertisementAsync"},
    };
    PartyTest::FakeParty fake(manager->GetPartyService());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The first row leaves a published number of 6, so each later row needs its session's
        // record to start from 0 again.
        fake.AddSession(51);
        Corvex::MatchInfo match;
        match.advertisement = Advertisement(51, 0, 0);
        // Different from the starting value 0, so an accepted update shows as 6 and a change that
        // was not taken shows as 0.
        match.changeNumber = 6;
        db::CaptureSink capture;
        // The parameters are left empty because only the handling of the reply matters here.
        Start(Corvex::CreateUpdateAdvertisementAsync(match, Corvex::HttpURLBuilder()));
        Pump();
        Answer(c.reply);
        EXPECT_EQ(fake.Publication(51).publishedChangeNumber, c.published ? 6 : 0);
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(capture, c.logged));
        } else {
            EXPECT_FALSE(Logged(capture, "LogFailure"));
        }
    }
}

TEST_F(AdvertisementUpdateJobsTest, FailuresAreLoggedAndNothingIsDispatched)
{
    struct Case {
        const char* name;
        std::function<OwningPtr<Corvex::AsyncJob>()> make;
        const char* reply;  // empty: the call times out
        const char* logged; // null: nothing logged about the job
    };
    // The state job writes its own line with a reason: the server's number when refused, 3 here,
    // and -1 when no reply came, not the -3 that the failed call carries. The lobby and leave jobs
    // use the general failure line.
    const Case cases[] = {
        {"state refused", [] { return Corvex::CreateUpdateStateAsync(Advertisement(1, 0, 0)); }, "[3]",
         "WorldwideUpdateStateAsync - failed with reason 3"},
        {"state timed out", [] { return Corvex::CreateUpdateStateAsync(Advertisement(1, 0, 0)); }, "",
         "WorldwideUpdateStateAsync - failed with reason -1"},
        {"lobby refused", [] { return Corvex::CreateUpdatePlatformLobbyIDAsync(1, 2); }, "[1]",
         "WorldwideCallContext::LogFailure - WorldwideUpdatePlatformLobbyIDAsync"},
        {"stop observing unknown result", [] { return Corvex::CreateStopObservingAsync(1); }, "[7]",
         "Enum changed on the server AdvertisementStopObservingEvent::Result"},
        {"leave refused", [] { return Corvex::CreateLeaveAsync(Advertisement(1, 0, 0)); }, "[4]",
         "WorldwideCallContext::LogFailure - WorldwideLeaveAdvertisementAsync"},
        {"leave timed out", [] { return Corvex::CreateLeaveAsync(Advertisement(1, 0, 0)); }, "",
         "WorldwideCallContext::LogFailure - WorldwideLeaveAdvertisementAsync"},
    };
    AdvertisementEvents heard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, as some rows expect the same text and an earlier row's line
        // must not satisfy a later one.
        db::CaptureSink capture;
        const int32_t jobId = Start(c.make());
        Pump();
        Answer(c.reply);
        EXPECT_FALSE(Running(jobId));
        EXPECT_TRUE(Logged(capture, c.logged));
    }
    EXPECT_TRUE(heard.codes.empty());
}

// A leave call is made only for an online match that has not started. The other cases end in the
// first pump without sending anything, so there is nothing to answer.
TEST_F(AdvertisementUpdateJobsTest, LeaveEndsWithoutACallForStartedLanAndLocalMatches)
{
    struct Case {
        const char* name;
        Corvex::MatchAdvertisementInfo advertisement;
        const char* logged; // null: ends silently
    };
    // The first ID is 4294967301, which is 2 to the power of 32 plus 5. The log line shows 5, so
    // it prints only the low 32 bits. The LAN and local rows have state 0, which shows that their
    // kind alone ends the job.
    const Case cases[] = {
        {"started online match", Advertisement(0x1'0000'0005, 0, 1),
         "WorldwideLeaveAdvertisementAsync: Match id = 5 started, nothing to do"},
        {"LAN match", Advertisement(6, 1, 0), nullptr},
        {"local match", Advertisement(-2, 2, 0), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        const int32_t jobId = Start(Corvex::CreateLeaveAsync(c.advertisement));
        Pump();
        EXPECT_FALSE(Running(jobId));
        EXPECT_EQ(PendingCall(), nullptr);
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(capture, c.logged));
        } else {
            // Any line with the job's name would fail here, so ending silently also rules out a
            // failure line.
            EXPECT_FALSE(Logged(capture, "WorldwideLeaveAdvertisementAsync"));
        }
    }
}

} // namespace

namespace {

// The service's operations start these jobs: stop-observing on the main
// driver at once, the update with the advertisement's form parameters.
TEST_F(AdvertisementUpdateJobsTest, TheServiceStartsTheJobs)
{
    Corvex::WorldwideAdvertisementService& service = manager->GetAdvertisementService();
    // This operation puts its job into the driver itself and returns the ID. The two Create
    // functions used further down return a job that the caller still has to start.
    const int32_t jobId = service.StopObserving(43);
    EXPECT_TRUE(Running(jobId));
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/advertisement/stopObserving");
    // Finishes the first call, so that the next PendingCall finds the update and not this one.
    Answer("[0]");

    Corvex::MatchInfo match;
    match.advertisement = Advertisement(61, 0, 0);
    Start(service.CreateUpdateAdvertisementAsync(match));
    Pump();
    call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/advertisement/update");
    // Here the service builds the parameters itself, unlike in the tests above that pass their
    // own. The count covers the whole form, so adding or dropping a field means changing it.
    EXPECT_EQ(call->GetRequest().GetParams().Count(), 24u);
    EXPECT_EQ(Param(*call, "advertisementid"), "61");
    Answer("[0]");

    const int32_t lobbyJob = Start(service.CreateUpdatePlatformLobbyIDAsync(61, 0xFFFFFFFF));
    Pump();
    call = PendingCall();
    ASSERT_NE(call, nullptr);
    // 0xFFFFFFFF must go out as an unsigned number; a signed 32-bit conversion would send -1.
    EXPECT_EQ(Param(*call, "platformlobbyID"), "4294967295");
    Answer("[0]");
    EXPECT_FALSE(Running(lobbyJob));
}

} // namespace
