/*
 * Checks how the online records behave in memory: their defaults, what clearing resets or keeps,
 * the host lookup, and the independence of copies. Clearing is not uniform, and the tests record
 * the differences: a profile keeps its identifier and a poll reply keeps its result, while slots,
 * items and local profiles go back to their defaults. Copy tests change or clear one object and
 * then inspect the other, so shared storage would show up.
 */
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/OnlineRecords.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Corvex::ItemInstance;
using Corvex::MatchAdvertisementInfo;
using Corvex::MatchInfo;
using Corvex::PlayerInfo;
using Corvex::ProfileInfo;
using Corvex::RemovePlayerInfo;
using Corvex::SlotInfo;
using Corvex::StationInfo;

// Sets the two values that the host lookup works with: the occupant's id, which it compares, and
// the first 16-bit value, which it returns.
SlotInfo OccupiedSlot(int64_t profileId, int16_t value)
{
    SlotInfo slot;
    slot.occupant.profileId = profileId;
    slot.firstValue16 = value;
    return slot;
}

TEST(OnlineRecords, FreshAdvertisementHasItsDefaults)
{
    const MatchAdvertisementInfo advertisement;
    // The version is part of the serialised advertisement, so a different default changes the
    // stored form as well as this test.
    EXPECT_EQ(advertisement.version, 12u);
    EXPECT_TRUE(advertisement.slots.IsEmpty());
    EXPECT_EQ(advertisement.hostProfileId, -1);
    EXPECT_EQ(advertisement.kind, 3);
    EXPECT_EQ(advertisement.state, 2);
    EXPECT_EQ(advertisement.sessionType, 2);
    EXPECT_EQ(advertisement.listed, 1);
}

TEST(OnlineRecords, ProfileClearKeepsTheIdentifierAndTheBuffers)
{
    const ProfileInfo fresh;
    EXPECT_EQ(fresh.profileId, -1);
    EXPECT_EQ(fresh.value32, 0);
    EXPECT_EQ(fresh.status, -1);

    ProfileInfo profile;
    profile.profileId = 42;
    profile.alias = u"Someone";
    profile.value64 = 5;
    profile.status = 9;
    // Taken before the clear, so the later comparison shows that the text was emptied without
    // giving up its buffer. The identifier likewise stays at 42, while the other fields checked
    // return to -1 rather than 0.
    const uint32_t capacity = profile.alias.Capacity();
    profile.Clear();
    EXPECT_EQ(profile.profileId, 42);
    EXPECT_TRUE(profile.alias.IsEmpty());
    EXPECT_EQ(profile.alias.Capacity(), capacity);
    EXPECT_EQ(profile.value64, -1);
    EXPECT_EQ(profile.status, -1);
}

TEST(OnlineRecords, HostSlotValueFindsTheHostsSlot)
{
    MatchAdvertisementInfo advertisement;
    // Slots are matched by profile id, not by position: with host 7, the slot of player 3 is
    // passed over and the second slot's 22 is returned. Without a match the answer is 0, which a
    // slot could also hold, so 0 alone does not prove that the host is absent.
    advertisement.hostProfileId = 7;
    advertisement.slots.PushBack(OccupiedSlot(3, 11));
    EXPECT_EQ(advertisement.HostSlotValue(), 0); // host in no slot
    advertisement.slots.PushBack(OccupiedSlot(7, 22));
    EXPECT_EQ(advertisement.HostSlotValue(), 22);
}

TEST(OnlineRecords, MatchCopyIsDeep)
{
    MatchInfo source;
    source.advertisement.connectionUrl = "match";
    source.advertisement.slots.PushBack(OccupiedSlot(1, 5));
    StationInfo station;
    station.stationId = 100;
    station.wideText = u"station";
    PlayerInfo player;
    player.profile.profileId = 1;
    player.profile.alias = u"one";
    player.stationId = 100;
    station.players.PushBack(player);
    source.stations.PushBack(station);
    RemovePlayerInfo removed;
    removed.narrowText = "gone";
    removed.profile.profileId = 2;
    source.removedPlayers.PushBack(removed);

    MatchInfo copy(source);
    ASSERT_EQ(copy.stations.Count(), 1u);
    ASSERT_EQ(copy.stations[0].players.Count(), 1u);
    EXPECT_TRUE(copy.stations[0].players[0].profile.alias == u"one");
    // Equal text is not enough; different data pointers show that even a string four levels down
    // has its own buffer in the copy.
    EXPECT_NE(copy.stations[0].players[0].profile.alias.Data(), source.stations[0].players[0].profile.alias.Data());
    ASSERT_EQ(copy.removedPlayers.Count(), 1u);
    EXPECT_EQ(copy.removedPlayers[0].profile.profileId, 2);
    ASSERT_EQ(copy.advertisement.slots.Count(), 1u);

    // Edits the copy at several depths and then resets it entirely. The source must keep "one", 5
    // and "match", which it could not do if a list or string were shared.
    copy.stations[0].players[0].profile.alias = u"changed";
    copy.advertisement.slots[0].firstValue16 = 99;
    copy.advertisement.connectionUrl = "other";
    copy.Reset();
    EXPECT_TRUE(source.stations[0].players[0].profile.alias == u"one");
    EXPECT_EQ(source.advertisement.slots[0].firstValue16, 5);
    EXPECT_TRUE(source.advertisement.connectionUrl == "match");
    EXPECT_EQ(source.removedPlayers.Count(), 1u);

    // Assignment is tried separately from the copy constructor, since the two are different
    // operations and either could miss a member.
    MatchInfo assigned;
    assigned = source;
    EXPECT_EQ(assigned.stations[0].players[0].stationId, 100);
}

