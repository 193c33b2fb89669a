/*
 * Builds CheckSumMessage from short byte arrays and checks what it holds, the channel it reports
 * and the checksum it reads back.
 */
#include "corvex/internal/session/NetworkMessage.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CheckSumMessageTest, CopiesItsBytesAndReadsFrameChecksums)
{
    const struct {
        const char* name;
        // Kind 0 needs nine bytes: the kind, then two little-endian 32-bit numbers, so 0x78 0x56
        // 0x34 0x12 reads as 0x12345678.
        std::vector<uint8_t> bytes;
        bool frame;
    } cases[] = {
        {"kind 0", {0, 1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}, true},
        {"kind 0 with more after it", {0, 1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 9}, true},
        {"a failure report", {1, 1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}, false},
        {"cut short", {0, 1, 0, 0, 0, 0x78, 0x56, 0x34}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        Corvex::CheckSumMessage message(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (!bytes.empty()) bytes[0] = 0xEE; // the message keeps its own copy
        EXPECT_EQ(message.GetChannel(), 251);
        EXPECT_EQ(std::vector<uint8_t>(message.data.begin(), message.data.end()), c.bytes);
        // A refused read must leave its argument alone, which the 7, 7 put in beforehand shows.
        Corvex::ChecksumInfo info{7, 7};
        EXPECT_EQ(message.GetFrameChecksum(info), c.frame);
        EXPECT_EQ(info, c.frame ? (Corvex::ChecksumInfo{1, 0x12345678}) : (Corvex::ChecksumInfo{7, 7}));
    }
}
