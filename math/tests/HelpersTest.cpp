// Program-wide helpers: CRC-32, string hash and comparison, the strict
// number parsers, formatting, UTF-8 conversion, the default pool and the
// bit grid.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/Memory/MemoryPool.h"
#include "math/BitGrid.h"
#include "math/Crc32.h"
#include "math/MemoryHelpers.h"
#include "math/NumberParse.h"
#include "math/StringFormat.h"
#include "math/StringHash.h"
#include "math/TextConvert.h"

namespace {

// ---- CRC-32 ------------------------------------------------------------------

TEST(Crc32, PublishedCheckValueAndChaining)
{
    const char* digits = "123456789";
    EXPECT_EQ(Crc32Update(9, 0, digits), 0xCBF43926u);

    CrcAccumulator acc;
    // Splitting the input must not matter: 5 bytes and then 4 give the checksum of all 9, because
    // each Add continues from the checksum so far.
    acc.Add(digits, 5);
    EXPECT_EQ(acc.Add(digits + 5, 4), 0xCBF43926u);
    EXPECT_EQ(acc.GetCrc(), 0xCBF43926u);
    EXPECT_EQ(acc.GetByteCount(), 9u);
}

TEST(Crc32, NullDataAndEmptyLength)
{
    // Null data gives 0 whatever the length and seed, so a null piece in a chain discards the
    // checksum built so far. An empty piece hands the seed back unchanged.
    EXPECT_EQ(Crc32Update(10, 0x12345678u, nullptr), 0u);
    EXPECT_EQ(Crc32Update(0, 0x12345678u, "x"), 0x12345678u);
}

// zlib's crc32 is the reference: every length around the 16- and 64-byte steps,
// every alignment, and a chained split must agree with it.
TEST(Crc32, MatchesZlibForAllLengthsAndAlignments)
{
    // The largest offset plus the largest length is 15 + 4096 = 4111, so the spare 64 bytes keep
    // every read inside the buffer.
    std::vector<unsigned char> data(4096 + 64);
    // The fixed seed gives the same bytes on each run, so a reported offset and length can be
    // reproduced.
    std::mt19937 rng(7);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t len : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 79, 80, 127, 128, 129, 255, 1000, 4096}) {
            const unsigned char* p = data.data() + offset;
            const uint32_t expected = static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(len)));
            ASSERT_EQ(Crc32Update(len, 0, p), expected) << "offset " << offset << " len " << len;
            // A third makes the two pieces unequal and moves the second to another alignment:
            // length 1000 splits into 333 and 667. For lengths 0 and 1 the first piece is empty
            // and must pass its seed through.
            const size_t half = len / 3;
            ASSERT_EQ(Crc32Update(len - half, Crc32Update(half, 0, p), p + half), expected);
        }
    }
}

