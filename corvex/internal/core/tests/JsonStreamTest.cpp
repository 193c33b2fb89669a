/*
 * Pins down the exact text the JSON write stream produces and what the read stream accepts,
 * consumes and leaves behind. Writer tests open an array, add values and compare the buffer, which
 * holds a complete array after each top-level value because the closing bracket is kept last.
 * Reader tests are mostly tables that run one read over a short text, then check the result, the
 * output value and often the position. ReadSample and WriteSample form a small record codec that
 * the record and round-trip tests share. The last test swaps the process-wide memory accessor, so
 * it has to put an empty one back before it ends.
 */
#include "corvex/internal/core/JsonStream.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Corvex::NarrowString;
using Corvex::WideString;
using Corvex::JsonStream::Int64Map;
using JsonReadStream = Corvex::JsonStream::ReadStream;
using Corvex::JsonStream::StringMap;
using JsonWriteStream = Corvex::JsonStream::WriteStream;

// Copies by pointer and size, so the comparison covers exactly the bytes the stream counts and
// needs no terminator.
std::string JsonText(const JsonWriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

std::string JsonBytes(const NarrowString& text)
{
    return std::string(text.Data(), text.Length());
}

// The reader is given the address of text's own characters, so the tests here pass a named string
// that outlives the stream, not a temporary. trailingFields only matters to the AtOptionalEnd and
// map tests; the others take the default.
JsonReadStream JsonReader(const std::string& text, bool trailingFields = true)
{
    return JsonReadStream(text.data(), uint32_t(text.size()), trailingFields);
}

// ---------------------------------------------------------------- writing

TEST(JsonWriteStream, ValuesAndNestedArraysKeepTheClosingBracketLast)
{
    JsonWriteStream stream;
    // The flag is both input and output. BeginArray clears it for the outermost array, and
    // EndArray later uses it to tell whether a bracket still has to be added.
    bool outer = true;
    ASSERT_TRUE(stream.BeginArray(outer));
    EXPECT_FALSE(outer);
    // The closer is written together with the opener. Each value then goes in front of the last
    // bracket, so "[]" becomes "[1]" and then "[1,2]" without any call to EndArray.
    EXPECT_EQ(JsonText(stream), "[]");
    ASSERT_TRUE(stream.WriteInt64(1));
    ASSERT_TRUE(stream.WriteInt64(2));
    EXPECT_EQ(JsonText(stream), "[1,2]");

    JsonWriteStream nestedStream;
    ASSERT_TRUE(nestedStream.BeginArray(outer));
    ASSERT_TRUE(nestedStream.WriteInt64(1));
    bool nested = true;
    ASSERT_TRUE(nestedStream.BeginArray(nested));
    // The flag stays true because another array is already open. That makes EndArray(nested)
    // append a bracket, turning "[1,[]" into "[1,[]]".
    EXPECT_TRUE(nested);
    // The open nested array owns the last bracket; ending it adds the outer one.
    EXPECT_EQ(JsonText(nestedStream), "[1,[]");
    ASSERT_TRUE(nestedStream.EndArray(nested));
    ASSERT_TRUE(nestedStream.WriteInt64(2));
    ASSERT_TRUE(nestedStream.WriteUInt8(255));
    // outer is false here, so this call adds nothing: the single bracket at the end already closes
    // the outer array.
    ASSERT_TRUE(nestedStream.EndArray(outer));
    EXPECT_EQ(JsonText(nestedStream), "[1,[],2,255]");
}

// Mixes each kind of element in one array to check the commas between them. An empty int64 array
// still takes its place as "[]", and booleans are written as 1 and 0, not as words.
TEST(JsonWriteStream, NestedRecordsWithValuesAndAnInt64Array)
{
    JsonWriteStream stream;
    bool outer = true, inner = true;
    ASSERT_TRUE(stream.BeginArray(outer));
    ASSERT_TRUE(stream.WriteInt64(5));
    ASSERT_TRUE(stream.WriteString(NarrowString("a\"b")));
    ASSERT_TRUE(stream.WriteInt64Array(NetworkArray<int64_t>()));
    NetworkArray<int64_t> values;
    ASSERT_TRUE(values.PushBack(-3));
    ASSERT_TRUE(values.PushBack(4));
    ASSERT_TRUE(stream.WriteInt64Array(values));
    ASSERT_TRUE(stream.BeginArray(inner));
    ASSERT_TRUE(stream.WriteBool(true));
    ASSERT_TRUE(stream.WriteBool(false));
    ASSERT_TRUE(stream.EndArray(inner));
    ASSERT_TRUE(stream.WriteInt64(7));
    ASSERT_TRUE(stream.EndArray(outer));
    EXPECT_EQ(JsonText(stream), "[5,\"a\\\"b\",[],[-3,4],[1,0],7]");
}

// Runs each writer at the edge of its range, where a wrong width or sign would show. Floats come
// out with six decimals, so 1.5 becomes 1.500000. No case calls EndArray, since the text is
// already closed after one value.
TEST(JsonWriteStream, NumberFormats)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing; one
        // that captured would not convert.
        bool (*write)(JsonWriteStream&);
        const char* text;
    };
    const Case cases[] = {
        {"int8 min", [](JsonWriteStream& s) { return s.WriteInt8(-128); }, "[-128]"},
        {"int16", [](JsonWriteStream& s) { return s.WriteInt16(-300); }, "[-300]"},
        {"int32 min", [](JsonWriteStream& s) { return s.WriteInt32(INT32_MIN); }, "[-2147483648]"},
        {"int64 min", [](JsonWriteStream& s) { return s.WriteInt64(INT64_MIN); }, "[-9223372036854775808]"},
        {"int64 zero", [](JsonWriteStream& s) { return s.WriteInt64(0); }, "[0]"},
        {"uint16 max", [](JsonWriteStream& s) { return s.WriteUInt16(65535); }, "[65535]"},
        {"uint32 max", [](JsonWriteStream& s) { return s.WriteUInt32(UINT32_MAX); }, "[4294967295]"},
        {"uint64 max", [](JsonWriteStream& s) { return s.WriteUInt64(UINT64_MAX); }, "[18446744073709551615]"},
        {"float", [](JsonWriteStream& s) { return s.WriteFloat(1.5f); }, "[1.500000]"},
        {"negative float", [](JsonWriteStream& s) { return s.WriteFloat(-0.25f); }, "[-0.250000]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonWriteStream stream;
        bool outer = true;
        ASSERT_TRUE(stream.BeginArray(outer));
        ASSERT_TRUE(c.write(stream));
        EXPECT_EQ(JsonText(stream), c.text);
    }
}

