/*
 * Drives a spray step by step and counts the particles it leaves in a manager, so that each
 * expected number follows from rate times time. Each test sets fields on the one shared spray
 * type, starts an object of it and calls that object's Update directly rather than the manager's.
 * Particle positions, parents and counts are then read back through the manager's object list,
 * where the spray comes first. What a particle was launched with is read from the dynamics the
 * manager holds for that mode.
 */
#include "Cross/FX/FXSpray.h"

#include "Cross/FX/FXDynamics.h"
#include "Cross/FX/tests/FXTestStyle.h"
#include "math/Matrix43f.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

namespace {

using fxtest::Log;
using fxtest::TestType;
using Math::Vector3f;

// A manager with the standard dynamics and one spray type "spray" whose
// particles are looping test objects; the spray is driven by hand.
class FXSprayTest : public ::testing::Test {
protected:
    // The particle type loops so that no particle ends by its age, which makes the number of live
    // objects the number emitted. Manager and name are set before the properties are built, and
    // the raw pointer is taken before the type is moved into the manager's table, which then keeps
    // it alive.
    void SetUp() override
    {
        Log().clear();
        FXRegisterStandardDynamics(m_manager);
        auto spray = std::make_shared<FXSpray::Type>();
        spray->SetManager(&m_manager);
        spray->SetName("spray");
        spray->BuildProperties();
        auto particle = std::make_unique<TestType>();
        particle->SetManager(&m_manager);
        particle->SetName("spray>dot");
        particle->BuildProperties();
        particle->loop = true;
        spray->SetParticleType(std::move(particle));
        m_type = spray.get();
        m_manager.AddType(std::move(spray));
    }
    void TearDown() override { Log().clear(); }

    // The returned pointer is good only until the objects are destroyed, so each case of a table
    // calls Start again after DestroyAllObjects.
    FXSpray::Obj* Start()
    {
        m_spray = m_manager.CreateFX("spray");
        return static_cast<FXSpray::Obj*>(m_manager.GetObject(m_spray));
    }
    // Everything but the spray itself counts as a particle, so Start must have run and the spray
    // must be the only effect created by hand.
    size_t Particles() const { return m_manager.GetObjectCount() - 1; }
    // Object 0 is the spray, created first; particle 0 is therefore object 1.
    const FXManager::Object& Particle(size_t index) const
    {
        return *m_manager.GetObject(m_manager.GetObjectHandle(index + 1));
    }

