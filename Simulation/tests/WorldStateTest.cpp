// Entity and squad factories and the world state chunks.
#include "Simulation/WorldState.h"
#include "WorldFixture.h"

#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Engine/Sim/WorldCommand.h"

#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Script/LuaConfig.h"
#include "simvis/EntityVisualsImp.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace {

using namespace worldtest;

class FactoryTest : public WorldFixture {};

// The visuals' side of the factories, registered for one test as the
// application registers it for its run.
struct RegisteredVisuals {
    // Only a pointer is registered, so the object must outlive each use. As a local of the test it
    // is unregistered before TearDown destroys the world and the factories.
    RegisteredVisuals() { SetEntityVisuals(&visuals); }
    ~RegisteredVisuals() { SetEntityVisuals(nullptr); }
    EntityVisualsImp visuals;
};

TEST_F(FactoryTest, IdsStartAtTheirBasesAndFollowExplicitOnes)
{
    EntityFactoryImp& entities = *GetEntityFactory();
    EXPECT_EQ(entities.CreateEntity(m_blueprintA, At(0, 0, 0))->GetID(), 1000u);
    EXPECT_EQ(entities.CreateEntity(m_blueprintA, At(0, 0, 0))->GetID(), 1001u);
    // An explicit id below the count leaves the count alone: after 1000 and 1001 the next id is
    // still 1002. The 5000 further down lies above it and moves it to 5001.
    EXPECT_EQ(entities.CreateEntityWithId(m_blueprintA, At(0, 0, 0), 10)->GetID(), 10u);
    EXPECT_EQ(entities.GetNextId(), 1002u);
    entities.CreateEntityWithId(m_blueprintA, At(0, 0, 0), 5000);
    EXPECT_EQ(entities.CreateEntity(m_blueprintA, At(0, 0, 0))->GetID(), 5001u);
    EXPECT_EQ(entities.GetEntity(Entity::Invalid_Entity), nullptr);

    SquadFactoryImp& squads = *GetSquadFactory();
    // The fixture writes no file for this name, yet a blueprint has to come back, since
    // CreateSquad refuses null.
    const SquadBlueprint* herd = SquadBlueprintFactory::Instance()->LoadBlueprint("herd");
    // Made out of order on purpose: GetAllSquads has to sort them, and the next id has to follow
    // the highest one, 50002, not the last one made.
    for (uint32_t id : {50002u, 50000u, 50001u}) squads.CreateSquadWithId(herd, id);
    std::vector<Squad*> all;
    squads.GetAllSquads(all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->GetID(), 50000u);
    EXPECT_EQ(all[2]->GetID(), 50002u);
    EXPECT_EQ(squads.CreateSquad(herd)->GetID(), 50003u);

    // A new pair restarts the ids.
    NewWorld();
    // The blueprint pointers are still good here, because NewWorld replaces the object factories
    // but not the blueprint factories.
    EXPECT_EQ(GetEntityFactory()->CreateEntity(m_blueprintA, At(0, 0, 0))->GetID(), 1000u);
    EXPECT_EQ(GetSquadFactory()->CreateSquad(herd)->GetID(), 50000u);
}

// Entities made and destroyed in any order, with ids handed out and ids a
// file gave (below the first handed-out id, far above it, the highest), are
// found by id, walked in ascending id order and refused once gone, as an
// id-ordered map of them would be.
TEST_F(FactoryTest, EntitiesGoneInAnyOrderLeaveTheRestFoundAndWalkedByTheirIds)
{
    EntityFactoryImp& entities = *GetEntityFactory();
    std::map<uint32_t, Entity*> expected;
    // std::map walks its keys in ascending order, so comparing the whole vectors catches a wrong
    // order as well as a missing or surplus entity. The second loop then tests the lookup of each
    // id by itself.
    const auto check = [&] {
        std::vector<Entity*> all;
        entities.GetAllEntities(all);
        std::vector<Entity*> want;
        for (const auto& [id, entity] : expected) want.push_back(entity);
        EXPECT_EQ(all, want);
        for (const auto& [id, entity] : expected) EXPECT_EQ(entities.GetEntity(id), entity) << id;
    };
    // Takes the ids 1000 to 1011; the ids destroyed below and the lookup of 1012 depend on this
    // count.
    for (int i = 0; i < 12; ++i) {
        Entity* made = entities.CreateEntity(m_blueprintA, At(0, 0, 0));
        expected[made->GetID()] = made;
    }
    // 1000 + (1 << 18) is 263144, far from the run of handed-out ids. UINT32_MAX - 1 is the
    // highest used, as it still leaves one id for the count to move on to before it would wrap to
    // 0.
    for (uint32_t id : {7u, 999u, 1000u + (1u << 18), 4000000000u, UINT32_MAX - 1}) {
        Entity* made = entities.CreateEntityWithId(m_blueprintA, At(0, 0, 0), id);
        ASSERT_NE(made, nullptr) << id;
        expected[id] = made;
    }
    check();
    // The first, a middle one, the last handed out, ids from the file,
    // then the rest.
    for (uint32_t id : {1000u, 1005u, 1011u, 7u, 4000000000u, 1001u, 1010u, 999u}) {
        SCOPED_TRACE(id);
        Entity* doomed = expected.at(id);
        entities.DestroyEntity(doomed);
        // The pointer is dead after DestroyEntity, so its entry has to leave the map before
        // check() compares again.
        expected.erase(id);
        EXPECT_EQ(entities.GetEntity(id), nullptr);
        check();
    }
    // A place that was freed is taken again by an id from a file.
    Entity* again = entities.CreateEntityWithId(m_blueprintA, At(0, 0, 0), 1005u);
    expected[1005u] = again;
    check();
    EXPECT_EQ(entities.GetEntity(1012u), nullptr) << "past the last made";
    EXPECT_EQ(entities.GetEntity(5000u), nullptr) << "far past it";
    // An entity of the world that this factory did not make is refused.
    Entity stranger(1003u, m_blueprintA);
    // The id 1003 belongs to a living entity of the factory, so a lookup by id alone would find a
    // match. The factory has to compare the object too, and the line below shows that the real
    // 1003 was left in place.
    EXPECT_THROW(entities.DestroyEntity(&stranger), db::FatalError);
    EXPECT_EQ(entities.GetEntity(1003u), expected.at(1003u));
}

