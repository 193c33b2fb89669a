// The model event sink: precaching, effects placed at markers and moved
// with their updaters, callbacks that show, hide, stop and prune them,
// sounds with their percentage and looping rules, camera shakes, and the
// event mode.
#include "Cross/RenderAnim/RenderModelEventSink.h"

#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Engine/Sound/tests/QuietSoundManager.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using SinkParams = std::vector<std::pair<const char*, const char*>>;

// Builds an event resource from name and value pairs. The resource takes over the EventData, and
// the caller owns the resource. Triggers get only its raw pointer, so the caller keeps the
// unique_ptr alive across the sink call.
std::unique_ptr<Inv::Resource> MakeSinkEvent(const SinkParams& params)
{
    auto data = std::make_unique<ra::EventData>();
    data->SetName("SinkTestEvent");
    for (const auto& [name, value] : params) data->AddParam(name, value);
    return std::make_unique<Inv::Resource>(std::move(data));
}

// Records what the sink asks of the effects; effects die when told.
class RecordingEffects final : public ModelEffectsInterface {
public:
    // Records the request before it may fail, so a test can see that an effect was asked for even
    // when the handle that comes back is a default one. Slots count up from 1, because next is
    // raised before it is used.
    ModelFXHandle CreateFX(const char* typeName, int32_t argument) override
    {
        created.emplace_back(typeName);
        lastArgument = argument;
        if (failCreate) return {};
        ModelFXHandle h;
        h.slot = ++next;
        h.tagSerial = 222;
        return h;
    }
    void PrecacheType(const char* typeName, const char*) override { precached.emplace_back(typeName); }
    // One flag stands for every handle: after DestroyFX, or once a test sets dead, all effects
    // count as dead. CreateFX does not reset the flag, so effects created later are dead as well.
    bool IsDead(ModelFXHandle handle) override { return handle.IsNull() || dead; }
    void SetTransform(ModelFXHandle, const Math::Matrix43f& transform) override
    {
        ++moves;
        lastTransform = transform;
    }
    void SetVisible(ModelFXHandle, bool v) override { visible = v; }
    void SetLength(ModelFXHandle, float length) override { lastLength = length; }
    void SetScale(ModelFXHandle, float scale) override { lastScale = scale; }
    void SetVelocity(ModelFXHandle, const Math::Vector3f&) override {}
    void DestroyFX(ModelFXHandle) override
    {
        ++destroyed;
        dead = true;
    }

    std::vector<std::string> created, precached;
    int32_t lastArgument = 0;
    uint32_t next = 0;
    bool failCreate = false;
    bool dead = false;
    bool visible = true;
    int moves = 0;
    int destroyed = 0;
    float lastLength = -1.0f;
    float lastScale = -1.0f;
    Math::Matrix43f lastTransform;
};

// Keeps each shake as duration, intensity, radius and falloff, in that order; the vector argument
// is dropped.
class RecordingShake final : public ModelCameraShakeInterface {
public:
    void AddShake(float duration, const Math::Vector3f&, float intensity, float radius, float falloff) override
    {
        shakes.push_back({duration, intensity, radius, falloff});
    }
    std::vector<std::vector<float>> shakes;
};

// Keeps the positions from Play3D and from SetChannelPosition in one list. Its size is the number
// of plays only as long as no channel has been moved.
class RecordingSounds final : public QuietSoundManager {
public:
    void PreloadSound(const char* name, const char*) override { preloaded.emplace_back(name); }
    se::SoundPatchRef GetSoundPatch(const char* name) override
    {
        // The looping flag is read when the patch is asked for, so a test sets looping before it
        // fires the event.
        se::SoundPatch* patch = new se::SoundPatch(name, 1.0f, true, looping);
        se::SoundPatchRef ref(patch);
        patch->Release(); // the ref keeps the only reference
        return ref;
    }
    se::ChannelHandle Play3D(const se::SoundPatchRef&, const se::Vector3f& at, se::ChannelCallback) override
    {
        positions.push_back(at);
        // Taken from the size after the push, so the first handle is 1 and not 0.
        return se::ChannelHandle(static_cast<uint32_t>(positions.size()));
    }
    void StopChannel(se::ChannelHandle, float) override { ++stops; }
    void SetChannelPosition(se::ChannelHandle, const se::Vector3f& at) override { positions.push_back(at); }
    bool IsChannelDone(se::ChannelHandle) override { return done; }

