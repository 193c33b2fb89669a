/*
 * Checks the stored form of a bound volume by saving it through a Chunky writer into a RamStream,
 * then examining the raw bytes or loading them back. Each test rewinds the stream with Seek(0) and
 * puts a second Chunky on the same adapter, since writer and reader share one stream position.
 * SampleVolume supplies both the input and the expected result.
 */
#include "Engine/Util/BoundVolumeIO.h"

#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Gives neighbouring fields different values, so that swapped or skipped ones show in a
// comparison: the centre is 1, 2, 3, the extents 0.5, 1, 1.5 and the sphere centre 0, -1, -2.
BoundVolume SampleVolume()
{
    BoundVolume volume;
    for (int i = 0; i < 3; ++i) {
        volume.boxCentre[i] = 1.0f + static_cast<float>(i);
        volume.boxExtents[i] = 0.5f * static_cast<float>(i + 1);
        volume.sphereCentre[i] = -static_cast<float>(i);
    }
    volume.boxAxes[0][1] = 0.25f;
    volume.sphereRadius = 7.0f;
    volume.flags = BoundVolume::kHasVolume;
    return volume;
}

TEST(BoundVolumeIO, SavedChunkHasItsFixedBytesAndReadsBack)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    {
        Chunky writer(adapter);
        BoundVolumeIO::Save(writer, SampleVolume());
    }
    // A 20-byte chunk header, then 84 bytes of payload: 76 up to the flags and 8 for flags and
    // reserved.
    ASSERT_EQ(stream.GetSize(), 20u + 84u);
    // Both tags are stored last letter first, DATA as ATAD and BVOL as LOVB. Version 1 and payload
    // size 84 follow as little-endian 32-bit numbers.
    const uint8_t header[20] = {'A', 'T', 'A', 'D', 'L', 'O', 'V', 'B', 1, 0, 0, 0, 84, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(stream.GetData(), header, sizeof header), 0);
    const uint8_t centreX[4] = {0x00, 0x00, 0x80, 0x3F}; // 1.0f
    EXPECT_EQ(std::memcmp(stream.GetData() + 20, centreX, 4), 0);
    const uint8_t tail[8] = {1, 0, 0, 0, 0, 0, 0, 0}; // flags, reserved
    EXPECT_EQ(std::memcmp(stream.GetData() + 20 + 76, tail, 8), 0);

    stream.Seek(0);
    Chunky reader(adapter);
    BoundVolume back;
    BoundVolumeIO::Load(reader, back);
    const BoundVolume expected = SampleVolume();
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
}

// A broken chunk throws and leaves the volume as it was.
TEST(BoundVolumeIO, BrokenChunksThrowAndChangeNothing)
{
    struct Case {
        const char* label;
        uint32_t version;
        size_t payload;
    };
    // Each case breaks one thing: the first has the right size but version 2, the second the right
    // version but 40 of the 84 bytes.
    const Case cases[] = {{"newer version", 2, 84}, {"short payload", 1, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        {
            Chunky writer(adapter);
            writer.WriteDataChunk(Chunky::MakeID("BVOL"), c.version);
            const std::vector<uint8_t> zeros(c.payload, 0);
            for (uint8_t z : zeros) adapter.Write(z);
            writer.PopChunk();
        }
        stream.Seek(0);
        Chunky reader(adapter);
        // Filled beforehand, so a Load that copied some of the zero payload before throwing would
        // be noticed.
        BoundVolume volume = SampleVolume();
        EXPECT_ANY_THROW(BoundVolumeIO::Load(reader, volume));
        const BoundVolume expected = SampleVolume();
        EXPECT_EQ(std::memcmp(&volume, &expected, sizeof volume), 0);
    }
}

// Readers pass over the burn-info chunk a writer puts ahead of its content.
TEST(ChunkyReservedTypes, BurnInfoChunkIsPassedOverByReaders)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    {
        Chunky writer(adapter);
        ChunkyReservedTypes::WriteBurnInfoChunk(writer);
        BoundVolumeIO::Save(writer, SampleVolume());
    }
    stream.Seek(0);
    Chunky reader(adapter);
    Chunky::ChunkHeader first;
    // Proves that the burn-info chunk really comes first; otherwise the Load below would have
    // nothing to pass over.
    ASSERT_TRUE(reader.PeekNextChunk(first));
    EXPECT_EQ(first.GetID(), ChunkyReservedTypes::kBurnInfoId);
    BoundVolume back;
    BoundVolumeIO::Load(reader, back);
    EXPECT_EQ(back.sphereRadius, 7.0f);
}

} // namespace