// Each entity blueprint has one visual blueprint while the factory lives,
// its attributes read when it is first asked for.
TEST_F(FactoryTest, VisualBlueprintsAreMadeOnFirstUseAndKept)
{
    // Written before the first GetVisualBlueprint call for this blueprint, since the attributes
    // are not read again later.
    m_folder.Write("Art/EBPs/A.LUA", "simvis_attributes = { speed = 2 }\n");
    EntityFactoryImp& entities = *GetEntityFactory();
    EXPECT_EQ(entities.GetVisualBlueprint(nullptr), nullptr);
    AnimatorBlueprint* a = entities.GetVisualBlueprint(m_blueprintA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, entities.GetVisualBlueprint(m_blueprintA));
    EXPECT_NE(a, entities.GetVisualBlueprint(m_blueprintB));
    EXPECT_STREQ(a->GetName(), "A");
    EXPECT_FLOAT_EQ(a->GetAttributes().GetFloat("speed"), 2.0f);
}

// The visual comes from the warehouse's "Art/EBPs/<name>" once per
// blueprint, with the render model of that name and the model's events; the
// entities' animators carry it.
TEST_F(FactoryTest, EachBlueprintsVisualIsFetchedOnceWithItsModel)
{
    // Put into the warehouse before a visual is asked for, so the visual of blueprint b finds its
    // model there. Blueprint A gets none, which covers the other case.
    auto model = std::make_unique<RenderModel>();
    model->SetName("art/ebps/b");
    // Ownership moves to the warehouse on the next line; this pointer is kept only to compare
    // with.
    const RenderModel* modelB = model.get();
    ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
    // Has to exist before the first entity is made, or the loading message counted below would be
    // missed.
    db::CaptureSink capture;
    const RegisteredVisuals registered;
    EntityFactoryImp& entities = *GetEntityFactory();
    Entity* first = entities.CreateEntity(m_blueprintA, At(0, 0, 0));
    Entity* second = entities.CreateEntity(m_blueprintA, At(1, 0, 0));
    const AnimatorBlueprint* a = entities.GetVisualBlueprint(m_blueprintA);
    ASSERT_NE(a, nullptr);
    for (const Entity* entity : {first, second}) {
        SCOPED_TRACE(entity->GetID());
        EXPECT_EQ(static_cast<const SimVisAnimator*>(entity->GetAnimator())->GetVisual(), a);
    }
    // The model file cannot be had: the blueprint is made without model,
    // and the model was asked for once.
    EXPECT_EQ(a->GetModelPath(), "Art/EBPs/A");
    EXPECT_EQ(a->GetRenderModel(), nullptr);
    EXPECT_EQ(a->GetEvents(), nullptr);
    // Two entities and one direct request lead to a single attempt, so a model that could not be
    // loaded is not tried again for each entity.
    EXPECT_EQ(capture.Count("RENDER MODEL USAGE -- Loading model 'art/ebps/a'..."), 1u);

    // No entity of this blueprint was made, so this call itself fetches the visual.
    const AnimatorBlueprint* b = entities.GetVisualBlueprint(m_blueprintB);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetRenderModel(), modelB);
    EXPECT_EQ(b->GetEvents(), &modelB->GetEvents());

    Inv::Resource* held =
        Inv::Warehouse::Instance().FindNamedResource("Art/EBPs/A", AnimatorBlueprintTypeInfo::Instance());
    ASSERT_NE(held, nullptr);
    // The warehouse entry and the factory's answer are the same object, not two copies.
    EXPECT_EQ(held->GetData(), a);
    // The two entities' animators point to the visual without adding to the count: one reference,
    // not three.
    EXPECT_EQ(held->GetRefCount(), 1u) << "held by the factory";
    EXPECT_TRUE(Inv::Warehouse::Instance().GetResource("art/ebps/b", RenderModelTypeInfo::Instance())->GetRefCount() >
                0u)
        << "the visual holds its model";
    // Gives up the reference while the warehouse is still up, so the entry can be looked at
    // afterwards. TearDown calls this function a second time, which has to be harmless.
    DestroyEntityFactory();
    EXPECT_EQ(held->GetRefCount(), 0u) << "released with the factory";
}

