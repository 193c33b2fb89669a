/*
 * Runs service calls through their life and checks the clock that ages them. A call context is
 * marked pending, takes a reply or a failure, and ends with a state and a result code that a job
 * hands on to the record it reads. Calls join a manager's list when built and leave it when
 * destroyed, so counts and look-ups show the effect of each step. Log lines are checked through a
 * capture sink that is built before the code that logs. The clock tests feed scripted timer
 * readings to show what steps back, wraps and parallel readers do to the count.
 */
#include "corvex/internal/core/CallManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace {

using Corvex::CallManager;
using Corvex::WorldwideCallContext;

// Matches a part of a line, so a caller can leave out whatever the logger puts before or after the
// text it cares about. It says only that a match exists, not how many there are.
bool Logged(const db::CaptureSink& sink, const std::string& part)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// Only the code kind carries its number into the result. An HTTP status of 500 finishes the call
// but leaves the result code at -1, the value it has before anything sets it.
TEST(CallManagerTest, ResultKindsSetStateAndResultCode)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t code;
        int32_t state;
        int32_t resultCode;
    };
    const Case cases[] = {
        {"replied", CallManager::Call::kResultKindReplied, 0, CallManager::Call::kReplied, -1},
        {"finished with a code", CallManager::Call::kResultKindCode, Corvex::kResultNotAuthorised,
         CallManager::Call::kFinished, Corvex::kResultNotAuthorised},
        {"HTTP status leaves the code", CallManager::Call::kResultKindHttpStatus, 500, CallManager::Call::kFinished,
         -1},
        {"other kind", 1, 77, CallManager::Call::kFinished, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldwideCallContext call(nullptr);
        call.MarkPending();
        call.SetResult(c.kind, c.code);
        EXPECT_EQ(call.GetState(), c.state);
        EXPECT_EQ(call.GetResult().resultCode, c.resultCode);
    }
}

// Kind 2 carries a status that is mapped to a result code, while kind 0 carries a result code that
// is taken as it is. So 2 with 401 gives kResultNotAuthorised, but 2 with 500 finishes the call
// with the code still at -1.
TEST(CallManagerTest, FailureStatusesMapToResultCodes)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t status;
        int32_t state;
        int32_t resultCode;
    };
    const Case cases[] = {
        {"401", 2, 401, CallManager::Call::kFinished, Corvex::kResultNotAuthorised},
        {"503 and transport failures", 2, 503, CallManager::Call::kFinished, Corvex::kResultUnavailable},
        {"time-out", 2, -49, CallManager::Call::kFinished, Corvex::kResultTimedOut},
        {"no status at all", 2, -50, CallManager::Call::kFinished, Corvex::kResultTimedOut},
        {"another status", 2, 500, CallManager::Call::kFinished, -1},
        {"200 with a failure code", 2, 200, CallManager::Call::kFinished, -1},
        {"a guard's code", 0, Corvex::kResultNoProfile, CallManager::Call::kFinished, Corvex::kResultNoProfile},
        {"unknown kind leaves the state", 1, 500, CallManager::Call::kPending, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldwideCallContext call(nullptr);
        // The last row expects kPending, which shows that the state was left alone only because
        // the call was pending before SetFailure.
        call.MarkPending();
        call.SetFailure(c.kind, "body", c.status);
        EXPECT_EQ(call.GetState(), c.state);
        EXPECT_EQ(call.GetResult().resultCode, c.resultCode);
        // Status and text are kept on every row, even when the call stays pending. They are what
        // tells a 500 from a 200 when both end with -1.
        EXPECT_EQ(call.GetFailureStatus(), c.status);
        EXPECT_EQ(call.GetFailureText(), "body");
    }
}

