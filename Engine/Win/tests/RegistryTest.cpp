#include "Engine/Win/DynamicLibrary.h"
#include "Engine/Win/Registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using Win::Registry::Root;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = (std::filesystem::temp_directory_path() /
                  ("gravetide_registry_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".ini"))
                     .string();
        std::remove(m_path.c_str());
        Win::Registry::SetFilePath(m_path);
    }
    void TearDown() override
    {
        std::remove(m_path.c_str());
        Win::Registry::SetFilePath("");
    }
    std::string m_path;
};

TEST_F(RegistryTest, ValuesPersistPerRootAndType)
{
    const std::string key = "SOFTWARE\\Brannock\\Emberfall - Gravetide";
    EXPECT_FALSE(Win::Registry::KeyExists(Root::LocalMachine, key));
    ASSERT_TRUE(Win::Registry::SetString(Root::LocalMachine, key, "NoAutoPatch", "1"));
    ASSERT_TRUE(Win::Registry::SetDword(Root::CurrentUser, "Software/Valve", "pid", 4242));

    std::string text;
    uint32_t number = 0;
    EXPECT_TRUE(Win::Registry::KeyExists(Root::LocalMachine, key));
    EXPECT_TRUE(Win::Registry::GetString(Root::LocalMachine, "software\\brannock\\EMBERFALL - GRAVETIDE", "noautopatch", text));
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
