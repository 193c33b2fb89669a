#include "Engine/Win/DynamicLibrary.h"
#include "Engine/Win/Registry.h"
#include "Engine/TestSupport/TempRegistryFile.h"

#include <gtest/gtest.h>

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