// Read-only ByteStream over bytes it owns, standing in for a file. The position stays within
// 0..size, which Read relies on; writing reports 0 bytes written.
class MemoryStream final : public ByteStream {
public:
    explicit MemoryStream(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    size_t Read(void* dst, size_t count) override
    {
        // Reads shorten to what is left and return 0 at the end, which tells a block loop to stop.
        // The subtraction cannot wrap, since neither Read nor Seek moves the position past the
        // size.
        const size_t n = std::min(count, m_bytes.size() - m_pos);
        std::memcpy(dst, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    size_t Write(const void*, size_t) override { return 0; }
    uint64_t GetPosition() const override { return m_pos; }
    bool Seek(uint64_t position) override
    {
        // Seeking exactly to the end is allowed; anything beyond is refused and leaves the
        // position where it was.
        if (position > m_bytes.size()) return false;
        m_pos = static_cast<size_t>(position);
        return true;
    }
    uint64_t GetLength() const override { return m_bytes.size(); }

private:
    std::vector<unsigned char> m_bytes;
    size_t m_pos = 0;
};

// The file checksum starts from the beginning even when the file position
// is elsewhere, and spans several 4096-byte blocks.
TEST(Crc32, AddFileReadsWholeFileFromStart)
{
    std::vector<unsigned char> bytes(10000);
    // 31 is odd, so each run of 256 bytes holds every byte value once. The 10000 bytes make two
    // full 4096-byte blocks and a short one of 1808.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    const uint32_t expected = static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()); // position now at the end
    CrcAccumulator fromFile;
    EXPECT_EQ(fromFile.AddFile(f), expected);
    EXPECT_EQ(fromFile.GetByteCount(), 10000u);
    // AddFile leaves the file open, so closing it remains the caller's job.
    std::fclose(f);

    MemoryStream stream(bytes);
    // Without a rewind only the last 5000 bytes would be read, and both the checksum and the byte
    // count would differ.
    stream.Seek(5000);
    CrcAccumulator fromStream;
    EXPECT_EQ(fromStream.AddFile(stream), expected);
    EXPECT_EQ(fromStream.GetByteCount(), 10000u);

    CrcAccumulator none;
    EXPECT_EQ(none.AddFile(static_cast<std::FILE*>(nullptr)), 0u);
}

// ---- Hash and comparison -------------------------------------------------------

// Values from an independent implementation of Bob Jenkins' lookup2.
TEST(HashLookup2, KnownValues)
{
    struct Case {
        std::string bytes;
        uint32_t initial;
        uint32_t hash;
    };
    // 23 bytes, 200 to 222: one 12-byte round and an 11-byte tail. They must be taken as unsigned,
    // because sign extension where char is signed would change the sums.
    std::string high;
    for (int i = 200; i < 223; ++i) high += static_cast<char>(i);
    const Case cases[] = {
        {"", 0, 0xBD49D10Du},
        {"a", 0, 0x29EEC818u},
        {"abc", 0, 0x251E4793u},
        {"Gravetide", 0, 0xB504528Du},
        {"hello world!", 0, 0x1ECCB293u},                                // exactly one round
        {"The quick brown fox jumps over the lazy dog", 0, 0xFC1558DEu}, // rounds + 7-byte tail
        {"abcdefghijk", 0x12345678u, 0xAEAAA6A3u},                       // 11-byte tail, seeded
        {high, 0xDEADBEEFu, 0x60F8CA4Au},                                // bytes above 127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(HashLookup2(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.initial), c.hash);
    }
    // The same value as in the table, so HashString starts from an initial value of 0 and leaves
    // out the terminator. Null hashes like the empty string.
    EXPECT_EQ(HashString("Gravetide"), 0xB504528Du);
    EXPECT_EQ(HashString(nullptr), HashString(""));
}

TEST(StrEqualsNoCase, FoldsAsciiLettersOnly)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // The punctuation pairs sit right beside the letter ranges: '@' and '`' come just before 'A'
    // and 'a', '[' and '{' just after 'Z' and 'z'. A range check off by one would fold them.
    const Case cases[] = {
        {"Abc", "aBC", true},    {"abc", "abcd", false}, {"abcd", "abc", false},
        {"[", "{", false}, // 0x5B and 0x7B differ only in bit 5, but are not letters
        {"@", "`", false},       {"", "", true},         {"a1_Z", "A1_z", true},
        {"\xC1", "\xE1", false}, // bytes of 128 and above compare exactly
        {"\xE1", "\xE1", true},  {nullptr, "", true},    {nullptr, "a", false},
    };
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, so the trace substitutes a text for
        // it.
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + c.b);
        EXPECT_EQ(StrEqualsNoCase(c.a, c.b), c.equal);
    }
}

// ---- Strict parsers ----------------------------------------------------------

TEST(ParseDoubleStrict, AcceptsWholeNumbersOnly)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1.5", 1.5},       {"-2.25", -2.25}, {"+3", 3.0},      {"  7e2", 700.0},   {".5", 0.5},
        {"5.", 5.0},        {"0x10", 16.0},   {"0x1p-2", 0.25}, {"1e-320", 1e-320}, // a denormal is what strtod gives
        {"1,5", 0.0},       {"1.5x", 0.0},    {"1.5 ", 0.0},    {"1e999", 0.0},     {"-1e999", 0.0},
        {"", 0.0},          {" ", 0.0},       {"abc", 0.0},     {"--1", 0.0},       {"inf", 0.0},
        {"-infinity", 0.0}, {"nan", 0.0},     {"1e-999", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDoubleStrict(c.text), c.value);
    }
    EXPECT_EQ(ParseDoubleStrict(nullptr), 0.0);

    // ParseDoubleStrict returns 0.0 both for a real zero and for rejected text; only the Try form
    // tells them apart. Starting from 1.0 shows that the zero was really written.
    double out = 1.0;
    EXPECT_TRUE(TryParseDoubleStrict("0", out));
    EXPECT_EQ(out, 0.0);
    EXPECT_FALSE(TryParseDoubleStrict("0z", out));
}

