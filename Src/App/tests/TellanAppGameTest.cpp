// A game started from the application's frame loop without any form: the
// game description filled in, the start requested, and the frames run the
// skirmish of two computer players to its end; stopping it brings the front
// end back with the recording kept.
#include "Src/App/TellanApp.h"

#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/TempRegistryFile.h"
#include "Src/App/tests/TellanAppTestSupport.h"
#include "lobby/Presence.h"
#include "Src/GameObj/tests/SkirmishRig.h"
#include "Src/GameSetup/tests/ModTestFixture.h"

#include <gtest/gtest.h>

namespace {

class TellanAppGameTest : public ModTest {
protected:
    void SetUp() override
    {
        ModTest::SetUp();
        InstallBundledData();
        // Nobody presses a start button in a headless game.
        const char* args[] = {"gravetide", "-nowait"};
        Plat::Options::SetCommandLine(2, args);
        Plat::Options::Setup();
        Plat::Time::SetClock([this] { return m_clock; });
        Plat::Window::Setup(nullptr, "{test}");
        Plat::Window::SetSleepHook([](uint32_t) {});
        ASSERT_TRUE(skirmish::StartSampleMod(m_dir / "playback"));

        app = std::make_unique<TellanApp>(TellanApp::Steps::None);
        app->SetFrontEndMaker(
            [this]() -> std::unique_ptr<FrontEnd> { return std::make_unique<RecordingFrontEnd>(frontEndLog); });
        ASSERT_EQ(app->InitDevices(), 0);
    }

    void TearDown() override
    {
        if (app) app->ShutdownDevices();
        app.reset();
        skirmish::StopSampleMod();
        Plat::Window::SetSleepHook(nullptr);
        Plat::Window::Shutdown();
        Plat::Time::SetClock(nullptr);
        Plat::Options::SetCommandLine(0, nullptr);
        Plat::Options::Setup();
        ModTest::TearDown();
    }

    // One application frame an eighth of a second after the last.
    void Frame()
    {
        m_clock += 125'000'000;
        app->Frame();
    }

    TempRegistryFile registry;
    FrontEndLog frontEndLog;
    std::unique_ptr<TellanApp> app;

private:
    uint64_t m_clock = 1'000'000'000;
};

TEST_F(TellanAppGameTest, ASkirmishStartedFromTheFrameLoopPlaysToItsEnd)
{
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    Frame();
    ASSERT_EQ(app->GetData().appMode, AppMode_Game);
    EXPECT_EQ(GetPresenceCurrently(), "Playing Skirmish");
    EXPECT_EQ(GetPresenceMap(), "zubr_crossing");
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);

    for (int i = 0; i < 4000 && !(game->GetWorld() && game->GetWorld()->IsGameOver()); ++i) Frame();
    ASSERT_NE(game->GetWorld(), nullptr);
    EXPECT_TRUE(game->GetWorld()->IsGameOver());
    EXPECT_TRUE(app->IsGameLoaded());

    app->RequestGameStop();
    Frame();
    EXPECT_EQ(app->GetData().appMode, AppMode_FrontEnd);
    EXPECT_EQ(game->GetWorld(), nullptr);
    EXPECT_TRUE(app->GetGameEndState().IsRecordingAvailable());
    EXPECT_FALSE(app->IsGameLoaded());
}

} // namespace