    std::vector<std::string> preloaded;
    std::vector<se::Vector3f> positions;
    bool looping = false;
    bool done = false;
    int stops = 0;
};

Math::Matrix43f SinkTranslation(float x, float y, float z)
{
    return Math::Matrix43f::MakeTranslation({x, y, z});
}

// A model with markers "hand" (1, 2, 3) and "foot" (0, 0, 5), no bones.
class ModelEventSinkTest : public ::testing::Test {
protected:
    // The fakes become the global services before a test fires anything. The instance is
    // initialised only once both markers are in the model, and the sink is given the instance
    // last.
    void SetUp() override
    {
        ASSERT_TRUE(EventFileDB::Create());
        ModelEffectsInterface::SetInstance(&m_effects);
        ModelCameraShakeInterface::SetInstance(&m_shake);
        se::SoundManagerInterface::SetInstance(&m_sounds);
        // AnimRandom is shared by all tests. Setting the seed here makes its draws the same in
        // every run, whichever tests ran before.
        AnimRandom::SetSeed(AnimRandom::kStartSeed);
        m_model.ResizeMarkers(2);
        ModelMarker hand;
        hand.nameKey = KeyFromName("hand").value;
        hand.transform = SinkTranslation(1, 2, 3);
        m_model.SetMarker(0, hand);
        ModelMarker foot;
        foot.nameKey = KeyFromName("foot").value;
        foot.transform = SinkTranslation(0, 0, 5);
        m_model.SetMarker(1, foot);
        m_instance.Init(m_model);
        m_sink.SetInstance(&m_instance);
    }
    // Takes the fakes out again in reverse order. They are members of the fixture, which gtest
    // destroys after each test, so a service pointer left behind would dangle in the next one.
    void TearDown() override
    {
        se::SoundManagerInterface::SetInstance(nullptr);
        ModelCameraShakeInterface::SetInstance(nullptr);
        ModelEffectsInterface::SetInstance(nullptr);
        EventFileDB::Destroy();
    }
    // Fires one event through OnEventAt. The event resource lives only until Fire returns, while
    // the updaters and callbacks it left behind are run later by the tests, so those must not
    // depend on it. The default of forced gets the event past the event mode.
    void Fire(const SinkParams& params, CallbackList* callbacks, bool forced = true)
    {
        const std::unique_ptr<Inv::Resource> event = MakeSinkEvent(params);
        EventTrigger trigger;
        trigger.Init(&m_sink, event.get());
        m_sink.OnEventAt(trigger, callbacks, forced);
    }

    RecordingEffects m_effects;
    RecordingShake m_shake;
    RecordingSounds m_sounds;
    // Members are destroyed in reverse order: the sink goes first, then the instance it points to,
    // then the model the instance was initialised with. Keep this order when adding members.
    RenderModel m_model;
    RenderModelInstance m_instance;
    RenderModelEventSink m_sink;
};

// Only plain values may be precached. A value with %weapon% in it is left alone although the
// variable is set, and so is the effect of the event that carries a detail_level. Each list must
// therefore hold just the entry of the plain event.
TEST_F(ModelEventSinkTest, OnEventPrecachesOnlyStoredValues)
{
    m_sink.SetVariable(KeyFromName("weapon"), "sword");
    const std::unique_ptr<Inv::Resource> plain = MakeSinkEvent({{"fx", "spark"}, {"sound", "clang"}});
    const std::unique_ptr<Inv::Resource> varied = MakeSinkEvent({{"fx", "%weapon%_hit"}, {"sound", "%weapon%"}});
    const std::unique_ptr<Inv::Resource> detailed = MakeSinkEvent({{"fx", "big"}, {"detail_level", "3"}});
    for (Inv::Resource* event : {plain.get(), varied.get(), detailed.get()}) {
        EventTrigger trigger;
        trigger.Init(&m_sink, event);
        m_sink.OnEvent(trigger, "context");
    }
    EXPECT_EQ(m_effects.precached, std::vector<std::string>{"spark"});
    EXPECT_EQ(m_sounds.preloaded, std::vector<std::string>{"clang"});
}

