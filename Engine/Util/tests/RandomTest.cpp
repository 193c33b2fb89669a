#include "Engine/Util/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Golden sequences: every machine of a lockstep game must draw exactly
// these. A change here breaks replays and mixed-version games; update the
// numbers only together with a protocol version change.
TEST(Random, DrawsThePinnedSequences)
{
    Random seed4(4);
    const std::vector<uint32_t> expect4 = {0x04A6D428u, 0xC11D356Du, 0x23A5963Fu,
                                           0x2276A2BBu, 0x32A495F9u, 0xA55D6DB3u};
    for (uint32_t v : expect4) EXPECT_EQ(seed4.GetUInt32(), v);
    EXPECT_EQ(seed4.GetIndex(), 6u);
    EXPECT_EQ(seed4.GetSeed(), 4u);

    Random seed0(0);
    for (uint32_t v : {0xE823A24Eu, 0x7A7ECBD9u, 0x89FD6C06u, 0xAE646AA8u}) EXPECT_EQ(seed0.GetUInt32(), v);

    Random max(4);
    for (int v : {1, 75, 13, 13, 19, 64, 84, 91, 29, 89}) EXPECT_EQ(max.GetMax(100), v);

    Random range(12345);
    for (int v : {-4, 5, 6, 1, -7, 8}) EXPECT_EQ(range.GetRange(-10, 10), v);
}

TEST(Random, SeedAndIndexDescribeTheState)
{
    Random reference(77);
    std::vector<uint32_t> sequence;
    for (int i = 0; i < 70000; ++i) sequence.push_back(reference.GetUInt32());

    Random r(77);
    for (uint32_t index : {0u, 1u, 2u, 17u, 1000u, 65537u, 3u}) { // backwards too
        SCOPED_TRACE(index);
        r.SetIndex(index);
        EXPECT_EQ(r.GetIndex(), index);
        EXPECT_EQ(r.GetUInt32(), sequence[index]);
        EXPECT_EQ(r.GetUInt32(), sequence[index + 1]);
        EXPECT_EQ(r.GetIndex(), index + 2);
    }

    // Re-seeding restarts the sequence of the new seed at index 0.
    r.SetSeed(77);
    EXPECT_EQ(r.GetIndex(), 0u);
    EXPECT_EQ(r.GetUInt32(), sequence[0]);

    // Each derived draw takes exactly one step.
    Random a(5), b(5);
    a.GetMax(10);
    a.GetRange(1, 6);
    a.GetUnitInclusive();
    b.SetIndex(3);
    EXPECT_EQ(a.GetUInt32(), b.GetUInt32());
}

TEST(Random, SkipLeavesTheStateOfThatManyDraws)
{
    // Within one affine step, at its end, and past it (several steps).
    for (uint32_t n : {0u, 1u, 2u, 5u, 7u, 8u, 9u, 14u, 15u, 100u}) {
        SCOPED_TRACE(n);
        Random skipped(31), drawn(31);
        skipped.GetUInt32();
        drawn.GetUInt32();
        skipped.Skip(n);
        for (uint32_t i = 0; i < n; ++i) drawn.GetUInt32();
        EXPECT_EQ(skipped.GetIndex(), drawn.GetIndex());
        EXPECT_EQ(skipped.GetUInt32(), drawn.GetUInt32());
        EXPECT_EQ(skipped.GetUInt32(), drawn.GetUInt32());
    }
}

TEST(Random, StaysWithinBounds)
{
    Random r(4);
    for (int n : {1, 2, 3, 7, 1000, INT_MAX}) {
        SCOPED_TRACE(n);
        for (int i = 0; i < 2000; ++i) {
            const int v = r.GetMax(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
        }
    }

    // Small ranges hit every value, both bounds included; reversed bounds
    // are swapped.
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 5000; ++i) {
        const int v = r.GetRange(3, -3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        ++seen[v + 3];
    }
    for (int count : seen) EXPECT_GT(count, 500);

    for (int i = 0; i < 2000; ++i) {
        const int v = r.GetRange(INT_MIN, INT_MAX); // full span, no overflow
        (void)v;
        ASSERT_EQ(r.GetRange(9, 9), 9);
    }

    const uint32_t before = r.GetIndex();
    EXPECT_EQ(r.GetMax(0), 0);
    EXPECT_EQ(r.GetMax(-5), 0);
    EXPECT_EQ(r.GetIndex(), before); // nothing drawn

    // The unit value is the raw draw over 2^32 - 1: a draw of 0 gives 0.0
    // and one of 0xFFFFFFFF gives 1.0 exactly.
    Random u(9), raw(9);
    for (int i = 0; i < 2000; ++i) {
        const double v = u.GetUnitInclusive();
        ASSERT_EQ(v, raw.GetUInt32() / 4294967295.0);
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
    }
    EXPECT_EQ(0xFFFFFFFFu / 4294967295.0, 1.0);
}

TEST(Random, UnitFloatIsTheQuotientRoundedToFloat)
{
    // The product with the reciprocal must round to the same float as the
    // quotient: the effects' visuals draw with it. A stride through every
    // output (all of them were checked once: too slow for each run) and
    // the ends.
    const auto quotient = [](uint32_t out) { return static_cast<float>(out / 4294967295.0); };
    for (uint64_t out = 0; out <= 0xFFFFFFFFull; out += 4093) {
        ASSERT_EQ(Random::UnitFloat(uint32_t(out)), quotient(uint32_t(out))) << out;
    }
    for (uint32_t out : {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu})
        EXPECT_EQ(Random::UnitFloat(out), quotient(out)) << out;
    Random a(11), b(11);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.GetUnitInclusiveFloat(), static_cast<float>(b.GetUnitInclusive()));
    EXPECT_EQ(a.GetIndex(), b.GetIndex());
}

TEST(CRandom, MatchesTheRuntimeSequence)
{
    CRandom c; // seed 1
    for (int v : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}) EXPECT_EQ(c.Next(), v);
    c.Seed(1);
    EXPECT_EQ(c.Next(), 41);
    c.Seed(0xFFFFFFFFu);
    for (int i = 0; i < 10000; ++i) {
        const int v = c.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRandom::kMax);
    }
}

} // namespace
