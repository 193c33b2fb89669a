// The fault proxy's model without sockets: a seed gives the same faults
// again, the rates and waits are the ones asked for, datagrams leave the
// delay line in time order, and the hostile sender builds its route checks
// and proofs from what it captured.
#include "tools/FaultProxy/FaultModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using FaultBench::Bytes;
using FaultBench::DelayLine;
using FaultBench::Fate;
using FaultBench::FaultSchedule;
using FaultBench::FaultSettings;
using FaultBench::HostileKind;
using FaultBench::HostileMaker;

// Builds a fresh schedule on each call, so two calls with equal arguments start from the same
// random state. Entry i is the fate of the i-th datagram, which lets the tests compare two runs
// position by position.
std::vector<Fate> Fates(const FaultSettings& settings, uint64_t seed, int count)
{
    FaultSchedule schedule(settings, seed);
    std::vector<Fate> fates;
    for (int i = 0; i < count; ++i) fates.push_back(schedule.Next());
    return fates;
}

// Both wait slots are compared whatever the number of copies, so for a datagram sent once the
// unused second slot has to agree too.
bool Same(const Fate& a, const Fate& b)
{
    return a.copies == b.copies && a.reordered == b.reordered && a.waitMS[0] == b.waitMS[0] &&
           a.waitMS[1] == b.waitMS[1];
}

// The first three are percentages, the last two milliseconds; the hold time is the same for all
// cases and comes from SettingsOf.
struct RateCase {
    uint32_t loss, duplicate, reorder, delay, jitter;
};

