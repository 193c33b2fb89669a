/*
 * Drives the chat and room handlers of the internet lobby against a recording chat service, a fake
 * match service and a clock that the tests step by hand. Input events enter through the lobby or
 * directly at a handler, while service events are handed to the handlers without the lobby in
 * between. Results are read from what was sent, what the histories hold and what the listener
 * heard. The ignore list, the registered chat, the party id and the clock are process-wide, so the
 * rig puts them back when it is destroyed, and two rigs must not be alive at once.
 */
#include "Src/Lobby/GameSpyChatHandlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/Plat/Time.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/GameSpyEvent.h"
#include "Src/Lobby/LobbyBasicChatHandler.h"
#include "Src/Lobby/LobbyMessages.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"

namespace {

// The online chat service as the handlers use it: what was sent, and a
// channel list.
class GameSpyRecordingChat final : public Corvex::ChatInterface {
public:
    // The handlers find the chat through the process-wide match context, so being constructed is
    // enough to be used. The destructor takes the registration back, otherwise the context would
    // keep a pointer to a dead object.
    GameSpyRecordingChat() { OnlineMatchContext::Get().RegisterChat(this); }
    ~GameSpyRecordingChat() override { OnlineMatchContext::Get().RegisterChat(nullptr); }
    // Reading the list this way leaves the listings counter alone; only GetChannels counts, which
    // lets a test tell a fresh listing from a look at the known channels.
    bool GetChatChannels(NetworkArray<Corvex::ChatChannel>& out) const override
    {
        out.Clear();
        for (const Corvex::ChatChannel& channel : channels) out.PushBack(channel);
        return true;
    }
    bool GetChannels(NetworkArray<Corvex::ChatChannel>& out) override
    {
        ++listings;
        return GetChatChannels(out);
    }
    // The members are filled in for whatever room is asked, and the return value alone says
    // whether it was the right one. With membersOf at -1 a request for an ordinary room id is
    // answered with false.
    bool GetChannelMembers(int32_t room, NetworkArray<Corvex::ProfileInfo>& out) const override
    {
        out.Clear();
        for (const Corvex::ProfileInfo& member : members) out.PushBack(member);
        return room == membersOf;
    }
    // The send methods write their route into one string, such as "room 7", "whisper Bob" or
    // "party 2 55", so that a single comparison checks both the road taken and its target.
    void SendText(int32_t room, const Corvex::WideString& text) override
    {
        sent.push_back({"room " + std::to_string(room), std::u16string(text.c_str(), text.Length())});
    }
    void SendWhisperByName(const Corvex::WideString& to, const Corvex::WideString& text) override
    {
        // The name is narrowed one UTF-16 unit at a time, which keeps it readable only for plain
        // ASCII names like the ones used here.
        sent.push_back({"whisper " + std::string(to.c_str(), to.c_str() + to.Length()),
                        std::u16string(text.c_str(), text.Length())});
    }
    void SendSessionChat(int32_t kind, const Corvex::WideString& text, int64_t party) override
    {
        sent.push_back({"party " + std::to_string(kind) + " " + std::to_string(party),
                        std::u16string(text.c_str(), text.Length())});
    }
    // The defaulted comparison lets a test compare the whole vector of sends at once, so an extra
    // or a reordered send fails as well as a wrong one.
    struct Sent {
        std::string how;
        std::u16string text;
        friend bool operator==(const Sent&, const Sent&) = default;
    };
    std::vector<Sent> sent;
    std::vector<Corvex::ChatChannel> channels;
    std::vector<Corvex::ProfileInfo> members;
    int32_t membersOf = -1;
    int listings = 0;
};

// A lobby with the chat handlers in the internet lobby's order, a stepped
// clock and a listener that keeps the last list of each chat channel.
struct GameSpyChatRig {
    GameSpyChatRig()
    {
        // The clock reads the member through this, so the rig must stay where it was built, and
        // the destructor has to remove the clock before the member goes away.
        Plat::Time::SetClock([this] { return nanoseconds; });
        // State shared between the handlers outlives a lobby. It is cleared here and again in the
        // destructor, so neither an earlier test nor an earlier loop round can leave an ignored
        // name behind.
        GameSpyChatHandler::ResetShared();
        auto base = std::make_unique<GameSpyChatHandler>(lobby);
        auto game = std::make_unique<GameSpyGameChatHandler>(lobby);
        auto room = std::make_unique<GameSpyLobbyChatHandler>(lobby);
        auto team = std::make_unique<GameSpyTeamChatHandler>(lobby);
        // The plain pointers are taken before the moves below, since the unique pointers are empty
        // afterwards. The lobby owns the handlers from then on, and the pointers are good for as
        // long as it keeps them.
        gameChat = game.get();
        roomChat = room.get();
        teamChat = team.get();
        handlers = {base.get(), game.get(), room.get(), team.get()};
        lobby.AddHandler(std::move(base));
        lobby.AddHandler(std::move(game));
        lobby.AddHandler(std::move(room));
        lobby.AddHandler(std::move(team));
        lobby.AddListener(&listener);
        services.localProfile = 10;
        // Two numberings meet in the tests: Bob is profile 20 to the match service but peer 2 in
        // the game set-up, and Cat is profile 30 but peer 3. Arriving net events carry the
        // profile, sent game lines the peer.
        services.names = {{10, u"Me"}, {20, u"Bob"}, {30, u"Cat"}};
        services.inMatch = true;
        app.gameInfo.SetPlayerCount(3);
        const char16_t* names[] = {u"Me", u"Bob", u"Cat"};
        for (uint32_t i = 0; i < 3; ++i) {
            app.gameInfo.ResetPlayer(i, i == 0 ? PlayerType::Human : PlayerType::Remote);
            app.gameInfo.GetPlayer(i).name = names[i];
            // Peer keys start at 1 because 0 is the address of a line meant for everybody.
            app.gameInfo.GetPlayer(i).peerKey = i + 1;
        }
    }
    ~GameSpyChatRig()
    {
        // The listener is a later member than the lobby and so is destroyed before it; taking it
        // off first keeps the lobby from holding a pointer to it during its own destruction.
        lobby.RemoveListener(&listener);
        GameSpyChatHandler::ResetShared();
        GSPeerSim::SetPartyId(GSPeerSim::kNoParty);
        Plat::Time::SetClock({});
    }
    // Sets the time outright instead of adding to it: At(70.5) gives 70,500,000,000 ns whatever
    // the time was before.
    void At(double seconds) { nanoseconds = static_cast<uint64_t>(seconds * 1e9); }
    void Event(GameSpyEvent event)
    {
        // Every chat handler gets the event, and each has to decide by itself whether the line is
        // its own. That is how the tests notice a line turning up in the wrong view.
        for (GameSpyChatHandler* handler : handlers) handler->OnGameSpyEvent(event);
    }
    // Builds the service's chat event: the kind in values[0], then sender and text. Kind 0 is a
    // room line and kind 2 a party line, which belongs in the team view.
    void RoomLine(const char16_t* sender, const char16_t* text, int32_t kind = 0)
    {
        GameSpyEvent line(GSE_Chat);
        line.values[0] = kind;
        line.texts[0] = sender;
        line.texts[1] = text;
        Event(line);
    }
    static std::vector<std::u16string> Texts(const LobbyChatHistory& history)
    {
        std::vector<std::u16string> texts;
        for (const LobbyChatLine& line : history.GetLines()) texts.push_back(line.name + u": " + line.text);
        return texts;
    }

