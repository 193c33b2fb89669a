#include "corvex/internal/core/CallManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace {

using Corvex::CallManager;

TEST(CallManagerTest, CompletionKindsSetStateAndResultCode)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t value;
        int32_t state;
        int32_t resultCode;
    };
    const Case cases[] = {
        {"success", CallManager::Call::kCompleteSucceeded, 0, CallManager::Call::kCompleted, -1},
        {"failure with a code", CallManager::Call::kCompleteFailed, Corvex::kResultNotAuthorised,
         CallManager::Call::kFailed, Corvex::kResultNotAuthorised},
        {"HTTP status", CallManager::Call::kCompleteHttpStatus, 500, CallManager::Call::kFailed, 500},
        {"other kind", 1, 77, CallManager::Call::kFailed, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallManager::Call call(nullptr);
        call.Start();
        call.Complete(c.kind, c.value);
        EXPECT_EQ(call.GetState(), c.state);
        EXPECT_EQ(call.GetResult().resultCode, c.resultCode);
    }
}

TEST(CallManagerTest, WaitingCallsAreFoundInOrderAndByAge)
{
    Corvex::TestClock clock;
    Corvex::WorldwideCallManager manager;
    CallManager::Call idle(&manager);
    CallManager::Call first(&manager);
    CallManager::Call second(&manager);
    first.SetName("first");
    second.SetName("second");
    EXPECT_EQ(manager.GetCallCount(), 3u);
    EXPECT_EQ(manager.GetNextWaitingCall(), nullptr);

    second.Start();
    clock.Advance(250);
    first.Start();
    clock.Advance(100);
    EXPECT_EQ(manager.GetNextWaitingCall(), &first); // registration order, not start order
    Corvex::NarrowString name;
    uint32_t age = 0;
    EXPECT_TRUE(manager.GetOldestWaitingCall(name, age));
    EXPECT_EQ(name, "second");
    EXPECT_EQ(age, 350u);
    EXPECT_EQ(manager.FindCall(second.GetCallID()), &second);

    db::CaptureSink sink;
    EXPECT_EQ(manager.CancelAllCalls(), 2);
    EXPECT_EQ(first.GetState(), CallManager::Call::kFailed);
    EXPECT_EQ(first.GetResult().resultCode, Corvex::kResultCancelled);
    EXPECT_EQ(idle.GetState(), CallManager::Call::kNotStarted);
    EXPECT_FALSE(manager.GetOldestWaitingCall(name, age));
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(age, 0u);
    bool logged = false;
    for (const std::string& line : sink.Texts()) {
        logged = logged || line.find("CallManager - terminating all server calls in progress (2 in progress)") !=
                               std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST(CallManagerTest, CallsLeaveWhenDestroyedAndOutliveTheirManager)
{
    auto manager = std::make_unique<Corvex::WorldwideCallManager>();
    auto call = std::make_unique<CallManager::Call>(manager.get());
    const uint32_t id = call->GetCallID();
    {
        CallManager::Call passing(manager.get());
        EXPECT_EQ(manager->GetCallCount(), 2u);
    }
    EXPECT_EQ(manager->GetCallCount(), 1u);
    EXPECT_EQ(manager->FindCall(id), call.get());
    manager.reset();
    EXPECT_EQ(call->GetManager(), nullptr);
    call.reset(); // unregisters from nothing
}

TEST(WorldwideAsyncJobTest, RegistersItsCallWithTheServiceWhileItLives)
{
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    Corvex::CallManager* manager = Corvex::GetServiceCallManager();
    ASSERT_NE(manager, nullptr);
    const uint32_t before = manager->GetCallCount();
    {
        Corvex::WorldwideAsyncJob job("GetNewsAsync", Corvex::WorldwideCallContext::kLevelProfile, 17);
        Corvex::WorldwideCallContext& call = job.GetCallContext();
        EXPECT_EQ(manager->GetCallCount(), before + 1);
        EXPECT_EQ(call.GetName(), "GetNewsAsync");
        EXPECT_EQ(call.GetAccessLevel(), 3);
        EXPECT_EQ(call.GetResult().jobId, 17);
        EXPECT_EQ(call.GetResult().resultCode, -1);
        EXPECT_EQ(call.GetState(), CallManager::Call::kNotStarted);
    }
    EXPECT_EQ(manager->GetCallCount(), before);
    Corvex::NetworkManager::Destroy();
    EXPECT_EQ(Corvex::GetServiceCallManager(), nullptr);
}

} // namespace
