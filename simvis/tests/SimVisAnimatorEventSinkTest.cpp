// The entity event sink: which handlers run in each event mode, what the
// decal, footfall, weather and fade parameters start on the entity, the
// attach and detach of a linked entity, events of a motion fired once per
// window, the body a fading entity leaves, and events that reach a target
// entity's animator (or nothing once it is gone).
#include "simvis/SimVisAnimatorEventSink.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/ModelEventServices.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainMesh.h"
#include "Simulation/tests/DecalTestData.h"
#include "simvis/AnimatorTransformOverrides.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/VehiclePhysics.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using EntitySinkParams = std::vector<std::pair<const char*, const char*>>;

// Stands in for the effects system and only records calls, so a test can read which types were
// created or precached, the last transform set and how many destroys were asked for. It keeps no
// state per effect.
class EntitySinkEffects final : public ModelEffectsInterface {
public:
    ModelFXHandle CreateFX(const char* typeName, int32_t) override
    {
        // The handle takes the list's size after the append, so the first effect gets 1 and the
        // second 2. A test that clears the list starts again at 1.
        created.emplace_back(typeName);
        return ModelFXHandle{static_cast<uint32_t>(created.size()), 7};
    }
    void PrecacheType(const char* typeName, const char*) override { precached.emplace_back(typeName); }
    // Death is not tracked per handle: after a single DestroyFX every handle counts as dead. A
    // null handle is dead from the start.
    bool IsDead(ModelFXHandle handle) override { return handle.IsNull() || destroyed > 0; }
    // Whichever effect is moved last wins, so a test that reads this transform should have just
    // one effect in play.
    void SetTransform(ModelFXHandle, const Math::Matrix43f& transform) override { last = transform; }
    void SetVisible(ModelFXHandle, bool) override {}
    void SetLength(ModelFXHandle, float) override {}
    void SetScale(ModelFXHandle, float) override {}
    void SetVelocity(ModelFXHandle, const Math::Vector3f&) override {}
    void DestroyFX(ModelFXHandle) override { ++destroyed; }

    std::vector<std::string> created, precached;
    Math::Matrix43f last;
    int destroyed = 0;
};

// A model with the markers "hand" (1, 2, 3) and "foot" (0, 0, 5); the
// entity stands at (10, 0, 20) on flat ground at 0 under water at 4, whose
// decals its animator uses.
class EntitySinkTest : public rendertest::RenderDeviceTest {
protected:
    // Builds the world from the bottom up: device, terrain, warehouse, event files, effects,
    // model, blueprint and finally the entity's animator, which needs all of them. A failed ASSERT
    // here makes gtest skip the test body but still run TearDown.
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        TerrainMesh::ResetModuleValues();
        // The files carry the .tga ending, while the events name the decals without it, as
        // "art/decals/scorch".
        m_folder.WriteBytes("art/decals/scorch.tga", decaltest::TgaBytes(4, 4, 0x80));
        m_folder.WriteBytes("art/decals/baddecal.tga", decaltest::TgaBytes(4, 4, 0xFF));
        m_terrain = std::make_unique<Terrain>();
        m_terrain->SetPatchSize(2);
        m_terrain->SetCellSize(4.0f);
        m_terrain->SetGridSize(17, 17);
        m_terrain->CreateGrid();
        // Another user may have set the warehouse up already. The flag remembers whether this
        // fixture did it, so that TearDown shuts down only its own.
        if (!Inv::Warehouse::IsSetup()) {
            Inv::Warehouse::Setup();
            m_ownsWarehouse = true;
        }
        ASSERT_TRUE(EventFileDB::Create());
        ModelEffectsInterface::SetInstance(&effects);
        auto model = std::make_unique<RenderModel>();
        model->SetName("art/ebps/sinktest");
        model->GetActionList().AddNew().SetName(KeyFromName("Default"));
        // Makes room for the slots 0 to 2 that the SetMarker calls below fill.
        model->ResizeMarkers(3);
        ModelMarker hand;
        hand.nameKey = KeyFromName("hand").value;
        hand.transform = Math::Matrix43f::MakeTranslation({1, 2, 3});
        model->SetMarker(0, hand);
        ModelMarker foot;
        foot.nameKey = KeyFromName("foot").value;
        foot.transform = Math::Matrix43f::MakeTranslation({0, 0, 5});
        model->SetMarker(1, foot);
        // Its second axis lies along x: a recoil there tips the body.
        ModelMarker barrel;
        barrel.nameKey = KeyFromName("barrel").value;
        barrel.transform = Math::Matrix43f::MakeRotationZ(-1.5707964f);
        model->SetMarker(2, barrel);
        // The warehouse takes over the model, so the local pointer is empty from here on. The
        // blueprint below finds the model by its name, and in another case: "Art/EBPs/sinktest"
        // has to reach "art/ebps/sinktest".
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
        m_visual = AnimatorBlueprint::Create("Art/EBPs/sinktest");
        ASSERT_NE(m_visual, nullptr);
        // The entity is placed before its animator is made. Tests that move an entity later make a
        // new animator or call UpdateTransform when the move has to be seen.
        m_entity.SetPosition(10, 0, 20);
        MakeAnimator(m_entity);
    }
    // Gives the entity a new animator and drops the old one, and with it any fade, transform
    // override, target or decal id. References got earlier from Animator() or Sink() are dead
    // afterwards. The decal store and the terrain are set again here because they are handed to
    // each animator separately.
    void MakeAnimator(Entity& entity)
    {
        entity.SetAnimator(std::make_unique<SimVisAnimator>(entity, m_visual.get()));
        Animator(entity).SetDynamicDecals(&Decals());
        Animator(entity).SetTerrain(m_terrain.get());
    }
    DynamicDecals& Decals() { return m_terrain->GetDynamicDecals(); }
    // Returns the live decal with the highest id below 64, not the newest one. The two agree
    // because the tests destroy each decal they have looked at before the next one starts. Null
    // when no decal lives.
    const DynamicDecal* LastDecal() const
    {
        const DynamicDecals& decals = m_terrain->GetDynamicDecals();
        const DynamicDecal* last = nullptr;
        for (int32_t id = 0; id < 64; ++id) {
            if (const DynamicDecal* d = decals.FindDecal(id)) last = d;
        }
        return last;
    }
    // Takes things down against the order of SetUp. The animators go first, since they were given
    // plain pointers to the blueprint, the terrain and its decals. The effects instance is cleared
    // while the recorder it points to still exists.
    void TearDown() override
    {
        m_other.SetAnimator(nullptr);
        m_entity.SetAnimator(nullptr);
        m_visual.reset();
        ModelEffectsInterface::SetInstance(nullptr);
        EventFileDB::Destroy();
        if (m_ownsWarehouse) Inv::Warehouse::Shutdown();
        m_terrain.reset();
        TerrainMesh::ResetModuleValues();
        rendertest::RenderDeviceTest::TearDown();
    }
    // Neither the null check nor the type check is done here: the entity must have an animator,
    // and it must be a SimVisAnimator. Do not call this for m_other before MakeAnimator or after
    // its animator was removed.
    SimVisAnimator& Animator(Entity& entity) { return static_cast<SimVisAnimator&>(*entity.GetAnimator()); }
    // Looks the sink up at each call, so it follows the main entity's current animator even after
    // MakeAnimator has replaced it.
    SimVisAnimatorEventSink& Sink()
    {
        return static_cast<SimVisAnimatorEventSink&>(*Animator(m_entity).GetModelInstance().GetEventSink());
    }
    // Fires one event with these parameters at the main entity's sink. The rows below use mode 2
    // for an entity on screen, 1 for a hidden one and 0 for one not drawn; forced lets an effect
    // start although hidden. The mode stays set on the sink afterwards. Pass null callbacks when
    // the controls of the started effects do not matter.
    void Fire(const EntitySinkParams& params, int32_t mode, bool forced, CallbackList* callbacks)
    {
        Sink().SetEventMode(mode);
        WithTrigger(params, [&](EventTrigger& trigger) { Sink().OnEventAt(trigger, callbacks, forced); });
    }
    // Sends the event by name through OnEvent as "loading" rather than at a moment of a motion,
    // which asks for precaching instead of a start.
    void Precache(const EntitySinkParams& params)
    {
        WithTrigger(params, [&](EventTrigger& trigger) { Sink().OnEvent(trigger, "loading"); });
    }
    // Wraps the parameters in a new event and trigger and hands the trigger to deliver. Both die
    // when this returns, so whatever deliver starts has to manage without them afterwards. The
    // trigger is bound to the main entity's sink, also in tests where the effect ends up at the
    // other entity.
    template <typename Deliver>
    void WithTrigger(const EntitySinkParams& params, Deliver deliver)
    {
        auto data = std::make_unique<ra::EventData>();
        data->SetName("EntitySinkEvent");
        for (const auto& [name, value] : params) data->AddParam(name, value);
        Inv::Resource event(std::move(data));
        EventTrigger trigger;
        trigger.Init(&Sink(), &event);
        deliver(trigger);
    }

    EntitySinkEffects effects;
    decaltest::DataFolder m_folder{"entitysink"};
    std::unique_ptr<Terrain> m_terrain;
    Entity m_entity{5, nullptr};
    Entity m_other{6, nullptr};
    std::unique_ptr<AnimatorBlueprint> m_visual;
    bool m_ownsWarehouse = false;
};

