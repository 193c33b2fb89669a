/*
 * Tests the mod message channel from both ends. On the sending side, Send packs an id, recipients
 * and a payload into one network message, which a fake session records so that the tests can parse
 * the bytes back. On the receiving side, AddReceived queues messages and Receive hands them out by
 * recipient, discarding what it passes on the way. Most receiving tests fill the queue directly,
 * and the last test joins both sides. The fake session registers itself globally, so it only has
 * to be alive while Send runs; the channel is never given it.
 */
#include "Src/GameObj/ModMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameSetup/GameInfoOnline.h"

namespace {

// Records what the game would hand the online client.
class ModMessageSession final : public NetworkSessionState {
public:
    ModMessageSession() { NetworkSessionState::Register(this); }
    // Unregistering here keeps the global registration from pointing at a destroyed session once
    // the test, or one row of a table, is over.
    ~ModMessageSession() override { NetworkSessionState::Unregister(this); }
    bool IsSessionActive() override { return true; }
    void SendGameData(uint64_t peer, const uint8_t* bytes, size_t size) override
    {
        peers.push_back(peer);
        // Copies the bytes, so they can be parsed after the call has returned.
        sent.emplace_back(bytes, bytes + size);
    }

    // Filled in step with `sent`: peers[i] is the target of sent[i].
    std::vector<uint64_t> peers;
    std::vector<std::vector<uint8_t>> sent;
};

// Bytes count up from `first` and wrap at 256. With 300 bytes starting at 1, byte 255 is 0 and
// byte 299 is 44, so a shifted or cut payload does not compare equal.
std::vector<uint8_t> ModPayload(size_t size, uint8_t first = 1)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

TEST(ModMessageTest, SendBroadcastsOneModMessageWithTheGivenFields)
{
    ModMessageSession session;
    ModMessage channel;
    const std::vector<uint8_t> payload = ModPayload(5, 0x40);
    // Unsorted and with a repeat, to show that sending neither reorders the recipients nor merges
    // equal ones.
    const uint32_t recipients[] = {7, 3, 7};
    ASSERT_TRUE(channel.Send(0xABCD0001u, payload.data(), 5, recipients, 3));

    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.peers[0], 0u); // every peer
    const std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(session.sent[0]);
    ASSERT_NE(message, nullptr);
    // Must hold before the static_cast below, which does not check the type itself.
    ASSERT_EQ(message->GetType(), GameMsgMod::kType);
    const auto& mod = static_cast<const GameMsgMod&>(*message);
    EXPECT_EQ(mod.GetID(), 0xABCD0001u);
    EXPECT_EQ(mod.GetValues(), (std::vector<uint32_t>{7, 3, 7}));
    EXPECT_EQ(mod.GetPayload(), payload);
    // Header, id, two counted-list headers, ids and payload: nothing more.
    EXPECT_EQ(session.sent[0].size(), 15u + 3 * 4 + 5);
    // A machine never receives its own messages.
    EXPECT_EQ(channel.GetQueuedCount(), 0u);
}