TEST(ParseFloatStrict, RejectsOutsideNormalFloatRange)
{
    struct Case {
        const char* text;
        float value;
    };
    // The rows bracket the limits: 1.2e-38 is just above the smallest normal float (about
    // 1.175e-38) and 3.4e38 just below the largest (about 3.403e38).
    const Case cases[] = {
        {"1.5", 1.5f},  {"-0.125", -0.125f}, {"1e-39", 0.0f}, // below the normal float range
        {"1e39", 0.0f}, {"-1e39", 0.0f},     {"3.4e38", 3.4e38f}, {"1.2e-38", 1.2e-38f}, {"0", 0.0f}, {"2x", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFloatStrict(c.text), c.value);
    }
}

TEST(ParseFloatC, StopsAtFirstUnparsedCharacter)
{
    const char* text = " 2.5;rest";
    const char* end = nullptr;
    EXPECT_EQ(ParseFloatC(text, &end), 2.5f);
    // The skipped leading space counts, so the end pointer is at index 4, the semicolon.
    EXPECT_EQ(end, text + 4);

    const char* bad = "x1";
    EXPECT_EQ(ParseFloatC(bad, &end), 0.0f);
    // When nothing parses, the end pointer stays at the start; that is how a caller tells this 0
    // from a real one.
    EXPECT_EQ(end, bad);

    EXPECT_TRUE(std::isinf(ParseFloatC("1e999", &end)));
    EXPECT_EQ(ParseFloatC("1e40", nullptr), INFINITY); // beyond float: rounds to infinity
    // The underflow gives -0, which compares equal to 0, so the sign bit has to be tested.
    EXPECT_TRUE(std::signbit(ParseFloatC("-1e-999", &end)));
}

TEST(ParseIntStrict, AcceptsFullRangeRejectsTrailingAndOverflow)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"12", true, 12},
        {"-12", true, -12},
        {"+12", true, 12},
        {"  12", true, 12},
        {"0", true, 0},
        {"2147483647", true, 2147483647}, // the exact limits are real values
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, // one past: overflow
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"12 ", false, 0},
        {"12a", false, 0},
        {"1.0", false, 0},
        {"0x1A", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"--1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIntStrict(c.text), c.value);
        // A failed parse overwrites the 77 with 0. TryNumberToInt differs: on failure it leaves
        // its output alone.
        int32_t out = 77;
        EXPECT_EQ(TryParseIntStrict(c.text, out), c.ok);
        EXPECT_EQ(out, c.value);
    }
    EXPECT_EQ(ParseIntStrict(nullptr), 0);
}

TEST(NumberToInt, RangeCheckedConversionOfDataNumbers)
{
    struct Case {
        double value;
        bool ok;
        int32_t value32;
    };
    const Case cases[] = {
        {3.9, true, 3}, // truncation toward zero
        {-3.9, true, -3},
        {2147483647.0, true, INT32_MAX},
        {-2147483648.0, true, INT32_MIN},
        {2147483648.0, false, 77},
        {1e12, false, 77},
        {-1e300, false, 77},
        {NAN, false, 77},
        {INFINITY, false, 77},
        {-INFINITY, false, 77},
        {9.3e18, false, 77}, // beyond int64 too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        int32_t out = 77;
        EXPECT_EQ(TryNumberToInt(c.value, out), c.ok);
        EXPECT_EQ(out, c.value32);
    }
    uint8_t small = 5;
    // The default range is that of the output type, 0 to 255 here. Explicit limits are inclusive:
    // with 0 and 2, the value 2 passes and 3 fails.
    EXPECT_FALSE(TryNumberToInt(256.0, small));
    EXPECT_FALSE(TryNumberToInt(-1.0, small));
    EXPECT_TRUE(TryNumberToInt(2.0, small, uint8_t(0), uint8_t(2)));
    EXPECT_EQ(small, 2);
    EXPECT_FALSE(TryNumberToInt(3.0, small, uint8_t(0), uint8_t(2)));

    // The arguments after the value are low, high and fallback. Only NaN takes the fallback;
    // infinities and huge values clamp to the nearer limit, and values inside are truncated.
    EXPECT_EQ(ClampNumberToInt(NAN, 0, 10, 4), 4);
    EXPECT_EQ(ClampNumberToInt(INFINITY, 0, 10, 4), 10);
    EXPECT_EQ(ClampNumberToInt(-1e300, 0, 10, 4), 0);
    EXPECT_EQ(ClampNumberToInt(7.8, 0, 10, 4), 7);
}

// ---- Formatting and conversion -----------------------------------------------