// Without a visual the entity is made all the same; the blueprint is looked
// up and reported once.
TEST_F(FactoryTest, AMissingVisualIsReportedOnceAndEntitiesStillGetAnimators)
{
    Inv::Warehouse::Shutdown(); // nowhere to fetch visuals from
    db::CaptureSink capture;
    const RegisteredVisuals registered;
    EntityFactoryImp& entities = *GetEntityFactory();
    // Two rounds, because the second one must neither search again nor report again.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Entity* entity = entities.CreateEntity(m_blueprintC, At(0, 0, 0));
        ASSERT_NE(entity->GetAnimator(), nullptr);
        EXPECT_EQ(static_cast<const SimVisAnimator*>(entity->GetAnimator())->GetVisual(), nullptr);
    }
    // A third request for the same blueprint. The miss is remembered, so the count below stays at
    // one.
    EXPECT_EQ(entities.GetVisualBlueprint(m_blueprintC), nullptr);
    EXPECT_EQ(capture.Count("GAME -- Entity blueprint 'c' has no visual"), 1u);
}

TEST_F(FactoryTest, MisuseIsFatalBeforeTheRulesAreAsked)
{
    EntityFactoryImp& entities = *GetEntityFactory();
    entities.CreateEntityWithId(m_blueprintA, At(0, 0, 0), 1200);
    // Taken after one valid creation, so the comparison below covers just the three refused calls:
    // a used id, a null blueprint and the invalid id.
    const int asked = m_rules.entitiesAsked;
    EXPECT_THROW(entities.CreateEntityWithId(m_blueprintA, At(0, 0, 0), 1200), db::FatalError);
    EXPECT_THROW(entities.CreateEntityWithId(nullptr, At(0, 0, 0), 1300), db::FatalError);
    EXPECT_THROW(entities.CreateEntityWithId(m_blueprintA, At(0, 0, 0), Entity::Invalid_Entity), db::FatalError);
    // An unchanged count proves that the arguments are checked before CreateEntity of the rules
    // runs, so a refused call makes no object that would have to be thrown away.
    EXPECT_EQ(m_rules.entitiesAsked, asked);
    // Unlike a stranger that shares the id of a living entity, this one has an id the factory
    // never gave out.
    Entity stranger(77, m_blueprintA);
    EXPECT_THROW(entities.DestroyEntity(&stranger), db::FatalError);
    EXPECT_THROW(entities.DestroyEntity(nullptr), db::FatalError);
    EXPECT_THROW(GetSquadFactory()->CreateSquad(nullptr), db::FatalError);
}

TEST_F(FactoryTest, DestroyCommandsGoThroughTheFactoriesOfTheirWorld)
{
    Entity* entity = GetEntityFactory()->CreateEntity(m_blueprintA, At(1, 2, 3));
    // Kept apart, because the entity is gone once the command has run and may not be asked for its
    // id.
    const uint32_t id = entity->GetID();
    const WorldCommandReceiver receiver{WorldCommandReceiver::Kind_Entity, id};
    // The command is run directly and not by a simulation tick, so the test itself opens the
    // random lock around it and closes it again.
    m_world->UnLockRandom();
    m_world->ExecuteCommand(
        std::make_unique<WorldCommand>(WorldCommandType::Destroy, 0, 0, nullptr, &receiver, 1, nullptr, 0));
    m_world->LockRandom();
    // The command knows only the receiver's id and goes through the world, not through the factory
    // pointer used above.
    EXPECT_EQ(m_world->GetEntity(id), nullptr);
    // The factory's own index let go of it too.
    EXPECT_EQ(GetEntityFactory()->GetEntity(id), nullptr);
}

TEST_F(FactoryTest, CreateGivesScaleAndControllerAndDestroyRemovesFromWorld)
{
    Entity* entity = GetEntityFactory()->CreateEntity(m_blueprintA, At(1, 2, 3));
    // The 2 comes from the scale line that LoadBlueprint writes into each blueprint file.
    EXPECT_EQ(entity->GetScale()[0], 2.0f);
    EXPECT_NE(entity->GetController(), nullptr);
    float x, y, z;
    entity->GetPosition(x, y, z);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(m_world->GetEntity(1000), entity);
    GetEntityFactory()->DestroyEntity(entity);
    EXPECT_EQ(m_world->GetEntity(1000), nullptr);
    EXPECT_EQ(GetEntityFactory()->GetEntity(1000), nullptr);

    // Deleting a factory leaves the world's objects alive.
    GetEntityFactory()->CreateEntity(m_blueprintA, At(0, 0, 0));
    // The first entity was destroyed above, so the one counted below is the second, which belongs
    // to the world and outlives its factory.
    DestroyEntityFactory();
    EXPECT_EQ(m_world->GetEntityCount(), 1u);
}

// While the simulation visuals exist every entity made is filed with them,
// and destroying it takes its animator out again.
TEST_F(FactoryTest, EntitiesAreFiledWithTheSimulationVisualsWhileTheyExist)
{
    // Registered before the first entity, so both get animators the same way and differ only in
    // whether SimVis existed when they were made.
    const RegisteredVisuals registered;
    Entity* before = GetEntityFactory()->CreateEntity(m_blueprintA, At(0, 0, 0));
    ASSERT_TRUE(SimVis::Create(false));
    Entity* unit = GetEntityFactory()->CreateEntity(m_blueprintA, At(1, 0, 1));
    const SimVis::AnimatorNode* node = SimVis::Instance()->FindNode(*unit);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->IsStatic());       // it has a controller
    EXPECT_FALSE(node->GetInterpolate()); // a unit (kind 1)
    EXPECT_FALSE(node->GetStaysOnceSeen());
    // Creating the visuals does not file entities that are already there.
    EXPECT_EQ(SimVis::Instance()->FindNode(*before), nullptr);
    GetEntityFactory()->DestroyEntity(unit);
    EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), 0u);
    // One made before the visuals has no animator to take out.
    EXPECT_THROW(GetEntityFactory()->DestroyEntity(before), db::FatalError);
    // With the visuals gone there is no node to look for, and the entity refused above can be
    // destroyed.
    SimVis::Destroy();
    GetEntityFactory()->DestroyEntity(before);
    EXPECT_EQ(m_world->GetEntityCount(), 0u);
}