TEST(JsonWriteStream, StringEscapes)
{
    struct Case {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"plain", "[\"plain\"]"},
        {"a\tb", "[\"a\\tb\"]"},
        {"a\nb", "[\"a\\nb\"]"},
        {"a\rb", "[\"a\\u000db\"]"},
        {"\x01\x1f", "[\"\\u0001\\u001f\"]"},
        {"back\\slash", "[\"back\\\\slash\"]"},
        {"\"q\"", "[\"\\\"q\\\"\"]"},
        {"\xC3\xA9\x7F", "[\"\xC3\xA9\x7F\"]"},
        {std::string("cut\0here", 8), "[\"cut\"]"},
        {"", "[\"\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonWriteStream stream;
        bool outer = true;
        ASSERT_TRUE(stream.BeginArray(outer));
        ASSERT_TRUE(stream.WriteString(c.bytes.data(), uint32_t(c.bytes.size())));
        EXPECT_EQ(JsonText(stream), c.text);
    }
}

TEST(JsonWriteStream, WideStringsAreWrittenAsUtf8)
{
    JsonWriteStream stream;
    bool outer = true;
    ASSERT_TRUE(stream.BeginArray(outer));
    ASSERT_TRUE(stream.WriteWString(WideString(u"\u00e9\u20ac")));
    EXPECT_EQ(JsonText(stream), "[\"\xC3\xA9\xE2\x82\xAC\"]");
}

// A wide string is written as its UTF-8 text (unpaired surrogates as
// U+FFFD, up to the first zero unit) written narrow.
TEST(JsonWriteStream, WideStringsWriteAsTheirUtf8Text)
{
    // Made piece by piece with append: g++ 12 at -O3 reports false overflows
    // in the standard library's operator+ and initializer-list copies here.
    std::vector<std::u16string> texts;
    // The last view is given its length of 8 because building it from the literal alone would stop
    // at the embedded zero, and the case would no longer test the cut.
    for (std::u16string_view text : {std::u16string_view(u""), std::u16string_view(u"plain"),
                                     std::u16string_view(u"tab\there \"quoted\" back\\slash\nline\x01\x1f"),
                                     std::u16string_view(u"\u00e9\u07ff\u0800\u20ac\uffff"),
                                     std::u16string_view(u"\U0001F600 pair"), std::u16string_view(u"zero\0cut", 8)})
        texts.emplace_back(text);
    // Unpaired surrogates are added as single code units, since a string literal cannot portably
    // spell them. They stand at the start and at the end of a text, the end being where a
    // converter would look for a partner that is not there.
    texts.emplace_back(1, char16_t(0xD800)).append(u" lone high");
    texts.emplace_back(1, char16_t(0xDC00)).append(u" lone low");
    texts.emplace_back(u"ends high ").append(1, char16_t(0xD83D));
    // Long enough to outgrow small buffers: 5000 euro signs are 15000 UTF-8 bytes, and 5000 tabs
    // become 10000 bytes once escaped.
    texts.emplace_back(5000, u'\u20ac').append(u"\U0001F600").append(5000, u'\t');
    // The surrogate pair takes units 4095 and 4096, so code that converts in pieces of 4096 units
    // would have to keep its two halves together.
    texts.emplace_back(4095, u'a').append(u"\U0001F600");
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(text.size());
        const WideString wide(text.data(), uint32_t(text.size()));
        NarrowString utf8;
        // The narrow conversion is the reference: writing it with WriteString must give the same
        // bytes as writing the wide original directly.
        ASSERT_TRUE(wide.ToUtf8(utf8));
        JsonWriteStream expected;
        JsonWriteStream written;
        bool outer = true;
        ASSERT_TRUE(expected.BeginArray(outer));
        ASSERT_TRUE(written.BeginArray(outer));
        // Ahead of it, a value that fills part of the buffer.
        ASSERT_TRUE(expected.WriteInt64(-1234567890123));
        ASSERT_TRUE(written.WriteInt64(-1234567890123));
        ASSERT_TRUE(expected.WriteString(utf8));
        ASSERT_TRUE(written.WriteWString(wide));
        EXPECT_EQ(JsonText(written), JsonText(expected));
    }
}

