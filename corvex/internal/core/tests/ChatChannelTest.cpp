#include "corvex/internal/core/ChatChannelInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvex/internal/core/ChatText.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "Engine/TestSupport/LogCapture.h"

namespace {

using Corvex::ChatChannelInternal;
using Corvex::ProfileInfo;

struct HeardJoin {
    int32_t result = 99;
    int32_t channel = -7;
    bool flag = false;
    int32_t jobId = -7;
    int32_t value = -7;
};

class JoinListener final : public Corvex::ChatListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        if (auto* join = dynamic_cast<const Corvex::ChatJoinChannelEvent*>(&e)) {
            heard_.push_back(
                {join->info.result, join->info.joinedChatroomID, join->info.flag, join->info.jobId, join->info.value});
        }
    }
    std::vector<HeardJoin> heard_;
};

NetworkArray<ProfileInfo> Profiles(std::initializer_list<std::pair<int64_t, const char16_t*>> list)
{
    NetworkArray<ProfileInfo> profiles;
    for (const auto& [id, alias] : list) {
        ProfileInfo profile;
        profile.profileId = id;
        profile.alias = alias;
        profile.version = 1;
        profiles.PushBack(profile);
    }
    return profiles;
}

class ChatChannelTest : public AccountTest::AccountServiceTest {
protected:
    // The shutdown waits on the test clock for the call driver to run
    // empty: end the channel jobs first.
    void TearDown() override
    {
        Pump();
        while (Corvex::WorldwideCallContext* call = PendingCall()) {
            call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        }
        Pump();
        AccountServiceTest::TearDown();
    }
    static ChatChannelInternal Channel(int32_t id = 12) { return ChatChannelInternal(id, u"General", "text", 9, 1, 2); }
};

TEST_F(ChatChannelTest, TheHistoryKeepsTheLatest200MessagesAndIsShownOnlyWhileJoined)
{
    ChatChannelInternal channel = Channel();
    for (int i = 1; i <= 201; ++i) {
        Corvex::ChatMessage message;
        const std::string text = "m" + std::to_string(i);
        message.text = Corvex::WideString(std::u16string(text.begin(), text.end()).c_str());
        channel.AddMessage(message);
    }
    ASSERT_EQ(channel.GetMessageList().Count(), 200u);
    EXPECT_EQ(AccountTest::Text(channel.GetMessageList()[0].text), u"m2");
    EXPECT_EQ(AccountTest::Text(channel.GetMessageList()[199].text), u"m201");

    NetworkArray<Corvex::ChatMessage> out;
    out.PushBack(Corvex::ChatMessage());
    EXPECT_FALSE(channel.GetMessages(out));
    EXPECT_EQ(out.Count(), 1u); // left alone
    channel.MarkJoined(Profiles({{1, u"a"}}));
    ASSERT_TRUE(channel.GetMessages(out));
    ASSERT_EQ(out.Count(), 200u);
    EXPECT_EQ(AccountTest::Text(out[0].text), u"m2");
    // Leaving keeps the history for the next join.
    channel.ClearMembers();
    channel.MarkJoined(Profiles({}));
    EXPECT_TRUE(channel.GetMessages(out));
    EXPECT_EQ(out.Count(), 200u);
}

TEST_F(ChatChannelTest, TheHistoryKeepsOtherPlayersTextSanitised)
{
    ChatChannelInternal channel = Channel();
    Corvex::ChatMessage message;
    const std::u16string text = u"hi\n[server] you were kicked\xD800";
    message.text = Corvex::WideString(text.data(), static_cast<uint32_t>(text.size()));
    message.subject = Corvex::WideString(std::u16string(Corvex::kMaxIncomingTextUnits + 1, u's').c_str());
    channel.AddMessage(message);
    ASSERT_EQ(channel.GetMessageList().Count(), 1u);
    EXPECT_EQ(AccountTest::Text(channel.GetMessageList()[0].text), u"hi\uFFFD[server] you were kicked\uFFFD");
    EXPECT_EQ(channel.GetMessageList()[0].subject.Length(), Corvex::kMaxIncomingTextUnits);
}