    uint64_t nanoseconds = 1'000'000'000;
    // Destruction runs upwards from the last member, so the lobby and the handlers it owns go
    // before the chat, the services and the game set-up they work with. Keep this order when
    // adding members.
    GameInfoApplication app;
    FakeOnlineMatch services;
    GameSpyRecordingChat chat;
    SendingLobby lobby;
    KeepingListener listener;
    std::vector<GameSpyChatHandler*> handlers;
    GameSpyGameChatHandler* gameChat = nullptr;
    GameSpyLobbyChatHandler* roomChat = nullptr;
    GameSpyTeamChatHandler* teamChat = nullptr;
};

TEST(GameSpyChatHandlers, ASpammingSenderIsMutedUntilTheMuteTimeIsOver)
{
    struct Step {
        double at;
        const char16_t* sender;
        bool shown;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    std::vector<Step> burst;
    // Nine lines at 1 s to 9 s, one short of the default limit of ten in 30 s. The line that
    // reaches the limit is itself withheld, so the limit is one more than what gets through.
    for (int i = 0; i < 9; ++i) burst.push_back({1.0 + i, u"Bob", true});
    std::vector<Step> muted = burst;
    muted.push_back({10.0, u"Bob", false}); // the tenth within 30 s
    muted.push_back({11.0, u"Cat", true});  // others are not affected
    muted.push_back({70.0, u"Bob", false}); // 60 s after the mute, not past it
    muted.push_back({70.5, u"Bob", true});
    std::vector<Step> spread;
    // At one line every 4 s, a 30 s window holds at most eight of them, for example those at 1, 5
    // and so on up to 29 s.
    for (int i = 0; i < 12; ++i) spread.push_back({1.0 + 4 * i, u"Bob", true}); // never ten in 30 s
    std::vector<Step> nameless;
    for (int i = 0; i < 12; ++i) nameless.push_back({1.0 + 0.1 * i, u"", true});
    const Case cases[] = {
        {"nine in the window pass, the tenth mutes", muted},
        {"a sender under the rate is never muted", spread},
        {"an empty sender is never counted", nameless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so that the counts and mutes of one case cannot reach the next.
        GameSpyChatRig rig;
        size_t expected = 0;
        for (const Step& step : c.steps) {
            rig.At(step.at);
            rig.RoomLine(step.sender, u"hi");
            // The expected size only grows for a shown line, so checking it after every step pins
            // a failure to the exact line that was wrongly shown or dropped.
            expected += step.shown ? 1 : 0;
            EXPECT_EQ(rig.roomChat->GetHistory().GetLines().size(), expected) << step.at;
        }
    }
}

TEST(GameSpyChatHandlers, OwnSendsPastTheLimitAreRefusedWithTheInformationLineInBothViews)
{
    GameSpyChatRig rig;
    Corvex::ChatChannel room;
    room.channelId = 7;
    room.joined = 1;
    rig.chat.channels = {room};
    for (int i = 0; i < 9; ++i) {
        rig.At(1.0 + i);
        rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatRoom, nullptr, u"go"));
    }
    EXPECT_EQ(rig.chat.sent.size(), 9u);
    // An information line is recognised by kind 2 together with an empty sender name; the player's
    // own lines do not match.
    auto infoLines = [&](const LobbyChatHistory& history) {
        size_t count = 0;
        for (const LobbyChatLine& line : history.GetLines()) count += line.kind == 2 && line.name.empty() ? 1 : 0;
        return count;
    };
    const struct {
        double at;
        int32_t channel;
        bool sent;
        size_t infoLines;
    } steps[] = {
        {10.0, kLobbyChatRoom, false, 1}, // the tenth
        {20.0, kLobbyChatGame, false, 2}, // every attempt shows the line again
        {70.0, kLobbyChatRoom, false, 3}, // the mute time has not passed
        {70.5, kLobbyChatRoom, true, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        // Room lines leave through the chat service and game lines through the lobby's own
        // messages. Adding both counts lets one check serve either channel, and the refusal at 20
        // s shows that sends to the room also hold back the game channel.
        const size_t before = rig.chat.sent.size() + rig.lobby.sent.size();
        rig.At(step.at);
        rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(step.channel, nullptr, u"go"));
        EXPECT_EQ(rig.chat.sent.size() + rig.lobby.sent.size() > before, step.sent);
        // Both views are checked after each step, whichever channel the refused line was meant
        // for. At 70.5 s the line passes, so the count stays at three.
        EXPECT_EQ(infoLines(rig.roomChat->GetHistory()), step.infoLines);
        EXPECT_EQ(infoLines(rig.gameChat->GetHistory()), step.infoLines);
    }
}

// New limits reach every chat view on the update event, not only the
// handler that keeps the ignore list: room lines, party lines and own game
// lines are all held to a limit of three.
TEST(GameSpyChatHandlers, SpamLimitsFromTheFileReachEveryViewAndHoldOverTheWholeWindow)
{
    TempFolder patch("gschatlimits");
    // The handlers read the limits through the file system, so the temporary folder is mounted
    // under an alias that finds the file written below.
    ASSERT_TRUE(FilePath::AddAlias("patch", "downloaded", 100, FilePathHD::Create(patch.Path().string().c_str(), 3)));
    {
        GameSpyChatRig rig;
        patch.Write("AutomatchDefaults.lua", "chat_options = { maxChat = 3, timeInterval = 30, timeWait = 60 }\n");
        // The rig was built before the file existed, so this event is what brings the new limits
        // in.
        rig.lobby.HandleInputEvent(LobbyInputEvent_UpdateSpamConfig());
        for (int i = 0; i < 3; ++i) {
            rig.At(1.0 + i);
            rig.RoomLine(u"Bob", u"room");
            // Three senders run side by side: Bob in the room, Cat in the party and the player in
            // the game. Each reaches the limit with the third line, so two lines of each get
            // through.
            rig.RoomLine(u"Cat", u"party", 2);
            rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatGame, nullptr, u"game"));
        }
        auto linesOf = [](const LobbyChatHistory& history, const std::u16string& sender) {
            size_t count = 0;
            for (const LobbyChatLine& line : history.GetLines()) count += line.name == sender ? 1 : 0;
            return count;
        };
        EXPECT_EQ(linesOf(rig.roomChat->GetHistory(), u"Bob"), 2u);
        EXPECT_EQ(linesOf(rig.teamChat->GetHistory(), u"Cat"), 2u);
        // The third own line was refused, with the information line.
        EXPECT_EQ(rig.lobby.sent.size(), 2u);
        EXPECT_EQ(linesOf(rig.gameChat->GetHistory(), u""), 1u);
    }
    // A mute shorter than the window: once it is over, the lines of the
    // window still count, so the limit holds over the whole window. An own
    // send right after the mute passes, the next one within the window is
    // held again.
    patch.Write("AutomatchDefaults.lua", "chat_options = { maxChat = 3, timeInterval = 100, timeWait = 10 }\n");
    {
        // No update event is sent to this rig; its file is written before the rig is built. The
        // own line passing at 16.5 s shows the new ten second wait in force, since the earlier
        // file asked for sixty.
        GameSpyChatRig rig;
        const struct {
            double at;
            bool roomLineShown;
            bool ownLineSent;
        } steps[] = {{4.0, true, true},   {5.0, true, true},    {6.0, false, false}, {16.0, false, false},
                     {16.5, false, true}, {27.0, false, false}, {200.0, true, true}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.at);
            const size_t shown = rig.roomChat->GetHistory().GetLines().size();
            const size_t sent = rig.lobby.sent.size();
            rig.At(step.at);
            rig.RoomLine(u"Dan", u"again");
            EXPECT_EQ(rig.roomChat->GetHistory().GetLines().size() > shown, step.roomLineShown);
            rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatGame, nullptr, u"mine"));
            EXPECT_EQ(rig.lobby.sent.size() > sent, step.ownLineSent);
        }
    }
    // Aliases are process-wide, so the mount is removed here before the folder it points to is
    // deleted at the end of the test.
    FilePath::RemoveAllAliases();
}

