// The framing of game messages: fixed bytes for every message, round trips,
// refusal of unknown codes, bad check bytes, short buffers and scratch
// space that is too small.
#include "Engine/Debug/Debug.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/GameNetMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Out(const GameNetMessage& message, size_t space = 1024)
{
    // The filler 0xCC would show up in a comparison if a byte were skipped or the buffer not cut
    // to the length written.
    Bytes buffer(space, 0xCC);
    EXPECT_TRUE(GameNetMessage::StreamMessageOut(message, buffer));
    return buffer;
}

std::string ReadError(const char* error, int type)
{
    return std::string("GameNetMessage::StreamMessageIn - Error reading - ") + error + " - message type was " +
           std::to_string(type);
}

struct MessageCase {
    const char* name;
    // A function and not a message, since the cases are copied out of an initializer list and a
    // unique_ptr cannot be copied.
    std::function<std::unique_ptr<GameNetMessage>()> make;
    Bytes bytes;
    // Compares a read-back message with the original.
    std::function<void(const GameNetMessage&, const GameNetMessage&)> same;
};

// Makes the comparison for one message type from a function that picks its fields. The types are
// asserted before the static_cast, since using a message as the wrong class would be undefined; a
// failed ASSERT leaves only the lambda.
template <typename T, typename F>
std::function<void(const GameNetMessage&, const GameNetMessage&)> Same(F fields)
{
    return [fields](const GameNetMessage& a, const GameNetMessage& b) {
        ASSERT_EQ(a.GetType(), T::kType);
        ASSERT_EQ(b.GetType(), T::kType);
        EXPECT_EQ(fields(static_cast<const T&>(a)), fields(static_cast<const T&>(b)));
    };
}

// At least one case for each of the codes 0 to 7. The first byte holds the code in its high four
// bits, so 0x10 is code 1; numbers follow with the low byte first.
std::vector<MessageCase> Cases()
{
    GameMsgSyncCommand sync(1, 2, 3);
    // The id has eight different bytes, which makes their order on the wire visible as 01 to 08.
    sync.AddEntry(0x0807060504030201ull, {0xAB});
    return {
        {"loading done",
         [] { return std::make_unique<GameMsgLoadingDone>(-1); },
         {0x00, 0xFF, 0xFF, 0xFF, 0xFF},
         Same<GameMsgLoadingDone>([](const auto& m) { return m.GetDataChecksum(); })},
        {"loading done with 0 travels as -1",
         [] { return std::make_unique<GameMsgLoadingDone>(0); },
         {0x00, 0xFF, 0xFF, 0xFF, 0xFF},
         Same<GameMsgLoadingDone>([](const auto& m) { return m.GetDataChecksum(); })},
        {"chat",
         [] { return std::make_unique<GameMsgChat>(5, true, u"Hi\u00e9"); },
         {0x10, 0x05, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 'H', 0x00, 'i', 0x00, 0xE9, 0x00},
         Same<GameMsgChat>([](const auto& m) { return std::make_tuple(m.GetSender(), m.IsToAllies(), m.GetText()); })},
        {"drop request",
         [] { return std::make_unique<GameMsgDropRequest>(2, 0); },
         {0x20, 0x02, 0x00, 0x00, 0x00, 0x00},
         Same<GameMsgDropRequest>([](const auto& m) { return std::make_pair(m.GetDropType(), m.GetFrame()); })},
        {"consolidation vote",
         [] { return std::make_unique<GameMsgConsolidationVote>(-2, 1); },
         {0x30, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00},
         Same<GameMsgConsolidationVote>([](const auto& m) { return std::make_pair(m.GetLostPeer(), m.GetVote()); })},
        {"consolidation sync command",
         [sync] { return std::make_unique<GameMsgConsolidationSyncCmd>(9, sync); },
         {0x40, 0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01,
          0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x00, 0x00, 0x00, 0x01, 0xAB},
         Same<GameMsgConsolidationSyncCmd>(
             [](const auto& m) { return std::make_pair(m.GetLostPeer(), m.GetSyncCommand()); })},
        {"sync command",
         [sync] { return std::make_unique<GameMsgSyncCommand>(sync); },
         {0x50, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
          0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x00, 0x00, 0x00, 0x01, 0xAB},
         Same<GameMsgSyncCommand>([](const auto& m) { return m; })},
        {"mod",
         [] {
             // Both lists travel as a 4-byte count, a check byte with the low byte of the count,
             // and then the items: 02 00 00 00, 02, then the values 1 and 2.
             return std::make_unique<GameMsgMod>(0x11, std::vector<uint32_t>{1, 2}, Bytes{9});
         },
         {0x60, 0x11, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00,
          0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x09},
         Same<GameMsgMod>([](const auto& m) { return std::make_tuple(m.GetID(), m.GetValues(), m.GetPayload()); })},
        {"lag complaint",
         [] { return std::make_unique<GameMsgLagComplaint>(7, true); },
         {0x70, 0x07, 0x00, 0x00, 0x00, 0x01},
         Same<GameMsgLagComplaint>([](const auto& m) { return std::make_pair(m.GetPeer(), m.GetVote()); })},
    };
}

