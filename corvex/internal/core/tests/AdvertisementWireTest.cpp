// The advertisement's two wire forms as fixtures: the 24 form parameters of
// the host and update requests, and the server record turned into the
// client's advertisement with its slots rebuilt from the slot text; the
// slot text itself and the stored form in the caches' entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvex/internal/core/AdvertisementSlots.h"
#include "corvex/internal/core/AdvertisementWire.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

using Corvex::MatchAdvertisementInfo;
using Corvex::NarrowString;
using Corvex::SlotInfo;
using Corvex::SlotManager;

// Copies by length, not up to a zero byte, so a zero inside a text would show up in the
// comparisons instead of cutting the text short.
std::string WireText(const NarrowString& text)
{
    return std::string(text.c_str(), text.Length());
}

// One slot per (profile ID, state) pair, in the order given. The tests use -1 as the ID of an open
// slot; fields not set here keep what a new SlotInfo has.
NetworkArray<SlotInfo> WireSlots(const std::vector<std::pair<int64_t, int32_t>>& players)
{
    NetworkArray<SlotInfo> slots;
    for (const auto& [id, state] : players) {
        SlotInfo slot;
        slot.occupant.profileId = id;
        slot.state = state;
        // A fixed team gives the round trip through the slot text a value to look for besides the
        // ID and the state.
        slot.team = 2;
        slots.PushBack(slot);
    }
    return slots;
}

// The match behind the parameter test. The expected list there repeats these values by hand, so a
// change here needs the same change in that list.
Corvex::MatchInfo WireHostedMatch()
{
    Corvex::MatchInfo match;
    MatchAdvertisementInfo& ad = match.advertisement;
    // Above 2^32, so an ID narrowed to 32 bits on its way out would change the advertisementid
    // parameter.
    ad.matchId = 4200000000123;
    // U+00E9 is one UTF-16 unit here and the two bytes c3 a9 in the parameter. The ampersand
    // checks that parameter values are held unescaped; escaping belongs to the joined form text.
    ad.name = u"N\u00e4me & co";
    ad.mapName = u"Map 2";
    ad.options = "a=1&b";
    ad.hostProfileId = 500;
    ad.passworded = true;
    ad.state = 1;
    // Three slots make maxplayers 3. Only the first has a player, and the two open ones differ in
    // state, so the round trip can check that the state belongs to the right slot.
    ad.slots = WireSlots({{500, 0}, {-1, 1}, {-1, 0}});
    ad.platformLobbyId = 77; // not sent
    match.password = u"pw";
    match.automatchPollId = 99;
    match.matchType = 2;
    match.arbitrated = true;
    return match;
}

// Pins names, values and order together, then reads the written slot text back into slots.
TEST(AdvertisementWire, TheTwentyFourParametersInOrder)
{
    Corvex::VersionAndDataChecksums version;
    version.modName = "Tellan";
    version.modVersion = "1.2";
    version.modDLLFile = "rules.dll";
    // The checksums are unsigned here but go out as signed 32-bit decimals: 0x80000000 becomes
    // -2147483648 and 0xFFFFFFFF becomes -1, while 12345 reads the same either way.
    version.modDLLChecksum = 0x80000000u;
    version.dataChecksum = 0xFFFFFFFFu;
    version.appBinaryChecksum = 12345;
    version.cheatsEnabled = false;
    const Corvex::MatchInfo match = WireHostedMatch();
    Corvex::HttpURLBuilder request;
    // The second argument comes out as the visible parameter: true gives 1 here, and false gives 0
    // in the form body test.
    Corvex::WriteAdvertisementParams(match, true, version, request);

    // The expected slotinfo comes from the same encoder the writer uses, so this test proves that
    // the text is passed on unchanged, not what its bytes are. The form body test below holds a
    // literal slot text for that.
    NarrowString slotText;
    ASSERT_TRUE(SlotManager::GetStringFromSlots(match.advertisement.slots, slotText));
    // Compared as one list, so a missing, extra, renamed or moved parameter fails. The host
    // profile ID 500 is expected twice, as ownerid and as hostid.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"advertisementid", "4200000000123"},
        {"flags", ""},
        {"description", "N\xc3\xa4me & co"},
        {"state", "1"},
        {"ownerid", "500"},
        {"hostid", "500"},
        {"visible", "1"},
        {"mapname", "Map 2"},
        {"options", "a=1&b"},
        {"passworded", "1"},
        {"password", "pw"},
        {"maxplayers", "3"},
        {"currentPlayers", "1"},
        {"slotinfo", WireText(slotText)},
        {"automatchPoll_id", "99"},
        {"matchtype", "2"},
        {"modname", "Tellan"},
        {"modversion", "1.2"},
        {"moddllfile", "rules.dll"},
        {"moddllchecksum", "-2147483648"},
        {"datachecksum", "-1"},
        {"appbinarychecksum", "12345"},
        {"cheatsenabled", "0"},
        {"arbitrated", "1"},
    };
    std::vector<std::pair<std::string, std::string>> written;
    for (const auto& param : request.GetParams()) written.emplace_back(WireText(param.name), WireText(param.value));
    EXPECT_EQ(written, expected);

    // The slot text brings the same slots back.
    NetworkArray<SlotInfo> slots;
    ASSERT_TRUE(SlotManager::GetSlotsFromString(slots, slotText));
    // Stops the test on a wrong count, since the next lines index the slots.
    ASSERT_EQ(slots.Count(), 3u);
    EXPECT_EQ(slots[0].occupant.profileId, 500);
    EXPECT_EQ(slots[1].state, 1);
    EXPECT_EQ(slots[2].team, 2);
}

