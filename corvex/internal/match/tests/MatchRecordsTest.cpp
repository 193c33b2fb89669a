/*
 * Checks the byte form of a match member's record and the parsing of a match address. Records are
 * written, compared byte by byte and read back, then damaged in one way after another. Refused
 * input must leave the caller's output as it was, for writing, reading and parsing alike.
 */
#include "corvex/internal/match/MatchRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Corvex::MatchMemberRecord;

std::vector<uint8_t> Written(const MatchMemberRecord& record)
{
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    NetworkArray<uint8_t> bytes;
    EXPECT_TRUE(record.Write(bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(MatchMemberRecordTest, TheLayoutIsFieldByFieldLittleEndian)
{
    MatchMemberRecord record;
    // All eight bytes differ, so a wrong byte order cannot go unnoticed.
    record.profileId = 0x0102030405060708;
    record.observer = true;
    record.alias = u"Al";
    record.gameVersion = "1.3";
    // Version 2, eight id bytes, flag 1 for the observer, the alias length in two bytes, its
    // UTF-16 units, then a one-byte length and the game version.
    EXPECT_EQ(Written(record),
              (std::vector<uint8_t>{2, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 0, 'A', 0, 'l', 0, 3, '1', '.', '3'}));
    MatchMemberRecord read;
    const std::vector<uint8_t> bytes = Written(record);
    ASSERT_TRUE(read.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(read.profileId, record.profileId);
    EXPECT_TRUE(read.observer);
    EXPECT_EQ(read.alias, u"Al");
    EXPECT_EQ(read.gameVersion, "1.3");

    // Two texts one unit over their limit and one with a line break: Write refuses them and does
    // not shorten or replace anything.
    for (const auto& [alias, version] : std::vector<std::pair<std::u16string, std::string>>{
             {std::u16string(MatchMemberRecord::kMaxAliasLength + 1, u'x'), ""},
             {u"Al", std::string(MatchMemberRecord::kMaxGameVersionLength + 1, '1')},
             {u"Al", "1.3\n"}}) {
        record.alias = alias;
        record.gameVersion = version;
        NetworkArray<uint8_t> untouched;
        // One byte is already there, so the count shows that a refused Write adds nothing, not
        // even the fields before the bad one.
        untouched.PushBack(9);
        EXPECT_FALSE(record.Write(untouched));
        EXPECT_EQ(untouched.Count(), 1u);
    }
}

TEST(MatchMemberRecordTest, GameVersionsAreFittedToWhatTheRecordCarries)
{
    EXPECT_EQ(MatchMemberRecord::FitGameVersion("1.3.3107442"), "1.3.3107442");
    // Replacement goes byte by byte: the tab gives one question mark and the two UTF-8 bytes of
    // the accented letter give two.
    EXPECT_EQ(MatchMemberRecord::FitGameVersion("1.3\t\xC3\xA9"), "1.3???");
    EXPECT_EQ(MatchMemberRecord::FitGameVersion(std::string(40, '7')), std::string(31, '7'));
}

TEST(MatchMemberRecordTest, HostileRecordsAreRefusedAndLeaveTheRecordAlone)
{
    MatchMemberRecord good;
    good.profileId = 42;
    good.alias = u"Bob";
    good.gameVersion = "1.3.7";
    const std::vector<uint8_t> valid = Written(good);
    constexpr size_t kVersionAt = 12 + 2 * 3; // the game version's length byte
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The fixed part takes 13 bytes, as the game version's length byte is there even for an empty
    // version; hence 12 bytes are too few.
    std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the fixed part", std::vector<uint8_t>(valid.begin(), valid.begin() + 12)},
        {"alias cut short", std::vector<uint8_t>(valid.begin(), valid.begin() + kVersionAt - 1)},
        {"game version cut short", std::vector<uint8_t>(valid.begin(), valid.end() - 1)},
        {"bytes after the game version", valid},
        {"other record version", valid},
        {"the first record version, without a game version", valid},
        {"unknown flag", valid},
        {"game version length beyond the bytes", valid},
        {"game version longer than allowed", valid},
        {"control character in the game version", valid},
        {"byte above 0x7E in the game version", valid},
        {"alias longer than allowed", std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65, 0}},
        {"alias length beyond the bytes", std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}},
    };
    // The edits address cases by index, so inserting one in the middle of the list would damage
    // the wrong records.
    cases[4].bytes.push_back('0');
    cases[5].bytes[0] = 3;
    cases[6].bytes[0] = 1;
    cases[6].bytes.resize(kVersionAt); // exactly a record of the first layout
    cases[7].bytes[9] = 2;
    // Claims 6 bytes where the five of "1.3.7" follow.
    cases[8].bytes[kVersionAt] = 6;
    cases[9].bytes[kVersionAt] = 32;
    // All 32 claimed bytes are present, so the record is refused for the limit of 31 and not for
    // missing data.
    cases[9].bytes.resize(kVersionAt + 1 + 32, '1');
    cases[10].bytes[kVersionAt + 2] = 0x0A;
    cases[11].bytes[kVersionAt + 2] = 0x80;
    // Room for all 65 units of two bytes, so the alias itself is not cut short.
    cases[12].bytes.resize(13 + 2 * 65, 'a');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchMemberRecord read;
        // Values that a reader filling fields before the last check would overwrite; the profile
        // id keeps its default of -1.
        read.alias.assign(u"kept", 4);
        read.gameVersion = "kept";
        EXPECT_FALSE(read.Read(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        EXPECT_EQ(read.alias, u"kept");
        EXPECT_EQ(read.gameVersion, "kept");
        EXPECT_EQ(read.profileId, -1);
    }
    MatchMemberRecord read;
    EXPECT_FALSE(read.Read(nullptr, 12));
}

TEST(ParseMatchAddressTest, OnlyHostAndPortInRangeAreTaken)
{
    struct Case {
        const char* text;
        bool ok;
        std::string address;
    };
    // Ports 1 and 65535 are the accepted ends, 0 and 65536 just miss them. The whole text must
    // match, so a blank at either end or a second address is refused, and localhost comes out as
    // 127.0.0.1.
    const std::vector<Case> cases = {
        {"127.0.0.1:6112", true, "127.0.0.1:6112"},
        {"10.1.2.3:1", true, "10.1.2.3:1"},
        {"192.168.0.10:65535", true, "192.168.0.10:65535"},
        {"localhost:7000", true, "127.0.0.1:7000"},
        {"127.0.0.1:0", false, ""},
        {"127.0.0.1:65536", false, ""},
        {"127.0.0.1", false, ""},
        {"127.0.0.1:", false, ""},
        {":6112", false, ""},
        {"256.0.0.1:6112", false, ""},
        {"example.org:6112", false, ""},
        {" 127.0.0.1:6112", false, ""},
        {"127.0.0.1:6112 ", false, ""},
        {"127.0.0.1:-5", false, ""},
        {"127.0.0.1:6112;10.0.0.1:6112", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string address = "untouched";
        std::string why;
        EXPECT_EQ(Corvex::ParseMatchAddress(c.text, address, why), c.ok);
        EXPECT_EQ(address, c.ok ? c.address : "untouched");
        // A reason is given exactly when the address is refused.
        EXPECT_EQ(why.empty(), c.ok);
    }
    std::string address;
    std::string why;
    EXPECT_FALSE(Corvex::ParseMatchAddress(nullptr, address, why));
    EXPECT_FALSE(Corvex::ParseMatchAddress(std::string(100, '1').c_str(), address, why));
}

} // namespace
