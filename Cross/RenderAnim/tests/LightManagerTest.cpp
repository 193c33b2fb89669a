#include "Cross/RenderAnim/LightManager.h"

#include <gtest/gtest.h>

namespace {

TEST(LightManager, IdsAreNeverReused)
{
    LightManager::Create(3);
    LightManager& lights = *LightManager::Instance();
    EXPECT_EQ(lights.GetMaxLightsPerReceiver(), 3);
    const uint32_t a = lights.AddLight("WorldKeyLight");
    const uint32_t b = lights.AddLight("FXLight");
    EXPECT_TRUE(lights.RemoveLight(a));
    EXPECT_FALSE(lights.RemoveLight(a));
    const uint32_t c = lights.AddLight("FXLight");
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(lights.AddReceiver("RenderModelInstance", 2.0f), 0u); // its own counter
    EXPECT_FALSE(lights.RemoveReceiver(LightManager::kInvalidId));
    LightManager::Destroy();
    EXPECT_EQ(LightManager::Instance(), nullptr);
}

} // namespace
