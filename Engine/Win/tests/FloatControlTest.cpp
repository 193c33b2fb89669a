#include "Engine/Win/FloatControl.h"

#include <gtest/gtest.h>

namespace {

TEST(WinFloatControl, PrecisionIsSetAndRestoredAroundALoad)
{
    const Win::FpPrecision original = Win::GetFpPrecision();
    Win::SetFpPrecision(Win::FpPrecision::Single);
    {
        Win::FloatEnvironmentGuard guard;
        // A library that switches precision while it loads...
        Win::SetFpPrecision(Win::FpPrecision::Double);
        EXPECT_EQ(Win::GetFpPrecision(), Win::FpPrecision::Double);
    }
    // ...leaves no trace once the guard restores the saved state.
    EXPECT_EQ(Win::GetFpPrecision(), Win::FpPrecision::Single);
    Win::SetFpPrecision(Win::FpPrecision::Extended);
    EXPECT_EQ(Win::GetFpPrecision(), Win::FpPrecision::Extended);
    Win::SetFpPrecision(original);
}

} // namespace
