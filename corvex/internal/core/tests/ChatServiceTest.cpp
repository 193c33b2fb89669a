// The chat service against a scripted call sender: the channel list's
// merge (and a failed list that must leave it alone), the join and leave
// refusals and outcomes, channel text, lines and whispers from other
// players, and the offline mailbox with its refused delete.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvex/internal/core/ChatText.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideChatService.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"
#include "corvex/internal/core/tests/ScriptedCallSender.h"

namespace ChatServiceCases {

using CallSenderTest::Answer;
using Corvex::ProfileInfo;
using Corvex::WideString;

constexpr int64_t kLocal = 7;
// An ID past 32 bits: the mailbox must keep all 64.
constexpr int64_t kBigMessageID = (int64_t{1} << 40) + 5;

struct Heard {
    int32_t code = -1;
    int32_t result = -99;
    int32_t requestID = -99;
    int32_t chatroomID = -99;
    std::u16string text;
};

class ChatEvents final : public Corvex::ChatListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        Heard heard;
        heard.code = e.GetCode();
        if (auto* join = dynamic_cast<const Corvex::ChatJoinChannelEvent*>(&e)) {
            heard.result = join->info.result;
            heard.requestID = join->info.jobId;
            heard.chatroomID = join->info.joinedChatroomID;
        }
        if (auto* leave = dynamic_cast<const Corvex::ChatLeaveChannelEvent*>(&e)) {
            heard.result = leave->info.result;
            heard.chatroomID = leave->info.chatroomID;
        }
        if (auto* list = dynamic_cast<const Corvex::ChatGetChatChannelsEvent*>(&e)) heard.result = list->info.result;
        if (auto* line = dynamic_cast<const Corvex::ChatReceiveChatEvent*>(&e)) {
            heard.chatroomID = line->message.chatroomID;
            heard.text.assign(line->message.text.c_str(), line->message.text.Length());
        }
        if (auto* whisper = dynamic_cast<const Corvex::ChatReceiveWhisperNotifyEvent*>(&e)) {
            heard.chatroomID = whisper->message.chatroomID;
            heard.text.assign(whisper->message.text.c_str(), whisper->message.text.Length());
        }
        if (auto* deleted = dynamic_cast<const Corvex::ChatDeleteOfflineMessageEvent*>(&e)) {
            heard.result = deleted->info.result;
            heard.requestID = deleted->info.jobId;
        }
        if (auto* left = dynamic_cast<const Corvex::ChatUserLeftChannelNotifyEvent*>(&e)) {
            heard.chatroomID = left->record.chatroomID;
        }
        heard_.push_back(heard);
    }
    std::vector<Heard> heard_;
};

ProfileInfo ChatProfile(int64_t id, const char16_t* alias)
{
    ProfileInfo profile;
    profile.profileId = id;
    profile.alias = alias;
    profile.version = 1;
    return profile;
}