    FXManager m_manager{false, false};
    FXSpray::Type* m_type = nullptr;
    FXHandle m_spray;
};

TEST_F(FXSprayTest, PropertiesInOrderAndLifetime)
{
    const char* names[] = {"Emitter_Duration",
                           "Emitter_Loop",
                           "Emitter_RandomStartTime",
                           "Emitter_ScaleSpeed",
                           "Emitter_Direction",
                           "Emitter_InheritVelocity",
                           "Emitter_Drag",
                           "Emitter_Ellipsoidal",
                           "Emitter_Surface",
                           "Emitter_Rate",
                           "Emitter_Rate_LOD%",
                           "Emitter_Deviation",
                           "Emitter_Volume",
                           "Emitter_Offset",
                           "Particle_Speed",
                           "Emitter_RotRate",
                           "Particle_Fx",
                           "Particle_Dynamics",
                           "Particle_Gravity",
                           "Gravwell_Strength",
                           "Particle_Scale",
                           "Minimum_Cull_Radius",
                           "Detail_From",
                           "Detail_To",
                           "Hollow_Kin",
                           "No_Rotate"};
    ASSERT_EQ(m_type->GetPropertyCount(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        FXPropertyInfo info;
        ASSERT_TRUE(m_type->GetPropertyInfo(i, info));
        EXPECT_EQ(info.name, names[i]);
    }
    EXPECT_EQ(m_type->GetStyle(), 0);
    EXPECT_FALSE(m_type->IsDrawn());
    // The lifetime is the duration, 5 s by default; a looping spray has no end and reports the
    // largest float instead.
    EXPECT_EQ(m_type->GetLifetime(), 5.0f);
    m_type->loop = true;
    EXPECT_EQ(m_type->GetLifetime(), FLT_MAX);
    FXManager::SubEffectList list;
    m_type->ListSubEffects(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].info.name, "Particle_Fx");
    // The list has to give the very type set as the particle type, not a copy.
    EXPECT_EQ(list[0].type, m_type->GetParticleType());
    // Out of its limits a value is refused.
    FXValue value;
    value.SetInt(12);
    EXPECT_FALSE(m_type->SetProperty("Particle_Dynamics", value));
    EXPECT_EQ(m_type->dynamics, 0);
}

TEST_F(FXSprayTest, EmissionOverTime)
{
    struct Case {
        const char* name;
        float duration;
        bool loop;
        FXTimeFloats rate;
        float step;
        int updates;
        size_t particles;
        bool finished;
    };
    // The first case doubles as a marker: its 124 is never compared exactly but selects the
    // tolerant check of 125 give or take 1. The slow rate adds 0.5 * 0.5 = 0.25 particle an
    // update, so three updates carry 0.75 and emit none, the fourth reaches 1 and the eighth 2. In
    // the capped case 10000 * 8 = 80000 would be due, and the spray is unfinished as 8 s is short
    // of its 30.
    const Case cases[] = {
        // 50 (1 - t) per second over 5 s: 125 in all, then finished.
        {"default rate", 5.0f, false, {{0, 50}, {1, 0}}, 0.125f, 40, 124, true},
        // 0.5 per second in steps of 0.5 s: one every fourth update.
        {"slow rate", 30.0f, false, {{0, 0.5f}, {1, 0.5f}}, 0.5f, 3, 0, false},
        {"slow rate, fourth", 30.0f, false, {{0, 0.5f}, {1, 0.5f}}, 0.5f, 4, 1, false},
        {"slow rate, eighth", 30.0f, false, {{0, 0.5f}, {1, 0.5f}}, 0.5f, 8, 2, false},
        // No duration: finished at once, nothing emitted.
        {"no duration", 0.0f, false, {{0, 100}, {1, 100}}, 0.5f, 1, 0, true},
        // No duration, looping: runs, emits nothing, never finishes.
        {"no duration looping", 0.0f, true, {{0, 100}, {1, 100}}, 0.5f, 10, 0, false},
        // A long step makes at most the cap at once.
        {"capped", 30.0f, false, {{0, 10000}, {1, 10000}}, 8.0f, 1, FXSpray::kMaxEmitPerUpdate, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Particles of the case before would be counted too, and the new spray would not be object
        // 0.
        m_manager.DestroyAllObjects();
        m_type->duration = c.duration;
        m_type->loop = c.loop;
        m_type->rate = c.rate;
        FXSpray::Obj* spray = Start();
        ASSERT_NE(spray, nullptr);
        bool finished = false;
        // Only the last update's answer is kept: 40 steps of 0.125 s reach the 5 s duration
        // exactly at the end.
        for (int i = 0; i < c.updates; ++i) finished = spray->Update(c.step);
        // Rounding may lose the last of 125 over 40 steps.
        if (c.particles == 124)
            EXPECT_NEAR(double(Particles()), 125.0, 1.0);
        else
            EXPECT_EQ(Particles(), c.particles);
        EXPECT_EQ(finished, c.finished);
        // With a duration of 0 the age has no finite fraction of it, so neither the age nor the
        // carried part of a particle may pick up an infinity or a NaN, which would spoil every
        // later update.
        EXPECT_TRUE(std::isfinite(spray->GetAge()));
        EXPECT_TRUE(std::isfinite(spray->GetEmissionRemainder()));
    }
}

TEST_F(FXSprayTest, LoopingWrapsItsAge)
{
    m_type->duration = 1.0f;
    m_type->loop = true;
    m_type->rate = {{0, 2}, {1, 2}};
    FXSpray::Obj* spray = Start();
    EXPECT_FALSE(spray->Update(0.2f));
    EXPECT_EQ(Particles(), 0u); // 0.4 carried
    // This step also passes the end of the loop, three times, but stops at 0.7, ahead of the 0.2
    // it began at, so the whole 3.5 s count: 7 + 0.4 makes 7 particles and carries 0.4 again.
    EXPECT_FALSE(spray->Update(3.5f));
    EXPECT_NEAR(spray->GetAge(), 0.7f, 1e-5f);
    EXPECT_EQ(Particles(), 7u); // 3.5 * 2 + 0.4
    spray->Update(0.2f);
    // The 0.2 s step has raised the carried part to 0.8. Were the next 0.3 s to count, they would
    // add 0.6 and release one particle, so an unchanged number shows that the wrapping step is
    // skipped.
    const size_t before = Particles();
    // Wrapping from 0.9 to 0.2: t1 < t0 and nothing is emitted.
    spray->Update(0.3f);
    EXPECT_NEAR(spray->GetAge(), 0.2f, 1e-5f);
    EXPECT_EQ(Particles(), before);
    // A stopped spray finishes at once.
    m_manager.Stop(m_spray);
    EXPECT_TRUE(spray->Update(0.1f));
}

// Up and down are world directions and ignore the turned emitter, while the normal follows the
// emitter's own second row, which the turn has laid along +x. With FXDyn_Surface the direction is
// not applied at all: the particles keep the emitter's basis although the case asks for down. A
// negative finalSpeed leaves out the velocity check.
TEST_F(FXSprayTest, DirectionSpeedAndVolume)
{
    struct Case {
        const char* name;
        int32_t direction;
        float speed;
        int32_t dynamics;
        bool ellipsoidal, surface;
        Vector3f up;      // the particles' second basis row
        float finalSpeed; // of the last particle's start velocity
    };
    // The emitter is turned on its side; volume 0 puts every particle at
    // the emitter in every volume mode.
    const Case cases[] = {
        {"down", 2, 10.0f, FXDyn_Forward, false, false, {0, -1, 0}, 10.0f},
        {"up", 1, 10.0f, FXDyn_Forward, true, false, {0, 1, 0}, 10.0f},
        {"normal", 0, 10.0f, FXDyn_Forward, false, true, {1, 0, 0}, 10.0f},
        {"capped speed", 2, 1000.0f, FXDyn_Forward, true, true, {0, -1, 0}, 600.0f},
        {"no dynamics", 2, 10.0f, FXDyn_Surface, false, false, {1, 0, 0}, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_manager.DestroyAllObjects();
        m_type->direction = c.direction;
        m_type->deviation = {{0, 0}, {1, 0}};
        m_type->speed = {{0, c.speed}, {1, c.speed}};
        m_type->rate = {{0, 20}, {1, 20}};
        m_type->dynamics = c.dynamics;
        m_type->ellipsoidal = c.ellipsoidal;
        m_type->surface = c.surface;
        FXSpray::Obj* spray = Start();
        Math::Matrix43f side = Math::Matrix43f::MakeRotationZ(-1.5707963f);
        side.SetTranslation({3.0f, 4.0f, 5.0f});
        m_manager.SetTransform(m_spray, side);
        // The emitter moved from the origin before its first update, yet all particles must be at
        // (3, 4, 5): spreading along the path needs a position from an earlier update. 20 a second
        // for 0.2 s makes the 4 particles.
        spray->Update(0.2f);
        ASSERT_EQ(Particles(), 4u);
        for (size_t i = 0; i < Particles(); ++i) {
            const Math::Matrix43f& at = Particle(i).GetTransform();
            EXPECT_NEAR((at.Row(1) - c.up).Length(), 0.0f, 1e-4f);
            EXPECT_NEAR((at.GetTranslation() - Vector3f(3, 4, 5)).Length(), 0.0f, 1e-4f);
            EXPECT_EQ(Particle(i).GetParentHandle(), m_spray);
        }
        if (c.finalSpeed > 0.0f) {
            // The manager's dynamics object for this mode is reused for each particle, so after
            // the update it still holds the last one's start velocity. A speed of 1000 shows up
            // here as 600.
            const auto* prototype = dynamic_cast<const FXDynamicsNewton*>(m_manager.GetDynamics(c.dynamics));
            ASSERT_NE(prototype, nullptr);
            EXPECT_NEAR(prototype->GetVelocity().Length(), c.finalSpeed, 1e-3f);
            EXPECT_EQ(prototype->GetGravityScale(), 0.0f); // restored
        }
    }
}

TEST_F(FXSprayTest, ParticleGravityIsRestoredAndGravwellStrengthFollowsTheCurve)
{
    m_type->dynamics = FXDyn_GravDie;
    m_type->particleGravity = 2.0f;
    m_type->gravwellStrength = {{0, 0}, {1, 10}};
    m_type->rate = {{0, 10}, {1, 10}};
    FXSpray::Obj* spray = Start();
    EXPECT_EQ(spray->GetGravwellStrength(), 0.0f);
    // One second of the default 5 s duration is a fraction of 0.2, where the curve from 0 to 10
    // gives 2.
    spray->Update(1.0f);
    EXPECT_NEAR(spray->GetGravwellStrength(), 2.0f, 1e-5f);
    EXPECT_EQ(Particles(), 10u);
    const auto* prototype = dynamic_cast<const FXDynamicsNewton*>(m_manager.GetDynamics(FXDyn_GravDie));
    // The type's gravity of 2 may apply only while the particles are made. The dynamics object is
    // shared through the manager, so a scale left at 2 would reach other effects using the same
    // mode.
    EXPECT_EQ(prototype->GetGravityScale(), 1.0f);
}

TEST_F(FXSprayTest, ParticlesSpreadAlongTheEmittersPath)
{
    m_type->rate = {{0, 40}, {1, 40}};
    m_type->dynamics = FXDyn_Surface;
    FXSpray::Obj* spray = Start();
    spray->Update(0.0f); // the first position: the origin
    m_manager.SetTransform(m_spray, Math::Matrix43f::MakeTranslation({4.0f, 0.0f, 0.0f}));
    // 40 a second for 0.1 s makes 4 particles over a path of 4 units, placed at 0, 1, 2 and 3: the
    // spacing starts at the old position and stops one short of the new.
    spray->Update(0.1f);
    ASSERT_EQ(Particles(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Particle(i).GetTransform().GetTranslation().x, float(i), 1e-5f);
    }
}

} // namespace
