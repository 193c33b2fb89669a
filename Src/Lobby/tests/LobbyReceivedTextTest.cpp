// The small lobby operations the multiplayer forms lean on: a game named
// by its host's typed address, the cleaning of names another machine sent
// before a form draws them, and the local player's slot in a game joined
// without an online log-in.
#include "Src/Lobby/LobbyGameDescription.h"
#include "Src/Lobby/LobbyTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/NetworkInterfaces.h"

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
        // A new description for each case keeps an address accepted earlier from showing up in a
        // refused case, where the stored address has to be empty.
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
        // Counted in UTF-16 code units, so a character outside the basic plane uses up two of
        // them.
        size_t bound;
        std::u16string clean;
    };
    // With a bound of 4, "ab" plus a surrogate pair fills the bound exactly and stays whole. "abc"
    // plus a pair would need 5, so the text ends at 3 units, and the "d" behind the pair is not
    // pulled forward into the free unit. An escape sequence loses only its control character; the
    // printable "[2J" remains. The literals with \x7f and \x85 are split because the next letter
    // is a hex digit and would be read as part of the escape.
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

// A LAN or direct-connection match seen from a joiner that never logged in:
// no account, only the match identity the host knows this machine by.
class JoinerMatch final : public Corvex::MatchInterface {
public:
    // The object's lifetime is the match's lifetime: the constructor registers it and the
    // destructor registers null, so a test ends the match by closing a scope.
    JoinerMatch() { OnlineMatchContext::Get().Register(this); }
    ~JoinerMatch() override { OnlineMatchContext::Get().Register(nullptr); }
    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        out.Reset();
        return false;
    }
    int64_t GetSessionID() const override { return -1; }
    uint64_t GetLocalPeerId() const override { return 2; }
    void Disconnect(uint8_t, const char*) override {}
    bool IsHostingOrJoining() const override { return false; }
    bool IsConnected() const override { return true; }
    bool IsSessionActive() const override { return true; }
    bool CanReportMatchResults() const override { return false; }
    bool GetLocalIdentity(int64_t& profileId, std::u16string& alias) const override
    {
        // This number ties the machine to its seat: the test gives slot 1 the same user id, while
        // slot 0 carries 5.
        profileId = 77;
        alias = u"Joiner";
        return true;
    }
};

class JoinerServices final : public GameInfoServices {
public:
    GameInfo* GetApplicationGameInfo() override { return &info; }
    std::u16string GetCurrentProfileName() override { return u"Joiner"; }
    // Held by value and handed out by address, so the pointer is good only while this object
    // lives. The test therefore unregisters the services before they go out of scope.
    GameInfo info;
};

class JoinerLobby final : public Lobby {
public:
    int32_t GetType() const override { return kLAN; }
    void HandleInputEvent(const LobbyInputEvent& event) override
    {
        // The code is checked before the cast because the slot is read from the derived record;
        // other events are ignored.
        if (event.GetCode() == LIE_PlayerUpdate) {
            updates.push_back(static_cast<const LobbyInputEvent_PlayerUpdate&>(event).slot);
        }
    }
    std::vector<int32_t> updates;
};

TEST(LocalJoiningPlayer, IsFoundByTheMatchIdentityWithoutALogIn)
{
    JoinerServices services;
    GameInfoServices::Set(&services);
    RecordingApplication app;
    JoinerLobby lobby;
    // The application keeps a plain pointer to a local object. Locals are destroyed in reverse
    // order, so the lobby goes before the application, and the pointer is cleared at the end of
    // the test.
    app.lobby = &lobby;
    {
        // This block limits the match, so the lookup after it runs with none registered.
        JoinerMatch match;
        services.info.SetPlayerCount(3);
        services.info.ResetPlayer(0, PlayerType::Remote);
        services.info.ResetPlayer(1, PlayerType::Human);
        services.info.GetPlayer(0).userId = 5;
        services.info.GetPlayer(1).userId = 77;
        EXPECT_EQ(FindLocalPlayerSlot(), 1);
        SetupLocalJoiningPlayer();
        EXPECT_EQ(services.info.GetPlayer(1).name, u"Joiner");
        // Setting up the player must announce the change exactly once, and for the slot that was
        // found.
        EXPECT_EQ(lobby.updates, std::vector<int32_t>{1});
    }
    // Without a match or an account there is no local slot.
    EXPECT_EQ(FindLocalPlayerSlot(), -1);
    app.lobby = nullptr;
    GameInfoServices::Set(nullptr);
}

} // namespace
