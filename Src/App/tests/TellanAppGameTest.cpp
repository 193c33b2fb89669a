// A game started from the application's frame loop without any form: the
// game description filled in, the start requested, and the frames run the
// skirmish of two computer players to its end; stopping it brings the front
// end back with the recording kept.
#include "Src/App/tests/HeadlessAppTest.h"

#include "Src/App/tests/TellanAppTestSupport.h"
#include "lobby/Presence.h"

#include <gtest/gtest.h>

namespace {

class TellanAppGameTest : public HeadlessAppTest {
protected:
    void SetUp() override
    {
        ModTest::SetUp();
        // Nobody presses a start button in a headless game.
        StartApp({"-nowait"});
        app->SetFrontEndMaker(
            [this]() -> std::unique_ptr<FrontEnd> { return std::make_unique<RecordingFrontEnd>(frontEndLog); });
        ASSERT_EQ(app->InitDevices(), 0);
    }

    FrontEndLog frontEndLog;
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