std::string ChatText(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// "[result,[[id,name,0,"",count]...],listValue]".
std::string ListReply(int32_t result, const std::vector<std::pair<int32_t, int32_t>>& channels, int32_t listValue)
{
    std::string out = "[" + std::to_string(result) + ",[";
    for (size_t i = 0; i < channels.size(); ++i) {
        if (i != 0) out += ",";
        out += "[" + std::to_string(channels[i].first) + ",\"c" + std::to_string(channels[i].first) + "\",0,\"\"," +
               std::to_string(channels[i].second) + "]";
    }
    return out + "]," + std::to_string(listValue) + "]";
}

std::string JoinReply(int32_t result, int32_t joined, const std::vector<ProfileInfo>& members)
{
    Corvex::JsonStream::WriteStream stream;
    bool outer = true;
    stream.BeginArray(outer);
    stream.WriteInt32(result);
    stream.WriteInt32(joined);
    stream.WriteBool(false);
    NetworkArray<ProfileInfo> list;
    for (const ProfileInfo& member : members) list.PushBack(member);
    stream.WriteProfileInfoArray(true, list);
    stream.EndArray(outer);
    return ChatText(stream);
}

class ChatServiceTest : public CallSenderTest::ScriptedCallSenderTest {
protected:
    void SetUp() override
    {
        ScriptedCallSenderTest::SetUp();
        Corvex::LocalProfileInfo local;
        local.profile = ChatProfile(kLocal, u"Hale");
        manager->GetAccountService().OnLoginResult(0);
        manager->GetAccountService().OnSelectProfile(0, local);
    }
    void TearDown() override
    {
        Pump(6);
        ScriptedCallSenderTest::TearDown();
    }
    Corvex::WorldwideChatService& Chat() { return manager->GetChatService(); }

    // Fetches a list answered with `reply` (the cache's fetch runs on the
    // cache driver, its call goes through the scripted sender).
    void FetchList(const std::string& reply)
    {
        Sender().answers["/game/chat/getChatChannels"] = Answer{200, false, reply, 0};
        clock.Advance(5000); // past the cache's least time between fetches
        Chat().GetChannelCache().RequestEntry(0);
        Pump(4);
    }
    std::vector<int32_t> ChannelIDs()
    {
        NetworkArray<Corvex::ChatChannel> channels;
        Chat().GetChatChannels(channels);
        std::vector<int32_t> ids;
        for (const Corvex::ChatChannel& channel : channels) ids.push_back(channel.channelId);
        return ids;
    }
    void Join(int32_t id, const std::vector<ProfileInfo>& members)
    {
        Sender().answers["/game/chat/joinChannel"] = Answer{200, false, JoinReply(0, id, members), 0};
        ASSERT_NE(Chat().JoinChannel(id, 0), -1);
        Pump(3);
        ASSERT_TRUE(Chat().FindChannel(id)->IsJoined());
    }
    const CallSenderTest::SentCall* SentTo(const std::string& path)
    {
        for (const CallSenderTest::SentCall& call : Sender().sent) {
            if (call.path == path) return &call;
        }
        return nullptr;
    }
    static std::string Param(const CallSenderTest::SentCall& call, const std::string& name)
    {
        for (const auto& [key, value] : call.params) {
            if (key == name) return value;
        }
        return "<absent>";
    }
    Corvex::OfflineMessage Mail(int64_t id, const char16_t* body)
    {
        Corvex::OfflineMessage message;
        message.offlineMessageID = id;
        message.recipientID = kLocal;
        message.sender = ChatProfile(30, u"Ann");
        message.subject = u"hello";
        message.body = body;
        return message;
    }

    Corvex::TestClock clock;
};

TEST_F(ChatServiceTest, AFetchedListMergesIntoTheKnownChannelsAndAFailedOneLeavesThemAlone)
{
    FetchList(ListReply(0, {{7, 1}, {9, 1}}, 4));
    ASSERT_EQ(ChannelIDs(), (std::vector<int32_t>{7, 9}));
    Join(9, {ChatProfile(kLocal, u"Hale"), ChatProfile(30, u"Ann")});
    Join(7, {ChatProfile(kLocal, u"Hale")});

    struct Case {
        const char* what;
        std::string reply;
        std::vector<int32_t> ids;
        bool sevenJoined;
    };
    const Case cases[] = {
        // A failed list, empty or not, must not drop the joined channels.
        {"failure with no channels", ListReply(1, {}, 0), {7, 9}, true},
        {"failure naming other channels", ListReply(1, {{3, 1}}, 0), {7, 9}, true},
        // 9 vanishes without a leave, 7 keeps its place and members, 5 is new.
        {"success", ListReply(0, {{5, 2}, {7, 6}, {5, 8}}, 4), {7, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatEvents events;
        FetchList(c.reply);
        EXPECT_EQ(ChannelIDs(), c.ids);
        ASSERT_NE(Chat().FindChannel(7), nullptr);
        EXPECT_EQ(Chat().FindChannel(7)->IsJoined(), c.sevenJoined);
        EXPECT_EQ(Chat().FindChannel(7)->GetMemberList().Count(), 1u);
        ASSERT_EQ(events.heard_.size(), 1u); // the list's event either way
        EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::ChatGetChatChannelsEvent);
    }
    EXPECT_EQ(Chat().FindChannel(5)->GetMemberCount(), 2); // the first of a repeated ID
    EXPECT_EQ(SentTo("/game/chat/leaveChannel"), nullptr);
}

TEST_F(ChatServiceTest, JoinsAreRefusedForUnknownJoinedAndJoiningChannelsAndFailuresReadAsOne)
{
    FetchList(ListReply(0, {{7, 1}, {9, 1}}, 0));
    Join(9, {ChatProfile(kLocal, u"Hale")});
    struct Case {
        const char* what;
        int32_t channel;
        int32_t result;
        bool atOnce; // dispatched inside the call, -1 returned
    };
    Sender().answers["/game/chat/joinChannel"] = Answer{200, false, JoinReply(0, 7, {}), 5};
    const int32_t running = Chat().JoinChannel(7, 0);
    ASSERT_NE(running, -1);
    const Case cases[] = {
        {"unknown", 42, 1, false},
        {"joined already", 9, 3, false},
        {"join running", 7, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatEvents events;
        const int32_t id = Chat().JoinChannel(c.channel, 0);
        if (c.atOnce) {
            EXPECT_EQ(id, -1);
            ASSERT_EQ(events.heard_.size(), 1u);
        } else {
            EXPECT_NE(id, -1);
            EXPECT_TRUE(events.heard_.empty());
            Pump();
            ASSERT_FALSE(events.heard_.empty());
        }
        EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::ChatJoinChannelEvent);
        EXPECT_EQ(events.heard_[0].result, c.result);
    }
    Pump(8);
    EXPECT_TRUE(Chat().FindChannel(7)->IsJoined());

    // A join the server refused with its own code reaches the game as 1.
    FetchList(ListReply(0, {{7, 1}, {9, 1}, {11, 1}}, 0));
    Sender().answers["/game/chat/joinChannel"] = Answer{200, false, JoinReply(2, 11, {}), 0};
    ChatEvents events;
    Chat().JoinChannel(11, 0);
    Pump(3);
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].result, 1);
    EXPECT_EQ(events.heard_[0].chatroomID, -1);
    EXPECT_FALSE(Chat().FindChannel(11)->IsJoined());
}

