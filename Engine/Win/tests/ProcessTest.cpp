/*
 * Checks process launching and liveness against real programs, so the spawn test needs
 * /usr/bin/touch on the machine.
 */
#include "Engine/Win/Process.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

TEST(WinProcess, SpawnsWithArgumentVectorInFolder)
{
    const TempFolder temp("spawn");
    const std::filesystem::path folder = temp.Path();

    // The argument holds shell syntax: without a shell it stays one literal
    // argument and creates nothing else.
    ASSERT_EQ(Win::SpawnProcess("/usr/bin/touch", {"out.txt", "x; touch injected"}, folder.string()), 0);
    // A return of 0 does not mean touch has finished, so this polls for up to 2 seconds (200 times
    // 10 ms).
    for (int i = 0; i < 200 && !std::filesystem::exists(folder / "out.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(folder / "out.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "injected"));

    // A failed start comes back as the return value, which ErrorText turns into a message.
    const int error = Win::SpawnProcess("/nonexistent/program", {}, "");
    EXPECT_NE(error, 0);
    EXPECT_FALSE(Win::ErrorText(error).empty());
}

TEST(WinProcess, CurrentProcessIsRunning)
{
    EXPECT_TRUE(Win::IsProcessRunning(Win::GetCurrentProcessId()));
    EXPECT_FALSE(Win::IsProcessRunning(0));
}

} // namespace
