// The slot string: its exact form, the round trip of what travels and the
// reset of what does not, and the strings the reader must refuse without
// reading or allocating past its fixed buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/SlotManager.h"

namespace {

using Corvex::NarrowString;
using Corvex::SlotInfo;
using Corvex::SlotManager;

// Builds from pointer and length, so a zero byte inside the text would take part in a comparison
// instead of ending it early.
std::string Text(const NarrowString& text)
{
    return std::string(text.c_str(), text.Length());
}

// Matches a fragment anywhere in a captured line. Callers can therefore leave out the parts that
// vary, as the empty-list test does with " bytes / 6 bytes", which says nothing about the
// compressed size.
bool SlotStringLogged(const db::CaptureSink& sink, const std::string& text)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// Three bytes become four characters. The division rounds down, so the extra 8 leaves room for a
// partial last group: 7 bytes give 2 * 4 + 8 = 16, of which 12 are used. The capacity goes in as
// the room available and comes back as the length written, which the resize then cuts to.
std::string Encode(const std::vector<uint8_t>& bytes)
{
    std::string text(bytes.size() / 3 * 4 + 8, '\0');
    uint32_t capacity = static_cast<uint32_t>(text.size());
    EXPECT_TRUE(Base64Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data(), capacity));
    text.resize(capacity);
    return text;
}

// Like the Base64 helper, this passes the room in and gets the real size back through one
// variable. The level matters: the empty-list test compares this output with the writer's text
// character for character, and another level may give other bytes.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> packed(compressBound(bytes.size()));
    uLongf size = packed.size();
    EXPECT_EQ(compress2(packed.data(), &size, bytes.data(), bytes.size(), 9), Z_OK);
    packed.resize(size);
    return packed;
}

// The binary form's head: version, then the slot count.
std::vector<uint8_t> Head(uint32_t version, uint16_t count)
{
    // Low byte first; the casts keep the lowest 8 bits of each shift. Head(12, 2000) is 0C 00 00
    // 00 D0 07, since 2000 is 0x07D0.
    return {uint8_t(version),       uint8_t(version >> 8), uint8_t(version >> 16),
            uint8_t(version >> 24), uint8_t(count),        uint8_t(count >> 8)};
}

// A slot with every field set, on the wire or not.
SlotInfo FullSlot(int64_t profileId, int32_t state)
{
    // Neighbouring fields get different values, so two fields swapped on the wire would show up in
    // the round trip. The 64-bit value follows the profile: 7 gives 700 and -1 gives -100, which
    // also covers negative numbers.
    SlotInfo slot;
    slot.state = state;
    slot.occupant.profileId = profileId;
    slot.value64 = profileId * 100;
    slot.team = 1;
    slot.value32 = 2;
    slot.rankCondition = 3;
    slot.byteValue = 4;
    slot.secondValue32 = 5;
    slot.firstValue16 = 6;
    slot.value16 = -1;
    slot.lastValue16 = 8;
    slot.boolFlag = true;
    slot.blob.PushBack(0xC0);
    slot.blob.PushBack(0xDE);
    // From here on the fields do not travel. They hold values other than the reset ones, so a
    // reader that gives back -1, or 0 for the time, proves they were dropped.
    slot.slotIndex = 3;
    slot.reservationProfileId = 40;
    slot.reservationValue = 41;
    slot.reservationTime = 42;
    slot.trailingValue64 = 43;
    slot.trailingValue32 = 44;
    return slot;
}

// The slot list as it stands before compression and Base64: version 12, a 16-bit count, then the
// slots one after another. The bytes are copied out because the stream ends with this function.
std::vector<uint8_t> Binary(const NetworkArray<SlotInfo>& slots)
{
    Corvex::BinaryStream::WriteStream stream;
    EXPECT_TRUE(stream.WriteUInt32(12) && stream.WriteUInt16(static_cast<uint16_t>(slots.Count())));
    for (const SlotInfo& slot : slots) EXPECT_TRUE(slot.WriteBinary(true, stream));
    const auto* data = reinterpret_cast<const uint8_t*>(stream.GetData());
    return std::vector<uint8_t>(data, data + stream.GetSize());
}

