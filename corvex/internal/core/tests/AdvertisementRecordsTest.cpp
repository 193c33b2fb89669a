/*
 * Checks that advertisement records and the replies holding them are read from JSON by element
 * position, that unreadable text is refused, and that a record converts into a
 * MatchAdvertisementInfo. Texts go through ReadAdText, which also checks the stream's state after
 * success and failure alike. Two shared samples, one member and one full advertisement, are
 * embedded in the larger replies, so a change to either alters what several tests expect. The
 * conversion test joins the members it read to slots prepared beforehand, matching them by
 * profile.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/AdvertisementRecords.h"

namespace {

using Corvex::FindAdvertisementsReply;
using Corvex::FindObservableAdvertisementsReply;
using Corvex::HostAdvertisementReply;
using Corvex::JoinAdvertisementReply;
using Corvex::LeaveAdvertisementReply;
using Corvex::MatchAdvertisementInfo;
using Corvex::PlayerRatingInfo;
using Corvex::WWAdvertisement;
using Corvex::WWMatchMember;
using AdReader = Corvex::JsonStream::ReadStream;

// Reads `text` with the record's own reader; the nesting must be closed
// again whatever the outcome.
template <typename Record>
bool ReadAdText(const std::string& text, Record& record)
{
    AdReader stream(text.data(), uint32_t(text.size()), true);
    const bool ok = record.ReadJson(stream);
    // EXPECT is used because ASSERT needs a function returning void, and the caller still needs
    // the result. These checks also run after a failed read, which is what the truncation test
    // relies on.
    EXPECT_EQ(stream.GetScopeDepth(), 0u);
    EXPECT_LE(stream.GetPosition(), stream.GetSize());
    return ok;
}

// In reading order: firstId, profileId, memberValue, statGroupId, value1, value2. The values all
// differ, so two swapped fields would show.
const std::string kAdMember = "[1,100,4,55,9,10]";
// Eighteen elements, the last being the member list. The doubled backslashes put JSON escapes into
// the text, so the reader has to decode them. This must stay below kAdMember, because strings in
// one source file are initialized in the order of their definition.
const std::string kAdGolden = "[5,6,7,8,\"t\\u00e9xt\",1,\"N\\u00e4me\",1,\"Map\",\"opt=1\",1,8,2,\"slots\",0,3,1,[" +
                              kAdMember + ",[2,200,-3,66,0,0]]]";

TEST(AdvertisementRecords, GoldenAdvertisementReadsEveryElementInOrder)
{
    WWAdvertisement ad;
    ASSERT_TRUE(ReadAdText(kAdGolden, ad));
    EXPECT_EQ(ad.advertisementId, 5);
    EXPECT_EQ(ad.platformLobbyId, 6);
    EXPECT_EQ(ad.thirdId, 7);
    EXPECT_EQ(ad.hostProfileId, 8);
    EXPECT_TRUE(ad.text == u"t\u00e9xt");
    EXPECT_EQ(ad.state, 1);
    EXPECT_TRUE(ad.name == u"N\u00e4me");
    EXPECT_TRUE(ad.listed);
    EXPECT_TRUE(ad.mapName == u"Map");
    EXPECT_TRUE(ad.options == u"opt=1");
    EXPECT_TRUE(ad.passworded);
    EXPECT_EQ(ad.maxPlayers, 8);
    // This is the thirteenth element of the record, not the size of the member list; the sample
    // merely gives both the value 2.
    EXPECT_EQ(ad.count, 2);
    EXPECT_TRUE(ad.slotText == u"slots");
    EXPECT_FALSE(ad.flag1);
    EXPECT_EQ(ad.value, 3);
    EXPECT_TRUE(ad.flag2);
    ASSERT_EQ(ad.members.Count(), 2u);
    const WWMatchMember& first = ad.members[0];
    EXPECT_EQ(first.firstId, 1);
    EXPECT_EQ(first.profileId, 100);
    EXPECT_EQ(first.memberValue, 4);
    EXPECT_EQ(first.statGroupId, 55);
    EXPECT_EQ(first.value1, 9);
    EXPECT_EQ(first.value2, 10);
    EXPECT_EQ(ad.members[1].memberValue, -3);
}

TEST(AdvertisementRecords, NullsKeepTheDefaults)
{
    {
        SCOPED_TRACE("a null member and a null rating element");
        WWMatchMember member;
        ASSERT_TRUE(ReadAdText("[null,null,null,null,null,null]", member));
        EXPECT_EQ(member.firstId, -1);
        EXPECT_EQ(member.profileId, -1);
        EXPECT_EQ(member.memberValue, -1);
        EXPECT_EQ(member.statGroupId, -1);
        EXPECT_EQ(member.value1, -1);
        EXPECT_EQ(member.value2, -1);
        PlayerRatingInfo rating;
        // Mixing nulls with numbers shows that a null uses up its position: 3 still lands in id2
        // and 4 in value2 instead of moving forward.
        ASSERT_TRUE(ReadAdText("[null,3,null,4]", rating));
        EXPECT_EQ(rating.id1, -1);
        EXPECT_EQ(rating.id2, 3);
        EXPECT_EQ(rating.value1, -1);
        EXPECT_EQ(rating.value2, 4);
    }
    {
        SCOPED_TRACE("six elements, the other twelve null");
        WWAdvertisement ad;
        // Six values and twelve nulls make up the eighteen positions. The nulls are needed: the
        // same six values on their own are refused in UnreadableAdvertisementsFailTheirReply.
        ASSERT_TRUE(ReadAdText("[5,6,7,8,\"t\",1,null,null,null,null,null,null,null,null,null,null,null,null]", ad));
        EXPECT_EQ(ad.advertisementId, 5);
        EXPECT_EQ(ad.state, 1);
        EXPECT_TRUE(ad.name.IsEmpty());
        EXPECT_FALSE(ad.listed);
        EXPECT_EQ(ad.maxPlayers, 0);
        EXPECT_EQ(ad.members.Count(), 0u);
    }
    {
        SCOPED_TRACE("a whole null advertisement converts to the defaults");
        WWAdvertisement ad;
        ASSERT_TRUE(ReadAdText("null\n", ad));
        MatchAdvertisementInfo info;
        info.Reset();
        // The defaults are not uniform: the match and lobby IDs come out as 0, while the host
        // profile comes out as -1. Code that tests for a missing ID has to use the right one.
        Corvex::AdvertisementFromWW(info, ad);
        EXPECT_EQ(info.matchId, 0);
        EXPECT_EQ(info.platformLobbyId, 0);
        EXPECT_EQ(info.hostProfileId, -1);
        EXPECT_EQ(info.listed, 0);
        EXPECT_EQ(info.kind, 0);
        EXPECT_EQ(info.sessionType, 0);
        EXPECT_EQ(info.slots.Count(), 0u);
    }
}

TEST(AdvertisementRecords, SixtyFourBitIdsKeepMinusOneAndTheFullRange)
{
    WWMatchMember member;
    // The fourth element is a quoted "-1", so a 64-bit ID may arrive as a string as well as a
    // number. The second is the largest signed 64-bit value and must not lose digits on the way.
    ASSERT_TRUE(ReadAdText("[-1,9223372036854775807,0,\"-1\",0,0]", member));
    EXPECT_EQ(member.firstId, -1);
    EXPECT_EQ(member.profileId, INT64_MAX);
    EXPECT_EQ(member.statGroupId, -1);
}

// What makes an advertisement unreadable fails every reply that holds it.
TEST(AdvertisementRecords, UnreadableAdvertisementsFailTheirReply)
{
    // One byte more than the longest accepted text, 65,535 bytes.
    const std::string longText(65536, 'a');
    struct Case {
        const char* what;
        std::string ad;
    };
    // Apart from the first case, which is too short, these are full eighteen-element records with
    // one element spoiled. The numbers sit just outside the range: 2147483648 is INT32_MAX + 1 and
    // -2147483649 is INT32_MIN - 1. 4294967296 is 2^32, which would turn into a harmless-looking 0
    // if it were cut to 32 bits.
    const Case cases[] = {
        {"only six elements", "[5,6,7,8,\"t\",1]"},
        {"state beyond 32 bits", "[5,6,7,8,\"t\",2147483648,\"n\",1,\"m\",\"o\",1,8,2,\"s\",0,3,1,[]]"},
        {"state below 32 bits", "[5,6,7,8,\"t\",-2147483649,\"n\",1,\"m\",\"o\",1,8,2,\"s\",0,3,1,[]]"},
        {"maximum players beyond 32 bits", "[5,6,7,8,\"t\",1,\"n\",1,\"m\",\"o\",1,4294967296,2,\"s\",0,3,1,[]]"},
        {"listed flag 2", "[5,6,7,8,\"t\",1,\"n\",2,\"m\",\"o\",1,8,2,\"s\",0,3,1,[]]"},
        {"last flag -1", "[5,6,7,8,\"t\",1,\"n\",1,\"m\",\"o\",1,8,2,\"s\",0,3,-1,[]]"},
        {"name longer than 65,535 bytes", "[5,6,7,8,\"t\",1,\"" + longText + "\",1,\"m\",\"o\",1,8,2,\"s\",0,3,1,[]]"},
        {"text where a number goes", "[\"x\",6,7,8,\"t\",1,\"n\",1,\"m\",\"o\",1,8,2,\"s\",0,3,1,[]]"},
        {"members not a list", "[5,6,7,8,\"t\",1,\"n\",1,\"m\",\"o\",1,8,2,\"s\",0,3,1,5]"},
        {"member with five elements", "[5,6,7,8,\"t\",1,\"n\",1,\"m\",\"o\",1,8,2,\"s\",0,3,1,[[1,2,3,4,5]]]"},
        {"member value beyond 32 bits",
         "[5,6,7,8,\"t\",1,\"n\",1,\"m\",\"o\",1,8,2,\"s\",0,3,1,[[1,2,2147483648,4,5,6]]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WWAdvertisement ad;
        EXPECT_FALSE(ReadAdText(c.ad, ad));
        FindAdvertisementsReply find;
        // The rest of the reply is well formed, with a result of 0 and an empty ratings list, so
        // the advertisement is the sole reason for the failure.
        EXPECT_FALSE(ReadAdText("[0,[" + c.ad + "],[]]", find));
        FindObservableAdvertisementsReply observable;
        EXPECT_FALSE(ReadAdText("[0,[" + c.ad + "]]", observable));
    }
    {
        SCOPED_TRACE("the same texts, made readable, pass");
        WWAdvertisement ad;
        // The exact limits are accepted: INT32_MIN as the state and INT32_MAX as the maximum
        // players, with 0 as the other legal flag value.
        EXPECT_TRUE(ReadAdText("[5,6,7,8,\"t\",-2147483648,\"n\",0,\"m\",\"o\",1,2147483647,2,\"s\",0,3,1,[]]", ad));
        EXPECT_EQ(ad.state, INT32_MIN);
        EXPECT_EQ(ad.maxPlayers, INT32_MAX);
    }
}

TEST(AdvertisementRecords, GoldenReplies)
{
    {
        SCOPED_TRACE("find");
        FindAdvertisementsReply reply;
        // The null after the golden record still counts as an element, so the list has two
        // entries, and the second keeps its default values.
        ASSERT_TRUE(ReadAdText("[3,[" + kAdGolden + ",null],[[1,2,3,4],[5,6,7,8]]]", reply));
        EXPECT_EQ(reply.result, 3); // a plain number: no range
        ASSERT_EQ(reply.advertisements.Count(), 2u);
        EXPECT_EQ(reply.advertisements[0].members.Count(), 2u);
        EXPECT_EQ(reply.advertisements[1].hostProfileId, -1); // null element: a default record
        ASSERT_EQ(reply.ratings.Count(), 2u);
        EXPECT_EQ(reply.ratings[1].id1, 5);
        EXPECT_EQ(reply.ratings[1].id2, 6);
        EXPECT_EQ(reply.ratings[1].value1, 7);
        EXPECT_EQ(reply.ratings[1].value2, 8);
        EXPECT_FALSE(ReadAdText("[0,[]]", reply)); // the ratings are missing
    }
    {
        SCOPED_TRACE("observable");
        FindObservableAdvertisementsReply reply;
        ASSERT_TRUE(ReadAdText("[99,[" + kAdGolden + "]]", reply));
        EXPECT_EQ(reply.result, 99);
        ASSERT_EQ(reply.advertisements.Count(), 1u);
        EXPECT_EQ(reply.advertisements[0].advertisementId, 5);
    }
    {
        SCOPED_TRACE("host");
        HostAdvertisementReply reply;
        // The ID 12345678901234 does not fit in 32 bits, and 65535 is the highest port that is
        // accepted.
        ASSERT_TRUE(ReadAdText("[0,12345678901234,\"x\",\"relay.example\",65535,[" + kAdMember + "]]", reply));
        EXPECT_EQ(reply.result, 0);
        EXPECT_EQ(reply.advertisementId, 12345678901234);
        EXPECT_TRUE(reply.text == u"x");
        EXPECT_TRUE(reply.relayHost == "relay.example");
        EXPECT_EQ(reply.relayPort, 65535);
        ASSERT_EQ(reply.members.Count(), 1u);
        EXPECT_EQ(reply.members[0].profileId, 100);
        HostAdvertisementReply nulls;
        ASSERT_TRUE(ReadAdText("[null,null,null,null,null,null]", nulls));
        // A null result reads as -1, which keeps it apart from a real result of 0, whereas the ID
        // and the port fall back to 0.
        EXPECT_EQ(nulls.result, -1);
        EXPECT_EQ(nulls.advertisementId, 0);
        EXPECT_EQ(nulls.relayPort, 0);
        HostAdvertisementReply wide;
        // Both neighbours of the port's range of 0 to 65535 fail the whole reply; the value is
        // neither clamped nor wrapped.
        EXPECT_FALSE(ReadAdText("[0,1,\"x\",\"h\",65536,[]]", wide));
        EXPECT_FALSE(ReadAdText("[0,1,\"x\",\"h\",-1,[]]", wide));
    }
    {
        SCOPED_TRACE("join");
        JoinAdvertisementReply reply;
        ASSERT_TRUE(ReadAdText("[12,\"x\",\"h\",2000,[" + kAdMember + "," + kAdMember + "]]", reply));
        EXPECT_EQ(reply.result, 12);
        EXPECT_TRUE(reply.relayHost == "h");
        EXPECT_EQ(reply.relayPort, 2000);
        EXPECT_EQ(reply.members.Count(), 2u);
        EXPECT_FALSE(ReadAdText("[0,\"x\",\"h\",2000]", reply)); // no members
    }
    {
        SCOPED_TRACE("leave");
        LeaveAdvertisementReply reply;
        ASSERT_TRUE(ReadAdText("[77]", reply));
        EXPECT_EQ(reply.result, 77);
        // Drops the 77 read above, so that it cannot be mistaken for something the failed read
        // left behind; the result is expected to be -1 afterwards.
        reply.Reset();
        EXPECT_FALSE(ReadAdText("[]", reply));
        EXPECT_EQ(reply.result, -1);
    }
}

TEST(AdvertisementRecords, ConversionFillsTheMatchAndMergesMembersIntoSlots)
{
    WWAdvertisement ad;
    ASSERT_TRUE(ReadAdText(kAdGolden, ad));
    // A member of profile 200 twice (the later one wins), one of profile -1,
    // one without a slot.
    const std::string memberText = "[[1,100,4,55,9,10],[1,200,5,66,0,0],[1,200,6,77,0,0],"
                                   "[1,-1,7,88,0,0],[1,300,8,99,0,0]]";
    AdReader members(memberText.data(), uint32_t(memberText.size()), true);
    // Reading into a list that already holds the two golden members replaces them: the count below
    // is 5, not 7.
    ASSERT_TRUE(Corvex::ReadWWMatchMemberArray(members, ad.members));
    ASSERT_EQ(ad.members.Count(), 5u);

    MatchAdvertisementInfo info;
    info.Reset();
    // The slots as the slot manager rebuilds them from the slot text.
    const int64_t occupants[] = {200, 100, -1, 200};
    // Only the occupants are filled in. The conversion has to find these slots in place, since it
    // adds the members' values to them.
    for (int64_t occupant : occupants) {
        Corvex::SlotInfo* slot = info.slots.EmplaceBack();
        ASSERT_NE(slot, nullptr);
        slot->occupant.profileId = occupant;
    }
    Corvex::AdvertisementFromWW(info, ad);
    EXPECT_EQ(info.matchId, 5);
    EXPECT_EQ(info.platformLobbyId, 6);
    EXPECT_EQ(info.hostProfileId, 8);
    EXPECT_TRUE(info.name == u"N\u00e4me");
    EXPECT_TRUE(info.mapName == u"Map");
    // Compared with a narrow literal, while the record's own options are wide: the conversion
    // changes the character type here but leaves the name and the map name wide.
    EXPECT_TRUE(info.options == "opt=1");
    EXPECT_TRUE(info.passworded);
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.maxPlayers, 8);
    EXPECT_EQ(info.state, 1);
    EXPECT_EQ(info.sessionType, 0);
    EXPECT_EQ(info.listed, 1);
    EXPECT_TRUE(info.connectionUrl.IsEmpty());
    EXPECT_EQ(info.customData.Count(), 0u);
    struct Expected {
        int64_t statGroup;
        int32_t memberValue;
    };
    // Slot 0 (profile 200) gets 77 and 6 from the later of its two members, and slot 1 (profile
    // 100) gets 55 and 4. Slot 2 shows that -1 is matched like any other profile. Slot 3 names 200
    // again but keeps -1 and -1, because a member fills just the first slot with its profile. The
    // member of profile 300 has no slot and is dropped.
    const Expected expected[] = {{77, 6}, {55, 4}, {88, 7}, {-1, -1}};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info.slots[i].value64, expected[i].statGroup);
        EXPECT_EQ(info.slots[i].value32, expected[i].memberValue);
    }
}

// Every cut of a full find reply either reads or fails, never past the end
// and never with a scope left open; hostile nesting is refused.
TEST(AdvertisementRecords, TruncatedAndHostileInput)
{
    const std::string full = "[0,[" + kAdGolden + "],[[1,2,3,4]]]";
    // Starts with the empty text and stops one byte short of the full reply. The result is ignored
    // on purpose, because the checks that matter here are those inside ReadAdText.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        FindAdvertisementsReply reply;
        ReadAdText(full.substr(0, cut), reply);
    }
    // The brackets open 100,000 levels where the first advertisement should be and are hardly
    // closed. The read has to return false with its scopes unwound.
    const std::string deep = "[0,[" + std::string(100000, '[') + "]]";
    FindAdvertisementsReply reply;
    EXPECT_FALSE(ReadAdText(deep, reply));
    // Despite the variable's name, this is 50,000 nested openings in the place of the member list,
    // not a long list of members.
    const std::string manyMembers = "[0,1,\"x\",\"h\",1,[" + std::string(50000, '[') + "]]";
    HostAdvertisementReply host;
    EXPECT_FALSE(ReadAdText(manyMembers, host));
}

TEST(AdvertisementRecords, RecordsLongerThanTheirOwnElementsReadAndKeepTheirNeighboursInStep)
{
    // A newer service may append elements; each record reads as the
    // elements this client knows, and the record after it still reads.
    const std::string member = "[1,100,4,55,9,10,\"extra\",[1,[2]],null,-5]";
    // Five extra elements follow the member list, among them an object and nested lists, which
    // have to be skipped whole. The member inside has four extras of its own after its six known
    // elements.
    const std::string longer =
        "[5,6,7,8,\"t\",1,\"n\",1,\"m\",\"o\",1,8,2,\"s\",0,3,1,[" + member + "],42,\"more\",{\"k\":[1,2]},[[]],null]";
    const std::string next = "[9,0,-1,10,\"\",0,\"second\",1,\"\",\"\",0,2,0,\"\",0,0,0,[]]";
    FindAdvertisementsReply reply;
    // The first rating also has a surplus 5. If it were left unread, the next rating would start
    // in the wrong place and its id1 would not be 6.
    ASSERT_TRUE(ReadAdText("[0,[" + longer + "," + next + "],[[1,2,3,4,5],[6,7,8,9]]]", reply));
    ASSERT_EQ(reply.advertisements.Count(), 2u);
    EXPECT_EQ(reply.advertisements[0].advertisementId, 5);
    ASSERT_EQ(reply.advertisements[0].members.Count(), 1u);
    EXPECT_EQ(reply.advertisements[0].members[0].value2, 10);
    EXPECT_EQ(reply.advertisements[1].advertisementId, 9);
    EXPECT_TRUE(reply.advertisements[1].name == u"second");
    ASSERT_EQ(reply.ratings.Count(), 2u);
    EXPECT_EQ(reply.ratings[1].id1, 6);
    {
        SCOPED_TRACE("an extra element that is no value still fails");
        WWAdvertisement ad;
        // Skipped elements are still parsed: the bare word true is refused, and so is the extra
        // list in the next text, which breaks off in the middle.
        EXPECT_FALSE(ReadAdText("[5,6,7,8,\"t\",1,\"n\",1,\"m\",\"o\",1,8,2,\"s\",0,3,1,[],true]", ad));
        EXPECT_FALSE(ReadAdText("[5,6,7,8,\"t\",1,\"n\",1,\"m\",\"o\",1,8,2,\"s\",0,3,1,[],[1,", ad));
    }
}

} // namespace
