/*
 * Follows chat lines of the game channel from input to the list that listeners get. A typed line
 * goes to every peer and into the handler's own list; a received line joins the list under the
 * name found for the sender's profile; an information line is listed but not sent. Changes and
 * requests are announced with LOE_Chat, which points at the handler's list. The fixture's listener
 * notes the channel and the pointer of each such event.
 */
#include "Src/Lobby/LobbyBasicChatHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Src/Lobby/LobbyMessages.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"

namespace {

struct ChatFixture {
    ChatFixture()
    {
        auto owned = std::make_unique<LobbyBasicChatHandler>(lobby);
        chat = owned.get();
        lobby.AddHandler(std::move(owned));
        lobby.AddListener(&listener);
        listener.onEvent = [this](const LobbyOutputEvent& event) {
            // The cast below checks nothing, so other codes have to be turned away first.
            if (event.GetCode() != LOE_Chat) return;
            const auto& record = static_cast<const LobbyOutputEvent_Chat&>(event);
            channels.push_back(record.channel);
            // Keeps the address and not a copy, so a test can tell that it is the same list each
            // time. It is good only while the handler lives.
            lists.push_back(record.lines);
        };
        services.localProfile = 10;
        services.names = {{10, u"Me"}, {20, u"Other"}};
    }
    // The lobby is given a pointer to the listener, which is declared after it and so destroyed
    // first. It is taken out while both still exist.
    ~ChatFixture() { lobby.RemoveListener(&listener); }

    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> texts;
        for (const LobbyChatLine& line : chat->GetLines()) texts.push_back(line.name + u": " + line.text);
        return texts;
    }

    FakeOnlineMatch services;
    SendingLobby lobby;
    LobbyBasicChatHandler* chat = nullptr;
    KeepingListener listener;
    std::vector<int32_t> channels;
    std::vector<const LobbyChatLineList*> lists;
};

std::vector<uint8_t> ChatMessage(const std::u16string& text)
{
    LobbyChatRecord record;
    record.isPrivate = true; // not used by the receiver
    record.recipient = u"someone";
    record.message = text;
    return WriteLobbyMsgChat(record);
}

TEST(LobbyBasicChatHandler, SendingGoesToEveryPeerAndShowsTheOwnLine)
{
    ChatFixture f;
    f.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatRoom, nullptr, u"room"));
    EXPECT_TRUE(f.lobby.sent.empty());
    EXPECT_TRUE(f.chat->GetLines().empty());

    f.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatGame, nullptr, u"hello"));
    ASSERT_EQ(f.lobby.sent.size(), 1u);
    EXPECT_EQ(f.lobby.sent[0].first, 0u);
    LobbyChatRecord sent;
    ASSERT_TRUE(ReadLobbyMsgChat(f.lobby.sent[0].second, sent));
    EXPECT_FALSE(sent.isPrivate);
    EXPECT_EQ(sent.recipient, u"");
    EXPECT_EQ(sent.message, u"hello");
    EXPECT_EQ(f.Texts(), std::vector<std::u16string>{u"Me: hello"});
    // Kind 0 marks a chat line; the information lines further down have kind 2.
    EXPECT_EQ(f.chat->GetLines().front().kind, 0);
    EXPECT_EQ(f.channels, std::vector<int32_t>{kLobbyChatGame});

    f.services.hasLocalProfile = false; // still sent; no line without a profile
    f.lobby.HandleInputEvent(LobbyInputEvent_SendChat(kLobbyChatGame, nullptr, u"again"));
    EXPECT_EQ(f.lobby.sent.size(), 2u);
    EXPECT_EQ(f.chat->GetLines().size(), 1u);
}

TEST(LobbyBasicChatHandler, ReceivedLines)
{
    // The sending station (a small number) and the member's profile it
    // stands for differ, as they do in a match.
    struct Case {
        const char* what;
        uint64_t profile;
        std::vector<uint8_t> bytes;
        bool added;
    };
    std::vector<uint8_t> truncated = ChatMessage(u"cut");
    // Losing the last two bytes is enough to refuse the whole message; no shortened line is added.
    truncated.resize(truncated.size() - 2);
    const Case cases[] = {
        {"known sender", 20, ChatMessage(u"hi"), true},     {"unknown sender", 99, ChatMessage(u"hi"), false},
        {"truncated message", 20, truncated, false},        {"another tag", 20, WriteLobbyMsgReadyToStart(1), false},
        {"shorter than a tag", 20, {'L', 'B', 'C'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatFixture f;
        Net::GameDataEvent data = GameData(2, c.bytes);
        // The name is looked up by this profile, 20, and not by the station number 2, for which
        // the fixture knows no name.
        data.senderPeerId2 = c.profile;
        f.lobby.OnNetEvent(data);
        EXPECT_EQ(f.chat->GetLines().size(), c.added ? 1u : 0u);
        // A refused message changes nothing, so the listeners hear nothing either.
        EXPECT_EQ(f.listener.codes.size(), c.added ? 1u : 0u);
        if (c.added) {
            EXPECT_EQ(f.Texts(), std::vector<std::u16string>{u"Other: hi"});
        }
    }
}

TEST(LobbyBasicChatHandler, InformationLinesStayLocal)
{
    ChatFixture f;
    f.lobby.HandleInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatTeam, u"System", u"dropped"));
    f.lobby.HandleInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatGame, u"System", u"joined"));
    EXPECT_TRUE(f.lobby.sent.empty());
    EXPECT_EQ(f.Texts(), std::vector<std::u16string>{u"System: joined"});
    EXPECT_EQ(f.chat->GetLines().front().kind, 2);

    // The listeners get the handler's own list each time.
    f.lobby.HandleInputEvent(LobbyInputEvent_RequestChat(kLobbyChatRoom));
    f.lobby.HandleInputEvent(LobbyInputEvent_RequestChat(kLobbyChatGame));
    // Four events gave two announcements: the game line and the request for the game channel. The
    // team line and the room request gave none.
    ASSERT_EQ(f.lists.size(), 2u);
    EXPECT_EQ(f.lists[0], f.lists[1]);
    EXPECT_EQ(f.lists[0], &f.chat->GetLines());
}

TEST(LobbyBasicChatHandler, EnteringOrLeavingAGameEmptiesTheList)
{
    const LobbyGameDescription game;
    // Kept by pointer to the base, since the events are of different types and copying them into a
    // list of the base would cut them down.
    std::vector<std::unique_ptr<LobbyInputEvent>> events;
    events.push_back(std::make_unique<LobbyInputEvent_JoinGame>(game, nullptr, 0));
    events.push_back(std::make_unique<LobbyInputEvent_HostGame>(u"h", u"g", u"", 2));
    events.push_back(std::make_unique<LobbyInputEvent_QuitGame>());
    events.push_back(std::make_unique<LobbyInputEvent_StopGame>());
    for (const auto& event : events) {
        SCOPED_TRACE(event->GetCode());
        ChatFixture f;
        f.lobby.HandleInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatGame, u"System", u"line"));
        f.lobby.HandleInputEvent(*event);
        EXPECT_TRUE(f.chat->GetLines().empty());
        // One announcement for the line and one for the emptied list, so the listeners learn that
        // it is empty.
        EXPECT_EQ(f.listener.codes, (std::vector<int32_t>{LOE_Chat, LOE_Chat}));
    }
    ChatFixture f; // the peer's leave action is not one of them
    f.lobby.HandleInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatGame, u"System", u"line"));
    f.lobby.HandleInputEvent(LobbyInputEvent_QuitGamePeer());
    EXPECT_EQ(f.chat->GetLines().size(), 1u);
}

} // namespace
