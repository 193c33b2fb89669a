// The message channels: channel records and send modes, received game data
// as message events, several sessions exchanging game data directly, and
// the session's relay queue against a relay that refuses, echoes out of
// order and reconnects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/tests/SessionHarness.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using Corvex::MessageInternal;
using Corvex::Session;
using SessionHarness::SessionCluster;
using SessionHarness::SessionMachine;

// Any id but -1 would serve. The tests use -1 for "no session" or "no current match", so the
// shared id has to differ from it.
constexpr int64_t kChannelsSession = 0x5E55;

// What the message listeners were given.
struct ReceivedMessage {
    uint8_t channel = 0;
    int64_t sender = -1;
    int64_t sessionId = -1;
    std::string text;
};

// Counts events apart from the records in them, since one event can carry several: an event with
// three records adds 1 to events and 3 to messages. The tests use the difference to tell one
// grouped delivery from three single ones.
struct Inbox {
    std::vector<ReceivedMessage> messages;
    int events = 0;

    // A static function because AddListener takes a plain function and an untyped target, which
    // comes back here as the Inbox. The downcast of the event holds because the tests register
    // this listener for EC_Message alone.
    static void OnEvent(void* target, const Corvex::Event& event)
    {
        auto* inbox = static_cast<Inbox*>(target);
        const auto& message = static_cast<const Corvex::MessageEvent&>(event);
        ++inbox->events;
        for (const Corvex::MessageInfo& info : message.messages) {
            // The bytes are copied into a string of their own. The event is refilled for later
            // deliveries, so a pointer into info.data would not keep this message's text.
            inbox->messages.push_back(ReceivedMessage{message.channel, info.sender, info.sessionId,
                                                      std::string(info.data.begin(), info.data.end())});
        }
    }
    // The texts from one sender, in arrival order.
    std::vector<std::string> From(int64_t sender) const
    {
        std::vector<std::string> texts;
        for (const ReceivedMessage& message : messages) {
            if (message.sender == sender) texts.push_back(message.text);
        }
        return texts;
    }
};

// One machine's channels, fed from its session as the owner would.
struct ChannelsOf {
    // The current match is fixed at -1, so a send has to name its session id to get anywhere. That
    // id is looked up in the owner's manager, and the lambda keeps a reference to the owner, which
    // must outlive this object.
    explicit ChannelsOf(SessionMachine& owner)
        : machine(owner),
          messages(
              dispatcher, [] { return int64_t(-1); }, [&owner](int64_t id) { return owner.manager->FindSession(id); })
    {
        // The dispatcher now holds the address of the inbox member, so a ChannelsOf must not be
        // moved or copied once built. That is why the tests keep them behind unique_ptr, where a
        // growing vector moves the pointers and not the objects.
        dispatcher.AddListener(Corvex::EC_Message, nullptr, &Inbox::OnEvent, &inbox);
    }
    void TakeEvents()
    {
        for (;;) {
            // GetEvent hands over one event at a time and a null pointer when none is left, so one
            // call of TakeEvents empties the session's queue. Ownership ends with each turn of the
            // loop, after the channels have seen the event.
            OwningPtr<Corvex::SessionEvent> event = machine.session->GetEvent();
            if (!event) break;
            messages.OnSessionEvent(*event);
        }
    }
    SessionMachine& machine;
    // Declared before messages because members are built in this order and destroyed in reverse:
    // the MessageInternal is given a reference to the dispatcher and must not outlive it.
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
    // One record is reused for the lookups below, so each check reads what the latest
    // PrepareMessage wrote into it.
    MessageInternal::Channel record;
    // From construction: 254 and 251, unreliable and unordered.
    ASSERT_EQ(channels.GetChannels().Count(), 2u);
    for (uint8_t channel : {uint8_t(254), uint8_t(251)}) {
        SCOPED_TRACE(int(channel));
        ASSERT_TRUE(channels.PrepareMessage(record, channel));
        EXPECT_FALSE(record.reliable);
        EXPECT_FALSE(record.ordered);
    }
    // A channel that exists is refused, not updated. The lookup after this asks for 254 again and
    // must still find it unreliable, although the refused call asked for a reliable one.
    EXPECT_FALSE(channels.CreateChannel(254, true, true));
    // The log prints the id as a signed 8-bit number widened to 32 bits: 254 is -2 and shows as
    // fffffffe, while ids below 128 such as 11 show plainly as 0000000b.
    EXPECT_TRUE(Logged(capture, "MessageInternal::CreateChannel: Channel fffffffe already exists"));
    ASSERT_TRUE(channels.PrepareMessage(record, 254));
    EXPECT_FALSE(record.reliable);

