#include "Cross/FX/FXUsageRecorder.h"

#include "Cross/FX/FXManager.h"
#include "Cross/FX/tests/FXTestStyle.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FXUsageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FilePath::AddAlias("log", "fxusage", 100, FilePathHD::Create(m_logs.Path().string().c_str(), 3)));
    }
    void TearDown() override { FilePath::RemoveAllAliases(); }

    TempFolder m_logs{"fxusage"};
};

TEST_F(FXUsageTest, CountsCreationsAndEffectTimeByFullName)
{
    FXManager manager(false, true);
    ASSERT_TRUE(manager.IsLoggingUsage());
    fxtest::TestType* spark = fxtest::AddTestType(manager, "usage_spark");
    spark->loop = true;
    // The same particle type under another parent is its own line.
    fxtest::TestType* rain = fxtest::AddTestType(manager, "usage_rain");
    auto drop = std::make_unique<fxtest::TestType>();
    drop->SetManager(&manager);
    drop->SetParent(rain);
    drop->SetName("usage_spark");
    drop->BuildProperties();
    drop->loop = true;
    rain->loop = true;
    rain->spawn = std::move(drop);

    manager.CreateFX("usage_spark");
    manager.Update(0.1f); // one update of 0.1
    manager.CreateFX("usage_spark");
    manager.Update(0.1f); // two more
    const FXHandle r = manager.CreateFX("usage_rain");
    ASSERT_FALSE(r.IsNull());

    const std::string name = manager.GetUsageRecorder()->Dump();
    ASSERT_EQ(name, "fxdump1.csv");
    const std::string text = m_logs.Read(name);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Name,NumCreated,TotalUpdateTime,AvgUpdateTime,NumUpdates");
    EXPECT_NE(text.find("\nusage_spark,2,0.300,0.150,3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nusage_rain,1,0.000,0.000,0\n"), std::string::npos) << text;

    manager.Update(0.1f); // rain's first update spawns its drop
    manager.DumpStatistics();
    const std::string second = m_logs.Read("fxdump2.csv");
    // Objects made during an update get their first time there, outside the
    // scheduling pass that records updates.
    EXPECT_NE(second.find("\nusage_rain>usage_spark,1,0.000,0.000,0\n"), std::string::npos) << second;
    EXPECT_NE(second.find("\nusage_rain,1,0.100,0.100,1\n"), std::string::npos) << second;
    // A later dump covers everything since the start.
    EXPECT_NE(second.find("\nusage_spark,2,0.500,0.250,5\n"), std::string::npos) << second;
}

TEST_F(FXUsageTest, WithoutEffectsOnlyTheHeaderIsWritten)
{
    FXUsageRecorder recorder;
    const std::string name = recorder.Dump();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(m_logs.Read(name), "Name,NumCreated,TotalUpdateTime,AvgUpdateTime,NumUpdates\n");
    // No recorder: nothing happens.
    FXManager quiet(false, false);
    quiet.DumpStatistics();
    EXPECT_FALSE(m_logs.Exists("fxdump2.csv"));
}

} // namespace
