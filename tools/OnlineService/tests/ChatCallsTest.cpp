// The chat calls on the call handler itself (no sockets): channel
// membership and its news, text only from members, whispers to online
// profiles, the mailbox kept in the store and deletable by its owner alone,
// the per-sender rate and the length bounds, and a session's end leaving
// its channels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"
#include "tools/OnlineService/ChatCalls.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace chatcalls_test {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;

class ChatCallsTest : public onlinetest::SignedInCallsTest {
protected:
    ChatCallsTest() : SignedInCallsTest("chatcalls", {"alice", "bob", "carol"}) {}
    WebReply As(size_t who, const std::string& call, Params params)
    {
        params.push_back({"sessionID", sessions[who]});
        return Call("/game/chat/" + call, params);
    }
    // The names of what the session's poll carries, joined by ",".
    std::string Heard(size_t who)
    {
        std::string names;
        for (const auto& [name, body] : Poll(who)) names += (names.empty() ? "" : ",") + name;
        return names;
    }
    // The notifications waiting in the session's poll: name and body.
    std::vector<std::pair<std::string, std::string>> Poll(size_t who)
    {
        return onlinetest::PollInProcess(*handler, sessions[who], acked[who]);
    }

    int32_t acked[3] = {0, 0, 0}; // the last notification each poll took
};

TEST_F(ChatCallsTest, MembersHearJoinsLinesAndLeavesAndASessionsEndLeavesItsChannels)
{
    struct Step {
        const char* what;
        size_t caller;
        const char* call;
        Params params;
        int32_t result;
        const char* bobHears; // bob joins channel 1 first
    };
    ASSERT_EQ(Result(As(1, "joinChannel", {{"chatroomID", "1"}})), 0);
    const Step steps[] = {
        {"unknown channel", 0, "joinChannel", {{"chatroomID", "77"}}, 1, ""},
        {"text before joining", 0, "sendText", {{"chatroomID", "1"}, {"message", "hi"}}, 1, ""},
        {"alice joins", 0, "joinChannel", {{"chatroomID", "1"}}, 0, "ChannelJoinMessage"},
        {"alice talks", 0, "sendText", {{"chatroomID", "1"}, {"message", "hi"}}, 0, "ChannelChatMessage"},
        {"a line past the bound",
         0,
         "sendText",
         {{"chatroomID", "1"}, {"message", std::string(OnlineService::kMaxChatLineBytes + 1, 'x')}},
         2,
         ""},
        {"alice whispers bob",
         0,
         "sendWhisper",
         {{"recipientName", "bob"}, {"message", "psst"}},
         0,
         "PersonalChatMessage"},
        {"a whisper to no one", 0, "sendWhisper", {{"recipientName", "nobody"}, {"message", "x"}}, 1, ""},
        {"alice leaves", 0, "leaveChannel", {{"chatroomID", "1"}}, 0, "ChannelLeaveMessage"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Result(As(step.caller, step.call, step.params)), step.result);
        EXPECT_EQ(Heard(1), step.bobHears);
    }
    // Carol's session ends: bob hears she left the channel she was in.
    ASSERT_EQ(Result(As(2, "joinChannel", {{"chatroomID", "1"}})), 0);
    EXPECT_EQ(Heard(1), "ChannelJoinMessage");
    ASSERT_EQ(Result(Call("/game/login/logout", {{"sessionID", sessions[2]}})), 0);
    EXPECT_EQ(Heard(1), "ChannelLeaveMessage");
}