// Follows one effect from creation to cleanup. The event adds one updater to the pose and one
// callback to the list. Hide and Show leave the callback in place; Stop destroys the effect and
// takes the callback out, but the updater stays until the next UpdateEvents finds the effect dead.
TEST_F(ModelEventSinkTest, EffectPlacedAtMarkerAndTiedToTheMotion)
{
    CallbackList callbacks;
    Fire({{"fx", "spark"}, {"marker", "hand"}, {"fx_scale", "2.5"}}, &callbacks);
    ASSERT_EQ(m_effects.created, std::vector<std::string>{"spark"});
    EXPECT_EQ(m_effects.lastArgument, 2);
    EXPECT_EQ(m_effects.lastScale, 2.5f);
    // The event has no fx_length, yet the fake starts at -1, so the sink has to set the length to
    // 1 itself.
    EXPECT_EQ(m_effects.lastLength, 1.0f);
    EXPECT_EQ(m_effects.lastTransform.GetTranslation(), (Math::Vector3f{1, 2, 3}));
    EXPECT_EQ(m_instance.GetPose()->GetEventUpdateCount(), 1u);
    ASSERT_EQ(callbacks.GetCount(), 1u);

    callbacks.Remove(CallbackList::Code_Hide);
    EXPECT_FALSE(m_effects.visible);
    callbacks.Remove(CallbackList::Code_Show);
    EXPECT_TRUE(m_effects.visible);
    EXPECT_EQ(callbacks.GetCount(), 1u);
    // The effect is still alive, so this update must keep the updater.
    m_instance.GetPose()->UpdateEvents();
    EXPECT_EQ(m_instance.GetPose()->GetEventUpdateCount(), 1u);

    callbacks.Remove(CallbackList::Code_Stop);
    EXPECT_EQ(m_effects.destroyed, 1);
    EXPECT_TRUE(callbacks.IsEmpty());
    // The dead effect's updater leaves at the next frame.
    m_instance.GetPose()->UpdateEvents();
    EXPECT_EQ(m_instance.GetPose()->GetEventUpdateCount(), 0u);
}