TEST(OnlineRecords, ItemCopyOwnsItsString)
{
    ItemInstance source;
    source.definition.definitionId = 17;
    source.definition.wideText = u"sword";
    source.narrowText = "instance";
    source.durabilityType = 1;

    ItemInstance copy(source);
    EXPECT_NE(copy.narrowText.Data(), source.narrowText.Data());
    // Unlike a profile's clear, this one also drops the identifier: the definition id goes to -1
    // in the copy, while the source keeps 17 and its texts.
    copy.Clear();
    EXPECT_EQ(copy.definition.definitionId, -1);
    EXPECT_EQ(copy.durabilityType, ItemInstance::DT_None);
    EXPECT_EQ(source.definition.definitionId, 17);
    EXPECT_TRUE(source.definition.wideText == u"sword");
    EXPECT_TRUE(source.narrowText == "instance");
}

TEST(OnlineRecords, SlotClearRestoresEveryDefault)
{
    SlotInfo slot = OccupiedSlot(5, 3);
    slot.state = 2;
    slot.team = 1;
    slot.blob.PushBack(1);
    slot.reservationProfileId = 8;
    slot.reservationTime = 100;
    slot.Clear();
    // An unoccupied slot means that the occupant's id was reset as well. Clearing the occupant
    // through its own Clear() would not be enough, because that keeps the id.
    EXPECT_FALSE(slot.IsOccupied());
    EXPECT_EQ(slot.state, 0);
    EXPECT_EQ(slot.team, -1);
    EXPECT_EQ(slot.firstValue16, 0);
    EXPECT_TRUE(slot.blob.IsEmpty());
    EXPECT_EQ(slot.reservationProfileId, -1);
    EXPECT_EQ(slot.reservationTime, 0);
}

TEST(OnlineRecords, AutomatchPollResetKeepsTheResult)
{
    Corvex::AutomatchPollEvent event;
    EXPECT_EQ(event.GetCategory(), Corvex::EC_Automatch);
    EXPECT_EQ(event.typedCode, 0);
    event.info.resultCode = 4;
    event.info.jobId = 9;
    event.info.result = 3;
    event.info.searchInfos.PushBack(Corvex::AutomatchSearchInfo());
    event.info.mapName = u"text";
    event.info.slotSetting3 = 8;
    // `result` and `resultCode` are separate fields with different fates: the code returns to -1,
    // while the result stays 3. Code that reuses an event after a reset still sees the earlier
    // result until it is assigned again.
    event.info.Reset();
    EXPECT_EQ(event.info.resultCode, -1);
    EXPECT_EQ(event.info.jobId, -1);
    EXPECT_EQ(event.info.result, 3);
    EXPECT_TRUE(event.info.searchInfos.IsEmpty());
    EXPECT_TRUE(event.info.mapName.IsEmpty());
    EXPECT_EQ(event.info.slotSetting3, -1);
}

} // namespace

namespace {

TEST(OnlineRecords, LocalProfileClearRestoresEveryDefault)
{
    Corvex::LocalProfileInfo local;
    EXPECT_EQ(local.profile.profileId, -1);
    EXPECT_EQ(local.clanID, -1);
    EXPECT_EQ(local.stats.profile.profileId, -1);
    EXPECT_TRUE(local.stats.stats.IsEmpty());
    EXPECT_TRUE(local.avatarCategoryIDs.IsEmpty());

    local.profile.profileId = 31;
    local.profile.alias = u"me";
    local.clanID = 4;
    local.stats.profile.profileId = 31;
    local.stats.profile.alias = u"me";
    local.stats.stats.PushBack(Corvex::MatchStats());
    local.avatarCategoryIDs.PushBack(6);
    // Copied before the original is cleared, so the checks at the end would find empty lists and
    // texts if the two shared storage.
    const Corvex::LocalProfileInfo copy = local;
    local.Clear();
    EXPECT_EQ(local.profile.profileId, -1); // unlike a profile's own Clear
    EXPECT_TRUE(local.profile.alias.IsEmpty());
    EXPECT_EQ(local.clanID, -1);
    // The profile nested in the statistics loses its identifier too, so both places that held 31
    // are back at -1.
    EXPECT_EQ(local.stats.profile.profileId, -1);
    EXPECT_TRUE(local.stats.profile.alias.IsEmpty());
    EXPECT_TRUE(local.stats.stats.IsEmpty());
    EXPECT_TRUE(local.avatarCategoryIDs.IsEmpty());
    // The copy owns its lists and texts.
    EXPECT_EQ(copy.clanID, 4);
    EXPECT_EQ(copy.stats.stats.Count(), 1u);
    EXPECT_TRUE(copy.stats.profile.alias == u"me");
    ASSERT_EQ(copy.avatarCategoryIDs.Count(), 1u);
    EXPECT_EQ(copy.avatarCategoryIDs[0], 6);
}
} // namespace