// A room line goes to the first joined room and shows in the sender's own
// view at once (the service hands it to the others only); without a joined
// room nothing is sent or shown.
TEST(GameSpyChatHandlers, AnOwnRoomLineIsSentToTheJoinedRoomAndShownToTheSender)
{
    GameSpyChatRig rig;
    Corvex::ChatChannel left;
    left.channelId = 3;
    left.joined = 0;
    Corvex::ChatChannel room;
    room.channelId = 7;
    room.joined = 1;
    rig.chat.channels = {left};
    rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatRoom, nullptr, u"nobody hears"));
    EXPECT_TRUE(rig.chat.sent.empty());
    EXPECT_TRUE(rig.roomChat->GetHistory().GetLines().empty());
    // The room that was left stays first in the list, so a handler that took the first entry
    // instead of the first joined one would send to room 3.
    rig.chat.channels = {left, room};
    rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatRoom, nullptr, u"hello room"));
    EXPECT_EQ(rig.chat.sent, (std::vector<GameSpyRecordingChat::Sent>{{"room 7", u"hello room"}}));
    ASSERT_EQ(rig.roomChat->GetHistory().GetLines().size(), 1u);
    const LobbyChatLine& shown = rig.roomChat->GetHistory().GetLines().front();
    EXPECT_EQ(shown.text, u"hello room");
    EXPECT_EQ(shown.isPrivate, 0);
    EXPECT_EQ(shown.kind, 0);
}