// The point (1, 0, 0) is local to the entity, which stands unrotated at (10, 0, 20), so it comes
// out at x 11 and z 20.
TEST_F(EntitySinkTest, TheAnimatorInstallsTheEntitySink)
{
    EXPECT_EQ(Sink().GetEntity(), &m_entity);
    EXPECT_EQ(Sink().GetAnimator(), &Animator(m_entity));
    Math::Vector3f p{1, 0, 0};
    Sink().TransformToWorld(p);
    EXPECT_FLOAT_EQ(p.x, 11.0f);
    EXPECT_FLOAT_EQ(p.z, 20.0f);
}

TEST_F(EntitySinkTest, EffectKindsStartWhatTheyNameInTheModesThatRunThem)
{
    // "controls" is the number of entries the event adds to the callback list, that is, the
    // effects its motion can still stop later. A plain footfall adds none and runs on by itself.
    struct Row {
        const char* what;
        EntitySinkParams params;
        int32_t mode;
        bool forced;
        std::vector<std::string> created;
        size_t controls;
    };
    const std::vector<Row> rows = {
        {"footfall on screen", {{"footfall_fx", "dust"}}, 2, false, {"dust"}, 0},
        {"footfall kept by the motion",
         {{"footfall_fx", "dust"}, {"footfall_fx_motion_orphan", "1"}},
         2,
         false,
         {"dust"},
         1},
        {"footfall hidden", {{"footfall_fx", "dust"}}, 1, false, {}, 0},
        {"footfall hidden but forced", {{"footfall_fx", "dust"}}, 1, true, {"dust"}, 0},
        {"weather", {{"fx_weather", "rain"}}, 2, false, {"rain"}, 1},
        {"weather not drawn", {{"fx_weather", "rain"}}, 0, false, {}, 0},
        {"model effect too", {{"fx", "spark"}, {"footfall_fx", "dust"}}, 2, false, {"dust", "spark"}, 1},
    };
    // The row with both kinds names "fx" first but expects "dust" before "spark": the footfall
    // starts ahead of the model effect whatever the order of the parameters. Its one control
    // belongs to the model effect.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The recorder lives as long as the whole test and the full list is compared, so the
        // previous row's effects have to go first.
        effects.created.clear();
        CallbackList callbacks;
        Fire(row.params, row.mode, row.forced, &callbacks);
        EXPECT_EQ(effects.created, row.created);
        EXPECT_EQ(callbacks.GetCount(), row.controls);
    }
}

// Effects and sounds that follow the entity show while it is on screen
// (its events on), also during the frame in which it is not drawn yet.
TEST_F(EntitySinkTest, FollowingEffectsAndSoundsShowWhileTheEntityIsOnScreen)
{
    // Both followers are made once, before the events are switched, and are then asked in each
    // state. The answer must therefore come from the animator at the time of the call and not from
    // the moment they were created.
    SimVisAnimator& animator = Animator(m_entity);
    const std::unique_ptr<RenderModelFXUpdate> effect = Sink().CreateFXUpdate(nullptr);
    const std::unique_ptr<RenderModelSoundUpdate> sound = Sink().CreateSoundUpdate();
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        animator.SetEventsActive(on);
        EXPECT_EQ(effect->IsVisible(), on);
        EXPECT_EQ(sound->IsAudible(), on);
    }
}