TEST_F(ChatServiceTest, LeavingEndsMembershipWhateverTheAnswerAndDeselectionLeavesEveryJoinedChannel)
{
    FetchList(ListReply(0, {{7, 1}, {9, 1}, {11, 1}}, 0));
    Join(7, {ChatProfile(kLocal, u"Hale"), ChatProfile(30, u"Ann"), ChatProfile(31, u"Bo")});
    Join(9, {ChatProfile(kLocal, u"Hale")});

    Sender().answers["/game/chat/leaveChannel"] = Answer{500, false, "", 0};
    ChatEvents events;
    Chat().LeaveChannel(7);
    Pump(3);
    EXPECT_FALSE(Chat().FindChannel(7)->IsJoined());
    EXPECT_EQ(Chat().FindChannel(7)->GetMemberCount(), 2);
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::ChatLeaveChannelEvent);
    EXPECT_EQ(events.heard_[0].result, -1);

    events.heard_.clear();
    Chat().LeaveAllChannels(ChatProfile(kLocal, u"Hale"));
    ASSERT_EQ(events.heard_.size(), 1u); // at once, for the one joined channel
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::ChatUserLeftChannelNotifyEvent);
    EXPECT_EQ(events.heard_[0].chatroomID, 9);
    Pump(3);
    EXPECT_FALSE(Chat().FindChannel(9)->IsJoined());
}

TEST_F(ChatServiceTest, ChannelTextIsTrimmedAndAnEmptyLineSendsNothing)
{
    Chat().SendText(7, u"   ");
    Chat().SendText(7, u"  hi  ");
    Pump(3);
    ASSERT_EQ(Sender().sent.size(), 1u);
    EXPECT_EQ(Sender().sent[0].path, "/game/chat/sendText");
    EXPECT_EQ(Sender().ParamsOf(0), "message=hi&subject=&chatroomID=7");
}

