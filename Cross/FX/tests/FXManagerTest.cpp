#include "Cross/FX/FXManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

class FXManagerTest : public ::testing::Test {
protected:
    void TearDown() override { FXManager::Destroy(); }
};

TEST_F(FXManagerTest, OneManagerBetweenCreateAndDestroy)
{
    EXPECT_EQ(FXManager::Instance(), nullptr);
    ASSERT_TRUE(FXManager::Create(true, false));
    FXManager* first = FXManager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsDisabled());
    EXPECT_FALSE(first->IsLoggingUsage());

    // A second Create keeps the first manager and its flags.
    EXPECT_FALSE(FXManager::Create(false, true));
    EXPECT_EQ(FXManager::Instance(), first);
    EXPECT_TRUE(FXManager::Instance()->IsDisabled());

    FXManager::Destroy();
    EXPECT_EQ(FXManager::Instance(), nullptr);
    FXManager::Destroy(); // nothing left: harmless
    ASSERT_TRUE(FXManager::Create(false, true));
    EXPECT_FALSE(FXManager::Instance()->IsDisabled());
    EXPECT_TRUE(FXManager::Instance()->IsLoggingUsage());
}

TEST_F(FXManagerTest, DefaultsOfANewManager)
{
    FXManager manager(false, false);
    EXPECT_EQ(manager.GetDetailLevel(), 1.0f);
    EXPECT_FALSE(manager.GetPrecacheAll());
    EXPECT_EQ(manager.GetMaxTimeStep(), 8.0f);
    EXPECT_STREQ(manager.GetFXFolder(), "DATA:ART/FX/");
    EXPECT_STREQ(FXManager::GetFXExtension(), ".lua");
    // The styles' draws are reproducible: the generator starts at seed 4.
    Random expected(4);
    EXPECT_EQ(manager.GetRandom().GetSeed(), 4u);
    EXPECT_EQ(manager.GetRandom().GetUInt32(), expected.GetUInt32());
    FXManager::Statistics stats;
    stats.fill(7);
    manager.GetStatistics(stats);
    for (uint32_t word : stats) EXPECT_EQ(word, 0u);
}

TEST_F(FXManagerTest, DetailLevelIsClampedToZeroToOne)
{
    struct Case {
        float in;
        float stored;
    } cases[] = {
        {0.0f, 0.0f},
        {0.5f, 0.5f},
        {1.0f, 1.0f},
        {1.5f, 1.0f},
        {-2.0f, 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    FXManager manager(false, false);
    for (const Case& c : cases) {
        manager.SetDetailLevel(c.in);
        EXPECT_EQ(manager.GetDetailLevel(), c.stored) << c.in;
    }
}

TEST_F(FXManagerTest, FolderIsCutToItsBuffer)
{
    FXManager manager(false, false);
    manager.SetFXFolder("Data:Mod/FX/");
    EXPECT_STREQ(manager.GetFXFolder(), "Data:Mod/FX/");
    manager.SetFXFolder(std::string(400, 'x').c_str());
    EXPECT_EQ(std::string(manager.GetFXFolder()).size(), FXManager::kMaxFolder - 1);
    manager.SetFXFolder(nullptr);
    EXPECT_STREQ(manager.GetFXFolder(), "");
}

} // namespace