    EXPECT_TRUE(channels.CreateChannel(11, true, true));
    EXPECT_TRUE(Logged(capture, "MessageInternal::CreateChannel: Created channel 0000000b"));
    EXPECT_TRUE(channels.DestroyChannel(11));
    EXPECT_TRUE(Logged(capture, "MessageInternal::DestroyChannel: Destroyed channel 0000000b"));
    // Destroying twice tells a removed channel from one that was merely reset: the second call
    // must fail and log that 11 is gone.
    EXPECT_FALSE(channels.DestroyChannel(11));
    EXPECT_TRUE(Logged(capture, "MessageInternal::DestroyChannel: Channel 0000000b does not exist"));

    // Not found: the (255, false, false) record, logged.
    record = MessageInternal::Channel{7, true, true};
    // The record was filled with 7, true, true beforehand, so the checks below prove that a failed
    // lookup overwrites its output and does not leave old values behind.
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
    // The mode is 0 for reliable and ordered, plus 1 without order and plus 2 without reliability.
    // Channel 30 is unreliable but ordered, which gives 2 + 0 = 2; channel 40 has neither, which
    // gives 2 + 1 = 3.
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
    // The result is ignored on purpose: the failed lookup still leaves the 255, false, false
    // record, and a send mode derived from that is 3, the unreliable and unordered one.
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

    // A plain new, so that the fields can be filled in first; the OwningPtr made at the call then
    // takes the event over, and the pointer must not be used after it.
    auto* stray = new Corvex::GameDataReceivedEvent(kChannelsSession);
    stray->channel = 99;
    stray->data = SessionHarness::Bytes("lost");
    // Channel 99 was never created, so the data is dropped before it reaches the listener and
    // before it is counted. Both counters must still be zero afterwards.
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
    // The count is one byte more than the text for each record: "hello" has 5 bytes and counts as
    // 6.
    EXPECT_EQ(channels.GetReceivedBytes(), 6u);

    // Three records of 10, 0 (an empty message) and 5 bytes: one event.
    auto* multi = new Corvex::MultiGameDataReceivedEvent(kChannelsSession);
    multi->channel = 254;
    // The middle record is marked empty and has no bytes. It must still arrive as a record of its
    // own, with its sender, and not vanish from the event.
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
    // One event for "hello" and one for the three records together; three separate deliveries
    // would have made this 4.
    EXPECT_EQ(inbox.events, 2);
    ASSERT_EQ(inbox.messages.size(), 4u);
    // Index 0 is still "hello", so the three records sit at 1 to 3 and index 2 is the empty one
    // from sender 2.
    EXPECT_EQ(inbox.messages[2].sender, 2);
    EXPECT_EQ(inbox.messages[2].text, "");
    EXPECT_EQ(inbox.messages[3].channel, 254);
    // The three texts hold 10 + 0 + 5 = 15 bytes, and one more for each record makes 18. The empty
    // record thus adds 1, on top of the 6 from before.
    EXPECT_EQ(channels.GetReceivedBytes(), 6u + 18u);
    EXPECT_EQ(channels.GetDeliveredEventCount(), 2u);
    EXPECT_EQ(channels.GetFirstStatistic() + channels.GetThirdStatistic(), 0u);
}

// "channel sender:text..." of a message event.
std::string DescribeMessage(const Corvex::MessageEvent& message)
{
    // An empty text still leaves its sender and colon: senders 1, 2 and 3 with "a", "" and "ccc"
    // on channel 12 give "12 1:a 2: 3:ccc". A lost empty record would therefore show up in a
    // comparison.
    std::string text = std::to_string(message.channel);
    for (const Corvex::MessageInfo& info : message.messages) {
        text.append(" ").append(std::to_string(info.sender)).append(":").append(info.data.begin(), info.data.end());
    }
    return text;
}

