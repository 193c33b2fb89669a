// The scripted front end driving the application headless, as the command
// line "-Init <script> -nowait" runs it: a recorded skirmish of computer
// players, then the playback of that recording, then the exit code the
// script's last answer gives.
#include "Src/App/tests/HeadlessAppTest.h"

#include "Engine/TestSupport/LogCapture.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Src/GameObj/GameAI.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/tests/SubstituteAIPlayer.h"
#include "Src/App/tests/TellanAppTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr const char* kScript = R"(
    games = 0
    function SCRIPT_Before()
        games = games + 1
        if games == 1 then
            SetGameSkirmishMP("zubr_crossing")
            SetRandomSeed(24680)
            Record("Crossing replay")
        else
            SetGamePlayback("Crossing replay")
        end
        return true
    end
    function SCRIPT_Connect()
        for slot = 0, GetPlayerCount() - 1 do SetPlayerToAI(slot) end
    end
    function SCRIPT_After()
        print("game " .. games .. " over")
        return games < 2
    end
)";

// The program started on a script of its own (the skirmish's unless a
// test's fixture names another).
class TellanAppScriptedTest : public HeadlessAppTest {
protected:
    virtual const char* ScriptName() const { return "skirmish.lua"; }
    virtual const char* ScriptText() const { return kScript; }

    void SetUp() override
    {
        ModTest::SetUp();
        Write(ScriptName(), ScriptText());
        StartApp({"-nowait", "-Init", (m_dir / ScriptName()).string()});
        CreatePlayerProfileMan();
    }

    void TearDown() override
    {
        if (app) app->ShutdownDevices();
        app.reset();
        DestroyPlayerProfileMan();
        HeadlessAppTest::TearDown();
    }

    db::CaptureSink log;
};

TEST_F(TellanAppScriptedTest, ASkirmishAndItsReplayRunToTheScriptsExitCode)
{
    ASSERT_EQ(app->InitDevices(), 0);
    bool running = true;
    for (int i = 0; i < 20000 && running; ++i) running = Frame();
    EXPECT_FALSE(running) << "the script's last answer ends the frame loop";
    EXPECT_EQ(app->GetData().exitCode, 0);
    EXPECT_EQ(app->GetGamesStarted(), 2);
    EXPECT_TRUE(log.Contains("SFE -- (script error) game 1 over"));
    EXPECT_TRUE(log.Contains("SFE -- (script error) game 2 over"));
    // The second game was the kept recording played back.
    EXPECT_EQ(app->GetGameInfo().GetPlaybackFile().rfind("playback:zubr_crossing.", 0), 0u)
        << app->GetGameInfo().GetPlaybackFile();
    EXPECT_EQ(log.Count("GAME -- Beginning skirmish mission 'zubr_crossing' (2 Computers)"), 2u);

    // The recording was kept under a dated name, with its title.
    int kept = 0;
    for (const auto& file : std::filesystem::directory_iterator(m_dir / "playback")) {
        const std::string name = file.path().filename().string();
        if (name.rfind("zubr_crossing.", 0) == 0 && file.path().extension() == ".rec") ++kept;
    }
    EXPECT_EQ(kept, 1);
}

// A game that does not end as the script asked (played to its end) ends
// the run with the code that says how it ended.
TEST_F(TellanAppScriptedTest, AGameCutShortEndsTheRunWithItsOwnCode)
{
    struct Case {
        const char* what;
        bool quit; // else this machine's world went out of step
        const char* ending;
        const char* reason;
        int32_t exitCode;
    };
    const Case cases[] = {
        {"quit", true, "GAME -- Ending mission (?)", "SFE -- the game was quit before its end (%s)", -29},
        {"sync error", false, "GAME -- Ending mission (Sync error)",
         "SFE -- the game did not end as asked: a sync error stopped the game (%s)", -24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!app) app = std::make_unique<TellanApp>(TellanApp::Steps::None);
        log.Clear();
        ASSERT_EQ(app->InitDevices(), 0);
        for (int i = 0; i < 2000 && !(app->GetGameObj() && app->GetGameObj()->IsGameRunning()); ++i) Frame();
        ASSERT_TRUE(app->GetGameObj() && app->GetGameObj()->IsGameRunning());
        if (c.quit) {
            app->Quit(0); // as the window's close or Ctrl+C asks
        } else {
            app->GetGameObj()->OnLocalDrop(1, 1);
        }
        bool running = true;
        for (int i = 0; i < 20 && running; ++i) running = Frame();
        EXPECT_FALSE(running);
        app->ShutdownDevices();
        std::string reason = c.reason;
        reason.replace(reason.find("%s"), 2, (m_dir / "skirmish.lua").string());
        EXPECT_TRUE(log.Contains(c.ending));
        EXPECT_TRUE(log.Contains(reason)) << reason;
        EXPECT_EQ(app->GetData().exitCode, c.exitCode);
        app.reset();
    }
}

