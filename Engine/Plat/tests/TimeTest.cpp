/*
 * Tests the time functions mostly on injected clocks, so that exact values can be expected without
 * waiting. FakeClock replaces the running clock, which counts nanoseconds and feeds milliseconds,
 * seconds, cycles and timers. The wall clock behind TimeNow is replaced on its own. Both are
 * process-wide and must be put back, since the last test reads the default ones.
 */
#include "Engine/Plat/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

// A clock the test steps by hand.
class FakeClock {
public:
    explicit FakeClock(uint64_t start) : m_now(std::make_shared<uint64_t>(start))
    {
        // The installed function holds its own share of the counter, so the counter lives as long
        // as the function does, whatever becomes of this object.
        auto now = m_now;
        Plat::Time::SetClock([now] { return *now; });
    }
    // An empty function puts the default clock back.
    ~FakeClock() { Plat::Time::SetClock({}); }
    void AdvanceMs(uint64_t ms) { *m_now += ms * 1000000u; }
    void Set(uint64_t ns) { *m_now = ns; }

private:
    std::shared_ptr<uint64_t> m_now;
};

TEST(Time, DifferenceAcrossTheWrap)
{
    struct Case {
        uint32_t earlier, later, expected;
    };
    // The difference is taken modulo 2^32: from 0xFFFFFF00 it is 0x100 to the wrap and 0x10 beyond
    // it, 0x110 in all.
    const Case cases[] = {
        {100, 250, 150},
        {0xFFFFFF00u, 0x00000010u, 0x110},
        {0xFFFFFFFFu, 0, 1},
        {42, 42, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Plat::Time::GetTimeDifference(c.earlier, c.later), c.expected) << c.earlier << " -> " << c.later;
    }
}

TEST(Time, MillisecondsWrapWithTheClock)
{
    // 2^32 ms minus 5 ms: the count is about to wrap.
    FakeClock clock((uint64_t{1} << 32) * 1000000u - 5000000u);
    const uint32_t before = Plat::Time::GetTimeMilliseconds();
    // 2^32 - 5 is 0xFFFFFFFB; 15 ms later the count has passed zero and stands at 10.
    EXPECT_EQ(before, 0xFFFFFFFBu);
    clock.AdvanceMs(15);
    const uint32_t after = Plat::Time::GetTimeMilliseconds();
    EXPECT_EQ(after, 10u);
    EXPECT_EQ(Plat::Time::GetTimeDifference(before, after), 15u);
}

TEST(Time, InjectedClockDrivesSecondsCycleAndTimer)
{
    FakeClock clock(7000000000ull);
    // Setup takes the present reading as zero, so GetSeconds starts at 0 although the clock stands
    // at 7 s.
    ASSERT_TRUE(Plat::Time::Setup());
    EXPECT_FLOAT_EQ(Plat::Time::GetSeconds(), 0.0f);
    Plat::Timer timer;
    const uint64_t cycle = Plat::Time::GetCycle();

    clock.AdvanceMs(350);
    EXPECT_FLOAT_EQ(Plat::Time::GetSeconds(), 0.35f);
    // GetDeltaTime measures from the previous call, or from the timer's construction on the first
    // one, and starts the next span.
    EXPECT_FLOAT_EQ(timer.GetDeltaTime(), 0.35f);
    EXPECT_EQ(Plat::Time::GetCycle() - cycle, 350000000u);

    clock.AdvanceMs(16);
    EXPECT_FLOAT_EQ(timer.GetDeltaTime(), 0.016f);
    EXPECT_FLOAT_EQ(timer.GetDeltaTime(), 0.0f); // no time passed since the previous call
    EXPECT_FLOAT_EQ(Plat::Time::GetSeconds(), 0.366f);

    // A clock stepped back gives a negative step for the caller to clamp,
    // not a huge unsigned one.
    clock.Set(7000000000ull);
    EXPECT_FLOAT_EQ(timer.GetDeltaTime(), -0.366f);
    Plat::Time::Shutdown();
}

TEST(Time, TimeNowFillsLocalFields)
{
    const char* oldTz = std::getenv("TZ");
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    // 2024-02-29 23:59:58.750 UTC, a Thursday.
    Plat::Time::SetWallClock([] { return int64_t{1709251198} * 1000000 + 750000; });
    Plat::DateTime now;
    Plat::Time::TimeNow(now);
    Plat::Time::SetWallClock({});
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    EXPECT_EQ(now.year, 2024);
    EXPECT_EQ(now.month, 2);
    EXPECT_EQ(now.day, 29);
    // Days of the week count from Sunday as 0.
    EXPECT_EQ(now.dayOfWeek, 4);
    EXPECT_EQ(now.hour, 23);
    EXPECT_EQ(now.minute, 59);
    EXPECT_EQ(now.second, 58);
    EXPECT_EQ(now.milliseconds, 750);
}

TEST(Time, DefaultClockAdvances)
{
    ASSERT_TRUE(Plat::Time::Setup());
    const uint64_t a = Plat::Time::GetCycle();
    const uint64_t b = Plat::Time::GetCycle();
    EXPECT_GE(b, a);
    EXPECT_GE(Plat::Time::GetSeconds(), 0.0f);
    Plat::DateTime now;
    Plat::Time::TimeNow(now);
    EXPECT_GE(now.year, 2024);
}

} // namespace
