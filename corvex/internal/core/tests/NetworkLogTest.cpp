/*
 * Checks how a network log line is stamped, cut and written out, and how a test clock stands in
 * for the system clocks. The log cases either call FormatNetworkLogLine with fixed times or call
 * NetworkLog after a capture sink has been set up to receive the line. The clock case works in an
 * inner scope, because the end of the test clock's life brings the system clocks back.
 */
#include "corvex/internal/core/NetworkLog.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/NetworkClock.h"

namespace {

TEST(NetworkLogLine, StampsTheTimeWithHundredthsAsADouble)
{
    // 123 ms are 12.3 hundredths of a second, and printing those as a double with six decimals
    // gives "12.300000" after the seconds.
    EXPECT_EQ(FormatNetworkLogLine(14, 3, 7, 123, "NetworkManager::Create - creating network manager"),
              "14:03:07.12.300000   NetworkManager::Create - creating network manager");
    EXPECT_EQ(FormatNetworkLogLine(0, 0, 0, 0, "x"), "00:00:00.0.000000   x");
}

TEST(NetworkLogLine, WritesOneTracedLineWithTheMessage)
{
    db::CaptureSink capture;
    NetworkLog("Session::SendData %s %d", "peer", 3);
    const auto lines = LinesStarting(capture, "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(":"), std::string::npos);
    // The stamp depends on when the test runs, so the message is taken from behind the first three
    // spaces.
    EXPECT_EQ(lines[0].substr(lines[0].find("   ") + 3), "Session::SendData peer 3");
}

TEST(NetworkLogLine, ReachesTheConsoleOnceThroughStandardOutput)
{
    db::CaptureSink capture;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    NetworkLog("Transport::~Transport - shutting down transport");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "");
    const std::string suffix = "   Transport::~Transport - shutting down transport\n";
    ASSERT_GE(out.size(), suffix.size());
    EXPECT_EQ(out.substr(out.size() - suffix.size()), suffix);
    // The first newline is also the last character, so exactly one line was printed.
    EXPECT_EQ(out.find('\n'), out.size() - 1);
    EXPECT_EQ(LinesStarting(capture, "").size(), 1u);
}

TEST(NetworkLogLine, CutsALongMessageAt4095Bytes)
{
    db::CaptureSink capture;
    const std::string longText(6000, 'a');
    NetworkLog("%s", longText.c_str());
    const auto lines = LinesStarting(capture, "");
    ASSERT_EQ(lines.size(), 1u);
    // The stamp counts towards the 4095 bytes, so fewer than 4095 of the 6000 letters survive.
    EXPECT_EQ(lines[0].size(), 4095u);
    EXPECT_EQ(FormatNetworkLogLine(1, 2, 3, 4, longText.c_str()).size(), 4095u);
}

TEST(NetworkClockTest, ATestClockSetsAndAdvancesBothClocks)
{
    {
        Corvex::TestClock clock(5000, 1'000);
        EXPECT_EQ(GetTimeMS(), 5000u);
        EXPECT_EQ(Corvex::GetWallSeconds(), 1'000);
        clock.Advance(600);
        EXPECT_EQ(GetTimeMS(), 5600u);
        EXPECT_EQ(Corvex::GetWallSeconds(), 1'000);
        clock.Advance(600); // the wall clock turns once a full second passed
        EXPECT_EQ(Corvex::GetWallSeconds(), 1'001);
        // Both clocks can be set back, and setting the wall clock afterwards leaves the
        // milliseconds at 7.
        clock.SetMilliseconds(7);
        clock.SetWallSeconds(42);
        EXPECT_EQ(GetTimeMS(), 7u);
        EXPECT_EQ(Corvex::GetWallSeconds(), 42);
    }
    // Back on the system clocks.
    EXPECT_GT(Corvex::GetWallSeconds(), 1'600'000'000);
    const uint64_t first = GetTimeMS();
    EXPECT_GE(GetTimeMS(), first);
}

} // namespace
