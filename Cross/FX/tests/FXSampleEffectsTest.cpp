// The sample mod's effects (Data/Zubr/Data/Art/FX, written by
// tools/MakeSampleEffects) load through the definition reader with their
// styles, textures and sub-effects, and run.
#include "Cross/FX/FXManager.h"
#include "Cross/FX/tests/FXSampleData.h"

#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the sample effects against the real FXManager singleton on the recording render device. The
// order is fixed: the device first, then the warehouse and data aliases, then the manager, which
// needs those aliases to find definitions and textures by name. TearDown undoes this in reverse,
// so the manager goes while the files and the device are still there.
class FXSampleEffectsTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        ASSERT_TRUE(fxtest::MountSampleData());
        ASSERT_TRUE(FXManager::Create(false, false));
    }
    void TearDown() override
    {
        FXManager::Destroy();
        FilePath::RemoveAllAliases();
        Inv::Warehouse::Shutdown();
        rendertest::RenderDeviceTest::TearDown();
    }
};

TEST_F(FXSampleEffectsTest, EveryEffectLoadsWithItsStyleAndTextures)
{
    struct Case {
        const char* name;
        int style;
    } cases[] = {
        {"zubr_lightning", FXManager::Type::Style_Beam},     {"zubr_shell_streak", FXManager::Type::Style_Trail},
        {"zubr_muzzle_light", FXManager::Type::Style_Light}, {"zubr_ring_pulse", FXManager::Type::Style_Ring},
        {"zubr_dust_puff", FXManager::Type::Style_Spray},    {"zubr_leaf_fall", FXManager::Type::Style_Spray},
    };
    FXManager& manager = *FXManager::Instance();
    // The sink has to exist before the first load, since the check after the loop reads the lines
    // logged by all six cases together.
    db::CaptureSink sink;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FXManager::Type* type = manager.FindOrLoadType(c.name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetStyle(), c.style);
        // Creating one loads its textures.
        const FXHandle effect = manager.CreateFX(c.name);
        EXPECT_FALSE(effect.IsNull());
    }
    // Nothing was missing: no default effect, no fallback texture.
    EXPECT_TRUE(LinesStarting(sink, "FX --").empty()) << LinesStarting(sink, "FX --").front();
    manager.DestroyAllObjects();
}

TEST_F(FXSampleEffectsTest, TheDustPuffSpraysRings)
{
    FXManager& manager = *FXManager::Instance();
    const FXHandle puff = manager.CreateFX("zubr_dust_puff");
    ASSERT_FALSE(puff.IsNull());
    // Three steps make 0.15 s, time for the spray to emit before its children are asked for.
    for (int frame = 0; frame < 3; ++frame) manager.Update(0.05f);
    std::vector<FXHandle> motes;
    manager.GetChildren(puff, motes);
    ASSERT_FALSE(motes.empty());
    for (FXHandle mote : motes) EXPECT_EQ(manager.GetObject(mote)->GetType()->GetStyle(), FXManager::Type::Style_Ring);
    manager.DestroyAllObjects();
}

// Every tree of the sample maps starts one: it must end by itself, leaves
// and all, rather than emit for the whole game.
TEST_F(FXSampleEffectsTest, TheLeafFallEndsByItself)
{
    FXManager& manager = *FXManager::Instance();
    const FXHandle leaves = manager.CreateFX("zubr_leaf_fall");
    ASSERT_FALSE(leaves.IsNull());
    for (int frame = 0; frame < 10; ++frame) manager.Update(0.05f);
    std::vector<FXHandle> falling;
    manager.GetChildren(leaves, falling);
    // Half a second in, leaves must exist; otherwise an effect that emits nothing would pass as
    // one that ends.
    EXPECT_FALSE(falling.empty());
    int frames = 10;
    // The count goes on from the ten updates already made, so it is the total. The limit of 200 is
    // 10 s of effect time and stops an endless effect from hanging the test; more than 20 means it
    // lived for over 1 s.
    for (; frames < 200 && !manager.IsDead(leaves); ++frames) manager.Update(0.05f);
    EXPECT_TRUE(manager.IsDead(leaves));
    EXPECT_GT(frames, 20) << "the leaves take their time to fall";
    manager.DestroyAllObjects();
}

} // namespace