// A followed footfall names itself in its marker warnings.
TEST_F(EntitySinkTest, AFollowedFootfallWarnsOfItsMissingMarkerAsAFootfall)
{
    // Has to exist before the event fires, because it catches only what is reported during its
    // lifetime.
    db::CaptureSink capture;
    Fire({{"footfall_fx", "dust"}, {"footfall_fx_motion_align", "marker"}, {"marker", "tail"}}, 2, false, nullptr);
    bool named = false;
    // The match with rfind at position 0 asks for a text that begins this way; the event name that
    // follows the quote is left open.
    for (const std::string& text : capture.Texts())
        named =
            named ||
            text.rfind("EVENTS -- 'art/ebps/sinktest:' Missing footfall marker 'tail' referenced in event '", 0) == 0;
    EXPECT_TRUE(named);
}

TEST_F(EntitySinkTest, AFixedFootfallStandsUnderItsMarkerJustAboveTheWater)
{
    // The marker gives only the place on the map: 10 + 1 = 11 and 20 + 3 = 23. Its height of 2 is
    // dropped, and the effect stands 0.01 above the higher of ground (0) and water (4), which is
    // 4.01.
    Fire({{"footfall_fx", "dust"}, {"marker", "hand"}}, 2, false, nullptr);
    const Math::Vector3f at = effects.last.GetTranslation();
    EXPECT_FLOAT_EQ(at.x, 11.0f);
    EXPECT_FLOAT_EQ(at.z, 23.0f);
    EXPECT_FLOAT_EQ(at.y, 4.01f);
}