// Pins the joined text, where the first test looks at the parameters before joining. Values are
// percent-escaped with lower-case hex digits: the name becomes %c3%a9 and the closing "=" of the
// slot text %3d. Most other values show the defaults of a fresh match and a fresh version record,
// such as state 2, owner -1 and INVALID for the mod texts.
TEST(AdvertisementWire, TheFormBodyBytes)
{
    // A match without slots or texts beyond the defaults, as it goes out.
    Corvex::MatchInfo match;
    match.advertisement.matchId = 7;
    match.advertisement.name = u"\u00e9";
    Corvex::HttpURLBuilder request;
    Corvex::WriteAdvertisementParams(match, false, Corvex::VersionAndDataChecksums(), request);
    // "eNrjYQABAABOAA0=" is the slot text of no slots (version 12, count 0).
    EXPECT_EQ(WireText(request.GetParameterText()),
              "advertisementid=7&flags=&description=%c3%a9&state=2&ownerid=-1&hostid=-1&visible=0&mapname=&options=&"
              "passworded=0&password=&maxplayers=0&currentPlayers=1&slotinfo=eNrjYQABAABOAA0%3d&automatchPoll_id=-1&"
              "matchtype=-1&modname=INVALID&modversion=INVALID&moddllfile=INVALID&moddllchecksum=0&datachecksum=0&"
              "appbinarychecksum=0&cheatsenabled=0&arbitrated=0");
}

