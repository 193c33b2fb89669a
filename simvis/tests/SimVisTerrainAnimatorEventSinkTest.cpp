// The terrain object's event sink: what each event kind starts, where and
// with which controls; the decal's size, lifetime and random offset; the
// sticky "self_to_other"; the sound's chance; moving what was started;
// preloading that skips texts built from variables; and the fog of war.
// Then the terrain animator's objects over real event files: their ids,
// their controls, collection on every 16th tick, moving, parameters and
// preloading.
#include "simvis/SimVisTerrainAnimatorEventSink.h"

#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventFile.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Sound/tests/QuietSoundManager.h"
#include "Engine/Sim/RulesVisualHook.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/TerrainMesh.h"
#include "Simulation/tests/DecalTestData.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisTerrainAnimator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using ObjectParams = std::vector<std::pair<const char*, const char*>>;

// Stands in for the effects system and records what it is asked to do. Its state is shared by all
// handles: last, visible, dead, lastLength and lastScale tell of the latest call, whichever effect
// it was for, so a test that needs one particular effect's values must read them before another
// effect starts.
class ObjectEffects final : public ModelEffectsInterface {
public:
    ModelFXHandle CreateFX(const char* typeName, int32_t argument) override
    {
        created.emplace_back(typeName);
        arguments.push_back(argument);
        // The number is the count after the push, so the first effect gets 1 and the second 2.
        // Clearing created in a test starts the numbers over.
        return ModelFXHandle{static_cast<uint32_t>(created.size()), 9};
    }
    void PrecacheType(const char* typeName, const char*) override { precached.emplace_back(typeName); }
    // One flag answers for every handle: after a DestroyFX, or once a test sets dead by hand, all
    // effects report that they ended. Nothing here sets it back to false.
    bool IsDead(ModelFXHandle handle) override { return handle.IsNull() || dead; }
    void SetTransform(ModelFXHandle, const Math::Matrix43f& transform) override { last = transform; }
    void SetVisible(ModelFXHandle, bool v) override { visible = v; }
    void SetLength(ModelFXHandle, float length) override { lastLength = length; }
    void SetScale(ModelFXHandle, float scale) override { lastScale = scale; }
    void SetVelocity(ModelFXHandle, const Math::Vector3f&) override {}
    void DestroyFX(ModelFXHandle) override { dead = true; }

    std::vector<std::string> created, precached;
    std::vector<int32_t> arguments;
    Math::Matrix43f last;
    // Starts false, so a later true proves that SetVisible(true) was really called.
    bool visible = false;
    bool dead = false;
    // The -1 here and in lastScale marks "never set", as the tests expect only values of 0 or
    // more.
    float lastLength = -1.0f;
    float lastScale = -1.0f;
};

// Keeps just the position of each shake; the number of entries is the number of shakes started.
class ObjectShake final : public ModelCameraShakeInterface {
public:
    void AddShake(float, const Math::Vector3f& position, float, float, float) override { at.push_back(position); }
    std::vector<Math::Vector3f> at;
};

class ObjectSounds final : public QuietSoundManager {
public:
    void PreloadSound(const char* name, const char*) override { preloaded.emplace_back(name); }
    // Builds a new patch on each request and reads looping at that moment, so a test has to set
    // looping before it runs the event.
    se::SoundPatchRef GetSoundPatch(const char* name) override
    {
        se::SoundPatch* patch = new se::SoundPatch(name, 1.0f, true, looping);
        se::SoundPatchRef ref(patch);
        // The ref takes its hold first; then the reference from new is given up, which leaves the
        // returned ref as the owner. Releasing before the ref exists would drop the patch too
        // early.
        patch->Release();
        return ref;
    }
    se::ChannelHandle Play3D(const se::SoundPatchRef&, const se::Vector3f& at, se::ChannelCallback) override
    {
        played.push_back(at);
        // Channels are numbered from 1 by the count of sounds played, in the same way as the
        // effect handles.
        return se::ChannelHandle(static_cast<uint32_t>(played.size()));
    }
    void StopChannel(se::ChannelHandle, float) override { ++stops; }
    void SetChannelPosition(se::ChannelHandle, const se::Vector3f& at) override { moved.push_back(at); }

    std::vector<std::string> preloaded;
    std::vector<se::Vector3f> played, moved;
    bool looping = false;
    int stops = 0;
};