TEST(ModMessageTest, SendRefusesArgumentsOutsideTheLimits)
{
    // One byte more than the limit, so the row with the oversized payload still points at enough
    // real memory. The recipient list is sized the same way.
    const std::vector<uint8_t> big = ModPayload(ModMessage::kMaxPayload + 1);
    const std::vector<uint32_t> ids(ModMessage::kMaxRecipients + 1, 9);
    struct Case {
        const char* name;
        const uint8_t* data;
        uint32_t size;
        const uint32_t* recipients;
        uint32_t count;
        bool sent;
    };
    // The limits stand here as plain numbers, 1024 bytes and 60 recipients, so a changed constant
    // makes a row fail. A refused row breaks one rule at a time, which shows that each check works
    // without the others.
    const Case cases[] = {
        {"one byte, one recipient", big.data(), 1, ids.data(), 1, true},
        {"largest payload", big.data(), 1024, ids.data(), 1, true},
        {"payload one byte too long", big.data(), 1025, ids.data(), 1, false},
        {"most recipients", big.data(), 1024, ids.data(), 60, true},
        {"one recipient too many", big.data(), 1, ids.data(), 61, false},
        {"no data", nullptr, 4, ids.data(), 1, false},
        {"empty payload", big.data(), 0, ids.data(), 1, false},
        {"no recipients", big.data(), 4, nullptr, 1, false},
        {"recipient count 0", big.data(), 4, ids.data(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each row, so the count of sent messages belongs to this row alone.
        ModMessageSession session;
        ModMessage channel;
        db::CaptureSink log;
        EXPECT_EQ(channel.Send(1, c.data, c.size, c.recipients, c.count), c.sent);
        ASSERT_EQ(session.sent.size(), c.sent ? 1u : 0u);
        if (!c.sent) {
            EXPECT_TRUE(log.Lines().empty()); // a refusal is silent
            // Nothing was sent, so there is no sent[0] to parse.
            continue;
        }
        const std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(session.sent[0]);
        ASSERT_NE(message, nullptr);
        const auto& mod = static_cast<const GameMsgMod&>(*message);
        EXPECT_EQ(mod.GetPayload().size(), c.size);
        EXPECT_EQ(mod.GetValues().size(), c.count);
    }
}

// True from Send means that the arguments were accepted, not that the message reached anyone.
TEST(ModMessageTest, SendWithoutASessionStillSucceeds)
{
    ModMessage channel;
    const uint8_t byte = 1;
    const uint32_t recipient = 2;
    EXPECT_TRUE(channel.Send(1, &byte, 1, &recipient, 1));
}

// One message as it is passed to AddReceived. `from` is the id that Receive later gives back.
struct Arrival {
    uint32_t from;
    std::vector<uint32_t> recipients;
    std::vector<uint8_t> payload;
};

// One call to Receive and its expected outcome. When nothing is found, `from` must be 0 and the
// payload empty.
struct Ask {
    uint32_t recipient;
    bool found;
    uint32_t from; // expected when found
    std::vector<uint8_t> payload;
};

// Receive searches from the oldest message, drops those that do not name the asking recipient, and
// removes the first that does. With messages for B, B, A, B, asking for A discards the first two
// and takes the third; the fourth stays for B. A recipient that asks out of turn therefore costs
// the others their older messages.
TEST(ModMessageTest, ReceiveTakesMessagesPerRecipientInArrivalOrder)
{
    constexpr uint32_t A = 10;
    constexpr uint32_t B = 20;
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        std::vector<Ask> asks;
        size_t leftQueued;
    };
    const Case cases[] = {
        {"empty queue", {}, {{A, false, 0, {}}}, 0},
        {"each recipient asking in arrival order gets its own",
         {{1, {A}, {0x11}}, {2, {B}, {0x22}}, {3, {A}, {0x33}}},
         {{A, true, 1, {0x11}}, {B, true, 2, {0x22}}, {A, true, 3, {0x33}}, {A, false, 0, {}}},
         0},
        {"asking for A drops B's messages ahead of A's",
         {{1, {B}, {1}}, {2, {B}, {2}}, {3, {A}, {3}}, {4, {B}, {4}}},
         {{A, true, 3, {3}}, {B, true, 4, {4}}, {B, false, 0, {}}},
         0},
        {"messages behind the one taken stay queued", {{1, {A}, {1}}, {2, {B}, {2}}}, {{A, true, 1, {1}}}, 1},
        {"a recipient named twice gets the message once",
         {{5, {A, B, A}, {9, 8}}},
         {{A, true, 5, {9, 8}}, {A, false, 0, {}}},
         0},
        {"a message for several recipients goes to the first who asks",
         {{5, {A, B}, {7}}},
         {{B, true, 5, {7}}, {A, false, 0, {}}},
         0},
        {"asking for an unknown recipient empties the queue",
         {{1, {A}, {1}}, {2, {B}, {2}}},
         {{30, false, 0, {}}, {B, false, 0, {}}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModMessage channel;
        for (const Arrival& arrival : c.arrivals)
            ASSERT_TRUE(channel.AddReceived(77, arrival.from, arrival.recipients, arrival.payload));
        for (size_t i = 0; i < c.asks.size(); ++i) {
            SCOPED_TRACE("ask " + std::to_string(i));
            const Ask& ask = c.asks[i];
            std::vector<uint8_t> payload = {0xEE}; // stale contents are cleared
            // A value no row expects, so the checks below prove that Receive writes `from` even
            // when it finds nothing.
            uint32_t from = 0xFFFF;
            EXPECT_EQ(channel.Receive(ask.recipient, payload, from), ask.found);
            EXPECT_EQ(from, ask.from);
            EXPECT_EQ(payload, ask.payload);
        }
        EXPECT_EQ(channel.GetQueuedCount(), c.leftQueued);
    }
}

// The receiving side applies its limits again, since these messages do not come through this
// machine's Send. Unlike Send, it logs a refusal.
TEST(ModMessageTest, AddReceivedRefusesMessagesOutsideTheLimits)
{
    struct Case {
        const char* name;
        size_t recipients;
        size_t bytes;
        bool queued;
    };
    const Case cases[] = {
        {"smallest", 1, 1, true},       {"largest", ModMessage::kMaxRecipients, ModMessage::kMaxPayload, true},
        {"no recipients", 0, 1, false}, {"too many recipients", ModMessage::kMaxRecipients + 1, 1, false},
        {"empty payload", 1, 0, false}, {"payload too long", 1, ModMessage::kMaxPayload + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModMessage channel;
        db::CaptureSink log;
        EXPECT_EQ(channel.AddReceived(3, 1, std::vector<uint32_t>(c.recipients, 4), ModPayload(c.bytes)), c.queued);
        EXPECT_EQ(channel.GetQueuedCount(), c.queued ? 1u : 0u);
        // Works in both directions: a refused message must leave the log line, and a queued one
        // must not.
        EXPECT_EQ(HasLineStarting(log, "ModMessage::AddReceived - refused"), !c.queued);
    }
}

// A full queue still accepts a new message and pays for it with an old one, so the count stays at
// kMaxQueued. In the third row message 0 is for kElsewhere and the rest are for kLive; message 0
// goes, and the next Receive for kLive takes message 1. In the fourth row all are for kLive, so
// the oldest of them has to go.
TEST(ModMessageTest, AFullQueueMakesRoomByDroppingTheOldestMessageForOtherRecipients)
{
    constexpr uint32_t kLive = 1;
    constexpr uint32_t kElsewhere = 2;
    constexpr uint32_t kNew = 0x600D;
    std::vector<uint8_t> payload;
    uint32_t from = 0;
    // The queue is filled with kMaxQueued messages, `from` their position;
    // then one more arrives.
    struct Case {
        const char* what;
        bool askedBefore;   // the library asked for kLive before the queue filled
        uint32_t liveFrom;  // messages from here on are for kLive (kMaxQueued: none)
        uint32_t newFor;    // the recipient of the message that finds the queue full
        uint32_t liveTakes; // what the next Receive for kLive takes
    };
    const Case cases[] = {
        {"a live message arrives, others queued", true, ModMessage::kMaxQueued, kLive, kNew},
        {"a live message arrives before the library ever asked", false, ModMessage::kMaxQueued, kLive, kNew},
        {"queued live messages stay, the oldest other goes", true, 1, kElsewhere, 1},
        {"only live messages queued: the oldest goes", true, 0, kLive, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModMessage channel;
        if (c.askedBefore) {
            // The queue is still empty, so this cannot find anything; it is here so that kLive has
            // been asked for before the queue fills.
            EXPECT_FALSE(channel.Receive(kLive, payload, from));
        }
        // `from` doubles as the position in the queue, so the value Receive returns tells which
        // messages survived.
        for (uint32_t i = 0; i < ModMessage::kMaxQueued; ++i)
            ASSERT_TRUE(channel.AddReceived(1, i, {i >= c.liveFrom ? kLive : kElsewhere}, {2}));
        // Set up after the filling loop, so that the line checked below comes from the one message
        // too many.
        db::CaptureSink log;
        EXPECT_TRUE(channel.AddReceived(1, kNew, {c.newFor}, {3}));
        EXPECT_TRUE(HasLineStarting(log, "ModMessage::AddReceived - queue full, dropped the oldest message"));
        EXPECT_EQ(channel.GetQueuedCount(), ModMessage::kMaxQueued);
        ASSERT_TRUE(channel.Receive(kLive, payload, from));
        EXPECT_EQ(from, c.liveTakes);
    }
}

TEST(ModMessageTest, MessagesForRecipientsNobodyAsksForDoNotCrowdOutALiveOne)
{
    // Every machine receives the messages meant for the other machines'
    // recipients; the library here only ever asks for its own, once a frame.
    constexpr uint32_t kLive = 1;
    constexpr uint32_t kElsewhere = 99;
    ModMessage channel;
    std::vector<uint8_t> payload;
    uint32_t from = 0;
    for (size_t i = 0; i < 3 * ModMessage::kMaxQueued; ++i) {
        ASSERT_TRUE(channel.AddReceived(1, 5, {kElsewhere}, {1}));
        if (i % 64 == 63) {
            // None of the queued messages is for kLive, so this ask fails and also discards all
            // that have piled up since the last one.
            EXPECT_FALSE(channel.Receive(kLive, payload, from));
        }
    }
    ASSERT_TRUE(channel.AddReceived(1, 0x600D, {kLive}, {7, 8}));
    // Any messages for kElsewhere still ahead of the live one are dropped on the way to it, which
    // is why the queue ends up empty.
    ASSERT_TRUE(channel.Receive(kLive, payload, from));
    EXPECT_EQ(from, 0x600Du);
    EXPECT_EQ(payload, (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(channel.GetQueuedCount(), 0u);
}

// Takes a message the whole way: Send, the recorded bytes, the parser, AddReceived and Receive.
// Two channels are needed because a channel does not queue what it sends. The 300 byte payload
// also has a length that does not fit in a single byte.
TEST(ModMessageTest, WhatOneMachineSendsTheOtherReceives)
{
    ModMessageSession session;
    ModMessage sender;
    ModMessage receiver;
    const std::vector<uint8_t> payload = ModPayload(300);
    const uint32_t recipients[] = {4, 5};
    ASSERT_TRUE(sender.Send(42, payload.data(), 300, recipients, 2));
    ASSERT_EQ(session.sent.size(), 1u);
    const std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(session.sent[0]);
    ASSERT_NE(message, nullptr);
    const auto& mod = static_cast<const GameMsgMod&>(*message);
    // The message's id goes in as the second argument and is what Receive returns as `from`: 42,
    // not the 9 given first.
    ASSERT_TRUE(receiver.AddReceived(9, mod.GetID(), mod.GetValues(), mod.GetPayload()));
    std::vector<uint8_t> got;
    uint32_t from = 0;
    // Asks as the second of the two recipients, so a match on the first list entry alone would not
    // be enough.
    ASSERT_TRUE(receiver.Receive(5, got, from));
    EXPECT_EQ(from, 42u);
    EXPECT_EQ(got, payload);
}

} // namespace
