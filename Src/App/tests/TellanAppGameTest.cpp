// A game started from the application's frame loop without any form: the
// game description filled in, the start requested, and the frames run the
// skirmish of two computer players to its end; stopping it brings the front
// end back with the recording kept.
#include "Src/App/tests/HeadlessAppTest.h"

#include "Src/App/tests/TellanAppTestSupport.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/Lobby/Presence.h"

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

    // Past the sample rules' time limit (5760 frames): the game is decided.
    for (int i = 0; i < 6000 && !(game->GetWorld() && game->GetWorld()->IsGameOver()); ++i) Frame();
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

// A peer that loads faster reports "loaded" once; when that report comes
// between the lobby's start and the frame that begins the game here, the
// game must still hear it, or it waits for that peer for ever. Outside a
// pending start nothing is kept for a later game.
TEST_F(TellanAppGameTest, SessionEventsThatComeWhileTheGameStartsReachTheGame)
{
    constexpr uint64_t kPeer = 7;
    const auto loadedReport = [] {
        auto event = std::make_unique<Net::GameDataEvent>();
        event->senderPeerId = kPeer;
        std::vector<uint8_t> bytes(128);
        EXPECT_TRUE(GameNetMessage::StreamMessageOut(GameMsgLoadingDone(0x1234), bytes));
        event->bytes = bytes;
        return event;
    };
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "start pending" : "no start pending");
        GameInfo info = skirmish::MakeSkirmish(0x5EED);
        // The second seat is a human on another machine.
        info.ResetPlayer(1, PlayerType::Remote);
        info.GetPlayer(1).name = u"South";
        info.GetPlayer(1).peerKey = kPeer;
        info.GetPlayer(1).team = 1;
        app->GetGameInfo() = info;
        db::CaptureSink capture;
        if (pending) app->RequestGameStart();
        app->DispatchNetEvent(loadedReport());
        if (!pending) app->RequestGameStart();
        for (int i = 0; i < 200 && app->GetGameObj() != nullptr &&
                        (app->GetData().appMode != AppMode_Game || app->GetGameObj()->IsLoading());
             ++i) {
            Frame();
        }
        ASSERT_EQ(app->GetData().appMode, AppMode_Game);
        EXPECT_EQ(HasLineStarting(capture, "GAME -- Remote peer (South, 7) finished loading (00001234)"), pending);
        EXPECT_EQ(app->GetGameObj()->IsLoading(), !pending);
        app->RequestGameStop();
        Frame();
        ASSERT_EQ(app->GetData().appMode, AppMode_FrontEnd);
    }
}

} // namespace