class WorldStateTest : public WorldFixture {
protected:
    // Gives the saved form as plain bytes, for comparing, patching or reading back. The full form
    // includes the running state of a saved game; the basic one is what a scenario holds.
    std::vector<uint8_t> Write(bool full)
    {
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        WriteWorldState(chunky, *m_world, full);
        // Copied out, since the stream and its buffer end with this function.
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
    }
    // Reads into a new world, which holds terrain (not owned) when given.
    void Read(const std::vector<uint8_t>& bytes, bool full, SimTerrain* terrain = nullptr)
    {
        // Ids restart and the old world is gone, so the ids in the bytes cannot collide with
        // living objects. Pointers a test took from the old world or its factories are dead from
        // here on.
        NewWorld();
        // Set before loading, because the positions are checked against the terrain while the
        // entities are read.
        m_world->SetTerrain(terrain);
        RamStream stream(bytes);
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        ReadWorldState(chunky, *m_world, full);
    }
    // Lists the direct children of the outer folder in file order, without reading what is in
    // them.
    static std::vector<std::string> ChildIds(const std::vector<uint8_t>& bytes)
    {
        RamStream stream(bytes);
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        chunky.ReadFolderChunk(Chunky::MakeID("SMEG"), 2002);
        std::vector<std::string> ids;
        Chunky::ChunkHeader header;
        while (chunky.PeekNextChunk(header)) ids.push_back(Chunky::IDToString(header.GetID()));
        return ids;
    }
    // The same world state as written before the cinematics were kept: the
    // table folder taken out of ZARV and the sizes around it mended.
    static std::vector<uint8_t> WithoutCinematics(std::vector<uint8_t> bytes)
    {
        // Finds the offset of a folder's header by its first eight bytes: a fixed mark of four and
        // the id, lowest byte first. The first match in the file wins.
        const auto at = [&bytes](uint32_t id) {
            const uint8_t key[8] = {0x44,
                                    0x4C,
                                    0x4F,
                                    0x46,
                                    static_cast<uint8_t>(id),
                                    static_cast<uint8_t>(id >> 8),
                                    static_cast<uint8_t>(id >> 16),
                                    static_cast<uint8_t>(id >> 24)};
            const auto found = std::search(bytes.begin(), bytes.end(), key, key + 8);
            EXPECT_NE(found, bytes.end());
            return static_cast<size_t>(found - bytes.begin());
        };
        // Puts four bytes together, lowest first, by starting at the top one: 2C 01 00 00 gives 0,
        // 0, 1 and then 0x12C, which is 300.
        const auto word = [&bytes](size_t offset) {
            uint32_t value = 0;
            for (int i = 3; i >= 0; --i) value = value << 8 | bytes[offset + static_cast<size_t>(i)];
            return value;
        };
        // The size field lies 12 bytes into a header. A size of 300 shrunk by 44 becomes 256 and
        // is stored as 00 01 00 00.
        const auto shrink = [&bytes, &word](size_t header, uint32_t by) {
            const uint32_t size = word(header + 12) - by;
            for (int i = 0; i < 4; ++i)
                bytes[header + 12 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        };
        const size_t table = at(NISletAnimManager::TableID());
        // The stored size leaves out the header itself, so the header is added to get the full
        // stretch to remove.
        const uint32_t length = Chunky::kHeaderFixedSize + word(table + 12);
        // Both folders around the table have to shrink by the same amount: the outer one, whose
        // header is at offset 0, and ZARV inside it. A size left as it was would reach past the
        // folder's real end.
        shrink(0, length);
        shrink(at(Chunky::MakeID("ZARV")), length);
        // Cut last, so that the offsets found above still fit while the sizes are changed.
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(table),
                    bytes.begin() + static_cast<std::ptrdiff_t>(table + length));
        return bytes;
    }
    static std::vector<std::string> ZarvChildIds(const std::vector<uint8_t>& bytes)
    {
        RamStream stream(bytes);
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        chunky.ReadFolderChunk(Chunky::MakeID("SMEG"), 2002);
        // Skips the chunks in front of ZARV by asking for it by id, and pins the version that is
        // written now.
        EXPECT_EQ(chunky.ReadFolderChunk(Chunky::MakeID("ZARV"), 3).GetVersion(), 3u);
        std::vector<std::string> ids;
        Chunky::ChunkHeader header;
        while (chunky.PeekNextChunk(header)) ids.push_back(Chunky::IDToString(header.GetID()));
        return ids;
    }
    // Writes a world state by hand: one entity table row "c", entity rows
    // (id, index, y), and one squad (blueprint index, member ids).
    static std::vector<uint8_t> Handmade(const std::vector<std::array<float, 3>>& entities, int32_t squadIndex,
                                         std::vector<uint32_t> members, const char* tableName = "c")
    {
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        Chunky c(adapter);
        // An older version than the 2002 used elsewhere in these tests, and no ZARV folder is
        // written, so these files also show that such input still loads.
        c.WriteFolderChunk(Chunky::MakeID("SMEG"), 2001);
        c.WriteDataChunk(Chunky::MakeID("EBPT"), 2000);
        // One row, so 0 is the only valid entity index; the squad table below is the same.
        adapter.Write(uint32_t{1});
        adapter.WriteString(tableName);
        c.PopChunk();
        c.WriteFolderChunk(Chunky::MakeID("ENTL"), 2000);
        for (const auto& row : entities) {
            c.WriteFolderChunk(Chunky::MakeID("ENTY"), 2000);
            c.WriteDataChunk(Chunky::MakeID("ENTI"), 2000);
            // Ids pass through a float on their way here. That is exact up to 2^24 = 16777216, far
            // above the ids used.
            adapter.Write(static_cast<uint32_t>(row[0]));
            adapter.Write(static_cast<uint32_t>(row[1]));
            // Nine values of an identity rotation, then the position. The third number of a row is
            // used for both x and y with z 0, so 300 puts the entity at (300, 300, 0).
            const float t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, row[2], row[2], 0};
            adapter.WriteArray(t, 12);
            adapter.Write(uint32_t{99}); // the extra value of version 2000
            c.PopChunk();
            c.WriteDataChunk(Chunky::MakeID("ESBA"), 1);
            const float basic[4] = {1, 1, 1, 1};
            adapter.WriteArray(basic, 4);
            c.PopChunk();
            // Closes ENTY; the pop above closed only ESBA. Each Write...Chunk needs its own
            // PopChunk, innermost first.
            c.PopChunk();
        }
        c.PopChunk();
        c.WriteDataChunk(Chunky::MakeID("SBPT"), 2000);
        adapter.Write(uint32_t{1});
        adapter.WriteString("herd");
        c.PopChunk();
        c.WriteFolderChunk(Chunky::MakeID("SQDL"), 2000);
        c.WriteFolderChunk(Chunky::MakeID("SQDD"), 2000);
        c.WriteDataChunk(Chunky::MakeID("SQDI"), 2000);
        adapter.Write(uint32_t{50000});
        // Written as a signed value, so -1 reaches the file as FFFFFFFF and the reader has to
        // refuse it.
        adapter.Write(squadIndex);
        c.PopChunk();
        c.WriteDataChunk(Chunky::MakeID("SQDE"), 2000);
        // The count goes first and the ids follow, so the two cannot disagree in these files.
        adapter.Write(static_cast<uint32_t>(members.size()));
        for (uint32_t id : members) adapter.Write(id);
        c.PopChunk();
        c.PopChunk();
        c.PopChunk();
        // An empty player list. The pop after it closes this folder and the last one closes SMEG.
        c.WriteFolderChunk(Chunky::MakeID("PLLS"), 2000);
        c.PopChunk();
        c.PopChunk();
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
    }
};

