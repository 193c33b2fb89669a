/*
 * Checks case-blind comparison, prefix and suffix matching, and trimming, all of which must treat
 * only ASCII specially. Each test runs a table of cases, with a trace naming the one that failed,
 * and adds a few direct checks beside it. Bytes from 0x80 up appear throughout to show that they
 * are neither folded nor taken for spaces.
 */
#include "Engine/Win/AsciiText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(WinAsciiText, ComparesWithoutCaseOnlyAsciiLetters)
{
    struct Case {
        const char* name;
        // std::string, not a C string: the cases with an embedded zero byte need their full
        // length, which the `s` suffix keeps.
        std::string a, b;
        int order; // sign of CompareNoCase(a, b)
    };
    const Case kCases[] = {
        {"mixed case", "Data:Art/Scout.TGA", "data:art/scout.tga", 0},
        {"empty", "", "", 0},
        {"shorter is a prefix", "abc", "ABCD", -1},
        {"longer", "abcd", "ABC", 1},
        {"first difference decides", "abX", "ABcz", 1},
        // '_' (0x5F) lies between the capitals and the small letters: it
        // sorts before letters because letters fold down, not up.
        {"underscore before letters", "_a", "A", -1},
        {"brackets are not letters", "[", "{", -1},
        {"at sign is not a letter", "@", "`", -1},
        // UTF-8 bytes compare exactly and above every ASCII byte.
        {"non-ASCII bytes exact", "\xC3\x89", "\xC3\xA9", -1},
        {"non-ASCII above ASCII", "\xE9", "z", 1},
        {"embedded terminator counts", "a\0b"s, "A\0B"s, 0},
        {"embedded terminator differs", "a\0b"s, "a\0c"s, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const int order = Win::CompareNoCase(c.a, c.b);
        // Reduced to -1, 0 or 1, so a comparison may return a difference of any size.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        // Swapping the arguments must turn the sign round, and equality below must agree with the
        // order both ways.
        EXPECT_EQ(Win::CompareNoCase(c.b, c.a) < 0, c.order > 0);
        EXPECT_EQ(Win::EqualsNoCase(c.a, c.b), c.order == 0);
        EXPECT_EQ(Win::EqualsNoCase(c.b, c.a), c.order == 0);
    }
    // Covers both ends of the capitals and the characters just outside the letter ranges, which
    // must stay as they are.
    EXPECT_EQ(Win::ToLowerAscii("AZaz@[`{\xC9"), "azaz@[`{\xC9");
}

TEST(WinAsciiText, MatchesPrefixesAndSuffixesWithoutCase)
{
    struct Case {
        const char* text;
        const char* part;
        bool starts, ends;
    };
    // In the last case 0xC9 and 0xE9 differ by 0x20, just as 'A' and 'a' do, yet must not match.
    // An empty part matches at both ends.
    const Case kCases[] = {
        {"Profile12", "profile", true, false},
        {"mod.MODULE", ".module", false, true},
        {"ZUBR.dll", "zubr.DLL", true, true},
        {"dll", ".dll", false, false}, // part longer than the text
        {"abc", "", true, true},
        {"\xC9t\xC9", "\xE9", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.part);
        EXPECT_EQ(Win::StartsWithNoCase(c.text, c.part), c.starts);
        EXPECT_EQ(Win::EndsWithNoCase(c.text, c.part), c.ends);
    }
}

TEST(WinAsciiText, TrimsEachSpaceCharacterOfItsSet)
{
    // Every character isspace accepts in the "C" locale, at either end.
    for (const char space : Win::kAsciiSpace) {
        // Traced as a number, since the characters themselves would not show in a message.
        SCOPED_TRACE(int(space));
        EXPECT_TRUE(Win::IsAsciiSpace(space));
        // Two in front and one behind, so trimming must repeat; the blank between the letters has
        // to survive.
        const std::string padded = std::string(2, space) + "a b" + space;
        EXPECT_EQ(Win::TrimAscii(padded), "a b");
    }
    struct Case {
        const char* name;
        std::string text;
        const char* spaces;
        std::string trimmed;
    };
    const Case kCases[] = {
        {"all space", " \t\r\n\v\f", " \t\n\v\f\r", ""},
        {"empty", "", " \t\n\v\f\r", ""},
        {"inner space kept", "\tkey = value\r\n", " \t\n\v\f\r", "key = value"},
        {"terminator is no space", "\0a\0"s, " \t\n\v\f\r", "\0a\0"s},
        {"non-ASCII is no space",
         "\xA0"
         "a\x85",
         " \t\n\v\f\r",
         "\xA0"
         "a\x85"},
        // Narrower sets some formats use.
        {"blanks only", "\r\n\ta \t", " \t", "\r\n\ta"},
        {"blanks and line ends", "\f\r a\n\v", " \t\r\n", "\f\r a\n\v"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The given set alone decides: with " \t" the leading line end stops the trim at once, so
        // the tab behind it stays too.
        EXPECT_EQ(Win::TrimAscii(c.text, c.spaces), c.trimmed);
    }
    EXPECT_FALSE(Win::IsAsciiSpace('\0'));
    EXPECT_FALSE(Win::IsAsciiSpace('\xA0'));
}

} // namespace
