/*
 * Drives a weather emitter by hand and checks how many particles it makes, where they appear, how
 * its age runs and how its ghost offsets are kept. The fixture registers one type with its own
 * manager; a test changes that type through m_type, calls Start() and updates the returned object
 * directly, so the time steps are exact. Results are read back through the manager, as children of
 * the handle that Start() stored, so Start() must come before Particles() or Drops().
 */
#include "Cross/FX/FXWeather.h"

#include "Cross/FX/FXDynamics.h"
#include "Cross/FX/FXManager.h"
#include "Cross/FX/tests/FXTestStyle.h"
#include "math/CameraDesc.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A manager with the standard dynamics and one weather type "rain" whose
// particles are looping test objects; the emitter is driven by hand.
class FXWeatherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fxtest::Log().clear();
        FXRegisterStandardDynamics(m_manager);
        auto rain = std::make_shared<FXWeather::Type>();
        rain->SetManager(&m_manager);
        rain->SetName("rain");
        rain->BuildProperties();
        rain->randomizeRate = false;
        // Both ends of the curve are 10 and the randomness is off, so the rate is 10 a second at
        // any age and the counts can be worked out.
        rain->rate = {{0.0f, 10.0f}, {1.0f, 10.0f}};
        auto drop = std::make_unique<fxtest::TestType>();
        drop->SetManager(&m_manager);
        drop->SetName("rain>drop");
        drop->BuildProperties();
        drop->loop = true;
        rain->SetParticleType(std::move(drop));
        // Taken before the move, which leaves the local pointer empty; from then on the manager
        // keeps the type alive.
        m_type = rain.get();
        m_manager.AddType(std::move(rain));
    }
    void TearDown() override { fxtest::Log().clear(); }

    FXWeather::Obj* Start()
    {
        m_rain = m_manager.CreateFX("rain");
        return static_cast<FXWeather::Obj*>(m_manager.GetObject(m_rain));
    }
    size_t Particles() const
    {
        std::vector<FXHandle> children;
        m_manager.GetChildren(m_rain, children);
        return children.size();
    }
    std::vector<const FXManager::Object*> Drops() const
    {
        std::vector<FXHandle> children;
        m_manager.GetChildren(m_rain, children);
        std::vector<const FXManager::Object*> out;
        for (FXHandle h : children) out.push_back(m_manager.GetObject(h));
        return out;
    }

    FXManager m_manager{false, false};
    FXWeather::Type* m_type = nullptr;
    FXHandle m_rain;
};

TEST_F(FXWeatherTest, PropertiesAndLifetime)
{
    FXPropertyInfo info;
    ASSERT_TRUE(m_type->GetPropertyInfo(21, info));
    EXPECT_EQ(info.name, "Wind_RandomizeSpeed");
    ASSERT_TRUE(m_type->GetPropertyInfo(15, info));
    EXPECT_EQ(info.name, "Particle_Fx");
    EXPECT_EQ(m_type->GetPropertyCount(), 26u);
    EXPECT_EQ(m_type->GetStyle(), 6);
    EXPECT_EQ(m_type->GetLifetime(), 5.0f);
    m_type->loop = true;
    EXPECT_EQ(m_type->GetLifetime(), std::numeric_limits<float>::max());
    FXValue value;
    value.SetInt(40);
    // 40 is the largest count accepted. 41 is refused and not clamped, so the earlier value stays.
    EXPECT_TRUE(m_type->SetProperty("Particle_Ghosts", value));
    value.SetInt(41);
    EXPECT_FALSE(m_type->SetProperty("Particle_Ghosts", value));
    EXPECT_EQ(m_type->ghosts, 40);
    FXManager::SubEffectList list;
    m_type->ListSubEffects(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].type, m_type->GetParticleType());
}

TEST_F(FXWeatherTest, EmissionCarriesItsRemainder)
{
    FXWeather::Obj* rain = Start();
    ASSERT_NE(rain, nullptr);
    // At 10 a second a step of 0.25 earns 2.5 particles: 2 are made and 0.5 is kept, then the next
    // step has 3.0 and makes 3, which gives totals of 2, 5, 7 and 10.
    const size_t expected[] = {2, 5, 7, 10};
    for (size_t step = 0; step < std::size(expected); ++step) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(rain->Update(0.25f));
        EXPECT_EQ(Particles(), expected[step]);
    }
    // Far more than an update may make: the surplus is dropped.
    m_type->rate = {{0.0f, 10000.0f}, {1.0f, 10000.0f}};
    // The rate asks for 10000 * 0.5 = 5000 particles, of which 256 are made on top of the 10.
    rain->Update(0.5f);
    EXPECT_EQ(Particles(), 10u + size_t(256));
}