// Populate picks values that differ from the defaults, such as health 0.5, state 7 and the
// counters 11 and 42, so a field that is not saved shows up instead of matching by chance.
TEST_F(WorldStateTest, FullFormRoundTripsEverything)
{
    Populate();
    const std::vector<uint8_t> bytes = Write(true);
    Read(bytes, true);

    ASSERT_EQ(m_world->GetEntityCount(), 3u);
    Entity* e1 = m_world->GetEntity(1000);
    Entity* e2 = m_world->GetEntity(1001);
    Entity* e3 = m_world->GetEntity(1002);
    ASSERT_TRUE(e1 && e2 && e3);
    EXPECT_EQ(e1->GetBlueprint(), m_blueprintC);
    EXPECT_EQ(e2->GetBlueprint(), m_blueprintA);
    // Elements 9 to 11 of the transform are the position, so 11 is z.
    EXPECT_EQ(e3->GetTransform()[11], -10.0f);
    EXPECT_EQ(e2->GetHealth(), 0.5f);
    EXPECT_EQ(e3->GetState(), 7u);
    EXPECT_EQ(static_cast<CountingEntityController*>(e1->GetController())->value, 11);

    Squad* squad = m_world->GetSquad(50000);
    ASSERT_NE(squad, nullptr);
    ASSERT_EQ(squad->GetEntities().size(), 2u);
    // Members come back in the order they were added, 1001 before 1000.
    EXPECT_EQ(squad->GetEntities()[0], e2);
    EXPECT_EQ(squad->GetEntities()[1], e1);
    EXPECT_EQ(squad->GetState(), 3u);
    EXPECT_EQ(static_cast<CountingSquadController*>(squad->GetController())->value, 42);

    ASSERT_EQ(m_world->GetPlayerCount(), 2u);
    Player* p1 = m_world->GetPlayerAt(0);
    EXPECT_EQ(p1->GetID(), 1000);
    EXPECT_EQ(p1->GetName(), u"Ann");
    EXPECT_EQ(p1->GetTeam(), 1);
    EXPECT_EQ(squad->GetOwner(), p1);
    // The entity was never given to a player directly; its owner comes through the squad.
    EXPECT_EQ(e1->GetOwner(), p1);
    EXPECT_EQ(e3->GetOwner(), m_world->GetPlayerAt(1));
    EXPECT_EQ(m_world->GetPlayerAt(1)->GetName(), u"Bo\u00e9");

    EXPECT_EQ(m_world->GetGameTicks(), 1u);
    Zarv& zarv = m_world->GetZarv();
    EXPECT_EQ(zarv.GetMarkerManager().GetMarkers().at("ford"), (MarkerPoint{1, 2, 3}));
    EXPECT_EQ(zarv.GetEGroupManager().GetGroups().at("guards").GetIds(), (std::vector<uint32_t>{1000, 1002}));
    EXPECT_EQ(zarv.GetZoneManager().GetZones().at("camp"), (ZoneManager::Zone{5, 6, 7}));
    EXPECT_EQ(zarv.GetVariables().at("wave"), 4);

    // Written again, the loaded world gives the same bytes.
    EXPECT_EQ(Write(true), bytes);
    // Three entities took 1000 to 1002, so the next is 1003. This comes after the comparison of
    // the bytes, as the new entity would change them.
    EXPECT_EQ(GetEntityFactory()->CreateEntity(m_blueprintA, At(0, 0, 0))->GetID(), 1003u);
}