TEST(GameSpyChatHandlers, HistoriesKeepTheNewestLinesUpToTheirBound)
{
    struct Case {
        const char* what;
        const char* local;
        size_t bound;
    };
    const Case cases[] = {
        {"max_chatlines 5", "[global]\nmax_chatlines=5\n", 5},
        {"no key: still bounded", "", LobbyChatHistory::kDefaultMaxLines},
        {"a negative value: still bounded", "[global]\nmax_chatlines=-1\n", LobbyChatHistory::kDefaultMaxLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("gschat");
        folder.Write("Quon.ini", "");
        folder.Write("Regions.ini", "lang=english\n");
        folder.Write("Local.ini", c.local);
        // The line bound comes from the loaded settings, so they are loaded before the rig builds
        // its handlers and unloaded only after the inner block has destroyed them.
        ASSERT_TRUE(LoadConfigFiles(folder.Path().string() + "/"));
        {
            GameSpyChatRig rig;
            auto basicOwned = std::make_unique<LobbyBasicChatHandler>(rig.lobby);
            LobbyBasicChatHandler& basic = *basicOwned;
            rig.lobby.AddHandler(std::move(basicOwned));
            // Three lines more than fit: with a bound of 5, eight lines are sent, "line0" to
            // "line7", and the first three have to go.
            const size_t total = c.bound + 3;
            for (size_t i = 0; i < total; ++i) {
                // Distinct senders, far apart: no spam rule drops a line.
                rig.At(1.0 + 100.0 * static_cast<double>(i));
                const std::u16string sender = u"P" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
                const std::u16string text = u"line" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
                rig.RoomLine(sender.c_str(), text.c_str());
                // The room line above fills only the room view. The game message goes through the
                // lobby and reaches both the game view and the basic handler.
                rig.lobby.OnNetEvent(GameData(20, WriteLobbyMsgChat(LobbyChatRecord{false, u"", text})));
            }
            for (size_t size : {rig.roomChat->GetHistory().GetLines().size(),
                                rig.gameChat->GetHistory().GetLines().size(), basic.GetLines().size()}) {
                EXPECT_EQ(size, c.bound);
            }
            // The oldest went: the last line is the newest.
            const std::u16string last = u"line" + std::u16string(1, static_cast<char16_t>(u'0' + (total - 1) % 10));
            EXPECT_EQ(rig.roomChat->GetHistory().GetLines().back().text, last);
            EXPECT_EQ(basic.GetLines().back().text, last);
        }
        UnloadConfigFiles();
    }
}

TEST(GameSpyChatHandlers, APrivateGameLineGoesOnlyToItsRecipient)
{
    struct Case {
        const char16_t* recipient;
        std::vector<uint64_t> peers;
    };
    const Case cases[] = {
        {nullptr, {0}}, // everybody
        {u"Cat", {3}},
        {u"cAT", {3}},   // the recipient's machine shows it in any letter case
        {u"Nobody", {}}, // not sent to everybody instead
    };
    for (const Case& c : cases) {
        GameSpyChatRig rig;
        // The recipient's name is looked up among the players and turned into a peer key, so Cat
        // in the third slot becomes peer 3. An unknown name gives no send at all, yet the sender's
        // view still gets the line, as checked below.
        rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatGame, c.recipient, u"psst"));
        std::vector<uint64_t> peers;
        for (const auto& [peer, bytes] : rig.lobby.sent) {
            peers.push_back(peer);
            LobbyChatRecord record;
            // The message is read back from its bytes, so the private mark is checked as the
            // receiving machine would see it.
            ASSERT_TRUE(ReadLobbyMsgChat(bytes, record));
            EXPECT_EQ(record.isPrivate, c.recipient != nullptr);
        }
        EXPECT_EQ(peers, c.peers);
        // The sender sees its own line, marked private when it is.
        ASSERT_EQ(rig.gameChat->GetHistory().GetLines().size(), 1u);
        EXPECT_EQ(rig.gameChat->GetHistory().GetLines().back().name, u"Me");
        EXPECT_EQ(rig.gameChat->GetHistory().GetLines().back().isPrivate, c.recipient != nullptr ? 1 : 0);
    }
    // A private line for another player that reached this machine anyway
    // is not shown; one for this player is.
    GameSpyChatRig rig;
    rig.lobby.OnNetEvent(GameData(20, WriteLobbyMsgChat(LobbyChatRecord{true, u"Cat", u"for cat"})));
    rig.lobby.OnNetEvent(GameData(20, WriteLobbyMsgChat(LobbyChatRecord{true, u"me", u"for me"})));
    // Profile 99 belongs to none of the rig's players, so even a public line from it stays out of
    // the game view.
    rig.lobby.OnNetEvent(GameData(99, WriteLobbyMsgChat(LobbyChatRecord{false, u"", u"stranger"})));
    EXPECT_EQ(GameSpyChatRig::Texts(rig.gameChat->GetHistory()), (std::vector<std::u16string>{u"Bob: for me"}));
}