TEST_F(ModelEventSinkTest, OrphansAndMissingPieces)
{
    // Expected counts after one event: updaters in the pose, callbacks in the list, and effects
    // asked for. fx_orphan takes away the updater but keeps the callback, and fx_motion_orphan
    // does the reverse. An empty effect name, or a marker alone, asks for no effect at all.
    struct Case {
        SinkParams params;
        bool withList;
        size_t updates;
        size_t callbacks;
        size_t created;
    };
    const Case cases[] = {
        {{{"fx", "spark"}, {"fx_orphan", "yes"}}, true, 0, 1, 1},
        {{{"fx", "spark"}, {"fx_motion_orphan", "yes"}}, true, 1, 0, 1},
        // An event fired without a playing motion passes no list.
        {{{"fx", "spark"}}, false, 1, 0, 1},
        {{{"fx", ""}}, true, 0, 0, 0},
        {{{"marker", "hand"}}, true, 0, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        m_instance.Init(m_model); // a fresh pose without updaters
        RenderModelEventSink sink(&m_instance);
        const std::unique_ptr<Inv::Resource> event = MakeSinkEvent(c.params);
        EventTrigger trigger;
        trigger.Init(&sink, event.get());
        CallbackList callbacks;
        // The fake is shared by all rows, so its list is emptied before each event; the sink and
        // the callback list are new for each row.
        m_effects.created.clear();
        sink.OnEventAt(trigger, c.withList ? &callbacks : nullptr, true);
        EXPECT_EQ(m_effects.created.size(), c.created);
        EXPECT_EQ(m_instance.GetPose()->GetEventUpdateCount(), c.updates);
        EXPECT_EQ(callbacks.GetCount(), c.callbacks);
    }
}

// In mode 1 an event that is not forced does nothing, while a forced one still creates its effect;
// in mode 2 the unforced event works again. The list is not cleared in between, so its size goes
// 0, 1, 2.
TEST_F(ModelEventSinkTest, EventModeAndForcing)
{
    m_sink.SetEventMode(1);
    Fire({{"fx", "spark"}}, nullptr, false);
    EXPECT_TRUE(m_effects.created.empty());
    Fire({{"fx", "spark"}}, nullptr, true);
    EXPECT_EQ(m_effects.created.size(), 1u);
    m_sink.SetEventMode(2);
    Fire({{"fx", "spark"}}, nullptr, false);
    EXPECT_EQ(m_effects.created.size(), 2u);
}

TEST_F(ModelEventSinkTest, RandomSetAndMissingMarkers)
{
    // Only one random marker present: always that one.
    for (int i = 0; i < 4; ++i) {
        // Only random_marker_3 is given and no lower number, so the choice has to cope with gaps
        // in the numbering.
        Fire({{"fx", "spark"}, {"marker", "random_set"}, {"random_marker_3", "foot"}}, nullptr);
        EXPECT_EQ(m_effects.lastTransform.GetTranslation(), (Math::Vector3f{0, 0, 5}));
    }
    // A missing marker gives the identity and ignores the variance.
    Fire({{"fx", "spark"}, {"marker", "nowhere"}, {"marker_variance_y", "0.5"}}, nullptr);
    EXPECT_EQ(m_effects.lastTransform.GetTranslation(), (Math::Vector3f{0, 0, 0}));
    // The variance moves a found marker by at most its value.
    for (int i = 0; i < 8; ++i) {
        Fire({{"fx", "spark"}, {"marker", "hand"}, {"marker_variance_y", "0.5"}}, nullptr);
        const Math::Vector3f t = m_effects.lastTransform.GetTranslation();
        // Only y has a variance, so x and z must match the marker exactly. The marker's y is 2,
        // and a variance of 0.5 allows 1.5 to 2.5.
        EXPECT_EQ(t.x, 1.0f);
        EXPECT_GE(t.y, 1.5f);
        EXPECT_LE(t.y, 2.5f);
        EXPECT_EQ(t.z, 3.0f);
    }
}

// The effect sits halfway between the markers: (1, 2, 3) and (0, 0, 5) give (0.5, 1, 4). fx_other
// is written SELF here and self in the next test, and both must mean the model itself.
TEST_F(ModelEventSinkTest, BetweenTwoMarkersOfTheSelf)
{
    Fire({{"fx", "beam"},
          {"marker", "hand"},
          {"fx_other", "SELF"},
          {"fx_other_marker", "foot"},
          {"fx_transform", "between"},
          {"fx_length", "distance"}},
         nullptr);
    const Math::Vector3f t = m_effects.lastTransform.GetTranslation();
    EXPECT_FLOAT_EQ(t.x, 0.5f);
    EXPECT_FLOAT_EQ(t.y, 1.0f);
    EXPECT_FLOAT_EQ(t.z, 4.0f);
    // The second row points from the first marker to the second.
    const Math::Vector3f y = m_effects.lastTransform.Row(1);
    // "foot" minus "hand" is (-1, -2, 2), with a length of sqrt(1 + 4 + 4) = 3, so dividing by 3
    // gives the unit direction.
    const Math::Vector3f d = Math::Vector3f{-1, -2, 2} / 3.0f;
    EXPECT_NEAR(y.x, d.x, 1e-5f);
    EXPECT_NEAR(y.y, d.y, 1e-5f);
    EXPECT_NEAR(y.z, d.z, 1e-5f);
    // The markers are 3 apart and the expected length is 1.5: half that distance, which is also
    // how far the middle lies from either marker.
    EXPECT_NEAR(m_effects.lastLength, 1.5f, 1e-5f);
}

// Without mesh boxes to cut, the intersection modes end at the ray's end:
// the other marker for intersect_other, the own one for intersect_self.
TEST_F(ModelEventSinkTest, IntersectionsWithoutMeshesEndAtTheRaysEnd)
{
    struct Case {
        const char* mode;
        Math::Vector3f at;
    };
    // Both rows use the same two markers, so only the mode decides the result: (0, 0, 5) is "foot"
    // and (1, 2, 3) is "hand".
    const Case cases[] = {{"intersect_other", {0, 0, 5}}, {"intersect_self_away", {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Fire({{"fx", "beam"},
              {"marker", "hand"},
              {"fx_other", "self"},
              {"fx_other_marker", "foot"},
              {"fx_transform", c.mode}},
             nullptr);
        const Math::Vector3f t = m_effects.lastTransform.GetTranslation();
        EXPECT_NEAR(t.x, c.at.x, 1e-5f);
        EXPECT_NEAR(t.y, c.at.y, 1e-5f);
        EXPECT_NEAR(t.z, c.at.z, 1e-5f);
    }
}

TEST_F(ModelEventSinkTest, SoundPercentDecidesWhetherItPlays)
{
    struct Case {
        const char* percent;
        int minPlays;
        int maxPlays;
    };
    // The value is a share of 1: 0.25 of 40 fires is 10 on average, and the range 4 to 18 leaves
    // room for chance. Values of 1 and above must play each time, and so must text that is not a
    // number. With -1 at most one play is accepted.
    const Case cases[] = {{"1", 40, 40}, {"1.5", 40, 40}, {"0.25", 4, 18}, {"-1", 0, 1}, {"soft", 40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        // Play3D adds one position for each sound, so the size of the list after the 40 fires
        // serves as the number of plays.
        m_sounds.positions.clear();
        for (int i = 0; i < 40; ++i) Fire({{"sound", "clang"}, {"sound_percent", c.percent}}, nullptr);
        EXPECT_GE(static_cast<int>(m_sounds.positions.size()), c.minPlays);
        EXPECT_LE(static_cast<int>(m_sounds.positions.size()), c.maxPlays);
    }
}

TEST_F(ModelEventSinkTest, LoopingSoundFollowsItsBoneUntilDone)
{
    struct Case {
        bool looping;
        SinkParams extra;
        size_t updates;
        size_t callbacks;
    };
    // A looping sound gets an updater and a callback; sound_orphan takes away the updater but
    // leaves the callback. A sound that does not loop gets neither, unless sound_motion_cutoff
    // asks for the callback.
    const Case cases[] = {
        {true, {}, 1, 1},
        {true, {{"sound_orphan", "yes"}}, 0, 1},
        {false, {}, 0, 0},
        {false, {{"sound_motion_cutoff", "yes"}}, 0, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        RenderModelEventSink sink(&m_instance);
        m_sounds.looping = cases[i].looping;
        SinkParams params = {{"sound", "hum"}, {"marker", "hand"}};
        params.insert(params.end(), cases[i].extra.begin(), cases[i].extra.end());
        const std::unique_ptr<Inv::Resource> event = MakeSinkEvent(params);
        EventTrigger trigger;
        trigger.Init(&sink, event.get());
        CallbackList callbacks;
        sink.OnEventAt(trigger, &callbacks, true);
        EXPECT_EQ(m_instance.GetPose()->GetEventUpdateCount(), cases[i].updates);
        EXPECT_EQ(callbacks.GetCount(), cases[i].callbacks);
        // The first entry is the position given to Play3D, before any later move; the marker
        // "hand" has x = 1.
        EXPECT_EQ(m_sounds.positions.front().x, 1.0f);
        // From here the fake reports the channel as done. The next UpdateEvents must drop the
        // updater, and Code_IsAlive must then prune the callback without a Stop.
        m_sounds.done = true;
        m_instance.GetPose()->UpdateEvents();
        EXPECT_EQ(m_instance.GetPose()->GetEventUpdateCount(), 0u);
        callbacks.Remove(CallbackList::Code_IsAlive);
        EXPECT_TRUE(callbacks.IsEmpty());
        // All rows share one pose and one sound manager. The checks above leave the pose without
        // updaters; the fake is reset here so that the next sound starts out as still playing and
        // its position is again the first entry.
        m_sounds.done = false;
        m_sounds.positions.clear();
    }
}

TEST_F(ModelEventSinkTest, CameraShakeNeedsAllFourValues)
{
    Fire({{"cam_shake_duration", "1"},
          {"cam_shake_intensity", "2"},
          {"cam_shake_radius", "30"},
          {"cam_shake_falloff", "1.5"}},
         nullptr);
    ASSERT_EQ(m_shake.shakes.size(), 1u);
    EXPECT_EQ(m_shake.shakes[0], (std::vector<float>{1.0f, 2.0f, 30.0f, 1.5f}));
    // The same event without a falloff must add nothing, so the count stays at the 1 left by the
    // first event.
    Fire({{"cam_shake_duration", "1"}, {"cam_shake_intensity", "2"}, {"cam_shake_radius", "30"}}, nullptr);
    EXPECT_EQ(m_shake.shakes.size(), 1u);
}

// Two ways for an effect not to appear. First the service hands back a null handle, and then
// neither an updater nor a callback may be added for it. After that all three services are gone,
// and an event with an effect, a sound and a shake value must pass through without adding a
// callback.
TEST_F(ModelEventSinkTest, NoServicesNoNullHandleNoCrash)
{
    m_effects.failCreate = true;
    CallbackList callbacks;
    Fire({{"fx", "missing_type"}}, &callbacks);
    EXPECT_EQ(m_instance.GetPose()->GetEventUpdateCount(), 0u);
    EXPECT_TRUE(callbacks.IsEmpty());

    ModelEffectsInterface::SetInstance(nullptr);
    ModelCameraShakeInterface::SetInstance(nullptr);
    se::SoundManagerInterface::SetInstance(nullptr);
    Fire({{"fx", "spark"}, {"sound", "clang"}, {"cam_shake_duration", "1"}}, &callbacks);
    EXPECT_TRUE(callbacks.IsEmpty());
}

} // namespace
