// The refresh wait of idle frames: which frames wait (the decision over
// what the frame reports) and how long, on the platform's clock and sleep
// hook that the test steps.
#include "Src/App/IdleFramePacer.h"

#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(IdleFramePacer, OnlyAFrameNothingButThePlayerDrivesWaits)
{
    // Each row changes one fact of an idle front end with vsync off.
    struct Case {
        const char* what;
        void (*change)(FrameActivity&);
        bool waits;
    } cases[] = {
        {"idle front end, vsync off", [](FrameActivity&) {}, true},
        {"a paused game (not running)", [](FrameActivity& a) { a.gameRunning = false; }, true},
        {"vsync on: Present waits already", [](FrameActivity& a) { a.deviceWaitsForRefresh = true; }, false},
        {"inactive window: sleeps on its own", [](FrameActivity& a) { a.windowActive = false; }, false},
        {"a script drives the front end", [](FrameActivity& a) { a.scripted = true; }, false},
        {"fixed frame rate", [](FrameActivity& a) { a.fixedFrameRate = true; }, false},
        {"input file with lines left", [](FrameActivity& a) { a.inputFilePending = true; }, false},
        {"a transition is due", [](FrameActivity& a) { a.transitionPending = true; }, false},
        {"a game loading or running", [](FrameActivity& a) { a.gameRunning = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameActivity activity;
        activity.deviceWaitsForRefresh = false;
        c.change(activity);
        EXPECT_EQ(WaitsForNextRefresh(activity), c.waits);
    }
}

class IdleFramePacerClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat::Time::SetClock([this] { return now; });
        // A sleep moves the clock by what it asked for.
        Plat::Window::SetSleepHook([this](uint32_t ms) {
            sleeps.push_back(ms);
            now += uint64_t{ms} * 1'000'000;
        });
    }
    void TearDown() override
    {
        Plat::Window::SetSleepHook(nullptr);
        Plat::Time::SetClock(nullptr);
    }

    uint64_t now = 7'000'000'000;
    std::vector<uint32_t> sleeps;
};

TEST_F(IdleFramePacerClock, SleepsToTheNextTickInWholeMillisecondsRoundedUp)
{
    IdleFramePacer pacer;
    pacer.Wait(50);
    now += 5'000'000; // a frame's work
    pacer.Wait(50);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{20, 15})) << "the ticks lie 20 ms apart from the first wait";

    // A frame longer than the period: no sleep, the next one ends on the grid.
    sleeps.clear();
    now += 30'000'000;
    pacer.Wait(50);
    now += 4'000'000;
    pacer.Wait(50);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{6}));

    // A mode without a rate: 60 Hz, 16.7 ms rounded up; a new grid from
    // this wait.
    sleeps.clear();
    pacer.Wait(0);
    pacer.Wait(0);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{17, 17}));
}

} // namespace