TEST(GameSpyChatHandlers, IgnoreIsCaseSensitiveAndWhisperAddingIsNot)
{
    GameSpyChatRig rig;
    rig.lobby.HandleInputEvent(LobbyInputEvent_Ignore(true, u"Bob"));
    // Ignoring the same name twice must leave one entry, otherwise a single removal would not be
    // enough to hear the player again.
    rig.lobby.HandleInputEvent(LobbyInputEvent_Ignore(true, u"Bob"));
    EXPECT_EQ(GameSpyChatHandler::GetIgnoreList(), (std::vector<std::u16string>{u"Bob"}));
    rig.RoomLine(u"Bob", u"ignored");
    rig.RoomLine(u"bob", u"shown");
    rig.RoomLine(u"Cat", u"party line", 2); // not a room line
    // Profile 20 is Bob, so the ignore list also has to hold for game lines, where the sender
    // comes as a profile and not as a name.
    rig.lobby.OnNetEvent(GameData(20, WriteLobbyMsgChat(LobbyChatRecord{false, u"", u"game"})));
    EXPECT_EQ(GameSpyChatRig::Texts(rig.roomChat->GetHistory()), (std::vector<std::u16string>{u"bob: shown"}));
    EXPECT_TRUE(rig.gameChat->GetHistory().GetLines().empty());
    rig.lobby.HandleInputEvent(LobbyInputEvent_Ignore(false, u"Bob"));
    EXPECT_TRUE(GameSpyChatHandler::GetIgnoreList().empty());
    // The next internet lobby (the next log-on) starts with no one ignored.
    rig.lobby.HandleInputEvent(LobbyInputEvent_Ignore(true, u"Cat"));
    {
        // Constructing another internet lobby is enough to empty the list, even while the rig's
        // lobby is alive, because the list is shared and not kept per lobby.
        const LobbyGameSpy next;
        EXPECT_TRUE(GameSpyChatHandler::GetIgnoreList().empty());
    }

    // "BOB" matches the "Bob" already listed and is dropped; the spelling that came first stays.
    for (const char16_t* name : {u"Bob", u"BOB", u"Cat"}) {
        rig.lobby.HandleInputEvent(LobbyInputEvent_WhisperList(true, name));
    }
    EXPECT_EQ(rig.roomChat->GetWhisperList(), (std::vector<std::u16string>{u"Bob", u"Cat"}));
    rig.lobby.HandleInputEvent(LobbyInputEvent_WhisperList(false, u"cat")); // removal is exact
    EXPECT_EQ(rig.roomChat->GetWhisperList().size(), 2u);
    // With a recipient the line goes out by name, and no joined room is needed: the channel list
    // is empty here.
    rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatRoom, u"Bob", u"hello"));
    EXPECT_EQ(rig.chat.sent, (std::vector<GameSpyRecordingChat::Sent>{{"whisper Bob", u"hello"}}));
    EXPECT_EQ(rig.roomChat->GetHistory().GetLines().back().isPrivate, 1);
}

