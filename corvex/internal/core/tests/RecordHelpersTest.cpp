// The value records' life cycles: Clear gives a record its new state back
// while keeping the buffers it owns, and assignment reuses the
// destination's buffers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/TradeRecords.h"

namespace {

// Turns a record into text so that two records of any type with WriteJson can be compared in one
// step. Fields that WriteJson leaves out would not be covered by such a comparison.
template <typename Record>
std::string HelperJsonOf(const Record& record)
{
    Corvex::JsonStream::WriteStream stream;
    EXPECT_TRUE(record.WriteJson(true, stream));
    // Built from pointer and length, so it doesn't depend on the stream's data being terminated.
    return std::string(stream.GetData(), stream.GetSize());
}

// What clearing a filled record left: its form beside a new record's, and
// whether the buffers it had filled are still its own.
struct Cleared {
    std::string form;
    std::string freshForm;
    // Judged by capacity alone: equal before and after Clear.
    bool buffersKept;
};

// The caller supplies what differs between record types: how to fill one and how to add up the
// capacity of its buffers. The template argument must be named at the call, because it can't be
// deduced from a lambda passed as std::function.
template <typename Record>
Cleared FillAndClear(const std::function<void(Record&)>& fill, const std::function<uint32_t(const Record&)>& capacity)
{
    Record record;
    fill(record);
    // Measured after filling and before clearing, so it is the capacity that Clear has to
    // preserve.
    const uint32_t before = capacity(record);
    // A capacity of 0 on both sides would compare equal and prove nothing about kept buffers.
    EXPECT_GT(before, 0u);
    record.Clear();
    return {HelperJsonOf(record), HelperJsonOf(Record()), capacity(record) == before};
}

TEST(RecordHelpers, ClearResetsEveryFieldAndKeepsTheBuffers)
{
    using namespace Corvex;
    struct Case {
        const char* name;
        // Hides the record type behind a plain call, which lets different records share one table
        // and one loop.
        std::function<Cleared()> run;
    };
    const Case cases[] = {
        {"ItemCategory",
         [] {
             return FillAndClear<ItemCategory>(
                 [](ItemCategory& c) {
                     // Each field gets a value other than its reset value; one left at its default
                     // would look cleared even if Clear forgot it.
                     c.categoryID = 4;
                     c.firstText = u"Weapons";
                     c.value32 = 9;
                     c.secondText = u"Sharp";
                 },
                 [](const ItemCategory& c) { return c.firstText.Capacity() + c.secondText.Capacity(); });
         }},
        {"ItemLocation",
         [] {
             return FillAndClear<ItemLocation>(
                 [](ItemLocation& l) {
                     l.kind = 1;
                     l.version = 2;
                     l.locationID = 3;
                     l.restrictionValue = 4;
                     l.capacity = 5;
                     l.limit = 6;
                     l.locked = true;
                 },
                 [](const ItemLocation&) { return 1u; }); // owns nothing
         }},
        {"WWUserAchievements",
         [] {
             return FillAndClear<WWUserAchievements>(
                 [](WWUserAchievements& u) {
                     // One default element is enough: it makes the array take a buffer and sets it
                     // apart from an empty one.
                     u.profileID = 7;
                     u.granted.PushBack(AchievementGranted());
                 },
                 [](const WWUserAchievements& u) { return u.granted.Capacity(); });
         }},
        {"Achievement",
         [] {
             return FillAndClear<Achievement>(
                 [](Achievement& a) {
                     a.achievementID = 5;
                     a.name = u"Five";
                     a.grantTime = 10;
                     a.granted = true;
                     a.version = 3;
                     a.removed = 1;
                 },
                 [](const Achievement& a) { return a.name.Capacity(); });
         }},
        {"PartyStats",
         [] {
             return FillAndClear<PartyStats>(
                 [](PartyStats& p) {
                     p.statGroupID = 40;
                     p.wideText = u"Team";
                     p.narrowText = "team";
                     p.members.PushBack(ProfileInfo());
                     p.stats.PushBack(MatchStats());
                 },
                 [](const PartyStats& p) {
                     // The capacities are summed, so one buffer released by Clear already lowers
                     // the total and fails the case.
                     return p.wideText.Capacity() + p.narrowText.Capacity() + p.members.Capacity() + p.stats.Capacity();
                 });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Cleared cleared = c.run();
        EXPECT_EQ(cleared.form, cleared.freshForm);
        EXPECT_TRUE(cleared.buffersKept);
    }
}

// The test above compares a cleared record with a new one, which would also hold if both were
// wrong. This one pins the values themselves: -1 for IDs and kinds, 0 for amounts.
TEST(RecordHelpers, NewRecordsHoldTheirResetValues)
{
    const Corvex::AccountBalance balance;
    EXPECT_EQ(balance.value, -1);
    EXPECT_EQ(balance.kind, -1);
    EXPECT_EQ(balance.thirdValue, 0);
    EXPECT_EQ(balance.fourthValue, 0);
    EXPECT_EQ(balance.firstAmount, 0.0f);
    EXPECT_EQ(balance.secondAmount, 0.0f);

    const Corvex::WWUserAchievements user;
    EXPECT_EQ(user.profileID, -1);
    // A new record owns no buffer yet, so creating many empty ones allocates nothing for this
    // array.
    EXPECT_EQ(user.granted.Capacity(), 0u);
    const Corvex::ItemCategory category;
    EXPECT_EQ(category.categoryID, -1);
    EXPECT_EQ(category.value32, -1);
    EXPECT_EQ(category.firstText.Capacity() + category.secondText.Capacity(), 0u);
    const Corvex::PartyStats party;
    EXPECT_EQ(party.statGroupID, -1);
    EXPECT_EQ(party.wideText.Capacity() + party.members.Capacity() + party.stats.Capacity(), 0u);
}

TEST(RecordHelpers, AssignedItemTextsGrowTheDestinationsBufferOnlyWhenTooSmall)
{
    Corvex::ItemInstance source;
    source.narrowText = Corvex::NarrowString(std::string(100, 'x').c_str());
    Corvex::ItemInstance target;
    target.narrowText = "short";
    // The starting point for the growth below: five characters sit in a buffer of 64, too small
    // for the 100 that follow.
    ASSERT_EQ(target.narrowText.Capacity(), 64u);

    // 100 characters don't fit in 64, so the buffer grows to 128, as the next check shows.
    target = source;
    EXPECT_EQ(target.narrowText.Capacity(), 128u);
    // Different addresses mean the text was copied; the two records don't share a buffer.
    EXPECT_NE(target.narrowText.c_str(), source.narrowText.c_str());
    const char* buffer = target.narrowText.c_str();
    // The same text again now fits in 128, so the buffer must stay where it is. An unchanged
    // address shows that no new one was allocated.
    target = source;
    EXPECT_EQ(target.narrowText.c_str(), buffer);
    EXPECT_EQ(target.narrowText.Length(), 100u);
}

} // namespace