// Received data is dispatched in one event refilled for every delivery: a
// delivery made from inside a listener gets an event of its own, and the
// records of a longer event do not linger in a shorter one.
TEST_F(MessageChannelsTest, ARefilledMessageEventShowsOnlyItsOwnDelivery)
{
    Corvex::EventDispatcher dispatcher;
    MessageInternal channels(
        dispatcher, [] { return int64_t(-1); }, [](int64_t) { return nullptr; });
    ASSERT_TRUE(channels.CreateChannel(11, true, true));
    ASSERT_TRUE(channels.CreateChannel(12, true, true));
    auto single = [](uint8_t channel, uint8_t peer, const std::string& text) {
        auto* event = new Corvex::GameDataReceivedEvent(kChannelsSession);
        event->channel = channel;
        event->peer.id = peer;
        event->data = SessionHarness::Bytes(text);
        return OwningPtr<Corvex::GameDataReceivedEvent>(event);
    };
    // Senders are numbered from 1 in the order of the texts, and an empty text also sets the empty
    // flag, so the expected strings can be read straight from the argument list.
    auto multi = [](const std::vector<std::string>& texts) {
        auto* event = new Corvex::MultiGameDataReceivedEvent(kChannelsSession);
        event->channel = 12;
        uint8_t sender = 1;
        for (const std::string& text : texts) {
            Corvex::SessionMessage::MultiGameDataMessage::MessageData data;
            data.senderId = sender++;
            data.empty = text.empty();
            data.data = SessionHarness::Bytes(text);
            event->entries.PushBack(data);
        }
        return OwningPtr<Corvex::MultiGameDataReceivedEvent>(event);
    };
    struct Seen {
        std::vector<std::string> texts; // "channel:sender:text" per record, per event
        MessageInternal* channels = nullptr;
        // Makes the delivery to run from inside the listener. It is set for one event at a time
        // and is empty otherwise.
        std::function<OwningPtr<Corvex::GameDataReceivedEvent>()> nested;
    } seen;
    seen.channels = &channels;
    dispatcher.AddListener(
        Corvex::EC_Message, nullptr,
        [](void* target, const Corvex::Event& event) {
            auto* self = static_cast<Seen*>(target);
            const auto& message = static_cast<const Corvex::MessageEvent&>(event);
            // Taken before the nested delivery, so that it can be compared with the same event
            // afterwards. If both deliveries shared one event, the second description would show
            // the inner text.
            const std::string before = DescribeMessage(message);
            if (self->nested) {
                // The maker is moved out and the member cleared before the nested call. The
                // listener runs again inside that call, and finding the member still set it would
                // deliver again without end. The explicit nullptr is needed because a moved-from
                // std::function is not sure to be empty.
                auto nested = std::move(self->nested);
                self->nested = nullptr;
                self->channels->OnGameDataReceived(nested());
            }
            // The outer event is unchanged by the nested delivery.
            self->texts.push_back(before == DescribeMessage(message) ? before : "changed: " + DescribeMessage(message));
        },
        &seen);

    // Set just before the first delivery, whose listener call uses it up; the four deliveries
    // after that run without nesting.
    seen.nested = [&] { return single(11, 7, "inner"); };
    channels.OnGameDataReceived(single(11, 3, "outer"));
    channels.OnMultiGameDataReceived(multi({"a", "", "ccc"}));
    channels.OnMultiGameDataReceived(multi({"dd"}));
    channels.OnGameDataReceived(single(11, 4, ""));
    channels.OnMultiGameDataReceived(multi({"e", "f"}));
    // The inner text comes first because the outer listener call records its own text only after
    // the nested delivery returns. The lengths then go 1, 3, 1, 1, 2 records, so an event that
    // kept old records when shrinking, or lost some when growing again, would not match.
    const std::vector<std::string> expected = {"11 7:inner", "11 3:outer", "12 1:a 2: 3:ccc",
                                               "12 1:dd",    "11 4:",      "12 1:e 2:f"};
    EXPECT_EQ(seen.texts, expected);
    // Five deliveries made by the test and one made from inside the listener.
    EXPECT_EQ(channels.GetDeliveredEventCount(), 6u);
}

TEST_F(MessageChannelsTest, WithoutACurrentMatchOrItsSessionNothingIsSent)
{
    Corvex::EventDispatcher dispatcher;
    // Counts the session lookups, which tells a send that stopped for want of an id from one that
    // looked for a session and found none. Both return false.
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
    // This call has no result checked here, so the lookup count below is what shows that it
    // stopped early.
    channels.SendMessageToAll(message, -1);
    EXPECT_EQ(lookups, 0);
    // A real id goes one step further: the session is looked up once, the lookup gives null, and
    // the send is refused.
    EXPECT_FALSE(channels.SendMessage(message, 0, kChannelsSession));
    EXPECT_EQ(lookups, 1);
}

// Hosts on machine 0 and joins the others, as the session tests do.
bool JoinEveryone(SessionCluster& cluster)
{
    // The host must be connected before anyone can join it. The others then join one after
    // another, which fixes the peer ids the tests count on: machine 0 is peer 1, machine 1 is peer
    // 2 and so on.
    if (!cluster[0].Host(kChannelsSession)) return false;
    if (!cluster.PumpUntil([&] { return cluster[0].State() == Session::STATE_CONNECTED; })) return false;
    for (size_t i = 1; i < cluster.Size(); ++i) {
        if (!cluster[i].Join(kChannelsSession, cluster[0])) return false;
        if (!cluster.PumpUntil([&] { return cluster[i].State() == Session::STATE_CONNECTED; })) return false;
    }
    // The loop above waits for each newcomer's own state only. This last wait is for the others
    // too: it ends when every machine counts as many peers as there are machines.
    return cluster.PumpUntil([&] {
        for (size_t i = 0; i < cluster.Size(); ++i) {
            if (cluster[i].session->GetPeerCount() != cluster.Size()) return false;
        }
        return true;
    });
}

