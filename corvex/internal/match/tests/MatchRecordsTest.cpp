#include "corvex/internal/match/MatchRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Corvex::MatchMemberRecord;

std::vector<uint8_t> Written(const MatchMemberRecord& record)
{
    NetworkArray<uint8_t> bytes;
    EXPECT_TRUE(record.Write(bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(MatchMemberRecordTest, TheLayoutIsFieldByFieldLittleEndian)
{
    MatchMemberRecord record;
    record.profileId = 0x0102030405060708;
    record.observer = true;
    record.alias = u"Al";
    EXPECT_EQ(Written(record), (std::vector<uint8_t>{1, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 0, 'A', 0, 'l', 0}));
    MatchMemberRecord read;
    const std::vector<uint8_t> bytes = Written(record);
    ASSERT_TRUE(read.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(read.profileId, record.profileId);
    EXPECT_TRUE(read.observer);
    EXPECT_EQ(read.alias, u"Al");

    record.alias.assign(MatchMemberRecord::kMaxAliasLength + 1, u'x');
    NetworkArray<uint8_t> untouched;
    untouched.PushBack(9);
    EXPECT_FALSE(record.Write(untouched));
    EXPECT_EQ(untouched.Count(), 1u);
}

TEST(MatchMemberRecordTest, HostileRecordsAreRefusedAndLeaveTheRecordAlone)
{
    MatchMemberRecord good;
    good.profileId = 42;
    good.alias = u"Bob";
    const std::vector<uint8_t> valid = Written(good);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the fixed part", std::vector<uint8_t>(valid.begin(), valid.begin() + 11)},
        {"alias cut short", std::vector<uint8_t>(valid.begin(), valid.end() - 1)},
        {"bytes after the alias", valid},
        {"other version", valid},
        {"unknown flag", valid},
        {"alias longer than allowed", std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65, 0}},
        {"alias length beyond the bytes", std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
    };
    cases[3].bytes.push_back(0);
    cases[4].bytes[0] = 2;
    cases[5].bytes[9] = 2;
    cases[6].bytes.resize(12 + 2 * 65, 'a');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchMemberRecord read;
        read.alias.assign(u"kept", 4);
        EXPECT_FALSE(read.Read(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        EXPECT_EQ(read.alias, u"kept");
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
        EXPECT_EQ(why.empty(), c.ok);
    }
    std::string address;
    std::string why;
    EXPECT_FALSE(Corvex::ParseMatchAddress(nullptr, address, why));
    EXPECT_FALSE(Corvex::ParseMatchAddress(std::string(100, '1').c_str(), address, why));
}

} // namespace
