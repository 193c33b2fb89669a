// The two small lobby operations the multiplayer forms lean on: a game
// named by its host's typed address, and the cleaning of names another
// machine sent before a form draws them.
#include "Src/Lobby/LobbyGameDescription.h"
#include "Src/Lobby/LobbyTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DirectConnectionGame, TakesOnlyADottedIPv4Address)
{
    struct Case {
        const char16_t* address;
        uint16_t port;
        const char* joined; // null: refused
    };
    const Case cases[] = {
        {u"192.168.1.20", 6112, "192.168.1.20:6112"},
        {u"0.0.0.0", 7000, "0.0.0.0:7000"},
        {u"001.002.003.004", 6112, "1.2.3.4:6112"}, // 15 characters, leading zeros dropped
        {u"1.2.3.4", 0, nullptr},                   // no port
        {u"", 6112, nullptr},
        {u"1.2.3", 6112, nullptr},
        {u"1.2.3.4.", 6112, nullptr},
        {u".1.2.3", 6112, nullptr},
        {u"1.2.3.256", 6112, nullptr},
        {u"1.2.3.0004", 6112, nullptr}, // four digits
        {u"1.2.3.4:6112", 6112, nullptr},
        {u"1.2.3.-4", 6112, nullptr},
        {u"1.2.3.4 ", 6112, nullptr},
        {u"0001.002.003.04", 6112, nullptr},
        {u"127.0.0.1\u0660", 6112, nullptr}, // a digit of another script
        {u"localhost", 6112, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.joined != nullptr ? c.joined : "refused"));
        LobbyGameDescription game;
        const bool made = MakeDirectConnectionGame(c.address, c.port, game);
        EXPECT_EQ(made, c.joined != nullptr);
        EXPECT_EQ(game.GetHostAddress(), c.joined != nullptr ? c.joined : "");
    }
}

TEST(CleanLobbyText, DropsControlCharactersAndCutsWithoutSplittingPairs)
{
    struct Case {
        const char* why;
        std::u16string text;
        size_t bound;
        std::u16string clean;
    };
    const Case cases[] = {
        {"plain", u"Game", 25, u"Game"},
        {"line breaks and escapes", u"Ga\nme\x1b[2J\r\t!", 25, u"Game[2J!"},
        {"delete and C1 controls",
         u"A\x7f"
         u"B\x85"
         u"C\x9f",
         25, u"ABC"},
        {"cut after cleaning", u"\n\n\nabcdef", 4, u"abcd"},
        {"a pair kept whole", u"ab\U0001F600", 4, u"ab\U0001F600"},
        {"a pair that does not fit", u"abc\U0001F600d", 4, u"abc"},
        {"lone halves dropped", std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00) + u"c", 25, u"abc"},
        {"nothing left", u"\x01\x02", 25, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CleanLobbyText(c.text, c.bound), c.clean);
    }
}

} // namespace
