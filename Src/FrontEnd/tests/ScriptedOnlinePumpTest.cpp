// The scripted front end's online waits: a wait ends within a slice of the
// moment its condition holds (each step of a call chain is seen as a frame
// would see it, not a whole pass later), and its limit still counts whole
// passes of kPassMs.
#include <gtest/gtest.h>

#include <cstdint>

#include "Engine/Plat/Window.h"
#include "Src/FrontEnd/ScriptedFrontEnd2Online.h"

namespace {

using ScriptedOnline::kPassMs;
using ScriptedOnline::PumpOnlineUntil;

class ScriptedOnlinePumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat::Window::SetSleepHook([this](uint32_t ms) { slept += ms; });
    }
    void TearDown() override { Plat::Window::SetSleepHook(nullptr); }

    uint32_t slept = 0;
};

TEST_F(ScriptedOnlinePumpTest, AWaitEndsWithinASliceOfItsCondition)
{
    int looks = 0;
    EXPECT_TRUE(PumpOnlineUntil(10, [&looks] { return ++looks > 3; }));
    EXPECT_LT(slept, kPassMs);
    slept = 0;
    EXPECT_TRUE(PumpOnlineUntil(10, [] { return true; }));
    EXPECT_EQ(slept, 0u);
}

TEST_F(ScriptedOnlinePumpTest, ItsLimitCountsWholePasses)
{
    EXPECT_FALSE(PumpOnlineUntil(2, [] { return false; }));
    EXPECT_EQ(slept, 2 * kPassMs);
    slept = 0;
    EXPECT_FALSE(PumpOnlineUntil(0, [] { return false; }));
    EXPECT_EQ(slept, 0u);
}

} // namespace
