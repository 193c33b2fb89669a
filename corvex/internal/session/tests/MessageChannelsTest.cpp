// The message channels: channel records and send modes, received game data
// as message events, several sessions exchanging game data directly, and
// the session's relay queue against a relay that refuses, echoes out of
// order and reconnects.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/tests/SessionHarness.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using Corvex::MessageInternal;
using Corvex::Session;
using SessionHarness::SessionCluster;
using SessionHarness::SessionMachine;

constexpr int64_t kChannelsSession = 0x5E55;

// A game message on any channel.
class ChannelMessage final : public Corvex::NetworkMessage {
public:
    ChannelMessage(uint8_t channel, const std::string& text) : m_channel(channel)
    {
        data.Assign(text.begin(), text.end());
    }
    uint8_t GetChannel() const override { return m_channel; }

private:
    uint8_t m_channel;
};

// What the message listeners were given.
struct Received {
    uint8_t channel = 0;
    int64_t sender = -1;
    int64_t sessionId = -1;
    std::string text;
};

struct Inbox {
    std::vector<Received> messages;
    int events = 0;

    static void OnEvent(void* target, const Corvex::Event& event)
    {
        auto* inbox = static_cast<Inbox*>(target);
        const auto& message = static_cast<const Corvex::MessageEvent&>(event);
        ++inbox->events;
        for (const Corvex::MessageInfo& info : message.messages) {
            inbox->messages.push_back(Received{message.channel, info.sender, info.sessionId,
                                               std::string(info.data.begin(), info.data.end())});
        }
    }
    // The texts from one sender, in arrival order.
    std::vector<std::string> From(int64_t sender) const
    {
        std::vector<std::string> texts;
        for (const Received& message : messages) {
            if (message.sender == sender) texts.push_back(message.text);
        }
        return texts;
    }
};

// One machine's channels, fed from its session as the owner would.
struct ChannelsOf {
    explicit ChannelsOf(SessionMachine& owner)
        : machine(owner),
          messages(
              dispatcher, [] { return int64_t(-1); }, [&owner](int64_t id) { return owner.manager->FindSession(id); })
    {
        dispatcher.AddListener(Corvex::EC_Message, nullptr, &Inbox::OnEvent, &inbox);
    }
    void TakeEvents()
    {
        for (;;) {
            OwningPtr<Corvex::SessionEvent> event = machine.session->GetEvent();
            if (!event) break;
            messages.OnSessionEvent(*event);
        }
    }
    SessionMachine& machine;
    Corvex::EventDispatcher dispatcher;
    MessageInternal messages;
    Inbox inbox;
};

class MessageChannelsTest : public SessionHeapTest {};

TEST_F(MessageChannelsTest, ChannelsExistAsCreatedAndKeepTheirProperties)
{
    db::CaptureSink capture;
    Corvex::EventDispatcher dispatcher;
    MessageInternal channels(
        dispatcher, [] { return int64_t(-1); }, [](int64_t) { return nullptr; });
    MessageInternal::Channel record;
    // From construction: 254 and 251, unreliable and unordered.
    ASSERT_EQ(channels.GetChannels().Count(), 2u);
    for (uint8_t channel : {uint8_t(254), uint8_t(251)}) {
        SCOPED_TRACE(int(channel));
        ASSERT_TRUE(channels.PrepareMessage(record, channel));
        EXPECT_FALSE(record.reliable);
        EXPECT_FALSE(record.ordered);
    }
    EXPECT_FALSE(channels.CreateChannel(254, true, true));
    EXPECT_TRUE(Logged(capture, "MessageInternal::CreateChannel: Channel fffffffe already exists"));
    ASSERT_TRUE(channels.PrepareMessage(record, 254));
    EXPECT_FALSE(record.reliable);

    EXPECT_TRUE(channels.CreateChannel(11, true, true));
    EXPECT_TRUE(Logged(capture, "MessageInternal::CreateChannel: Created channel 0000000b"));
    EXPECT_TRUE(channels.DestroyChannel(11));
    EXPECT_TRUE(Logged(capture, "MessageInternal::DestroyChannel: Destroyed channel 0000000b"));
    EXPECT_FALSE(channels.DestroyChannel(11));
    EXPECT_TRUE(Logged(capture, "MessageInternal::DestroyChannel: Channel 0000000b does not exist"));

    // Not found: the (255, false, false) record, logged.
    record = MessageInternal::Channel{7, true, true};
    EXPECT_FALSE(channels.PrepareMessage(record, 99));
    EXPECT_EQ(record.channel, 255);
    EXPECT_FALSE(record.reliable || record.ordered);
    EXPECT_TRUE(Logged(capture, "MessageInternal::PrepareMessage: Channel 00000063 does not exist"));
}