TEST_F(EntitySinkTest, DecalsLieUnderTheEntityWithTheirSizeLifetimeAndOwner)
{
    // What a decal should look like after the event. A hold of -1 means no timed end,
    // fixedRotation says that the event gave the angle itself, and attached means that the
    // animator keeps the decal's id in slot 1.
    struct Row {
        const char* what;
        EntitySinkParams params;
        int32_t mode;
        float x, z;
        float size;
        float hold;
        float delay;
        bool fixedRotation;
        bool attached;
    };
    // The rows also fix the limits: a size of 0.0005 is raised to 0.001, which is the default as
    // well, and a delay of -1 becomes 0. A decal is attached when it has no lifetime or the
    // lifetime "parent"; a number of seconds or "persistent", in either case of letters, leaves it
    // unattached.
    const std::vector<Row> rows = {
        {"plain", {{"decal", "art/decals/scorch"}}, 2, 10, 20, 0.001f, -1, 0, false, true},
        {"too small",
         {{"decal", "art/decals/scorch"}, {"decal_texel_size", "0.0005"}},
         2,
         10,
         20,
         0.001f,
         -1,
         0,
         false,
         true},
        {"timed",
         {{"decal", "art/decals/scorch"}, {"decal_lifetime", "3"}, {"decal_texel_size", "0.5"}},
         2,
         10,
         20,
         0.5f,
         3,
         0,
         false,
         false},
        {"lives with the entity",
         {{"decal", "art/decals/scorch"}, {"decal_lifetime", "parent"}},
         2,
         10,
         20,
         0.001f,
         -1,
         0,
         false,
         true},
        {"persistent",
         {{"decal", "art/decals/scorch"}, {"decal_lifetime", "PERSISTENT"}},
         2,
         10,
         20,
         0.001f,
         -1,
         0,
         false,
         false},
        {"turned, under the marker, late",
         {{"decal", "art/decals/scorch"},
          {"decal_rotation", "90"},
          {"marker", "hand"},
          {"decal_start_delay", "2"},
          {"decal_lifetime", "1"}},
         2,
         11,
         23,
         0.001f,
         1,
         2,
         true,
         false},
        {"negative delay",
         {{"decal", "art/decals/scorch"}, {"decal_start_delay", "-1"}, {"decal_lifetime", "1"}},
         2,
         10,
         20,
         0.001f,
         1,
         0,
         false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new animator holds no decal id from the row before, which would otherwise confuse the
        // check of slot 1.
        MakeAnimator(m_entity);
        const uint32_t persistent = Decals().GetPersistentCount();
        Fire(row.params, row.mode, false, nullptr);
        const DynamicDecal* decal = LastDecal();
        ASSERT_NE(decal, nullptr);
        EXPECT_FLOAT_EQ(decal->x, row.x);
        EXPECT_FLOAT_EQ(decal->z, row.z);
        EXPECT_FLOAT_EQ(decal->fullScale, row.size);
        EXPECT_EQ(decal->fade.holdTime, row.hold);
        EXPECT_EQ(decal->fade.delay, row.delay);
        EXPECT_EQ(decal->ownerFlag, row.fixedRotation);
        // Compares both ways, so a decal that should stand alone fails the row if the animator has
        // taken its id.
        EXPECT_EQ(Animator(m_entity).GetDecalId(1) == decal->id, row.attached);
        // The row is recognised by its text, so renaming "persistent" in the table means changing
        // it here too.
        EXPECT_EQ(Decals().GetPersistentCount(), persistent + (std::string(row.what) == "persistent" ? 1u : 0u));
        // Frees the decal so that LastDecal finds the next row's one. The cast is needed only
        // because LastDecal hands out a const pointer.
        Decals().DestroyDecal(const_cast<DynamicDecal*>(decal));
    }
    // Hidden or not drawn: no decal.
    const size_t live = Decals().GetLiveCount();
    Fire({{"decal", "art/decals/scorch"}}, 1, false, nullptr);
    Fire({{"decal", "art/decals/scorch"}}, 0, false, nullptr);
    EXPECT_EQ(Decals().GetLiveCount(), live);
}

// One decal event fired again and again: each start reads what the event
// and the sink say at that moment, whether the event's parameters changed
// in between, a sink variable it names changed, or the animator's decals
// moved to another store.
TEST_F(EntitySinkTest, ADecalEventFiredAgainStartsWhatItSaysAtEachStart)
{
    // Unlike Fire, this keeps using the same event resource and makes only the trigger anew.
    // Anything the sink remembered about the event from an earlier start would show up here as an
    // outdated value.
    const auto fireKept = [this](Inv::Resource& event) {
        Sink().SetEventMode(2);
        EventTrigger trigger;
        trigger.Init(&Sink(), &event);
        Sink().OnEventAt(trigger, nullptr, false);
    };
    // Copies the two values out before it destroys the decal, since the pointer is of no use
    // afterwards. With no live decal it returns false and leaves size and hold as they were.
    const auto takeLast = [](DynamicDecals& store, float& size, float& hold) {
        DynamicDecal* last = nullptr;
        for (int32_t id = 0; id < 64; ++id) {
            if (DynamicDecal* d = store.FindDecal(id)) last = d;
        }
        if (last == nullptr) return false;
        size = last->fullScale;
        hold = last->fade.holdTime;
        store.DestroyDecal(last);
        return true;
    };
    auto owned = std::make_unique<ra::EventData>();
    // The reference is taken before the resource takes ownership. Moving the pointer does not move
    // the object, so the steps can go on changing the event through it.
    ra::EventData& data = *owned;
    data.SetName("EntitySinkKeptEvent");
    data.AddParam("decal", "art/decals/scorch");
    data.AddParam("decal_texel_size", "0.5");
    data.AddParam("decal_lifetime", "3");
    Inv::Resource event(std::move(owned));

    // Steps build on each other: each change is made to what the steps before have left, so they
    // cannot be reordered or taken out alone. The size 0.25 set in the third step, for instance,
    // still holds when the stores are switched.
    struct Step {
        const char* what;
        std::function<void()> change;
        float size, hold;
    };
    // A second store over the same terrain. It is local to this test, while the animator lives
    // until TearDown.
    DynamicDecals other(*m_terrain);
    DynamicDecals* store = &Decals();
    const std::vector<Step> steps = {
        {"first", [] {}, 0.5f, 3.0f},
        {"again", [] {}, 0.5f, 3.0f},
        {"size changed", [&] { data.SetParam("decal_texel_size", "0.25"); }, 0.25f, 3.0f},
        {"lifetime removed", [&] { data.RemoveParam("decal_lifetime"); }, 0.25f, -1.0f},
        {"lifetime added", [&] { data.AddParam("decal_lifetime", "7"); }, 0.25f, 7.0f},
        {"another store",
         [&] {
             store = &other;
             Animator(m_entity).SetDynamicDecals(&other);
         },
         0.25f, 7.0f},
        {"back to the first store",
         [&] {
             store = &Decals();
             Animator(m_entity).SetDynamicDecals(&Decals());
         },
         0.25f, 7.0f},
        {"size from a variable",
         [&] {
             // A value written as %name% is looked up in the sink's variables when the event
             // fires. The following step changes just the variable and leaves the event alone, and
             // the size must still go from 0.75 to 0.125.
             Sink().SetVariable(KeyFromName("scorchsize"), "0.75");
             data.SetParam("decal_texel_size", "%scorchsize%");
         },
         0.75f, 7.0f},
        {"the variable changed", [&] { Sink().SetVariable(KeyFromName("scorchsize"), "0.125"); }, 0.125f, 7.0f},
        {"copied from another event",
         [&] {
             // Copying replaces the whole set instead of merging: the source has no lifetime, so
             // the 7 seconds from before are gone and the hold is back at -1.
             ra::EventData source;
             source.AddParam("decal", "art/decals/scorch");
             source.AddParam("decal_texel_size", "0.0625");
             data.CopyParams(source);
         },
         0.0625f, -1.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        fireKept(event);
        // Reset for each step, so a value from the step before cannot pass for this one's.
        float size = 0.0f, hold = 0.0f;
        ASSERT_TRUE(takeLast(*store, size, hold));
        EXPECT_FLOAT_EQ(size, step.size);
        EXPECT_EQ(hold, step.hold);
    }
    // Another decal name: its own type, in whichever store the animator
    // uses.
    const auto typeOfLast = [](const DynamicDecals& in) {
        // Returns -1 when the store holds no decal. The loop above has emptied both stores, so
        // each holds just the one decal fired below.
        const DynamicDecal* last = nullptr;
        for (int32_t id = 0; id < 64; ++id) {
            if (const DynamicDecal* d = in.FindDecal(id)) last = d;
        }
        return last ? last->type : -1;
    };
    data.SetParam("decal", "art/decals/baddecal");
    // Types are compared only with numbers from the same store, since each store answers GetType
    // for itself. A type remembered from the other store would not have to fit.
    for (DynamicDecals* in : {&other, &Decals()}) {
        Animator(m_entity).SetDynamicDecals(in);
        fireKept(event);
        EXPECT_EQ(typeOfLast(*in), in->GetType("art/decals/baddecal"));
        EXPECT_NE(typeOfLast(*in), in->GetType("art/decals/scorch"));
    }
    // The second store dies with this test body, before TearDown removes the animator, so the
    // animator must not be left pointing at it.
    Animator(m_entity).SetDynamicDecals(&Decals());
}

// Plays a real motion on a model instance of its own, with a sink built by hand for the main
// entity, so the event is fired by the passing of time and not by Fire.
TEST_F(EntitySinkTest, EventsOfAMotionFireOncePerWindow)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName("entity sink walk");
    anim->SetDuration(1.0f);
    anim->SetFrameCount(30);
    Inv::Resource animHolder(std::move(anim));
    AnimListEntry entry(0, 0, 0);
    entry.SetAnim(&animHolder);
    auto data = std::make_unique<ra::EventData>();
    data->SetName("puff");
    data->AddParam("footfall_fx", "dust");
    Inv::Resource puff(std::move(data));
    Motion motion;
    motion.SetName(KeyFromName("walk"));
    motion.AddAnim(&entry);
    // The clip lasts 1 second, so 0.5 is the same moment whether it is read as seconds or as a
    // share of the length.
    motion.AddEvent(&puff, 0.5f);
    ActionSlot action;
    action.SetName(KeyFromName("walking"));
    action.AddMotion(&motion, ActionCondition_Always, nullptr);

    RenderModel model;
    model.SetName("entity sink walker");
    RenderModelInstance instance;
    // The instance takes ownership of the sink, and the sink in turn is told which instance it
    // serves, so the instance has to be declared first.
    instance.Init(model, std::make_unique<SimVisAnimatorEventSink>(&m_entity, &instance));
    instance.GetMotionController()->PushAction(&action);
    // Steps of 0.3 s: 0, 0.3, 0.6 (past 0.5), 0.9, 1.2 (wrapped to 0.2),
    // 1.5 (past 0.5 again), 1.8.
    const std::vector<size_t> expected = {0, 0, 1, 1, 1, 2, 2};
    // The expected numbers are running totals because the recorder is not cleared between frames.
    // Each frame does its steps in the order advance, pose events, notifications, and only then is
    // the count read.
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        instance.SetEventsEnabled(2);
        instance.UpdateMotions(i == 0 ? 0.0f : 0.3f);
        instance.UpdatePoseEvents();
        instance.FlushMotionNotifications();
        EXPECT_EQ(effects.created.size(), expected[i]);
    }
    instance.Clear();
}

