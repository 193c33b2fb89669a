// The options put into effect at once: in a running sample skirmish every
// row with an in-game effect changes the game's terrain, visuals, bodies,
// decals and camera; from the menus only the rows that work without a game
// do.
#include "Src/FrontEnd/UIFrontEnd/OptionsStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Cross/RenderAnim/LightManager.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Util/ConfigFile.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/GameUIHolder.h"
#include "Src/GameObj/tests/NullGameUI.h"
#include "Src/GameObj/tests/NullScreen.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameObj/tests/SkirmishRig.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVis.h"

namespace {

using Store = GameOptionsStore;

// An in-game UI whose camera controller is a client camera over a pan input.
class CameraGameUI final : public NullGameUI {
public:
    CameraGameUI() { camera.Init(&pan, nullptr); }
    void* GetCameraController() const override { return static_cast<CameraInterface*>(const_cast<CameraCL*>(&camera)); }

    CameraGamePan pan{"DATA:Camera_High.lua"};
    CameraCL camera;
};

// The animators' handler on the running game's visuals, as the game screen's
// world view adds it, for the handler's life.
class VisualsAnimators {
public:
    VisualsAnimators()
    {
        if (SimVis* visuals = SimVis::Instance()) visuals->AddHandler(&handler);
        AnimatorHandler::SetOcclusionOption(false);
    }
    ~VisualsAnimators()
    {
        AnimatorHandler::SetOcclusionOption(false);
        if (SimVis* visuals = SimVis::Instance()) visuals->RemoveHandler(&handler);
    }
    VisualsAnimators(const VisualsAnimators&) = delete;
    VisualsAnimators& operator=(const VisualsAnimators&) = delete;

    AnimatorHandler handler;
};

class OptionsInGame : public SampleModFrontEndTest {
protected:
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        GameUIHolder::SetFactory([this](std::function<void()>) {
            auto ui = std::make_unique<CameraGameUI>();
            gameUI = ui.get();
            return std::unique_ptr<GameUIHolder>(std::move(ui));
        });
        LightManager::Create(3);
        store.UseLocalIni(&ini);
        store.UseProfileConfig(&profile);
    }
    void TearDown() override
    {
        LightManager::Destroy();
        GameUIHolder::SetFactory({});
        SampleModFrontEndTest::TearDown();
    }

    // Every row with an effect set away from its default, stored and applied
    // as Accept does.
    void AcceptChangedRows()
    {
        store.State(Store::kGraphics, 4).choice = Store::kHigh;  // fog blur
        store.State(Store::kGraphics, 7).choice = Store::kHigh;  // dynamic lights 3
        store.State(Store::kGraphics, 10).choice = Store::kOn;   // unit occlusion
        store.State(Store::kGraphics, 11).choice = Store::kMed;  // persistent bodies 2
        store.State(Store::kGraphics, 12).choice = Store::kHigh; // persistent decals 1000
        store.State(Store::kControls, 0).slider = 1.0f;          // scroll rate 2.1
        store.State(Store::kControls, 1).choice = Store::kOff;   // invert pan
        store.State(Store::kControls, 2).choice = Store::kOn;    // invert declination
        store.StoreAndApplyAll();
    }

    RecordingApplication app;
    ConfigFile ini;
    LuaConfig profile;
    Store store;
    CameraGameUI* gameUI = nullptr;
    NullScreen screen{0xF}; // the game's render terrain needs a device
};

TEST_F(OptionsInGame, AcceptInAGameChangesTheRunningGameAtOnce)
{
    skirmish::Run run(skirmish::MakeSkirmish(7));
    ASSERT_TRUE(run.Load());
    app.runningGame = &run.Game();
    ASSERT_NE(gameUI, nullptr);
    Terrain* terrain = TerrainHolder::Instance() ? TerrainHolder::Instance()->GetRenderTerrain() : nullptr;
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(PersistentBodyManager::Instance(), nullptr);
    ASSERT_NE(SimVis::Instance(), nullptr);
    VisualsAnimators visuals;
    const AnimatorHandler* animators = &visuals.handler;
    LightManager::Instance()->SetMaxLightsPerReceiver(1);
    ASSERT_FALSE(terrain->IsFogOfWarBlur());
    ASSERT_FALSE(animators->GetUnitOcclusion());
    ASSERT_EQ(terrain->GetDynamicDecals().GetCapacity(), 100u);
    ASSERT_EQ(PersistentBodyManager::Instance()->GetLimit(), 0u);

    store.SetInGame(true);
    AcceptChangedRows();
    EXPECT_TRUE(terrain->IsFogOfWarBlur());
    EXPECT_EQ(LightManager::Instance()->GetMaxLightsPerReceiver(), 3);
    EXPECT_TRUE(animators->GetUnitOcclusion());
    EXPECT_EQ(PersistentBodyManager::Instance()->GetLimit(), 500u);
    EXPECT_EQ(terrain->GetDynamicDecals().GetCapacity(), 1000u);
    EXPECT_FLOAT_EQ(gameUI->pan.GetScrollRate(), 2.1f);
    EXPECT_FALSE(gameUI->pan.GetInvertPan());
    EXPECT_TRUE(gameUI->pan.GetInvertDeclination());

    // Low decals and none of the bodies go back down.
    store.State(Store::kGraphics, 11).choice = Store::kNone;
    store.State(Store::kGraphics, 12).choice = Store::kLow;
    store.StoreAndApplyAll();
    EXPECT_EQ(PersistentBodyManager::Instance()->GetLimit(), 0u);
    EXPECT_EQ(terrain->GetDynamicDecals().GetCapacity(), 100u);
    app.runningGame = nullptr;
}

TEST_F(OptionsInGame, FromTheMenusOnlyTheRowsThatNeedNoGameTakeEffect)
{
    skirmish::Run run(skirmish::MakeSkirmish(7));
    ASSERT_TRUE(run.Load());
    app.runningGame = &run.Game();
    Terrain* terrain = TerrainHolder::Instance()->GetRenderTerrain();
    ASSERT_NE(terrain, nullptr);
    LightManager::Instance()->SetMaxLightsPerReceiver(1);
    const float scrollRate = gameUI->pan.GetScrollRate();
    const bool invertPan = gameUI->pan.GetInvertPan();
    VisualsAnimators visuals;

    store.SetInGame(false);
    AcceptChangedRows();
    EXPECT_EQ(LightManager::Instance()->GetMaxLightsPerReceiver(), 3);
    EXPECT_FALSE(terrain->IsFogOfWarBlur());
    EXPECT_FALSE(AnimatorHandler::GetOcclusionOption());
    EXPECT_EQ(PersistentBodyManager::Instance()->GetLimit(), 0u);
    EXPECT_EQ(terrain->GetDynamicDecals().GetCapacity(), 100u);
    EXPECT_EQ(gameUI->pan.GetScrollRate(), scrollRate);
    EXPECT_EQ(gameUI->pan.GetInvertPan(), invertPan);
    // What was stored is there for the next game either way.
    int blur = 0;
    EXPECT_TRUE(ini.GetInt("terrainenablefowblur", blur));
    EXPECT_EQ(blur, 2);
    app.runningGame = nullptr;
}

} // namespace