TEST(GameSpyChatHandlers, TeamChatTravelsAsPartyChatOnChannelThree)
{
    GameSpyChatRig rig;
    // Without a party nothing is sent, but the line shows.
    rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatTeam, nullptr, u"alone"));
    EXPECT_TRUE(rig.chat.sent.empty());
    // The same input now has a party to go to. The id is process-wide, which is why the rig's
    // destructor sets it back to no party.
    GSPeerSim::SetPartyId(55);
    rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatTeam, nullptr, u"team"));
    EXPECT_EQ(rig.chat.sent, (std::vector<GameSpyRecordingChat::Sent>{{"party 2 55", u"team"}}));
    // Room and game chat are not the team handler's.
    rig.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatGame, nullptr, u"game"));
    rig.lobby.HandleInputEvent(LobbyInputEvent_Ignore(true, u"Cat"));
    rig.RoomLine(u"Bob", u"from bob", 2);
    rig.RoomLine(u"Cat", u"from cat", 2);
    rig.RoomLine(u"Bob", u"room line", 0);
    // Cat is ignored and the last line is of kind 0, so only Bob's party line joins the two own
    // lines; the own game line is absent too.
    EXPECT_EQ(GameSpyChatRig::Texts(rig.teamChat->GetHistory()),
              (std::vector<std::u16string>{u"Me: alone", u"Me: team", u"Bob: from bob"}));
    // Accepting an invitation empties the team view, so lines from before do not run on into the
    // new team.
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_ReplyInvite(true));
    EXPECT_TRUE(rig.teamChat->GetHistory().GetLines().empty());
}

