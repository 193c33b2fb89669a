/*
 * Pins the JSON and binary forms of the social records to literal text and bytes, and checks what
 * reading does with null, cut, oversized or out-of-range input. Small helpers write a record to a
 * string or read one back, so tests can pass a value from one form to the other and compare it
 * with the constants. Sample functions and constants describe the same values and must change
 * together. The clan and profile constants are also parts of the member, offer and full-clan ones,
 * so one edit moves several expectations. Further tests cover starting values, Clear and deep
 * copies.
 */
#include "corvex/internal/core/SocialRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/RecordForms.h"

namespace {

using Corvex::Achievement;
using Corvex::AchievementGranted;
using Corvex::ChatMessage;
using Corvex::ClanInfo;
using Corvex::ClanInfoFull;
using Corvex::ClanMemberInfo;
using Corvex::ClanOfferInfo;
using Corvex::ClanPermission;
using Corvex::CommunityEvent;
using Corvex::InvitationInfo;
using Corvex::NarrowString;
using Corvex::News;
using Corvex::StatPeriodic;
using Corvex::WideString;
using Corvex::WWUserAchievements;
using SocialBinaryReader = Corvex::BinaryStream::ReadStream;
using SocialBinaryWriter = Corvex::BinaryStream::WriteStream;
using SocialJsonReader = Corvex::JsonStream::ReadStream;
using SocialJsonWriter = Corvex::JsonStream::WriteStream;

// The lowest byte comes first and only the given width is kept: SocialLe(77, 8) is 4D and seven
// zeros. A signed -1 is written as all ones, so ~0ull serves for both 4 and 8 bytes.
std::string SocialLe(uint64_t value, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

std::string SocialText(const SocialJsonWriter& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// The empty stream is handled apart, so its data pointer is not used when nothing was written.
std::string SocialBytes(const SocialBinaryWriter& stream)
{
    return stream.GetSize() == 0 ? std::string() : std::string(stream.GetData(), stream.GetSize());
}

// The reader works on a buffer of this type. Whoever builds a reader on the result must keep it in
// a variable for as long as the reader is in use.
NetworkArray<char> SocialBuffer(const std::string& bytes)
{
    NetworkArray<char> buffer;
    buffer.Assign(bytes.begin(), bytes.end());
    return buffer;
}

std::string SocialNarrow(const NarrowString& text)
{
    return std::string(text.Data(), text.Length());
}

// Uses EXPECT and not ASSERT, because ASSERT can only leave a function that returns nothing. After
// a failed write the text so far is still returned and compared.
template <typename T>
std::string SocialJsonOf(const T& record, bool full = true)
{
    SocialJsonWriter stream;
    EXPECT_TRUE(record.WriteJson(full, stream));
    return SocialText(stream);
}

// The binary twin of the JSON helper. The lists and round trips below use it to build input as
// well as to check output.
template <typename T>
std::string SocialBinaryOf(const T& record, bool full = true)
{
    SocialBinaryWriter stream;
    EXPECT_TRUE(record.WriteBinary(full, stream));
    return SocialBytes(stream);
}

// Also checks that every scope the reader entered was left again. This runs on failed reads too,
// so a record that gives up halfway must still close what it opened. The result is returned and
// not checked, since many cases expect false.
template <typename T>
bool SocialReadJson(const std::string& text, T& record, bool full = true)
{
    SocialJsonReader stream(text.data(), static_cast<uint32_t>(text.size()), true);
    const bool ok = record.ReadJson(stream, full);
    EXPECT_EQ(stream.GetScopeDepth(), 0u);
    return ok;
}

// The buffer is a named local so that it outlives the reader built on it. ReadBinary takes the
// full flag before the stream, ReadJson after it.
template <typename T>
bool SocialReadBinary(const std::string& bytes, T& record, bool full = true)
{
    const NetworkArray<char> buffer = SocialBuffer(bytes);
    SocialBinaryReader stream(buffer);
    return record.ReadBinary(full, stream);
}

// The flags alternate 0, 1, 0, 1, 0, 1, so a read that is off by one position gives a different
// pattern.
ClanPermission SamplePermission(int32_t rank)
{
    ClanPermission permission;
    permission.rank = rank;
    for (uint32_t i = 0; i < ClanPermission::kFlagCount; ++i) permission.flags[i] = uint8_t(i % 2);
    return permission;
}

// The name has a letter outside ASCII, so UTF-8 in JSON and 16-bit units in binary are both
// exercised. The one permission is there to show that the plain clan form leaves it out.
ClanInfo SampleClan()
{
    ClanInfo clan;
    clan.clanID = 77;
    clan.name = WideString(u"Cl\u00e4n");
    clan.serverValue = 3;
    clan.categoryID = 9;
    clan.serverText = NarrowString("tx");
    clan.description = WideString(u"d");
    clan.permissions.PushBack(SamplePermission(2));
    return clan;
}

// In JSON the umlaut takes two bytes, C3 A4. The literal is split by no terminator, so the tests
// may use strlen on it.
const char kSampleClanJson[] = "[77,\"Cl\xC3\xA4n\",3,9,\"tx\",\"d\"]";
// String lengths count characters and not bytes: the name says 4 and takes 8 bytes, while the
// narrow "tx" says 2 and takes 2. Pieces with zero bytes inside need an explicit length, or they
// would end at the first zero. The whole is 40 bytes long.
const std::string kSampleClanBytes = SocialLe(77, 8) + SocialLe(4, 4) + std::string("C\0l\0\xE4\0n\0", 8) +
                                     SocialLe(3, 4) + SocialLe(9, 4) + SocialLe(2, 4) + "tx" + SocialLe(1, 4) +
                                     std::string("d\0", 2);

// ------------------------------------------------------- reset and copies

TEST(SocialRecords, ConstructionGivesTheResetValues)
{
    ClanOfferInfo offer;
    EXPECT_EQ(offer.recipientID, -1);
    EXPECT_EQ(offer.sender.profileId, -1);
    EXPECT_EQ(offer.clan.clanID, -1);
    // Not every number starts at -1: this one is 0, between two ids that are -1.
    EXPECT_EQ(offer.clan.serverValue, 0);
    EXPECT_EQ(offer.clan.categoryID, -1);

    const ClanPermission permission;
    EXPECT_EQ(permission.rank, -1);
    for (const uint8_t flag : permission.flags) EXPECT_EQ(flag, 0);

    const Achievement achievement;
    EXPECT_EQ(achievement.achievementID, -1);
    EXPECT_EQ(achievement.value32, -1);
    EXPECT_EQ(achievement.version, -1);
    EXPECT_FALSE(achievement.granted);
    EXPECT_FALSE(achievement.grantPending);
    EXPECT_EQ(achievement.grantTime, -1);
    EXPECT_FALSE(achievement.removed);

    const AchievementGranted grant;
    EXPECT_EQ(grant.achievementID, -1);
    EXPECT_EQ(grant.profileID, -1);
    EXPECT_EQ(grant.grantTime, -1);

    const InvitationInfo invitation;
    EXPECT_EQ(invitation.inviter.profileId, -1);
    EXPECT_EQ(invitation.invitee.profileId, -1);
    // An invitation's own numbers start at 0, while the profiles inside it start at -1.
    EXPECT_EQ(invitation.invitationType, 0);
    EXPECT_EQ(invitation.gatheringID, 0);
    EXPECT_EQ(invitation.time, 0);
    EXPECT_EQ(invitation.userValue, 0);

    const ChatMessage message;
    EXPECT_EQ(message.sender.profileId, -1);
    EXPECT_EQ(message.chatroomID, -1);

    const News news;
    for (const int32_t value : news.values) EXPECT_EQ(value, -1);

    const CommunityEvent event;
    for (const int32_t value : event.values) EXPECT_EQ(value, -1);
    EXPECT_TRUE(event.firstItems.IsEmpty());

    const StatPeriodic stat;
    EXPECT_EQ(stat.category, -1);
    EXPECT_EQ(stat.period, -1);
    EXPECT_EQ(stat.firstValue, 0);
    EXPECT_EQ(stat.secondValue, 0);

    const WWUserAchievements user;
    EXPECT_EQ(user.profileID, -1);
    // No capacity means that building the record allocates nothing for its list.
    EXPECT_EQ(user.granted.Capacity(), 0u);
}

TEST(SocialRecords, ClearResetsEmbeddedProfilesAndKeepsBuffers)
{
    // Clear has to reach the profile and the clan inside the offer. Afterwards lengths are 0 but
    // capacities are not, so a record can be filled again without allocating from scratch.
    ClanOfferInfo offer;
    offer.recipientID = 4;
    offer.sender.profileId = 12;
    offer.sender.alias = WideString(u"someone");
    offer.clan = SampleClan();
    offer.Clear();
    EXPECT_EQ(offer.recipientID, -1);
    EXPECT_EQ(offer.sender.profileId, -1);
    EXPECT_EQ(offer.sender.alias.Length(), 0u);
    EXPECT_EQ(offer.clan.clanID, -1);
    EXPECT_TRUE(offer.clan.permissions.IsEmpty());
    EXPECT_GT(offer.clan.permissions.Capacity(), 0u);
    EXPECT_GT(offer.clan.name.Capacity(), 0u);

    // Clear is virtual: through the base it also empties the members.
    ClanInfoFull full;
    full.clanID = 5;
    // One member is needed to tell the two versions of Clear apart: the base version alone would
    // leave it in the list.
    full.members.PushBack(ClanMemberInfo());
    ClanInfo& base = full;
    base.Clear();
    EXPECT_EQ(full.clanID, -1);
    EXPECT_TRUE(full.members.IsEmpty());
}

TEST(SocialRecords, CopiesAreDeepAndOutliveTheirSource)
{
    ClanInfo source = SampleClan();
    source.permissions.PushBack(SamplePermission(5));
    {
        // The copy lives in an inner scope and is destroyed before the source is checked again.
        // Shared storage would show up there as changed or freed data.
        ClanInfo copy(source);
        ASSERT_EQ(copy.permissions.Count(), 2u);
        EXPECT_NE(copy.permissions.begin(), source.permissions.begin());
        EXPECT_EQ(copy.permissions[1].rank, 5);
        // Flag 1 is set in the sample pattern, so the flags were copied and not left at 0.
        EXPECT_EQ(copy.permissions[0].flags[1], 1);
        EXPECT_NE(copy.name.Data(), source.name.Data());
        // A write through the copy; the source must still say 2 after the scope ends.
        copy.permissions[0].rank = 99;
    }
    EXPECT_EQ(source.permissions.Count(), 2u);
    EXPECT_EQ(source.permissions[0].rank, 2);
    EXPECT_TRUE(source.name == WideString(u"Cl\u00e4n"));

    CommunityEvent event;
    event.text = WideString(u"ev");
    // Goes one level deeper: a string inside an item inside a list. Copying the list's elements
    // byte by byte would leave both items pointing at the same text.
    Corvex::ItemInstance item;
    item.narrowText = NarrowString("sword");
    event.firstItems.PushBack(item);
    event.secondItems.PushBack(item);
    event.secondItems.PushBack(item);
    {
        const CommunityEvent copy(event);
        ASSERT_EQ(copy.firstItems.Count(), 1u);
        ASSERT_EQ(copy.secondItems.Count(), 2u);
        EXPECT_NE(copy.secondItems[1].narrowText.Data(), event.secondItems[1].narrowText.Data());
    }
    ASSERT_EQ(event.secondItems.Count(), 2u);
    EXPECT_EQ(SocialNarrow(event.secondItems[1].narrowText), "sword");
}

// ---------------------------------------------------------- golden forms

TEST(SocialRecords, ClanFormsAreTheSixFieldsWithoutPermissions)
{
    // Without the full flag the record writes nothing of its own: an empty pair of brackets in
    // JSON, and no bytes at all in binary.
    const ClanInfo clan = SampleClan();
    EXPECT_EQ(SocialJsonOf(clan), kSampleClanJson);
    EXPECT_EQ(SocialBinaryOf(clan), kSampleClanBytes);
    EXPECT_EQ(SocialJsonOf(clan, false), "[]");
    EXPECT_EQ(SocialBinaryOf(clan, false), "");

    ClanInfo fromJson;
    ASSERT_TRUE(SocialReadJson(kSampleClanJson, fromJson));
    // Reading is checked by writing again and comparing with the constant, which covers all six
    // fields in one line.
    EXPECT_EQ(SocialJsonOf(fromJson), kSampleClanJson);
    EXPECT_TRUE(fromJson.permissions.IsEmpty());
    ClanInfo fromBytes;
    ASSERT_TRUE(SocialReadBinary(kSampleClanBytes, fromBytes));
    EXPECT_EQ(SocialBinaryOf(fromBytes), kSampleClanBytes);
}

TEST(SocialRecords, PermissionIsTheRankAndSixFlags)
{
    // A negative rank checks the sign in both forms. In binary -3 is FD FF FF FF, and each flag
    // takes one byte.
    const ClanPermission permission = SamplePermission(-3);
    EXPECT_EQ(SocialJsonOf(permission), "[-3,0,1,0,1,0,1]");
    EXPECT_EQ(SocialBinaryOf(permission), SocialLe(uint32_t(-3), 4) + std::string("\0\1\0\1\0\1", 6));
    ClanPermission read;
    ASSERT_TRUE(SocialReadBinary(SocialBinaryOf(permission), read));
    EXPECT_EQ(read.rank, -3);
    for (uint32_t i = 0; i < ClanPermission::kFlagCount; ++i) EXPECT_EQ(read.flags[i], permission.flags[i]);
}

TEST(SocialRecords, AchievementAndNewsForms)
{
    // The second text is left empty and is still written, as "". Flags are written as 1 and 0 and
    // not as true and false, and the grant time comes before them.
    Achievement achievement;
    achievement.achievementID = 12;
    achievement.name = WideString(u"A");
    achievement.value32 = 4;
    achievement.grantTime = 1700000000;
    achievement.granted = true;
    achievement.version = 3;
    const char kAchievementJson[] = "[12,\"A\",\"\",4,1700000000,1,0,3,0]";
    EXPECT_EQ(SocialJsonOf(achievement), kAchievementJson);
    Achievement readAchievement;
    ASSERT_TRUE(SocialReadJson(kAchievementJson, readAchievement));
    EXPECT_EQ(SocialJsonOf(readAchievement), kAchievementJson);

    // The inner brackets are two levels: one for the list and one for each grant in it. A user
    // without grants would still need the outer pair.
    WWUserAchievements user;
    user.profileID = 8;
    AchievementGranted grant;
    grant.achievementID = 12;
    grant.profileID = 8;
    grant.grantTime = 5;
    user.granted.PushBack(grant);
    const char kUserJson[] = "[8,[[12,8,5]]]";
    EXPECT_EQ(SocialJsonOf(user), kUserJson);
    WWUserAchievements readUser;
    ASSERT_TRUE(SocialReadJson(kUserJson, readUser));
    EXPECT_EQ(SocialJsonOf(readUser), kUserJson);

    News news;
    news.firstText = WideString(u"t");
    news.narrowText = NarrowString("http://x");
    // Only the last of the four values is set, so the expected text shows both the order and the
    // -1 of the others.
    news.values[3] = 2;
    const char kNewsJson[] = "[\"t\",\"\",\"\",\"http://x\",-1,-1,-1,2]";
    EXPECT_EQ(SocialJsonOf(news), kNewsJson);
    News readNews;
    ASSERT_TRUE(SocialReadJson(kNewsJson, readNews));
    EXPECT_EQ(SocialJsonOf(readNews), kNewsJson);

    StatPeriodic stat;
    stat.category = 2;
    stat.name = NarrowString("players");
    stat.period = 1;
    stat.firstValue = 10;
    stat.secondValue = 11;
    const char kStatJson[] = "[2,\"players\",1,10,11]";
    EXPECT_EQ(SocialJsonOf(stat), kStatJson);
    StatPeriodic readStat;
    ASSERT_TRUE(SocialReadJson(kStatJson, readStat));
    EXPECT_EQ(SocialJsonOf(readStat), kStatJson);
}

// ------------------------------------------------------ lenient and hostile

TEST(SocialRecords, JsonNullsKeepValuesAndBadFieldsFail)
{
    // The expected ids say how far the read got. Fields are stored as they are read, so a failed
    // read leaves the earlier ones changed: the clan id is already 5 while the category keeps its
    // 2.
    struct Case {
        const char* text;
        bool ok;
        int64_t clanID;
        int32_t categoryID;
    };
    // 4294967296 is 2 to the power of 32, the first value that 32 bits cannot hold; it is refused
    // and not cut to 0. A missing closing bracket is accepted, but missing fields are not. Null
    // counts as present and leaves the old value.
    const Case cases[] = {
        {"null,", true, 1, 2},                               // the whole record
        {"[null,null,null,null,null,null]", true, 1, 2},     // every field
        {"[5,\"n\",0,null,\"s\",\"d\"]", true, 5, 2},        // one field
        {"{5:\"n\":0:7:\"s\":\"d\"}", true, 5, 7},           // braces and colons
        {"[5,\"n\",0,7,\"s\",\"d\"", true, 5, 7},            // unterminated
        {"[5,\"n\",0,\"7\",\"s\",\"d\"]", true, 5, 7},       // quoted number
        {"[5,\"n\",0,4294967296,\"s\",\"d\"]", false, 5, 2}, // beyond 32 bits
        {"[5,\"n\",0,x,\"s\",\"d\"]", false, 5, 2},          // not a number
        {"[5,\"n\",0]", false, 5, 2},                        // fields missing
        {"", false, 1, 2},                                   // nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClanInfo clan;
        // Values other than the reset -1, so that a field which was kept can be told from one
        // which was reset.
        clan.clanID = 1;
        clan.categoryID = 2;
        EXPECT_EQ(SocialReadJson(c.text, clan), c.ok);
        EXPECT_EQ(clan.clanID, c.clanID);
        EXPECT_EQ(clan.categoryID, c.categoryID);
    }
}

TEST(SocialRecords, TruncatedBinaryFailsAtEveryLength)
{
    // Tries all 40 proper prefixes, from nothing up to one byte short. A cut can fall inside a
    // number, between a length and its text, or inside a character.
    for (size_t length = 0; length < kSampleClanBytes.size(); ++length) {
        SCOPED_TRACE(length);
        ClanInfo clan;
        EXPECT_FALSE(SocialReadBinary(kSampleClanBytes.substr(0, length), clan));
    }
    // A hostile string length fails without growing anything.
    const std::string hostile = SocialLe(1, 8) + SocialLe(0xFFFFFFFFu, 4);
    ClanInfo clan;
    EXPECT_FALSE(SocialReadBinary(hostile, clan));
    // The announced length is 4,294,967,295 with no bytes behind it. A capacity of 0 proves that
    // the length was refused before any memory was taken for it.
    EXPECT_EQ(clan.name.Capacity(), 0u);
}

TEST(SocialRecords, RecordListsCheckTheirBrackets)
{
    // The count is checked on failure too: elements read before the error stay in the list.
    struct Case {
        const char* text;
        bool ok;
        uint32_t count;
    };
    // A trailing comma and a missing closing bracket are tolerated and add no element. A closing
    // brace in place of the bracket fails after one element, so the count is 1 although the result
    // is false. Text that does not open a list fails with nothing read.
    const Case
        cases
            [] =
                {
                    {"[]", true, 0},
                    {"[[1,2,3],[4,5,6]]", true, 2},
                    {"[[1,2,3],null]", true, 2}, // null is a default element
                    {"[[1,2,3],]", true, 1},
                    {"[[1,2,3]}", false, 1},
                    {"[[1,2,3]", true, 1},
                    {"5", false, 0},
                    {"", false, 0},
                };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetworkArray<AchievementGranted> grants;
        // Three old elements, more than any case yields, so leftovers would raise the count. Even
        // the cases that fail at once must end with 0.
        grants.PushBack(AchievementGranted());
        grants.PushBack(AchievementGranted());
        grants.PushBack(AchievementGranted());
        SocialJsonReader stream(c.text, static_cast<uint32_t>(std::strlen(c.text)), true);
        EXPECT_EQ(Corvex::RecordForms::ReadListJson(stream, grants, true), c.ok);
        EXPECT_EQ(grants.Count(), c.count);
    }
}

// ------------------------------------------------- records with profiles

Corvex::ProfileInfo SocialProfile(int64_t id)
{
    // The fields that are not set here keep their starting values, which the two constants below
    // spell out.
    Corvex::ProfileInfo profile;
    profile.version = 1;
    profile.profileId = id;
    profile.alias = WideString(u"P");
    return profile;
}
// Matches SocialProfile(2) and no other id. If the profile gains a field or a default changes,
// this text and the bytes below must change with it.
const std::string kSocialProfileJson = "[1,2,\"P\",\"\",\"\",\"\",-1,0,-1]";
// 50 bytes: version and id take 8 each, the alias 4 for its length and 2 for one character, and
// the three empty strings 4 each. Then come -1 in 8 bytes, 0 in 4 and -1 in 4.
const std::string kSocialProfileBytes = SocialLe(1, 8) + SocialLe(2, 8) + SocialLe(1, 4) + std::string("P\0", 2) +
                                        SocialLe(0, 4) + SocialLe(0, 4) + SocialLe(0, 4) + SocialLe(~0ull, 8) +
                                        SocialLe(0, 4) + SocialLe(~0ull, 4);

ClanMemberInfo SampleMember()
{
    ClanMemberInfo member;
    member.profile = SocialProfile(2);
    member.status = 1;
    member.rank = 4;
    member.memberText = WideString(u"m");
    return member;
}
// Uses the profile constant and must stay below it, since constants in one file are initialised in
// the order they are written.
const std::string kSampleMemberJson = "[" + kSocialProfileJson + ",1,4,\"m\"]";
// The status takes a single byte and the rank four. With the 50 bytes of the profile, the member
// is 61 bytes long.
const std::string kSampleMemberBytes =
    kSocialProfileBytes + SocialLe(1, 1) + SocialLe(4, 4) + SocialLe(1, 4) + std::string("m\0", 2);

TEST(SocialRecords, ClanMemberOfferAndFullClanForms)
{
    const ClanMemberInfo member = SampleMember();
    EXPECT_EQ(SocialJsonOf(member), kSampleMemberJson);
    EXPECT_EQ(SocialBinaryOf(member), kSampleMemberBytes);

    ClanOfferInfo offer;
    offer.recipientID = 31;
    offer.sender = SocialProfile(2);
    offer.clan = SampleClan(); // its permissions do not travel
    const std::string offerJson = "[31," + kSocialProfileJson + "," + kSampleClanJson + "]";
    const std::string offerBytes = SocialLe(31, 8) + kSocialProfileBytes + kSampleClanBytes;
    EXPECT_EQ(SocialJsonOf(offer), offerJson);
    EXPECT_EQ(SocialBinaryOf(offer), offerBytes);

    ClanInfoFull clan;
    // Assigns the clan part alone through a reference to the base; the member list belongs to the
    // full clan and is filled on the next line.
    static_cast<ClanInfo&>(clan) = SampleClan();
    clan.members.PushBack(member);
    // The full form continues the same JSON array: the clan text loses its closing bracket, and
    // the permissions and then the members follow as two more elements.
    const std::string clanJson = std::string(kSampleClanJson).substr(0, std::strlen(kSampleClanJson) - 1) +
                                 ",[[2,0,1,0,1,0,1]],[" + kSampleMemberJson + "]]";
    // Each list starts with a 16-bit count. The total is 40 for the clan, 2 + 10 for one
    // permission and 2 + 61 for one member, 115 bytes in all.
    const std::string clanBytes = kSampleClanBytes + SocialLe(1, 2) + SocialLe(2, 4) + std::string("\0\1\0\1\0\1", 6) +
                                  SocialLe(1, 2) + kSampleMemberBytes;
    EXPECT_EQ(SocialJsonOf(clan), clanJson);
    EXPECT_EQ(SocialBinaryOf(clan), clanBytes);

    // Round trips through both forms.
    ClanOfferInfo offerFromJson;
    // Each round trip reads one form and writes the other, so an error that a reader and a writer
    // of the same form share cannot cancel itself out.
    ASSERT_TRUE(SocialReadJson(offerJson, offerFromJson));
    EXPECT_EQ(SocialBinaryOf(offerFromJson), offerBytes);
    ClanOfferInfo offerFromBytes;
    ASSERT_TRUE(SocialReadBinary(offerBytes, offerFromBytes));
    EXPECT_EQ(SocialJsonOf(offerFromBytes), offerJson);
    ClanInfoFull clanFromJson;
    ASSERT_TRUE(SocialReadJson(clanJson, clanFromJson));
    EXPECT_EQ(SocialBinaryOf(clanFromJson), clanBytes);
    ClanInfoFull clanFromBytes;
    ASSERT_TRUE(SocialReadBinary(clanBytes, clanFromBytes));
    EXPECT_EQ(SocialJsonOf(clanFromBytes), clanJson);

    // One of the lengths is 40, where the six clan fields are complete and the lists are missing.
    // The full clan must refuse that as well, although a plain clan would accept it.
    for (size_t length = 0; length < clanBytes.size(); ++length) {
        SCOPED_TRACE(length);
        ClanInfoFull cut;
        EXPECT_FALSE(SocialReadBinary(clanBytes.substr(0, length), cut));
    }
}

// A clan-only reader given the whole clan's text (a reply that grew the
// member list) takes the six clan values and leaves the lists unread; a
// full clan's copy shares nothing with its source.
TEST(SocialRecords, ClanReadsTheClanPartOfAFullClanAndFullCopiesAreIndependent)
{
    ClanInfoFull full;
    static_cast<ClanInfo&>(full) = SampleClan();
    full.permissions.PushBack(SamplePermission(6));
    // Ids 1 to 3 make the members distinguishable, so the checks below can tell which element was
    // copied where.
    for (int64_t id = 1; id <= 3; ++id) {
        ClanMemberInfo member = SampleMember();
        member.profile.profileId = id;
        full.members.PushBack(member);
    }
    const std::string text = SocialJsonOf(full);
    // The stream is built here and not in the helper, because its position after the read is part
    // of the check.
    Corvex::JsonStream::ReadStream stream(text.c_str(), static_cast<uint32_t>(text.size()), true);
    ClanInfo clan;
    ASSERT_TRUE(clan.ReadJson(stream, true));
    EXPECT_EQ(SocialJsonOf(clan), kSampleClanJson);
    EXPECT_TRUE(clan.permissions.IsEmpty());
    EXPECT_LT(stream.GetPosition(), text.size()); // the lists stay unread

    // The edits below touch a number, a string and a permission in the copy. The full clan must
    // keep its own values for each of them.
    ClanInfoFull copy(full);
    copy.members[0].profile.profileId = 99;
    copy.members[0].memberText = WideString(u"changed");
    copy.permissions[1].rank = 42;
    EXPECT_EQ(full.members[0].profile.profileId, 1);
    EXPECT_TRUE(full.members[0].memberText == WideString(u"m"));
    EXPECT_EQ(full.permissions[1].rank, 6);
    ASSERT_EQ(copy.members.Count(), 3u);
    EXPECT_EQ(copy.members[2].profile.profileId, 3);

    // Called on the copy that was just edited, so every list has content to lose.
    copy.Clear();
    EXPECT_EQ(copy.clanID, -1);
    EXPECT_EQ(copy.categoryID, -1);
    EXPECT_EQ(copy.serverValue, 0);
    EXPECT_TRUE(copy.members.IsEmpty());
    EXPECT_TRUE(copy.permissions.IsEmpty());
}

TEST(SocialRecords, MemberStatusOutsideItsRangeFallsBack)
{
    // The second field counts the log lines expected, so a value that falls back must be reported
    // once and a valid one not at all.
    struct Case {
        std::string text;
        int32_t status;
        size_t lines;
    };
    // 3 is the highest status accepted here. 4 becomes 0 and is logged, but the read still
    // succeeds. Null keeps the old value and is not treated as out of range.
    const Case cases[] = {
        {"[" + kSocialProfileJson + ",3,4,\"m\"]", 3, 0},
        {"[" + kSocialProfileJson + ",4,4,\"m\"]", 0, 1},
        {"[" + kSocialProfileJson + ",null,4,\"m\"]", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClanMemberInfo member;
        // Neither the fallback 0 nor a value from the texts, so the null case can show that it was
        // kept.
        member.status = 2;
        db::CaptureSink capture;
        ASSERT_TRUE(SocialReadJson(c.text, member));
        EXPECT_EQ(member.status, c.status);
        // The rank comes after the status, so this proves that reading goes on normally after a
        // fallback.
        EXPECT_EQ(member.rank, 4);
        size_t lines = 0;
        for (const std::string& line : LinesStarting(capture, "")) {
            if (line.find("Enum changed on the server ClanMemberInfo::Status") != std::string::npos) ++lines;
        }
        EXPECT_EQ(lines, c.lines);
    }
    // In binary the status byte goes through the same check.
    ClanMemberInfo member;
    std::string bytes = kSampleMemberBytes;
    // The status byte follows the profile directly, at offset 50. The bytes are a copy, so the
    // shared constant stays as it is.
    bytes[kSocialProfileBytes.size()] = 9;
    db::CaptureSink capture;
    ASSERT_TRUE(SocialReadBinary(bytes, member));
    EXPECT_EQ(member.status, 0);
}

TEST(SocialRecords, PresenceForms)
{
    Corvex::PresenceInfo presence;
    EXPECT_EQ(presence.presenceType, -1);
    presence.presenceType = 2;
    presence.presenceText = WideString(u"In game");
    EXPECT_EQ(SocialJsonOf(presence), "[2,\"In game\"]");
    // "In game" has 7 characters, so the length says 7 and 14 bytes follow.
    EXPECT_EQ(SocialBinaryOf(presence), SocialLe(2, 4) + SocialLe(7, 4) + std::string("I\0n\0 \0g\0a\0m\0e\0", 14));
    Corvex::PresenceInfo fromBytes;
    ASSERT_TRUE(SocialReadBinary(SocialBinaryOf(presence), fromBytes));
    EXPECT_EQ(SocialJsonOf(fromBytes), "[2,\"In game\"]");

    Corvex::WWPresenceLocalizedTuple tuple;
    // An id followed by a list of presences, each in the same two-field form as above.
    const std::string tupleJson = "[4,[[1,\"a\"],[2,\"b\"]]]";
    ASSERT_TRUE(SocialReadJson(tupleJson, tuple));
    EXPECT_EQ(tuple.id, 4);
    ASSERT_EQ(tuple.presences.Count(), 2u);
    EXPECT_EQ(tuple.presences[1].presenceType, 2);
    EXPECT_EQ(SocialJsonOf(tuple), tupleJson);

    Corvex::RaceByProfileIDPair race;
    // Null leaves the profile id at the -1 it started with. Writing gives that number and not
    // null, so the text does not come back unchanged.
    ASSERT_TRUE(SocialReadJson("[null,3]", race));
    EXPECT_EQ(race.profileID, -1);
    EXPECT_EQ(race.race, 3);
    EXPECT_EQ(SocialJsonOf(race), "[-1,3]");

    // A presence list in binary: a hostile count fails before it grows.
    NetworkArray<Corvex::PresenceInfo> presences;
    // Announces 65,535 presences but supplies the 22 bytes of one.
    const NetworkArray<char> buffer = SocialBuffer(SocialLe(0xFFFF, 2) + SocialBinaryOf(presence));
    SocialBinaryReader in(buffer);
    EXPECT_FALSE(Corvex::RecordForms::ReadListBinary(in, presences, true, Corvex::PresenceInfo::kMinBinarySize));
    // The capacity is still 0, although the bytes of a whole presence were there to read, so the
    // count is judged before the list takes any memory.
    EXPECT_EQ(presences.Capacity(), 0u);
}

} // namespace