// A saved game goes on with the factories' next ids even when the newest
// objects were gone before the save; older saves without them, and ids
// below those loaded, go on past the highest id loaded.
TEST_F(WorldStateTest, SavedNextIdsOutliveTheNewestObjects)
{
    Populate();
    EntityFactoryImp& entities = *GetEntityFactory();
    SquadFactoryImp& squads = *GetSquadFactory();
    // Uses up the id 1003 and leaves no entity behind, so the highest id in the save is 1002 while
    // the next one is 1004. The squad on the next line does the same with 50001.
    entities.DestroyEntity(entities.CreateEntity(m_blueprintA, At(0, 0, 0)));
    squads.DestroySquad(squads.CreateSquad(SquadBlueprintFactory::Instance()->LoadBlueprint("sbps_herd")));
    ASSERT_EQ(entities.GetNextId(), 1004u);
    ASSERT_EQ(squads.GetNextId(), 50002u);
    const std::vector<uint8_t> saved = Write(true);

    // The ids are the last chunk of the folder: two 32-bit values after a
    // header without name.
    constexpr size_t kIdsChunk = Chunky::kHeaderFixedSize + 8;
    const auto setWord = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    // Cuts the ids chunk off the end, which gives the form of the older saves.
    std::vector<uint8_t> older(saved.begin(), saved.end() - kIdsChunk);
    // The outer folder's size has to follow the cut, and it does not count its own header. No
    // other size changes, as the chunk lay directly in that folder.
    setWord(older, 12, static_cast<uint32_t>(older.size() - Chunky::kHeaderFixedSize));
    std::vector<uint8_t> low = saved;
    // The entity id is the first of the two last words and the squad id the second. Both 5 and 7
    // lie below the loaded ids and must not be taken over.
    setWord(low, low.size() - 8, 5);
    setWord(low, low.size() - 4, 7);
    // The last id would leave the count to wrap to the invalid id 0.
    std::vector<uint8_t> last = saved;
    setWord(last, last.size() - 8, UINT32_MAX);
    setWord(last, last.size() - 4, UINT32_MAX);

    struct Case {
        const char* what;
        const std::vector<uint8_t>& bytes;
        uint32_t nextEntity;
        uint32_t nextSquad;
    };
    // Only the first case gives 1004 and 50002. In the others the saved numbers are missing or
    // unusable, so the ids go on from the highest loaded: 1002 + 1 and 50000 + 1.
    const Case cases[] = {
        {"kept", saved, 1004, 50002},
        {"older save without them", older, 1003, 50001},
        {"below the loaded ids", low, 1003, 50001},
        {"the last id", last, 1003, 50001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes new factories for each case, which is why they are fetched again below and the
        // references from the start of the test are left alone.
        Read(c.bytes, true);
        ASSERT_EQ(m_world->GetEntityCount(), 3u);
        EXPECT_EQ(GetEntityFactory()->CreateEntity(m_blueprintA, At(0, 0, 0))->GetID(), c.nextEntity);
        EXPECT_EQ(
            GetSquadFactory()->CreateSquad(SquadBlueprintFactory::Instance()->LoadBlueprint("sbps_herd"))->GetID(),
            c.nextSquad);
    }
}

TEST_F(WorldStateTest, BasicFormHasNoRunningStateAndTableIsDescendingByName)
{
    Populate();
    // Adds the third blueprint, so the table has three names to sort. This entity has the id 1003.
    GetEntityFactory()->CreateEntity(m_blueprintB, At(0, 0, 0));
    const std::vector<uint8_t> bytes = Write(false);
    // Neither form of running state appears here, nor the chunk with the next ids that ends the
    // full form.
    EXPECT_EQ(ChildIds(bytes), (std::vector<std::string>{"EBPT", "ENTL", "SBPT", "SQDL", "PLLS", "ZARV"}));

    RamStream stream(bytes);
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    chunky.ReadFolderChunk(Chunky::MakeID("SMEG"), 2002);
    chunky.ReadDataChunk(Chunky::MakeID("EBPT"), 2000);
    // Four entities but three rows: c is used twice and listed once.
    ASSERT_EQ(adapter.ReadUInt32(), 3u);
    std::string names[3];
    for (std::string& name : names) adapter.ReadString(name);
    EXPECT_EQ(names[0], "c");
    EXPECT_EQ(names[1], "b");
    EXPECT_EQ(names[2], "A");

    Read(bytes, false);
    EXPECT_EQ(m_world->GetEntityCount(), 4u);
    EXPECT_EQ(m_world->GetEntity(1001)->GetHealth(), 0.5f); // basic keeps health
    EXPECT_EQ(m_world->GetEntity(1002)->GetState(), 0u);    // but not the running state
    // Script variables belong to the running state, while markers are part of the scenario.
    EXPECT_TRUE(m_world->GetZarv().GetVariables().empty());
    EXPECT_EQ(m_world->GetZarv().GetMarkerManager().GetMarkers().size(), 1u);
}

TEST_F(WorldStateTest, HostileValuesAreBadDataAndBadPositionsAreSkipped)
{
    struct Case {
        const char* what;
        std::vector<std::array<float, 3>> entities;
        int32_t squadIndex;
        std::vector<uint32_t> members;
        const char* message; // null: loads
    };
    // Each case bends one value of the good file. The positions show the default limit: 1024.5 is
    // outside, while -1024 is exactly on the edge and still loads. A skipped entity is no error in
    // itself; it turns into one when the squad names the missing id.
    const Case cases[] = {
        {"good", {{1000, 0, 0}}, 0, {1000}, nullptr},
        {"entity index past table", {{1000, 1, 0}}, 0, {1000}, "Invalid entity blueprint index"},
        {"squad index negative", {{1000, 0, 0}}, -1, {1000}, "Invalid squad blueprint index"},
        {"squad index past table", {{1000, 0, 0}}, 1, {1000}, "Invalid squad blueprint index"},
        {"squad member missing", {{1000, 0, 0}}, 0, {1000, 1001}, "Invalid squad entity id"},
        {"entity id invalid", {{0, 0, 0}}, 0, {}, "Invalid entity id"},
        {"colliding entity ids", {{1000, 0, 0}, {1000, 0, 0}}, 0, {}, "Duplicate entity id"},
        {"entity too high, then named by squad", {{1000, 0, 1024.5f}}, 0, {1000}, "Invalid squad entity id"},
        {"entity at the edge", {{1000, 0, -1024.0f}}, 0, {1000}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = Handmade(c.entities, c.squadIndex, c.members);
        if (!c.message) {
            EXPECT_NO_THROW(Read(bytes, false));
            EXPECT_EQ(m_world->GetEntity(1000)->GetBlueprint(), m_blueprintC);
            continue;
        }
        // Written out instead of EXPECT_THROW, as the type and the text of the error are checked
        // too.
        try {
            Read(bytes, false);
            ADD_FAILURE() << "loaded";
        } catch (const Chunky::Exception& e) {
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
            EXPECT_STREQ(e.what(), c.message);
        }
    }

    db::CaptureSink sink;
    EXPECT_THROW(Read(Handmade({{1000, 0, 2000.0f}}, 0, {1000}), false), Chunky::Exception);
    EXPECT_TRUE(sink.Contains("ENTITY LOAD -- Entity with invalid position ignored. The entity 'c' "
                              "(ID: 1000) will not be loaded."));
    // The entity was dropped before the squad failed, so the world left behind by the exception
    // holds none.
    EXPECT_EQ(m_world->GetEntityCount(), 0u);
}

TEST_F(WorldStateTest, TheWorldsTerrainBoundsLoadedPositions)
{
    // The entity stands at x = y = 300 (z 0); the squad names it, so a
    // skipped entity shows as the squad's missing member.
    const std::vector<uint8_t> bytes = Handmade({{1000, 0, 300.0f}}, 0, {1000});
    struct Case {
        const char* what;
        float width, depth;
        bool border;
        bool loads;
    };
    // The x of 300 is what decides: a width of 400 holds it and 200 does not. A border doubles the
    // width, so 200 counts as 400 and loads, while 100 counts as 200 and fails. With z at 0 the
    // depth plays no part.
    const Case cases[] = {
        {"inside", 400.0f, 400.0f, false, true},
        {"past the width", 200.0f, 400.0f, false, false},
        {"within the doubled width of a bordered terrain", 200.0f, 200.0f, true, true},
        {"past even the doubled width", 100.0f, 400.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlatTerrain terrain(0.0f, c.width, c.depth, c.border, 1.0f);
        if (c.loads) {
            EXPECT_NO_THROW(Read(bytes, false, &terrain));
            EXPECT_NE(m_world->GetEntity(1000), nullptr);
        } else {
            EXPECT_THROW(Read(bytes, false, &terrain), Chunky::Exception);
            EXPECT_EQ(m_world->GetEntity(1000), nullptr);
        }
        // The world does not own the terrain and lives longer than this round, so the pointer is
        // taken back before the terrain goes out of scope.
        m_world->SetTerrain(nullptr);
    }
    // Without a terrain the default extents hold.
    EXPECT_NO_THROW(Read(bytes, false));
}

TEST_F(WorldStateTest, NameBehindAttribFolderIsLookedUpFromTheMark)
{
    stdfs::create_directories(m_dir / "attrib" / "ebps");
    // The name inside differs from the file's name, so finding ebps_x below proves that this file
    // was read.
    std::ofstream(m_dir / "attrib" / "ebps" / "x") << "blueprint = { id = 9, name = \"ebps_x\" }\n";
    // The part to look up is attrib/ebps/x under the data folder. The text in front of the mark,
    // the backslashes and the capitals must not keep it from being found.
    Read(Handmade({{1000, 0, 0}}, 0, {1000}, "Old\\Data:Attrib\\ebps\\X"), false);
    ASSERT_NE(m_world->GetEntity(1000), nullptr);
    EXPECT_EQ(m_world->GetEntity(1000)->GetBlueprint()->GetName(), "ebps_x");
}

TEST_F(WorldStateTest, CountLargerThanChunkIsRefusedBeforeAllocating)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky c(adapter);
    c.WriteFolderChunk(Chunky::MakeID("SMEG"), 2002);
    c.WriteDataChunk(Chunky::MakeID("EBPT"), 2000);
    // Claims 4294967280 names in a chunk that holds nothing but this count. Only a
    // Chunky::Exception is caught below, so running out of memory instead would fail the test.
    adapter.Write(uint32_t{0xFFFFFFF0});
    c.PopChunk();
    c.PopChunk();
    const std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetSize());
    try {
        Read(bytes, false);
        ADD_FAILURE() << "loaded";
    } catch (const Chunky::Exception& e) {
        EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
    }
}

TEST_F(WorldStateTest, CinematicsTravelInTheScriptFolderAfterTheZones)
{
    Populate();
    NISletAnimManager::Create();
    auto intro = std::make_unique<CameraAnim>();
    intro->SetName("intro");
    // The manager takes ownership; the animation is not used through this pointer again.
    NISletAnimManager::Instance()->Add(std::move(intro));
    for (bool full : {true, false}) {
        SCOPED_TRACE(full);
        const std::vector<uint8_t> bytes = Write(full);
        const std::vector<std::string> ids = ZarvChildIds(bytes);
        const auto zones = std::find(ids.begin(), ids.end(), "ZONS");
        // Stops the test if nothing follows the zones, as the next line reads the entry behind
        // them.
        ASSERT_TRUE(zones != ids.end() && zones + 1 != ids.end());
        EXPECT_EQ(zones[1], Chunky::IDToString(NISletAnimManager::TableID()));
        // The full form ends with the zones, the cinematics, the variables and the mission state,
        // four in all; the basic form stops after the cinematics, two.
        EXPECT_EQ(ids.end() - zones, full ? 4 : 2); // the script variables and the mission's state last

        // Starts an empty manager, so the one animation counted below can only have come from the
        // file.
        NISletAnimManager::Create();
        Read(bytes, full);
        const NISletAnimManager& loaded = *NISletAnimManager::Instance();
        ASSERT_EQ(loaded.GetCount(), 1u);
        EXPECT_STREQ(loaded.GetAt(0)->GetName(), "intro");
        EXPECT_EQ(static_cast<const PathAnim*>(loaded.GetAt(0))->GetKind(), PathAnim::Kind_Camera);
        EXPECT_EQ(m_world->GetZarv().GetZoneManager().GetZones().size(), 1u);
        // Read left the loaded world in place. It is replaced before filling, or Populate would
        // add a second set of objects and the next round would start from another state.
        NewWorld();
        Populate();
    }
}

TEST_F(WorldStateTest, WorldStateWrittenWithoutCinematicsStillLoads)
{
    Populate();
    for (bool full : {true, false}) {
        SCOPED_TRACE(full);
        // No manager exists at this point in either round, yet the table's folder is written all
        // the same, so there is something to cut out.
        const std::vector<uint8_t> bytes = Write(full);
        const std::vector<uint8_t> older = WithoutCinematics(bytes);
        // Makes sure that a table really was removed; otherwise the rest would only test a normal
        // load.
        ASSERT_LT(older.size(), bytes.size());
        NISletAnimManager::Create();
        Read(older, full);
        EXPECT_EQ(NISletAnimManager::Instance()->GetCount(), 0u);
        EXPECT_EQ(m_world->GetEntityCount(), 3u);
        EXPECT_EQ(m_world->GetZarv().GetZoneManager().GetZones().at("camp"), (ZoneManager::Zone{5, 6, 7}));
        // The one variable is wave, which only the full form carries.
        EXPECT_EQ(m_world->GetZarv().GetVariables().size(), full ? 1u : 0u);
        // Without a manager (tools) the table of a newer file is passed over.
        NISletAnimManager::Destroy();
        Read(bytes, full);
        EXPECT_EQ(m_world->GetEntityCount(), 3u);
        NewWorld();
        Populate();
    }
}

// A saved game carries the running mission script's state after the
// script variables; a scenario carries none.
TEST_F(WorldStateTest, TheMissionScriptsStateTravelsInTheFullFormOnly)
{
    Populate();
    Zarv& zarv = m_world->GetZarv();
    zarv.StartScript();
    // Leaves behind something that can be saved by name: a rule that calls Tick, and a
    // MissionState table.
    ASSERT_TRUE(zarv.GetState().RunString("function Tick() end Rule_AddInterval(Tick, 1) MissionState = {wave = 2}"));
    for (bool full : {true, false}) {
        SCOPED_TRACE(full);
        const std::vector<uint8_t> bytes = Write(full);
        const std::vector<std::string> ids = ZarvChildIds(bytes);
        EXPECT_EQ(ids.back() == "ZSCR", full);
        // Replaces the world, so zarv from above must not be touched after this; the end of the
        // loop takes a new reference.
        Read(bytes, full);
        EXPECT_EQ(m_world->GetZarv().HasSavedScriptState(), full);
        // Starting the script is when the saved state is put to use. The new world has no function
        // Tick, so the saved rule is dropped and one error is logged; after a scenario there is
        // nothing to restore and no error.
        m_world->GetZarv().StartScript();
        EXPECT_EQ(m_world->GetZarv().GetEventSystem().GetRuleCount(), 0u) << "no function of that name here";
        EXPECT_EQ(m_world->GetZarv().GetErrorLog().size(), full ? 1u : 0u);
        NewWorld();
        Populate();
        Zarv& again = m_world->GetZarv();
        // The next round needs a running script with a rule again, so that its absence from the
        // basic form comes from the form and not from an idle script.
        again.StartScript();
        ASSERT_TRUE(again.GetState().RunString("function Tick() end Rule_AddInterval(Tick, 1) MissionState = {}"));
    }
}

} // namespace
