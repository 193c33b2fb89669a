/*
 * Runs PeerReliability ends against each other over wires that are plain queues. Whatever an end
 * transmits passes through the header codec into the WireEnd it was built with, and waits there
 * until a test hands it to the other end's Receive. Tests lose, repeat or reorder envelopes by
 * editing the queue in between. Time is a number passed into the calls, so nothing sleeps. The
 * receiving end sends its acknowledgements from Upkeep, so a test that wants the sender's store
 * emptied calls that with a later time and then carries the wire once more.
 */
#include "corvex/internal/session/PeerReliability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using Corvex::PeerHeader;
using Corvex::PeerReliability;

Corvex::shared_ptr<Corvex::Packet> Body(const std::string& text)
{
    Corvex::DefaultPacketAllocator allocator;
    Corvex::shared_ptr<Corvex::Packet> packet = allocator.AllocatePacket();
    packet->Write(0, text.data(), uint32_t(text.size()));
    return packet;
}

std::string Text(const Corvex::shared_ptr<Corvex::Packet>& packet)
{
    return packet ? std::string(reinterpret_cast<const char*>(packet->GetData(0)), packet->GetSize()) : "";
}

struct Envelope {
    PeerHeader header;
    Corvex::shared_ptr<Corvex::Packet> body;
};

// One direction of a wire: what one side transmitted, waiting to be carried.
class WireEnd : public PeerReliability::Transmitter {
public:
    void Transmit(const PeerHeader& header, const Corvex::shared_ptr<Corvex::Packet>& body, bool resend) override
    {
        // Through the wire format, so the test also covers the header codec.
        uint8_t bytes[PeerHeader::kSize];
        header.Encode(bytes);
        // The body is a shared handle, not a copy, so packets stay alive while they wait in the
        // queue.
        queue.push_back(Envelope{PeerHeader::Decode(bytes), body});
        resends += resend ? 1 : 0;
    }
    std::deque<Envelope> queue;
    int resends = 0;
};

TEST(PeerHeaderCodec, WritesTheFifteenBytesLittleEndian)
{
    PeerHeader header;
    header.flags = Corvex::kPeerReliable | Corvex::kPeerSequenced | Corvex::kPeerAcknowledges;
    header.messageNumber = 0x04030201;
    header.nsack = 0x08070605;
    header.sequence = 0x0A09;
    header.sack = 0x0E0D0C0B;
    uint8_t bytes[PeerHeader::kSize];
    header.Encode(bytes);
    // After the flags the bytes count up from 1 to 14, so a swapped field or byte order shows at
    // once. The fields take 1 + 4 + 4 + 2 + 4 bytes: flags, messageNumber, nsack, sequence, sack.
    const uint8_t expected[PeerHeader::kSize] = {0x13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 15), std::vector<uint8_t>(expected, expected + 15));
    const PeerHeader back = PeerHeader::Decode(bytes);
    EXPECT_EQ(back.messageNumber, header.messageNumber);
    EXPECT_EQ(back.nsack, header.nsack);
    EXPECT_EQ(back.sequence, header.sequence);
    EXPECT_EQ(back.sack, header.sack);
}

// Two ends joined by a wire that the test damages envelope by envelope.
class ReliabilityPair : public SessionHeapTest {
protected:
    // Everything that holds packets goes before the session heap does.
    void TearDown() override
    {
        m_a.reset();
        m_b.reset();
        toA.queue.clear();
        toB.queue.clear();
        deliveredToA.clear();
        deliveredToB.clear();
        SessionHeapTest::TearDown();
    }

    // a transmits into toB and b into toA. Members are built in the order written, so the wires
    // exist before the ends that get them and are destroyed after them.
    WireEnd toB, toA;
    // Made with the fixture (they take nothing from the heap until used).
    std::unique_ptr<PeerReliability> m_a = std::make_unique<PeerReliability>(toB);
    std::unique_ptr<PeerReliability> m_b = std::make_unique<PeerReliability>(toA);
    PeerReliability& a = *m_a;
    PeerReliability& b = *m_b;
    std::vector<PeerReliability::Delivery> deliveredToB, deliveredToA;
    uint64_t now = 1000;