// A value can only go in front of a closing bracket that is the last byte of the buffer. An empty
// stream has none, so every call fails and the size stays 0.
TEST(JsonWriteStream, ValuesFailWithoutAnOpenArrayAndWriteNothing)
{
    JsonWriteStream stream;
    EXPECT_FALSE(stream.WriteInt64(1));
    EXPECT_FALSE(stream.WriteString(NarrowString("x")));
    EXPECT_FALSE(stream.WriteInt64Array(NetworkArray<int64_t>()));
    EXPECT_FALSE(stream.BeginValue());
    EXPECT_EQ(stream.GetSize(), 0u);

    // A raw tail that is not the closing bracket stops every writer.
    bool outer = true;
    ASSERT_TRUE(stream.BeginArray(outer));
    // AppendRaw skips the bracket check and leaves "[]x". The last byte is now x, so later writers
    // refuse and leave the text as it is.
    stream.AppendRaw("x", 1);
    bool nested = true;
    EXPECT_FALSE(stream.BeginArray(nested));
    EXPECT_FALSE(stream.WriteFloat(1.0f));
    EXPECT_EQ(JsonText(stream), "[]x");
}

// ---------------------------------------------------------------- reading

TEST(JsonReadStream, IntegerReadingRules)
{
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
        const char* rest; // what is left after the read
    };
    const Case cases[] = {
        {"12", true, 12, ""},
        {"12.9", true, 12, ""},
        {"-", true, 0, ""},
        {"--5", true, 0, ""},
        {"1-2", true, 1, ""},
        {"-42,7", true, -42, "7"},
        {"  7 , 8", true, 7, "8"},
        {"7:8", true, 7, "8"},
        {"\"12\",3", true, 12, "3"},
        {"\" 12 \" ,3", true, 12, "3"},
        {"\"12", true, 12, ""},
        {"9223372036854775807", true, INT64_MAX, ""},
        {"-9223372036854775808", true, INT64_MIN, ""},
        {"99999999999999999999", true, INT64_MAX, ""},
        {"-99999999999999999999", true, INT64_MIN, ""},
        {"", false, 0, ""},
        {"   ", false, 0, ""},
        {"+5", false, 0, "+5"},
        {"1e5", true, 1, "e5"},
        {"true", false, 0, "true"},
        {"false", false, 0, "false"},
        {"null", false, 0, "null"},
        {"\"\"", false, 0, "\""},
        {"\xA0"
         "5",
         false, 0,
         "\xA0"
         "5"},
        {"\xD9\xA5", false, 0, "\xD9\xA5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        JsonReadStream stream = JsonReader(text);
        // 77 is a marker: a failed read has to leave the output untouched.
        int64_t value = 77;
        EXPECT_EQ(stream.ReadInt64(value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 77);
        // For a failing case with an empty rest the position is not compared, so the table makes
        // no promise about where the stream stops on empty or blank text.
        if (c.ok || std::string(c.rest) != "") {
            EXPECT_EQ(text.substr(stream.GetPosition()), c.rest);
        }
    }
}

// Where ReadInt64 clamps, the narrower readers fail: 128 does not fit int8, and -1 is refused by
// uint8 and uint32. Booleans accept only 0 and 1.
TEST(JsonReadStream, NarrowIntegersAreRangeChecked)
{
    struct Case {
        const char* text;
        bool (*read)(JsonReadStream&, int64_t&);
        bool ok;
        int64_t value;
    };
    // These adapters widen each result to int64, which holds every value in the table including
    // UINT32_MAX, so one table can drive eight readers of different types.
    auto i8 = [](JsonReadStream& s, int64_t& out) {
        int8_t v = 0;
        const bool ok = s.ReadInt8(v);
        out = v;
        return ok;
    };
    auto i16 = [](JsonReadStream& s, int64_t& out) {
        int16_t v = 0;
        const bool ok = s.ReadInt16(v);
        out = v;
        return ok;
    };
    auto i32 = [](JsonReadStream& s, int64_t& out) {
        int32_t v = 0;
        const bool ok = s.ReadInt32(v);
        out = v;
        return ok;
    };
    auto u8 = [](JsonReadStream& s, int64_t& out) {
        uint8_t v = 0;
        const bool ok = s.ReadUInt8(v);
        out = v;
        return ok;
    };
    auto u16 = [](JsonReadStream& s, int64_t& out) {
        uint16_t v = 0;
        const bool ok = s.ReadUInt16(v);
        out = v;
        return ok;
    };
    auto u32 = [](JsonReadStream& s, int64_t& out) {
        uint32_t v = 0;
        const bool ok = s.ReadUInt32(v);
        out = int64_t(v);
        return ok;
    };
    auto b = [](JsonReadStream& s, int64_t& out) {
        bool v = false;
        const bool ok = s.ReadBool(v);
        out = v;
        return ok;
    };
    // Selects the ReadBool overload that stores into an int64; it must apply the same limit of 0
    // and 1 as the bool overload.
    auto b64 = [](JsonReadStream& s, int64_t& out) { return s.ReadBool(out); };
    const Case cases[] = {
        {"-128", i8, true, -128},
        {"127", i8, true, 127},
        {"128", i8, false, 0},
        {"-129", i8, false, 0},
        {"-32768", i16, true, -32768},
        {"32768", i16, false, 0},
        {"-2147483648", i32, true, INT32_MIN},
        {"2147483648", i32, false, 0},
        {"255", u8, true, 255},
        {"300", u8, false, 0},
        {"-1", u8, false, 0},
        {"65535", u16, true, 65535},
        {"65536", u16, false, 0},
        {"4294967295", u32, true, UINT32_MAX},
        {"-1", u32, false, 0},
        {"4294967296", u32, false, 0},
        {"1", b, true, 1},
        {"0", b, true, 0},
        {"2", b, false, 0},
        {"-1", b, false, 0},
        {"1", b64, true, 1},
        {"2", b64, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        JsonReadStream stream = JsonReader(text);
        int64_t value = 0;
        EXPECT_EQ(c.read(stream, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// Unlike the narrower unsigned readers, this one accepts a negative number and reinterprets its
// bits, so -1 becomes UINT64_MAX.
TEST(JsonReadStream, UnsignedSixtyFourBitsKeepTheSignedBits)
{
    const std::string text = "-1";
    JsonReadStream stream = JsonReader(text);
    uint64_t value = 0;
    ASSERT_TRUE(stream.ReadUInt64(value));
    EXPECT_EQ(value, UINT64_MAX);
}

// Shows where floats differ from integers: a lone "-" fails here but reads as 0 through ReadInt64.
// 16777217 is 2^24 + 1, halfway between two floats, and rounds to the even one, 16777216. On
// failure the output keeps its earlier 9.0.
TEST(JsonReadStream, Floats)
{
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"1.500000", true, 1.5f},
        {"-0.25", true, -0.25f},
        {"\"3\"", true, 3.0f},
        {"7", true, 7.0f},
        {"", false, 0.0f},
        {"x", false, 0.0f},
        // Rounded to the nearest float; a run that is not one number reads
        // its leading number; beyond the range, infinity or the smallest
        // subnormal.
        {"0.1", true, 0.1f},
        {"16777217", true, 16777216.0f},
        {"-.5", true, -0.5f},
        {"1.2.3", true, 1.2f},
        {"-", false, 0.0f},
        {".", false, 0.0f},
        {"10000000000000000000000000000000000000000", true, std::numeric_limits<float>::infinity()},
        {"0.000000000000000000000000000000000000000000001", true, std::numeric_limits<float>::denorm_min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        JsonReadStream stream = JsonReader(text);
        float value = 9.0f;
        EXPECT_EQ(stream.ReadFloat(value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 9.0f);
    }
}

TEST(JsonReadStream, StringReadingRules)
{
    struct Case {
        std::string text;
        bool ok;
        std::string value;
        std::string rest;
    };
    const Case cases[] = {
        {"\"abc\"", true, "abc", ""},
        {"  \"abc\" , 1", true, "abc", "1"},
        {"\"abc\":\"d\"", true, "abc", "\"d\""},
        {"abc\"", true, "abc", ""},
        {"\"unterminated", true, "unterminated", ""},
        {"\"\"", true, "", ""},
        {"\"\\b\\f\\n\\r\\t\"", true, "\b\f\n\r\t", ""},
        {"\"\\\"\\\\\\/\\q\"", true, "\"\\/q", ""},
        {"\"\\u0041\"", true, "A", ""},
        {"\"\\u00e9\"", true, "\xC3\xA9", ""},
        {"\"\\u00E9\"", true, "\xC3\xA9", ""},
        {"\"\\u20ac\"", true, "\xE2\x82\xAC", ""},
        {"\"\\ud83d\\ude00\"", true, "\xED\xA0\xBD\xED\xB8\x80", ""},
        {"\"\\u0000x\"", true, std::string("\0x", 2), ""},
        {"\"\\u12zz\"", true, "\x12", ""},
        {"\"\\uzzzz\"", false, "", ""},
        {"\"\\u12\"", false, "", ""},
        {"\"\\u", false, "", ""},
        {"\"abc\\", true, "abc", ""},
        {"\"\xC3\xA9\xFF\"", true, "\xC3\xA9\xFF", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonReadStream stream = JsonReader(c.text);
        // Starts non-empty to show that a failed string read clears its output, whereas a failed
        // integer read leaves it alone.
        NarrowString value("previous");
        EXPECT_EQ(stream.ReadString(value), c.ok);
        EXPECT_EQ(JsonBytes(value), c.value);
        if (c.ok) {
            EXPECT_EQ(c.text.substr(stream.GetPosition()), c.rest);
        }
    }
}

TEST(JsonReadStream, StringsAreLimitedTo65534DecodedBytes)
{
    struct Case {
        std::string body;
        bool ok;
    };
    const Case cases[] = {
        {std::string(65534, 'a'), true},
        {std::string(65535, 'a'), false},
        {std::string(65532, 'a') + "\\u00e9", true},
        {std::string(65533, 'a') + "\\u00e9", false},
        {std::string(65533, 'a') + "\\n", true},
        {std::string(65534, 'a') + "\\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.size());
        const std::string text = "\"" + c.body + "\"";
        JsonReadStream stream = JsonReader(text);
        NarrowString value("previous");
        EXPECT_EQ(stream.ReadString(value), c.ok);
        EXPECT_EQ(value.Length(), c.ok ? 65534u : 0u);
    }
}

TEST(JsonReadStream, NumbersAreLimitedTo65534Characters)
{
    for (const auto& [length, ok] : {std::pair{65534u, true}, std::pair{65535u, false}}) {
        SCOPED_TRACE(length);
        // Leading zeros make the run long while the value stays 7, so only the length limit can
        // cause the failure.
        const std::string text = std::string(length - 1, '0') + "7";
        JsonReadStream stream = JsonReader(text);
        int64_t value = 0;
        EXPECT_EQ(stream.ReadInt64(value), ok);
        if (ok) {
            EXPECT_EQ(value, 7);
        }
    }
}

TEST(JsonReadStream, WideStrings)
{
    // Combines an escaped and a raw non-ASCII character, so both have to arrive as one UTF-16 unit
    // each.
    const std::string text = "\"\\u00e9\xE2\x82\xAC\",";
    JsonReadStream stream = JsonReader(text);
    WideString value(u"previous");
    ASSERT_TRUE(stream.ReadWString(value));
    EXPECT_TRUE(value == WideString(u"\u00e9\u20ac"));

    const std::string bad = "\"\\uzzzz\"";
    JsonReadStream badStream = JsonReader(bad);
    EXPECT_FALSE(badStream.ReadWString(value));
    EXPECT_TRUE(value.IsEmpty());
}

// A wide string reads as its text read narrow and converted, and leaves the
// stream at the same place, whichever way the reader decodes it.
TEST(JsonReadStream, WideStringsReadAsTheirNarrowTextConverted)
{
    // Covers the inputs where decoding straight to UTF-16 could drift from decoding to bytes
    // first: surrogates, malformed or overlong UTF-8, a lead byte cut off by an escape, and
    // lengths on both sides of the 65534-byte limit.
    const std::vector<std::string> texts = {
        "\"plain\",1",
        "\"\",1",
        "  \"tab\\there \\\"quoted\\\" back\\\\slash\\/\\b\\f\\n\\r\\q\" , 1",
        "\"\\u00e9\\u20ac\\u0041\\u07ff\\u0800\\uffff\"",
        "\"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\"]",
        "\"raw\tcontrol\x01\"",
        "\"\\ud83d\\ude00 pair escaped\"",
        "\"\\ud800 lone\"",
        "\"short \\u12\"",
        "\"short at end \\u1",
        "\"zero \\u0000 escaped\"",
        std::string("\"zero \0 raw\"", 12),
        "\"escaped high \\\xC3\xA9\"",
        "\"bad \xC3\x28 sequence\"",
        "\"overlong \xC0\xAF \xE0\x80\xAF surrogate \xED\xA0\x80 high \xF5\x80\x80\x80\"",
        "\"cut \xE2\x82\"",
        "\"lead before escape \xC3\\u00a9\"",
        "\"unterminated",
        "\"ends in backslash\\",
        "unquoted\",",
        "\"\\uzzzz\"",
        std::string(70000, 'x'),
        "\"" + std::string(65534, 'y') + "\"",
        "\"" + std::string(65535, 'y') + "\"",
        "\"" + std::string(32767, 'y') + "\xC3\xA9\"",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        JsonReadStream narrowStream = JsonReader(text);
        NarrowString narrow;
        const bool narrowRead = narrowStream.ReadString(narrow);
        WideString expected;
        // Runs after a failed read as well; narrow is then empty and converts without error.
        ASSERT_TRUE(narrow.ToWide(expected));

        JsonReadStream wideStream = JsonReader(text);
        WideString wide(u"previous");
        EXPECT_EQ(wideStream.ReadWString(wide), narrowRead);
        if (narrowRead) {
            EXPECT_TRUE(wide == expected);
            EXPECT_EQ(wideStream.GetPosition(), narrowStream.GetPosition());
        } else {
            EXPECT_TRUE(wide.IsEmpty());
        }
    }
}

// null counts only in lower case, at the exact position and with at least one more character
// behind it, so "null" at the end of the text is not one. When it does not match, the position
// stays at 0, which lets a caller go on and try the real reader on the same text.
TEST(JsonReadStream, NullKeepsTheFieldAndNeedsTextAfterIt)
{
    struct Case {
        const char* text;
        bool isNull;
        uint32_t position;
    };
    const Case cases[] = {
        {"null,5", true, 5}, {"null ]", true, 5},   {"null", false, 0},
        {"nul,5", false, 0}, {" null,5", false, 0}, {"NULL,5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        JsonReadStream stream = JsonReader(text);
        EXPECT_EQ(stream.ReadNull(), c.isNull);
        EXPECT_EQ(stream.GetPosition(), c.position);
    }
}

TEST(JsonReadStream, SeparatorsAndExpect)
{
    const std::string text = " \t\r\n , \v\f:x";
    JsonReadStream stream = JsonReader(text);
    // One call skips blanks, at most one comma or colon, and the blanks after it. It takes the
    // comma here and stops at the colon, which needs a second call.
    stream.SkipSeparator();
    EXPECT_EQ(stream.PeekChar(), ':');
    bool found = true;
    // The return value and found are separate answers: a character that does not match still
    // returns true, with found false and nothing consumed. The same holds at the end of the text.
    ASSERT_TRUE(stream.Expect('x', found));
    EXPECT_FALSE(found);
    stream.SkipSeparator();
    ASSERT_TRUE(stream.Expect('x', found));
    EXPECT_TRUE(found);
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_EQ(stream.PeekChar(), '\0');
    EXPECT_FALSE(stream.Advance(1));
    ASSERT_TRUE(stream.Expect('x', found));
    EXPECT_FALSE(found);
}

// A record of an int32, a string and a nested int64 array, read the way
// the record readers read theirs.
struct JsonSample {
    // -1 differs from the 0 a parser might store, so the tests can tell a field skipped by null
    // from one that was read.
    int32_t number = -1;
    NarrowString name;
    NetworkArray<int64_t> values;
};

// A null for the whole record succeeds and keeps all defaults. For each field ReadNull comes
// first: if it matches, the value reader is skipped, and if not, it has consumed nothing and the
// value reader starts at the same place. The order of the fields must match WriteSample, since
// nothing in the text names them. A failure returns at once, with the scope still open and earlier
// fields already filled.
bool ReadSample(JsonReadStream& stream, JsonSample& sample)
{
    if (stream.ReadNull()) return true;
    JsonReadStream::Scope scope;
    if (!stream.BeginScope(scope)) return false;
    if (!stream.ReadNull() && !stream.ReadInt32(sample.number)) return false;
    if (!stream.ReadNull() && !stream.ReadString(sample.name)) return false;
    if (!stream.ReadNull() && !stream.ReadInt64Array(sample.values)) return false;
    return stream.EndScope(scope);
}

// Returns void because the ASSERT macros return from the enclosing function without a value. A
// failure here therefore ends only this helper, not the test that called it.
void WriteSample(JsonWriteStream& stream, const JsonSample& sample)
{
    bool nested = true;
    ASSERT_TRUE(stream.BeginArray(nested));
    ASSERT_TRUE(stream.WriteInt32(sample.number));
    ASSERT_TRUE(stream.WriteString(sample.name));
    ASSERT_TRUE(stream.WriteInt64Array(sample.values));
    ASSERT_TRUE(stream.EndArray(nested));
}

// All seven spellings must give the same record. Braces stand in for brackets, colons for commas,
// the outer opener may be missing, and closers may be missing at the end of the text. Each must
// also consume the whole text and return to scope depth 0.
TEST(JsonReadStream, RecordsReadTheSameWithBlanksBracesAndMissingClosers)
{
    const char* texts[] = {
        "[3,\"x\",[1,2]]", " [ 3 , \"x\" , [1 , 2 ] ] ", "\n[\t3\t:\t\"x\"\t:[1,2]\n]",
        "{3,\"x\",{1,2}}", "[\"3\",\"x\",[1,2]]",        "3,\"x\",[1,2]",
        "[3,\"x\",[1,2",
    };
    for (const char* textRaw : texts) {
        SCOPED_TRACE(textRaw);
        const std::string text = textRaw;
        JsonReadStream stream = JsonReader(text);
        JsonSample sample;
        ASSERT_TRUE(ReadSample(stream, sample));
        EXPECT_EQ(sample.number, 3);
        EXPECT_EQ(JsonBytes(sample.name), "x");
        ASSERT_EQ(sample.values.Count(), 2u);
        EXPECT_EQ(sample.values[0], 1);
        EXPECT_EQ(sample.values[1], 2);
        EXPECT_TRUE(stream.AtEnd());
        EXPECT_EQ(stream.GetScopeDepth(), 0u);
    }
}

TEST(JsonReadStream, RecordRulesTable)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t number;
        const char* name;
    };
    const Case cases[] = {
        // null keeps the default of a field.
        {"[null,\"x\",[]]", true, -1, "x"},
        {"[7,null,[]]", true, 7, ""},
        // an object with member names is read positionally: the first name
        // stands where the number should be.
        {"{\"number\":3,\"name\":\"x\"}", false, 0, ""},
        // a null must follow its opening bracket without blanks.
        {"[ null,\"x\",[]]", false, 0, ""},
        // mismatched closing bracket of a nested array.
        {"[7,\"x\",[1}]", false, 0, ""},
        {"[7,\"x\",{1]]", false, 0, ""},
        // a word that is no number.
        {"[true,\"x\",[]]", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        JsonReadStream stream = JsonReader(text);
        JsonSample sample;
        EXPECT_EQ(ReadSample(stream, sample), c.ok);
        if (c.ok) {
            EXPECT_EQ(sample.number, c.number);
            EXPECT_EQ(JsonBytes(sample.name), c.name);
        }
    }
}

// EndScope neither requires the closing bracket nor skips ahead to it. After the first record the
// position is still at 99, so a record with additional fields shifts whatever is read next.
TEST(JsonReadStream, ExtraValuesAreReadAsTheNextValuesOfTheEnclosingArray)
{
    const std::string text = "[[1,\"a\",[],99],[2,\"b\",[]]]";
    JsonReadStream stream = JsonReader(text);
    JsonReadStream::Scope outer;
    ASSERT_TRUE(stream.BeginScope(outer));
    JsonSample first;
    ASSERT_TRUE(ReadSample(stream, first));
    int64_t extra = 0;
    ASSERT_TRUE(stream.ReadInt64(extra));
    EXPECT_EQ(extra, 99);
}

// Stricter than a record scope: the opener is required and must come first, without blanks. The
// closer must match it but may be missing at the end of the text. null is not accepted as an
// element.
TEST(JsonReadStream, Int64ArrayRules)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<int64_t> values;
    };
    const Case cases[] = {
        {"[1,2]", true, {1, 2}}, {"[1,2", true, {1, 2}}, {"[ 1 , 2 ]", true, {1, 2}},
        {"{1:2}", true, {1, 2}}, {"[]", true, {}},       {"[", true, {}},
        {"[1}", false, {}},      {"{1]", false, {}},     {" [1]", false, {}},
        {"1,2", false, {}},      {"", false, {}},        {"[1,x]", false, {}},
        {"[null]", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        JsonReadStream stream = JsonReader(text);
        NetworkArray<int64_t> values;
        // The old element must be gone after a successful read, otherwise the count would be one
        // too high. After a failure the contents are left unchecked.
        ASSERT_TRUE(values.PushBack(42));
        EXPECT_EQ(stream.ReadInt64Array(values), c.ok);
        if (c.ok) {
            ASSERT_EQ(values.Count(), c.values.size());
            for (uint32_t i = 0; i < values.Count(); ++i) EXPECT_EQ(values[i], c.values[i]);
        }
    }
}

// With trailing fields off, the optional end is reported whatever the text holds. With them on,
// only a closing bracket at the exact position counts, so " ]" does not.
TEST(JsonReadStream, OptionalTrailingFields)
{
    struct Case {
        const char* text;
        bool trailing;
        bool atEnd;
    };
    const Case cases[] = {
        {"]", true, true}, {"5]", true, false}, {" ]", true, false}, {"5]", false, true}, {"", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        JsonReadStream stream = JsonReader(text, c.trailing);
        EXPECT_EQ(stream.AtOptionalEnd(), c.atEnd);
    }
}

TEST(JsonReadStream, ScopeNestingIsBounded)
{
    const std::string text(100000, '[');
    JsonReadStream stream = JsonReader(text);
    // One slot more than the limit, for the scope that must be refused.
    std::vector<JsonReadStream::Scope> scopes(Corvex::JsonStream::kMaxScopeDepth + 1);
    for (uint32_t i = 0; i < Corvex::JsonStream::kMaxScopeDepth; ++i) ASSERT_TRUE(stream.BeginScope(scopes[i]));
    EXPECT_FALSE(stream.BeginScope(scopes.back()));
    // Each accepted scope consumed one bracket, so a position equal to the limit shows that the
    // refused call consumed nothing.
    EXPECT_EQ(stream.GetPosition(), Corvex::JsonStream::kMaxScopeDepth);
    // Closes the scopes innermost first. Testing i before decrementing it runs the body from the
    // limit minus one down to 0 without wrapping the unsigned counter.
    for (uint32_t i = Corvex::JsonStream::kMaxScopeDepth; i-- > 0;) ASSERT_TRUE(stream.EndScope(scopes[i]));
    EXPECT_EQ(stream.GetScopeDepth(), 0u);
}

TEST(JsonReadStream, StringAndInt64Maps)
{
    StringMap strings;
    const std::string text = "{\"a\":\"1\", \"b\" : \"x\\ty\",\"a\":\"2\"}";
    ParseStringMap(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), strings);
    ASSERT_EQ(strings.size(), 2u);
    // The key "a" occurs twice and the later value wins, which is also why the map holds two
    // entries and not three.
    EXPECT_EQ(JsonBytes(strings[NarrowString("a")]), "2");
    EXPECT_EQ(JsonBytes(strings[NarrowString("b")]), "x\ty");

    struct Case {
        const char* text;
        bool ok;
        size_t count;
    };
    // The object must start with a brace at the first character, and only the closer may be
    // missing. Entries read before an error stay in the map: a bad value for "losses" fails the
    // call but leaves "wins", giving a count of 1.
    const Case cases[] = {
        {"{\"wins\":3,\"losses\":\"4\"}", true, 2},
        {"{}", true, 0},
        {"{\"wins\":3", true, 1},
        {" {\"wins\":3}", false, 0},
        {"[\"wins\",3]", false, 0},
        {"{\"wins\":3,\"losses\":x}", false, 1},
        {"{\"wins\"", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string caseText = c.text;
        JsonReadStream stream = JsonReader(caseText, false);
        Int64Map numbers;
        // An earlier entry must disappear in every case, including those that fail at the first
        // character, so the map is cleared before the text is checked.
        numbers[NarrowString("old")] = 1;
        EXPECT_EQ(stream.ReadInt64Map(numbers), c.ok);
        EXPECT_EQ(numbers.size(), c.count);
    }

    Int64Map numbers;
    Corvex::JsonStream::ParseInt64Map(NarrowString("{\"wins\":3,\"losses\":x}"), numbers);
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[NarrowString("wins")], 3);
}

// ---------------------------------------------------------------- round trips

TEST(JsonStreams, WrittenRecordsReadBack)
{
    std::vector<JsonSample> samples(3);
    samples[0].number = INT32_MIN;
    samples[0].name = NarrowString("tab\tquote\"back\\slash\r\x01\xC3\xA9");
    ASSERT_TRUE(samples[0].values.PushBack(INT64_MIN));
    ASSERT_TRUE(samples[0].values.PushBack(INT64_MAX));
    samples[1].number = 0;
    samples[2].number = INT32_MAX;
    samples[2].name = NarrowString(std::string(1000, 'z').c_str());

    JsonWriteStream writer;
    bool outer = true;
    ASSERT_TRUE(writer.BeginArray(outer));
    for (const JsonSample& sample : samples) WriteSample(writer, sample);
    // 2.75 is exact both in binary and in six decimals, so it can be compared for equality after
    // the trip through text.
    ASSERT_TRUE(writer.WriteFloat(2.75f));
    ASSERT_TRUE(writer.WriteUInt32(UINT32_MAX));
    ASSERT_TRUE(writer.WriteWString(WideString(u"\u0416\u20ac")));
    ASSERT_TRUE(writer.EndArray(outer));

    const std::string text = JsonText(writer);
    JsonReadStream reader = JsonReader(text);
    JsonReadStream::Scope scope;
    ASSERT_TRUE(reader.BeginScope(scope));
    for (const JsonSample& expected : samples) {
        JsonSample read;
        ASSERT_TRUE(ReadSample(reader, read));
        EXPECT_EQ(read.number, expected.number);
        EXPECT_EQ(JsonBytes(read.name), JsonBytes(expected.name));
        ASSERT_EQ(read.values.Count(), expected.values.Count());
        for (uint32_t i = 0; i < read.values.Count(); ++i) EXPECT_EQ(read.values[i], expected.values[i]);
    }
    float f = 0;
    ASSERT_TRUE(reader.ReadFloat(f));
    EXPECT_EQ(f, 2.75f);
    uint32_t u = 0;
    ASSERT_TRUE(reader.ReadUInt32(u));
    EXPECT_EQ(u, UINT32_MAX);
    WideString wide;
    ASSERT_TRUE(reader.ReadWString(wide));
    EXPECT_TRUE(wide == WideString(u"\u0416\u20ac"));
    ASSERT_TRUE(reader.EndScope(scope));
    EXPECT_TRUE(reader.AtEnd());
}

TEST(JsonStreams, EveryControlByteRoundTrips)
{
    std::string bytes;
    // Starts at 1 because the writer ends a string at a zero byte. The bytes from 128 up do not
    // form valid UTF-8 in this order, so the narrow path has to carry them without validating or
    // replacing them.
    for (int c = 1; c < 256; ++c) bytes += char(c);
    JsonWriteStream writer;
    bool outer = true;
    ASSERT_TRUE(writer.BeginArray(outer));
    ASSERT_TRUE(writer.WriteString(bytes.data(), uint32_t(bytes.size())));
    const std::string text = JsonText(writer);
    // Control bytes must be present only as escapes; a raw one in the output would be found here.
    EXPECT_EQ(text.find_first_of(std::string("\x01\x1f\n\t\r", 5)), std::string::npos);
    JsonReadStream reader = JsonReader(text);
    JsonReadStream::Scope scope;
    ASSERT_TRUE(reader.BeginScope(scope));
    NarrowString read;
    ASSERT_TRUE(reader.ReadString(read));
    EXPECT_EQ(JsonBytes(read), bytes);
}

// Refuses every block of more than `limit` bytes.
class JsonLimitedAccessor final : public Corvex::MemoryAccessor {
public:
    explicit JsonLimitedAccessor(uint32_t limit) : m_limit(limit) {}
    // Returning nullptr is how a refusal reaches the streams. Accepted blocks come from malloc, so
    // Free has to pair with it.
    void* Allocate(uint32_t size) override { return size > m_limit ? nullptr : std::malloc(size); }
    void Free(void* pointer) override { std::free(pointer); }

private:
    uint32_t m_limit;
};

TEST(JsonStreams, ARefusedBufferFailsTheValueInsteadOfLosingText)
{
    // 256 bytes are enough for the first small value but not for the 1000-character string. The
    // std::string objects below do not use this accessor, so they are unaffected.
    SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new JsonLimitedAccessor(256)));
    {
        const std::string longText(1000, 'x');
        JsonWriteStream writer;
        bool outer = true;
        ASSERT_TRUE(writer.BeginArray(outer));
        ASSERT_TRUE(writer.WriteInt64(1));
        EXPECT_FALSE(writer.WriteString(longText.data(), uint32_t(longText.size())));
        // The failure is lasting: a small value that would fit by itself is refused too, so the
        // stream cannot carry on with a value missing in the middle.
        EXPECT_FALSE(writer.WriteInt64(2));

        const std::string quoted = "\"" + longText + "\"";
        JsonReadStream reader = JsonReader(quoted);
        NarrowString value;
        EXPECT_FALSE(reader.ReadString(value));
        EXPECT_TRUE(value.IsEmpty());
    }
    // Replaces the limited accessor with an empty pointer, so tests that run later in the same
    // process are not held to 256 bytes.
    SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
}

} // namespace