TEST(CallManagerTest, PendingCallsAreFoundInOrderAndByAge)
{
    Corvex::TestClock clock;
    Corvex::WorldwideCallManager manager;
    WorldwideCallContext idle(&manager);
    WorldwideCallContext first(&manager);
    WorldwideCallContext second(&manager);
    first.SetName("first");
    second.SetName("second");
    EXPECT_EQ(manager.GetCallCount(), 3u);
    // Three calls are registered but none has started, so the look-up gives null.
    EXPECT_EQ(manager.GetNextPendingCall(), nullptr);

    second.MarkPending();
    clock.Advance(250);
    first.MarkPending();
    clock.Advance(100);
    EXPECT_EQ(manager.GetNextPendingCall(), &first); // registration order, not start order
    Corvex::NarrowString name;
    uint32_t age = 0;
    // The second call was pending through both advances, 250 + 100 = 350, and the first through
    // the last 100 only. Age decides here, so the second wins although it was registered later.
    manager.GetLongestPendingCall(name, age);
    EXPECT_EQ(name, "second");
    EXPECT_EQ(age, 350u);
    EXPECT_TRUE(manager.HasCall(&second));

    db::CaptureSink sink;
    manager.TerminateAllCalls();
    // Every call of the list is counted, idle ones too.
    EXPECT_TRUE(Logged(sink, "CallManager - terminating all server calls in progress (3 in progress)"));
    EXPECT_EQ(first.GetState(), CallManager::Call::kFinished);
    EXPECT_EQ(first.GetResult().resultCode, Corvex::kResultCancelled);
    EXPECT_EQ(idle.GetState(), CallManager::Call::kIdle);
    // The variables still hold "second" and 350 from the earlier query, so this also shows that
    // the outputs are overwritten when no call is pending.
    manager.GetLongestPendingCall(name, age);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(age, 0u);
}

TEST(CallManagerTest, CallsLeaveWhenDestroyedAndOutliveTheirManager)
{
    auto manager = std::make_unique<Corvex::WorldwideCallManager>();
    auto call = std::make_unique<WorldwideCallContext>(manager.get());
    {
        WorldwideCallContext passing(manager.get());
        EXPECT_EQ(manager->GetCallCount(), 2u);
        EXPECT_TRUE(manager->HasCall(&passing));
    }
    EXPECT_EQ(manager->GetCallCount(), 1u);
    EXPECT_TRUE(manager->HasCall(call.get()));
    // The manager goes first this time. It has to clear the owner pointer of the calls still in
    // its list, or the call's destructor would reach into a destroyed manager.
    manager.reset();
    EXPECT_EQ(call->GetOwner(), nullptr);
    call.reset(); // unregisters from nothing
}

// A job built without a manager argument registers its call with the service's manager, so
// NetworkManager::Create has to come first.
TEST(WorldwideAsyncJobTest, RegistersItsCallWithTheServiceWhileItLives)
{
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    Corvex::WorldwideCallManager* manager = Corvex::GetServiceCallManager();
    ASSERT_NE(manager, nullptr);
    // The count is compared with this starting value rather than with zero, so the test does not
    // depend on the list being empty at the start.
    const uint32_t before = manager->GetCallCount();
    {
        Corvex::WorldwideAsyncJob job("GetNewsAsync", WorldwideCallContext::kGuardProfile, 17);
        WorldwideCallContext& call = job.GetCallContext();
        EXPECT_EQ(manager->GetCallCount(), before + 1);
        EXPECT_EQ(call.GetName(), "GetNewsAsync");
        EXPECT_EQ(call.GetGuardLevel(), 3);
        EXPECT_EQ(call.GetResult().jobId, 17);
        EXPECT_EQ(call.GetResult().resultCode, -1);
        EXPECT_EQ(call.GetState(), CallManager::Call::kIdle);
    }
    EXPECT_EQ(manager->GetCallCount(), before);
    Corvex::NetworkManager::Destroy();
    // The accessor gives null once the network manager is destroyed. The pointer fetched at the
    // start of the test must not be used after that.
    EXPECT_EQ(Corvex::GetServiceCallManager(), nullptr);
}

