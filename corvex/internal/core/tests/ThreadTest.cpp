#include "corvex/internal/core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/NetworkMutex.h"

namespace {

// Loops until asked to stop, as the online client's threads do.
class LoopingThread final : public Corvex::Thread {
public:
    std::atomic<int> passes{0};
    std::atomic<uint32_t> seenId{0};
    void* seenArgument = nullptr;

protected:
    void Run(void* argument) override
    {
        seenArgument = argument;
        seenId = Corvex::GetCurrentThreadID();
        while (!IsStopRequested()) {
            ++passes;
            std::this_thread::yield();
        }
    }
};

// Counts its passes outside itself (the argument) and looks only at the
// base's stop flag, through a base pointer taken while it is whole: the
// base's destructor is the last to run, so a body that still read members
// of a subclass would read an object already destroyed.
class BaseOnlyLoopingThread final : public Corvex::Thread {
protected:
    void Run(void* argument) override
    {
        auto* passes = static_cast<std::atomic<int>*>(argument);
        const Corvex::Thread* self = this;
        while (!self->IsStopRequested()) {
            ++*passes;
            std::this_thread::yield();
        }
    }
};

// Rests ten minutes between passes, as the long poll rests between steps.
class RestingThread final : public Corvex::Thread {
public:
    std::atomic<int> passes{0};
    std::atomic<bool> resting{false};

protected:
    void Run(void*) override
    {
        resting = true;
        while (PauseUnlessStopped(10 * 60 * 1000)) ++passes;
    }
};

class OneShotThread final : public Corvex::Thread {
protected:
    void Run(void*) override {}
};

// The stop ends the rest at once: the join comes long before the ten
// minutes (a rest that ignored the stop holds the test until its time-out).
TEST(CorvexThread, AStopEndsTheBodysRest)
{
    RestingThread thread;
    ASSERT_TRUE(thread.Start(nullptr));
    while (!thread.resting) std::this_thread::yield();
    thread.RequestStop();
    EXPECT_TRUE(thread.WaitForExit());
    EXPECT_EQ(thread.passes, 0) << "the rest ended by the stop says so";
    EXPECT_FALSE(thread.PauseUnlessStopped(10 * 60 * 1000)) << "a stop already requested ends a rest at once";

    RestingThread idle;
    EXPECT_TRUE(idle.PauseUnlessStopped(1)) << "without a stop the whole rest passes";
}

TEST(CorvexThread, RunsItsBodyUntilStopped)
{
    LoopingThread thread;
    int argument = 0;
    EXPECT_EQ(thread.GetThreadID(), 0u);
    ASSERT_TRUE(thread.Start(&argument));
    const uint32_t id = thread.GetThreadID();
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(thread.Start(nullptr)); // already started: nothing changes
    EXPECT_EQ(thread.GetThreadID(), id);
    while (thread.passes == 0) std::this_thread::yield();
    thread.RequestStop();
    EXPECT_TRUE(thread.WaitForExit());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.seenArgument, &argument);
    EXPECT_EQ(thread.seenId.load(), id); // the body sees the ID its starter was given
    EXPECT_NE(id, Corvex::GetCurrentThreadID());
}

TEST(CorvexThread, WaitingForAnEndedOrUnstartedThreadReturnsAtOnce)
{
    OneShotThread never;
    EXPECT_TRUE(never.WaitForExit());
    OneShotThread thread;
    ASSERT_TRUE(thread.Start(nullptr));
    EXPECT_TRUE(thread.WaitForExit());
    EXPECT_TRUE(thread.WaitForExit());
}

TEST(CorvexThread, ABoundedWaitGivesUpOnARunningThreadWithoutKillingIt)
{
    LoopingThread thread;
    ASSERT_TRUE(thread.Start(nullptr));
    EXPECT_FALSE(thread.WaitForExit(1));
    EXPECT_TRUE(thread.IsRunning());
    thread.RequestStop();
    EXPECT_TRUE(thread.WaitForExit(60'000));
}

TEST(CorvexThread, DestroyingARunningThreadStopsItCooperatively)
{
    std::atomic<int> passes{0};
    auto thread = std::make_unique<BaseOnlyLoopingThread>();
    ASSERT_TRUE(thread->Start(&passes));
    while (passes == 0) std::this_thread::yield();
    // The body sees the stop flag and ends by itself: no log line, no kill.
    db::CaptureSink capture;
    thread.reset();
    EXPECT_FALSE(HasLineStarting(capture, "Thread::"));
}

TEST(NetworkMutexTest, LocksRecursivelyAndCountsTheDepth)
{
    NetworkMutex mutex;
    mutex.Lock();
    {
        NetworkMutex::ScopedLock again(mutex);
        EXPECT_EQ(mutex.GetLockCount(), 2);
        EXPECT_EQ(mutex.GetOwner(), Corvex::GetCurrentThreadID());
    }
    mutex.Unlock();
    EXPECT_EQ(mutex.GetLockCount(), 0);
    // Free again: another thread can take it.
    std::thread other([&] { NetworkMutex::ScopedLock lock(mutex); });
    other.join();
    EXPECT_EQ(mutex.GetLockCount(), 0);
}

TEST(NetworkMutexTest, KeepsASharedCounterConsistent)
{
    NetworkMutex mutex;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            NetworkMutex::ScopedLock lock(mutex);
            NetworkMutex::ScopedLock nested(mutex);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 4000);
}

} // namespace
