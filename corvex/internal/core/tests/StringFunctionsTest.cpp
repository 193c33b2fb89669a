/*
 * Checks the free functions that trim, search, split, resize, convert, escape and format
 * WideString and NarrowString text, and the pair that turns binary blobs into text and back.
 * WideOf and NarrowOf copy by pointer and length into standard strings, so an embedded zero counts
 * in a comparison instead of ending it. The text tests share no state. The blob tests use the
 * buffers of BinaryTextTest, which gtest builds anew for each test: a blob goes through
 * ConvertBinaryToString into text and comes back through ConvertStringToBinary into out, with work
 * as the scratch buffer both ways.
 */
#include "corvex/internal/core/StringFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/BinaryText.h"

namespace {

using Corvex::NarrowString;
using Corvex::WideString;

std::u16string WideOf(const WideString& text)
{
    return std::u16string(text.c_str(), text.Length());
}

std::string NarrowOf(const NarrowString& text)
{
    return std::string(text.c_str(), text.Length());
}

TEST(OnlineText, TrimsOnlySpaces)
{
    EXPECT_EQ(WideOf(Corvex::TrimLeft(WideString(u"   "))), u"");
    EXPECT_EQ(WideOf(Corvex::TrimLeft(WideString(u"  a b "))), u"a b ");
    EXPECT_EQ(WideOf(Corvex::TrimRight(WideString(u"  a b "))), u"  a b");
    // One space goes from each end, then the tabs stop the trim: only U+0020 counts here, unlike
    // in SplitOnWhitespace.
    EXPECT_EQ(WideOf(Corvex::Trim(WideString(u" \ta\t "))), u"\ta\t");
    EXPECT_EQ(Corvex::FindFirstNotSpace(WideString(u"  x")), 2);
    EXPECT_EQ(Corvex::FindLastNotSpace(WideString(u"  ")), -1);
}

TEST(OnlineText, FindsAndCutsSubstrings)
{
    const WideString text(u"abcabc");
    EXPECT_EQ(Corvex::FindSubstring(WideString(u"bc"), text, 0), 1);
    // The search starts at index 2, but the result still counts from the start of the text, so the
    // second "bc" is at 4.
    EXPECT_EQ(Corvex::FindSubstring(WideString(u"bc"), text, 2), 4);
    EXPECT_EQ(Corvex::FindSubstring(WideString(u"abcd"), text, 3), -1);
    // A start beyond the six units is an ordinary miss, not an error.
    EXPECT_EQ(Corvex::FindSubstring(WideString(u"a"), text, 7), -1);
    // The count is cut to what is left: from index 4 only two of the ten units exist. A start
    // equal to the length gives empty text.
    EXPECT_EQ(WideOf(Corvex::Substring(text, 4, 10)), u"bc");
    EXPECT_EQ(WideOf(Corvex::Substring(text, 6, 1)), u"");
}

TEST(OnlineText, SplitsAtMostTheAskedNumberOfTimes)
{
    struct Case {
        const char16_t* text;
        // Counts cuts, not pieces: 1 gives up to two pieces with the rest left whole, and 0
        // returns the text uncut.
        uint32_t maxSplits;
        std::vector<std::u16string> pieces;
    };
    // A separator at the end yields an empty last piece, and empty text yields one empty piece
    // rather than none.
    const Case cases[] = {
        {u"a,b,c", 1, {u"a", u"b,c"}},   {u"a,b,c", 0, {u"a,b,c"}}, {u"a,b,c", 9, {u"a", u"b", u"c"}},
        {u"a,b,", 9, {u"a", u"b", u""}}, {u"abc", 3, {u"abc"}},     {u"", 3, {u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        NetworkArray<WideString> out;
        // Split has to empty the array first, or this element would lead every result.
        out.PushBack(WideString(u"stale"));
        Corvex::Split(WideString(c.text), WideString(u","), out, c.maxSplits);
        std::vector<std::u16string> pieces;
        for (const WideString& piece : out) pieces.push_back(WideOf(piece));
        EXPECT_EQ(pieces, c.pieces);
    }
    NetworkArray<WideString> words;
    // Runs of whitespace and those at the ends give no empty pieces, and the ideographic space
    // U+3000 separates words too.
    Corvex::SplitOnWhitespace(WideString(u"  one\ttwo\u3000three \n"), words);
    ASSERT_EQ(words.Count(), 3u);
    EXPECT_EQ(WideOf(words[2]), u"three");
}

TEST(OnlineText, AppendsResizesAndWritesNumbers)
{
    WideString text(u"ab");
    Corvex::AppendChar(text, u'c');
    EXPECT_EQ(WideOf(text), u"abc");
    Corvex::ResizeWithZeros(text, 5);
    // The explicit length keeps the two zeros, which would otherwise end the literal at "abc".
    EXPECT_EQ(WideOf(text), std::u16string(u"abc\0\0", 5));
    EXPECT_EQ(text.c_str()[5], 0);
    Corvex::ResizeWithZeros(text, 1);
    EXPECT_EQ(WideOf(text), u"a");
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot
    // be spelled as a plain negated literal.
    EXPECT_EQ(WideOf(Corvex::IntToWideText(-2147483647 - 1)), u"-2147483648");

    EXPECT_EQ(NarrowOf(Corvex::NumberToString(uint64_t(18446744073709551615ull))), "18446744073709551615");
    EXPECT_EQ(NarrowOf(Corvex::NumberToString(int64_t(-5))), "-5");
    EXPECT_EQ(NarrowOf(Corvex::NumberToString(uint32_t(4000000000u))), "4000000000");
    EXPECT_EQ(NarrowOf(Corvex::NumberToString('x')), "x");
    EXPECT_EQ(NarrowOf(Corvex::NumberToString(0.1f)), "0.1");
    // Floating-point values keep six significant digits, so 1234567 rounds to 1.23457e+06 and 0.1f
    // hides its float error.
    EXPECT_EQ(NarrowOf(Corvex::NumberToString(1234567.0)), "1.23457e+06");
    EXPECT_EQ(NarrowOf(Corvex::NumberToString(2.0)), "2");
}

TEST(OnlineText, ConvertsCodePage1252)
{
    // The literal is split so that the letter a is not read as another hex digit of \xE9.
    const NarrowString text("\x80\x81\x9F\xE9"
                            "a",
                            5);
    // Byte 0x81 has no character in code page 1252 and becomes a question mark, while 0x80 becomes
    // the euro sign.
    EXPECT_EQ(WideOf(Corvex::ConvertCp1252ToWide(text)), u"\u20AC?\u0178\u00E9a");
}

TEST(OnlineText, PercentEncodesAndDecodes)
{
    struct Case {
        std::string plain;
        std::string encoded;
    };
    // A space turns into a plus, so a real plus must be escaped as %2b to survive decoding. Hex
    // digits come out in lower case.
    const Case encodes[] = {
        {"a b&c", "a+b%26c"},
        {"\t", "%09"},
        {"\xE9", "%e9"},
        {"_-.!*'()", "_-.!*'()"},
        {"\"#$%+,/:;<=>?@[\\]^`{|}~", "%22%23%24%25%2b%2c%2f%3a%3b%3c%3d%3e%3f%40%5b%5c%5d%5e%60%7b%7c%7d%7e"},
    };
    for (const Case& c : encodes) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(NarrowOf(Corvex::UrlEncode(NarrowString(c.plain.data(), uint32_t(c.plain.size())))), c.encoded);
    }
    EXPECT_EQ(NarrowOf(Corvex::UrlEncodeWide(WideString(u"\u00E9 x"))), "%c3%a9+x");
    // A lone digit at the end still counts, so %4 gives byte 4. %00 gives a percent sign instead
    // of a zero byte, and text that is no escape stays as it is.
    const Case decodes[] = {
        {"A\x04", "%41%4"}, {"%", "%00"}, {"%zz", "%zz"}, {"a b", "a+b"}, {"%", "%"}, {"\xE9", "%E9"},
    };
    for (const Case& c : decodes) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(NarrowOf(Corvex::UrlDecode(NarrowString(c.encoded.c_str()))), c.plain);
    }
}

TEST(OnlineText, FormatWideCutsInsteadOfOverrunning)
{
    // The eight extra units lie beyond the limit, so a write past it would replace a '#'.
    std::vector<char16_t> buffer(Corvex::kFormatWideUnits + 8, u'#');
    EXPECT_EQ(Corvex::FormatWide(buffer.data(), u"%d-%ws", 7, u"x"), 3u);
    EXPECT_EQ(std::u16string(buffer.data()), u"7-x");

    const std::u16string alias(3000, u'a');
    EXPECT_EQ(Corvex::FormatWide(buffer.data(), u"%ws", alias.c_str()), Corvex::kFormatWideUnits - 1);
    EXPECT_EQ(buffer[Corvex::kFormatWideUnits - 1], 0);
    EXPECT_EQ(buffer[Corvex::kFormatWideUnits], u'#');

    // The 1022 letters put the pair across the cut: its first half would fit and its second would
    // not, so both are dropped.
    std::u16string pairs(1022, u'a');
    pairs.append(u"\U0001F600"); // appended: g++ 12 at -O3 takes the operator+ form for an overrun
    EXPECT_EQ(Corvex::FormatWide(buffer.data(), u"%ws", pairs.c_str()), 1022u); // never half a pair
}

TEST(OnlineText, IdentityTexts)
{
    EXPECT_EQ(WideOf(Corvex::PlayerIdentityText(0x0000000100000002ull, 0x300000004ll, WideString(u"Ana"))),
              u"[sid 00000001:00000002, pid 3:4, Ana]");
    EXPECT_EQ(WideOf(Corvex::StationIdentityText(0x500000006ull)), u"[5:6]");
    // All bits of -1 are set, so each 32-bit half prints as the unsigned 4294967295.
    EXPECT_EQ(WideOf(Corvex::MatchIdentityText(-1)), u"[4294967295:4294967295]");
}

class BinaryTextTest : public ::testing::Test {
protected:
    uint8_t work[Corvex::kBinaryTextBufferSize];
    char text[Corvex::kBinaryTextBufferSize];
    uint8_t out[Corvex::kBinaryTextBufferSize];
};

TEST_F(BinaryTextTest, RoundTripsCompressibleAndIncompressibleBlobs)
{
    std::vector<std::vector<uint8_t>> blobs;
    blobs.push_back(std::vector<uint8_t>(1500, 'z'));
    std::vector<uint8_t> noise(1200);
    uint32_t state = 12345;
    // A fixed seed gives the same noise on every run. The top byte is used because the low bits of
    // such a generator repeat after short periods.
    for (uint8_t& b : noise) b = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    blobs.push_back(noise);
    blobs.push_back({1, 2, 3});
    for (const auto& blob : blobs) {
        SCOPED_TRACE(blob.size());
        ASSERT_TRUE(Corvex::ConvertBinaryToString(blob.data(), uint32_t(blob.size()), work, text));
        uint32_t count = 0;
        ASSERT_TRUE(Corvex::ConvertStringToBinary(text, out, sizeof out, work, sizeof work, count));
        EXPECT_EQ(std::vector<uint8_t>(out, out + count), blob);
    }
    std::vector<uint8_t> big(1600); // incompressible and too long for the text
    for (uint8_t& b : big) b = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    // Base64 makes four characters of three bytes, so 1600 bytes that do not shrink need about
    // 2136 characters, against about 1600 for the noise blob above.
    EXPECT_FALSE(Corvex::ConvertBinaryToString(big.data(), uint32_t(big.size()), work, text));
}

TEST_F(BinaryTextTest, EmptyBlobsAndUncompressedOrCorruptText)
{
    ASSERT_TRUE(Corvex::ConvertBinaryToString(nullptr, 0, work, text));
    EXPECT_STREQ(text, "");
    uint32_t count = 99;
    EXPECT_TRUE(Corvex::ConvertStringToBinary("", out, sizeof out, work, sizeof work, count));
    EXPECT_EQ(count, 0u);

    // Plain base64 of bytes that do not inflate: the bytes themselves.
    EXPECT_TRUE(Corvex::ConvertStringToBinary("YWJj", out, sizeof out, work, sizeof work, count));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), count), "abc");

    // A compressed blob with its stream damaged does not inflate either.
    const std::vector<uint8_t> blob(800, 'q');
    ASSERT_TRUE(Corvex::ConvertBinaryToString(blob.data(), uint32_t(blob.size()), work, text));
    // Swapping in another valid base64 character keeps the decoding sound, so only the inflating
    // can fail; the raw compressed bytes then come back, far fewer than 800.
    text[8] = text[8] == 'A' ? 'B' : 'A';
    EXPECT_TRUE(Corvex::ConvertStringToBinary(text, out, sizeof out, work, sizeof work, count));
    EXPECT_LT(count, blob.size());

    // Five characters are not a whole number of base64 groups, so the decoding itself fails and
    // the count is set to 0.
    EXPECT_FALSE(Corvex::ConvertStringToBinary("YWJjZ", out, sizeof out, work, sizeof work, count));
    EXPECT_EQ(count, 0u);
}

TEST_F(BinaryTextTest, RawBytesLongerThanTheOutputAreRefusedNotOverrun)
{
    std::vector<uint8_t> raw(100, 0xEE);
    char encoded[200];
    uint32_t capacity = sizeof encoded;
    ASSERT_TRUE(Base64Encode(raw.data(), uint32_t(raw.size()), encoded, capacity));
    // Only 40 bytes are offered to the call; the eight behind them must keep 0xAB.
    std::vector<uint8_t> small(40 + 8, 0xAB);
    uint32_t count = 7;
    EXPECT_FALSE(Corvex::ConvertStringToBinary(encoded, small.data(), 40, work, sizeof work, count));
    EXPECT_EQ(count, 0u);
    for (size_t i = 40; i < small.size(); ++i) EXPECT_EQ(small[i], 0xAB);
}

} // namespace