// The last row loses everything, so it has no kept datagrams to measure the other rates on.
const RateCase kRateCases[] = {
    {0, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, {20, 10, 10, 30, 20}, {0, 50, 0, 5, 0}, {0, 0, 30, 0, 40}, {100, 50, 50, 0, 0},
};

FaultSettings SettingsOf(const RateCase& c)
{
    FaultSettings settings;
    settings.lossPercent = c.loss;
    settings.duplicatePercent = c.duplicate;
    settings.reorderPercent = c.reorder;
    settings.delayMS = c.delay;
    settings.jitterMS = c.jitter;
    settings.holdMS = 40;
    return settings;
}

TEST(FaultSchedule, ASeedGivesTheSameFatesAgainAndAnotherSeedOthers)
{
    for (const RateCase& c : kRateCases) {
        const FaultSettings settings = SettingsOf(c);
        SCOPED_TRACE(testing::Message() << "loss " << c.loss << " dup " << c.duplicate << " reorder " << c.reorder);
        const std::vector<Fate> first = Fates(settings, 42, 2000);
        const std::vector<Fate> again = Fates(settings, 42, 2000);
        const std::vector<Fate> other = Fates(settings, 43, 2000);
        size_t sameAgain = 0, sameOther = 0;
        for (size_t i = 0; i < first.size(); ++i) {
            sameAgain += Same(first[i], again[i]) ? 1 : 0;
            sameOther += Same(first[i], other[i]) ? 1 : 0;
        }
        EXPECT_EQ(sameAgain, first.size());
        // Delay is left out because it is the same for every datagram whatever the seed. With no
        // loss, duplicates, reordering or jitter, or with total loss, two seeds have no difference
        // to show.
        const bool anyChoice = c.loss < 100 && (c.loss > 0 || c.duplicate > 0 || c.reorder > 0 || c.jitter > 0);
        if (anyChoice) {
            // Only one differing fate is asked for, since seeds often agree by chance: at 5% loss
            // and nothing else, about 90% of the positions match (0.95 * 0.95 + 0.05 * 0.05).
            EXPECT_LT(sameOther, first.size());
        }
    }
}

TEST(FaultSchedule, RatesAndWaitsAreTheOnesAskedFor)
{
    const int count = 20000;
    for (const RateCase& c : kRateCases) {
        const FaultSettings settings = SettingsOf(c);
        SCOPED_TRACE(testing::Message() << "loss " << c.loss << " dup " << c.duplicate << " reorder " << c.reorder);
        int lost = 0, duplicated = 0, reordered = 0, kept = 0;
        for (const Fate& fate : Fates(settings, 7, count)) {
            // Has to stop the test, not just record a failure: waitMS has two slots, and the copy
            // loop below would read past them.
            ASSERT_LE(fate.copies, 2u);
            if (fate.copies == 0) {
                ++lost;
                continue;
            }
            ++kept;
            duplicated += fate.copies == 2 ? 1 : 0;
            reordered += fate.reordered ? 1 : 0;
            // The hold applies to both copies, while jitter may differ between them. With delay 30
            // and jitter 20, a copy waits 30 to 50 ms, or 70 to 90 ms when reordered.
            const uint32_t least = c.delay + (fate.reordered ? settings.holdMS : 0);
            for (uint32_t copy = 0; copy < fate.copies; ++copy) {
                EXPECT_GE(fate.waitMS[copy], least);
                EXPECT_LE(fate.waitMS[copy], least + c.jitter);
            }
        }
        // Shares within 1.5 points of the percentages (binomial spread at
        // these counts is well below one point).
        EXPECT_NEAR(100.0 * lost / count, c.loss, 1.5);
        // Duplicates and reorders are shares of the kept datagrams, not of all. At 20% loss and
        // 10% duplicates, about 1600 of 16000 kept are doubled; divided by 20000 that would read
        // 8% and miss the tolerance. With total loss the division would be 0 by 0.
        if (kept > 0) {
            EXPECT_NEAR(100.0 * duplicated / kept, c.duplicate, 1.5);
            EXPECT_NEAR(100.0 * reordered / kept, c.reorder, 1.5);
        }
    }
}

// Each datagram takes the same draws whatever becomes of it, so losing
// some does not shift the faults of the ones after them.
TEST(FaultSchedule, LossDoesNotShiftTheFatesOfTheOtherDatagrams)
{
    FaultSettings clean = SettingsOf({0, 30, 30, 10, 25});
    FaultSettings lossy = clean;
    lossy.lossPercent = 40;
    const std::vector<Fate> withoutLoss = Fates(clean, 99, 1000);
    const std::vector<Fate> withLoss = Fates(lossy, 99, 1000);
    int compared = 0;
    for (size_t i = 0; i < withLoss.size(); ++i) {
        // A lost datagram has no copies to compare with its counterpart; the index still advances,
        // so later pairs stay aligned.
        if (withLoss[i].copies == 0) continue;
        ++compared;
        EXPECT_TRUE(Same(withLoss[i], withoutLoss[i])) << "datagram " << i;
    }
    // About 600 of the 1000 survive 40% loss; the floor keeps the test from passing with next to
    // nothing compared.
    EXPECT_GT(compared, 400);
}

TEST(DelayLine, DatagramsLeaveInTimeOrderEqualTimesInArrivalOrderNoneEarlyNoneBeyondCapacity)
{
    DelayLine line(4);
    EXPECT_EQ(line.NextDue(), UINT64_MAX);
    ASSERT_TRUE(line.Push(30, 1, {1}));
    ASSERT_TRUE(line.Push(10, 2, {2}));
    ASSERT_TRUE(line.Push(30, 3, {3}));
    ASSERT_TRUE(line.Push(20, 4, {4}));
    // Refused although it would be due before all the others: a full line does not evict a later
    // datagram for an earlier one. The next due time staying at 10 shows that the refused one left
    // no trace.
    EXPECT_FALSE(line.Push(5, 5, {5})) << "full";
    EXPECT_EQ(line.NextDue(), 10u);

    uint32_t route = 0;
    Bytes bytes;
    EXPECT_FALSE(line.PopDue(9, route, bytes));
    std::vector<uint32_t> order;
    // A datagram due exactly at the given time counts as due, so 30 empties the line.
    while (line.PopDue(30, route, bytes)) {
        // Each payload is its own route number, so this catches a route handed out with another
        // datagram's bytes.
        EXPECT_EQ(bytes, Bytes{static_cast<uint8_t>(route)});
        order.push_back(route);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 1, 3}));
    EXPECT_EQ(line.Size(), 0u);
}

