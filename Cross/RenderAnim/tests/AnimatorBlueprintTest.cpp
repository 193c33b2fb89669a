// A visual blueprint's attributes: the model's own file, else the shared
// defaults, read again into a fresh state on every reload.
#include "Cross/RenderAnim/AnimatorBlueprint.h"

#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

namespace {

class AnimatorBlueprintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FilePath::AddAlias("data", "animbp", 100,
                                       FilePathHD::Create(m_folder.Path().string().c_str(), FilePath::Mode_Read)));
    }
    void TearDown() override { FilePath::RemoveAlias("data", "animbp"); }

    TempFolder m_folder{"animbp"};
};

TEST_F(AnimatorBlueprintTest, ReloadReadsTheModelsFileAfreshOrTheDefaults)
{
    m_folder.Write("art/ebps/tank.lua", "speed = 3 turret = 'big'\n");
    m_folder.Write("DefaultSimVisAttributes.lua", "speed = 1\n");
    AnimatorBlueprint tank("art/ebps/tank");
    EXPECT_EQ(tank.GetAttributes().GetType("speed"), LuaConfig::TypeNil) << "nothing read before a reload";
    ASSERT_TRUE(tank.ReloadAttributes());
    EXPECT_EQ(tank.GetAttributesPath(), "DATA:art/ebps/tank.lua");
    EXPECT_EQ(tank.GetAttributes().GetNumber("speed"), 3.0);

    // An edited file replaces the old attributes whole.
    m_folder.Write("art/ebps/tank.lua", "speed = 4\n");
    ASSERT_TRUE(tank.ReloadAttributes());
    EXPECT_EQ(tank.GetAttributes().GetNumber("speed"), 4.0);
    EXPECT_EQ(tank.GetAttributes().GetType("turret"), LuaConfig::TypeNil);

    AnimatorBlueprint scout("art/ebps/scout");
    ASSERT_TRUE(scout.ReloadAttributes());
    EXPECT_EQ(scout.GetAttributesPath(), AnimatorBlueprint::kDefaultAttributesPath);
    EXPECT_EQ(scout.GetAttributes().GetNumber("speed"), 1.0);
}

TEST_F(AnimatorBlueprintTest, AnUnreadableFileLeavesNoAttributes)
{
    m_folder.Write("art/ebps/broken.lua", "speed = = 3\n");
    AnimatorBlueprint broken("art/ebps/broken");
    EXPECT_FALSE(broken.ReloadAttributes());
    EXPECT_EQ(broken.GetAttributes().GetType("speed"), LuaConfig::TypeNil);
    AnimatorBlueprint orphan("art/ebps/orphan"); // no file, no defaults
    EXPECT_FALSE(orphan.ReloadAttributes());
}

// The warehouse keeps visual blueprints under "Art/EBPs/<entity blueprint>",
// each named like its entity blueprint; a holder is refilled, never leaked.
TEST_F(AnimatorBlueprintTest, EntityVisualsComeFromTheWarehouse)
{
    const AnimatorBlueprintTypeInfo& type = AnimatorBlueprintTypeInfo::Instance();
    EXPECT_STREQ(type.GetTypeName(), "Animator Blueprint");
    EXPECT_TRUE(type.GetFlag());
    char translated[Inv::kMaxResourceName];
    type.TranslateName(translated, "Art\\EBPs\\Tank");
    EXPECT_STREQ(translated, "Art/EBPs/Tank");

    Inv::Resource* holder = nullptr;
    LoadEntityVisualResource(holder, "Tank"); // no warehouse yet
    EXPECT_EQ(holder, nullptr);

    m_folder.Write("Art/EBPs/Tank.lua", "speed = 3\n");
    Inv::Warehouse::Setup();
    LoadEntityVisualResource(holder, "Tank");
    ASSERT_NE(holder, nullptr);
    Inv::Resource* tank = holder;
    const auto* blueprint = tank->GetDataAs<AnimatorBlueprint>();
    EXPECT_STREQ(blueprint->GetName(), "Tank");
    EXPECT_EQ(blueprint->GetModelPath(), "Art/EBPs/Tank");
    EXPECT_EQ(blueprint->GetAttributes().GetNumber("speed"), 3.0);
    EXPECT_EQ(tank->GetRefCount(), 1u);

    LoadEntityVisualResource(holder, "Jeep");
    EXPECT_NE(holder, tank);
    EXPECT_EQ(tank->GetRefCount(), 0u) << "the old one is released";
    LoadEntityVisualResource(holder, "");
    EXPECT_EQ(holder, nullptr) << "a folder names no visual";
    Inv::Warehouse::Shutdown();
}

} // namespace
