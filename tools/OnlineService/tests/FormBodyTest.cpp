/*
 * Feeds form-encoded bodies to FormParameters::Parse and checks what comes back. The first test
 * runs a table of bodies under small limits, comparing the return value, the decoded pairs in body
 * order and the reason. The second uses default limits and looks only at what a refusal's reason
 * reveals.
 */
#include "tools/OnlineService/FormBody.h"

#include <gtest/gtest.h>

namespace {

using OnlineService::FormLimits;
using OnlineService::FormParameters;

std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

TEST(FormBody, ReadsOrRefuses)
{
    // At most 3 pairs, 8 bytes per name and 16 per value, counted after decoding: sixteen "%41"
    // take 48 bytes in the body yet fit as 16.
    const FormLimits limits{3, 8, 16};
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        std::vector<FormParameters::Pair> pairs;
    };
    const Case cases[] = {
        {"empty body", "", true, {}},
        {"order kept", "b=2&a=1", true, {{"b", "2"}, {"a", "1"}}},
        {"plus and escapes", "n=a+b%2C%c3%A9", true, {{"n", "a b,\xc3\xa9"}}},
        {"empty value", "n=&m=x", true, {{"n", ""}, {"m", "x"}}},
        {"value keeps its '='", "n=a=b", true, {{"n", "a=b"}}},
        {"escaped zero byte", "n=a%00b", true, {{"n", std::string("a\0b", 3)}}},
        {"no '='", "n", false, {}},
        {"empty pair", "a=1&&b=2", false, {}},
        {"trailing '&'", "a=1&", false, {}},
        {"empty name", "=1", false, {}},
        {"repeated name", "a=1&a=2", false, {}},
        {"'%' at the end", "a=1%", false, {}},
        {"'%' one digit short", "a=%4", false, {}},
        {"'%' not hexadecimal", "a=%zz", false, {}},
        {"too many pairs", "a=1&b=2&c=3&d=4", false, {}},
        {"name too long", "abcdefghi=1", false, {}},
        {"value too long once decoded", "a=" + std::string(17, 'x'), false, {}},
        {"value at its bound", "a=" + std::string(16, 'x'), true, {{"a", std::string(16, 'x')}}},
        {"bound counts decoded bytes", "a=" + Repeat("%41", 16), true, {{"a", std::string(16, 'A')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormParameters form;
        std::string reason;
        ASSERT_EQ(form.Parse(c.body, limits, reason), c.ok);
        // Refused cases list no pairs, so "a=1&&b=2" must not leave the already read a=1 behind.
        EXPECT_EQ(form.Pairs(), c.pairs);
        EXPECT_EQ(reason.empty(), c.ok);
    }
}

TEST(FormBody, ReasonsNeverQuoteValues)
{
    FormParameters form;
    std::string reason;
    // Refused for the repeated name; "hunter" is common to both values, so one search catches
    // either.
    ASSERT_FALSE(form.Parse("password=hunter2&password=hunter3", FormLimits{}, reason));
    EXPECT_EQ(reason.find("hunter"), std::string::npos) << reason;
    // The name's %0a decodes to a line break, which must not reach the reason raw.
    ASSERT_FALSE(form.Parse("pass%0aword=" + std::string(5000, 'x'), FormLimits{}, reason));
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
}

} // namespace