// A message datagram holding one route check record: head (type, version
// and, from version 2 on, two tokens), then u16 length and the record.
Bytes MessageWithRouteCheck(uint8_t version, uint64_t sessionId, uint8_t peerId)
{
    Bytes bytes{HostileMaker::kMessageType, version};
    if (version >= 2) {
        for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<uint8_t>(0xA0 + i));
    }
    // The record is 28 bytes (1 + 15 + 1 + 8 + 1 + 2), which fits in the low byte of the
    // little-endian length; the high byte pushed next is 0.
    bytes.push_back(static_cast<uint8_t>(HostileMaker::kRouteCheckRecordSize));
    bytes.push_back(0);
    bytes.push_back(HostileMaker::kPeerType);
    for (int i = 0; i < 15; ++i) bytes.push_back(static_cast<uint8_t>(i));
    bytes.push_back(HostileMaker::kRouteCheckType);
    // Low byte first: the session id used below starts with 0x88 and ends with 0x11.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(sessionId >> (8 * i)));
    bytes.push_back(peerId);
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

TEST(HostileMaker, RouteChecksAndProofsCarryTheCapturedSessionBehindTheRightHead)
{
    const uint64_t sessionId = 0x1122334455667788ull;
    for (const uint8_t version : {uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(testing::Message() << "version " << int(version));
        // A new maker for each version, so that a template captured from one cannot serve the
        // other.
        HostileMaker maker(5);
        const Bytes captured = MessageWithRouteCheck(version, sessionId, 2);
        maker.Capture(captured.data(), captured.size());
        ASSERT_TRUE(maker.HasRouteCheck());
        const size_t head = version >= 2 ? 18 : 2;
        // Skips the length, peer type, peer header and route check type: offset 37 for version 2,
        // 21 for version 1.
        const size_t sessionAt = head + 2 + 1 + 15 + 1;
        for (int i = 0; i < 20; ++i) {
            const Bytes check = maker.Make(HostileKind::RouteCheck, 0xC0FFEE);
            ASSERT_EQ(check.size(), captured.size());
            EXPECT_EQ(check[0], HostileMaker::kMessageType);
            EXPECT_EQ(check[1], version);
            // Stops after the session id because the peer id behind it is meant to differ from the
            // captured one. The tokens in the head are not compared either.
            EXPECT_TRUE(std::equal(check.begin() + static_cast<long>(head),
                                   check.begin() + static_cast<long>(sessionAt + 8),
                                   captured.begin() + static_cast<long>(head)))
                << "the record up to the session id";
        }

        // A challenge (type 15, kind 1, cookie, our token) is answered with
        // a message datagram on that token pair.
        Bytes challenge{HostileMaker::kHandshakeType, version, 1};
        for (int i = 0; i < 16; ++i) challenge.push_back(static_cast<uint8_t>(0x10 + i));
        const Bytes proof = maker.Answer(challenge.data(), challenge.size());
        // The head is 18 bytes for both versions here, unlike the captured one, because the proof
        // has to carry the token pair: 48 bytes in all.
        ASSERT_EQ(proof.size(), 18 + 2 + HostileMaker::kRouteCheckRecordSize);
        EXPECT_EQ(proof[0], HostileMaker::kMessageType);
        // The 16 bytes of cookie and token keep their order but move from offset 3 to 2, as the
        // message head has no kind byte.
        EXPECT_TRUE(std::equal(proof.begin() + 2, proof.begin() + 18, challenge.begin() + 3));
        EXPECT_EQ(proof[18 + 2 + 1 + 15], HostileMaker::kRouteCheckType);
        Bytes hello = maker.Make(HostileKind::Hello, 1);
        EXPECT_TRUE(maker.Answer(hello.data(), hello.size()).empty()) << "a hello is no challenge";
    }
}

} // namespace