TEST(SlotString, EmptySlotsAreTheCompressedVersionAndZeroCount)
{
    db::CaptureSink sink;
    NarrowString text;
    ASSERT_TRUE(SlotManager::GetStringFromSlots(NetworkArray<SlotInfo>(), text));
    // An exact comparison, so a change to the version, the count's width, the compression level or
    // the Base64 form breaks it.
    EXPECT_EQ(Text(text), Encode(Compress(Head(12, 0))));
    EXPECT_TRUE(SlotStringLogged(sink, "SlotManager::GetStringFromSlots: compressed = "));
    // Six bytes are the whole uncompressed form here: four for the version and two for the count.
    EXPECT_TRUE(SlotStringLogged(sink, " bytes / 6 bytes"));
    NetworkArray<SlotInfo> slots;
    // A slot already in the list shows that a successful read of zero slots replaces the old
    // content instead of adding to it.
    slots.PushBack(SlotInfo());
    EXPECT_TRUE(SlotManager::GetSlotsFromString(slots, text));
    EXPECT_TRUE(slots.IsEmpty());
}

TEST(SlotString, WireFieldsRoundTripAndTheRestIsReset)
{
    NetworkArray<SlotInfo> slots;
    slots.PushBack(FullSlot(7, 2));
    // The edge values that must still pass: an unset profile and state 255, one below the 256 that
    // the writer refuses.
    slots.PushBack(FullSlot(-1, 255));
    struct Case {
        const char* what;
        std::string text;
    };
    NarrowString written;
    ASSERT_TRUE(SlotManager::GetStringFromSlots(slots, written));
    // Both texts must give the same slots, because the reader also accepts Base64 over bytes that
    // were never compressed.
    const Case cases[] = {
        {"compressed", Text(written)},
        {"as written without compression", Encode(Binary(slots))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkArray<SlotInfo> read;
        ASSERT_TRUE(SlotManager::GetSlotsFromString(read, c.text.c_str()));
        ASSERT_EQ(read.Count(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            const SlotInfo& a = slots[i];
            const SlotInfo& b = read[i];
            EXPECT_EQ(b.state, a.state);
            EXPECT_EQ(b.occupant.profileId, a.occupant.profileId);
            EXPECT_EQ(b.value64, a.value64);
            EXPECT_EQ(b.team, a.team);
            EXPECT_EQ(b.value32, a.value32);
            EXPECT_EQ(b.rankCondition, a.rankCondition);
            EXPECT_EQ(b.byteValue, a.byteValue);
            EXPECT_EQ(b.secondValue32, a.secondValue32);
            EXPECT_EQ(b.firstValue16, a.firstValue16);
            EXPECT_EQ(b.value16, a.value16);
            EXPECT_EQ(b.lastValue16, a.lastValue16);
            EXPECT_EQ(b.boolFlag, a.boolFlag);
            // An assertion, because the next line indexes the second byte.
            ASSERT_EQ(b.blob.Count(), 2u);
            EXPECT_EQ(b.blob[1], 0xDE);
            EXPECT_EQ(b.slotIndex, -1);
            EXPECT_EQ(b.reservationProfileId, -1);
            EXPECT_EQ(b.reservationValue, -1);
            EXPECT_EQ(b.reservationTime, 0);
            EXPECT_EQ(b.trailingValue64, -1);
            EXPECT_EQ(b.trailingValue32, -1);
        }
    }
}

TEST(SlotString, TheReaderRefusesBadStrings)
{
    NetworkArray<SlotInfo> two;
    two.PushBack(FullSlot(7, 0));
    two.PushBack(FullSlot(8, 0));
    const std::string whole = Encode(Binary(two));
    // 2,000 slots announced in the bytes of one.
    std::vector<uint8_t> countBomb = Head(12, 2000);
    countBomb.resize(countBomb.size() + 64, 0);
    // Zeros after an empty slot list that inflate far past the read buffer.
    std::vector<uint8_t> zeros = Head(12, 0);
    // Exactly 1,048,576 bytes, beginning with a valid version 12 and a zero count. The refusal
    // must therefore come from the size and not from the content.
    zeros.resize(1 << 20, 0);
    // Valid slots that inflate to more than the read buffer holds.
    NetworkArray<SlotInfo> many;
    for (int i = 0; i < 300; ++i) many.PushBack(FullSlot(i, 0));
    const std::vector<uint8_t> large = Binary(many);
    // Guards the case itself: if the read buffer grew beyond these 300 slots, the "inflates past
    // the buffer" case would no longer test anything.
    ASSERT_GT(large.size(), SlotManager::kReadBufferSize);

    struct Case {
        const char* what;
        std::string text;
        const char* log; // null: no log line expected
    };
    // The cut text is rounded down to whole groups of four characters, so it still decodes and the
    // failure comes from the slots: 300 characters give 150, then 148. The two oversized inputs
    // hold version 12, yet the expected message is about a wrong version, so the version being
    // checked is not the inflated one. The run of 'A' decodes to at least four bytes more than the
    // buffer holds.
    const Case cases[] = {
        {"empty text", "", "GetSlotsFromString: fail streaming slotVersion"},
        {"record version 11", "CwAAAAAA",
         "GetSlotsFromString : wrong MatchAdvertisementInfo version: 11, expected version: 12"},
        {"incomplete Base64 group", "QUJ", nullptr},
        {"cut short", whole.substr(0, whole.size() / 2 / 4 * 4), "GetSlotsFromString: fail streaming slots"},
        {"count past the bytes", Encode(countBomb), "GetSlotsFromString: fail streaming slots"},
        {"decompression bomb", Encode(Compress(zeros)), "GetSlotsFromString : wrong MatchAdvertisementInfo version"},
        {"inflates past the buffer", Encode(Compress(large)),
         "GetSlotsFromString : wrong MatchAdvertisementInfo version"},
        {"decodes past the buffer", std::string(SlotManager::kReadBufferSize / 3 * 4 + 8, 'A'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::CaptureSink sink;
        NetworkArray<SlotInfo> slots;
        // Put in beforehand to show that a refused string leaves an empty list, not the old one.
        slots.PushBack(SlotInfo());
        EXPECT_FALSE(SlotManager::GetSlotsFromString(slots, NarrowString(c.text.c_str(), uint32_t(c.text.size()))));
        EXPECT_TRUE(slots.IsEmpty());
        if (c.log != nullptr) {
            EXPECT_TRUE(SlotStringLogged(sink, c.log));
        } else {
            // Without an expected line, the refusal must also be silent, so no message naming the
            // reader may appear.
            EXPECT_FALSE(SlotStringLogged(sink, "GetSlotsFromString"));
        }
    }
}

TEST(SlotString, TheWriterRefusesWhatDoesNotFit)
{
    struct Case {
        const char* what;
        NetworkArray<SlotInfo> slots;
    };
    Case cases[3] = {{"Base64 past 4,095 characters", {}}, {"65,536 slots", {}}, {"state above 255", {}}};
    // Settings data that does not compress: its text is longer than the
    // write buffer either way.
    SlotInfo noisy;
    // A fixed seed gives the same noise on each run. 3,200 bytes need 4,268 Base64 characters, so
    // the text is too long even if compression saves nothing and costs nothing.
    uint32_t seed = 12345;
    for (int i = 0; i < 3200; ++i) {
        seed = seed * 1103515245u + 12345u;
        noisy.blob.PushBack(static_cast<uint8_t>(seed >> 16));
    }
    cases[0].slots.PushBack(noisy);
    // One more than a 16-bit count can hold; cut to 16 bits, 65,536 would be written as 0.
    ASSERT_TRUE(cases[1].slots.Resize(65536, SlotInfo()));
    SlotInfo high;
    high.state = 256;
    cases[2].slots.PushBack(high);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Old text in the output shows that a refusal empties it, so a caller cannot send a stale
        // string by mistake.
        NarrowString text("left over");
        EXPECT_FALSE(SlotManager::GetStringFromSlots(c.slots, text));
        EXPECT_EQ(text.Length(), 0u);
    }
    // The most slots that still fit are written, within the service's
    // 4,096-byte limit on the text.
    NetworkArray<SlotInfo> eight;
    for (int i = 0; i < 8; ++i) eight.PushBack(FullSlot(1000 + i, 0));
    NarrowString text;
    ASSERT_TRUE(SlotManager::GetStringFromSlots(eight, text));
    EXPECT_LT(text.Length(), SlotManager::kWriteBufferSize);
}

} // namespace
