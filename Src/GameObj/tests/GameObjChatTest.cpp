// The game's chat: who reads which line, notification while observers come
// and go, sending to the peers and recording.
#include "Src/GameObj/GameObjChat.h"

#include <gtest/gtest.h>

#include "Mods/ModApi/tests/NullGameRules.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameSetup/GameInfoOnline.h"

namespace {

// Allies are the players of one team of the chat test's world.
class ChatTeamRules final : public NullGameRules {
public:
    // The world is held by reference and teams are looked up at each call, so a player added after
    // the rules were made still counts.
    explicit ChatTeamRules(const World& world) : m_world(world) {}
    bool AreAllies(int32_t other, int32_t player) override
    {
        // Both ids must resolve to a player of the world. Id 0 or an unknown id gives null, and
        // the answer is then false instead of a read through a null pointer.
        const Player* a = m_world.GetPlayerFromID(other);
        const Player* b = m_world.GetPlayerFromID(player);
        return a && b && a->GetTeam() == b->GetTeam();
    }

private:
    const World& m_world;
};

// One notification as the observer got it. The message is copied, so it can be checked after the
// chat that sent it is gone.
struct ChatLine {
    GameObjChat::Message message;
    bool visible = false;
};

class ChatLineLog final : public GameObjChat::Observer {
public:
    void OnChatMessage(const GameObjChat::Message& message, bool visible) override
    {
        // The line is stored before the hook runs, so a log that removes itself in its hook still
        // counts the line that triggered it.
        lines.push_back({message, visible});
        if (onMessage) onMessage();
    }
    std::vector<ChatLine> lines;
    // Left empty by most tests; set where the observer list has to change in the middle of a
    // notification.
    std::function<void()> onMessage;
};

// The online client as the chat sees it: in a match or not, what it sends.
class ChatSession final : public NetworkSessionState {
public:
    // The object registers itself as the online client for as long as it lives, and the destructor
    // takes it out again. A test that declares no session therefore does not send through one left
    // over from an earlier test.
    ChatSession() { NetworkSessionState::Register(this); }
    ~ChatSession() override { NetworkSessionState::Unregister(this); }
    bool IsSessionActive() override { return true; }
    bool IsInMatch() override { return inMatch; }
    void SendGameData(uint64_t peer, const uint8_t* bytes, size_t size) override
    {
        // Entry i of peers belongs to entry i of sent; a test that clears one must clear the
        // other. The bytes are copied, since only a pointer and a size come in.
        peers.push_back(peer);
        sent.emplace_back(bytes, bytes + size);
    }
    bool GetProfileName(uint64_t profileId, std::u16string& name) override
    {
        // Profile 77 is the one known profile. For others the name is left as it was and the call
        // reports failure.
        if (profileId != 77) return false;
        name = u"Spectre";
        return true;
    }
    bool inMatch = true;
    std::vector<uint64_t> peers;
    std::vector<std::vector<uint8_t>> sent;
};

GameObjChat::Message ChatMessage(int32_t kind, int32_t audience, int32_t sender, std::u16string text = u"hi")
{
    GameObjChat::Message m;
    // The name is one digit after P, so it works for senders 1 to 9: sender 2 becomes P2. Sender 0
    // gets an empty name.
    m.senderName = sender ? u"P" + std::u16string(1, static_cast<char16_t>(u'0' + sender)) : u"";
    m.senderId = sender;
    m.kind = kind;
    m.audience = audience;
    m.text = std::move(text);
    return m;
}

// Players 1, 2 and 4 are of team 0, players 3 and 5 of team 1; 4 and 5 are
// dead. Id 0 is nobody's: the observer.
class GameObjChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Indexed by id - 1: player 3 takes teams[2], which is team 1.
        const int32_t teams[] = {0, 0, 1, 0, 1};
        for (int32_t id = 1; id <= 5; ++id) {
            auto player = std::make_unique<Player>(id);
            player->SetName(u"P" + std::u16string(1, static_cast<char16_t>(u'0' + id)));
            player->SetTeam(teams[id - 1]);
            if (id >= 4) player->Kill();
            // The world takes ownership of the player. A failed assertion here ends SetUp, and the
            // test body is then not run.
            ASSERT_TRUE(m_world.AddPlayer(std::move(player)));
        }
    }
    // Builds a chat for the given local player id, wired to the fixture's world, rules and log.
    // Chats made one after another share m_log, so its lines stay until a test clears them.
    std::unique_ptr<GameObjChat> MakeChat(int32_t local)
    {
        auto chat = std::make_unique<GameObjChat>(u"Me", local, 0);
        chat->SetWorld(&m_world, &m_rules);
        chat->AddObserver(&m_log);
        return chat;
    }

    // Declared before m_rules, which keeps a reference to it: members are built in this order and
    // destroyed in reverse.
    World m_world;
    ChatTeamRules m_rules{m_world};
    ChatLineLog m_log;
};