// A record of one result value read as the reply convention reads it.
struct OneResult : Corvex::ResultInfo {
    // The record scope takes the outer brackets and the field scope one element, so "[0]" sets
    // result to 0. A null at either level still succeeds and leaves the 7 in place.
    bool ReadJson(Corvex::JsonStream::ReadStream& stream)
    {
        return stream.ReadRecord([&] { return stream.ReadField([&] { return stream.ReadInt32(result); }); });
    }
    int32_t result = 7; // the default a null keeps
};

TEST(WorldwideAsyncJobTest, TheReplyConventionReadsOrRefuses)
{
    struct Case {
        const char* what;
        const char* reply;
        bool read;
        int32_t result;
        int32_t resultCode;
        const char* line; // a line that must be logged, or null
    };
    // In "[0]x" the reader stops after three of the four characters, hence "used 3/4". A
    // successful read leaves the result code at -1; a refused one puts kResultBadReply in both the
    // record and the call.
    const Case cases[] = {
        {"one element", "[0]", true, 0, -1, nullptr},
        {"a second closing bracket", "[0]]", true, 0, -1, nullptr},
        {"extra letter", "[0]x", true, 0, -1, "XAsync - (used 3/4) extra data ignored: x"},
        {"null element keeps the default", "[null]", true, 7, -1, nullptr},
        {"bare null", "null\n", true, 7, -1, nullptr},
        {"no brackets", "0", true, 0, -1, nullptr},
        {"empty array", "[]", false, 7, Corvex::kResultBadReply, "XAsync - response was not formatted correctly: []"},
        {"not JSON", "<html>", false, 7, Corvex::kResultBadReply, "response was not formatted correctly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sink for each row keeps a line logged by one row from satisfying the next.
        db::CaptureSink sink;
        Corvex::WorldwideAsyncJob job("XAsync", 0, 4, nullptr);
        job.GetCallContext().MarkPending();
        job.GetCallContext().SetResponse(c.reply);
        OneResult record;
        EXPECT_EQ(job.ReadReply(record), c.read);
        EXPECT_EQ(record.result, c.result);
        EXPECT_EQ(record.resultCode, c.resultCode);
        EXPECT_EQ(job.GetCallContext().GetResult().resultCode, c.resultCode);
        // The job id reaches the record even when the reply is refused, so a failed result can
        // still be matched to its job.
        EXPECT_EQ(record.jobId, 4);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(sink, c.line));
        }
        // Holds the tolerated forms to silence: "[0]]" and "null\n" both leave a character after
        // the value, yet neither may be reported as extra data.
        if (c.read && c.line == nullptr) {
            EXPECT_FALSE(Logged(sink, "extra data"));
        }
    }
}

TEST(WorldwideAsyncJobTest, LoggedRepliesAreBoundedOneLineAndWithoutSecrets)
{
    // The text is 601 characters long. The cut at 400 counts the newline although the logged line
    // drops it: 300 + 1 + 99, which is why 99 letters b are expected below.
    const std::string longFailure = std::string(300, 'a') + "\n" + std::string(300, 'b');
    {
        db::CaptureSink sink;
        Corvex::WorldwideAsyncJob job("FailAsync", 0, 1, nullptr);
        job.GetCallContext().MarkPending();
        job.GetCallContext().SetFailure(2, longFailure.c_str(), 500);
        OneResult record;
        EXPECT_FALSE(job.ReadReply(record));
        const std::string expected =
            "FailAsync - response was failure: " + std::string(300, 'a') + std::string(99, 'b');
        // The checks in the loop run only for a matching line, so without this flag the test would
        // pass if nothing had been logged.
        bool found = false;
        for (const std::string& line : sink.Texts()) {
            if (line.find("response was failure") == std::string::npos) continue;
            found = true;
            EXPECT_NE(line.find(expected), std::string::npos);
            EXPECT_EQ(line.find(std::string(100, 'b')), std::string::npos); // cut at 400
            EXPECT_EQ(line.find('\n'), std::string::npos);
        }
        EXPECT_TRUE(found);
    }
    {
        db::CaptureSink sink;
        Corvex::WorldwideAsyncJob job("LoginAsync", 0, 1, nullptr);
        // Set before the response arrives. The record reads one element, so the rest of the reply
        // becomes extra data, which would be quoted in the log if the flag were not set.
        job.GetCallContext().SetReplyIsSecret(true);
        job.GetCallContext().MarkPending();
        job.GetCallContext().SetResponse("[0,\"secret-session\"");
        OneResult record;
        job.ReadReply(record); // reads the first element; the rest is extra
        for (const std::string& line : sink.Texts()) EXPECT_EQ(line.find("secret-session"), std::string::npos);
        EXPECT_TRUE(Logged(sink, "bytes withheld"));
    }
}