TEST_F(EntitySinkTest, WeatherStopsAndPollsButIgnoresShowAndHide)
{
    CallbackList callbacks;
    Fire({{"fx_weather", "rain"}}, 2, false, &callbacks);
    // The removal code tells the entries why they are asked to go. Weather refuses a hide, so both
    // its entry and its effect survive this call, while the stop below ends them together.
    callbacks.Remove(CallbackList::Code_Hide);
    EXPECT_EQ(callbacks.GetCount(), 1u);
    EXPECT_EQ(effects.destroyed, 0);
    callbacks.Remove(CallbackList::Code_Stop);
    EXPECT_EQ(callbacks.GetCount(), 0u);
    EXPECT_EQ(effects.destroyed, 1);
}

TEST_F(EntitySinkTest, FadesStartOnTheAnimatorAndTheFadeOutComesLast)
{
    // A duration of -1 in a row means that the event must leave the animator's own value alone,
    // not that the value is -1.
    struct Row {
        EntitySinkParams params;
        float fadeIn;
        float fadeOut;
        bool sinks;
    };
    // With both fades in one event the fade-in leaves no trace, as the fade-out is started after
    // it. A fade-out of "-1" starts nothing. This fixture creates no PersistentBodyManager, so the
    // last row sinks and fades instead of leaving a body.
    const std::vector<Row> rows = {
        {{{"entity_fade_out", "3"}}, -1.0f, 3.0f, false},
        {{{"entity_fade_in", "2"}}, 2.0f, -1.0f, false},
        {{{"entity_fade_in", "2"}, {"entity_fade_out", "3"}}, -1.0f, 3.0f, false},
        {{{"entity_fade_out", "-1"}}, -1.0f, -1.0f, false},
        {{{"entity_sink_into_ground", "4"}, {"entity_fade_out", "4"}}, -1.0f, 4.0f, true},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        MakeAnimator(m_entity);
        SimVisAnimator& animator = Animator(m_entity);
        // The values of a new animator are read before the event, to compare with where a row
        // expects no change.
        const float fadeIn = animator.GetFadeInDuration();
        const float fadeOut = animator.GetFadeOutDuration();
        Fire(rows[i].params, 2, false, nullptr);
        EXPECT_EQ(animator.GetFadeInDuration(), rows[i].fadeIn < 0.0f ? fadeIn : rows[i].fadeIn);
        EXPECT_EQ(animator.GetFadeOutDuration(), rows[i].fadeOut < 0.0f ? fadeOut : rows[i].fadeOut);
        // The cast of a null override gives null too, so having no override at all counts as not
        // sinking.
        EXPECT_EQ(dynamic_cast<TimedOffsetOverride*>(animator.GetTransformOverride()) != nullptr, rows[i].sinks);
    }
}

TEST_F(EntitySinkTest, AHiddenCarrierStillAttachesAndDetaches)
{
    MakeAnimator(m_other);
    // The link is made from the other entity's side, but the main entity's animator must know of
    // it too, because the events below are fired there.
    Animator(m_other).AttachToEntity(&m_entity);
    ASSERT_EQ(Animator(m_entity).GetLink(), &Animator(m_other));

    // The event belongs to the carrier, yet the override lands on the linked entity: that one is
    // moved so that the two markers meet.
    Fire({{"attach_our_marker", "hand"}, {"attach_to_target_marker", "foot"}}, 1, false, nullptr);
    EXPECT_NE(dynamic_cast<EntityMarkerOverride*>(Animator(m_other).GetTransformOverride()), nullptr);
    EXPECT_TRUE(Animator(m_other).GetLinkOverride());

    // After the detach the linked entity is held by a fixed transform and no longer follows the
    // carrier's marker.
    Fire({{"detach_from_target", "current_position"}}, 1, false, nullptr);
    EXPECT_NE(dynamic_cast<EntityForceTransformOverride*>(Animator(m_other).GetTransformOverride()), nullptr);
    EXPECT_FALSE(Animator(m_other).GetLinkOverride());

    // Not drawn at all: no attaching.
    Fire({{"attach_our_marker", "hand"}, {"attach_to_target_marker", "foot"}}, 0, false, nullptr);
    // The override left by the detach is still in place. Had the attach run in mode 0, a marker
    // override would have replaced it.
    EXPECT_NE(dynamic_cast<EntityForceTransformOverride*>(Animator(m_other).GetTransformOverride()), nullptr);
}

TEST_F(EntitySinkTest, PrecachingNamesTheFootfallAndWeatherTypesBesideTheModelEffect)
{
    Precache({{"footfall_fx", "dust"}, {"fx_weather", "rain"}, {"fx", "spark"}});
    // The whole list is compared, so the order of the requests is checked along with the names:
    // footfall, weather, model effect.
    EXPECT_EQ(effects.precached, (std::vector<std::string>{"dust", "rain", "spark"}));
}

} // namespace