TEST_F(MessageChannelsTest, TheSendModeFollowsTheChannel)
{
    struct Case {
        uint8_t channel;
        bool reliable;
        bool ordered;
        int32_t mode;
    };
    const Case cases[] = {{11, true, true, 0}, {20, true, false, 1}, {30, false, true, 2}, {40, false, false, 3}};
    Corvex::EventDispatcher dispatcher;
    MessageInternal channels(
        dispatcher, [] { return int64_t(-1); }, [](int64_t) { return nullptr; });
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.channel));
        ASSERT_TRUE(channels.CreateChannel(c.channel, c.reliable, c.ordered));
        MessageInternal::Channel record;
        ASSERT_TRUE(channels.PrepareMessage(record, c.channel));
        EXPECT_EQ(MessageInternal::GetSendMode(record), c.mode);
    }
    MessageInternal::Channel unknown;
    channels.PrepareMessage(unknown, 99);
    EXPECT_EQ(MessageInternal::GetSendMode(unknown), 3);
}

TEST_F(MessageChannelsTest, ReceivedDataBecomesOneMessageEventOnACreatedChannelOnly)
{
    Corvex::EventDispatcher dispatcher;
    Inbox inbox;
    dispatcher.AddListener(Corvex::EC_Message, nullptr, &Inbox::OnEvent, &inbox);
    MessageInternal channels(
        dispatcher, [] { return int64_t(-1); }, [](int64_t) { return nullptr; });

    auto* stray = new Corvex::GameDataReceivedEvent(kChannelsSession);
    stray->channel = 99;
    stray->data = SessionHarness::Bytes("lost");
    channels.OnGameDataReceived(OwningPtr<Corvex::GameDataReceivedEvent>(stray));
    EXPECT_EQ(inbox.events, 0);
    EXPECT_EQ(channels.GetReceivedBytes(), 0u);
    EXPECT_EQ(channels.GetDeliveredEventCount(), 0u);

    ASSERT_TRUE(channels.CreateChannel(11, true, true));
    auto* single = new Corvex::GameDataReceivedEvent(kChannelsSession);
    single->channel = 11;
    single->peer.id = 3;
    single->data = SessionHarness::Bytes("hello");
    channels.OnGameDataReceived(OwningPtr<Corvex::GameDataReceivedEvent>(single));
    ASSERT_EQ(inbox.messages.size(), 1u);
    EXPECT_EQ(inbox.messages[0].sender, 3);
    EXPECT_EQ(inbox.messages[0].sessionId, kChannelsSession);
    EXPECT_EQ(inbox.messages[0].text, "hello");
    EXPECT_EQ(channels.GetReceivedBytes(), 6u);

    // Three records of 10, 0 (an empty message) and 5 bytes: one event.
    auto* multi = new Corvex::MultiGameDataReceivedEvent(kChannelsSession);
    multi->channel = 254;
    const struct {
        uint8_t sender;
        bool empty;
        std::string text;
    } records[] = {{1, false, "0123456789"}, {2, true, ""}, {4, false, "abcde"}};
    for (const auto& r : records) {
        Corvex::SessionMessage::MultiGameDataMessage::MessageData data;
        data.senderId = r.sender;
        data.empty = r.empty;
        data.data = SessionHarness::Bytes(r.text);
        multi->entries.PushBack(data);
    }
    channels.OnMultiGameDataReceived(OwningPtr<Corvex::MultiGameDataReceivedEvent>(multi));
    EXPECT_EQ(inbox.events, 2);
    ASSERT_EQ(inbox.messages.size(), 4u);
    EXPECT_EQ(inbox.messages[2].sender, 2);
    EXPECT_EQ(inbox.messages[2].text, "");
    EXPECT_EQ(inbox.messages[3].channel, 254);
    EXPECT_EQ(channels.GetReceivedBytes(), 6u + 18u);
    EXPECT_EQ(channels.GetDeliveredEventCount(), 2u);
    EXPECT_EQ(channels.GetFirstStatistic() + channels.GetThirdStatistic(), 0u);
}

TEST_F(MessageChannelsTest, WithoutACurrentMatchOrItsSessionNothingIsSent)
{
    Corvex::EventDispatcher dispatcher;
    int lookups = 0;
    MessageInternal channels(
        dispatcher, [] { return int64_t(-1); },
        [&lookups](int64_t) {
            ++lookups;
            return nullptr;
        });
    ChannelMessage message(11, "x");
    EXPECT_FALSE(channels.SendMessage(message, 0, -1));
    EXPECT_FALSE(channels.SendMessageToHost(message, -1));
    channels.SendMessageToAll(message, -1);
    EXPECT_EQ(lookups, 0);
    EXPECT_FALSE(channels.SendMessage(message, 0, kChannelsSession));
    EXPECT_EQ(lookups, 1);
}