// A flat terrain at height 0 under water at 4 (x and z from -4 to 4); the
// object stands at (1, 0, 2), its far end at (1, 0, 6).
class TerrainObjectSinkTest : public rendertest::RenderDeviceTest {
protected:
    // The order matters: the warehouse is up before the event file database, and the recording
    // doubles are installed before the first sink is made and any event runs.
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        TerrainMesh::ResetModuleValues();
        // The warehouse is global and may already be set up, so the fixture remembers whether it
        // did this itself and shuts down only its own.
        if (!Inv::Warehouse::IsSetup()) {
            Inv::Warehouse::Setup();
            m_ownsWarehouse = true;
        }
        ASSERT_TRUE(EventFileDB::Create());
        ModelEffectsInterface::SetInstance(&effects);
        ModelCameraShakeInterface::SetInstance(&shake);
        se::SoundManagerInterface::SetInstance(&sounds);
        // A fixed seed makes the random decal offsets and sizes come out the same on every run.
        AnimRandom::SetSeed(AnimRandom::kStartSeed);
        m_folder.WriteBytes("art/decals/scorch.tga", decaltest::TgaBytes(4, 4, 0x80));
        m_folder.WriteBytes("art/decals/baddecal.tga", decaltest::TgaBytes(4, 4, 0xFF));
        m_terrain = std::make_unique<Terrain>();
        m_terrain->SetPatchSize(2);
        m_terrain->SetCellSize(1.0f);
        // Nine points a side give eight cells of size 1, so the terrain is 8 wide and reaches from
        // -4 to 4. The sizes are set before CreateGrid, which builds from them.
        m_terrain->SetGridSize(9, 9);
        m_terrain->CreateGrid();
        MakeSink();
    }
    // Takes things down in reverse. The sink goes first because it was handed plain pointers to
    // the terrain and its decals, and the doubles are unhooked while they still exist as members.
    void TearDown() override
    {
        sink.reset();
        m_terrain.reset();
        se::SoundManagerInterface::SetInstance(nullptr);
        ModelCameraShakeInterface::SetInstance(nullptr);
        ModelEffectsInterface::SetInstance(nullptr);
        EventFileDB::Destroy();
        if (m_ownsWarehouse) Inv::Warehouse::Shutdown();
        TerrainMesh::ResetModuleValues();
        rendertest::RenderDeviceTest::TearDown();
    }
    // Replaces the sink with a fresh one, which forgets the decal id, the transform mode and any
    // shifted position of the old one. Self and other stand 4 apart along z.
    void MakeSink()
    {
        sink = std::make_unique<SimVisTerrainAnimatorEventSink>(Math::Vector3f{1, 0, 2}, Math::Vector3f{1, 0, 6});
        sink->SetDynamicDecals(&Decals());
        sink->SetGround(m_terrain.get());
    }
    DynamicDecals& Decals() { return m_terrain->GetDynamicDecals(); }
    // Delivers the event as one that happens now. With null callbacks the things still start, but
    // the test gets no controls for them.
    void Run(const ObjectParams& params, CallbackList* callbacks)
    {
        WithTrigger(params, [&](EventTrigger& trigger) { sink->OnEventAt(trigger, callbacks, false); });
    }
    // Delivers the same kind of event through OnEvent, the preloading path, which should load
    // types and start nothing.
    void Preload(const ObjectParams& params)
    {
        WithTrigger(params, [&](EventTrigger& trigger) { sink->OnEvent(trigger, "loading"); });
    }
    // Wraps the parameters in a temporary event resource and hands a trigger for it to deliver.
    // Trigger and event live only until this returns, so deliver must not keep either. The trigger
    // is tied to the current sink, whose variables fill the placeholders.
    template <typename Deliver>
    void WithTrigger(const ObjectParams& params, Deliver deliver)
    {
        auto data = std::make_unique<ra::EventData>();
        data->SetName("ObjectEvent");
        for (const auto& [name, value] : params) data->AddParam(name, value);
        Inv::Resource event(std::move(data));
        EventTrigger trigger;
        trigger.Init(sink.get(), &event);
        deliver(trigger);
    }

    // An event file of named events under the test's data folder.
    void WriteEventFile(const char* file, const std::vector<std::pair<const char*, ObjectParams>>& events)
    {
        // The list is built in memory and then saved, so the animator tests go through the real
        // file reading. The events keep the order given.
        EventList list;
        for (const auto& [name, params] : events) {
            Inv::Resource* event = list.AddEvent(name);
            ASSERT_NE(event, nullptr);
            for (const auto& [param, value] : params) event->GetDataAs<ra::EventData>()->AddParam(param, value);
        }
        // The name is passed without an extension; on disk the file ends in ".events", which the
        // preloading test relies on when it deletes one.
        ASSERT_TRUE(SaveEventFile(file, list));
    }
    std::filesystem::path DataPath() const { return m_folder.Path(); }
    Terrain& Ground() { return *m_terrain; }

    ObjectEffects effects;
    ObjectShake shake;
    ObjectSounds sounds;
    std::unique_ptr<SimVisTerrainAnimatorEventSink> sink;

