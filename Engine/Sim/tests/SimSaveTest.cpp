// What the simulation objects write of themselves reads back, and broken
// counts are refused before anything is allocated.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/SquadBlueprintFactory.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs write on a Chunky over a fresh in-memory stream and returns the bytes it produced. The
// bytes are copied out because the stream that holds them ends with this function.
std::vector<uint8_t> Written(const std::function<void(Chunky&)>& write)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    write(chunky);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Counterpart of Written: runs read on a new Chunky over the given bytes. Exceptions are not
// caught here, so a failed load reaches the calling test, which HugeCountsAreBadData relies on.
void ReadBack(const std::vector<uint8_t>& bytes, const std::function<void(Chunky&)>& read)
{
    RamStream stream(bytes);
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    read(chunky);
}

TEST(SimSaveTest, ObjectsAndScriptStateRoundTrip)
{
    Entity entity(1000, nullptr);
    entity.SetHealth(0.25f);
    entity.SetState(9);
    const float scale[3] = {1, 2, 3};
    entity.SetScale(scale);
    Player player(7);
    player.SetTeam(3);
    player.Kill();
    Squad squad(50000, nullptr);
    squad.SetState(4);
    World world;
    world.Simulate();
    world.Simulate();
    Zarv& zarv = world.GetZarv();
    zarv.GetEGroupManager().SetGroup("a", {1000, 1001});
    zarv.GetSGroupManager().SetGroup("s", {50000});
    zarv.GetMarkerManager().SetMarker("m", {1, 2, 3});
    zarv.GetZoneManager().SetZone("z", {4, 5, 6});
    zarv.SetVariable("v", -2);

    // All objects share one stream, so the load further down repeats these calls in the same
    // order. A save added here needs its load at the same place there.
    const auto bytes = Written([&](Chunky& c) {
        entity.SaveBasic(c);
        entity.SaveFull(c);
        player.SaveFull(c);
        squad.SaveFull(c);
        world.Save(c);
        zarv.GetEGroupManager().Save(c);
        zarv.GetSGroupManager().Save(c);
        zarv.GetMarkerManager().SaveMarkers(c);
        zarv.GetZoneManager().Save(c);
        zarv.Save(c);
    });

    // The second set of objects gets only its ids from the constructors. None of the values
    // compared later are set on it, so they can only come from the stream.
    Entity entity2(1000, nullptr);
    Player player2(7);
    Squad squad2(50000, nullptr);
    World world2;
    Zarv& zarv2 = world2.GetZarv();
    // Present before the load, to tell merging from replacing: with true passed to LoadMarkers,
    // "kept" stays and "m" joins it, which makes the 2 expected below.
    zarv2.GetMarkerManager().SetMarker("kept", {0, 0, 0});
    ReadBack(bytes, [&](Chunky& c) {
        entity2.LoadBasic(c);
        entity2.LoadFull(c);
        player2.LoadFull(c);
        squad2.LoadFull(c);
        world2.Load(c);
        zarv2.GetEGroupManager().Load(c);
        zarv2.GetSGroupManager().Load(c);
        zarv2.GetMarkerManager().LoadMarkers(c, true);
        zarv2.GetZoneManager().Load(c);
        zarv2.Load(c);
    });
    EXPECT_EQ(entity2.GetHealth(), 0.25f);
    EXPECT_EQ(entity2.GetState(), 9u);
    EXPECT_EQ(entity2.GetScale()[2], 3.0f);
    EXPECT_EQ(player2.GetTeam(), 3);
    EXPECT_TRUE(player2.IsPlayerDead());
    EXPECT_EQ(squad2.GetState(), 4u);
    EXPECT_EQ(world2.GetGameTicks(), 2u);
    EXPECT_EQ(zarv2.GetEGroupManager().GetGroups(), zarv.GetEGroupManager().GetGroups());
    EXPECT_EQ(zarv2.GetSGroupManager().GetGroups(), zarv.GetSGroupManager().GetGroups());
    EXPECT_EQ(zarv2.GetMarkerManager().GetMarkers().size(), 2u); // merged
    EXPECT_EQ(zarv2.GetZoneManager().GetZones(), zarv.GetZoneManager().GetZones());
    EXPECT_EQ(zarv2.GetVariables(), zarv.GetVariables());
}

TEST(SimSaveTest, HugeCountsAreBadData)
{
    // Each round writes a chunk that claims 0x40000000 entries and holds nothing after the count.
    // Multiplied by a four-byte element size in 32 bits, that count would wrap to 0, so a size
    // check done that way would let it pass.
    for (const char* id : {"EGRP", "MRKS", "ZONS", "ZVAR"}) {
        SCOPED_TRACE(id);
        const auto bytes = Written([&](Chunky& c) {
            c.WriteDataChunk(Chunky::MakeID(id), 1);
            c.GetAdapter().Write(uint32_t{0x40000000});
            c.PopChunk();
        });
        Zarv zarv;
        // One marker exists before each load. In the MRKS round, a load that emptied the list
        // before checking the count would leave 0 markers instead of 1.
        zarv.GetMarkerManager().SetMarker("m", {});
        try {
            ReadBack(bytes, [&](Chunky& c) {
                if (std::string(id) == "EGRP") zarv.GetEGroupManager().Load(c);
                if (std::string(id) == "MRKS") zarv.GetMarkerManager().LoadMarkers(c, false);
                if (std::string(id) == "ZONS") zarv.GetZoneManager().Load(c);
                if (std::string(id) == "ZVAR") zarv.Load(c);
            });
            // Reached only if the load did not throw. An exception of another type passes the
            // catch below and fails the test too.
            ADD_FAILURE() << "loaded";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
        }
        EXPECT_EQ(zarv.GetMarkerManager().GetMarkers().size(), 1u); // unchanged on failure
    }
}

TEST(SimSaveTest, SquadBlueprintsByNameWithoutCase)
{
    SquadBlueprintFactory factory;
    // The first load of a name yields the blueprint. The same name in other letter case must then
    // give the same pointer, not a second blueprint, while GetBlueprintByName finds nothing for a
    // name that was not loaded.
    const SquadBlueprint* herd = factory.LoadBlueprint("Herd");
    ASSERT_NE(herd, nullptr);
    EXPECT_EQ(factory.LoadBlueprint("herd"), herd);
    EXPECT_EQ(factory.GetBlueprintByName("HERD"), herd);
    EXPECT_EQ(factory.LoadBlueprint(""), nullptr);
    EXPECT_EQ(factory.GetBlueprintByName("other"), nullptr);
}

} // namespace
