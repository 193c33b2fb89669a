// The entity event sink: which handlers run in each event mode, what the
// footfall, weather and fade parameters start on the entity, and the
// attach and detach of a linked entity.
#include "simvis/SimVisAnimatorEventSink.h"

#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Cross/RenderAnim/ModelEventServices.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Util/Inventory.h"
#include "simvis/AnimatorTransformOverrides.h"
#include "simvis/SimVisAnimator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using EntitySinkParams = std::vector<std::pair<const char*, const char*>>;

class EntitySinkEffects final : public ModelEffectsInterface {
public:
    ModelFXHandle CreateFX(const char* typeName, int32_t) override
    {
        created.emplace_back(typeName);
        return ModelFXHandle{static_cast<uint32_t>(created.size()), 7};
    }
    void PrecacheType(const char* typeName, const char*) override { precached.emplace_back(typeName); }
    bool IsDead(ModelFXHandle handle) override { return handle.IsNull() || destroyed > 0; }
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

// A model with the markers "hand" (1, 2, 3) and "foot" (0, 0, 5).
class EntitySinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Inv::Warehouse::IsSetup()) {
            Inv::Warehouse::Setup();
            m_ownsWarehouse = true;
        }
        ASSERT_TRUE(EventFileDB::Create());
        ModelEffectsInterface::SetInstance(&effects);
        auto model = std::make_unique<RenderModel>();
        model->SetName("art/ebps/sinktest");
        model->GetActionList().AddNew().SetName(KeyFromName("Default"));
        model->ResizeMarkers(2);
        ModelMarker hand;
        hand.nameKey = KeyFromName("hand").value;
        hand.transform = Math::Matrix43f::MakeTranslation({1, 2, 3});
        model->SetMarker(0, hand);
        ModelMarker foot;
        foot.nameKey = KeyFromName("foot").value;
        foot.transform = Math::Matrix43f::MakeTranslation({0, 0, 5});
        model->SetMarker(1, foot);
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
        m_visual = AnimatorBlueprint::Create("Art/EBPs/sinktest");
        ASSERT_NE(m_visual, nullptr);
        m_entity.SetPosition(10, 0, 20);
        m_entity.SetAnimator(std::make_unique<SimVisAnimator>(m_entity, m_visual.get()));
    }
    void TearDown() override
    {
        m_other.SetAnimator(nullptr);
        m_entity.SetAnimator(nullptr);
        m_visual.reset();
        ModelEffectsInterface::SetInstance(nullptr);
        EventFileDB::Destroy();
        if (m_ownsWarehouse) Inv::Warehouse::Shutdown();
    }
    SimVisAnimator& Animator(Entity& entity) { return static_cast<SimVisAnimator&>(*entity.GetAnimator()); }
    SimVisAnimatorEventSink& Sink()
    {
        return static_cast<SimVisAnimatorEventSink&>(*Animator(m_entity).GetModelInstance().GetEventSink());
    }
    void Fire(const EntitySinkParams& params, int32_t mode, bool forced, CallbackList* callbacks)
    {
        auto data = std::make_unique<ra::EventData>();
        data->SetName("EntitySinkEvent");
        for (const auto& [name, value] : params) data->AddParam(name, value);
        Inv::Resource event(std::move(data));
        Sink().SetEventMode(mode);
        EventTrigger trigger;
        trigger.Init(&Sink(), &event);
        Sink().OnEventAt(trigger, callbacks, forced);
    }
    void Precache(const EntitySinkParams& params)
    {
        auto data = std::make_unique<ra::EventData>();
        data->SetName("EntitySinkEvent");
        for (const auto& [name, value] : params) data->AddParam(name, value);
        Inv::Resource event(std::move(data));
        EventTrigger trigger;
        trigger.Init(&Sink(), &event);
        Sink().OnEvent(trigger, "loading");
    }

    EntitySinkEffects effects;
    Entity m_entity{5, nullptr};
    Entity m_other{6, nullptr};
    std::unique_ptr<AnimatorBlueprint> m_visual;
    bool m_ownsWarehouse = false;
};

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
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        effects.created.clear();
        CallbackList callbacks;
        Fire(row.params, row.mode, row.forced, &callbacks);
        EXPECT_EQ(effects.created, row.created);
        EXPECT_EQ(callbacks.GetCount(), row.controls);
    }
}