namespace {

// A vehicle's recoil needs a marker of its model: without one it warns and
// pushes nothing; at the "barrel" marker it tips the next step's body. An
// impact without a target has no direction and pushes nothing, quietly.
TEST_F(EntitySinkTest, RecoilAndImpactReachTheVehiclePhysicsOrWarn)
{
    // Must be set before stepped makes an animator, as the vehicle physics is expected on an
    // animator made from a blueprint with this attribute.
    m_visual->GetAttributes().SetFloat("vehicle_physics", 1.0f);
    const struct {
        EntitySinkParams params;
        const char* warning; // null: none, the body is pushed
        bool target;         // a first target offset to the side
    } rows[] = {
        {{{"physics_recoil", "2"}}, "Recoil event for art/ebps/sinktest: Marker parameter missing", false},
        {{{"physics_recoil", "2"}, {"marker", "tail"}},
         "Recoil event for art/ebps/sinktest: Invalid Marker tail",
         false},
        {{{"physics_recoil", "2"}, {"marker", "barrel"}}, nullptr, false},
        {{{"physics_impact", "3"}}, nullptr, false},
        {{{"physics_impact", "3"}}, nullptr, true},
        // Strengths are read up to the first thing that is not a number;
        // one too large for a force pushes nothing.
        {{{"physics_recoil", "2 (strong)"}, {"marker", "barrel"}}, nullptr, false},
        {{{"physics_recoil", "1e999"}, {"marker", "barrel"}}, nullptr, false},
    };
    // Runs one case from scratch: new animator, optional target, optional event, then a single
    // step of 0.05 seconds. The event comes before the step because a push shows in the body only
    // once the physics has moved on. The null check is written out by hand since ASSERT cannot be
    // used in a lambda that returns a value.
    const auto stepped = [&](const EntitySinkParams* params, bool target) {
        MakeAnimator(m_entity);
        SimVisAnimator& animator = Animator(m_entity);
        VehiclePhysics* vehicle = animator.GetVehiclePhysics();
        EXPECT_NE(vehicle, nullptr);
        if (vehicle == nullptr) return Math::Matrix43f();
        if (target) animator.SetTargetOffset(animator.GetTargetIndex("shooter"), {4.0f, 0.0f, 0.0f});
        if (params) Fire(*params, 2, false, nullptr);
        const Math::Matrix43f entity = animator.GetCurrentTransform();
        vehicle->Update(entity, 0.05f);
        return vehicle->GetBodyTransform();
    };
    // The body after the same step without any event. The rows are measured against this and not
    // against an upright body, so whatever the step does by itself does not count as tipping.
    const Math::Matrix43f still = stepped(nullptr, false);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        db::CaptureSink capture;
        const Math::Matrix43f body = stepped(&rows[i].params, rows[i].target);
        // Compares the first two axes of the body only, so a body that merely shifts does not
        // count as tipped.
        const bool tipped = body.Row(0) != still.Row(0) || body.Row(1) != still.Row(1);
        if (rows[i].warning) {
            EXPECT_EQ(capture.Count(rows[i].warning), 1u);
            EXPECT_FALSE(tipped);
        } else {
            EXPECT_TRUE(capture.Texts().empty());
        }
        // This and the checks below go by the row's index, so a row inserted further up in the
        // table shifts all of them.
        if (i == 2) {
            EXPECT_TRUE(tipped) << "the recoil at the barrel";
        }
        if (i == 3) {
            EXPECT_FALSE(tipped) << "an impact from no direction";
        }
        if (i == 4) {
            EXPECT_TRUE(tipped) << "an impact from the first target's side";
        }
        if (i == 5) {
            // The text "2 (strong)" must give exactly the tilt of "2", so the case is run again
            // with row 2 and compared without tolerance.
            EXPECT_EQ(body.Row(1), stepped(&rows[2].params, false).Row(1)) << "as strong as \"2\"";
        }
        // 1e999 lies beyond the range of a float, and such a recoil leaves the body as it was,
        // without a warning.
        if (i == 6) {
            EXPECT_FALSE(tipped);
        }
    }
    m_visual->GetAttributes().Clear();
}

} // namespace

