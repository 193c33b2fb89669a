// The sync command message: fixed bytes, deep copies and appending, and
// refusal of entry counts, check bytes and entries the bytes do not back.
#include "Engine/Debug/Debug.h"
#include "Src/GameObj/GameMsgSyncCommand.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Out(const GameMsgSyncCommand& message)
{
    // Scratch space larger than the messages here. StreamMessageOut cuts the buffer to the bytes
    // written, which the size checks below rely on.
    Bytes buffer(8192);
    EXPECT_TRUE(GameNetMessage::StreamMessageOut(message, buffer));
    return buffer;
}

const std::string kCorrupt =
    "GameNetMessage::StreamMessageIn - Error reading - stream is corrupt! - message type was 5";

// The header byte 0x50 is message code 5 in the high four bits. The body is frame, command total,
// checksum and entry count, four bytes each, low byte first.
TEST(GameMsgSyncCommand, BodyHasFixedBytes)
{
    // No entries: a 16-byte body after the header byte.
    EXPECT_EQ(Out(GameMsgSyncCommand(3, 0, -1)),
              (Bytes{0x50, 0x03, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

    // One entry with the 23-byte command: 8 + 4 + 1 + 23 more, check 0x17.
    GameMsgSyncCommand one(3, 0, -1);
    // The entry starts at offset 17 with its 8-byte id, so its size is at 25 and the check byte,
    // the low byte of the size, at 29.
    one.AddEntry(0, Bytes(23, 0x42));
    const Bytes bytes = Out(one);
    ASSERT_EQ(bytes.size(), 1u + 16 + 36);
    EXPECT_EQ(bytes[13], 1); // entry count
    EXPECT_EQ(Bytes(bytes.begin() + 25, bytes.begin() + 30), (Bytes{0x17, 0, 0, 0, 0x17}));

    GameMsgSyncCommand big;
    // 300 is 0x012C, so the check byte is 0x2C; a size above 255 shows that it is cut to one byte.
    big.AddEntry(7, Bytes(300, 1));
    const Bytes bigBytes = Out(big);
    EXPECT_EQ(Bytes(bigBytes.begin() + 25, bigBytes.begin() + 30), (Bytes{0x2C, 0x01, 0, 0, 0x2C}));
    const auto back = GameNetMessage::StreamMessageIn(bigBytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<const GameMsgSyncCommand&>(*back), big);
}

TEST(GameMsgSyncCommand, RefusesWhatTheBytesDoNotBack)
{
    GameMsgSyncCommand two(5, 1, 2);
    two.AddEntry(1, Bytes(300, 1));
    two.AddEntry(2, Bytes(4, 2));
    const Bytes good = Out(two);
    auto with = [&](size_t offset, std::initializer_list<uint8_t> patch) {
        Bytes bytes = good;
        std::copy(patch.begin(), patch.end(), bytes.begin() + offset);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::string line;
    };
    const std::string shortRead =
        "GameNetMessage::StreamMessageIn - Error reading - ByteStream: read past the end of the stream - "
        "message type was 5";
    // An entry needs at least 13 bytes, for id, size and check byte. Counts and sizes that the
    // remaining bytes cannot back are corrupt; a count of 3 passes that test, as 39 bytes are far
    // less than the 330 left, and fails only when the third entry is read.
    const Case cases[] = {
        {"check byte 0x2D for 300", with(29, {0x2D}), kCorrupt},
        {"last entry cut short", Bytes(good.begin(), good.end() - 1), kCorrupt},
        {"last entry's header cut", Bytes(good.begin(), good.end() - 6), shortRead},
        // Two entries need 26 bytes; a huge count must not allocate.
        {"entry count beyond the bytes", with(13, {0xFF, 0xFF, 0xFF, 0xFF}), kCorrupt},
        {"one entry too many", with(13, {0x03}), shortRead},
        {"count of entries with nothing after", Bytes{0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, kCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink sink;
        EXPECT_EQ(GameNetMessage::StreamMessageIn(c.bytes), nullptr);
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{c.line});
    }
    // A consolidation message whose nested sync command is corrupt is
    // dropped whole too.
    Bytes nested = {0x40, 0x09, 0, 0, 0};
    // Offset 29 is the check byte of the first entry. The nested command is its body without the
    // header byte 0x50, and the error names the outer code 4.
    const Bytes corrupt = with(29, {0x2D});
    nested.insert(nested.end(), corrupt.begin() + 1, corrupt.end());
    db::CaptureSink sink;
    EXPECT_EQ(GameNetMessage::StreamMessageIn(nested), nullptr);
    EXPECT_TRUE(
        sink.Contains("GameNetMessage::StreamMessageIn - Error reading - stream is corrupt! - message type was 4"));
}

TEST(GameMsgSyncCommand, CopiesAreDeepAndAppendAddsTotalsAndEntries)
{
    GameMsgSyncCommand a(4, 3, 99);
    a.AddEntry(1, {1, 2});
    GameMsgSyncCommand copy = a;
    copy.GetEntry(0).bytes[0] = 7;
    EXPECT_EQ(a.GetEntry(0).bytes[0], 1);

    GameMsgSyncCommand b(8, 5, 11);
    b.AddEntry(2, {3});
    b.AddEntry(3, {});
    // Frame and checksum stay those of the receiver; the totals add up to 3 + 5 = 8.
    a.Append(b);
    EXPECT_EQ(a.GetFrame(), 4);
    EXPECT_EQ(a.GetChecksum(), 99);
    EXPECT_EQ(a.GetCommandTotal(), 8);
    ASSERT_EQ(a.GetEntryCount(), 3u);
    EXPECT_EQ(a.GetEntry(1).id, 2u);
    EXPECT_EQ(a.GetEntry(2).id, 3u);
    b.GetEntry(0).bytes[0] = 0;
    EXPECT_EQ(a.GetEntry(1).bytes[0], 3);

    // Appending a message to itself doubles its entries.
    GameMsgSyncCommand self(1, 1, 0);
    self.AddEntry(5, {5});
    // Source and target are the same list here: growing it while walking it would invalidate the
    // walk or not end.
    self.Append(self);
    EXPECT_EQ(self.GetEntryCount(), 2u);
    EXPECT_EQ(self.GetCommandTotal(), 2);

    EXPECT_EQ(GameMsgSyncCommand(), GameMsgSyncCommand(0, 0, 0));
}

} // namespace