// Joins everyone and gives every machine its channels, with the reliable
// ordered channel 11.
bool JoinWithChannels(SessionCluster& cluster, std::vector<std::unique_ptr<ChannelsOf>>& channels)
{
    if (!JoinEveryone(cluster)) return false;
    for (size_t i = 0; i < cluster.Size(); ++i) {
        cluster[i].TakenEvents();
        channels.push_back(std::make_unique<ChannelsOf>(cluster[i]));
        // The channel is needed on the receiving side as well as the sending one, since data for a
        // channel that was not created is dropped on arrival.
        if (!channels.back()->messages.CreateChannel(11, true, true)) return false;
    }
    return true;
}

// Pumps the machines with their channels taking the session events.
bool PumpChannels(SessionCluster& cluster, std::vector<std::unique_ptr<ChannelsOf>>& channels,
                  const std::function<bool()>& done, uint32_t maxRounds = 3000)
{
    // The condition is tested before each round and once more after the last, so a goal reached in
    // the final round still counts. Each round lets a machine work and then empties its events,
    // which is what fills the inboxes that the conditions look at.
    for (uint32_t round = 0; round < maxRounds; ++round) {
        if (done()) return true;
        for (auto& machine : channels) {
            machine->machine.Pass();
            machine->TakeEvents();
        }
        // Time moves 10 per round, and only here, so resends and other timed work happen at the
        // same round in each run. The default 3000 rounds cover 30000 units of that clock.
        if (cluster.Clock() != nullptr) cluster.Clock()->Advance(10);
    }
    return done();
}

// NumberedTexts("m1-", 3) gives m1-0, m1-1, m1-2: the exact list a receiver must hold if nothing
// was lost, doubled or swapped.
std::vector<std::string> NumberedTexts(const std::string& prefix, int count)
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
    std::vector<std::unique_ptr<ChannelsOf>> channels;
    ASSERT_TRUE(JoinWithChannels(cluster, channels));
    // Some loss on the wire: the reliable channel still delivers all, in order.
    Corvex::MemoryNetwork::Faults faults;
    // Set after joining, so the connections are made on an undisturbed wire and the faults meet
    // game data from its first message.
    faults.lossPercent = 10;
    faults.duplicatePercent = 5;
    faults.reorderPercent = 10;
    cluster.Network().SetFaults(faults);

    // The host to everyone, every client to the host (clients reach each
    // other through the route checks and the host's proxying, not here).
    for (int n = 0; n < kCount; ++n) {
        channels[0]->messages.SendMessageToAll(ChannelMessage(11, "m1-" + std::to_string(n)), kChannelsSession);
        for (size_t i = 1; i < channels.size(); ++i) {
            // The number in the text is the sender's peer id, i + 1: machine 1 sends m2-0, m2-1
            // and so on. This lets the checks below pair each sender with its own list.
            ASSERT_TRUE(channels[i]->messages.SendMessageToHost(
                ChannelMessage(11,
                               std::string("m").append(std::to_string(i + 1)).append("-").append(std::to_string(n))),
                kChannelsSession));
        }
    }
    // Sent to peer 3 alone, which is machine 2, after the numbered messages. On an ordered channel
    // it must therefore arrive last there, and nowhere else.
    ASSERT_TRUE(channels[0]->messages.SendMessage(ChannelMessage(11, "aside"), 3, kChannelsSession));

    ASSERT_TRUE(PumpChannels(cluster, channels,
                             [&] {
                                 // The host gets 40 from each of two clients, 80 in all; machine 1
                                 // gets the host's 40; machine 2 gets 40 and the aside, 41.
                                 return channels[0]->inbox.messages.size() == 2 * kCount &&
                                        channels[1]->inbox.messages.size() == kCount &&
                                        channels[2]->inbox.messages.size() == kCount + 1;
                             }))
        << channels[0]->inbox.messages.size() << " " << channels[1]->inbox.messages.size() << " "
        << channels[2]->inbox.messages.size();
    cluster.Network().SetFaults(Corvex::MemoryNetwork::Faults{});
    // The condition is never true, so all 200 rounds are run. A message delivered a second time
    // during them would lengthen a list and fail the comparisons below.
    PumpChannels(
        cluster, channels, [] { return false; }, 200); // late resends deliver nothing twice
    EXPECT_EQ(channels[0]->inbox.From(2), NumberedTexts("m2-", kCount));
    EXPECT_EQ(channels[0]->inbox.From(3), NumberedTexts("m3-", kCount));
    EXPECT_EQ(channels[1]->inbox.From(1), NumberedTexts("m1-", kCount));
    std::vector<std::string> third = NumberedTexts("m1-", kCount);
    third.push_back("aside");
    EXPECT_EQ(channels[2]->inbox.From(1), third);
    for (size_t receiver = 0; receiver < channels.size(); ++receiver) {
        for (const ReceivedMessage& message : channels[receiver]->inbox.messages) {
            EXPECT_EQ(message.channel, 11);
            EXPECT_EQ(message.sessionId, kChannelsSession);
        }
    }
    // Without a relay the checksum and sync channels send nothing.
    EXPECT_FALSE(channels[0]->messages.SendMessageToAllOnSession(
        *cluster[0].session, Corvex::CheckSumMessage(std::vector<uint8_t>(9, 0).data(), 9)));
    // The same kind of send on 254 succeeds in the relay tests further down, where the session was
    // hosted with a relay; here the missing relay is what makes it fail.
    EXPECT_FALSE(channels[0]->messages.SendMessageToAllOnSession(*cluster[0].session, ChannelMessage(254, "sync")));
}