TEST_F(GameObjChatTest, VisibilityFollowsTeamsDeathAndKind)
{
    using C = GameObjChat;
    struct Case {
        const char* name;
        int32_t local;
        int32_t kind;
        int32_t audience;
        int32_t sender;
        bool visible;
    };
    // Death is weighed as well as alliance. Players 2 and 4 share team 0, yet 2 cannot read 4's
    // allies line because 4 is dead and 2 is not; player 5, an enemy of 2 but dead, does read 2's
    // allies line.
    const Case cases[] = {
        {"allies line reaches a living ally", 1, C::Kind_Player, C::Audience_Allies, 2, true},
        {"allies line reaches its sender", 2, C::Kind_Player, C::Audience_Allies, 2, true},
        {"allies line hidden from a living enemy", 3, C::Kind_Player, C::Audience_Allies, 2, false},
        {"allies line shown to a dead ally", 4, C::Kind_Player, C::Audience_Allies, 2, true},
        {"allies line shown to a dead enemy", 5, C::Kind_Player, C::Audience_Allies, 2, true},
        {"allies line shown to an observer", 0, C::Kind_Player, C::Audience_Allies, 2, true},
        {"everyone line reaches an enemy", 3, C::Kind_Player, C::Audience_Everyone, 2, true},
        {"dead sender hidden from the living", 1, C::Kind_Player, C::Audience_Everyone, 4, false},
        {"dead sender's allies line hidden from a living ally", 2, C::Kind_Player, C::Audience_Allies, 4, false},
        {"dead sender read by the dead", 5, C::Kind_Player, C::Audience_Everyone, 4, true},
        {"dead sender read by an observer", 0, C::Kind_Player, C::Audience_Allies, 4, true},
        {"system notice reaches the living", 3, C::Kind_System, C::Audience_System, 0, true},
        {"system notice reaches an observer", 0, C::Kind_System, C::Audience_System, 0, true},
        {"sender without player hidden from the living", 1, C::Kind_NoPlayer, C::Audience_Everyone, 0, false},
        {"sender without player read by the dead", 4, C::Kind_NoPlayer, C::Audience_Everyone, 0, true},
        {"sender without player read by an observer", 0, C::Kind_NoPlayer, C::Audience_Everyone, 0, true},
        {"an id no world player has counts as no player", 1, C::Kind_Player, C::Audience_Everyone, 9, false},
        {"unknown audience hidden", 1, C::Kind_Player, 7, 2, false},
        {"unknown kind of a living sender hidden", 1, 5, C::Audience_Everyone, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.lines.clear();
        auto chat = MakeChat(c.local);
        chat->ShowMessage(ChatMessage(c.kind, c.audience, c.sender));
        // Observers are told of hidden lines too, with visible set to false, so one line is
        // expected in every case.
        ASSERT_EQ(m_log.lines.size(), 1u);
        EXPECT_EQ(m_log.lines[0].visible, c.visible);
    }

    // Without rules a living player is only its own ally.
    GameObjChat noRules(u"Me", 1, 0);
    // With no rules to ask, the line of player 2 is hidden from player 1 although both are of team
    // 0; player 1 still reads its own.
    noRules.SetWorld(&m_world, nullptr);
    EXPECT_FALSE(noRules.IsVisibleToLocalUser(ChatMessage(C::Kind_Player, C::Audience_Allies, 2)));
    EXPECT_TRUE(noRules.IsVisibleToLocalUser(ChatMessage(C::Kind_Player, C::Audience_Allies, 1)));
}

TEST_F(GameObjChatTest, BuildersSetKindAudienceAndCutTheText)
{
    auto chat = MakeChat(1);
    const std::u16string longText(200, u'x');
    chat->AddMessage(u"P2", 2, true, u"to allies");
    chat->AddMessage(u"P3", 3, false, longText);
    chat->AddMessage(u"Guest", 0, true, u"allies flag ignored without a player");
    chat->ShowSystemMessage(longText);
    ASSERT_EQ(m_log.lines.size(), 4u);
    // Kind and audience are written as plain numbers, so renumbering the enumerators makes this
    // fail. The third row was added with the allies flag set but expects audience 0, like the
    // second row's line to everyone. The 200 characters of longText come out as 95, while the 9
    // and 36 character texts stay whole.
    const struct {
        int32_t id, kind, audience;
        size_t length;
    } expected[] = {{2, 0, 1, 9}, {3, 0, 0, 95}, {0, 1, 0, 36}, {0, 2, 2, 95}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const GameObjChat::Message& m = m_log.lines[i].message;
        EXPECT_EQ(m.senderId, expected[i].id);
        EXPECT_EQ(m.kind, expected[i].kind);
        EXPECT_EQ(m.audience, expected[i].audience);
        EXPECT_EQ(m.text.size(), expected[i].length);
    }
    EXPECT_EQ(m_log.lines[2].message.senderName, u"Guest");
    EXPECT_EQ(m_log.lines[3].message.senderName, u"");

    // A null name counts as empty.
    EXPECT_EQ(GameObjChat(nullptr, 1, 0).GetName(), u"");
}

TEST_F(GameObjChatTest, ObserversComingAndGoingDuringNotification)
{
    auto chat = MakeChat(1);
    // MakeChat registered m_log; it is taken out so that only the logs below take part.
    chat->RemoveObserver(&m_log);
    ChatLineLog a, b, c, late;
    // a removes itself and c (before c's turn) and registers late.
    a.onMessage = [&] {
        chat->RemoveObserver(&a);
        chat->RemoveObserver(&c);
        // An observer added during a notification does not get the line under way, only those
        // after it: late has 0 lines after "one" and 1 after "two".
        chat->AddObserver(&late);
    };
    // The order of registration matters here: a has to be told before c for its hook to remove c
    // in time, and b stands right behind a to show that a's removal does not make the loop skip a
    // turn.
    chat->AddObserver(&a);
    chat->AddObserver(&b);
    chat->AddObserver(&c);
    chat->ShowSystemMessage(u"one");
    EXPECT_EQ(a.lines.size(), 1u);
    EXPECT_EQ(b.lines.size(), 1u); // a leaving does not stop the others
    EXPECT_EQ(c.lines.size(), 0u); // removed before its turn
    EXPECT_EQ(late.lines.size(), 0u);
    // a is no longer registered, so its hook does not run again and late is not added a second
    // time.
    chat->ShowSystemMessage(u"two");
    EXPECT_EQ(a.lines.size(), 1u);
    EXPECT_EQ(b.lines.size(), 2u);
    EXPECT_EQ(late.lines.size(), 1u);

    // Past the in-place snapshot: the first of 130 removes the last.
    GameObjChat crowd(u"Me", 1, 0);
    // Sized once and not grown afterwards: the chat and the hook hold the addresses of its
    // elements, which a reallocation would leave dangling.
    std::vector<ChatLineLog> many(130);
    many[0].onMessage = [&] { crowd.RemoveObserver(&many[129]); };
    for (ChatLineLog& o : many) crowd.AddObserver(&o);
    crowd.ShowSystemMessage(u"crowd");
    EXPECT_EQ(many[128].lines.size(), 1u);
    EXPECT_EQ(many[129].lines.size(), 0u);
    // 130 were added and one removed by the hook.
    EXPECT_EQ(crowd.GetObserverCount(), 129u);
}

TEST_F(GameObjChatTest, SendTrimsSendsInAMatchAndShowsLocally)
{
    // Lives through the whole test, so each case reaches an online client; inMatch decides whether
    // anything is sent.
    ChatSession session;
    auto chat = MakeChat(2);
    struct Case {
        const char* name;
        bool inMatch;
        std::u16string text;
        std::u16string sent;  // empty: nothing sent
        std::u16string shown; // empty: nothing shown
    };
    const std::u16string line200(200, u'a');
    // What is sent and what is shown are cut at different lengths. 600 characters go out as 511
    // and appear locally as 95; 200 go out whole and still appear as 95. Trimming takes blanks
    // only, so the leading tab stays.
    const Case cases[] = {
        {"blank line", true, u"    ", u"", u""},
        {"empty line", true, u"", u"", u""},
        {"blanks around", true, u"  gg wp  ", u"gg wp", u"gg wp"},
        {"other white space stays", true, u"\tgo", u"\tgo", u"\tgo"},
        {"200 characters", true, line200, line200, line200.substr(0, 95)},
        {"outside a match", false, u"local", u"", u"local"},
        {"longer than the buffer", true, std::u16string(600, u'b'), std::u16string(511, u'b'),
         std::u16string(95, u'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.inMatch = c.inMatch;
        session.sent.clear();
        session.peers.clear();
        m_log.lines.clear();
        // The result tells whether the line was shown, not whether it was sent: outside a match
        // nothing goes out and the call still returns true.
        EXPECT_EQ(chat->SendChat(true, c.text), !c.shown.empty());
        if (c.sent.empty()) {
            EXPECT_TRUE(session.sent.empty());
        } else {
            ASSERT_EQ(session.sent.size(), 1u);
            EXPECT_EQ(session.peers[0], 0u); // every peer
            // The bytes are decoded as a receiving peer would decode them, so the check covers the
            // message's encoding as well.
            const std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(session.sent[0]);
            ASSERT_NE(message, nullptr);
            // The type has to be settled before the cast below, which checks nothing itself.
            ASSERT_EQ(message->GetType(), GameMsgChat::kType);
            const auto& chatMessage = static_cast<const GameMsgChat&>(*message);
            EXPECT_EQ(chatMessage.GetSender(), 2u);
            EXPECT_TRUE(chatMessage.IsToAllies());
            EXPECT_EQ(chatMessage.GetText(), c.sent);
        }
        if (c.shown.empty()) {
            EXPECT_TRUE(m_log.lines.empty());
        } else {
            ASSERT_EQ(m_log.lines.size(), 1u);
            EXPECT_EQ(m_log.lines[0].message.text, c.shown);
            EXPECT_EQ(m_log.lines[0].message.senderName, u"Me");
            EXPECT_EQ(m_log.lines[0].message.audience, GameObjChat::Audience_Allies);
            // The sender is the local player 2, alive and its own ally, so it reads its own allies
            // line.
            EXPECT_TRUE(m_log.lines[0].visible);
        }
    }
}

TEST_F(GameObjChatTest, SendWithoutOnlineClientOnlyShows)
{
    auto chat = MakeChat(1);
    // Send takes the sender's name and id from its arguments, not from the chat's local player:
    // the chat is player 1's and the line is player 3's.
    EXPECT_TRUE(chat->Send(u"P3", 3, false, u"hello"));
    ASSERT_EQ(m_log.lines.size(), 1u);
    EXPECT_EQ(m_log.lines[0].message.senderId, 3);
}

TEST_F(GameObjChatTest, ReceivedLinesFollowTheSendingPeersPlayer)
{
    ChatSession session;
    struct Case {
        const char* name;
        int32_t local;
        int32_t resolved; // the sending peer's player, as the game found it
        uint64_t profile;
        bool allies;
        bool shown;
        std::u16string name_;
        int32_t id;
        bool visible;
    };
    // A resolved id that no world player has, such as 9, is treated like 0: the name comes from
    // the profile and the line carries sender id 0. If the profile is unknown too, the line is
    // dropped and no observer hears of it.
    const Case cases[] = {
        {"a living enemy's allies line stays hidden", 1, 3, 12, true, true, u"P3", 3, false},
        {"a living ally's allies line is read", 1, 2, 12, true, true, u"P2", 2, true},
        {"a dead player keeps its name, read by nobody living", 1, 4, 12, false, true, u"P4", 4, false},
        {"a peer without a player shows its profile name", 0, 0, 77, true, true, u"Spectre", 0, true},
        {"a peer without a player is not read by the living", 1, 0, 77, true, true, u"Spectre", 0, false},
        {"no player and no known profile: not shown", 1, 0, 12, false, false, u"", 0, false},
        {"an id with no world player falls back to the profile", 1, 9, 77, false, true, u"Spectre", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.lines.clear();
        auto chat = MakeChat(c.local);
        // True means the line went to the observers, not that the local user may read it: the
        // first case returns true with visible false.
        EXPECT_EQ(chat->AddReceivedMessage(c.resolved, c.profile, c.allies, u"line"), c.shown);
        ASSERT_EQ(m_log.lines.size(), c.shown ? 1u : 0u);
        if (!c.shown) continue;
        EXPECT_EQ(m_log.lines[0].message.senderName, c.name_);
        EXPECT_EQ(m_log.lines[0].message.senderId, c.id);
        EXPECT_EQ(m_log.lines[0].visible, c.visible);
    }
}

TEST_F(GameObjChatTest, RecorderAdapterRecordsEveryLineWhateverItsVisibility)
{
    auto chat = MakeChat(1);
    std::vector<GameObjChat::Message> recorded;
    {
        // The adapter observes the chat from its construction to the end of this block, which is
        // why the count goes from 1 to 2 and back to 1.
        GameRecorder2ChatAdapter adapter(*chat, [&recorded](const RecordedCmd& command) {
            ASSERT_EQ(command.GetType(), RecordedCmd_Chat);
            const GameObjChatMessage* message = static_cast<const RecordedChatCmd&>(command).GetMessage();
            ASSERT_NE(message, nullptr);
            // Copied, so that the comparison after the block does not depend on the command still
            // existing.
            recorded.push_back(*message);
        });
        EXPECT_EQ(chat->GetObserverCount(), 2u);
        chat->AddMessage(u"P3", 3, true, u"enemy plans"); // hidden from player 1
        chat->AddMessage(u"P2", 2, false, u"hello");
        chat->ShowSystemMessage(u"notice");
    }
    EXPECT_EQ(chat->GetObserverCount(), 1u);
    ASSERT_EQ(recorded.size(), 3u);
    ASSERT_EQ(m_log.lines.size(), 3u);
    // Proves that the first line really was hidden from player 1, so its presence among the
    // recorded ones shows that recording ignores visibility.
    EXPECT_FALSE(m_log.lines[0].visible);
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        const GameObjChat::Message& shown = m_log.lines[i].message;
        EXPECT_EQ(recorded[i].senderName, shown.senderName);
        EXPECT_EQ(recorded[i].senderId, shown.senderId);
        EXPECT_EQ(recorded[i].kind, shown.kind);
        EXPECT_EQ(recorded[i].audience, shown.audience);
        EXPECT_EQ(recorded[i].text, shown.text);
    }
}

TEST_F(GameObjChatTest, ReplayedLinesPassTheViewersVisibility)
{
    // An observer watching a replay reads the enemy's allies line that the
    // player who recorded it could not.
    auto chat = MakeChat(0);
    GameObj game{GameObj::NoStartUpSteps{}};
    // The game gets a plain pointer and the test keeps the chat. The game is declared after the
    // chat, so it is destroyed first.
    game.SetChatTarget(chat.get());
    std::vector<uint8_t> body;
    std::string error;
    // Only the command's body is written here; its type is handed over separately when the command
    // is played.
    ASSERT_TRUE(SerializeRecordedCmd(
        RecordedChatCmd(ChatMessage(GameObjChat::Kind_Player, GameObjChat::Audience_Allies, 3, u"flank")), body,
        error));
    game.PlayRecordedCommand(RecordedCmd_Chat, body);
    ASSERT_EQ(m_log.lines.size(), 1u);
    EXPECT_EQ(m_log.lines[0].message.text, u"flank");
    // Player 3 is alive and nobody's ally here, but the viewer's id 0 has no world player, so it
    // reads as an observer.
    EXPECT_TRUE(m_log.lines[0].visible);
}

} // namespace
