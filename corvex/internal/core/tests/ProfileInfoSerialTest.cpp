/*
 * Pins down the binary and JSON forms of a profile record byte by byte, for writing and for
 * reading. Small helpers build the expected bytes by hand, so the writer is compared with
 * something it did not produce itself. Both formats have a full form with nine fields and a short
 * form with the status alone, chosen by a flag on each call. One sample profile runs through
 * nearly all the tests: it is written, compared, read back into a fresh record and cut short to
 * provoke failures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvex/internal/core/OnlineRecords.h"

namespace {

using Corvex::NarrowString;
using Corvex::ProfileInfo;
using Corvex::WideString;
using ProfileBinaryReader = Corvex::BinaryStream::ReadStream;
using ProfileBinaryWriter = Corvex::BinaryStream::WriteStream;
using ProfileJsonReader = Corvex::JsonStream::ReadStream;
using ProfileJsonWriter = Corvex::JsonStream::WriteStream;

// Named values for the form flag. Its place in the argument list varies: WriteBinary and ReadJson
// take it after the stream, WriteJson before it.
constexpr bool kProfileFull = true;
constexpr bool kProfileShort = false;

// Puts the lowest byte first: ProfileLe(2, 4) gives 02 00 00 00. The width must not exceed 8,
// since shifting a 64-bit value by 64 or more is undefined.
std::string ProfileLe(uint64_t value, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

std::string ProfileBytes(const ProfileBinaryWriter& stream)
{
    // An empty stream is answered without asking for its data pointer, because std::string must
    // not be built from a null one.
    return stream.GetSize() == 0 ? std::string() : std::string(stream.GetData(), stream.GetSize());
}

NetworkArray<char> ProfileBuffer(const std::string& bytes)
{
    NetworkArray<char> buffer;
    for (char byte : bytes) buffer.PushBack(byte);
    return buffer;
}

std::string ProfileText(const ProfileJsonWriter& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

ProfileInfo SampleProfile()
{
    // wideText and value64 are left at their defaults, so the sample also covers an empty string
    // and a -1 in the middle of the record.
    ProfileInfo profile;
    profile.version = 7;
    profile.profileId = 42;
    profile.alias = WideString(u"Ab");
    profile.narrowText = NarrowString("x");
    profile.secondWideText = WideString(u"C");
    profile.value32 = 3;
    profile.status = 5;
    return profile;
}

// The full binary form of SampleProfile, field by field.
std::string SampleProfileBytes()
{
    // A string is a 4-byte length and then its characters, with wide lengths counted in
    // characters: \"Ab\" is 2 followed by four bytes. The literals with zero bytes need an
    // explicit size, or std::string would stop at the first zero. The untouched value64 of -1
    // appears as eight FF bytes. The sum is 8+8+8+5+4+6+8+4+4 = 55 bytes.
    return ProfileLe(7, 8) + ProfileLe(42, 8) + ProfileLe(2, 4) + std::string("A\0b\0", 4) + ProfileLe(1, 4) + "x" +
           ProfileLe(0, 4) + ProfileLe(1, 4) + std::string("C\0", 2) + ProfileLe(~0ull, 8) + ProfileLe(3, 4) +
           ProfileLe(5, 4);
}

const char* const kSampleProfileJson = "[7,42,\"Ab\",\"x\",\"\",\"C\",-1,3,5]";

void ExpectSameProfile(const ProfileInfo& actual, const ProfileInfo& expected)
{
    EXPECT_EQ(actual.version, expected.version);
    EXPECT_EQ(actual.profileId, expected.profileId);
    EXPECT_TRUE(actual.alias == expected.alias);
    EXPECT_TRUE(actual.narrowText == expected.narrowText);
    EXPECT_TRUE(actual.wideText == expected.wideText);
    EXPECT_TRUE(actual.secondWideText == expected.secondWideText);
    EXPECT_EQ(actual.value64, expected.value64);
    EXPECT_EQ(actual.value32, expected.value32);
    EXPECT_EQ(actual.status, expected.status);
}

TEST(ProfileInfoSerial, BinaryFormsAreTheFieldsInOrder)
{
    ProfileBinaryWriter full;
    ASSERT_TRUE(SampleProfile().WriteBinary(full, kProfileFull));
    EXPECT_EQ(ProfileBytes(full), SampleProfileBytes());

    ProfileBinaryWriter shortForm;
    ASSERT_TRUE(SampleProfile().WriteBinary(shortForm, kProfileShort));
    // The short form carries no trace of the other fields: just the status 5 in four bytes.
    EXPECT_EQ(ProfileBytes(shortForm), ProfileLe(5, 4));

    const NetworkArray<char> bytes = ProfileBuffer(SampleProfileBytes());
    ProfileBinaryReader in(bytes);
    ProfileInfo read;
    ASSERT_TRUE(read.ReadBinary(in, kProfileFull));
    ExpectSameProfile(read, SampleProfile());
    // The reader must stop exactly at the end, since in an array the next record starts at that
    // position.
    EXPECT_EQ(in.GetPosition(), bytes.Count());
}

TEST(ProfileInfoSerial, ShortBinaryReadTakesOnlyTheStatus)
{
    const NetworkArray<char> bytes = ProfileBuffer(ProfileLe(9, 4));
    ProfileBinaryReader in(bytes);
    // Starts from a filled record instead of a fresh one, so that a short read which touched
    // anything besides the status would be noticed.
    ProfileInfo read = SampleProfile();
    ASSERT_TRUE(read.ReadBinary(in, kProfileShort));
    ProfileInfo expected = SampleProfile();
    expected.status = 9;
    ExpectSameProfile(read, expected);
}

TEST(ProfileInfoSerial, TruncatedBinaryFailsAtEveryLength)
{
    const std::string whole = SampleProfileBytes();
    // Runs through lengths 0 to 54 of the 55 bytes, cutting inside numbers, length prefixes and
    // characters. Even the cut that lacks one byte of the status must fail, because in binary the
    // last field is not optional.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const NetworkArray<char> bytes = ProfileBuffer(whole.substr(0, length));
        ProfileBinaryReader in(bytes);
        ProfileInfo read;
        EXPECT_FALSE(read.ReadBinary(in, kProfileFull));
        EXPECT_LE(in.GetPosition(), length);
    }
}

TEST(ProfileInfoSerial, OverlongAliasFailsTheWrite)
{
    ProfileInfo profile;
    // The write has to report failure for 70000 characters instead of shortening the text, which
    // would lose data without a sign.
    std::u16string longAlias(70000, u'a');
    profile.alias = WideString(longAlias.c_str());
    ProfileBinaryWriter out;
    EXPECT_FALSE(profile.WriteBinary(out, kProfileFull));
}

TEST(ProfileInfoSerial, JsonFormsWriteTheStatusLast)
{
    ProfileJsonWriter full;
    ASSERT_TRUE(SampleProfile().WriteJson(kProfileFull, full));
    EXPECT_EQ(ProfileText(full), kSampleProfileJson);

    ProfileJsonWriter shortForm;
    ASSERT_TRUE(SampleProfile().WriteJson(kProfileShort, shortForm));
    EXPECT_EQ(ProfileText(shortForm), "[5]");

    // Inside an enclosing record the profile is a nested array.
    ProfileJsonWriter nested;
    // The same variable goes to BeginArray and EndArray, so it has to live until the array is
    // closed. The comma before the nested profile comes from the stream, as the expected text
    // shows.
    bool outer = true;
    ASSERT_TRUE(nested.BeginArray(outer));
    ASSERT_TRUE(nested.WriteInt32(1));
    ASSERT_TRUE(SampleProfile().WriteJson(kProfileShort, nested));
    ASSERT_TRUE(nested.EndArray(outer));
    EXPECT_EQ(ProfileText(nested), "[1,[5]]");
}

TEST(ProfileInfoSerial, JsonReading)
{
    struct Case {
        const char* text;
        bool full;
        bool ok;
        int64_t profileId;
        const char16_t* alias;
        int32_t status;
    };
    // The record starts as the default profile (identifier -1, status -1).
    const Case cases[] = {
        {kSampleProfileJson, kProfileFull, true, 42, u"Ab", 5},
        // The status is optional: an array that ends before it keeps it.
        {"[7,42,\"Ab\",\"x\",\"\",\"C\",-1,3]", kProfileFull, true, 42, u"Ab", -1},
        {"[7 , 42 : \"Ab\",\"x\",\"\",\"C\",-1,3 , 8 ]", kProfileFull, true, 42, u"Ab", 8},
        {"{7,42,\"Ab\",\"x\",\"\",\"C\",-1,3,8}", kProfileFull, true, 42, u"Ab", 8},
        // Null fields keep their values; a null record keeps everything.
        {"[null,null,\"Ab\",null,null,null,null,null,null]", kProfileFull, true, -1, u"Ab", -1},
        {"null]", kProfileFull, true, -1, u"", -1},
        {"[6]", kProfileShort, true, -1, u"", 6},
        {"[]", kProfileShort, true, -1, u"", -1},
        {"[null]", kProfileShort, true, -1, u"", -1},
        // A field of the wrong kind fails; the fields before it stay read.
        {"[7,\"id\",\"Ab\",\"x\",\"\",\"C\",-1,3,5]", kProfileFull, false, -1, u"", -1},
        {"[7,42,\"Ab\",\"x\",\"\",\"C\",-1,99999999999,5]", kProfileFull, false, 42, u"Ab", -1},
        {"[7,42,\"Ab\",\"x\",\"\",\"C\",-1,3,\"s\"]", kProfileFull, false, 42, u"Ab", -1},
        {"[7,42", kProfileFull, false, 42, u"", -1},
        {"", kProfileFull, false, -1, u"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProfileJsonReader in(c.text, static_cast<uint32_t>(std::char_traits<char>::length(c.text)), true);
        ProfileInfo read;
        EXPECT_EQ(read.ReadJson(in, c.full), c.ok);
        EXPECT_EQ(read.profileId, c.profileId);
        EXPECT_TRUE(read.alias == WideString(c.alias));
        EXPECT_EQ(read.status, c.status);
        // Checked for failed reads as well: the scope opened for the record must be closed again
        // on every path, or an enclosing reader would continue at the wrong depth.
        EXPECT_EQ(in.GetScopeDepth(), 0u);
    }
}

TEST(ProfileInfoSerial, StreamWithoutTrailingFieldsNeverReadsTheStatus)
{
    const char* text = "[7,42,\"Ab\",\"x\",\"\",\"C\",-1,3]";
    // The last argument turns optional trailing fields off. The text then ends after value32, and
    // the reader still has to consume the closing bracket, which the position check confirms.
    ProfileJsonReader in(text, static_cast<uint32_t>(std::char_traits<char>::length(text)), false);
    ProfileInfo read;
    ASSERT_TRUE(read.ReadJson(in, kProfileFull));
    EXPECT_EQ(read.status, -1);
    EXPECT_EQ(in.GetPosition(), in.GetSize());
}

TEST(ProfileInfoSerial, ArraysRoundTripInBothForms)
{
    NetworkArray<ProfileInfo> profiles;
    profiles.PushBack(SampleProfile());
    ProfileInfo second;
    second.profileId = 9;
    second.alias = WideString(u"Z\u00e9");
    profiles.PushBack(second);

    ProfileBinaryWriter out;
    ASSERT_TRUE(out.WriteProfileInfoArray(profiles, kProfileFull));
    // The array starts with a 2-byte count, here 02 00, and the records follow without any
    // separator. The comparison covers the first 2 + 55 bytes; the round trip below checks the
    // second record.
    EXPECT_EQ(ProfileBytes(out).substr(0, 2 + SampleProfileBytes().size()), ProfileLe(2, 2) + SampleProfileBytes());
    const NetworkArray<char> bytes = ProfileBuffer(ProfileBytes(out));
    ProfileBinaryReader in(bytes);
    NetworkArray<ProfileInfo> binaryRead;
    ASSERT_TRUE(in.ReadProfileInfoArray(binaryRead, kProfileFull));
    ASSERT_EQ(binaryRead.Count(), 2u);
    ExpectSameProfile(binaryRead[0], profiles[0]);
    ExpectSameProfile(binaryRead[1], profiles[1]);

    ProfileJsonWriter text;
    bool outer = true;
    ASSERT_TRUE(text.BeginArray(outer));
    ASSERT_TRUE(text.WriteProfileInfoArray(kProfileFull, profiles));
    ASSERT_TRUE(text.WriteProfileInfoArray(kProfileShort, profiles));
    ASSERT_TRUE(text.EndArray(outer));
    EXPECT_EQ(ProfileText(text),
              std::string("[[") + kSampleProfileJson + ",[-1,9,\"Z\u00e9\",\"\",\"\",\"\",-1,0,-1]],[[5],[-1]]]");

    const std::string json = ProfileText(text);
    // Skips the first character and drops the last, which removes the outer brackets. What remains
    // is two arrays separated by a comma, read by two calls on the same stream.
    ProfileJsonReader jsonIn(json.data() + 1, static_cast<uint32_t>(json.size() - 2), true);
    NetworkArray<ProfileInfo> fullRead;
    NetworkArray<ProfileInfo> shortRead;
    ASSERT_TRUE(jsonIn.ReadProfileInfoArray(fullRead, kProfileFull));
    ASSERT_TRUE(jsonIn.ReadProfileInfoArray(shortRead, kProfileShort));
    ASSERT_EQ(fullRead.Count(), 2u);
    ExpectSameProfile(fullRead[0], profiles[0]);
    ExpectSameProfile(fullRead[1], profiles[1]);
    ASSERT_EQ(shortRead.Count(), 2u);
    EXPECT_EQ(shortRead[0].status, 5);
    // The short form carried no identifier, so the element keeps the -1 of a fresh record.
    EXPECT_EQ(shortRead[0].profileId, -1);
}

TEST(ProfileInfoSerial, HostileBinaryCountIsRefusedBeforeAnythingGrows)
{
    struct Case {
        std::string bytes;
        bool full;
    };
    // In turn: a count of 65535 with one record behind it, a count of 3 with two statuses, a count
    // of 2 whose second record lacks its last byte (54 of 55), and half a count. The third case
    // may leave up to two elements in the list, hence the bound of 2 below.
    const std::vector<Case> cases = {
        {ProfileLe(0xFFFF, 2) + SampleProfileBytes(), kProfileFull},
        {ProfileLe(3, 2) + ProfileLe(1, 4) + ProfileLe(2, 4), kProfileShort},
        {ProfileLe(2, 2) + SampleProfileBytes() + SampleProfileBytes().substr(0, 54), kProfileFull},
        {"\x01", kProfileFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const NetworkArray<char> bytes = ProfileBuffer(c.bytes);
        ProfileBinaryReader in(bytes);
        NetworkArray<ProfileInfo> read;
        EXPECT_FALSE(in.ReadProfileInfoArray(read, c.full));
        EXPECT_LE(read.Count(), 2u);
    }
}

} // namespace
