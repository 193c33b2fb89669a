// The console's terrain switches of the library "GameEngine", on the render
// terrain of the terrain holder.
#include "lua/ScriptLibraries.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Script/LuaConfig.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"

#include <gtest/gtest.h>

namespace {

class GameEngineLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vx::DriverDesc desc;
        desc.name = "Null";
        ASSERT_TRUE(vxOpenDevice(&desc));
        TerrainHolder::Create();
        terrain = TerrainHolder::Instance()->GetRenderTerrain();
        ASSERT_NE(terrain, nullptr);
        ASSERT_TRUE(state.RegisterLibrary("GameEngine"));
    }
    void TearDown() override
    {
        state.DeRegisterLibrary("GameEngine");
        TerrainHolder::Destroy();
        if (vxGetDevice()) vxDestroyDevice();
    }
    void Run(const char* line) { ASSERT_TRUE(state.RunString(line)) << line; }

    ScriptLibraries libraries;
    LuaConfig state{"console"};
    Terrain* terrain = nullptr;
};

TEST_F(GameEngineLibTest, SwitchesFlipWithoutArgumentAndFollowANumber)
{
    struct Step {
        const char* line;
        bool decals, detail, lod;
    };
    // Decals and detail start on, the distance fade off.
    const Step steps[] = {
        {"decal_toggle()", false, true, false},       {"decal_toggle()", true, true, false},
        {"decal_toggle(0)", false, true, false},      {"decal_toggle(0)", false, true, false},
        {"detail_toggle('2')", false, true, false}, // a numeric string counts as a number
        {"detail_toggle()", false, false, false},     {"terrlod_toggle(1)", false, false, true},
        {"terrlod_toggle('x')", false, false, false}, // not a number: flips
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        Run(s.line);
        EXPECT_EQ(terrain->AreDecalsVisible(), s.decals);
        EXPECT_EQ(terrain->IsDetailEnabled(), s.detail);
        EXPECT_EQ(terrain->IsLodEnabled(), s.lod);
    }

    Run("terrlod_dist(30, 5)");
    EXPECT_FLOAT_EQ(terrain->GetLodDistanceSq(), 900.0f);
    Run("terrlod_dist(10)"); // the usage line, nothing changes
    Run("terrlod_dist('a', 2)");
    EXPECT_FLOAT_EQ(terrain->GetLodDistanceSq(), 900.0f);
}

TEST_F(GameEngineLibTest, FogToggleKeepsTheDistancesItSwitchedOff)
{
    struct Step {
        const char* line;
        float start, end;
    };
    // Fog starts on: 50 to 80.
    const Step steps[] = {
        {"fog_toggle(1)", 50.0f, 80.0f}, // already on
        {"fog_toggle()", 50.0f, 0.0f},   // off: end 0, the pair kept
        {"fog_toggle(0)", 50.0f, 0.0f},  // already off
        {"fog_toggle()", 50.0f, 80.0f},  // on: the kept pair back
        {"fog_toggle(0)", 50.0f, 0.0f},  {"fog_toggle(1)", 50.0f, 80.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        Run(s.line);
        EXPECT_FLOAT_EQ(terrain->GetFogStart(), s.start);
        EXPECT_FLOAT_EQ(terrain->GetFogEnd(), s.end);
    }
    // Fog that was off by itself (start = end) has no pair to go back to.
    terrain->SetFogStart(80.0f);
    Run("fog_toggle(1)");
    EXPECT_FLOAT_EQ(terrain->GetFogStart(), 80.0f);
    EXPECT_FLOAT_EQ(terrain->GetFogEnd(), 80.0f);
}

TEST_F(GameEngineLibTest, WithoutARenderTerrainNothingHappens)
{
    TerrainHolder::Destroy();
    for (const char* line :
         {"decal_toggle()", "detail_toggle(1)", "terrlod_toggle()", "terrlod_dist(1, 2)", "fog_toggle()"}) {
        Run(line);
    }
    // Unregistering takes the functions away again.
    state.DeRegisterLibrary("GameEngine");
    EXPECT_FALSE(state.RunString("decal_toggle()", false));
}

} // namespace