TEST_F(EntitySinkTest, AFixedFootfallStandsUnderItsMarkerInTheWorld)
{
    Fire({{"footfall_fx", "dust"}, {"marker", "hand"}}, 2, false, nullptr);
    const Math::Vector3f at = effects.last.GetTranslation();
    EXPECT_FLOAT_EQ(at.x, 11.0f);
    EXPECT_FLOAT_EQ(at.z, 23.0f);
}

TEST_F(EntitySinkTest, WeatherStopsAndPollsButIgnoresShowAndHide)
{
    CallbackList callbacks;
    Fire({{"fx_weather", "rain"}}, 2, false, &callbacks);
    callbacks.Remove(CallbackList::Code_Hide);
    EXPECT_EQ(callbacks.GetCount(), 1u);
    EXPECT_EQ(effects.destroyed, 0);
    callbacks.Remove(CallbackList::Code_Stop);
    EXPECT_EQ(callbacks.GetCount(), 0u);
    EXPECT_EQ(effects.destroyed, 1);
}

TEST_F(EntitySinkTest, FadesStartOnTheAnimatorAndTheFadeOutComesLast)
{
    struct Row {
        EntitySinkParams params;
        float fadeIn;
        float fadeOut;
        bool sinks;
    };
    const std::vector<Row> rows = {
        {{{"entity_fade_out", "3"}}, -1.0f, 3.0f, false},
        {{{"entity_fade_in", "2"}}, 2.0f, -1.0f, false},
        {{{"entity_fade_in", "2"}, {"entity_fade_out", "3"}}, -1.0f, 3.0f, false},
        {{{"entity_fade_out", "-1"}}, -1.0f, -1.0f, false},
        {{{"entity_sink_into_ground", "4"}, {"entity_fade_out", "4"}}, -1.0f, 4.0f, true},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        m_entity.SetAnimator(std::make_unique<SimVisAnimator>(m_entity, m_visual.get()));
        SimVisAnimator& animator = Animator(m_entity);
        const float fadeIn = animator.GetFadeInDuration();
        const float fadeOut = animator.GetFadeOutDuration();
        Fire(rows[i].params, 2, false, nullptr);
        EXPECT_EQ(animator.GetFadeInDuration(), rows[i].fadeIn < 0.0f ? fadeIn : rows[i].fadeIn);
        EXPECT_EQ(animator.GetFadeOutDuration(), rows[i].fadeOut < 0.0f ? fadeOut : rows[i].fadeOut);
        EXPECT_EQ(dynamic_cast<TimedOffsetOverride*>(animator.GetTransformOverride()) != nullptr, rows[i].sinks);
    }
}

TEST_F(EntitySinkTest, AHiddenCarrierStillAttachesAndDetaches)
{
    m_other.SetAnimator(std::make_unique<SimVisAnimator>(m_other, m_visual.get()));
    Animator(m_other).AttachToEntity(&m_entity);
    ASSERT_EQ(Animator(m_entity).GetLink(), &Animator(m_other));

    Fire({{"attach_our_marker", "hand"}, {"attach_to_target_marker", "foot"}}, 1, false, nullptr);
    EXPECT_NE(dynamic_cast<EntityMarkerOverride*>(Animator(m_other).GetTransformOverride()), nullptr);
    EXPECT_TRUE(Animator(m_other).GetLinkOverride());

    Fire({{"detach_from_target", "current_position"}}, 1, false, nullptr);
    EXPECT_NE(dynamic_cast<EntityForceTransformOverride*>(Animator(m_other).GetTransformOverride()), nullptr);
    EXPECT_FALSE(Animator(m_other).GetLinkOverride());

    // Not drawn at all: no attaching.
    Fire({{"attach_our_marker", "hand"}, {"attach_to_target_marker", "foot"}}, 0, false, nullptr);
    EXPECT_NE(dynamic_cast<EntityForceTransformOverride*>(Animator(m_other).GetTransformOverride()), nullptr);
}

TEST_F(EntitySinkTest, PrecachingNamesTheFootfallAndWeatherTypesBesideTheModelEffect)
{
    Precache({{"footfall_fx", "dust"}, {"fx_weather", "rain"}, {"fx", "spark"}});
    EXPECT_EQ(effects.precached, (std::vector<std::string>{"dust", "rain", "spark"}));
}

} // namespace
