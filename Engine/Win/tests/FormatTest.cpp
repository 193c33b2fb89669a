/*
 * Checks printf-style formatting with Windows conversions, and the UTF-8/UTF-16 converters, by
 * comparing whole results with literals. Format and SNPrintf give narrow text, in which wide
 * arguments come out as UTF-8, while FormatWide gives UTF-16. The cap and round-trip tests walk
 * tables of named cases, and SCOPED_TRACE puts the case's name on a failure.
 */
#include "Engine/Win/Format.h"
#include "Engine/Win/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

namespace {

TEST(WinFormat, WindowsConversions)
{
    const char16_t wide[] = u"h\u00e9llo";
    EXPECT_EQ(Win::Format("%ws|%S|%ls", wide, wide, wide), "h\xc3\xa9llo|h\xc3\xa9llo|h\xc3\xa9llo");
    EXPECT_EQ(Win::Format("%s|%hs", "abc", "def"), "abc|def");
    // The first value is the largest uint64_t: an argument read as 32 bits would print 4294967295
    // instead.
    EXPECT_EQ(
        Win::Format("%I64u %I64i %I64X", uint64_t{18446744073709551615ull}, int64_t{-5}, uint64_t{0xABCDEF0123ull}),
        "18446744073709551615 -5 ABCDEF0123");
    // The arguments are 32 bits wide because long is on Windows, while 64-bit Linux reads 64 bits
    // for %ld.
    EXPECT_EQ(Win::Format("%ld %lu", int32_t{-7}, uint32_t{4000000000u}), "-7 4000000000");
    EXPECT_EQ(Win::Format("%5.2f|%-4d|%04x|%%", 3.14159, 7, 255), " 3.14|7   |00ff|%");
    EXPECT_EQ(Win::Format("[%6ws][%-6ws][%.2ws]", u"ab", u"ab", u"abcd"), "[    ab][ab    ][ab]");
    EXPECT_EQ(Win::Format("%*d|%-*d|%.*s", 4, 1, 3, 2, 2, "xyz"), "   1|2  |xy");
    // The casts give each null the pointer type its conversion reads.
    EXPECT_EQ(Win::Format("%s %ws", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr)),
              "(null) (null)");
    EXPECT_EQ(Win::Format("%c%wc", 'A', u'\u00e9'), "A\xc3\xa9");
}

TEST(WinFormat, PercentNIsRefused)
{
    // A %n that was carried out would store 2, the characters written before it.
    int written = 1234;
    EXPECT_EQ(Win::Format("ab%ncd", &written), "abcd");
    EXPECT_EQ(written, 1234);
}

TEST(WinFormat, WideFormatMeansWideStrings)
{
    // Here %s takes UTF-16 and %S narrow text, the reverse of Format.
    EXPECT_EQ(Win::FormatWide(u"%s=%S (%d)", u"name", "narrow", 3), u"name=narrow (3)");
}

// Widths and precisions come from localisation tables: huge ones are capped
// at 4096 instead of overflowing or asking for gigabytes; normal ones keep
// their meaning.
TEST(WinFormat, HugeWidthsAndPrecisionsAreCapped)
{
    struct Case {
        const char* name;
        std::function<std::string()> format;
        size_t size;
        std::string front; // the result starts with this
        std::string back;  // and ends with this
    };
    const std::string digits(40, '9');
    // Capped sizes are 4096 plus the literal text: two brackets make 4098, as does "1." before
    // 4096 decimals. INT_MIN has no positive int counterpart, so its left-aligned width must reach
    // the cap without a plain negation.
    const Case cases[] = {
        {"forty-digit width", [&] { return Win::Format(("%" + digits + "d").c_str(), 7); }, 4096, " ", "7"},
        {"forty-digit precision", [&] { return Win::Format(("%." + digits + "d").c_str(), 7); }, 4096, "0", "7"},
        {"width of INT_MAX", [] { return Win::Format("%2147483647d", 7); }, 4096, " ", "7"},
        {"width past INT_MAX", [] { return Win::Format("%2147483648s", "x"); }, 4096, " ", "x"},
        {"localisation-table width", [] { return Win::Format("[%999999999d]", 7); }, 4098, "[ ", "7]"},
        {"float precision of INT_MAX", [] { return Win::Format("%.2147483647f", 1.0); }, 4098, "1.0", "0"},
        {"'*' width of INT_MAX", [] { return Win::Format("%*d", INT_MAX, 7); }, 4096, " ", "7"},
        {"'*' width of INT_MIN is left-aligned", [] { return Win::Format("%*d|", INT_MIN, 7); }, 4097, "7 ", " |"},
        {"negative '*' width", [] { return Win::Format("%*d|", -3, 7); }, 4, "7  |", "7  |"},
        {"'*' precision of INT_MAX", [] { return Win::Format("%.*d", INT_MAX, 7); }, 4096, "0", "7"},
        {"negative '*' precision means none", [] { return Win::Format("%.*s", INT_MIN, "abc"); }, 3, "abc", "abc"},
        {"width at the cap", [] { return Win::Format("%4096d", 7); }, 4096, " ", "7"},
        {"normal width", [] { return Win::Format("%5d|%-5s|", 42, "ab"); }, 12, "   42|", "ab   |"},
        {"normal precision", [] { return Win::Format("%.3f|%.2s", 2.5, "xyz"); }, 8, "2.500|", "|xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = c.format();
        // Stops on a wrong size, since a result shorter than c.back would wrap the subtraction
        // below and make substr throw.
        ASSERT_EQ(out.size(), c.size);
        EXPECT_EQ(out.substr(0, c.front.size()), c.front);
        EXPECT_EQ(out.substr(out.size() - c.back.size()), c.back);
    }
}

TEST(WinFormat, FixedBufferTruncatesAndTerminates)
{
    char buffer[6];
    // Five characters and the terminator fill the buffer; the return value is the untruncated
    // length, so 10 against a size of 6 reveals the cut.
    EXPECT_EQ(Win::SNPrintf(buffer, sizeof buffer, "%s", "0123456789"), 10);
    EXPECT_STREQ(buffer, "01234");
}

TEST(WinText, Utf8AndUtf16RoundTripAndRepair)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"ascii", "abc", u"abc"},
        {"two and three bytes", "\xc3\xa9\xe2\x82\xac", u"\u00e9\u20ac"},
        {"surrogate pair", "\xf0\x9f\x98\x80", u"\U0001F600"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Win::Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Win::Utf16ToUtf8(c.utf16), c.utf8);
    }
    // Malformed input becomes U+FFFD and never reads past the end.
    EXPECT_EQ(Win::Utf8ToUtf16("a\xff"
                               "b"),
              u"a\uFFFDb");
    // The first two bytes of a three-byte sequence give one U+FFFD together, not one each.
    EXPECT_EQ(Win::Utf8ToUtf16("a\xe2\x82"), u"a\uFFFD");
    EXPECT_EQ(Win::Utf8ToUtf16("\xc0\xaf"), u"\uFFFD"); // overlong '/'
    EXPECT_EQ(Win::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

} // namespace