// The list counts each channel's members as they stand and names the most
// a channel takes, so that the lobby shows its rooms' players and tells an
// open room from a full one.
TEST_F(ChatCallsTest, TheChannelListCountsEachChannelsMembersAndTheMostItTakes)
{
    auto listed = [&] {
        const WebReply reply = As(0, "getChatChannels", {});
        EXPECT_EQ(reply.status, 200u);
        Corvex::ChatGetChatChannelsEvent::Info list;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), static_cast<uint32_t>(reply.body.size()), true);
        EXPECT_TRUE(list.ReadJson(stream)) << reply.body;
        std::vector<std::pair<uint32_t, int32_t>> counts; // members, most
        for (const Corvex::ChatChannel& channel : list.channels)
            counts.emplace_back(channel.unsignedValue, channel.value32);
        return counts;
    };
    constexpr auto kMost = static_cast<int32_t>(OnlineService::kMaxChannelMembers);
    using Counts = std::vector<std::pair<uint32_t, int32_t>>;
    EXPECT_EQ(listed(), (Counts{{0, kMost}, {0, kMost}, {0, kMost}}));
    ASSERT_EQ(Result(As(0, "joinChannel", {{"chatroomID", "1"}})), 0);
    ASSERT_EQ(Result(As(1, "joinChannel", {{"chatroomID", "1"}})), 0);
    ASSERT_EQ(Result(As(2, "joinChannel", {{"chatroomID", "2"}})), 0);
    EXPECT_EQ(listed(), (Counts{{2, kMost}, {1, kMost}, {0, kMost}}));
    ASSERT_EQ(Result(As(1, "leaveChannel", {{"chatroomID", "1"}})), 0);
    EXPECT_EQ(listed(), (Counts{{1, kMost}, {1, kMost}, {0, kMost}}));
}

TEST_F(ChatCallsTest, EachSenderHasItsOwnRate)
{
    ASSERT_EQ(Result(As(0, "joinChannel", {{"chatroomID", "2"}})), 0);
    ASSERT_EQ(Result(As(1, "joinChannel", {{"chatroomID", "2"}})), 0);
    int refused = 0;
    for (int i = 0; i < static_cast<int>(OnlineService::kChatLineBurst) + 3; ++i) {
        refused += Result(As(0, "sendText", {{"chatroomID", "2"}, {"message", "spam"}})) == 2 ? 1 : 0;
    }
    EXPECT_GE(refused, 1);
    EXPECT_EQ(Result(As(1, "sendText", {{"chatroomID", "2"}, {"message", "mine"}})), 0);
}

TEST_F(ChatCallsTest, TheMailboxKeepsMessagesForTheAwayAndOnlyItsOwnerDeletesThem)
{
    // Bob is away: no notice queued for him, the message waits in the store.
    ASSERT_EQ(Result(Call("/game/login/logout", {{"sessionID", sessions[1]}})), 0);
    const Params message = {
        {"recipientName", "bob"}, {"subject", "s"}, {"body", "b"}, {"itemIDs", "[]"}, {"itemCharges", "[]"}};
    EXPECT_EQ(Result(As(0, "sendOfflineMessage", message)), 0);
    Params withItems = message;
    withItems[3].second = "[5]";
    EXPECT_EQ(Result(As(0, "sendOfflineMessage", withItems)), 2);
    EXPECT_EQ(handler->Waiting().CountFor(profiles[1]), 0u);
    std::vector<OnlineService::OfflineMessageRow> rows;
    std::string reason;
    ASSERT_TRUE(store.ListOfflineMessages(profiles[1], rows, reason));
    ASSERT_EQ(rows.size(), 1u);

    sessions[1] = SignIn("bob");
    const WebReply mailbox = As(1, "getOfflineMessages", {});
    EXPECT_EQ(Result(mailbox), 0);
    EXPECT_NE(mailbox.body.find("\"s\""), std::string::npos);
    // Alice may not delete bob's message; bob may, once.
    const Params id = {{"messageID", std::to_string(rows[0].id)}};
    EXPECT_EQ(Result(As(0, "deleteOfflineMessage", id)), 1);
    EXPECT_EQ(Result(As(1, "deleteOfflineMessage", id)), 0);
    EXPECT_EQ(Result(As(1, "deleteOfflineMessage", id)), 1);
    // A call naming another profile is refused outright.
    EXPECT_EQ(Result(As(0, "getOfflineMessages", {{"profileID", std::to_string(profiles[1])}})), -403);
}

} // namespace
} // namespace chatcalls_test