TEST_F(FXWeatherTest, ALoopThatWrapsEmitsNothingThatStep)
{
    m_type->loop = true;
    FXWeather::Obj* rain = Start();
    EXPECT_FALSE(rain->Update(4.0f));
    const size_t before = Particles();
    EXPECT_EQ(before, 40u);
    // Age 4 plus 2 passes the duration of 5 and wraps to 1. At 10 a second this step would have
    // earned 20 particles, yet none is made.
    EXPECT_FALSE(rain->Update(2.0f));
    EXPECT_FLOAT_EQ(rain->GetAge(), 1.0f);
    EXPECT_EQ(Particles(), before);
    // A stopped weather ends at its next update, looping or not.
    m_manager.Stop(m_rain);
    EXPECT_TRUE(rain->Update(0.1f));
}

TEST_F(FXWeatherTest, AZeroDurationStaysFinite)
{
    m_type->duration = 0.0f;
    FXWeather::Obj* rain = Start();
    EXPECT_TRUE(rain->Update(0.1f));
    m_type->loop = true;
    FXHandle looping = m_manager.CreateFX("rain");
    auto* again = static_cast<FXWeather::Obj*>(m_manager.GetObject(looping));
    EXPECT_FALSE(again->Update(0.1f));
    // An age wrapped by a duration of 0 would not be a number; it must simply advance.
    EXPECT_EQ(again->GetAge(), 0.1f);
}

TEST_F(FXWeatherTest, ParticlesFillABoxAroundTheCamera)
{
    m_type->speed = {{0.0f, 1000.0f}, {1.0f, 1000.0f}};
    m_type->randomizeSpeed = false;
    FXWeather::Obj* rain = Start();
    Math::Matrix43f created;
    created.SetTranslation({100.0f, 0.0f, 0.0f});
    m_manager.SetTransform(m_rain, created);
    rain->Update(0.5f); // the creation transform: around -T
    for (const FXManager::Object* drop : Drops()) {
        const Math::Vector3f p = drop->GetTransform().GetTranslation();
        // The tolerances are half of a box 25 wide and deep and 10 high.
        EXPECT_NEAR(p.x, -100.0f, 12.5f);
        EXPECT_NEAR(p.y, 0.0f, 5.0f);
        EXPECT_NEAR(p.z, 0.0f, 12.5f);
    }
    // From the second update on: around the camera the last pass saw.
    CameraDesc camera;
    camera.view.SetTranslation({0.0f, -50.0f, 0.0f}); // the eye at (0, 50, 0)
    m_type->EndRender(camera, nullptr, 0.0f, 0.0f);
    // New children come last in the list, so the drops from this index on belong to the second
    // update alone.
    const size_t before = Particles();
    rain->Update(0.5f);
    const auto drops = Drops();
    ASSERT_GT(drops.size(), before);
    for (size_t i = before; i < drops.size(); ++i) {
        const Math::Vector3f p = drops[i]->GetTransform().GetTranslation();
        EXPECT_NEAR(p.x, 0.0f, 12.5f);
        EXPECT_NEAR(p.y, 50.0f, 5.0f);
        EXPECT_NEAR(p.z, 0.0f, 12.5f);
    }
    // Speed 1000 is cut to 200.
    const auto* dynamics = dynamic_cast<const FXWeatherDynamics*>(m_manager.GetDynamics(FXDyn_Weather));
    ASSERT_NE(dynamics, nullptr);
    EXPECT_NEAR(dynamics->GetVelocity().Length(), 200.0f, 1e-2f);
}

TEST_F(FXWeatherTest, GhostOffsetsStayInTheirBox)
{
    // The 30 bounds x and z to half of it on either side, while y runs upward from 0 only.
    m_type->RebuildGhostOffsets(3, 30.0f, 10.0f);
    ASSERT_EQ(m_type->GetGhostOffsets().size(), 3u);
    for (const Math::Vector3f& g : m_type->GetGhostOffsets()) {
        EXPECT_GE(g.x, -15.0f);
        EXPECT_LE(g.x, 15.0f);
        EXPECT_GE(g.y, 0.0f);
        EXPECT_LE(g.y, 15.0f);
        EXPECT_GE(g.z, -15.0f);
        EXPECT_LE(g.z, 15.0f);
    }
    // A changed count is taken up at the next update.
    m_type->ghosts = 5;
    Start()->Update(0.1f);
    EXPECT_EQ(m_type->GetGhostOffsets().size(), 5u);
}

} // namespace