Corvex::ChatChannel RoomChannel(int32_t id, const char16_t* name, bool joined)
{
    Corvex::ChatChannel channel;
    channel.channelId = id;
    channel.name = Corvex::WideString(name);
    channel.joined = joined ? 1 : 0;
    // Both numbers are derived from the id by different factors, so swapped fields would show:
    // room 2 has 20 members and takes 200.
    channel.unsignedValue = static_cast<uint32_t>(id * 10); // members
    channel.value32 = id * 100;                             // the most it takes
    return channel;
}

TEST(GameSpyRoomHandler, RoomsArePostedFromTheChannelListAndRelistedAfterThirtySeconds)
{
    GameSpyChatRig rig;
    // This handler is not added to the lobby but driven directly; it uses the lobby to post its
    // output events, which the listener then records.
    GameSpyRoomHandler rooms(rig.lobby);
    std::vector<std::pair<int32_t, std::u16string>> posted;
    std::vector<LobbyRoomRecord> records;
    rig.listener.onEvent = [&](const LobbyOutputEvent& event) {
        if (event.GetCode() == LOE_RoomAdded) {
            const auto& added = static_cast<const LobbyOutputEvent_RoomAdded&>(event);
            ASSERT_NE(added.record, nullptr);
            // The event only lends a pointer to the record, so a copy is kept for the checks after
            // the call.
            records.push_back(*added.record);
        } else if (event.GetCode() == LOE_RoomJoinResult) {
            const auto& joined = static_cast<const LobbyOutputEvent_RoomJoinResult&>(event);
            posted.emplace_back(joined.result, *joined.room);
        }
    };
    rig.chat.channels = {RoomChannel(1, u"One", false), RoomChannel(2, u"Two", false)};
    rig.At(5.0);
    rooms.HandleInputEvent(LobbyInputEvent_ListRooms());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].name, u"Two");
    EXPECT_EQ(records[1].id, 2);
    EXPECT_EQ(records[1].playerCount, 20);
    EXPECT_EQ(records[1].maxPlayers, 200);
    EXPECT_EQ(rig.listener.codes.back(), LOE_RoomListFinished);
    // The list was fetched at 5 s. At 35 s exactly thirty seconds have passed and nothing happens;
    // 35.5 s brings the second listing and restarts the wait, so 40 s brings none.
    for (const auto& [at, listings] : std::vector<std::pair<double, int>>{{35.0, 1}, {35.5, 2}, {40.0, 2}}) {
        rig.At(at);
        rooms.HandleInputEvent(LobbyInputEvent(LIE_Think));
        EXPECT_EQ(rig.chat.listings, listings) << at;
    }

    // Join results outside 1 to 9 are reported as 0; an unknown room gives
    // an empty record.
    const struct {
        int32_t room;
        int32_t code;
        int32_t result;
        const char16_t* name;
    } joins[] = {{2, 12, 0, u"Two"}, {1, 5, 5, u"One"}, {9, 0, 0, u""}};
    for (const auto& join : joins) {
        GameSpyEvent joined(GSE_RoomJoined);
        joined.values[1] = join.room;
        joined.values[2] = join.code;
        // Each join must report exactly one result, so what the previous one posted is cleared
        // first.
        posted.clear();
        rooms.OnGameSpyEvent(joined);
        EXPECT_EQ(posted, (std::vector<std::pair<int32_t, std::u16string>>{{join.result, join.name}}));
    }
}