// Checks both directions against the same bytes. A format change made in writer and reader alike
// would pass a plain round trip, but fails here.
TEST(GameNetMessage, EveryMessageHasFixedBytesAndReadsBack)
{
    for (const MessageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto message = c.make();
        EXPECT_EQ(Out(*message), c.bytes);
        // The exact size is enough space.
        EXPECT_EQ(Out(*message, c.bytes.size()), c.bytes);
        const auto back = GameNetMessage::StreamMessageIn(c.bytes);
        ASSERT_NE(back, nullptr);
        c.same(*message, *back);
        // Trailing bytes are ignored.
        Bytes longer = c.bytes;
        longer.push_back(0x5A);
        const auto again = GameNetMessage::StreamMessageIn(longer);
        ASSERT_NE(again, nullptr);
        c.same(*message, *again);
    }
}

TEST(GameNetMessage, EveryCutShortBufferIsRefused)
{
    for (const MessageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const int type = c.bytes[0] >> 4;
        // Starts at 1 because an empty buffer has no code to name in the error.
        for (size_t size = 1; size < c.bytes.size(); ++size) {
            SCOPED_TRACE(size);
            db::CaptureSink sink;
            EXPECT_EQ(GameNetMessage::StreamMessageIn(Bytes(c.bytes.begin(), c.bytes.begin() + size)), nullptr);
            ASSERT_EQ(sink.Lines().size(), 1u);
            // Only the end of the line is compared: depending on where the cut falls, the reason
            // is a corrupt stream or a read past the end.
            EXPECT_NE(sink.Lines()[0].text.find(" - message type was " + std::to_string(type)), std::string::npos);
        }
        // Scratch space one byte short: refused, with the writing line.
        db::CaptureSink sink;
        Bytes small(c.bytes.size() - 1);
        EXPECT_FALSE(GameNetMessage::StreamMessageOut(*c.make(), small));
        EXPECT_TRUE(sink.Contains("GameNetMessage::StreamMessageOut - Error writing - ByteStream: write failed"));
    }
}