TEST_F(MessageChannelsTest, TheNetworkManagersMessageAccessorReachesTheSessionLayersChannels)
{
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    ChannelMessage message(11, "x");
    // Without a session layer the accessor refuses.
    EXPECT_FALSE(Corvex::NetworkManager::Instance()->GetMessageInterface().CreateChannel(11, true, true));
    // The manager is taken down before the session layer is installed, so that the one created
    // next is created with it in place.
    Corvex::NetworkManager::Destroy();

    Corvex::SessionManager::InstallInNetworkManager(nullptr);
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    Corvex::MessageInterface& messages = Corvex::NetworkManager::Instance()->GetMessageInterface();
    ASSERT_NE(Corvex::SessionManager::GetInstance(), nullptr);
    // The accessor gives out the session manager's own object, not a wrapper or copy, so channels
    // created through either are the same channels.
    EXPECT_EQ(&messages, Corvex::SessionManager::GetInstance()->GetMessages());
    EXPECT_FALSE(messages.CreateChannel(254, true, true));
    // The party's match messages have their channel from the start.
    EXPECT_FALSE(messages.CreateChannel(253, true, true));
    // The very call that was refused without a session layer now succeeds.
    EXPECT_TRUE(messages.CreateChannel(11, true, true));
    // No current match: nothing is sent.
    EXPECT_FALSE(messages.SendMessage(message, 0, -1));
    Corvex::NetworkManager::Destroy();
    Corvex::SessionManager::UninstallFromNetworkManager();
}

// A relay the test scripts: it keeps what the session sends, refuses while
// told to, and hands packets to the session as the server would.
class QueueRelay final : public Corvex::ILobbyRelay {
public:
    bool IsConnected() const override { return true; }
    bool IsReconnecting() const override { return false; }
    bool Send(const uint8_t* bytes, uint32_t length) override
    {
        // A refused message is not recorded, so sent holds just what the relay accepted, and a
        // message the session offers again later appears there once.
        if (refuse) return false;
        sent.emplace_back(bytes, bytes + length);
        return true;
    }
    void Process() override {}
    bool CarriesGameData() const override { return true; }
    // Begin, Complete and AskReceivedCount run the callbacks of the base class as a real relay
    // would on losing and regaining its connection. The tests use them only after SetUp has handed
    // the relay to the session.
    void Begin() { m_reconnectBegin(); }
    void Complete(uint32_t received) { m_reconnectComplete(received); }
    uint32_t AskReceivedCount() const { return m_receivedCountQuery(); }
    // The game texts of the "data" messages sent, in order.
    std::vector<std::string> SentTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& bytes : sent) {
            // The first byte is the kind of message. Other kinds are skipped, among them game data
            // that carries a checksum, so a test that expects one of those must look at sent
            // itself.
            if (bytes.empty() || bytes[0] != Corvex::SessionMessage::kGameData) continue;
            Corvex::DefaultPacketAllocator allocator;
            Corvex::shared_ptr<Corvex::Packet> packet = allocator.AllocatePacket();
            packet->Append(bytes.data(), uint32_t(bytes.size()));
            Corvex::SessionMessage::GameDataMessage message;
            NetworkArray<uint8_t> data;
            // A message that cannot be read or unpacked is left out of the list, and the missing
            // text then fails the comparison in the test.
            if (message.Read(packet, allocator) && Corvex::SessionMessage::UnpackGameData(message.payload, data)) {
                texts.emplace_back(data.begin(), data.end());
            }
        }
        return texts;
    }

    bool refuse = false;
    std::vector<std::vector<uint8_t>> sent;
};