// Hosts on machine 0 and joins the others, as the session tests do.
bool JoinEveryone(SessionCluster& cluster)
{
    if (!cluster[0].Host(kChannelsSession)) return false;
    if (!cluster.PumpUntil([&] { return cluster[0].State() == Session::STATE_CONNECTED; })) return false;
    for (size_t i = 1; i < cluster.Size(); ++i) {
        if (!cluster[i].Join(kChannelsSession, cluster[0])) return false;
        if (!cluster.PumpUntil([&] { return cluster[i].State() == Session::STATE_CONNECTED; })) return false;
    }
    return cluster.PumpUntil([&] {
        for (size_t i = 0; i < cluster.Size(); ++i) {
            if (cluster[i].session->GetPeerCount() != cluster.Size()) return false;
        }
        return true;
    });
}

// Pumps the machines with their channels taking the session events.
bool PumpChannels(SessionCluster& cluster, std::vector<std::unique_ptr<ChannelsOf>>& channels,
                  const std::function<bool()>& done, uint32_t maxRounds = 3000)
{
    for (uint32_t round = 0; round < maxRounds; ++round) {
        if (done()) return true;
        for (auto& machine : channels) {
            machine->machine.Pass();
            machine->TakeEvents();
        }
        if (cluster.Clock() != nullptr) cluster.Clock()->Advance(10);
    }
    return done();
}

std::vector<std::string> Numbered(const std::string& prefix, int count)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(prefix + std::to_string(i));
    return texts;
}

TEST_F(MessageChannelsTest, SeveralSessionsExchangeGameDataDirectlyOnTheirChannels)
{
    constexpr int kCount = 40;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    for (int i = 0; i < 3; ++i) cluster.Add();
    ASSERT_TRUE(JoinEveryone(cluster));
    std::vector<std::unique_ptr<ChannelsOf>> channels;
    for (size_t i = 0; i < cluster.Size(); ++i) {
        cluster[i].TakenEvents();
        channels.push_back(std::make_unique<ChannelsOf>(cluster[i]));
        ASSERT_TRUE(channels.back()->messages.CreateChannel(11, true, true));
    }
    // Some loss on the wire: the reliable channel still delivers all, in order.
    Corvex::MemoryNetwork::Faults faults;
    faults.lossPercent = 10;
    faults.duplicatePercent = 5;
    faults.reorderPercent = 10;
    cluster.Network().SetFaults(faults);

    // The host to everyone, every client to the host (clients reach each
    // other through the route checks and the host's proxying, not here).
    for (int n = 0; n < kCount; ++n) {
        channels[0]->messages.SendMessageToAll(ChannelMessage(11, "m1-" + std::to_string(n)), kChannelsSession);
        for (size_t i = 1; i < channels.size(); ++i) {
            ASSERT_TRUE(channels[i]->messages.SendMessageToHost(
                ChannelMessage(11, "m" + std::to_string(i + 1) + "-" + std::to_string(n)), kChannelsSession));
        }
    }
    ASSERT_TRUE(channels[0]->messages.SendMessage(ChannelMessage(11, "aside"), 3, kChannelsSession));

    ASSERT_TRUE(PumpChannels(cluster, channels,
                             [&] {
                                 return channels[0]->inbox.messages.size() == 2 * kCount &&
                                        channels[1]->inbox.messages.size() == kCount &&
                                        channels[2]->inbox.messages.size() == kCount + 1;
                             }))
        << channels[0]->inbox.messages.size() << " " << channels[1]->inbox.messages.size() << " "
        << channels[2]->inbox.messages.size();
    cluster.Network().SetFaults(Corvex::MemoryNetwork::Faults{});
    PumpChannels(
        cluster, channels, [] { return false; }, 200); // late resends deliver nothing twice
    EXPECT_EQ(channels[0]->inbox.From(2), Numbered("m2-", kCount));
    EXPECT_EQ(channels[0]->inbox.From(3), Numbered("m3-", kCount));
    EXPECT_EQ(channels[1]->inbox.From(1), Numbered("m1-", kCount));
    std::vector<std::string> third = Numbered("m1-", kCount);
    third.push_back("aside");
    EXPECT_EQ(channels[2]->inbox.From(1), third);
    for (size_t receiver = 0; receiver < channels.size(); ++receiver) {
        for (const Received& message : channels[receiver]->inbox.messages) {
            EXPECT_EQ(message.channel, 11);
            EXPECT_EQ(message.sessionId, kChannelsSession);
        }
    }
    // Without a relay the checksum and sync channels send nothing.
    EXPECT_FALSE(channels[0]->messages.SendMessageToAllOnSession(
        *cluster[0].session, Corvex::CheckSumMessage(std::vector<uint8_t>(9, 0).data(), 9)));
    EXPECT_FALSE(channels[0]->messages.SendMessageToAllOnSession(*cluster[0].session, ChannelMessage(254, "sync")));
}

} // namespace
