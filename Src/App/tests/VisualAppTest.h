#pragma once
// A headless game with what drawing its world needs, as the start-up lists
// set it up: the null device, the widget library with the in-game
// interface (whose world view owns the render handlers) and the cameras.
// The simulation visuals animate only what the camera sees, so tests of
// what the world shows use this fixture.
#include "Src/App/tests/HeadlessAppTest.h"

#include "Src/App/tests/TellanAppTestSupport.h"
#include "Cross/RenderAnim/RenderProxyImp.h"
#include "Cross/RenderAnim/SoundProxyImp.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/GameSetup/AppConfig.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraManager.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "Src/GameObj/GameUIHolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class VisualAppTest : public HeadlessAppTest {
protected:
    void SetUp() override
    {
        ModTest::SetUp();
        StartApp({"-nowait"});
        app->SetFrontEndMaker(
            [this]() -> std::unique_ptr<FrontEnd> { return std::make_unique<RecordingFrontEnd>(frontEndLog); });
        ASSERT_EQ(app->InitDevices(), 0);
        vx::DriverDesc desc;
        desc.name = "Null";
        ASSERT_TRUE(vxOpenDevice(&desc));
        // The widget library and the in-game interface, as the device
        // list's step "UI" sets them up, drawing through the program's
        // render proxy.
        ASSERT_TRUE(UI::ScreenManager::i().Initialize(app->GetData().renderProxy.get(), app->GetData().soundProxy.get(),
                                                      "DATA:\\Art\\UI\\", false, AppConfig::GetLanguage(),
                                                      AppConfig::GetUseTextureGlyphs()));
        GameUIHolder::SetFactory(
            [](std::function<void()> onStartButton) { return std::make_unique<GameUI>(std::move(onStartButton)); });
        // The cameras, as the global start-up list makes them.
        ra::CameraManager::Create();
        CameraEffects::Create();
    }
    void TearDown() override
    {
        // The game and its screens end before the widget library, which
        // goes before the application's proxies.
        if (app) app->ShutdownDevices();
        GameUIHolder::SetFactory({});
        UI::ScreenManager::i().Flush();
        UI::ScreenManager::i().Shutdown();
        HeadlessAppTest::TearDown();
        CameraEffects::Destroy();
        ra::CameraManager::Destroy();
        vxDestroyDevice();
        vxResetState();
    }

    FrontEndLog frontEndLog;
};