// The server's echo: an mdat with the given senders' texts.
Corvex::shared_ptr<Corvex::Packet> EchoPacket(const std::vector<std::pair<uint8_t, std::string>>& entries)
{
    // One packet can carry several entries, each with its own sender. The tests use this to
    // confirm more than one message at once, or to mix in texts the session never sent.
    Corvex::SessionMessage::MultiGameDataMessage message;
    message.channel = 254;
    for (const auto& [sender, text] : entries) {
        Corvex::SessionMessage::MultiGameDataMessage::Entry entry;
        entry.senderId = sender;
        Corvex::SessionMessage::PackGameData(text.data(), uint32_t(text.size()), entry.payload);
        message.entries.PushBack(entry);
    }
    Corvex::DefaultPacketAllocator allocator;
    Corvex::shared_ptr<Corvex::Packet> packet = allocator.AllocatePacket();
    message.Write(packet);
    return packet;
}

class RelayQueueTest : public SessionHeapTest {
protected:
    void SetUp() override
    {
        SessionHeapTest::SetUp();
        cluster = std::make_unique<SessionCluster>(SessionCluster::Wire::Memory);
        machine = &cluster->Add();
        // Ownership passes to the session in the Host call. The plain pointer is kept to script
        // the relay and is good for as long as the session keeps it.
        relay = new QueueRelay;
        ASSERT_TRUE(machine->session->Host(kChannelsSession, "", SessionHarness::Bytes("h"),
                                           OwningPtr<Corvex::ILobbyRelay>(relay)));
        // Drops whatever hosting itself sent, so that the counts and lists in the tests start from
        // nothing.
        relay->sent.clear();
        channels = std::make_unique<ChannelsOf>(*machine);
    }
    void TearDown() override
    {
        // The channels refer to the machine, which the cluster owns, so they go first. The relay
        // goes with its session, and the base class is torn down last, in the reverse order of
        // SetUp.
        channels.reset();
        cluster.reset();
        SessionHeapTest::TearDown();
    }
    void Queue(const std::string& text)
    {
        // Queues the text and sends nothing yet; it leaves in a later Process of the session. A
        // failed ASSERT here ends this helper, not the test that called it.
        ASSERT_TRUE(channels->messages.SendMessageToAllOnSession(*machine->session, ChannelMessage(254, text)));
    }
    // The relay's packet handed over and the session ticked once.
    void Deliver(const Corvex::shared_ptr<Corvex::Packet>& packet)
    {
        // The order matters: the packet is handed in, the tick lets the session work on it, and
        // taking the events then passes the result to the inbox. The tick can also send messages
        // that are still queued.
        machine->session->OnRelayPacket(packet);
        machine->session->Process();
        channels->TakeEvents();
    }

    std::unique_ptr<SessionCluster> cluster;
    SessionMachine* machine = nullptr;
    QueueRelay* relay = nullptr; // the session's
    std::unique_ptr<ChannelsOf> channels;
};

