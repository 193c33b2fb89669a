// The window's frame rate: told once a period, with the rate of the frames
// shown in that period, whatever the first frame's time.
#include "Cross/Vantix/GL/GlFrameRate.h"

#include <gtest/gtest.h>

#include <vector>

namespace gl_frame_rate_test {

struct Frame {
    double seconds;
    bool told;
    double fps; // when told
};

struct Case {
    const char* name;
    std::vector<Frame> frames;
};

TEST(GlFrameRate, TellsTheRateOfEachPeriodOnce)
{
    const Case kCases[] = {
        // A clock far from zero: the first frame starts the count, the
        // first one a period after it ends the period.
        {"steady",
         {{1000.0, false, 0}, {1000.1, false, 0}, {1004.9, false, 0}, {1005.0, true, 3.0 / 5.0}, {1005.1, false, 0}}},
        // A frame that took longer than the period is told on its own.
        {"one long frame", {{2.0, false, 0}, {9.0, true, 1.0 / 7.0}, {9.5, false, 0}, {14.0, true, 2.0 / 5.0}}},
        // A clock that goes back starts the count again.
        {"clock back", {{50.0, false, 0}, {40.0, false, 0}, {44.0, false, 0}, {45.0, true, 2.0 / 5.0}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        vx::GlFrameRate rate;
        for (const Frame& f : c.frames) {
            SCOPED_TRACE(f.seconds);
            double fps = -1.0;
            EXPECT_EQ(rate.Count(f.seconds, &fps), f.told);
            if (f.told) {
                EXPECT_DOUBLE_EQ(fps, f.fps);
            }
        }
    }
}

TEST(GlFrameRate, ANewWindowCountsAfresh)
{
    vx::GlFrameRate rate;
    double fps = 0.0;
    EXPECT_FALSE(rate.Count(0.0, &fps));
    for (int i = 1; i < 40; ++i) EXPECT_FALSE(rate.Count(i * 0.1, &fps));
    rate.Reset();
    // The frames before the reset are not in the new window's rate.
    EXPECT_FALSE(rate.Count(4.0, &fps));
    EXPECT_FALSE(rate.Count(8.0, &fps));
    EXPECT_TRUE(rate.Count(9.0, &fps));
    EXPECT_DOUBLE_EQ(fps, 2.0 / 5.0);
}

} // namespace gl_frame_rate_test
