#include "Engine/Win/DynamicLibrary.h"
#include "Engine/Win/Registry.h"
#include "Engine/TestSupport/TempRegistryFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

using Win::Registry::Root;

// A registry file of the test's own.
class RegistryTest : public RegistryFileTest {};

TEST_F(RegistryTest, ValuesPersistPerRootAndType)
{
    const std::string key = "SOFTWARE\\Brannock\\Emberfall - Gravetide";
    EXPECT_FALSE(Win::Registry::KeyExists(Root::LocalMachine, key));
    ASSERT_TRUE(Win::Registry::SetString(Root::LocalMachine, key, "NoAutoPatch", "1"));
    ASSERT_TRUE(Win::Registry::SetDword(Root::CurrentUser, "Software/Valve", "pid", 4242));

    std::string text;
    uint32_t number = 0;
    EXPECT_TRUE(Win::Registry::KeyExists(Root::LocalMachine, key));
    EXPECT_TRUE(
        Win::Registry::GetString(Root::LocalMachine, "software\\brannock\\EMBERFALL - GRAVETIDE", "noautopatch", text));
    EXPECT_EQ(text, "1");
    EXPECT_TRUE(Win::Registry::GetDword(Root::CurrentUser, "Software\\Valve", "PID", number));
    EXPECT_EQ(number, 4242u);

    // Wrong root, wrong type, missing value.
    EXPECT_FALSE(Win::Registry::GetString(Root::CurrentUser, key, "NoAutoPatch", text));
    EXPECT_FALSE(Win::Registry::GetDword(Root::LocalMachine, key, "NoAutoPatch", number));
    EXPECT_FALSE(Win::Registry::GetString(Root::LocalMachine, key, "Other", text));

    // A line break would split the file: refused.
    EXPECT_FALSE(Win::Registry::SetString(Root::LocalMachine, key, "x", "a\nb"));
}

std::chrono::steady_clock::time_point g_watchNow;

std::chrono::steady_clock::time_point WatchNow()
{
    return g_watchNow;
}

// Callers cache what they read; the file is looked at no more than every
// kFileLookInterval, yet a change by another writer shows within that time
// and the registry's own writes show at once.
TEST_F(RegistryTest, ChangeWatchLooksAtMostEveryIntervalAndSeesOtherWriters)
{
    using namespace std::chrono_literals;
    g_watchNow = std::chrono::steady_clock::time_point{} + 1h;
    Win::Registry::SetWatchClock(&WatchNow);
    const uint64_t start = Win::Registry::FileGeneration();

    // Another process writes the file (the registry's writes go elsewhere).
    {
        std::ofstream other(m_registry.Path(), std::ios::trunc);
        other << "[HKCU\\Software\\Valve]\npid=dword:7\n";
    }
    g_watchNow += Win::Registry::kFileLookInterval - 1ms;
    EXPECT_EQ(Win::Registry::FileGeneration(), start) << "looked again too soon";
    g_watchNow += 1ms;
    const uint64_t seen = Win::Registry::FileGeneration();
    EXPECT_NE(seen, start) << "a change by another writer was missed";
    g_watchNow += 10 * Win::Registry::kFileLookInterval;
    EXPECT_EQ(Win::Registry::FileGeneration(), seen) << "no change, no new generation";

    // Own writes count at once, without waiting for the next look.
    ASSERT_TRUE(Win::Registry::SetDword(Root::CurrentUser, "Software\\Valve", "pid", 8));
    EXPECT_NE(Win::Registry::FileGeneration(), seen);
    Win::Registry::SetWatchClock(nullptr);
}

TEST(WinDynamicLibrary, NamesAndFailures)
{
    EXPECT_EQ(Win::PlatformLibraryName("Mods/Rules.dll"), "Mods/Rules.so");
    EXPECT_EQ(Win::PlatformLibraryName("VXNULL.DLL"), "VXNULL.so");
    EXPECT_EQ(Win::PlatformLibraryName("libz.so.1"), "libz.so.1");

    EXPECT_EQ(Win::LoadLibrary("/nonexistent/none.dll"), nullptr);
    EXPECT_FALSE(Win::GetLastLibraryError().empty());

    Win::ModuleHandle libc = Win::LoadLibrary("libc.so.6");
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(Win::GetProcAddress(libc, "strlen"), nullptr);
    EXPECT_EQ(Win::GetProcAddress(libc, "no_such_symbol_here"), nullptr);
    EXPECT_FALSE(Win::GetLastLibraryError().empty());
    EXPECT_FALSE(Win::GetModuleFileName(libc).empty());
    EXPECT_TRUE(Win::FreeLibrary(libc));
}

} // namespace