TEST(GameSpyRoomHandler, PlayersOfTheFirstJoinedRoomAreListedAndAnnouncedAfterAJoin)
{
    GameSpyChatRig rig;
    GameSpyRoomHandler rooms(rig.lobby);
    std::vector<std::u16string> connected;
    rig.listener.onEvent = [&](const LobbyOutputEvent& event) {
        if (event.GetCode() != LOE_RoomPlayerConnected) return;
        const auto& player = static_cast<const LobbyOutputEvent_RoomPlayerConnected&>(event);
        // Joins both names into one string, so that mixing up the lookup name and the display name
        // would show: the member gives "ann/Ann".
        connected.push_back(std::u16string(player.lookupName) + u"/" + player.displayName);
    };
    Corvex::ProfileInfo ann;
    ann.alias = Corvex::WideString(u"ann");
    ann.wideText = Corvex::WideString(u"Ann");
    rig.chat.members = {ann};
    rig.chat.membersOf = 2;
    rig.chat.channels = {RoomChannel(1, u"One", false)};
    rooms.HandleInputEvent(LobbyInputEvent_ListPlayers());
    EXPECT_TRUE(connected.empty());
    // The end mark is posted even when no room is joined, so whoever waits for the list is not
    // left waiting.
    EXPECT_EQ(rig.listener.codes, (std::vector<int32_t>{LOE_End_List_Players}));
    // Room 2 is both the first joined room and the one the fake has members for; asking for room 1
    // would be answered with false.
    rig.chat.channels = {RoomChannel(1, u"One", false), RoomChannel(2, u"Two", true)};
    rooms.HandleInputEvent(LobbyInputEvent_ListPlayers());
    EXPECT_EQ(connected, (std::vector<std::u16string>{u"ann/Ann"}));

    // The join announces the members through the lobby's GameSpy road only
    // while logged in.
    struct Hearing final : public LobbyGameSpy::GameSpyHandler {
        using GameSpyHandler::GameSpyHandler;
        void HandleInputEvent(const LobbyInputEvent&) override {}
        bool IsExclusive() override { return false; }
        bool IsActive() override { return true; }
        void OnGameSpyEvent(const GameSpyEvent& event) override
        {
            // Counts only the announcements of players, so other events passing through the lobby
            // do not disturb the result.
            if (event.type == GSE_PlayerJoined) types.push_back(event.type);
        }
        std::vector<int32_t> types;
    };
    GameSpyEvent joined(GSE_RoomJoined);
    joined.values[1] = 2;
    for (bool signedIn : {false, true}) {
        rig.services.accountSignedIn = signedIn;
        // A lobby of its own for each round, declared before the room handler that refers to it,
        // so it is destroyed after that handler.
        LobbyGameSpy lobby;
        auto owned = std::make_unique<Hearing>(lobby);
        Hearing& hearing = *owned;
        lobby.AddGameSpyHandler(std::move(owned));
        GameSpyRoomHandler joinedRooms(lobby);
        joinedRooms.OnGameSpyEvent(joined);
        // The room has one member, Ann, so a logged-in join gives one announcement. The event goes
        // to the room handler alone, and whatever the listening handler hears must have come
        // through the lobby.
        EXPECT_EQ(hearing.types.size(), signedIn ? 1u : 0u);
    }
}

} // namespace