TEST_F(ChatServiceTest, LinesAndWhispersFromOthersAreBoundedAndCleanedBeforeAnyoneSeesThem)
{
    FetchList(ListReply(0, {{7, 1}}, 0));
    Join(7, {ChatProfile(kLocal, u"Hale"), ChatProfile(30, u"Ann")});
    const std::u16string control = u"a\u0007b\xD800";
    const std::u16string cleaned = u"a\uFFFDb\uFFFD";
    const std::u16string longText(Corvex::kMaxIncomingTextUnits + 40, u'x');

    for (const std::u16string& text : {control, longText}) {
        ChatEvents events;
        Corvex::ChatMessage line;
        line.sender = ChatProfile(30, u"Ann");
        line.text = WideString(text.c_str(), static_cast<uint32_t>(text.size()));
        line.chatroomID = 7;
        Chat().OnChannelChatMessage(line);
        line.chatroomID = 99; // a whisper arrives with a channel the service drops
        Chat().OnPersonalChatMessage(line);
        ASSERT_EQ(events.heard_.size(), 2u);
        const std::u16string expected = text == control ? cleaned : longText.substr(0, Corvex::kMaxIncomingTextUnits);
        EXPECT_EQ(events.heard_[0].text, expected);
        EXPECT_EQ(events.heard_[0].chatroomID, 7);
        EXPECT_EQ(events.heard_[1].text, expected);
        EXPECT_EQ(events.heard_[1].chatroomID, -1);
    }
    NetworkArray<Corvex::ChatMessage> history;
    ASSERT_TRUE(Chat().GetChannelMessages(7, history));
    ASSERT_EQ(history.Count(), 2u);
    EXPECT_EQ(std::u16string(history[0].text.c_str(), history[0].text.Length()), cleaned);
}