TEST(StringFormat, FormatsAppendsAndReplaces)
{
    std::string s = "old";
    StringFormat(s, "%d-%s", 42, "x");
    EXPECT_EQ(s, "42-x");
    // %ws takes UTF-16 text and appends it as UTF-8, so the one unit U+00E9 becomes two bytes. The
    // cast comes before the shift because shifting a 32-bit int by 40 is undefined.
    StringAppendFormat(s, "/%ws/%I64u", u"w\u00e9", static_cast<unsigned long long>(1) << 40);
    EXPECT_EQ(s, "42-x/w\xC3\xA9/1099511627776");
    StringAppendFormat(s, "%s", "");
    EXPECT_EQ(s, "42-x/w\xC3\xA9/1099511627776");
    EXPECT_EQ(std::strlen(s.c_str()), s.size()); // terminated where the string ends

    std::u16string w = u"previous content";
    WStringFormat(w, u"%s=%d", u"n", 5);
    EXPECT_EQ(w, u"n=5");
}

TEST(TextConvert, ConvertsAndReportsSmallBuffers)
{
    char16_t wide[8];
    EXPECT_TRUE(Utf8ToWide("h\xC3\xA9", wide, 8));
    EXPECT_EQ(std::u16string(wide), u"h\u00e9");
    EXPECT_TRUE(Utf8ToWide(nullptr, wide, 8));
    // Null converts as an empty string and succeeds; the 'h' left by the previous call has to be
    // replaced by a terminator.
    EXPECT_EQ(wide[0], 0);
    // Three units plus the terminator do not fit in three.
    EXPECT_FALSE(Utf8ToWide("abc", wide, 3));
    // A failed conversion empties the buffer and leaves no cut-off text such as "ab" behind.
    EXPECT_EQ(wide[0], 0);
    EXPECT_TRUE(Utf8ToWide("abc", wide, 4));

    char narrow[8];
    EXPECT_TRUE(WideToUtf8(u"h\u00e9", narrow, 8));
    EXPECT_STREQ(narrow, "h\xC3\xA9");
    EXPECT_FALSE(WideToUtf8(u"h\u00e9", narrow, 3)); // 3 bytes + terminator
    EXPECT_STREQ(narrow, "");
    // With a capacity of 0 there is no room even for the terminator, so nothing can be written.
    EXPECT_FALSE(WideToUtf8(u"x", narrow, 0));
    EXPECT_FALSE(Utf8ToWide("x", nullptr, 4));
}

// ---- Memory and bit grid -----------------------------------------------------

TEST(MemoryHelpers, AllocateFromDefaultPool)
{
    // Counts are compared with this starting value because the default pool is shared and may
    // already hold live allocations.
    const size_t before = MemPoolDefault()->GetStats().liveAllocations;
    void* p = MemPoolAllocDefault(100);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 100);
    EXPECT_EQ(MemPoolDefault()->GetStats().liveAllocations, before + 1);
    MemPoolFreeDefault(p);
    EXPECT_EQ(MemPoolDefault()->GetStats().liveAllocations, before);
    MemPoolFreeDefault(nullptr);
}

TEST(BitGrid, LayoutFillAndLifecycle)
{
    BitGrid grid;
    grid.Resize(33, 2);
    // Each row starts on a new 32-bit word, so 33 columns take two words per row and two rows take
    // four.
    EXPECT_EQ(grid.GetWordsPerRow(), 2);
    ASSERT_EQ(grid.WordCount(), 4u);
    grid.Fill(false);
    // The word index is y * wordsPerRow + x / 32 = 1 * 2 + 1 = 3, and the bit within it is 32 % 32
    // = 0.
    grid.SetBit(32, 1, true);
    EXPECT_EQ(grid.Words()[3], 1u); // bit (32, 1) is bit 0 of word 3
    EXPECT_TRUE(grid.GetBit(32, 1));
    EXPECT_FALSE(grid.GetBit(0, 1));

    grid.Fill(true);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(grid.Words()[i], 0xFFFFFFFFu); // unused bits included

    // Free drops only the words, so a known width does not mean there is storage; Reset clears the
    // sizes as well.
    grid.Free();
    EXPECT_EQ(grid.Words(), nullptr);
    EXPECT_EQ(grid.GetWidth(), 33); // sizes stay
    grid.Fill(true);                // nothing to fill, no crash
    grid.Reset();
    EXPECT_EQ(grid.GetWidth(), 0);
    EXPECT_EQ(grid.GetHeight(), 0);
    EXPECT_EQ(grid.GetWordsPerRow(), 0);

    grid.Resize(32, 3);
    EXPECT_EQ(grid.GetWordsPerRow(), 1);
    // Valid columns are 0 to 31. Unchecked, column 32 of row 0 would land in word 1, bit 0, which
    // belongs to (0, 1).
    EXPECT_THROW(grid.GetBit(32, 0), db::FatalError);
    EXPECT_THROW(grid.Resize(-1, 2), db::FatalError);
}

} // namespace