// Texts that read and texts that must be refused. A refused text has to return false and also
// leave no slots behind.
TEST(AdvertisementWire, SlotTexts)
{
    struct Case {
        const char* what;
        std::string text;
        bool reads;
        uint32_t slots;
    };
    NarrowString two;
    ASSERT_TRUE(SlotManager::GetStringFromSlots(WireSlots({{7, 0}, {8, 2}}), two));
    NarrowString none;
    // A list without slots still has a text of its own, which reads successfully as zero slots.
    // The empty text is a different case and is refused.
    ASSERT_TRUE(SlotManager::GetStringFromSlots(WireSlots({}), none));
    const Case cases[] = {
        {"two slots", WireText(two), true, 2},
        {"no slots", WireText(none), true, 0},
        {"empty text", "", false, 0},
        // Version 11, no slots: "CwAAAAAA" is the six bytes 0b 00 00 00 00 00.
        {"another record version", "CwAAAAAA", false, 0},
        {"not base64", "%%%", false, 0},
        {"cut short", WireText(two).substr(0, WireText(two).size() / 2), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with one slot already in the list. Had a read left old content alone or appended
        // to it, the count would be 1 instead of 0, or 3 instead of 2.
        NetworkArray<SlotInfo> slots = WireSlots({{1, 0}});
        EXPECT_EQ(SlotManager::GetSlotsFromString(slots, NarrowString(c.text.c_str(), uint32_t(c.text.size()))),
                  c.reads);
        EXPECT_EQ(slots.Count(), c.slots);
    }
}

// Builds on the account fixture because the conversion is a member of the advertisement service,
// which is reached through the manager.
class AdvertisementConversion : public AccountTest::AccountServiceTest {
protected:
    // Takes a record the way a reply does: JSON text into the server's record, then that record
    // into the client's advertisement. Returning a value rules out ASSERT_TRUE, which needs a void
    // function, so after a failed read the conversion still runs and later checks fail as well.
    MatchAdvertisementInfo Convert(const std::string& record)
    {
        Corvex::WWAdvertisement source;
        Corvex::JsonStream::ReadStream stream(record.data(), uint32_t(record.size()), true);
        EXPECT_TRUE(source.ReadJson(stream));
        MatchAdvertisementInfo target;
        target.Reset();
        manager->GetAdvertisementService().AdvertisementFromWW(target, source);
        return target;
    }
};

TEST_F(AdvertisementConversion, RecordsBecomeAdvertisementsWithTheirSlots)
{
    NarrowString slotText;
    // Player 100 in slot 0, slot 1 open, player 200 in slot 2. The member lists below are matched
    // against this layout.
    ASSERT_TRUE(SlotManager::GetStringFromSlots(WireSlots({{100, 0}, {-1, 0}, {200, 0}}), slotText));
    {
        SCOPED_TRACE("whole record");
        // The record ends with three members, whose second field is the profile ID. Member 200
        // finds its own slot, 2, and leaves 4 and 55 there; member -1 goes to the open slot 1 with
        // 66; member 300 has no slot in the text and adds none, so the count stays 3.
        const MatchAdvertisementInfo ad =
            Convert("[5,6,7,100,\"t\",1,\"Name\",1,\"Map\",\"opt\",1,8,2,\"" + WireText(slotText) +
                    "\",0,3,1,[[1,200,4,55,0,0],[1,-1,9,66,0,0],[1,300,1,1,0,0]]]");
        EXPECT_EQ(ad.matchId, 5);
        EXPECT_EQ(ad.platformLobbyId, 6);
        EXPECT_EQ(ad.hostProfileId, 100);
        EXPECT_TRUE(ad.name == u"Name");
        EXPECT_EQ(WireText(ad.options), "opt");
        EXPECT_EQ(ad.kind, 0);
        EXPECT_EQ(ad.sessionType, 0);
        EXPECT_EQ(ad.listed, 1);
        ASSERT_EQ(ad.slots.Count(), 3u);
        EXPECT_EQ(ad.slots[2].value64, 55);
        EXPECT_EQ(ad.slots[2].value32, 4);
        EXPECT_EQ(ad.slots[1].value64, 66); // a member of -1 takes the first open slot
        // Player 100 has a slot but no member entry, so the value keeps its -1.
        EXPECT_EQ(ad.slots[0].value64, -1);
        EXPECT_TRUE(ad.connectionUrl.IsEmpty());
    }
    {
        SCOPED_TRACE("null record");
        // A null record still converts and yields the empty values: 0 for the match and lobby IDs,
        // but -1 for the host.
        const MatchAdvertisementInfo ad = Convert("null ");
        EXPECT_EQ(ad.matchId, 0);
        EXPECT_EQ(ad.platformLobbyId, 0);
        EXPECT_EQ(ad.hostProfileId, -1);
        EXPECT_EQ(ad.listed, 0);
        EXPECT_TRUE(ad.slots.IsEmpty());
    }
    // The slot text is read as far as its first zero, as its UTF-8 form.
    struct Case {
        const char* what;
        std::string slotText;
        uint32_t slots;
    };
    // The zeros are JSON escapes, so they reach the text only when the record is parsed. In the
    // first case the reading stops before "%%%", which would not decode. In the last it stops
    // after the one letter, so the valid slot text behind the zero is not reached and no slots
    // result.
    const Case cases[] = {
        {"a zero ends the text", WireText(slotText) + "\\u0000%%%", 3},
        {"a letter outside ASCII after it", WireText(slotText) + "\\u00e9", 3},
        {"outside ASCII before a zero", "\\u00e9\\u0000" + WireText(slotText), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MatchAdvertisementInfo ad =
            Convert("[5,0,0,1,null,null,null,1,null,null,null,null,null,\"" + c.slotText + "\",null,null,null,null]");
        EXPECT_EQ(ad.slots.Count(), c.slots);
    }
    {
        SCOPED_TRACE("slot text of another version: listed, without slots");
        const MatchAdvertisementInfo ad =
            Convert("[5,0,0,1,null,null,null,1,null,null,null,null,null,\"CwAAAAAA\",null,null,null,null]");
        // An unreadable slot text costs the advertisement its slots and nothing more.
        EXPECT_EQ(ad.listed, 1);
        EXPECT_TRUE(ad.slots.IsEmpty());
    }
}

// Follows one entry through adding, replacing and trimming, and checks which slot fields the
// stored copy gives up: the alias and the slot index are cleared, the profile ID stays.
TEST(AdvertisementCacheEntries, StoredCopiesKeepPlayerIdsAndTheIdListDecides)
{
    Corvex::AdvertisementCache::Entry entry(0);
    MatchAdvertisementInfo first;
    first.matchId = 1;
    first.slots = WireSlots({{7, 0}});
    first.slots[0].occupant.alias = u"Hale";
    // Set to 0 so that the -1 found in the stored copy shows it was cleared and not just left at
    // its default.
    first.slots[0].slotIndex = 0;
    MatchAdvertisementInfo second;
    second.matchId = 2;
    entry.AddAdvertisement(first);
    entry.AddAdvertisement(second);
    // The entry holds its own copy, so the new name reaches it only with the next
    // AddAdvertisement. Match ID 1 is already held, so the count stays 2 and the advertisement
    // stays at index 0.
    first.name = u"renamed";
    entry.AddAdvertisement(first); // replaces, keeps its place
    ASSERT_EQ(entry.advertisements.Count(), 2u);
    EXPECT_TRUE(entry.advertisements[0].name == u"renamed");
    EXPECT_EQ(entry.advertisements[0].slots[0].occupant.profileId, 7);
    EXPECT_TRUE(entry.advertisements[0].slots[0].occupant.alias.IsEmpty());
    EXPECT_EQ(entry.advertisements[0].slots[0].slotIndex, -1);

    NetworkArray<int64_t> keep;
    keep.PushBack(2);
    keep.PushBack(3);
    // The list names 2 and 3. Match 1 is dropped, match 2 stays, and 3 has no advertisement to
    // keep; its ID is stored all the same, which is why matchIds ends with two entries.
    entry.KeepOnly(keep);
    ASSERT_EQ(entry.advertisements.Count(), 1u);
    EXPECT_EQ(entry.advertisements[0].matchId, 2);
    EXPECT_EQ(entry.matchIds.Count(), 2u);
}

// Uses the slow way, AddAdvertisement for each and then KeepOnly, as the yardstick for StoreReply,
// which must give the same advertisements in the same order.
TEST(AdvertisementCacheEntries, AReplyStoredAtOnceEqualsAddingEachThenKeepingItsIds)
{
    // (match ID, name) pairs: what the entry held, then the reply.
    using Ads = std::vector<std::pair<int64_t, const char16_t*>>;
    struct Case {
        const char* what;
        Ads held;
        Ads reply;
    };
    // Second case traced: the entry holds 3, 1, 9 and the reply brings 1, 4, 3. 3 and 1 are
    // renewed where they stand, 4 goes to the end and 9 is dropped, giving 3, 1, 4. In the third,
    // match 5 comes twice and the later text "second5" stays, behind the 2 that was already there.
    const Case cases[] = {
        {"empty entry", {}, {{1, u"a"}, {2, u"b"}}},
        {"replaced in place, new appended, gone dropped",
         {{3, u"old3"}, {1, u"old1"}, {9, u"old9"}},
         {{1, u"new1"}, {4, u"new4"}, {3, u"new3"}}},
        {"a match ID twice in the reply", {{2, u"old2"}}, {{5, u"first5"}, {2, u"new2"}, {5, u"second5"}}},
        {"empty reply", {{1, u"old1"}}, {}},
    };
    auto make = [](const Ads& ads) {
        NetworkArray<MatchAdvertisementInfo> list;
        for (const auto& [id, name] : ads) {
            MatchAdvertisementInfo ad;
            ad.matchId = id;
            ad.name = name;
            // Each advertisement gets a slot with an alias, so the final loop can index slot 0 and
            // see that StoreReply clears aliases just as AddAdvertisement does.
            ad.slots = WireSlots({{id, 0}});
            ad.slots[0].occupant.alias = u"someone";
            list.PushBack(ad);
        }
        return list;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Corvex::AdvertisementCache::Entry oneByOne(0);
        Corvex::AdvertisementCache::Entry atOnce(0);
        for (const MatchAdvertisementInfo& ad : make(c.held)) {
            oneByOne.AddAdvertisement(ad);
            atOnce.AddAdvertisement(ad);
        }
        NetworkArray<MatchAdvertisementInfo> reply = make(c.reply);
        NetworkArray<int64_t> ids;
        for (const MatchAdvertisementInfo& ad : reply) {
            oneByOne.AddAdvertisement(ad);
            // Repeated match IDs are collected as they come; the last check expects StoreReply to
            // keep the repeats too.
            ids.PushBack(ad.matchId);
        }
        oneByOne.KeepOnly(ids);
        atOnce.StoreReply(reply);
        ASSERT_EQ(atOnce.advertisements.Count(), oneByOne.advertisements.Count());
        for (uint32_t i = 0; i < atOnce.advertisements.Count(); ++i) {
            EXPECT_EQ(atOnce.advertisements[i].matchId, oneByOne.advertisements[i].matchId);
            EXPECT_TRUE(atOnce.advertisements[i].name == oneByOne.advertisements[i].name);
            EXPECT_TRUE(atOnce.advertisements[i].slots[0].occupant.alias.IsEmpty());
        }
        // With both ends given, std::equal also compares the lengths, so a shortened ID list
        // fails.
        EXPECT_TRUE(std::equal(atOnce.matchIds.begin(), atOnce.matchIds.end(), ids.begin(), ids.end()));
    }
}

} // namespace
