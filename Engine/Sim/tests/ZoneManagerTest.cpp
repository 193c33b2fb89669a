// The mission scripts' rectangle zones: ids, the no-build overlap rule,
// what a point inside means, and the zone chunk of both versions.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Zarv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kNoBuild = ZoneManager::kNoBuildFlag;

// The callback writes through a Chunky over a memory stream; the bytes are copied out before the
// stream ends with this call.
std::vector<uint8_t> ZoneBytes(const std::function<void(Chunky&)>& write)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    write(chunky);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Lets whatever Load throws pass to the caller; the bad-data test depends on that to see the
// exception type.
void ReadZones(const std::vector<uint8_t>& bytes, ZoneManager& zones)
{
    RamStream stream(bytes);
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    zones.Load(chunky);
}

// A version-2 zone chunk of one rectangle as given.
std::vector<uint8_t> OneRect(uint32_t nextId, uint32_t id, float fromX, float fromZ, float toX, float toZ)
{
    // After the circle count come the next id and the rectangle count, then for each rectangle its
    // id, four floats and the flags. The record has x and z but no y, so it takes 4 + 16 + 4 = 24
    // bytes.
    return ZoneBytes([&](Chunky& c) {
        c.WriteDataChunk(Chunky::MakeID("ZONS"), 2);
        ByteStreamAdapter& out = c.GetAdapter();
        out.Write(uint32_t{0}); // no circles
        out.Write(nextId);
        out.Write(uint32_t{1});
        out.Write(id);
        for (float f : {fromX, fromZ, toX, toZ}) out.Write(f);
        out.Write(kNoBuild);
        c.PopChunk();
    });
}

} // namespace

TEST(ZoneManagerTest, RectanglesNeedOrderedCornersAndNoBuildZonesMayNotOverlap)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        MarkerPoint from, to;
        uint32_t flags;
        bool added;
    };
    // Beside the zone from (10, 10) to (20, 20), no-build.
    const Case cases[] = {
        {"equal x", {10, 0, 30}, {10, 0, 40}, kNoBuild, false},
        {"equal z", {30, 0, 10}, {40, 0, 10}, kNoBuild, false},
        {"corners swapped", {40, 0, 40}, {30, 0, 30}, kNoBuild, false},
        {"not a number", {nan, 0, 30}, {40, 0, 40}, kNoBuild, false},
        {"infinite", {30, 0, 30}, {inf, 0, 40}, kNoBuild, false},
        {"the same corners", {10, 0, 10}, {20, 5, 20}, kNoBuild, false},
        {"inside it", {12, 0, 12}, {13, 0, 13}, kNoBuild, false},
        {"around it", {0, 0, 0}, {30, 0, 30}, kNoBuild, false},
        {"across one corner", {19, 0, 19}, {25, 0, 25}, kNoBuild, false},
        {"sharing its right edge", {20, 0, 10}, {30, 0, 20}, kNoBuild, true},
        {"sharing its lower edge", {10, 0, 0}, {20, 0, 10}, kNoBuild, true},
        {"over it without the no-build flag", {0, 0, 0}, {30, 0, 30}, 1, true},
        {"apart, y ignored", {50, 99, 50}, {60, -99, 60}, kNoBuild, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneManager zones;
        const uint32_t first = zones.AddZone({10, 0, 10}, {20, 5, 20}, kNoBuild);
        EXPECT_NE(first, 0u);
        const uint32_t id = zones.AddZone(c.from, c.to, c.flags);
        EXPECT_EQ(id != 0, c.added);
        EXPECT_EQ(zones.GetRectZones().size(), c.added ? 2u : 1u);
        if (c.added) {
            EXPECT_NE(id, first);
        }
    }
}

TEST(ZoneManagerTest, ARemovedZoneFreesItsAreaAndItsIdIsNotReused)
{
    ZoneManager zones;
    const uint32_t a = zones.AddZone({0, 0, 0}, {10, 0, 10}, kNoBuild);
    const uint32_t b = zones.AddZone({10, 0, 0}, {20, 0, 10}, kNoBuild | 1);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_TRUE(zones.IsInZone(10, 10, kNoBuild)); // edges belong to the zone
    // The flags asked for are a set that a zone must carry in full. (15, 5) lies in b, which has
    // both bits; (5, 5) lies in a, which has kNoBuild alone, so the next line is false.
    EXPECT_TRUE(zones.IsInZone(15, 5, kNoBuild | 1));
    EXPECT_FALSE(zones.IsInZone(5, 5, kNoBuild | 1));
    EXPECT_FALSE(zones.IsInZone(5, 10.5f, kNoBuild));

    EXPECT_FALSE(zones.RemoveZone(0));
    EXPECT_FALSE(zones.RemoveZone(7));
    EXPECT_TRUE(zones.RemoveZone(a));
    EXPECT_FALSE(zones.RemoveZone(a));
    EXPECT_FALSE(zones.IsInZone(5, 5, kNoBuild));
    // Same corners as a, so this succeeds only because the removal freed the area. The id is 3 and
    // not the freed 1, so a caller that kept the old id cannot hit the new zone with it.
    EXPECT_EQ(zones.AddZone({0, 0, 0}, {10, 0, 10}, kNoBuild), 3u);
}