TEST_F(ChatServiceTest, TheMailboxKeepsFullIdsAndARefusedDeleteLeavesTheMessage)
{
    // An arrival makes the mailbox valid without a fetch.
    Chat().OnOfflineMessageReceived(Mail(kBigMessageID, u"first"));
    Chat().OnOfflineMessageReceived(Mail(12, u"second"));
    Chat().OnOfflineMessageReceived(Mail(kBigMessageID, u"again")); // replaces, moves to the end
    NetworkArray<Corvex::OfflineMessage> mail;
    ASSERT_TRUE(Chat().GetOfflineMessages(mail));
    ASSERT_EQ(mail.Count(), 2u);
    EXPECT_EQ(mail[0].offlineMessageID, 12);
    EXPECT_EQ(mail[1].offlineMessageID, kBigMessageID);
    EXPECT_EQ(std::u16string(mail[1].body.c_str(), mail[1].body.Length()), u"again");

    struct Case {
        const char* what;
        Answer answer;
        int32_t result;
        bool kept;
    };
    const Case cases[] = {
        {"refused", Answer{200, false, "[2]", 0}, 2, true},
        {"no answer", Answer{503, false, "", 0}, -1, true},
        {"taken", Answer{200, false, "[0]", 0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sender().answers["/game/chat/deleteOfflineMessage"] = c.answer;
        ChatEvents events;
        const int32_t id = Chat().DeleteOfflineMessage(kBigMessageID);
        ASSERT_NE(id, -1);
        EXPECT_EQ(Chat().DeleteOfflineMessage(kBigMessageID), -1); // one delete at a time
        Pump(3);
        ASSERT_EQ(events.heard_.size(), 1u);
        EXPECT_EQ(events.heard_[0].result, c.result);
        EXPECT_EQ(events.heard_[0].requestID, id);
        Corvex::OfflineMessage held;
        EXPECT_TRUE(Chat().GetOfflineMessage(kBigMessageID, held));
        EXPECT_EQ(held.offlineMessageID, c.kept ? kBigMessageID : -1);
        const CallSenderTest::SentCall* sent = SentTo("/game/chat/deleteOfflineMessage");
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(Param(*sent, "messageID"), std::to_string(kBigMessageID));
    }
}

TEST_F(ChatServiceTest, AnOfflineMessageSendsItsItemsWholeIdsAndNoRecipientIdForANamedRecipient)
{
    NetworkArray<Corvex::ItemAttachment> items;
    items.PushBack(Corvex::ItemAttachment{(int64_t{1} << 32) + 2, 3});
    Sender().answers["/game/chat/sendOfflineMessage"] = Answer{200, false, "[1,null,0]", 0};
    EXPECT_NE(Chat().SendOfflineMessageByName(u"Ann", u"s", u"b", &items), -1);
    Pump(3);
    ASSERT_EQ(Sender().sent.size(), 1u);
    EXPECT_EQ(Sender().ParamsOf(0), "recipientName=Ann&subject=s&body=b&itemIDs=[4294967298]&itemCharges=[3]");
}

TEST_F(ChatServiceTest, AnIgnoredPlayersLinesAndWhispersAreDropped)
{
    FetchList(ListReply(0, {{7, 1}}, 0));
    Join(7, {ChatProfile(kLocal, u"Hale"), ChatProfile(30, u"Ann")});
    Corvex::WorldwideRelationshipService::RelationshipLists lists;
    Corvex::RelationshipInfo ignored;
    ignored.ownerProfileID = kLocal;
    ignored.profile = ChatProfile(30, u"Ann");
    ignored.type = 1; // ignored
    lists[1].PushBack(ignored);
    manager->GetRelationshipService().StoreRelationshipLists(kLocal, lists);

    ChatEvents events;
    Corvex::ChatMessage line;
    line.sender = ChatProfile(30, u"Ann");
    line.text = u"noise";
    line.chatroomID = 7;
    Chat().OnChannelChatMessage(line);
    Chat().OnPersonalChatMessage(line);
    EXPECT_TRUE(events.heard_.empty());
    NetworkArray<Corvex::ChatMessage> history;
    ASSERT_TRUE(Chat().GetChannelMessages(7, history));
    EXPECT_TRUE(history.IsEmpty());
}

TEST_F(ChatServiceTest, AFetchedMailboxIsPostedOnceAndAFailedFetchLeavesItAsItWas)
{
    NetworkArray<Corvex::OfflineMessage> mail;
    EXPECT_FALSE(Chat().GetOfflineMessages(mail)); // never fetched: the fetch starts
    const std::string reply = "[0,[],[[" + std::to_string(kLocal) + ",[[" + std::to_string(kBigMessageID) + "," +
                              std::to_string(kLocal) + ",null,\"\",\"hello\",\"a\\u0007b\",5,null]]]],[],[],[]]";
    Sender().answers["/game/chat/getOfflineMessages"] = Answer{200, false, reply, 0};
    {
        ChatEvents events;
        Pump(4);
        ASSERT_EQ(events.heard_.size(), 1u);
        EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::ChatGetOfflineMessagesEvent);
    }
    ASSERT_TRUE(Chat().GetOfflineMessages(mail));
    ASSERT_EQ(mail.Count(), 1u);
    EXPECT_EQ(mail[0].offlineMessageID, kBigMessageID);
    EXPECT_EQ(std::u16string(mail[0].body.c_str(), mail[0].body.Length()), u"a\uFFFDb"); // another player's text

    // A later fetch whose reply reports a failure keeps the mailbox.
    Sender().answers["/game/chat/getOfflineMessages"] = Answer{200, false, "[1,[],[],[],[],[]]", 0};
    ChatEvents events;
    clock.Advance(3'000'001'000);
    Chat().GetOfflineMessages(mail);
    Pump(4);
    EXPECT_TRUE(events.heard_.empty());
    ASSERT_TRUE(Chat().GetOfflineMessages(mail));
    EXPECT_EQ(mail.Count(), 1u);
}

TEST_F(ChatServiceTest, MemberNewsKeepsOneRecordPerProfileAndIgnoresLeavesOfStrangers)
{
    FetchList(ListReply(0, {{7, 1}}, 0));
    Join(7, {ChatProfile(kLocal, u"Hale")});
    struct Step {
        const char* what;
        bool joins;
        int64_t profile;
        int32_t channel;
        bool heard; // the member event
        uint32_t members;
    };
    const Step steps[] = {
        {"a new member", true, 30, 7, true, 2},
        {"the same member again", true, 30, 7, true, 2},
        {"a join in an unknown channel", true, 31, 99, false, 2},
        {"a stranger leaves", false, 31, 7, false, 2},
        {"the member leaves", false, 30, 7, true, 1},
        {"it leaves again", false, 30, 7, false, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ChatEvents events;
        if (step.joins) {
            Chat().OnUserJoinedChannel(ChatProfile(step.profile, u"Ann"), step.channel);
        } else {
            Chat().OnUserLeftChannel(ChatProfile(step.profile, u"Ann"), step.channel);
        }
        EXPECT_EQ(events.heard_.size(), step.heard ? 1u : 0u);
        EXPECT_EQ(Chat().FindChannel(7)->GetMemberList().Count(), step.members);
        EXPECT_EQ(Chat().FindChannel(7)->GetMemberCount(), static_cast<int32_t>(step.members));
    }
}

} // namespace ChatServiceCases