namespace {

// Bodies kept (level 1); the entity may keep its body and lies dead on the
// ground (its model has no size, so the ground under it is its height).
class EntitySinkBodyTest : public EntitySinkTest {
protected:
    // The body manager comes after the base fixture is complete, and TearDown removes it before
    // the base takes down the blueprint and terrain.
    void SetUp() override
    {
        EntitySinkTest::SetUp();
        ASSERT_TRUE(PersistentBodyManager::Create());
        Bodies().SetLevel(1);
    }
    void TearDown() override
    {
        PersistentBodyManager::Destroy();
        EntitySinkTest::TearDown();
    }
    PersistentBodyManager& Bodies() { return *PersistentBodyManager::Instance(); }
    // Gives the entity a new animator that may leave a body and pushes the action on top of the
    // default one; null pushes nothing. The returned reference is good only until the next
    // MakeAnimator or Dying.
    SimVisAnimator& Dying(const char* action)
    {
        MakeAnimator(m_entity);
        SimVisAnimator& animator = Animator(m_entity);
        animator.SetKeepBodyOnFadeOut(true);
        if (action) animator.PushAction(action);
        return animator;
    }
    // Both parameters are needed for a body: the sinking marks a corpse that is being cleared
    // away, and a fade-out alone leaves none.
    const EntitySinkParams kSinkAndFade = {{"entity_sink_into_ground", "4"}, {"entity_fade_out", "4"}};
};

TEST_F(EntitySinkBodyTest, AFadingEntityLyingDeadLeavesItsBodyInsteadOfSinking)
{
    struct Row {
        const char* what;
        const char* action; // pushed on the default one (null: none)
        EntitySinkParams params;
        bool body;
    };
    // The action name is matched without regard to case. A fade-in in the same event also prevents
    // the body, even with the sinking and the fade-out present.
    const std::vector<Row> rows = {
        {"dead", "Die", kSinkAndFade, true},
        {"dead, the rules' spelling", "die", kSinkAndFade, true},
        {"straight to its death pose", "straight_to_death_pose", kSinkAndFade, true},
        {"nothing playing", nullptr, kSinkAndFade, true},
        {"still playing another action", "walk", kSinkAndFade, false},
        {"only fading", "Die", {{"entity_fade_out", "4"}}, false},
        {"fading in too",
         "Die",
         {{"entity_sink_into_ground", "4"}, {"entity_fade_out", "4"}, {"entity_fade_in", "1"}},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bodies().Clear();
        SimVisAnimator& animator = Dying(row.action);
        Fire(row.params, 2, false, nullptr);
        EXPECT_EQ(Bodies().GetBodies().size(), row.body ? 1u : 0u);
        EXPECT_EQ(animator.HasLeftBody(), row.body);
        // The body takes the entity's place, so the entity itself turns invisible at once, and
        // neither the sinking nor the fade may start. Without a body the fade must run with its 4
        // seconds.
        if (row.body) {
            EXPECT_EQ(animator.GetOpacityA(), 0.0f);
            EXPECT_EQ(animator.GetTransformOverride(), nullptr) << "no sinking";
            EXPECT_EQ(animator.GetFadeOutDuration(), -1.0f) << "no fading";
        } else {
            EXPECT_EQ(animator.GetFadeOutDuration(), 4.0f);
        }
    }
}

TEST_F(EntitySinkBodyTest, EntitiesThatKeepNoBodySinkAndFadeAsAsked)
{
    struct Row {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything and get
        // all they change as arguments.
        void (*prepare)(Entity&, SimVisAnimator&, PersistentBodyManager&);
    };
    const Row rows[] = {
        {"bodies off", [](Entity&, SimVisAnimator&, PersistentBodyManager& bodies) { bodies.SetLevel(0); }},
        {"not to keep its body",
         [](Entity&, SimVisAnimator& animator, PersistentBodyManager&) { animator.SetKeepBodyOnFadeOut(false); }},
        {"the rules' bit 0x10", [](Entity& entity, SimVisAnimator&, PersistentBodyManager&) { entity.SetState(0x10); }},
        {"above the ground",
         [](Entity& entity, SimVisAnimator& animator, PersistentBodyManager&) {
             // The animator exists already at this point and has to be told of the move, or it
             // would still hold the entity's place on the ground.
             entity.SetPosition(10, 5, 20);
             animator.UpdateTransform();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Undoes what an earlier row changed in the manager and the entity; the animator is new
        // for each row anyway. The bodies need no clearing, as no row may leave one.
        Bodies().SetLevel(1);
        m_entity.SetState(0);
        m_entity.SetPosition(10, 0, 20);
        SimVisAnimator& animator = Dying("Die");
        // Runs after Dying because some rows change the animator that Dying has just made.
        row.prepare(m_entity, animator, Bodies());
        Fire(kSinkAndFade, 2, false, nullptr);
        EXPECT_TRUE(Bodies().GetBodies().empty());
        EXPECT_NE(dynamic_cast<TimedOffsetOverride*>(animator.GetTransformOverride()), nullptr);
        EXPECT_EQ(animator.GetFadeOutDuration(), 4.0f);
    }
    m_entity.SetState(0);
    m_entity.SetPosition(10, 0, 20);
}

// The dead lie on the ground: a body is left by an unselectable entity
// lower than 2, or by a selectable one whose box top has not sunk half its
// height below the ground.
TEST_F(EntitySinkBodyTest, HowTheDeadLieDecidesTheirBody)
{
    struct Row {
        const char* what;
        bool unselectable;
        float height; // the box stands on the entity's position
        float y;
        bool body;
    };
    // With a height of 3 the limit is 1.5 either way. In the pit the box reaches from -5 to -2, so
    // its top is deeper than -1.5 and no body is left. Standing 1.5 above the ground still counts
    // as lying there, 1.6 does not. An unselectable entity of height 3 fails because it is not
    // lower than 2.
    const Row rows[] = {
        {"small and unselectable", true, 1.0f, 0.0f, true}, {"tall and unselectable", true, 3.0f, 0.0f, false},
        {"tall and selectable", false, 3.0f, 0.0f, true},   {"lying in a pit", false, 3.0f, -5.0f, false},
        {"half a height up", false, 3.0f, 1.5f, true},      {"higher", false, 3.0f, 1.6f, false},
    };
    // This is the model shared by everything made from the blueprint, so the box set in the loop
    // has to be taken off again at the end.
    RenderModel& model = *m_visual->GetModel()->GetDataAs<RenderModel>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bodies().Clear();
        auto group = std::make_unique<MeshGroup>();
        BoundVolume bounds;
        // Centre and half extent are both half the height, so the box starts at the entity's
        // position and ends one full height above it.
        bounds.boxCentre[1] = 0.5f * row.height;
        bounds.boxExtents[0] = bounds.boxExtents[2] = 0.5f;
        bounds.boxExtents[1] = 0.5f * row.height;
        bounds.flags = BoundVolume::kHasVolume;
        group->SetBounds(bounds);
        model.SetMeshGroup(std::move(group));
        m_entity.SetPosition(10, row.y, 20);
        SimVisAnimator& animator = Dying("Die");
        animator.SetUnselectable(row.unselectable);
        Fire(kSinkAndFade, 2, false, nullptr);
        EXPECT_EQ(Bodies().GetBodies().size(), row.body ? 1u : 0u);
    }
    Bodies().Clear();
    MakeAnimator(m_entity);
    model.SetMeshGroup(nullptr);
    m_entity.SetPosition(10, 0, 20);
}

// A second fade, or the world's hand-over when the entity goes, leaves no
// second body and does not show the entity again beside the first; nor
// does a fade-in that was still running.
TEST_F(EntitySinkBodyTest, AnEntityLeavesOneBodyOnly)
{
    SimVisAnimator& animator = Dying("Die");
    // Gives the event a running fade-in to end. If it were left running, the frames below would
    // raise the opacity again.
    animator.FadeIn(2.0f);
    Fire(kSinkAndFade, 2, false, nullptr);
    Fire(kSinkAndFade, 2, false, nullptr);
    // Called directly, as at the entity's removal, after two events have already asked for a body.
    animator.LeaveBody();
    for (int frame = 0; frame < 2; ++frame) animator.FrameUpdate(0.5f, 8.0f, 0.5f, 0.0f, 0);
    EXPECT_EQ(Bodies().GetBodies().size(), 1u);
    EXPECT_EQ(animator.GetOpacityA(), 0.0f);
    EXPECT_EQ(animator.GetTransformOverride(), nullptr);
    EXPECT_EQ(animator.GetFadeOutDuration(), -1.0f);
}

// The other entity stands at (30, 0, 40) and is the source's target
// "enemy"; a position target "spot" is at (7, 0, 8).
class EntitySinkTargetTest : public EntitySinkTest {
protected:
    // The targets are stored in the source's animator, so a new animator for the source would lose
    // them. The events refer to them by name, and GetTargetIndex turns the name into the index
    // that the setters want.
    void SetUp() override
    {
        EntitySinkTest::SetUp();
        m_other.SetPosition(30, 0, 40);
        MakeAnimator(m_other);
        SimVisAnimator& source = Animator(m_entity);
        source.SetTargetEntity(source.GetTargetIndex("enemy"), &m_other);
        source.SetTargetPosition(source.GetTargetIndex("spot"), {7, 0, 8});
    }
};

TEST_F(EntitySinkTargetTest, ADecalUnderTheTargetLiesOnItsAnimatorWhileItLives)
{
    struct Row {
        const char* what;
        EntitySinkParams params;
        bool targetGone;
        float x, z;
        bool onTarget; // attached to the target's animator (else to none)
    };
    const EntitySinkParams enemy = {
        {"decal", "art/decals/scorch"}, {"decal_use_target", "1"}, {"fx_target_group_name", "enemy"}};
    // Adds the marker to a copy: "hand" at (1, 2, 3) moves the expected place from (30, 40) to
    // (31, 43).
    EntitySinkParams enemyHand = enemy;
    enemyHand.emplace_back("marker", "hand");
    const std::vector<Row> rows = {
        {"the target entity", enemy, false, 30, 40, true},
        {"the target's marker", enemyHand, false, 31, 43, true},
        {"a position target",
         {{"decal", "art/decals/scorch"}, {"decal_use_target", "1"}, {"fx_target_group_name", "spot"}},
         false,
         7,
         8,
         false},
        {"the target died", enemy, true, 30, 40, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The last row removes this animator, and each row needs one without a decal id. The
        // target is then set again so that the source knows the new animator.
        MakeAnimator(m_other);
        SimVisAnimator& source = Animator(m_entity);
        source.SetTargetEntity(source.GetTargetIndex("enemy"), &m_other);
        // The entity itself stays and only its animator goes. The decal must still land where the
        // target stood, but has no animator left to belong to.
        if (row.targetGone) m_other.SetAnimator(nullptr);
        Fire(row.params, 2, false, nullptr);
        const DynamicDecal* decal = LastDecal();
        ASSERT_NE(decal, nullptr);
        EXPECT_FLOAT_EQ(decal->x, row.x);
        EXPECT_FLOAT_EQ(decal->z, row.z);
        EXPECT_EQ(source.GetDecalId(1), -1) << "never on the source";
        // Animator() cannot be called for a target without one, so the owner is checked only while
        // it lives.
        if (!row.targetGone) {
            EXPECT_EQ(Animator(m_other).GetDecalId(1) == decal->id, row.onTarget);
        }
        Decals().DestroyDecal(const_cast<DynamicDecal*>(decal));
    }
}

// Both kinds of tracked effect, aimed at the target entity's own
// transform (or a marker of its model): they follow it while it moves, and
// once it is gone stay where it was last seen.
TEST_F(EntitySinkTargetTest, EffectsAimedAtTheTargetFollowItsAnimatorUntilItGoes)
{
    struct Row {
        const char* what;
        bool footfall;
        EntitySinkParams params;
        float x, z; // where it stands while the target lives
    };
    const std::vector<Row> rows = {
        {"effect", false, {{"fx_other", "target"}, {"fx_transform", "other_marker"}}, 35, 45},
        {"effect at the target's marker",
         false,
         {{"fx_other", "target"}, {"fx_other_marker", "hand"}, {"fx_transform", "other_marker"}},
         36,
         48},
        {"footfall", true, {{"footfall_fx_other", "target"}, {"footfall_fx_transform", "other_marker"}}, 35, 45},
    };
    const auto at = [&] { return effects.last.GetTranslation(); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_other.SetPosition(30, 0, 40);
        MakeAnimator(m_other);
        SimVisAnimator& source = Animator(m_entity);
        source.SetTargetEntity(source.GetTargetIndex("enemy"), &m_other);
        std::unique_ptr<EntityFXUpdate> update;
        // The footfall follower is made directly and the other one by the sink. The sink returns
        // it as the base type, so ownership is released and taken over again as EntityFXUpdate,
        // the type it must really have.
        if (row.footfall)
            update = std::make_unique<RenderModelFootFallFxUpdate>(&source, "enemy");
        else
            update.reset(static_cast<EntityFXUpdate*>(Sink().CreateFXUpdate("enemy").release()));
        // The trigger is gone once this returns, while the follower is updated several times
        // afterwards and has to keep what it needs from Init.
        WithTrigger(row.params, [&](EventTrigger& trigger) {
            update->Init(&source.GetModelInstance(), trigger, effects.CreateFX("spark", 0), Math::Matrix43f());
        });
        EXPECT_EQ(update->GetTargetInstance(), &Animator(m_other).GetModelInstance());
        // Moves the target after the follower was set up. The animator is refreshed before the
        // update so that the effect sees the new place: (35, 45), or (36, 48) at the "hand"
        // marker.
        m_other.SetPosition(35, 0, 45);
        Animator(m_other).UpdateTransform();
        ASSERT_TRUE(update->Update(Math::Matrix43f()));
        EXPECT_FLOAT_EQ(at().x, row.x);
        EXPECT_FLOAT_EQ(at().z, row.z);

        m_other.SetAnimator(nullptr);
        // Wipes the recorded transform, so the place checked below can only come from the update
        // that follows.
        effects.last = Math::Matrix43f();
        EXPECT_TRUE(update->Update(Math::Matrix43f())) << "the effect goes on";
        EXPECT_EQ(update->GetTargetAnimator(), nullptr);
        EXPECT_EQ(update->GetTargetInstance(), nullptr);
        // Without the animator there is no marker to look up, so the marker row also expects the
        // entity's own last place, 35 and 45, and not 36 and 48.
        EXPECT_FLOAT_EQ(at().x, 35.0f);
        EXPECT_FLOAT_EQ(at().z, 45.0f);
    }
}

} // namespace
