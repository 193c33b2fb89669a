/*
 * Checks a light effect from its property list to the light it drives in the light manager. The
 * fixture sets up the global LightManager and one shared effect type. After the property test,
 * each test adjusts that type, builds an FXLight::Obj from it, steps it with Update and compares
 * the results, mostly through the key from GetLight. The manager must exist before the object is
 * built, or the object gets no light.
 */
#include "Cross/FX/FXLight.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Light effects over a light manager of the test's own.
class FXLightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LightManager::Create(4);
        // A fatal failure here makes gtest skip the test body, so Lights() is not reached with a
        // null instance.
        ASSERT_NE(LightManager::Instance(), nullptr);
        m_type.SetManager(&m_manager);
        m_type.SetName("flash");
        m_type.BuildProperties();
        m_type.duration = 2.0f;
    }
    void TearDown() override { LightManager::Destroy(); }
    static LightManager& Lights() { return *LightManager::Instance(); }

    FXManager m_manager{false, false};
    FXLight::Type m_type;
};

TEST_F(FXLightTest, PropertiesInTheirOrder)
{
    const char* names[] = {"Radius",   "Attenuation", "Colour",    "Offset",     "Loop",
                           "Duration", "Detail_From", "Detail_To", "Hollow_Kin", "No_Rotate"};
    ASSERT_EQ(m_type.GetPropertyCount(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        FXPropertyInfo info;
        ASSERT_TRUE(m_type.GetPropertyInfo(i, info));
        EXPECT_EQ(info.name, names[i]);
    }
    EXPECT_EQ(m_type.GetStyle(), 5);
    // Looping leaves the reported lifetime at one pass, the 2 seconds of duration, rather than
    // making it endless.
    m_type.loop = true;
    EXPECT_EQ(m_type.GetLifetime(), 2.0f);
}

TEST_F(FXLightTest, LifeOfALight)
{
    struct Case {
        const char* name;
        bool loop;
        int request; // 0 none, 1 stop, 2 kill
        std::vector<float> steps;
        // Index of the step whose Update first returns true. Reaching the duration exactly is
        // enough: four steps of 0.5 add up to 2.0, so the end comes at index 3.
        int endsAt; // -1: lives on
        // Compared only when endsAt is -1. Whole durations come off a looping age: 5.0 - 2.0 - 2.0
        // leaves 1.0.
        float ageAfter;
    } cases[] = {
        {"runs out", false, 0, {0.5f, 0.5f, 0.5f, 0.5f}, 3, 0.0f},
        {"a loop wraps", true, 0, {5.0f}, -1, 1.0f},
        {"stopped, it shines on to its end", false, 1, {1.0f, 0.5f, 0.5f}, 2, 0.0f},
        {"stopped, a loop ends", true, 1, {0.1f}, 0, 0.0f},
        {"killed", false, 2, {0.1f}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_type.loop = c.loop;
        FXLight::Obj light(&m_type, FXHandle{}, FXHandle{}, 0);
        if (c.request == 1) light.Stop();
        if (c.request == 2) light.Kill();
        int ended = -1;
        for (size_t i = 0; i < c.steps.size() && ended < 0; ++i) {
            if (light.Update(c.steps[i])) ended = int(i);
        }
        EXPECT_EQ(ended, c.endsAt);
        if (c.endsAt < 0) {
            EXPECT_FLOAT_EQ(light.GetAge(), c.ageAfter);
        }
    }
}

TEST_F(FXLightTest, TheLightFollowsItsCurves)
{
    // Halfway from 0x00 to 0xFF is 127.5 and 0x7F is expected below, so the blend is cut to a
    // whole number.
    m_type.colour = {{0.0f, MathPrim::Colour::FromARGB(0xFF000000u)}, {1.0f, MathPrim::Colour::FromARGB(0xFFFFFFFFu)}};
    m_type.radius = {{0.0f, 3.0f}, {1.0f, 3.0f}};
    m_type.attenuation = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    m_type.offset = {{0.0f, {0, 1, 0}}, {1.0f, {0, 1, 0}}};
    FXLight::Obj light(&m_type, FXHandle{}, FXHandle{}, 0);
    const uint32_t key = light.GetLight();
    ASSERT_NE(key, LightManager::kInvalidId);
    EXPECT_TRUE(Lights().IsLightTagged(key));
    // Black until the first update.
    float rgba[4] = {9, 9, 9, 9};
    // The nines match neither expected value, so a call that left the buffer untouched would fail
    // both checks.
    Lights().GetLightColour(key, rgba);
    EXPECT_EQ(rgba[0], 0.0f);
    EXPECT_EQ(rgba[3], 1.0f);

    Math::Matrix43f at;
    at.SetTranslation({5, 0, 0});
    light.SetTransform(at);
    light.SetScale(2.0f);
    ASSERT_FALSE(light.Update(1.0f)); // t = 0.5
    EXPECT_EQ(light.GetColour().r, 0x7F);
    Lights().GetLightColour(key, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 127.0f / 255.0f);
    // The offset is added unscaled: (5,0,0) plus (0,1,0) gives (5,1,0) despite the scale of 2,
    // which does double the range from 3 to 6.
    EXPECT_EQ(Lights().GetLightPosition(key), (Math::Vector3f{5, 1, 0}));
    EXPECT_EQ(Lights().GetLightRange(key), 6.0f);
    EXPECT_FLOAT_EQ(Lights().GetLightAttenuation(key), 0.5f);
    EXPECT_EQ(Lights().GetLightPriority(key), 7.0f);
    // The scale counts twice for the cull sphere.
    EXPECT_EQ(light.GetCullRadius(), 12.0f);
    EXPECT_EQ(light.GetCollisionRadius(), 12.0f);

    // No Update comes between, so visibility has to reach the manager's light at once.
    light.SetVisible(false);
    EXPECT_FALSE(Lights().IsLightEnabled(key));
    light.SetVisible(true);
    EXPECT_TRUE(Lights().IsLightEnabled(key));
}

TEST_F(FXLightTest, ASmallLightWarnsOnceAndGoesWithItsObject)
{
    m_type.radius = {{0.0f, 0.05f}, {1.0f, 0.05f}};
    uint32_t key;
    {
        db::CaptureSink log;
        FXLight::Obj light(&m_type, FXHandle{}, FXHandle{}, 0);
        key = light.GetLight();
        light.Update(0.1f);
        light.Update(0.1f);
        EXPECT_EQ(log.Count("FX Light with radius or scale of 0: >flash"), 1u);
        EXPECT_FLOAT_EQ(Lights().GetLightRange(key), 0.05f);
    }
    EXPECT_EQ(Lights().GetLightLifetime(key), -1.0f);

    // Without a light manager the effect runs dark instead of failing.
    LightManager::Destroy();
    FXLight::Obj dark(&m_type, FXHandle{}, FXHandle{}, 0);
    EXPECT_EQ(dark.GetLight(), LightManager::kInvalidId);
    EXPECT_FALSE(dark.Update(0.1f));
    // Puts a manager back for TearDown to destroy; dark is still alive here and goes when the body
    // returns.
    LightManager::Create(4);
}

} // namespace
