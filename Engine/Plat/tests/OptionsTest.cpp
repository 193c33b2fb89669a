/*
 * Runs the command-line options through their cycle: SetCommandLine hands over the arguments,
 * Setup parses them, Exist and Get answer by name, and Shutdown drops what was parsed. The first
 * test walks a table of argument lists and expected answers, and the other two check what outlives
 * a Shutdown and which options count as unknown. The options are one state for the whole process,
 * so a test has to shut down what it set up before the next one starts.
 */
#include "Engine/Plat/Options.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// One lookup and its answer. An empty value is not the same as an absent one: the option was
// given, but without a value.
struct Expect {
    const char* name;
    const char* value; // nullptr: absent
};

struct OptionsCase {
    const char* label;
    std::vector<const char*> argv; // argv[0] included
    std::vector<Expect> expect;
};

// A word after an option becomes its value unless it is an option itself: "-exec -nomovies" gives
// two empty options, while "-5" and "-.5" are taken as values, and so is the path "/tmp/game.log"
// despite its slash.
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
    // After Shutdown the lookups still have to answer, with "absent", and Get has to bear a null
    // name.
    EXPECT_FALSE(Plat::Options::Exist("debug"));
    EXPECT_EQ(Plat::Options::Get(nullptr), nullptr);
    // There is no new SetCommandLine here: the arguments outlive Shutdown, so parsing again finds
    // "-debug".
    ASSERT_TRUE(Plat::Options::Setup());
    EXPECT_TRUE(Plat::Options::Exist("debug"));
    Plat::Options::SetCommandLine(0, nullptr);
    Plat::Options::Setup();
    EXPECT_FALSE(Plat::Options::Exist("debug"));
    Plat::Options::Shutdown();
}

// Known: declared (before or after parsing) or asked for, in any case.
TEST(Options, UnknownAreThoseNeitherDeclaredNorRead)
{
    // "-Sede" and "-sede" are one option in two spellings, and "7" and "x" are values, so these
    // words name six options.
    const char* argv[] = {"gravetide", "/typo", "-dev", "-Sede", "7", "-late", "-sede", "-Known", "x", "-asked"};
    Plat::Options::SetCommandLine(static_cast<int>(std::size(argv)), argv);
    Plat::Options::Declare("known");
    ASSERT_TRUE(Plat::Options::Setup());
    // Declared after the parse and in another case than "-late", and it still counts.
    Plat::Options::Declare("LATE");
    EXPECT_TRUE(Plat::Options::Exist("ASKED"));
    EXPECT_TRUE(Plat::Options::Exist("dev"));
    // Asking for an option that was not given must not add it to the unknown ones.
    Plat::Options::Get("notgiven");
    // The unknown options come in command-line order, without the dash or slash, spelled as first
    // given.
    EXPECT_EQ(Plat::Options::GetUnknown(), (std::vector<std::string>{"typo", "Sede"}));
    Plat::Options::Exist("typo"); // read late: known from now on
    EXPECT_EQ(Plat::Options::GetUnknown(), (std::vector<std::string>{"Sede"}));
    // Shutdown forgets what was declared and read.
    Plat::Options::Shutdown();
    ASSERT_TRUE(Plat::Options::Setup());
    // typo, dev, Sede, late, Known and asked: with the declarations gone, all six are unknown
    // again.
    EXPECT_EQ(Plat::Options::GetUnknown().size(), 6u); // "-sede" is "-Sede" again
    Plat::Options::Shutdown();
    Plat::Options::SetCommandLine(0, nullptr);
}

} // namespace
