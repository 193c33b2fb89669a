#include "Cross/FX/FXManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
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

// A type with no style of its own: enough to fill the type table.
class NamedFXType : public FXManager::Type {
public:
    explicit NamedFXType(const char* name) { SetName(name); }
};

TEST_F(FXManagerTest, TypeNamesAreLowerCased)
{
    NamedFXType type("Big_Boom-2");
    EXPECT_STREQ(type.GetName(), "big_boom-2");
    EXPECT_TRUE(type.SetName(nullptr));
    EXPECT_STREQ(type.GetName(), "");
}

TEST_F(FXManagerTest, ResetReleasesTheTypeTableAndKeepsTheManager)
{
    const uint32_t liveBefore = FXManager::Type::LiveCount();
    ASSERT_TRUE(FXManager::Create(false, false));
    FXManager* manager = FXManager::Instance();
    manager->SetDetailLevel(0.25f);
    manager->SetFXFolder("Data:Mod/FX/");

    std::weak_ptr<FXManager::Type> kept;
    std::weak_ptr<FXManager::Type> refused;
    {
        auto spark = std::make_shared<NamedFXType>("Spark");
        kept = spark;
        manager->AddType(spark);
        manager->AddType(std::make_shared<NamedFXType>("smoke"));
        // Same name in another case: the table keeps the first, the second
        // is not taken over.
        auto again = std::make_shared<NamedFXType>("SPARK");
        refused = again;
        manager->AddType(again);
        manager->AddType(nullptr);
    }
    EXPECT_TRUE(refused.expired());
    EXPECT_FALSE(kept.expired());
    FXManager::Statistics stats{};
    manager->GetStatistics(stats);
    EXPECT_EQ(stats[FXManager::Stat_Types], 2u);
    EXPECT_EQ(stats[FXManager::Stat_LiveTypes], liveBefore + 2);

    manager->Reset();
    EXPECT_TRUE(kept.expired());
    EXPECT_EQ(FXManager::Instance(), manager);
    EXPECT_EQ(manager->GetDetailLevel(), 0.25f);
    EXPECT_STREQ(manager->GetFXFolder(), "Data:Mod/FX/");
    manager->GetStatistics(stats);
    EXPECT_EQ(stats[FXManager::Stat_Types], 0u);
    EXPECT_EQ(stats[FXManager::Stat_TypesMax], 2u);
    EXPECT_EQ(stats[FXManager::Stat_LiveTypes], liveBefore);

    // The table fills again after a reset, and Destroy releases it too.
    auto later = std::make_shared<NamedFXType>("spark");
    std::weak_ptr<FXManager::Type> laterRef = later;
    manager->AddType(std::move(later));
    EXPECT_FALSE(laterRef.expired());
    FXManager::Destroy();
    EXPECT_TRUE(laterRef.expired());
}

} // namespace
