#include "corvex/internal/core/UrlBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "corvex/internal/core/NetworkManager.h"

namespace {

using Corvex::HttpURLBuilder;
using Corvex::NarrowString;

// Takes pointer and length together, so a zero byte inside the text is kept and fails a comparison
// instead of cutting the text short.
std::string UrlText(const NarrowString& text)
{
    return std::string(text.c_str(), text.Length());
}

template <typename T>
NetworkArray<T> ArrayOf(std::initializer_list<T> values)
{
    NetworkArray<T> array;
    for (const T& value : values) array.PushBack(value);
    return array;
}

TEST(HttpURLBuilderTest, SettersWriteTheirValueTexts)
{
    struct Case {
        const char* what;
        std::function<void(HttpURLBuilder&)> set;
        const char* expected; // the unescaped value of "v"
    };
    const Case cases[] = {
        {"int", [](HttpURLBuilder& b) { b.SetParamInt("v", -42); }, "-42"},
        {"int64", [](HttpURLBuilder& b) { b.SetParamInt64("v", INT64_MIN); }, "-9223372036854775808"},
        {"uint", [](HttpURLBuilder& b) { b.SetParamUInt("v", 4000000000u); }, "4000000000"},
        {"uint64", [](HttpURLBuilder& b) { b.SetParamUInt64("v", UINT64_MAX); }, "18446744073709551615"},
        {"byte", [](HttpURLBuilder& b) { b.SetParamByte("v", 255); }, "255"},
        {"bool as byte", [](HttpURLBuilder& b) { b.SetParamByte("v", true); }, "1"},
        {"char", [](HttpURLBuilder& b) { b.SetParamChar("v", 'x'); }, "x"},
        {"float", [](HttpURLBuilder& b) { b.SetParamFloat("v", 1234567.0f); }, "1.23457e+06"},
        {"double", [](HttpURLBuilder& b) { b.SetParamDouble("v", 0.5); }, "0.5"},
        {"wide string as UTF-8", [](HttpURLBuilder& b) { b.SetParamWString("v", u"\u00e9t\u00e9"); },
         "\xc3\xa9t\xc3\xa9"},
        {"empty int array", [](HttpURLBuilder& b) { b.SetParamIntArray("v", NetworkArray<int32_t>()); }, "[]"},
        {"int array",
         [](HttpURLBuilder& b) {
             b.SetParamIntArray("v", ArrayOf<int32_t>({1, -2, 3}));
         },
         "[1,-2,3]"},
        {"int64 array",
         [](HttpURLBuilder& b) {
             b.SetParamInt64Array("v", ArrayOf<int64_t>({-1, 1LL << 40}));
         },
         "[-1,1099511627776]"},
        {"uint array", [](HttpURLBuilder& b) { b.SetParamUIntArray("v", ArrayOf<uint32_t>({7u})); }, "[7]"},
        {"byte array",
         [](HttpURLBuilder& b) {
             b.SetParamByteArray("v", ArrayOf<uint8_t>({0, 200}));
         },
         "[0,200]"},
        {"char array",
         [](HttpURLBuilder& b) {
             b.SetParamCharArray("v", ArrayOf<char>({'a', 'b'}));
         },
         "[a,b]"},
        {"float array",
         [](HttpURLBuilder& b) {
             b.SetParamFloatArray("v", ArrayOf<float>({0.25f, 3.0f}));
         },
         "[0.25,3]"},
        {"double array", [](HttpURLBuilder& b) { b.SetParamDoubleArray("v", ArrayOf<double>({1e-7})); }, "[1e-07]"},
        {"string array",
         [](HttpURLBuilder& b) {
             b.SetParamStringArray("v", ArrayOf<NarrowString>({"a", "b"}));
         },
         "[\"a\",\"b\"]"},
        {"string array escapes quote and backslash",
         [](HttpURLBuilder& b) {
             b.SetParamStringArray("v", ArrayOf<NarrowString>({"say \"hi\"", "c:\\x"}));
         },
         "[\"say \\\"hi\\\"\",\"c:\\\\x\"]"},
        {"wide string array",
         [](HttpURLBuilder& b) {
             b.SetParamWStringArray("v", ArrayOf<Corvex::WideString>({u"\u00e9", u"q\""}));
         },
         "[\"\xc3\xa9\",\"q\\\"\"]"},
        // A name another player chose goes into "profile_names": a line
        // break, a control or an escape byte must not end or split the string.
        {"wide string array escapes control characters",
         [](HttpURLBuilder& b) {
             b.SetParamWStringArray("v", ArrayOf<Corvex::WideString>({u"x\ny\tz",
                                                                      u"a\x01"
                                                                      u"b",
                                                                      u"\x1b[2J\x7f\\"}));
         },
         "[\"x\\u000ay\\u0009z\",\"a\\u0001b\",\"\\u001b[2J\\u007f\\\\\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpURLBuilder builder;
        c.set(builder);
        const NarrowString* value = builder.FindParam("v");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(UrlText(*value), c.expected);
    }
}

TEST(HttpURLBuilderTest, ComposesEscapedParameterTextAndUrl)
{
    HttpURLBuilder builder;
    builder.SetPath("/game/news/get");
    builder.SetParam("a", "x&y=z");
    builder.SetParam("b c", "1 2");
    builder.SetParamStringArray("list", ArrayOf<NarrowString>({"q\"", "r"}));

    EXPECT_FALSE(builder.Build());
    // Names and values are both escaped: a space becomes +, the other special characters here
    // become % with lower-case hex. The list is first written as ["q\"","r"] and escaped after
    // that, so its inner quote arrives as %5c%22, backslash then quote.
    EXPECT_EQ(UrlText(builder.GetParameterText()), "a=x%26y%3dz&b+c=1+2&list=%5b%22q%5c%22%22%2c%22r%22%5d");
    EXPECT_EQ(UrlText(builder.GetRequestPath()), "/game/news/get?" + UrlText(builder.GetParameterText()));
}

TEST(HttpURLBuilderTest, NoParametersLeaveTheQuestionMark)
{
    HttpURLBuilder builder;
    builder.SetPath("/game/login/ping");
    EXPECT_EQ(UrlText(builder.GetRequestPath()), "/game/login/ping?");
    EXPECT_EQ(UrlText(builder.GetParameterText()), "");
}

TEST(HttpURLBuilderTest, SettingAParameterAgainKeepsItsPlace)
{
    HttpURLBuilder builder;
    builder.SetParam("first", "1");
    builder.SetParam("second", "2");
    // Replaces the value in place. Appending would give second=2&first=3, and keeping both would
    // make the count 3.
    builder.SetParam("first", "3");
    ASSERT_EQ(builder.GetParams().Count(), 2u);
    EXPECT_EQ(UrlText(builder.GetParameterText()), "first=3&second=2");
}

TEST(HttpURLBuilderTest, ChangesAfterBuildAreComposedAgain)
{
    HttpURLBuilder builder;
    builder.SetPath("/p");
    builder.SetParam("a", "1");
    // This read composes the text once, so the setters below have to make the builder compose it
    // afresh.
    EXPECT_EQ(UrlText(builder.GetRequestPath()), "/p?a=1");
    builder.SetParam("a", "2");
    EXPECT_EQ(UrlText(builder.GetRequestPath()), "/p?a=2");
    builder.SetPath("/q");
    EXPECT_EQ(UrlText(builder.GetRequestPath()), "/q?a=2");
    // Clear drops the path along with the parameters, which leaves the bare question mark.
    builder.Clear();
    EXPECT_TRUE(builder.GetParams().IsEmpty());
    EXPECT_EQ(UrlText(builder.GetRequestPath()), "?");
}

TEST(HttpURLBuilderTest, MethodFollowsLengthAndCredentials)
{
    struct Case {
        const char* what;
        uint32_t pathLength;
        const char* name; // the parameter's name; its value pads to 1990 characters in all
        bool markCredentials;
        bool post;
    };
    const Case cases[] = {
        {"2000 characters go as GET", 10, "v", false, false},
        {"2001 characters go as POST", 11, "v", false, true},
        {"a session id goes as POST", 10, "sessionID", false, true},
        {"a password goes as POST", 10, "password", false, true},
        {"a new password goes as POST", 10, "newPassword", false, true},
        {"a platform ticket goes as POST", 10, "auth", false, true},
        {"a marked call goes as POST", 10, "v", true, true},
        {"a name only like sessionID stays GET", 10, "sessionid", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpURLBuilder builder;
        std::string path(c.pathLength, 'p');
        path[0] = '/';
        builder.SetPath(path.c_str());
        const size_t valueLength = 1990 - std::strlen(c.name) - 1; // "name=value" is 1990
        builder.SetParam(c.name, std::string(valueLength, 'v').c_str());
        if (c.markCredentials) builder.SetCarriesCredentials();
        ASSERT_EQ(builder.GetParameterText().Length(), 1990u);
        EXPECT_EQ(builder.Build(), c.post);
        EXPECT_EQ(builder.IsPost(), c.post);
        EXPECT_EQ(UrlText(builder.GetRequestPath()), c.post ? path : path + "?" + UrlText(builder.GetParameterText()));
    }
}

TEST(HttpURLBuilderTest, CopiesAreIndependent)
{
    HttpURLBuilder builder;
    builder.SetPath("/p");
    builder.SetParam("a", "1");
    HttpURLBuilder copy(builder);
    copy.SetParam("a", "2");
    EXPECT_EQ(UrlText(builder.GetRequestPath()), "/p?a=1");
    EXPECT_EQ(UrlText(copy.GetRequestPath()), "/p?a=2");
}

TEST(HttpURLBuilderTest, CommonParametersFollowTheAccessLevel)
{
    Corvex::NetworkSettings settings;
    std::strcpy(settings.title, "gravetide");
    // Three bytes, so that the terminating zero is copied too.
    std::memcpy(settings.language, "en", 3);

    struct Case {
        const char* what;
        const char* sessionId;
        int32_t level;
        const char* expected;
    };
    // A session id goes first and is added at both levels tried with one. Title, language and
    // library version appear in the level 0 rows and are absent at levels 2 and 3.
    const Case cases[] = {
        {"level 0 without a session", "", 0, "title=gravetide&language=en&clientLibVersion=18"},
        {"level 0 with a session", "s1", 0, "sessionID=s1&title=gravetide&language=en&clientLibVersion=18"},
        {"level 3 with a session", "s1", 3, "sessionID=s1"},
        {"level 2 without a session", "", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpURLBuilder builder;
        builder.SetPath("/game/x");
        Corvex::AddCommonParameters(builder, settings, c.sessionId, c.level);
        EXPECT_EQ(UrlText(builder.GetParameterText()), c.expected);
        // These texts are far below the length limit, so it is the session id that turns the
        // request into a POST.
        EXPECT_EQ(builder.IsPost(), *c.sessionId != 0);
    }
}

} // namespace
