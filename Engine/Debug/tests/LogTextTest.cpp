/*
 * Runs tables of input and expected output through db::EscapeForLog, one for byte strings and one
 * for UTF-16 strings. Both expect UTF-8 in which controls, line breaks and malformed input show as
 * visible escapes while ordinary letters pass unchanged.
 */
#include "Engine/Debug/LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a peer could put in a name or a chat line, and the one log line it
// must become.
TEST(EscapeForLog, OutsideTextBecomesOnePrintableLine)
{
    struct Case {
        const char* name;
        // A std::string rather than a char pointer, so that a case can hold a zero byte.
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        {"plain", "hello there", "hello there"},
        {"a forged log line", "hi\nLobby - 1 Ready to start game, 0 now left",
         "hi\\nLobby - 1 Ready to start game, 0 now left"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"terminal escape and bell", "\x1b[2J\x07", "\\x1B[2J\\x07"},
        {"delete", "a\x7f", "a\\x7F"},
        {"a backslash stays readable as itself", "C:\\x41", "C:\\\\x41"},
        {"zero byte", std::string("a\0b", 3), "a\\x00b"},
        {"letters of other scripts stay", "Zo\xC3\xAB \xE6\x97\xA5\xF0\x9F\x98\x80",
         "Zo\xC3\xAB \xE6\x97\xA5\xF0\x9F\x98\x80"},
        {"C1 control (8-bit CSI)",
         "\xC2\x9B"
         "2J",
         "\\u{009B}2J"},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         "a\\u{2028}b"},
        {"a byte that is not UTF-8",
         "a\xFF"
         "b",
         "a\\xFFb"},
        {"a raw C1 byte",
         "\x9B"
         "2J",
         "\\x9B2J"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"encoded surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"cut sequence at the end", "ab\xE6\x97", "ab\\xE6\\x97"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db::EscapeForLog(c.text), c.logged);
    }
}

TEST(EscapeForLog, WideTextIsWrittenAsEscapedUtf8)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::string logged;
    };
    // A surrogate pair joins into one character, so U+1F600 becomes the four bytes F0 9F 98 80. A
    // surrogate without its partner has no UTF-8 form and is written as an escape.
    const Case cases[] = {
        {"plain", u"Bob", "Bob"},
        {"line feed and escape", u"Bob\n\x1b]0;owned\x07", "Bob\\n\\x1B]0;owned\\x07"},
        {"letters and a pair", u"Zo\u00EB \u65E5\U0001F600", "Zo\xC3\xAB \xE6\x97\xA5\xF0\x9F\x98\x80"},
        {"C1 control", u"a\u0085b", "a\\u{0085}b"},
        {"paragraph separator", u"a\u2029b", "a\\u{2029}b"},
        {"lone surrogates", std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00), "a\\u{D800}b\\u{DC00}"},
        {"backslash", u"\\n", "\\\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db::EscapeForLog(c.text), c.logged);
    }
}

} // namespace
