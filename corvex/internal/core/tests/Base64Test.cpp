/*
 * Checks the base64 encoder and decoder through two helpers that give each call a buffer one byte
 * larger than the capacity it is told, so a write past the end shows in the guard byte. The tests
 * go from fixed vectors to every byte value, then to lenient input and refusals. In both
 * directions the size argument goes in as the capacity and comes back as the length produced.
 */
#include "corvex/internal/core/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The capacity counts the closing zero but the returned size does not: "Zg==" needs capacity 5 and
// comes back with size 4. On refusal the whole buffer is returned, so a caller can see that the
// '#' fill is intact.
std::string Base64EncodeText(const std::string& bytes, uint32_t capacity, bool& ok)
{
    std::vector<char> out(capacity + 1, '#'); // one guard byte past the capacity
    uint32_t size = capacity;
    ok = Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), out.data(), size);
    EXPECT_EQ(out[capacity], '#');
    if (!ok) {
        EXPECT_EQ(size, capacity);
        return std::string(out.data(), capacity);
    }
    EXPECT_EQ(out[size], '\0');
    return std::string(out.data(), size);
}

// A failed decode hands back an empty string, whatever the buffer holds by then.
bool Base64DecodeText(const std::string& text, uint32_t capacity, std::string& bytes)
{
    std::vector<uint8_t> out(capacity + 1, 0xAB);
    uint32_t size = capacity;
    const bool ok = Base64Decode(text.data(), uint32_t(text.size()), out.data(), size);
    EXPECT_EQ(out[capacity], 0xAB);
    bytes.assign(reinterpret_cast<const char*>(out.data()), ok ? size : 0);
    return ok;
}

// RFC 4648, section 10.
struct Base64Vector {
    const char* bytes;
    const char* text;
};
const Base64Vector kRfc4648[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors)
{
    for (const Base64Vector& v : kRfc4648) {
        SCOPED_TRACE(v.bytes);
        bool ok = false;
        const uint32_t exact = uint32_t(std::strlen(v.text)) + 1;
        EXPECT_EQ(Base64EncodeText(v.bytes, exact, ok), v.text);
        EXPECT_TRUE(ok);
        std::string bytes;
        EXPECT_TRUE(Base64DecodeText(v.text, uint32_t(std::strlen(v.bytes)), bytes));
        EXPECT_EQ(bytes, v.bytes);
    }
}

TEST(Base64, EncoderRefusesAnOutputWithoutRoomForTheZero)
{
    bool ok = true;
    EXPECT_EQ(Base64EncodeText("a", 4, ok), "####"); // needs 5: nothing written
    EXPECT_FALSE(ok);
    // Even an empty input needs one byte for its zero, so capacity 0 fails and capacity 1
    // succeeds.
    Base64EncodeText("", 0, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Base64EncodeText("", 1, ok), "");
    EXPECT_TRUE(ok);
}

TEST(Base64, EncodesEveryByteValue)
{
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    bool ok = false;
    const std::string text = Base64EncodeText(all, 400, ok);
    ASSERT_TRUE(ok);
    // 256 bytes make 85 full groups and one byte over, so the text ends with 252, 253, 254 as
    // "/P3+" and 255 as "/w==".
    EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    std::string back;
    ASSERT_TRUE(Base64DecodeText(text, 256, back));
    EXPECT_EQ(back, all);
}

TEST(Base64, DecoderAcceptsAliasesAndSkipsWhatIsNotBase64)
{
    struct Case {
        const char* name;
        const char* text;
        const char* same;
    };
    const Case cases[] = {
        {"line break", "YW\r\nJj", "YWJj"},
        {"blanks and junk", " Y W!J j\t", "YWJj"},
        {"* is +", "**8*", "++8+"},
        {"- is /", "--8-", "//8/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string a, b;
        ASSERT_TRUE(Base64DecodeText(c.text, 16, a));
        ASSERT_TRUE(Base64DecodeText(c.same, 16, b));
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.size(), 3u);
    }
}

TEST(Base64, DecoderFailures)
{
    struct Case {
        const char* name;
        const char* text;
        uint32_t capacity;
        bool ok;
        size_t bytes;
    };
    // "YQ==YWJj" expects 2 bytes: the two padding characters of the first group are also taken off
    // the second, so each group gives 3 - 2 = 1.
    const Case cases[] = {
        {"incomplete group", "YWJjZ", 16, false, 0},
        {"one padding character gives two bytes", "YWI=", 16, true, 2},
        {"two give one", "YQ==", 16, true, 1},
        {"exact room", "YWJjZGVm", 6, true, 6},
        {"one byte short", "YWJjZGVm", 5, false, 0},
        {"padded group one short", "YWJjYQ==", 3, false, 0},
        {"padding lowers every later group", "YQ==YWJj", 16, true, 2},
        {"nothing", "", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        EXPECT_EQ(Base64DecodeText(c.text, c.capacity, bytes), c.ok);
        EXPECT_EQ(bytes.size(), c.bytes);
    }
}

} // namespace