private:
    decaltest::DataFolder m_folder{"objsink"};
    std::unique_ptr<Terrain> m_terrain;
    bool m_ownsWarehouse = false;
};

// Runs one event per row on a fresh sink and counts what started. A control is a callback added to
// the list, and not everything that starts adds one.
TEST_F(TerrainObjectSinkTest, EachKindStartsOneThingWithItsControl)
{
    struct Row {
        const char* what;
        ObjectParams params;
        // The argument tells the two kinds of effect apart: 0 for "fx" and 2 for "footfall_fx".
        // The order is the order of creation, so {2, 0} means the footfall was made first.
        std::vector<int32_t> effectArguments; // one per effect made
        size_t shakes;
        size_t sounds;
        bool decal;
        size_t controls;
    };
    // An orphan effect runs without a control, while an orphan sound gets one and a plain sound
    // that ends gets none. So "all of them" expects 3 controls: effect, footfall and decal, but
    // not the sound.
    const std::vector<Row> rows = {
        {"effect", {{"fx", "spark"}}, {0}, 0, 0, false, 1},
        {"empty effect name", {{"fx", ""}}, {}, 0, 0, false, 0},
        {"orphan effect", {{"fx", "spark"}, {"fx_motion_orphan", "1"}}, {0}, 0, 0, false, 0},
        {"footfall", {{"footfall_fx", "dust"}}, {2}, 0, 0, false, 1},
        {"decal", {{"decal", "art/decals/scorch"}}, {}, 0, 0, true, 1},
        {"shake",
         {{"cam_shake_duration", "1"},
          {"cam_shake_intensity", "1"},
          {"cam_shake_radius", "5"},
          {"cam_shake_falloff", "1"}},
         {},
         1,
         0,
         false,
         0},
        {"shake without radius",
         {{"cam_shake_duration", "1"},
          {"cam_shake_intensity", "1"},
          {"cam_shake_radius", "0"},
          {"cam_shake_falloff", "1"}},
         {},
         0,
         0,
         false,
         0},
        {"sound that ends", {{"sound", "boom"}}, {}, 0, 1, false, 0},
        {"orphan sound", {{"sound", "boom"}, {"sound_orphan", "1"}}, {}, 0, 1, false, 1},
        {"percent above one plays", {{"sound", "boom"}, {"sound_percent", "1.5"}}, {}, 0, 1, false, 0},
        {"percent not a number plays", {{"sound", "boom"}, {"sound_percent", "abc"}}, {}, 0, 1, false, 0},
        {"all of them",
         {{"fx", "spark"}, {"footfall_fx", "dust"}, {"decal", "art/decals/scorch"}, {"sound", "boom"}},
         {2, 0},
         0,
         1,
         true,
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // GetDecalId keeps the id of the last decal laid and is -1 until there is one. Without a
        // new sink, a row after a decal row would still see the old id.
        MakeSink();
        effects.arguments.clear();
        shake.at.clear();
        sounds.played.clear();
        CallbackList callbacks;
        Run(row.params, &callbacks);
        EXPECT_EQ(effects.arguments, row.effectArguments);
        EXPECT_EQ(shake.at.size(), row.shakes);
        EXPECT_EQ(sounds.played.size(), row.sounds);
        EXPECT_EQ(sink->GetDecalId() != -1, row.decal);
        EXPECT_EQ(callbacks.GetCount(), row.controls);
    }
}

TEST_F(TerrainObjectSinkTest, ThingsStartAtTheObjectAndFootfallsOnTheWater)
{
    Run({{"fx", "spark"}, {"fx_scale", "2"}, {"fx_length", "distance"}}, nullptr);
    EXPECT_FLOAT_EQ(effects.last.GetTranslation().x, 1.0f);
    EXPECT_FLOAT_EQ(effects.last.GetTranslation().z, 2.0f);
    EXPECT_FLOAT_EQ(effects.lastScale, 2.0f);
    // "distance" asks for the length from self to other: z runs from 2 to 6, so 4.
    EXPECT_FLOAT_EQ(effects.lastLength, 4.0f);
    EXPECT_TRUE(effects.visible);

    // The water (4) stands above the flat ground: both ends go up to it.
    Run({{"footfall_fx", "dust"}}, nullptr);
    EXPECT_FLOAT_EQ(effects.last.GetTranslation().y, 4.0f);
    EXPECT_FLOAT_EQ(sink->GetOtherTransform().GetTranslation().y, 4.0f);
    // The footfall sets its own length of 1. The 4 from the event before does not carry over,
    // though the ends are still 4 apart.
    EXPECT_FLOAT_EQ(effects.lastLength, 1.0f);
}

TEST_F(TerrainObjectSinkTest, SelfToOtherOnceTurnsEveryLaterEffect)
{
    Run({{"fx", "spark"}}, nullptr);
    // With the default transform the second row is the plain up axis (0, 1, 0).
    EXPECT_FLOAT_EQ(effects.last.Row(1).y, 1.0f);
    // The mixed case is on purpose: the value is matched whatever its case.
    Run({{"fx", "spark"}, {"fx_transform", "Self_To_Other"}}, nullptr);
    EXPECT_EQ(sink->GetTransformMode(), 1);
    Run({{"fx", "spark"}}, nullptr);
    // This event names no transform, yet its effect is turned. Self to other is (0, 0, 4), which
    // scaled to length 1 is (0, 0, 1), so z of the second row is 1.
    EXPECT_NEAR(effects.last.Row(1).z, 1.0f, 1e-5f) << "the second row points from self to other";
    Run({{"fx", "spark"}, {"fx_transform", "between"}}, nullptr);
    // Another value does not switch the mode back, so the turning lasts as long as the sink does.
    EXPECT_EQ(sink->GetTransformMode(), 1);
}

TEST_F(TerrainObjectSinkTest, DecalLifetimeSizeAndRotationFollowTheEvent)
{
    struct Row {
        ObjectParams params;
        float hold;
        float size;
        bool fixedRotation;
    };
    // A hold of -1 is what a decal gets with no lifetime, "persistent" or "parent"; a number is
    // used as given. A missing texel size gives 0.001, but an explicit 0 stays 0. Naming a
    // rotation sets ownerFlag.
    const std::vector<Row> rows = {
        {{{"decal", "art/decals/scorch"}}, -1.0f, 0.001f, false},
        {{{"decal", "art/decals/scorch"}, {"decal_lifetime", "Persistent"}}, -1.0f, 0.001f, false},
        {{{"decal", "art/decals/scorch"}, {"decal_lifetime", "parent"}}, -1.0f, 0.001f, false},
        {{{"decal", "art/decals/scorch"}, {"decal_lifetime", "3"}}, 3.0f, 0.001f, false},
        {{{"decal", "art/decals/scorch"}, {"decal_texel_size", "0"}}, -1.0f, 0.0f, false},
        {{{"decal", "art/decals/scorch"}, {"decal_texel_size", "0.5"}, {"decal_rotation", "90"}}, -1.0f, 0.5f, true},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        Run(rows[i].params, nullptr);
        // Each run lays a new decal and the sink's id moves on to it, so the lookup finds this
        // row's decal and not an earlier one.
        const DynamicDecal* decal = Decals().FindDecal(sink->GetDecalId());
        ASSERT_NE(decal, nullptr);
        EXPECT_EQ(decal->fade.holdTime, rows[i].hold);
        EXPECT_FLOAT_EQ(decal->fullScale, rows[i].size);
        EXPECT_EQ(decal->ownerFlag, rows[i].fixedRotation);
        EXPECT_FLOAT_EQ(decal->fade.riseTime, 0.2f);
        EXPECT_FLOAT_EQ(decal->fade.fallTime, 0.2f);
    }
    // With a spread the size never falls under the least.
    for (int i = 0; i < 20; ++i) {
        Run({{"decal", "art/decals/scorch"}, {"decal_texel_size", "0"}, {"decal_texel_size_delta", "0.01"}}, nullptr);
        // The least size of 0.001 applies here because a delta is given; the row above with size 0
        // and no delta keeps exactly 0. Twenty draws are made since a single one could land above
        // the limit by chance.
        EXPECT_GE(Decals().FindDecal(sink->GetDecalId())->fullScale, 0.001f);
    }
}

TEST_F(TerrainObjectSinkTest, ADecalOffsetMovesEverythingAfterIt)
{
    Run({{"decal", "art/decals/scorch"}, {"decal_offset", "-2"}, {"decal_offset_random", "7"}}, nullptr);
    const Math::Vector3f moved = sink->GetSelfTransform().GetTranslation();
    // The offset's sign does not widen or flip the bound: with -2, each axis stays within 2 of its
    // start, even though decal_offset_random is 7.
    EXPECT_LE(std::fabs(moved.x - 1.0f), 2.0f);
    EXPECT_LE(std::fabs(moved.z - 2.0f), 2.0f);
    // Guards against an offset that is ignored, which would pass both bounds above.
    EXPECT_FALSE(moved.x == 1.0f && moved.z == 2.0f);
    const DynamicDecal* decal = Decals().FindDecal(sink->GetDecalId());
    EXPECT_FLOAT_EQ(decal->x, moved.x);
    // These later events give no offset of their own. They start at the shifted place because the
    // decal event changed the sink's own self transform, not just the decal.
    Run({{"fx", "spark"}, {"sound", "boom"}}, nullptr);
    EXPECT_FLOAT_EQ(effects.last.GetTranslation().x, moved.x);
    EXPECT_FLOAT_EQ(sounds.played.back().x, moved.x);
    EXPECT_FLOAT_EQ(sounds.played.back().z, moved.z);
}

TEST_F(TerrainObjectSinkTest, ControlsShowHideStopAndPollWhatTheyStarted)
{
    // The sound has to loop to get a control; one that ends would leave 2 instead of 3.
    sounds.looping = true;
    CallbackList callbacks;
    Run({{"fx", "spark"}, {"decal", "art/decals/scorch"}, {"sound", "wind"}}, &callbacks);
    ASSERT_EQ(callbacks.GetCount(), 3u);
    // Despite its name, Remove passes the code to each control. Hide and Show leave the controls
    // in the list, as the count of 3 further down shows.
    callbacks.Remove(CallbackList::Code_Hide);
    EXPECT_FALSE(effects.visible);
    callbacks.Remove(CallbackList::Code_Show);
    EXPECT_TRUE(effects.visible);
    // The poll drops controls whose thing has ended. All three still run, so none goes.
    callbacks.Remove(CallbackList::Code_IsAlive);
    EXPECT_EQ(callbacks.GetCount(), 3u);
    // Stop ends everything and empties the list: the effect is destroyed, the sound is stopped
    // exactly once and the decal can no longer be found.
    callbacks.Remove(CallbackList::Code_Stop);
    EXPECT_EQ(callbacks.GetCount(), 0u);
    EXPECT_TRUE(effects.dead);
    EXPECT_EQ(sounds.stops, 1);
    EXPECT_EQ(Decals().FindDecal(sink->GetDecalId()), nullptr);
}

TEST_F(TerrainObjectSinkTest, MovingTheObjectMovesWhatItStartedButNotItself)
{
    sounds.looping = true;
    // No callback list is passed, so the sink itself must remember what it started for the move to
    // reach it.
    Run({{"fx", "spark"}, {"decal", "art/decals/scorch"}, {"sound", "wind"}}, nullptr);
    const Math::Matrix43f to = Math::Matrix43f::MakeTranslation({-2, 1, 3});
    sink->SetTransform(to);
    EXPECT_FLOAT_EQ(effects.last.GetTranslation().x, -2.0f);
    ASSERT_FALSE(sounds.moved.empty());
    EXPECT_FLOAT_EQ(sounds.moved.back().z, 3.0f);
    const DynamicDecal* decal = Decals().FindDecal(sink->GetDecalId());
    EXPECT_FLOAT_EQ(decal->x, -2.0f);
    EXPECT_FLOAT_EQ(decal->z, 3.0f);
    // The self transform stays at x = 1 while the things move to -2. This differs from a decal
    // offset, which does change it.
    EXPECT_FLOAT_EQ(sink->GetSelfTransform().GetTranslation().x, 1.0f);
}

TEST_F(TerrainObjectSinkTest, PreloadingSkipsTextsBuiltFromVariablesAndFootfalls)
{
    // The variable has a value before preloading, so the texts with placeholders are skipped for
    // having a placeholder, not for lacking a value.
    sink->SetVariable(KeyFromName("kind"), "stone");
    Preload({{"fx", "spark"}, {"sound", "boom"}, {"footfall_fx", "dust"}, {"decal", "art/decals/scorch"}});
    Preload({{"fx", "%kind%_spark"}, {"sound", "%kind%_boom"}});
    EXPECT_EQ(effects.precached, std::vector<std::string>{"spark"});
    EXPECT_EQ(sounds.preloaded, std::vector<std::string>{"boom"});
    // The decal's type is loaded by preloading alone, since no decal event has run in this test.
    EXPECT_EQ(Decals().GetTypeCount(), 1u);
    // Running uses the substituted text.
    Run({{"fx", "%kind%_spark"}}, nullptr);
    EXPECT_EQ(effects.created.back(), "stone_spark");
}

// The rules' fog of war: only the spots it lists are visible.
class SpotFog final : public FogOfWarQuery, public RulesVisualHook {
public:
    // One flag answers for every spot; the position and radius are only noted. The notes are
    // mutable because the query is const, and y is written as 0 as the query gives none.
    bool IsVisible(float x, float z, float radius) const override
    {
        asked.push_back({x, 0.0f, z});
        lastRadius = radius;
        return visible;
    }
    // Hook and query are the same object, so the tests can set the answer and read the questions
    // in one place.
    const FogOfWarQuery* GetFogOfWarQuery() override { return this; }

    bool visible = false;
    mutable std::vector<Math::Vector3f> asked;
    mutable float lastRadius = -1.0f;
};

TEST_F(TerrainObjectSinkTest, TheFogOfWarKeepsHiddenSpotsFromStartingAnything)
{
    ASSERT_TRUE(SimVis::Create(false));
    SpotFog fog;
    // The source holds fog by reference, so it must not be called once fog is gone.
    SimVis::Instance()->SetRulesVisualHookSource([&fog]() -> RulesVisualHook* { return &fog; });
    struct Row {
        const char* what;
        ObjectParams params;
        bool visible;
        bool fogOff;
        bool starts;
        size_t asked;
    };
    // With asked at 0 the fog is not consulted at all: when it is off, for weather effects and for
    // things spawned outside the view. These start although the fog would answer "hidden".
    const std::vector<Row> rows = {
        {"hidden", {{"fx", "spark"}}, false, false, false, 1},
        {"visible", {{"fx", "spark"}}, true, false, true, 1},
        {"fog off", {{"fx", "spark"}}, false, true, true, 0},
        {"weather", {{"fx", "spark"}, {"fx_weather", "rain"}}, false, false, true, 0},
        {"outside the view", {{"fx", "spark"}, {"spawn_outside_camera_view", "1"}}, false, false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fog.visible = row.visible;
        fog.asked.clear();
        Ground().SetFogOfWarOff(row.fogOff);
        effects.created.clear();
        CallbackList callbacks;
        Run(row.params, &callbacks);
        EXPECT_EQ(effects.created.size(), row.starts ? 1u : 0u);
        EXPECT_EQ(callbacks.GetCount(), row.starts ? 1u : 0u);
        ASSERT_EQ(fog.asked.size(), row.asked);
        if (row.asked != 0) {
            // The question is about the object's own position (1, 2), not its far end at z = 6,
            // and about a point, with radius 0.
            EXPECT_FLOAT_EQ(fog.asked[0].x, 1.0f);
            EXPECT_FLOAT_EQ(fog.asked[0].z, 2.0f);
            EXPECT_EQ(fog.lastRadius, 0.0f);
        }
    }
    // A query of the sink's own wins over the rules'; null means no test.
    Ground().SetFogOfWarOff(false);
    fog.visible = false;
    sink->SetFogOfWarQuery(nullptr);
    effects.created.clear();
    Run({{"fx", "spark"}}, nullptr);
    EXPECT_EQ(effects.created.size(), 1u);
    // Takes the hook source down while fog, a local of this test, still exists.
    SimVis::Destroy();
}

// The terrain animator over event files of the test's data folder: each
// file holds one kind of thing an object can start.
class TerrainObjectAnimatorTest : public TerrainObjectSinkTest {
protected:
    // Files are written after the base set-up, which provides the data folder and the event
    // database.
    void SetUp() override
    {
        TerrainObjectSinkTest::SetUp();
        WriteEventFile("art/events/spark", {{"obj_spark", {{"fx", "spark"}}}});
        WriteEventFile("art/events/scorch_spark",
                       {{"obj_scorch", {{"decal", "art/decals/scorch"}}}, {"obj_scorch_spark", {{"fx", "spark"}}}});
        WriteEventFile("art/events/wind", {{"obj_wind", {{"sound", "wind"}}}});
        WriteEventFile("art/events/kinds", {{"obj_kind", {{"fx", "%kind%_spark"}}}});
        // The spawn radius makes this event depend on the camera volume: it starts only if a
        // sphere of 0.5 around the tested point can be seen.
        WriteEventFile("art/events/far", {{"obj_far", {{"fx", "spark"}, {"spawn_radius", "0.5"}}}});
        // The objects' sinks lay their decals on the running game's terrain.
        TerrainHolder::Create();
        // This is a second terrain beside the fixture's own, built to the same measures. The
        // animator's decals land here, so these tests look them up with GameDecals and not Decals.
        Terrain* terrain = TerrainHolder::Instance()->GetRenderTerrain();
        ASSERT_NE(terrain, nullptr);
        terrain->SetPatchSize(2);
        terrain->SetCellSize(1.0f);
        terrain->SetGridSize(9, 9);
        terrain->CreateGrid();
    }
    void TearDown() override
    {
        TerrainHolder::Destroy();
        TerrainObjectSinkTest::TearDown();
    }
    DynamicDecals& GameDecals() { return TerrainHolder::Instance()->GetRenderTerrain()->GetDynamicDecals(); }
    SimVisTerrainAnimator animator;
};

TEST_F(TerrainObjectAnimatorTest, IdsCountOnlyObjectsThatStartedSomething)
{
    TerrainAnimatorInterface& rules = animator;
    struct Step {
        const char* what;
        const char* file;
        uint32_t id;
    };
    // The steps share one animator and their order matters. A file that leaves nothing to control
    // returns 0 and uses up no id, so the decal and effect get 2 although five calls came before.
    const std::vector<Step> steps = {
        {"empty name", "", 0},
        {"missing file", "art/events/missing", 0},
        {"a sound that ends unattached", "art/events/wind", 0},
        {"an effect", "art/events/spark", 1},
        {"the missing file again", "art/events/missing", 0},
        {"a decal and an effect", "art/events/scorch_spark", 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(rules.CreateAt(step.file, Math::Matrix43f::MakeTranslation({1, 0, 2})), step.id);
    }
    EXPECT_EQ(sounds.played.size(), 1u) << "the unattached sound played";
    EXPECT_EQ(animator.GetObjectCount(), 2u);
    // Both events of the file belong to one object: one control for the decal, one for the effect.
    EXPECT_EQ(animator.GetObjectControlCount(2), 2u);
    ASSERT_NE(animator.FindObjectSink(1), nullptr);
    EXPECT_EQ(animator.FindObjectSink(1)->GetTerrainAnimator(), &animator);

    // Ids grow across removals; the freed map node is reused.
    rules.Remove(1);
    EXPECT_EQ(animator.GetFreeObjectNodeCount(), 1u);
    // The new object gets 3, not the freed 1, so an old id held by a caller cannot come to mean
    // another object.
    EXPECT_EQ(rules.CreateWith("art/events/spark", {1, 0, 2}, {1, 0, 6}), 3u);
    EXPECT_EQ(animator.GetFreeObjectNodeCount(), 0u);
    const SimVisTerrainAnimatorEventSink* between = animator.FindObjectSink(3);
    ASSERT_NE(between, nullptr);
    EXPECT_FLOAT_EQ(between->GetSelfTransform().GetTranslation().z, 2.0f);
    EXPECT_FLOAT_EQ(between->GetOtherTransform().GetTranslation().z, 6.0f);

    // Outside the event camera volume an event that must be seen does not
    // start; CreateWith tests at its far end.
    Frustum beyond;
    beyond.planes[0].normal = {0.0f, 0.0f, 1.0f}; // sees z above 4 only
    beyond.planes[0].d = -4.0f;
    EventFileDB::Instance()->SetCameraVolume(beyond);
    // At z = 2 the plane gives 2 - 4 = -2, further outside than the radius of 0.5, so nothing
    // starts. The far end at z = 6 gives 6 - 4 = 2, which is inside. The refused call uses no id,
    // so the next is 4.
    EXPECT_EQ(rules.CreateAtPosition("art/events/far", {1, 0, 2}), 0u);
    EXPECT_EQ(rules.CreateWith("art/events/far", {1, 0, 2}, {1, 0, 6}), 4u);
}

TEST_F(TerrainObjectAnimatorTest, ShowHideAndRemoveReachWhatTheObjectStarted)
{
    TerrainAnimatorInterface& rules = animator;
    const uint32_t id = rules.CreateAtPosition("art/events/scorch_spark", {1, 0, 2});
    ASSERT_EQ(id, 1u);
    // The decal id is read now because Remove takes the object's sink with it.
    const int32_t decal = animator.FindObjectSink(id)->GetDecalId();
    ASSERT_NE(GameDecals().FindDecal(decal), nullptr);
    rules.Show(id, false);
    EXPECT_FALSE(effects.visible);
    rules.Show(id, true);
    EXPECT_TRUE(effects.visible);
    // 0 is what a failed creation returns and 9 was never given out; both calls must leave the
    // running effect visible.
    rules.Show(0, false);
    rules.Show(9, false);
    EXPECT_TRUE(effects.visible);
    rules.Remove(id);
    EXPECT_TRUE(effects.dead);
    EXPECT_EQ(GameDecals().FindDecal(decal), nullptr);
    EXPECT_FALSE(animator.HasObject(id));
}

TEST_F(TerrainObjectAnimatorTest, AnObjectWhoseEffectEndedGoesOnTheNextSixteenthTickOneWithASoundStays)
{
    sounds.looping = true;
    const uint32_t spark = animator.CreateAtPosition("art/events/spark", {1, 0, 2});
    const uint32_t wind = animator.CreateAtPosition("art/events/wind", {1, 0, 2});
    ASSERT_NE(spark, 0u);
    ASSERT_NE(wind, 0u);
    // 16 is a collecting tick, so this shows that a live effect is what keeps the object.
    animator.CollectFinishedObjects(16);
    EXPECT_TRUE(animator.HasObject(spark)) << "its effect still runs";
    effects.dead = true;
    // 33 = 2 * 16 + 1 is not a multiple of 16, so the ended object stays until 48 = 3 * 16.
    animator.CollectFinishedObjects(33);
    EXPECT_TRUE(animator.HasObject(spark));
    animator.CollectFinishedObjects(48);
    EXPECT_FALSE(animator.HasObject(spark));
    // The looping sound has not ended, so its object outlives the collection until Remove stops
    // the sound.
    EXPECT_TRUE(animator.HasObject(wind));
    animator.Remove(wind);
    EXPECT_EQ(sounds.stops, 1);
    EXPECT_EQ(animator.GetObjectCount(), 0u);
}

TEST_F(TerrainObjectAnimatorTest, MovingAnObjectMovesWhatItStarted)
{
    sounds.looping = true;
    WriteEventFile("art/events/camp",
                   {{"obj_camp", {{"fx", "fire"}, {"decal", "art/decals/scorch"}, {"sound", "crackle"}}}});
    const uint32_t id = animator.CreateAtPosition("art/events/camp", {1, 0, 2});
    ASSERT_NE(id, 0u);
    animator.SetTransform(id, Math::Matrix43f::MakeTranslation({-2, 1, 3}));
    // No object has id 0, so this must do nothing; otherwise x would be 9 below and a second sound
    // move would be recorded.
    animator.SetTransform(0, Math::Matrix43f::MakeTranslation({9, 9, 9}));
    EXPECT_FLOAT_EQ(effects.last.GetTranslation().x, -2.0f);
    ASSERT_EQ(sounds.moved.size(), 1u);
    EXPECT_FLOAT_EQ(sounds.moved.back().z, 3.0f);
    const DynamicDecal* decal = GameDecals().FindDecal(animator.FindObjectSink(id)->GetDecalId());
    ASSERT_NE(decal, nullptr);
    EXPECT_FLOAT_EQ(decal->x, -2.0f);
    EXPECT_FLOAT_EQ(decal->z, 3.0f);
}

TEST_F(TerrainObjectAnimatorTest, AParameterFillsThePlaceholdersOfTheObjectsEvents)
{
    const uint32_t id = animator.CreateAtPosition("art/events/kinds", {1, 0, 2});
    ASSERT_NE(id, 0u);
    // A placeholder without a value becomes empty text, and the effect still starts under what is
    // left of the name.
    EXPECT_EQ(effects.created.back(), "_spark") << "no value yet";
    animator.SetParameter(id, "kind", "stone");
    // Neither this call nor the one with a null name may change anything; if either did, the last
    // check would see "sand_spark".
    animator.SetParameter(0, "kind", "sand");
    animator.SetParameter(id, nullptr, "sand");
    SimVisTerrainAnimatorEventSink* objectSink = animator.FindObjectSink(id);
    ASSERT_NE(objectSink, nullptr);
    auto data = std::make_unique<ra::EventData>();
    data->SetName("again");
    data->AddParam("fx", "%kind%_spark");
    Inv::Resource event(std::move(data));
    // The file's event already ran at creation, so a new one is delivered by hand. The trigger is
    // tied to the object's sink, where the parameter was stored, and not to the fixture's sink as
    // in WithTrigger.
    EventTrigger trigger;
    trigger.Init(objectSink, &event);
    objectSink->OnEventAt(trigger, nullptr, true);
    EXPECT_EQ(effects.created.back(), "stone_spark");
}

TEST_F(TerrainObjectAnimatorTest, PreloadingReadsTheFileOnceAndStartsNothing)
{
    animator.PreloadEvents("", "loading");
    // An empty name does not even add an entry to the database.
    EXPECT_EQ(EventFileDB::Instance()->GetFileCount(), 0u);
    animator.PreloadEvents("art/events/scorch_spark", "loading");
    // Cached: the file is not read again, even once it is gone.
    std::filesystem::remove(DataPath() / "art" / "events" / "scorch_spark.events");
    animator.PreloadEvents("art/events/scorch_spark", "loading");
    // "spark" appears twice because each preload delivers the events again; only the reading of
    // the file is saved.
    EXPECT_EQ(effects.precached, (std::vector<std::string>{"spark", "spark"}));
    EXPECT_EQ(EventFileDB::Instance()->GetFileCount(), 1u);
    EXPECT_TRUE(effects.created.empty());
    EXPECT_EQ(animator.GetObjectCount(), 0u);
    // The file is gone from disk, so its events come from the cache. The id is 1 because
    // preloading used none.
    EXPECT_EQ(animator.CreateAtPosition("art/events/scorch_spark", {1, 0, 2}), 1u);
}

} // namespace
