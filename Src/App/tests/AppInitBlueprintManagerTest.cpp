// The mod list's step "Blueprint Manager": it opens the list and its load
// and unload make and delete the manager.
#include "Src/App/AppInit.h"

#include "Src/Lua/BlueprintManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AppInitBlueprintManagerTest, TheModListsFirstStepMakesAndDeletesTheManager)
{
    std::vector<AppInit::Step> steps = AppInit::ModSteps();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(std::string(steps.front().name), "Blueprint Manager");

    auto step = AppInit::InitBlueprintManager();
    ASSERT_EQ(BlueprintManager::Instance(), nullptr);
    ASSERT_TRUE(step->Load());
    EXPECT_NE(BlueprintManager::Instance(), nullptr);
    step->Unload();
    EXPECT_EQ(BlueprintManager::Instance(), nullptr);
}

} // namespace