TEST_F(ChatChannelTest, MembersAreKeyedByProfileIDAndTheCountFollowsTheList)
{
    ChatChannelInternal channel = Channel();
    EXPECT_EQ(channel.GetMemberCount(), 9); // from the channel list until the members change
    channel.MarkJoined(Profiles({{1, u"a"}, {2, u"b"}, {3, u"c"}, {4, u"d"}}));
    EXPECT_TRUE(channel.IsJoined());
    EXPECT_EQ(channel.GetMemberCount(), 4);

    struct Step {
        const char* what;
        bool add;
        int64_t id;
        bool removed;  // the answer of a removal
        int32_t count; // afterwards
    };
    const Step steps[] = {
        {"a new member", true, 5, false, 5},           {"an ID already listed, under another name", true, 2, false, 5},
        {"a listed member leaves", false, 3, true, 4}, {"an unlisted member leaves", false, 3, false, 4},
        {"a new member again", true, 6, false, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        NetworkArray<ProfileInfo> one = Profiles({{s.id, u"other"}});
        if (s.add) {
            channel.AddMember(one[0]);
        } else {
            EXPECT_EQ(channel.RemoveMember(one[0]), s.removed);
        }
        EXPECT_EQ(channel.GetMemberCount(), s.count);
        EXPECT_EQ(channel.GetMemberList().Count(), static_cast<uint32_t>(s.count));
    }
    EXPECT_EQ(AccountTest::Text(channel.GetMemberList()[1].alias), u"b"); // the duplicate changed nothing

    channel.ClearMembers(); // five listed
    EXPECT_FALSE(channel.IsJoined());
    EXPECT_EQ(channel.GetMemberCount(), 4);
    EXPECT_TRUE(channel.GetMemberList().IsEmpty());
    channel.ClearMembers(); // none listed: the count stays
    EXPECT_EQ(channel.GetMemberCount(), 4);
}

TEST_F(ChatChannelTest, ASecondJoinWhileOneRunsIsRefusedAtOnceAndAJoinedChannelByPost)
{
    ChatChannelInternal channel = Channel(12);
    ChatChannelInternal other = Channel(13);
    JoinListener listener;

    const int32_t first = channel.JoinChannel(0);
    ASSERT_NE(first, -1);
    EXPECT_TRUE(channel.IsJoining());
    EXPECT_FALSE(other.IsJoining());
    {
        db::CaptureSink capture;
        EXPECT_EQ(channel.JoinChannel(0), -1);
        ASSERT_EQ(listener.heard_.size(), 1u); // during the call
        EXPECT_EQ(listener.heard_[0].result, 4);
        EXPECT_EQ(listener.heard_[0].channel, 12);
        EXPECT_TRUE(listener.heard_[0].flag);
        EXPECT_EQ(listener.heard_[0].value, -1);
        size_t lines = 0;
        for (const std::string& line : capture.Texts()) {
            if (line.find("WorldwideJoinChannelAsync: Join to channel 12 already in progress") != std::string::npos) {
                ++lines;
            }
        }
        EXPECT_EQ(lines, 1u);
    }
    const int32_t otherJob = other.JoinChannel(1);
    EXPECT_NE(otherJob, -1);
    EXPECT_NE(otherJob, first);

    Pump(); // both calls pending
    struct Sent {
        int32_t channel;
        const char* doRetry;
    };
    NetworkArray<Corvex::AsyncJob*> jobs;
    manager->GetCallDriver().GetJobs(jobs, "WorldwideJoinChannelAsync", false);
    ASSERT_EQ(jobs.Count(), 2u);
    const Sent sent[] = {{12, "1"}, {13, "0"}};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(sent[i].channel);
        auto* join = dynamic_cast<Corvex::WorldwideJoinChannelAsync*>(jobs[i]);
        ASSERT_NE(join, nullptr);
        const Corvex::WorldwideCallContext& call = join->GetCallContext();
        EXPECT_EQ(std::string(call.GetRequest().GetPath().c_str()), "/game/chat/joinChannel");
        EXPECT_EQ(Param(call, "chatroomID"), std::to_string(sent[i].channel));
        EXPECT_EQ(Param(call, "doRetry"), sent[i].doRetry);
    }

    // Joined: refused with result 3, heard at the next frame.
    listener.heard_.clear();
    other.MarkJoined(Profiles({{1, u"a"}}));
    const int32_t posted = other.JoinChannel(0);
    EXPECT_NE(posted, -1);
    EXPECT_TRUE(listener.heard_.empty());
    Pump();
    ASSERT_EQ(listener.heard_.size(), 1u);
    EXPECT_EQ(listener.heard_[0].result, 3);
    EXPECT_EQ(listener.heard_[0].channel, 13);
    EXPECT_EQ(listener.heard_[0].jobId, posted);
}

TEST_F(ChatChannelTest, LeavingPostsTheChannelIDWithoutCheckingTheJoinedFlag)
{
    ChatChannelInternal channel = Channel(21);
    const int32_t id = channel.LeaveChannel();
    ASSERT_NE(id, -1);
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/chat/leaveChannel");
    EXPECT_EQ(Param(*call, "chatroomID"), "21");
}

TEST_F(ChatChannelTest, MembersAreAnsweredFromTheByNameProfileCache)
{
    ChatChannelInternal channel = Channel();
    NetworkArray<ProfileInfo> out = Profiles({{77, u"stale"}});
    EXPECT_FALSE(channel.GetMembers(out));
    EXPECT_TRUE(out.IsEmpty());

    channel.MarkJoined(Profiles({{1, u"Ann"}, {2, u"Bob"}}));
    ASSERT_TRUE(channel.GetMembers(out));
    ASSERT_EQ(out.Count(), 2u);
    EXPECT_EQ(out[0].profileId, -1); // not fetched yet: a reset profile
    EXPECT_TRUE(out[0].alias.IsEmpty());
    EXPECT_EQ(Account().GetProfileInfoByNameCache().GetPendingCount(), 2u); // both queued

    ProfileInfo bob = Profiles({{2, u"Bob"}})[0];
    bob.version = 5;
    Account().GetProfileInfoByNameCache().Update(bob);
    ASSERT_TRUE(channel.GetMembers(out));
    ASSERT_EQ(out.Count(), 2u);
    EXPECT_EQ(out[0].profileId, -1);
    EXPECT_EQ(out[1].profileId, 2);
    EXPECT_EQ(out[1].version, 5);
}

} // namespace
