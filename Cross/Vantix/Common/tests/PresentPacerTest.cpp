// The pacing of Present with vsync on, on a clock the test steps: sleeps
// end on the refresh grid however long each sleep or frame took, a late
// Present never sleeps, and the null device paces only with vsync on.
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/PresentPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using std::chrono::nanoseconds;
using TimePoint = vx::PresentPacer::TimePoint;

// A clock that moves only when the test works a frame or the pacer
// sleeps; each sleep ends `oversleep` after its deadline, as a real one
// may.
struct SteppedClock {
    TimePoint now = TimePoint(nanoseconds(5'000'000'000));
    nanoseconds oversleep{0};
    std::vector<TimePoint> deadlines;

    vx::PresentPacer MakePacer()
    {
        return vx::PresentPacer([this] { return now; },
                                [this](TimePoint until) {
                                    deadlines.push_back(until);
                                    now = std::max(now, until + oversleep);
                                });
    }
    // Nanoseconds of each deadline after `origin`.
    std::vector<int64_t> Offsets(TimePoint origin) const
    {
        std::vector<int64_t> offsets;
        for (TimePoint t : deadlines) offsets.push_back((t - origin).count());
        return offsets;
    }
};

TEST(PresentPacer, SleepsEndOnTheRefreshGridWhateverEachFrameOrSleepTook)
{
    struct Case {
        const char* what;
        int32_t rate;
        int64_t workNs;      // each frame's own time before its Present
        int64_t oversleepNs; // how much later than asked each sleep ends
        std::vector<int64_t> deadlines;
    };
    const Case cases[] = {
        {"60 Hz, no work", 60, 0, 0, {16'666'666, 33'333'333, 50'000'000, 66'666'666}},
        {"60 Hz, work and late wake-ups", 60, 3'000'000, 2'000'000, {16'666'666, 33'333'333, 50'000'000, 66'666'666}},
        {"a mode without a rate runs at 60 Hz", 0, 1'000'000, 0, {16'666'666, 33'333'333, 50'000'000, 66'666'666}},
        {"75 Hz", 75, 1'000'000, 0, {13'333'333, 26'666'666, 40'000'000, 53'333'333}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteppedClock clock;
        clock.oversleep = nanoseconds(c.oversleepNs);
        vx::PresentPacer pacer = clock.MakePacer();
        pacer.SetMode(true, c.rate);
        const TimePoint origin = clock.now;
        pacer.Wait(); // the first Present starts the grid and waits for tick 1
        for (int frame = 0; frame < 3; ++frame) {
            clock.now += nanoseconds(c.workNs);
            pacer.Wait();
        }
        EXPECT_EQ(clock.Offsets(origin), c.deadlines);
    }
}

TEST(PresentPacer, ASecondOfFramesEndsOnTheSecond)
{
    SteppedClock clock;
    vx::PresentPacer pacer = clock.MakePacer();
    pacer.SetMode(true, 60);
    const TimePoint origin = clock.now;
    for (int frame = 0; frame < 60; ++frame) pacer.Wait();
    ASSERT_EQ(clock.deadlines.size(), 60u);
    EXPECT_EQ(clock.deadlines.back() - origin, nanoseconds(1'000'000'000));
}

TEST(PresentPacer, ALatePresentDoesNotSleepAndTheNextWaitsForTheFollowingTick)
{
    SteppedClock clock;
    vx::PresentPacer pacer = clock.MakePacer();
    pacer.SetMode(true, 60);
    const TimePoint origin = clock.now;
    pacer.Wait();                         // sleeps to tick 1 (16.7 ms)
    clock.now += nanoseconds(40'000'000); // a long frame: 56.7 ms, past ticks 2 and 3
    pacer.Wait();
    EXPECT_EQ(clock.deadlines.size(), 1u) << "a late Present returns at once";
    clock.now += nanoseconds(1'000'000);
    pacer.Wait();
    EXPECT_EQ(clock.Offsets(origin), (std::vector<int64_t>{16'666'666, 66'666'666}));
    // A Present exactly on its tick is not early: no sleep either.
    clock.now = origin + nanoseconds(83'333'333);
    pacer.Wait();
    EXPECT_EQ(clock.deadlines.size(), 2u);
}

TEST(PresentPacer, VsyncOffNeverSleepsAndANewModeStartsANewGrid)
{
    SteppedClock clock;
    vx::PresentPacer pacer = clock.MakePacer();
    pacer.SetMode(false, 60);
    for (int frame = 0; frame < 10; ++frame) pacer.Wait();
    EXPECT_TRUE(clock.deadlines.empty());
    EXPECT_FALSE(pacer.IsPacing());

    pacer.SetMode(true, 60);
    pacer.Wait();
    clock.now += nanoseconds(5'000'000);
    pacer.SetMode(true, 50);
    const TimePoint restart = clock.now;
    pacer.Wait();
    ASSERT_EQ(clock.deadlines.size(), 2u);
    EXPECT_EQ(clock.deadlines[1] - restart, nanoseconds(20'000'000));
}

TEST(NullDevicePresent, PacesOnlyAfterAModeWithVsync)
{
    struct Case {
        const char* what;
        bool setMode;
        int32_t modeFlags;
        size_t sleeps; // of three Presents
    };
    const Case cases[] = {
        {"no mode set", false, 0, 0},
        {"vsync on", true, vx::MODE_WINDOWED, 3},
        {"vsync off", true, vx::MODE_WINDOWED | vx::MODE_NOVSYNC, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteppedClock clock;
        vx::NullDevice device;
        device.GetPacer() = clock.MakePacer();
        if (c.setMode) {
            vx::DisplayMode mode;
            mode.width = 800;
            mode.height = 600;
            mode.modeFlags = c.modeFlags;
            EXPECT_EQ(device.SetMode(&mode), 2);
        }
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(device.Present(), 0);
        EXPECT_EQ(clock.deadlines.size(), c.sleeps);
    }
}

} // namespace