    // Carries everything queued, in order, without damage.
    void Carry()
    {
        // Receiving can transmit in turn, as when an acknowledgement lets waiting messages out, so
        // this goes on until both wires are empty.
        while (!toB.queue.empty() || !toA.queue.empty()) {
            CarryOne(toB, b, deliveredToB);
            CarryOne(toA, a, deliveredToA);
        }
    }
    void CarryOne(WireEnd& wire, PeerReliability& to, std::vector<PeerReliability::Delivery>& out)
    {
        std::deque<Envelope> batch;
        // Taking the batch off first means that whatever is sent during delivery waits for a later
        // call.
        batch.swap(wire.queue);
        for (const Envelope& envelope : batch) to.Receive(envelope.header, envelope.body, now, out);
    }
    std::vector<std::string> Texts(const std::vector<PeerReliability::Delivery>& deliveries)
    {
        std::vector<std::string> texts;
        for (const auto& delivery : deliveries) texts.push_back(Text(delivery.body));
        return texts;
    }
};

TEST_F(ReliabilityPair, ALostMessageIsResentAfterItsTimeAndDeliveredOnce)
{
    a.SendReliable(Body("first"), Corvex::kPeerSequenced, now);
    toB.queue.clear(); // lost
    a.Upkeep(now + PeerReliability::kInitialResendMS - 1);
    EXPECT_TRUE(toB.queue.empty()) << "not yet due";
    a.Upkeep(now + PeerReliability::kInitialResendMS);
    ASSERT_EQ(toB.queue.size(), 1u);
    EXPECT_EQ(toB.resends, 1);
    // Delivered twice by the wire: once to the game.
    toB.queue.push_back(toB.queue.front());
    Carry();
    EXPECT_EQ(Texts(deliveredToB), std::vector<std::string>{"first"});
    EXPECT_EQ(b.GetStatistics().duplicates, 1u);
    // The acknowledgement waits for the upkeep, then empties a's store.
    EXPECT_EQ(a.GetUnacknowledgedCount(), 1u);
    b.Upkeep(now + PeerReliability::kAcknowledgementDelayMS);
    Carry();
    EXPECT_EQ(a.GetUnacknowledgedCount(), 0u);
    a.Upkeep(now + 10'000);
    EXPECT_TRUE(toB.queue.empty()) << "nothing left to resend";
}

TEST_F(ReliabilityPair, OrderedMessagesWaitForTheGapUnorderedOnesDoNot)
{
    a.SendReliable(Body("o1"), Corvex::kPeerSequenced, now);
    a.SendReliable(Body("u2"), 0, now);
    a.SendReliable(Body("o3"), Corvex::kPeerSequenced, now);
    ASSERT_EQ(toB.queue.size(), 3u);
    // The copy keeps the header and body, so the same envelope can turn up late.
    const Envelope lost = toB.queue.front();
    toB.queue.pop_front();
    Carry();
    EXPECT_EQ(Texts(deliveredToB), std::vector<std::string>{"u2"});
    EXPECT_EQ(b.GetStatistics().highwaterOutOfSequence, 3u);
    toB.queue.push_back(lost);
    Carry();
    // o3 had arrived but was held, and o1 lets it go; u2 carries no order and went straight out.
    EXPECT_EQ(Texts(deliveredToB), (std::vector<std::string>{"u2", "o1", "o3"}));
}

TEST_F(ReliabilityPair, SelectiveAcknowledgementsStopResendsOfWhatArrivedAndHurryTheGap)
{
    for (int i = 1; i <= 6; ++i)
        a.SendReliable(Body(std::string("m").append(std::to_string(i))), Corvex::kPeerSequenced, now);
    toB.queue.erase(toB.queue.begin()); // m1 lost
    Carry();
    b.Upkeep(now + PeerReliability::kAcknowledgementDelayMS);
    const int resendsBefore = toB.resends;
    CarryOne(toA, a, deliveredToA); // the acknowledgement: Sack 1, NSack 2..6
    // m2 to m6 are confirmed individually, which leaves m1 as the one message in the store.
    EXPECT_EQ(a.GetUnacknowledgedCount(), 1u);
    EXPECT_EQ(toB.resends, resendsBefore + 1) << "three later arrivals resend the gap at once";
    Carry();
    EXPECT_EQ(Texts(deliveredToB), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5", "m6"}));
}

TEST_F(ReliabilityPair, TheWindowHoldsBackWhatWouldOverrunIt)
{
    const uint32_t total = PeerReliability::kSendWindow + 10;
    for (uint32_t i = 0; i < total; ++i) a.SendReliable(Body("w"), 0, now);
    EXPECT_EQ(toB.queue.size(), PeerReliability::kSendWindow);
    // The store counts what is in flight and the ten that wait behind the window.
    EXPECT_EQ(a.GetUnacknowledgedCount(), total);
    Carry();
    b.Upkeep(now + PeerReliability::kAcknowledgementDelayMS);
    Carry();
    EXPECT_EQ(deliveredToB.size(), total);
    // The first acknowledgement frees the window, the last ten go out and arrive, but b has had no
    // upkeep since to confirm them.
    EXPECT_EQ(a.GetUnacknowledgedCount(), 10u);
}

TEST_F(ReliabilityPair, HolesLeftByAcknowledgementsLimitHowFarTheNumbersInFlightReach)
{
    const uint32_t window = PeerReliability::kSendWindow;
    const uint32_t span = PeerReliability::kInFlightSpan;
    const uint32_t total = span + 20;
    for (uint32_t i = 1; i <= total; ++i) a.SendReliable(Body(std::string("m").append(std::to_string(i))), 0, now);
    toB.queue.clear(); // lost
    // Takes an inclusive range and goes straight to a, so b sees none of these messages and a hole
    // can be put where the test wants it.
    auto acknowledge = [&](uint32_t first, uint32_t last) {
        std::vector<uint32_t> numbers;
        for (uint32_t n = first; n <= last; ++n) numbers.push_back(n);
        a.Acknowledge(numbers.data(), uint32_t(numbers.size()), now);
    };
    // All but number 1: the window refills, then only numbers whose place
    // in the ring number 1 does not hold may follow.
    acknowledge(2, window);
    EXPECT_EQ(toB.queue.size(), window - 1) << "the window refilled";
    toB.queue.clear();
    acknowledge(window + 1, span - 1);
    EXPECT_EQ(toB.queue.size(), 1u) << "number span went out, number span + 1 waits for number 1";
    // Number 1 and the numbers from span to total remain: with total at span + 20 that is 22.
    EXPECT_EQ(a.GetUnacknowledgedCount(), total - span + 2);
    acknowledge(1, 1);
    Carry();
    std::vector<std::string> expected;
    // b still expects number 1, so its receive window must reach as far as total; the messages are
    // unordered and come out despite the gap.
    for (uint32_t i = span; i <= total; ++i) expected.push_back(std::string("m").append(std::to_string(i)));
    EXPECT_EQ(Texts(deliveredToB), expected);
}

TEST_F(ReliabilityPair, FragmentsReassembleInOrderAndABrokenSeriesIsDropped)
{
    using Corvex::kPeerFragment;
    using Corvex::kPeerLastFragment;
    a.SendReliable(Body("ab"), kPeerFragment, now);
    a.SendReliable(Body("cd"), kPeerFragment, now);
    a.SendReliable(Body("e"), kPeerFragment | kPeerLastFragment, now);
    // Reversed, the last piece comes first, and nothing can be delivered until ab arrives; the
    // three then make one delivery.
    std::reverse(toB.queue.begin(), toB.queue.end());
    Carry();
    ASSERT_EQ(Texts(deliveredToB), std::vector<std::string>{"abcde"});

    // A hostile series: index 1 where 0 should open it.
    PeerHeader header;
    header.flags = Corvex::kPeerReliable | kPeerFragment | kPeerLastFragment;
    // The next expected number makes b process the piece now instead of holding or refusing it, so
    // the index is what gets tested.
    header.messageNumber = b.GetNextExpected();
    // For a fragment, sequence carries its index within the series.
    header.sequence = 1;
    b.Receive(header, Body("x"), now, deliveredToB);
    EXPECT_EQ(deliveredToB.size(), 1u);
    EXPECT_EQ(b.GetStatistics().brokenFragments, 1u);
}

TEST_F(ReliabilityPair, HostileNumbersAreRefused)
{
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t number;
        uint16_t sequence;
        size_t delivered;
    };
    // The rows share one b and depend on their order: sequenced 5 has to be delivered before 4 and
    // a second 5 count as old.
    const Case cases[] = {
        {"far beyond the window", Corvex::kPeerReliable, 1 + PeerReliability::kReceiveWindow, 0, 0},
        {"number 0, behind the first", Corvex::kPeerReliable, 0, 0, 0},
        {"unreliable fragment", Corvex::kPeerFragment, 0, 0, 0},
        {"unreliable, unordered", 0, 0, 0, 1},
        {"sequenced 5", Corvex::kPeerSequenced, 0, 5, 1},
        {"sequenced 4, older than 5", Corvex::kPeerSequenced, 0, 4, 0},
        {"sequenced 5 again", Corvex::kPeerSequenced, 0, 5, 0},
        {"sequenced 6", Corvex::kPeerSequenced, 0, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PeerReliability::Delivery> out;
        PeerHeader header;
        header.flags = c.flags;
        header.messageNumber = c.number;
        header.sequence = c.sequence;
        b.Receive(header, Body("x"), now, out);
        EXPECT_EQ(out.size(), c.delivered);
    }
    EXPECT_EQ(b.GetNextExpected(), 1u);
}

TEST_F(ReliabilityPair, AnAcknowledgementBeyondWhatWasSentIsIgnored)
{
    a.SendReliable(Body("m"), 0, now);
    PeerHeader forged;
    forged.flags = Corvex::kPeerAcknowledges;
    // One message has gone out, so an acknowledgement of 500 cannot be true, and taking it would
    // drop the message from the store unconfirmed.
    forged.sack = 500;
    a.Receive(forged, Corvex::shared_ptr<Corvex::Packet>(), now, deliveredToA);
    EXPECT_EQ(a.GetUnacknowledgedCount(), 1u);
}

TEST_F(ReliabilityPair, ResendTimeFollowsTheMeasuredRoundTrip)
{
    for (int i = 0; i < 20; ++i) {
        a.SendReliable(Body("t"), 0, now);
        Carry();
        // b is given a later time to make it answer now; a's clock moves by the step below, and
        // that step is the round trip a measures.
        b.Upkeep(now + PeerReliability::kAcknowledgementDelayMS);
        now += 10; // every answer comes 10 ms later
        CarryOne(toA, a, deliveredToA);
    }
    EXPECT_EQ(a.GetUnacknowledgedCount(), 0u);
    EXPECT_EQ(a.GetSmoothedRoundTripMS(), 10u);
    EXPECT_EQ(a.GetResendMS(), PeerReliability::kMinResendMS) << "a fast path still waits the floor";

    // A slow path: the time grows with it.
    for (int i = 0; i < 20; ++i) {
        a.SendReliable(Body("t"), 0, now);
        Carry();
        b.Upkeep(now + PeerReliability::kAcknowledgementDelayMS);
        now += 500;
        CarryOne(toA, a, deliveredToA);
    }
    EXPECT_GT(a.GetSmoothedRoundTripMS(), 400u);
    EXPECT_GE(a.GetResendMS(), a.GetSmoothedRoundTripMS());
    EXPECT_LE(a.GetResendMS(), PeerReliability::kMaxResendMS);
}

TEST_F(ReliabilityPair, TheOldestUnacknowledgedEnvelopeStallsAfterTheLimitOnCountedTimeAndEnoughSends)
{
    // a's envelopes are all lost; the upkeep runs every 20 ms except in a
    // gap, and does not count time in a pause. Times are from the first send.
    struct Case {
        const char* name;
        // Both ranges include their start and exclude their end, so 0, 0 is empty.
        uint64_t pauseFrom, pauseTo; // upkeeps here say the clock stands
        uint64_t gapFrom, gapTo;     // no upkeep at all here
        uint64_t acknowledgeFirstAt; // 0: never; a second envelope goes at 10 s
        uint64_t stallsAt;
    };
    constexpr uint64_t kLimit = PeerReliability::kStallMS;
    const Case cases[] = {
        {"steady upkeep", 0, 0, 0, 0, 0, kLimit},
        {"a minute in which the way is down does not count", 5'000, 65'000, 0, 0, 0, kLimit + 60'000},
        // After 30 s without an upkeep the envelope was sent twice; the 8th
        // send (backing off 400, 800, 1600, then 3000 ms) comes 11.8 s later.
        {"a caller that stood still resends before it gives up", 0, 0, 20, 30'000, 0, 41'800},
        {"the clock is the oldest envelope's", 0, 0, 0, 0, 20'000, 10'000 + kLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toB.queue.clear();
        PeerReliability sender(toB);
        const uint64_t start = now;
        sender.SendReliable(Body("first"), Corvex::kPeerSequenced, start);
        uint64_t stalledAt = 0;
        // If no stall comes, the loop ends at 120 s with stalledAt still 0, and the comparison
        // below fails.
        for (uint64_t t = 20; t <= 120'000 && stalledAt == 0; t += 20) {
            if (t == 10'000) sender.SendReliable(Body("second"), Corvex::kPeerSequenced, start + t);
            if (t == c.acknowledgeFirstAt) {
                const uint32_t first = 1;
                sender.Acknowledge(&first, 1, start + t);
            }
            // The skip stands after the send and the acknowledgement, so a gap stops the upkeep
            // alone.
            if (t >= c.gapFrom && t < c.gapTo) continue;
            // In a pause the upkeep still runs; its second argument says whether the time counts
            // toward the stall.
            sender.Upkeep(start + t, !(t >= c.pauseFrom && t < c.pauseTo));
            toB.queue.clear();
            if (sender.IsStalled()) stalledAt = t;
        }
        EXPECT_EQ(stalledAt, c.stallsAt);
        // A stall needs enough sends as well as enough time. In the gap row the second to eighth
        // sends come at 30,000, 30,400, 31,200, 32,800, 35,800, 38,800 and 41,800 ms, and the last
        // of these is where that row stalls.
        EXPECT_GE(sender.GetOldestSends(), PeerReliability::kStallSends);
        EXPECT_GE(sender.GetStatistics().longestUnacknowledgedMS, kLimit);
        // An acknowledgement of the stalled envelope ends the stall.
        const uint32_t oldest = sender.GetOldestUnacknowledged();
        sender.Acknowledge(&oldest, 1, start + stalledAt);
        EXPECT_FALSE(sender.IsStalled());
    }
}

TEST_F(ReliabilityPair, TheQueueBehindTheWindowRefusesWhatWouldPassItsBoundAndNumbersStayWhole)
{
    struct Case {
        const char* name;
        uint32_t bodySize;
        // The window's worth goes out and the rest queues until a bound is met; with 16 KiB bodies
        // the queue takes kMaxWaitingBytes / 16384.
        uint32_t accepted; // window and queue
    };
    const uint32_t window = PeerReliability::kSendWindow;
    const Case cases[] = {
        {"small messages: the envelope count binds", 8, window + PeerReliability::kMaxWaiting},
        {"large messages: the byte count binds", 16 * 1024, window + PeerReliability::kMaxWaitingBytes / (16 * 1024)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerReliability sender(toB);
        PeerReliability receiver(toA);
        deliveredToB.clear();
        toA.queue.clear();
        auto body = [&](uint32_t index) {
            std::string text(c.bodySize, 'x');
            // The index overwrites the first characters and the size stays: 12 in 8 bytes is
            // 12xxxxxx.
            text.replace(0, std::to_string(index).size(), std::to_string(index));
            return Body(text);
        };
        uint32_t accepted = 0;
        // Trying one more than expected ends the loop whether the bound comes too early or too
        // late. When it is right, that extra try is refused.
        while (accepted < c.accepted + 1 && sender.SendReliable(body(accepted), Corvex::kPeerSequenced, now)) {
            ++accepted;
        }
        ASSERT_EQ(accepted, c.accepted);
        EXPECT_LE(sender.GetWaitingCount(), PeerReliability::kMaxWaiting);
        EXPECT_LE(sender.GetWaitingBytes(), PeerReliability::kMaxWaitingBytes);
        for (int i = 0; i < 100; ++i) EXPECT_FALSE(sender.SendReliable(body(999'999), 0, now));
        EXPECT_EQ(sender.GetUnacknowledgedCount(), c.accepted) << "refused messages hold nothing";
        // The refusal that ended the filling loop and the hundred after it.
        EXPECT_EQ(sender.GetStatistics().refusedSends, 101u);

        // Drained, every accepted message arrives in order, and a message
        // sent after the refusals follows without a gap.
        toB.queue.clear(); // a's first window is lost: resent below
        for (int round = 0; round < 1000 && sender.GetUnacknowledgedCount() > 0; ++round) {
            // A step of the longest resend time makes what is still in flight due again.
            now += PeerReliability::kMaxResendMS;
            sender.Upkeep(now);
            while (!toB.queue.empty()) {
                CarryOne(toB, receiver, deliveredToB);
                // Answering after each batch lets acknowledgements free the window, which puts
                // more waiting messages on toB and keeps the inner loop going.
                receiver.Upkeep(now + PeerReliability::kAcknowledgementDelayMS);
                CarryOne(toA, sender, deliveredToA);
            }
        }
        ASSERT_EQ(sender.GetUnacknowledgedCount(), 0u);
        // Had a refused message used up a number, this sequenced one would wait for the gap and
        // not be delivered.
        EXPECT_TRUE(sender.SendReliable(Body("after"), Corvex::kPeerSequenced, now));
        CarryOne(toB, receiver, deliveredToB);
        ASSERT_EQ(deliveredToB.size(), c.accepted + 1);
        for (uint32_t i = 0; i < c.accepted; ++i) {
            ASSERT_EQ(Text(deliveredToB[i].body).substr(0, std::to_string(i).size()), std::to_string(i));
        }
        EXPECT_EQ(Text(deliveredToB.back().body), "after");
        EXPECT_EQ(sender.GetWaitingBytes(), 0u);
    }
}

} // namespace