TEST(ZoneManagerTest, RectanglesRoundTripAndTheFirstVersionReadsAsCirclesOnly)
{
    ZoneManager zones;
    zones.SetZone("camp", {5, 6, 7});
    zones.AddZone({0, 0, 0}, {10, 0, 10}, kNoBuild);
    // Takes id 2 and is removed before the save, so the highest id among the saved rectangles is
    // 1. Only a stored next id can make the loaded manager go on with 3.
    const uint32_t gone = zones.AddZone({20, 0, 0}, {30, 0, 10}, 1);
    zones.RemoveZone(gone);
    const auto bytes = ZoneBytes([&](Chunky& c) { zones.Save(c); });
    ZoneManager back;
    ReadZones(bytes, back);
    EXPECT_EQ(back.GetZones(), zones.GetZones());
    EXPECT_EQ(back.GetRectZones(), zones.GetRectZones());
    // The next id goes on past the removed one, as it would have.
    EXPECT_EQ(back.AddZone({40, 0, 0}, {50, 0, 10}, 1), 3u);

    // A chunk written before rectangles existed: its circles, and the
    // rectangles of the manager are gone.
    const auto old = ZoneBytes([](Chunky& c) {
        // Version 1 ends after the circles: a count, then a name and three floats for each, with
        // no next id and no rectangles.
        c.WriteDataChunk(Chunky::MakeID("ZONS"), 1);
        ByteStreamAdapter& out = c.GetAdapter();
        out.Write(uint32_t{1});
        out.WriteString("ford");
        for (float f : {1.0f, 2.0f, 3.0f}) out.Write(f);
        c.PopChunk();
    });
    ReadZones(old, back);
    EXPECT_EQ(back.GetZones().at("ford"), (ZoneManager::Zone{1, 2, 3}));
    EXPECT_TRUE(back.GetRectZones().empty());
    EXPECT_EQ(back.AddZone({0, 0, 0}, {1, 0, 1}, kNoBuild), 1u);
}

TEST(ZoneManagerTest, BrokenRectanglesAreBadDataAndChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"id 0", OneRect(5, 0, 0, 0, 1, 1)},
        {"unordered corners", OneRect(5, 1, 1, 0, 0, 1)},
        {"not a number", OneRect(5, 1, nan, 0, 1, 1)},
        {"a huge count", ZoneBytes([](Chunky& c) {
             c.WriteDataChunk(Chunky::MakeID("ZONS"), 2);
             c.GetAdapter().Write(uint32_t{0});
             c.GetAdapter().Write(uint32_t{1});
             // No rectangle follows this count. At 24 bytes each it claims 24 GiB, and 0x40000000
             // * 24 wraps to exactly 0 in 32 bits, so a size check done in uint32_t would pass it.
             c.GetAdapter().Write(uint32_t{0x40000000});
             c.PopChunk();
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneManager zones;
        zones.AddZone({0, 0, 0}, {10, 0, 10}, kNoBuild);
        try {
            ReadZones(c.bytes, zones);
            ADD_FAILURE() << "loaded";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
        }
        // The zone added before the load is still there: a failed load may not leave the manager
        // emptied or half filled.
        EXPECT_EQ(zones.GetRectZones().size(), 1u);
    }

    // A next id at the top wraps past 0 and the ids in use.
    ZoneManager zones;
    // Id 1 is loaded and the next id is the maximum. The first add gets 0xFFFFFFFF; the counter
    // then wraps to 0, which means failure, passes 1 as taken and settles on 2.
    ReadZones(OneRect(0xFFFFFFFFu, 1, 0, 0, 1, 1), zones);
    EXPECT_EQ(zones.AddZone({5, 0, 5}, {6, 0, 6}, kNoBuild), 0xFFFFFFFFu);
    EXPECT_EQ(zones.AddZone({7, 0, 7}, {8, 0, 8}, kNoBuild), 2u);
}

TEST(ZoneManagerTest, MarkersAreFoundByTheirExactName)
{
    MarkerManager markers;
    markers.SetMarker("Ford", {1, 2, 3});
    ASSERT_NE(markers.FindAnyMarkerFromName("Ford"), nullptr);
    EXPECT_EQ(*markers.FindAnyMarkerFromName("Ford"), (MarkerPoint{1, 2, 3}));
    EXPECT_EQ(markers.FindAnyMarkerFromName("ford"), nullptr);
    EXPECT_EQ(markers.FindAnyMarkerFromName(""), nullptr);
}