TEST(GameNetMessage, HeaderCodesAndCheckBytes)
{
    {
        // 0x85 is code 8 and 0xF0 is code 15, both without a message. They are dropped without a
        // trace line, unlike a known code with a bad body.
        db::CaptureSink sink;
        EXPECT_EQ(GameNetMessage::StreamMessageIn(Bytes{0x85, 0, 0, 0, 0}), nullptr);
        EXPECT_EQ(GameNetMessage::StreamMessageIn(Bytes{0xF0}), nullptr);
        EXPECT_TRUE(sink.Lines().empty());
    }
    // The low four bits of the header are ignored.
    const auto drop = GameNetMessage::StreamMessageIn(Bytes{0x25, 0x01, 0x10, 0x00, 0x00, 0x00});
    // 0x25 is code 2 with 5 in the ignored bits. The body is the type in one byte and the frame in
    // four: 10 00 00 00 is 16.
    ASSERT_NE(drop, nullptr);
    ASSERT_EQ(drop->GetType(), GameMsgDropRequest::kType);
    EXPECT_EQ(static_cast<const GameMsgDropRequest&>(*drop).GetFrame(), 16);
    // Only the low 8 bits of the drop type travel.
    EXPECT_EQ(Out(GameMsgDropRequest(0x1FF, 1))[1], 0xFF);

    struct Bad {
        const char* name;
        Bytes bytes;
    };
    // The first two have a check byte that differs from the low byte of the count, 3 for 2 and 0
    // for 1. In the other two the check byte matches, so only the comparison of the count with the
    // remaining bytes can refuse them.
    const Bad bad[] = {
        {"list check byte", {0x60, 0x11, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"payload check byte", {0x60, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x00, 0x09}},
        {"list count beyond the bytes", {0x60, 0x11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"payload count beyond the bytes", {0x60, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0, 0x05, 1, 2}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        db::CaptureSink sink;
        EXPECT_EQ(GameNetMessage::StreamMessageIn(b.bytes), nullptr);
        EXPECT_TRUE(sink.Contains(ReadError("stream is corrupt!", 6)));
    }
    db::CaptureSink sink;
    // An empty buffer has no code, yet it is reported, with one line.
    EXPECT_EQ(GameNetMessage::StreamMessageIn(Bytes{}), nullptr);
    EXPECT_EQ(sink.Lines().size(), 1u);
}

TEST(GameNetMessage, ChatTextIsReadBackUpTo1024Characters)
{
    const std::u16string longText(1030, u'x');
    // The text alone takes 2 * 1030 = 2060 bytes, more than the default 1024 of Out; the 66 leave
    // room for the header and fixed fields.
    const Bytes bytes = Out(GameMsgChat(1, false, longText), 2 * longText.size() + 66);
    const auto back = GameNetMessage::StreamMessageIn(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<const GameMsgChat&>(*back).GetText(), std::u16string(1024, u'x'));
    // A text count the buffer cannot hold is refused before allocation.
    const Bytes hostile = {0x10, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0};
    db::CaptureSink sink;
    // The count reads as 0x7FFFFFFF, with two bytes of text behind it.
    EXPECT_EQ(GameNetMessage::StreamMessageIn(hostile), nullptr);
    ASSERT_EQ(sink.Lines().size(), 1u);
}

TEST(GameNetMessage, CreateMakesEachCodeAndNothingElse)
{
    for (int32_t type = 0; type < 8; ++type) {
        const auto message = GameNetMessage::Create(type);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetType(), type);
    }
    // 8 and -1 are the nearest values outside the codes 0 to 7.
    EXPECT_EQ(GameNetMessage::Create(8), nullptr);
    EXPECT_EQ(GameNetMessage::Create(-1), nullptr);
}

} // namespace

TEST(GameNetMessage, ReadingIntoAGivenMessageTakesOnlyItsOwnCode)
{
    for (const MessageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<GameNetMessage> original = c.make();
        std::unique_ptr<GameNetMessage> into = GameNetMessage::Create(original->GetType());
        ASSERT_TRUE(GameNetMessage::StreamMessageIn(c.bytes.data(), c.bytes.size(), *into));
        c.same(*original, *into);
    }
    // Another code is no error and leaves the message as it was.
    GameMsgSyncCommand sync(4, 5, 6);
    {
        db::CaptureSink sink;
        const Bytes drop{0x20, 0x02, 0x00, 0x00, 0x00, 0x00};
        // False alone does not tell a foreign code from an error; only the trace line does.
        EXPECT_FALSE(GameNetMessage::StreamMessageIn(drop.data(), drop.size(), sync));
        EXPECT_TRUE(sink.Lines().empty());
        EXPECT_EQ(sync, GameMsgSyncCommand(4, 5, 6));
    }
    // A body that cannot be read is refused with the trace line, and a
    // sync command keeps what it held.
    const Bytes cut{0x50, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                    0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    db::CaptureSink sink;
    // Frame, total and checksum could be read as 1, 2 and 3, but the count promises an entry that
    // is not there. The message must still hold 4, 5 and 6, so nothing may be stored until the
    // whole body is read.
    EXPECT_FALSE(GameNetMessage::StreamMessageIn(cut.data(), cut.size(), sync));
    EXPECT_TRUE(sink.Contains(ReadError("stream is corrupt!", 5)));
    EXPECT_EQ(sync, GameMsgSyncCommand(4, 5, 6));
    // No bytes and a null pointer are refused as an error, which adds the second line.
    EXPECT_FALSE(GameNetMessage::StreamMessageIn(nullptr, 0, sync));
    EXPECT_EQ(sink.Lines().size(), 2u);
}