TEST_F(TellanAppScriptedTest, AScriptThatFailsAtStartUpEndsTheRunWithItsCode)
{
    Write("skirmish.lua", "function SCRIPT_Before() return false end");
    EXPECT_EQ(app->InitDevices(), -5);
    EXPECT_EQ(app->GetData().exitCode, -5);
}

// A skirmish with a seat held as a human that never plays holds it: an idle
// computer in seat 1 beside a computer that plays in seat 2, on a map of
// four parties.
constexpr const char* kIdleSeatScript = R"(
    function SCRIPT_Before()
        SetGameSkirmishMP("zubr_four_rivers")
        SetRandomSeed(20261218)
        SetFreeForAll(false)
        return true
    end
    function SCRIPT_Connect()
        local me = GetPlayerLocalIndex()
        SetPlayerRace(me, "zubr_herd")
        SetPlayerTeam(me, 1)
        SetPlayerReady(me)
        SetPlayerToIdleAI(1)
        SetPlayerTeam(1, 0)
        SetPlayerToAI(2)
        SetPlayerTeam(2, 0)
    end
    function SCRIPT_After() return false end
)";

class TellanAppIdleSeatTest : public TellanAppScriptedTest {
protected:
    const char* ScriptName() const override { return "idle_seat.lua"; }
    const char* ScriptText() const override { return kIdleSeatScript; }
};

// The idle seat takes part: its party is made in its place, so the
// computer after it plays the third party (as with a second human in seat
// 1), and its AI runs at level 0 while the other one plays at level 1.
TEST_F(TellanAppIdleSeatTest, AnIdleComputerHoldsItsSeatWithoutOrders)
{
    ASSERT_EQ(app->InitDevices(), 0);
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);
    game->SetAIPlayerFactory([](int32_t id) { return std::make_unique<SubstituteAIPlayer>(id); });
    for (int i = 0; i < 2000 && !game->IsGameRunning(); ++i) Frame();
    ASSERT_TRUE(game->IsGameRunning());

    const GameInfo& info = app->GetGameInfo();
    const World* world = game->GetWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_GE(world->GetPlayerCount(), 3u);
    EXPECT_EQ(info.GetPlayerConst(1).type, PlayerType::AI);
    EXPECT_EQ(info.GetPlayerConst(1).aiDifficulty, GameInfoPlayer::kIdleComputer);
    EXPECT_EQ(info.GetPlayerConst(2).aiDifficulty, -1);
    for (uint32_t seat = 0; seat < 3; ++seat) {
        EXPECT_EQ(static_cast<int32_t>(info.GetPlayerConst(seat).simPlayerId), world->GetPlayerAt(seat)->GetID())
            << "seat " << seat;
    }
    GameAI* ai = game->GetAIManager();
    ASSERT_NE(ai, nullptr);
    ASSERT_EQ(ai->GetAIPlayerCount(), 2u);
    const auto levelOf = [ai](const GameInfoPlayer& slot) {
        auto* player = dynamic_cast<SubstituteAIPlayer*>(ai->FindAIPlayer(static_cast<int32_t>(slot.simPlayerId)));
        return player != nullptr ? player->GetAILevel() : -1;
    };
    EXPECT_EQ(levelOf(info.GetPlayerConst(1)), 0) << "the idle seat gives no orders";
    EXPECT_EQ(levelOf(info.GetPlayerConst(2)), 1) << "the computer plays";
}

} // namespace