TEST_F(RelayQueueTest, FourMessagesLeavePerTickAndARefusedOneStaysNextInLine)
{
    // One more than leaves in a tick, so s4 has to wait and is the message the relay will refuse.
    for (int i = 0; i < 5; ++i) Queue(std::string("s").append(std::to_string(i)));
    machine->session->Process();
    EXPECT_EQ(relay->SentTexts(), (std::vector<std::string>{"s0", "s1", "s2", "s3"}));
    relay->refuse = true;
    // Two refused ticks in a row, so that s4 is offered and turned down more than once and must
    // still be neither lost nor sent double afterwards.
    machine->session->Process();
    machine->session->Process();
    EXPECT_EQ(relay->SentTexts().size(), 4u);
    relay->refuse = false;
    machine->session->Process();
    EXPECT_EQ(relay->SentTexts(), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4"}));
    // Nothing is sent twice without a reconnection.
    machine->session->Process();
    EXPECT_EQ(relay->SentTexts().size(), 5u);
}

TEST_F(RelayQueueTest, AReconnectionResendsWhatTheServerLacksAndStrayEchoesKeepTheQueue)
{
    db::CaptureSink capture;
    const std::vector<std::string> all = {"s0", "s1", "s2", "s3", "s4"};
    for (const std::string& text : all) Queue(text);
    // Five messages need two ticks: four leave in the first and s4 in the second.
    machine->session->Process();
    machine->session->Process();
    ASSERT_EQ(relay->SentTexts(), all);
    relay->sent.clear();

    // While reconnecting nothing leaves; the server then says it has 3.
    relay->Begin();
    machine->session->Process();
    EXPECT_TRUE(relay->sent.empty());
    // The server has 3 of the 5 messages sent, so the first three are not repeated and 5 - 3 = 2
    // go out again, s3 and s4. All five stay in the queue, as none has been echoed yet.
    relay->Complete(3);
    EXPECT_TRUE(Logged(capture, "We are waiting to get [5] back from the server and will resend [2] of those"));
    machine->session->Process();
    EXPECT_EQ(relay->SentTexts(), (std::vector<std::string>{"s3", "s4"}));
    relay->sent.clear();

    // Echoes in order, with a corrupt one and another peer's between them:
    // only our own matching echoes remove messages.
    const std::vector<std::vector<std::pair<uint8_t, std::string>>> echoes = {
        {{1, "s0"}, {1, "s1"}}, {{1, "garbage"}}, {{2, "s2"}}, {{1, "s2"}, {1, "s3"}, {1, "s4"}}};
    for (const auto& echo : echoes) Deliver(EchoPacket(echo));
    EXPECT_TRUE(Logged(capture, "Session relay echo matches none of our 3 unechoed messages, keeping them"));
    // Counts packets, not entries: the four echoes hold 2 + 1 + 1 + 3 = 7 entries but count as 4.
    EXPECT_EQ(machine->session->GetRelayMessagesReceived(), 4u);
    EXPECT_EQ(relay->AskReceivedCount(), 4u); // what the relay reports when it resumes
    // Every echo reached the sync channel's listeners, ours included.
    EXPECT_EQ(channels->inbox.events, 4);
    EXPECT_EQ(channels->inbox.From(1), (std::vector<std::string>{"s0", "s1", "garbage", "s2", "s3", "s4"}));

    // Everything echoed: a reconnection, whatever the server claims, resends
    // nothing.
    relay->Begin();
    // Claiming 0 would ask for everything again, but the echoes have emptied the queue, so there
    // is nothing left to send.
    relay->Complete(0);
    machine->session->Process();
    EXPECT_TRUE(relay->sent.empty());
}

TEST_F(RelayQueueTest, AnEchoOutOfOrderRemovesOnlyItsOwnMessage)
{
    // Three messages fit into one tick, so the single Process below sends them all.
    for (const char* text : {"a", "b", "c"}) Queue(text);
    machine->session->Process();
    relay->sent.clear();
    // The echo names the last message while a and b are still waiting. Removing from the front of
    // the queue would lose a here and send c twice; the match is by content.
    Deliver(EchoPacket({{1, "c"}}));
    // The server has nothing: a and b are resent, c is not.
    relay->Begin();
    relay->Complete(0);
    machine->session->Process();
    EXPECT_EQ(relay->SentTexts(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(RelayQueueTest, PendingChecksumsRideOnTheNextSyncMessageOnly)
{
    // Builds a report of 9 bytes: the kind, then two 32-bit values with the low byte first. The
    // value 10 becomes 0a 00 00 00.
    auto report = [](uint8_t kind, uint32_t a, uint32_t b) {
        std::vector<uint8_t> bytes = {kind};
        for (uint32_t v : {a, b}) {
            for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        }
        return Corvex::CheckSumMessage(bytes.data(), uint32_t(bytes.size()));
    };
    struct Case {
        uint8_t kind;
        bool taken;
    };
    // Kind 0 is accepted and kinds 1 and 7 are refused. The second kind 0 at the end shows that a
    // refusal does not stop later reports.
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{7, false}, Case{0, true}}) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(channels->messages.SendMessageToAllOnSession(*machine->session, report(c.kind, 10, 20)), c.taken);
    }
    Queue("first");
    Queue("second");
    machine->session->Process();
    // Two messages, although two reports were accepted as well: a report does not leave on its own
    // but waits for game data.
    ASSERT_EQ(relay->sent.size(), 2u);
    EXPECT_EQ(relay->sent[0][0], Corvex::SessionMessage::kGameDataAndChecksum);
    // The second message is plain game data, so the first one took what was pending and left
    // nothing behind.
    EXPECT_EQ(relay->sent[1][0], Corvex::SessionMessage::kGameData);
}

// Counts the blocks both heaps hand out (through the C runtime heap).
class CountingAccessor final : public Corvex::MemoryAccessor {
public:
    // The heap owns the accessor, so the count lives outside it, where the test can read it. The
    // counter must outlive the accessor, because only a reference is kept.
    explicit CountingAccessor(uint64_t& counter) : m_counter(counter) {}
    void* Allocate(uint32_t size) override
    {
        // Frees do not lower the count. A block taken and given back within one message is still
        // counted, which a balance of live blocks would hide.
        ++m_counter;
        return std::malloc(size);
    }
    void Free(void* pointer) override { std::free(pointer); }

private:
    uint64_t& m_counter;
};

TEST_F(MessageChannelsTest, GameDataBackAndForthTakesNoHeapBlockPerMessageOnceWarm)
{
    // Both heaps counted from before the first session block.
    uint64_t sessionBlocks = 0;
    uint64_t networkBlocks = 0;
    SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new CountingAccessor(sessionBlocks)));
    SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new CountingAccessor(networkBlocks)));
    {
        // The inner scope destroys the cluster and its channels before the accessors are replaced
        // below, so blocks taken through the counting accessors are freed through them as well.
        SessionCluster cluster(SessionCluster::Wire::Memory);
        for (int i = 0; i < 2; ++i) cluster.Add();
        std::vector<std::unique_ptr<ChannelsOf>> channels;
        ASSERT_TRUE(JoinWithChannels(cluster, channels));
        // The clock stands still: the periodic traffic (route checks, pings)
        // stays out of the count.
        auto pumpUntil = [&](const std::function<bool()>& done) {
            // Unlike PumpChannels this does not move the clock. It gives up after 50 rounds, which
            // is enough as no faults are set and nothing has to wait for a resend.
            for (int round = 0; round < 50 && !done(); ++round) {
                for (auto& machine : channels) {
                    machine->machine.Pass();
                    machine->TakeEvents();
                }
            }
            return done();
        };
        // A tick each way per round trip, as a lockstep game sends them.
        const ChannelMessage tick(11, std::string("\x10\x00\x00\x00\x07\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00"
                                                  "\x2a\x00",
                                                  18));
        // One message to peer 2, which is machine 1, and one back to the host. Each is waited for
        // before the next leaves, so two messages are never under way together.
        auto roundTrips = [&](int count) {
            for (int n = 0; n < count; ++n) {
                const size_t hostHad = channels[0]->inbox.messages.size();
                const size_t guestHad = channels[1]->inbox.messages.size();
                if (!channels[0]->messages.SendMessage(tick, 2, kChannelsSession)) return false;
                if (!pumpUntil([&] { return channels[1]->inbox.messages.size() == guestHad + 1; })) {
                    return false;
                }
                if (!channels[1]->messages.SendMessageToHost(tick, kChannelsSession)) return false;
                if (!pumpUntil([&] { return channels[0]->inbox.messages.size() == hostHad + 1; })) {
                    return false;
                }
            }
            return true;
        };
        // Warm: every kept buffer and list has grown to what the traffic needs.
        ASSERT_TRUE(roundTrips(200));
        // Leaves just the measured messages in the inboxes for the size check at the end. This
        // comes before the counts are read, so it cannot add to them.
        channels[0]->inbox.messages.clear();
        channels[1]->inbox.messages.clear();
        const uint64_t sessionBefore = sessionBlocks;
        const uint64_t networkBefore = networkBlocks;
        constexpr int kMeasured = 100;
        ASSERT_TRUE(roundTrips(kMeasured));
        // Each round trip is two messages, so 100 trips make 200. A single block in the whole run
        // would be reported as 0.005 per message.
        const double perMessage = 1.0 / (2 * kMeasured);
        RecordProperty("session_blocks_per_message",
                       std::to_string(double(sessionBlocks - sessionBefore) * perMessage));
        RecordProperty("network_blocks_per_message",
                       std::to_string(double(networkBlocks - networkBefore) * perMessage));
        // The test is on the exact difference, not on the average, so one block in 200 messages is
        // enough to fail it.
        EXPECT_EQ(sessionBlocks - sessionBefore, 0u)
            << double(sessionBlocks - sessionBefore) * perMessage << " session heap blocks per message";
        EXPECT_EQ(networkBlocks - networkBefore, 0u)
            << double(networkBlocks - networkBefore) * perMessage << " network heap blocks per message";
        // Shows that the measured traffic really carried the full 18 bytes, zeros included, and
        // that the zero count was not reached with cut messages.
        for (const ReceivedMessage& message : channels[1]->inbox.messages) ASSERT_EQ(message.text.size(), 18u);
    }
    // Replaces the counting accessors while the local counters still exist. They refer to those
    // counters, which end with this function.
    SetNetworkMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Corvex::StandardMemoryAccessor));
}

} // namespace