// The clock over a scripted 32-bit timer.
TEST(MillisecondClockTest, StepsBackHoldAndAWrapLosesNoMillisecond)
{
    uint32_t reading = 0;
    Corvex::MillisecondClock clock([&reading] { return reading; });
    struct Step {
        const char* what;
        uint32_t reading;
        uint64_t expected;
    };
    // The first reading is the zero point. A step back holds the count, and the next advance is
    // measured from the highest reading: 4,294,967,295 - 4,294,960,000 = 7295, not 7305. Falling
    // from the timer's top to 0 is a wrap and adds 1. A higher reading counts as forward however
    // far it jumps, as the move from 5000 to the top shows.
    const Step steps[] = {
        {"first call", 4'294'960'000u, 0},
        {"forward", 4'294'961'000u, 1000},
        {"a small step back holds", 4'294'960'990u, 1000},
        {"forward again", 4'294'967'295u, 7295},
        {"the wrap counts its millisecond", 0u, 7296},
        {"after the wrap", 5000u, 12296},
        {"a step back after the wrap holds", 4990u, 12296},
        {"up to the timer's end again", 4'294'967'295u, 12296ull + (4'294'967'295ull - 5000ull)},
        {"past the second wrap", 10u, 12296ull + (4'294'967'295ull - 5000ull) + 11},
    };
    // One clock serves all the steps, so each expected value is a running total and the rows
    // cannot be reordered.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        reading = s.reading;
        EXPECT_EQ(clock.Read(), s.expected);
    }
}

TEST(MillisecondClockTest, ARebasingClockCountsOnFromAStepBack)
{
    uint32_t reading = 1'000'000;
    Corvex::MillisecondClock clock([&reading] { return reading; }, Corvex::MillisecondClock::StepBack::kRebase);
    EXPECT_EQ(clock.Read(), 0u);
    reading += 10'000;
    EXPECT_EQ(clock.Read(), 10'000u);
    // The count holds at 10,000 but the base moves to 0, so the reading of 2,501 gives 12,501. A
    // holding clock would go on measuring from its highest reading.
    reading = 0; // another clock, started again
    EXPECT_EQ(clock.Read(), 10'000u);
    reading = 2'501;
    EXPECT_EQ(clock.Read(), 12'501u);
}

TEST(MillisecondClockTest, ConcurrentReadersNeverSeeTheCountGoBack)
{
    // Each reading takes one tick, so no two calls see the same value. The timer starts 296 ticks
    // before its wrap, which the 6000 readings of the threads are sure to cross.
    std::atomic<uint32_t> timer{4'294'967'000u};
    Corvex::MillisecondClock clock([&timer] { return timer.fetch_add(1); }); // wraps on the way
    std::vector<std::thread> readers;
    std::atomic<bool> wentBack{false};
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            // Each thread compares only its own successive values, because the order between
            // threads is not fixed.
            uint64_t previous = 0;
            for (int i = 0; i < 2000; ++i) {
                const uint64_t now = clock.Read();
                if (now < previous) wentBack = true;
                previous = now;
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_FALSE(wentBack.load());
    // The threads used ticks 0 to 5999 and this call takes tick 6000, which equals the count
    // because the first reading counted as zero.
    EXPECT_EQ(clock.Read(), 6000u); // one tick per reading: nothing lost across the wrap
}

} // namespace
