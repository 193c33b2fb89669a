#include "Engine/Plat/Options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Expect {
    const char* name;
    const char* value; // nullptr: absent
};

struct OptionsCase {
    const char* label;
    std::vector<const char*> argv; // argv[0] included
    std::vector<Expect> expect;
};

const OptionsCase kOptionsCases[] = {
    {"flags and values, case-blind",
     {"gravetide", "-dev", "-modname", "Tellan", "-NoCRC"},
     {{"dev", ""},
      {"DEV", ""},
      {"modname", "Tellan"},
      {"MODNAME", "Tellan"},
      {"nocrc", ""},
      {"NoCRC", ""},
      {"window", nullptr}}},
    {"slash form and paths as values",
     {"gravetide", "/window", "-logto", "/tmp/game.log", "/Init", "custom.ini"},
     {{"window", ""}, {"logto", "/tmp/game.log"}, {"init", "custom.ini"}}},
    {"option after option is not a value",
     {"gravetide", "-exec", "-nomovies", "-svol", "-5", "-x", "-.5"},
     {{"exec", ""}, {"nomovies", ""}, {"svol", "-5"}, {"x", "-.5"}}},
    {"later option holds; stray words ignored",
     {"gravetide", "stray", "-modname", "A", "B", "-modname", "C"},
     {{"modname", "C"}, {"stray", nullptr}, {"B", nullptr}, {"A", nullptr}}},
    {"names match whole, not prefixes",
     {"gravetide", "-nosound", "-", "/"},
     {{"nosoun", nullptr}, {"nosoundx", nullptr}, {"nosound", ""}, {"", nullptr}}},
    {"empty command line", {"gravetide"}, {{"dev", nullptr}}},
};

TEST(Options, ParsesTable)
{
    for (const OptionsCase& c : kOptionsCases) {
        SCOPED_TRACE(c.label);
        Plat::Options::SetCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        ASSERT_TRUE(Plat::Options::Setup());
        for (const Expect& e : c.expect) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(Plat::Options::Exist(e.name), e.value != nullptr);
            const char* value = Plat::Options::Get(e.name);
            if (e.value) {
                ASSERT_NE(value, nullptr);
                EXPECT_STREQ(value, e.value);
            } else {
                EXPECT_EQ(value, nullptr);
            }
        }
        Plat::Options::Shutdown();
    }
}

TEST(Options, ShutdownForgetsAndSetupParsesAgain)
{
    const char* argv[] = {"gravetide", "-debug"};
    Plat::Options::SetCommandLine(2, argv);
    ASSERT_TRUE(Plat::Options::Setup());
    EXPECT_TRUE(Plat::Options::Exist("debug"));
    Plat::Options::Shutdown();
    EXPECT_FALSE(Plat::Options::Exist("debug"));
    EXPECT_EQ(Plat::Options::Get(nullptr), nullptr);
    ASSERT_TRUE(Plat::Options::Setup());
    EXPECT_TRUE(Plat::Options::Exist("debug"));
    Plat::Options::SetCommandLine(0, nullptr);
    Plat::Options::Setup();
    EXPECT_FALSE(Plat::Options::Exist("debug"));
    Plat::Options::Shutdown();
}

} // namespace
