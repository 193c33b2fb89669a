// Dotted version strings and the lobby's compatibility test.
#include "Src/Lobby/VersionCompare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A component ends at a dot or at the end of the text, and the dot counts as consumed: "12.3"
// gives 12 with 3 characters consumed, "7" gives 7 with 1. Empty text is a valid 0, but a dot with
// no digit before it is refused.
TEST(VersionCompareTest, ComponentsReadUpToTheNextDot)
{
    struct Row {
        std::string text;
        bool ok;
        int32_t value;
        size_t consumed;
    };
    // The limits are 2147483646 for the value and 127 digits for the length. Length counts even
    // for zeros: 127 of them and a dot consume 128 characters, while 128 zeros fail.
    const Row rows[] = {
        {"12.3", true, 12, 3},
        {"7", true, 7, 1},
        {"", true, 0, 0},
        {"0002", true, 2, 4},
        {"2147483646", true, 2147483646, 10},
        {".5", false, 0, 0},
        {"2147483647", false, 0, 0}, // the largest value itself
        {"99999999999999999999.1", false, 0, 0},
        {"+1", false, 0, 0},
        {"-1", false, 0, 0},
        {" 1", false, 0, 0},
        {"1a.2", false, 0, 0},
        {"1\xC2\xB2", false, 0, 0}, // a superscript digit is no digit
        {std::string(127, '0') + ".1", true, 0, 128},
        {std::string(128, '0'), false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // No row expects these start values, so the checks also prove that a refused component
        // sets both outputs to 0.
        int32_t value = -1;
        size_t consumed = 99;
        EXPECT_EQ(ParseVersionComponent(row.text, value, consumed), row.ok);
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(consumed, row.consumed);
    }
}

// The build may be missing or empty and then reads as 0, but an empty minor refuses the version. A
// dot ends the build, so "1.2.3.x!" passes while "1.2.3b" fails.
TEST(VersionCompareTest, VersionsParseMajorMinorAndAnOptionalBuild)
{
    struct Row {
        const char* text;
        bool ok;
        int32_t major, minor, build;
    };
    const Row rows[] = {
        {"1.3.6112", true, 1, 3, 6112},
        {"1.3", true, 1, 3, 0},
        {"1.3.", true, 1, 3, 0},
        {"01.002.0003", true, 1, 2, 3},
        {"1.2.3.4", true, 1, 2, 3},  // a fourth part is not looked at
        {"1.2.3.x!", true, 1, 2, 3}, // nor anything after it
        {"", false, 0, 0, 0},
        {"5", false, 0, 0, 0},  // no dot
        {"1.", false, 0, 0, 0}, // no minor
        {".1.2", false, 0, 0, 0},
        {"1..2", false, 0, 0, 0},
        {"1.-2", false, 0, 0, 0},
        {"1. 2", false, 0, 0, 0},
        {"1.2b", false, 0, 0, 0},
        {"1.2.3b", false, 0, 0, 0},
        {"1.2147483647", false, 0, 0, 0},
        {"1.2.4294967296", false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Failure must zero all three outputs, including parts that were readable: "1.2b" gives 0,
        // 0, 0 and not a major of 1.
        int32_t major = -1, minor = -1, build = -1;
        EXPECT_EQ(ParseVersion(row.text, major, minor, build), row.ok);
        EXPECT_EQ(major, row.major);
        EXPECT_EQ(minor, row.minor);
        EXPECT_EQ(build, row.build);
    }
}

TEST(VersionCompareTest, CompatibleVersionsAgreeInMajorAndMinor)
{
    struct Row {
        const char* a;
        const char* b;
        bool compatible;
    };
    // A refused version leaves zeros, the same numbers as "0.0", so comparing numbers alone would
    // match "" with "0.0". The parse result has to count too; only identical texts match without
    // parsing.
    const Row rows[] = {
        {"1.3.6112", "1.3.6112", true},
        {"1.3.6112", "1.3.6200", true}, // builds may differ
        {"1.3", "1.3.77", true},
        {"01.3", "1.03.9", true},
        {"1.3.1", "1.4.1", false}, // newer minor
        {"2.3.1", "1.3.1", false}, // older major
        {"1.3.1", "1.3.1.9", true},
        {"abc", "abc", true}, // identical texts, parsed or not
        {"", "", true},
        {"abc", "abd", false},
        {"1.3", "1.3x", false},
        {"5", "5.0", false},
        {"", "0.0", false},
        // Absurd components are refused, not read as 0.
        {"1.2147483647", "1.0", false},
        {"1.2147483647", "1.99999999999", false},
        {"1.2147483647.5", "1.2147483647.6", false},
        {"1.2147483647", "1.2147483647", true},
        {"99999999999.3", "0.3", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        // Both orders are checked because neither side is the reference: a newer minor is as
        // incompatible as an older one.
        EXPECT_EQ(VersionsCompatible(row.a, row.b), row.compatible);
        EXPECT_EQ(VersionsCompatible(row.b, row.a), row.compatible);
    }
}

} // namespace
