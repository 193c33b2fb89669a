// The frame over doubles: the time step, each game transition, the close
// request, inactive frames, the refresh wait of idle frames and the
// frame-rate channel.
#include "Src/App/TellanApp.h"

#include "Cross/Vantix/Common/Vantix.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/TempRegistryFile.h"
#include "Engine/Util/StatGraph.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/GameObj/GameObj.h"
#include "Src/App/tests/TellanAppTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A monotonic clock the test steps by hand.
struct ManualClock {
    // Starts at one second rather than zero. The value moves when a test calls Advance, so two
    // reads with no step between them give the same time.
    uint64_t nanoseconds = 1'000'000'000;
    // Rounds instead of truncating, because most decimal steps have no exact double: 0.35 s must
    // add 350'000'000 ns, not one less.
    void Advance(double seconds) { nanoseconds += static_cast<uint64_t>(std::llround(seconds * 1e9)); }
};

// Runs one application built with Steps::None, with its clock, sleeps and front end replaced by
// members of the fixture. The hooks capture this, so they have to be taken out again before the
// fixture is destroyed.
class TellanAppFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The command line is process-wide state, so each test begins by setting it back to the
        // bare program name.
        const char* args[] = {"gravetide"};
        Plat::Options::SetCommandLine(1, args);
        Plat::Options::Setup();
        Plat::Time::SetClock([this] { return clock.nanoseconds; });
        Plat::Window::Setup(nullptr, "{test}");
        // Records the requested length without moving the clock. The idle-frame test puts in a
        // hook that does both.
        Plat::Window::SetSleepHook([this](uint32_t ms) { sleeps.push_back(ms); });

        app = std::make_unique<TellanApp>(TellanApp::Steps::None);
        // Has to be set before InitDevices. The log belongs to the fixture, so the tests can read
        // it without reaching into the front end.
        app->SetFrontEndMaker(
            [this]() -> std::unique_ptr<FrontEnd> { return std::make_unique<RecordingFrontEnd>(frontEndLog); });
        ASSERT_EQ(app->InitDevices(), 0);
        // Drops what was recorded during InitDevices, so that counts start from zero: one frame
        // later a test can expect updates to be 1.
        frontEndLog = FrontEndLog{};
    }

    void TearDown() override
    {
        // The application goes first, while the window and the clock it was using are still in
        // place.
        app->ShutdownDevices();
        app.reset();
        Plat::Window::SetSleepHook(nullptr);
        Plat::Window::Shutdown();
        Plat::Time::SetClock(nullptr);
    }

    ApplicationData& Data() { return app->GetData(); }

    TempRegistryFile registry; // the frame reads the registry: not the user's
    ManualClock clock;
    std::vector<uint32_t> sleeps;
    FrontEndLog frontEndLog;
    std::unique_ptr<TellanApp> app;
};

TEST_F(TellanAppFrameTest, TimeStepIsClampedOrFixed)
{
    // Makes the present clock value the start of the measurement, so the first step covers exactly
    // the 0.35 s added next and is cut to 0.2.
    Data().frameTimer.Reset();
    clock.Advance(0.35);
    EXPECT_FLOAT_EQ(app->ComputeTimeStep(), 0.2f);
    clock.Advance(0.19);
    EXPECT_NEAR(app->ComputeTimeStep(), 0.19f, 1e-6);
    clock.Advance(0.2);
    EXPECT_FLOAT_EQ(app->ComputeTimeStep(), 0.2f) << "a step of exactly 0.2 stays 0.2";

    // With a fixed rate the measured time no longer counts: 5 s and 1 ms both give 1/30 s, and the
    // long step is not clamped to 0.2.
    app->SetFixedFrameRate(30.0f);
    clock.Advance(5.0);
    EXPECT_EQ(app->ComputeTimeStep(), 1.0f / 30.0f);
    clock.Advance(0.001);
    EXPECT_EQ(app->ComputeTimeStep(), 1.0f / 30.0f);
}

TEST_F(TellanAppFrameTest, EachTransitionCode)
{
    // One row gives the mode and code to start from, then the expected log line, the codes passed
    // to the front end's end and begin calls, and the mode afterwards. An empty list expects no
    // such call: a stop requested in the front end is logged and changes nothing else.
    struct Case {
        int32_t mode;
        int32_t code;
        const char* trace;
        std::vector<int32_t> ends;
        std::vector<int32_t> begins;
        int32_t modeAfter;
    } cases[] = {
        {AppMode_FrontEnd, Transition_GameStart, "APP -- Game Start", {FEER_Play}, {}, AppMode_Game},
        {AppMode_Game, Transition_GameStop, "APP -- Game Stop", {}, {FESM_AfterGame}, AppMode_FrontEnd},
        {AppMode_FrontEnd, Transition_GameStop, "APP -- Game Stop", {}, {}, AppMode_FrontEnd},
        {AppMode_FrontEnd, Transition_GameLoad, "APP -- Game Load", {FEER_Play}, {FESM_LoadGame}, AppMode_FrontEnd},
        {AppMode_Game, Transition_GameLoad, "APP -- Game Load", {}, {FESM_LoadGame}, AppMode_FrontEnd},
        {AppMode_Game, Transition_GameLoadMetaMap, "APP -- Game Load Meta Map", {}, {FESM_AfterGame}, AppMode_FrontEnd},
        {AppMode_FrontEnd,
         Transition_GamePlayback,
         "APP -- Game Playback",
         {FEER_Play},
         {FESM_Playback},
         AppMode_FrontEnd},
        {AppMode_Game, Transition_GameRestart, "APP -- Game Restart", {}, {FESM_RestartGame}, AppMode_FrontEnd},
        {AppMode_FrontEnd, Transition_GameRestart, "APP -- Game Restart", {}, {FESM_RestartGame}, AppMode_FrontEnd},
    };
    for (const Case& c : cases) {
        Data().appMode = c.mode;
        // Written straight into the data, so a row can pair a mode with a code freely. No load
        // description or meta map name is supplied, and the front end is expected to begin even
        // so.
        Data().pendingTransition = c.code;
        Data().clearBackBuffer = false;
        frontEndLog = FrontEndLog{};
        // A new sink for each row, so a line logged by an earlier row cannot satisfy this one.
        db::CaptureSink capture;

        app->ProcessPendingTransition();

        EXPECT_EQ(Data().pendingTransition, Transition_None);
        EXPECT_TRUE(capture.Contains(c.trace)) << c.trace;
        EXPECT_EQ(frontEndLog.ends, c.ends) << c.trace << " from mode " << c.mode;
        EXPECT_EQ(frontEndLog.begins, c.begins) << c.trace << " from mode " << c.mode;
        EXPECT_EQ(Data().appMode, c.modeAfter) << c.trace << " from mode " << c.mode;
        // The flag was cleared before the call, so true here comes from the transition. The meta
        // map load expects it to stay false.
        EXPECT_EQ(Data().clearBackBuffer, c.code == Transition_GameLoad) << c.trace;
    }
}

TEST_F(TellanAppFrameTest, UnknownCodesAreDroppedSilently)
{
    // The front end log is not reset between codes, so its empty lists hold for the whole run up
    // to that point.
    for (int32_t code : {7, -1, 100}) {
        Data().pendingTransition = code;
        db::CaptureSink capture;
        app->ProcessPendingTransition();
        EXPECT_EQ(Data().pendingTransition, Transition_None);
        EXPECT_TRUE(capture.Texts().empty()) << code;
        EXPECT_TRUE(frontEndLog.begins.empty());
        EXPECT_TRUE(frontEndLog.ends.empty());
    }
}

TEST_F(TellanAppFrameTest, ASecondRequestBeforeTheFrameReplacesTheFirst)
{
    app->RequestGameStart();
    // There is one pending code, not a queue: the restart overwrites the start.
    app->RequestGameRestart();
    EXPECT_TRUE(app->IsGameRestartPending());
    db::CaptureSink capture;
    app->Frame();
    EXPECT_FALSE(capture.Contains("APP -- Game Start"));
    EXPECT_TRUE(capture.Contains("APP -- Game Restart"));
    EXPECT_EQ(Data().appMode, AppMode_FrontEnd);
    EXPECT_EQ(app->GetGamesStarted(), 0);

    // The count reaching 1 and not 2 shows that the overwritten start was lost, not postponed.
    app->RequestGameStart();
    app->Frame();
    EXPECT_EQ(app->GetGamesStarted(), 1);
    EXPECT_EQ(Data().appMode, AppMode_Game);
}

TEST_F(TellanAppFrameTest, TwoLoadRequestsBeforeAFrameKeepOnlyTheSecond)
{
    ScenarioInfo first;
    first.SetPath("Data:Scenarios/SP/first.sgb");
    ScenarioInfo second;
    second.SetPath("Data:Scenarios/SP/second.sgb");
    app->RequestGameLoad(first);
    app->RequestGameLoad(second);
    ASSERT_NE(Data().pendingLoad, nullptr);
    // The name comes back without its directory and extension: "Data:Scenarios/SP/second.sgb"
    // gives "second".
    EXPECT_STREQ(Data().pendingLoad->GetFileName(), "second");

    Data().clearBackBuffer = false;
    app->Frame();

    ASSERT_EQ(frontEndLog.begins, std::vector<int32_t>{FESM_LoadGame});
    // The front end received the second description during Begin; the
    // application no longer holds it afterwards.
    ASSERT_NE(frontEndLog.beginData[0], nullptr);
    // Compares the name noted while Begin ran. The recorded data pointer is tested against null
    // but not followed, since the description may be gone by now.
    EXPECT_EQ(frontEndLog.loadedFileName, "second");
    EXPECT_EQ(Data().pendingLoad, nullptr);
    EXPECT_TRUE(Data().clearBackBuffer);
}

TEST_F(TellanAppFrameTest, AMapOnlyCampaignSaveWaitsForTheGameToEnd)
{
    // The mode decides whether the request waits. In a game the file name is kept beside the code
    // until the transition is processed.
    Data().appMode = AppMode_Game;
    app->RequestMetaMapLoad("campaign1");
    EXPECT_EQ(Data().pendingTransition, Transition_GameLoadMetaMap);
    EXPECT_EQ(Data().pendingMetaMapFile, "campaign1");

    db::CaptureSink capture;
    app->ProcessPendingTransition();
    // The load is attempted during the transition and fails. The name is cleared all the same, so
    // a later transition cannot pick it up.
    EXPECT_TRUE(capture.Contains("GAME -- Failed to load meta map state file 'campaign1'."));
    EXPECT_TRUE(Data().pendingMetaMapFile.empty());
    EXPECT_EQ(frontEndLog.begins, std::vector<int32_t>{FESM_AfterGame}) << "the front end begins all the same";

    // In the front end the map is loaded at once; nothing waits.
    capture.Clear();
    // The transition above left the mode at the front end, so the same call now tries the load
    // itself and returns its failure.
    EXPECT_FALSE(app->RequestMetaMapLoad("campaign2"));
    EXPECT_EQ(Data().pendingTransition, Transition_None);
    EXPECT_TRUE(capture.Contains("GAME -- Failed to load meta map state file 'campaign2'."));
}

TEST_F(TellanAppFrameTest, PlaybackNeedsAReadableRecording)
{
    EXPECT_FALSE(app->RequestGamePlayback("playback:missing.rec"));
    // A refused request must leave neither a code nor a file name, or the next frame would act on
    // it.
    EXPECT_EQ(Data().pendingTransition, Transition_None);
    EXPECT_TRUE(Data().pendingReplayFile.empty());
}

TEST_F(TellanAppFrameTest, ACloseRequestEndsTheLoopWithCodeZeroAfterTheFrame)
{
    // Starts from a nonzero code, so the 0 checked below must have been written by the close
    // request.
    Data().exitCode = 5;
    Plat::Window::QueueEvent({Plat::WindowEvent::Close, 0, 0});
    Plat::Window::ProcessMessages();
    const int updatesBefore = frontEndLog.updates;

    EXPECT_FALSE(app->Frame());

    EXPECT_EQ(Data().exitCode, 0);
    EXPECT_FALSE(app->IsRestartRequested());
    EXPECT_EQ(frontEndLog.updates, updatesBefore + 1) << "the rest of the frame still runs";
    EXPECT_EQ(app->GetUIFrameCount(), 1) << "and it still draws";
}

TEST_F(TellanAppFrameTest, QuitFromTheFrontEndEndsTheLoopWithItsCode)
{
    auto* frontEnd = static_cast<RecordingFrontEnd*>(app->GetFrontEnd());
    // Quit is called in the middle of the frame, from the front end's update, and that same Frame
    // call already returns false.
    frontEnd->onUpdate = [this] { app->Quit(7); };
    EXPECT_FALSE(app->Frame());
    EXPECT_EQ(app->Shutdown(), 7);
}

TEST_F(TellanAppFrameTest, AnInactiveFrameNeitherDrawsNorCountsAndSleeps)
{
    Plat::Window::SetActive(false);
    // Both switches must be off for the frame to count as inactive. Further down forceActive alone
    // is enough, with the window still inactive.
    Data().forceActive = false;
    sleeps.clear();

    EXPECT_TRUE(app->Frame());
    EXPECT_EQ(app->GetUIFrameCount(), 0);
    EXPECT_EQ(sleeps, std::vector<uint32_t>{10});
    EXPECT_EQ(frontEndLog.updates, 1) << "the front end still runs";

    Data().forceActive = true;
    sleeps.clear();
    EXPECT_TRUE(app->Frame());
    EXPECT_EQ(app->GetUIFrameCount(), 1);
    EXPECT_TRUE(sleeps.empty());
}

// With vsync off a frame that only waits on the player sleeps to the next
// refresh tick of the device's mode; one that a script, a fixed frame rate,
// an input file, a transition or a running game drives goes on at once.
TEST_F(TellanAppFrameTest, AnIdleFrameWithoutVsyncSleepsToTheNextRefresh)
{
    vxResetState();
    vx::DriverDesc null;
    null.name = "Null";
    ASSERT_TRUE(vxOpenDevice(&null));
    auto setMode = [](bool vsync) {
        vx::DisplayMode mode;
        mode.width = 640;
        mode.height = 480;
        // At 50 Hz one refresh lasts 1000 / 50 = 20 ms, the length the sleeping rows expect.
        mode.refreshRate = 50;
        mode.modeFlags = vx::MODE_WINDOWED | (vsync ? 0 : vx::MODE_NOVSYNC);
        return vxSetMode(&mode);
    };
    ASSERT_EQ(setMode(false), 2);
    // The sleep moves the test's clock, so each idle frame sleeps one
    // whole period of 20 ms.
    Plat::Window::SetSleepHook([this](uint32_t ms) {
        sleeps.push_back(ms);
        // Time passes as in a real sleep: 20 ms moves the clock by 20'000'000 ns, so the second
        // frame starts one period later.
        clock.Advance(ms / 1000.0);
    });
    // Keeps the 10 ms sleep of inactive frames out of the recorded list.
    Data().forceActive = true;
    GameObj& game = *app->GetGameObj();
    auto* frontEnd = static_cast<RecordingFrontEnd*>(app->GetFrontEnd());

    // The arrangement is made once and then two frames run, so {20, 20} means that both slept and
    // {} that neither did. The transition row requests a stop because in the front end that
    // neither begins nor ends anything, which leaves the later rows undisturbed.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<uint32_t> sleeps; // of two frames
    } cases[] = {
        {"the idle front end", [] {}, {20, 20}},
        {"a fixed frame rate", [this] { app->SetFixedFrameRate(30.0f); }, {}},
        {"an input file with lines left", [this] { app->SetInputFilePending(true); }, {}},
        {"a transition requested in the frame", [&] { frontEnd->onUpdate = [this] { app->RequestGameStop(); }; }, {}},
        {"a script drives the front end",
         [] {
             const char* args[] = {"gravetide", "-Init", "scripts/skirmish.lua"};
             Plat::Options::SetCommandLine(3, args);
             Plat::Options::Setup();
         },
         {}},
        {"a game that runs", [this] { Data().appMode = AppMode_Game; }, {}},
        {"a paused game",
         [&] {
             // The mode is the same as in the row before; the pause alone makes the frames sleep
             // again.
             Data().appMode = AppMode_Game;
             game.SetPaused(true);
         },
         {20, 20}},
        {"vsync on: the device waits instead", [&] { ASSERT_EQ(setMode(true), 2); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Cleared after the arrangement, so that the list holds the two frames' sleeps and nothing
        // else.
        sleeps.clear();
        EXPECT_TRUE(app->Frame());
        EXPECT_TRUE(app->Frame());
        EXPECT_EQ(sleeps, c.sleeps);

        // Back to the idle front end without vsync.
        const char* args[] = {"gravetide"};
        // Undoes every arrangement whichever row ran. An "-Init" left on the command line, for
        // example, would keep the paused game from sleeping.
        Plat::Options::SetCommandLine(1, args);
        Plat::Options::Setup();
        app->ClearFixedFrameRate();
        app->SetInputFilePending(false);
        frontEnd->onUpdate = nullptr;
        game.SetPaused(false);
        Data().appMode = AppMode_FrontEnd;
        ASSERT_EQ(setMode(false), 2);
    }
    vxDestroyDevice();
}

TEST_F(TellanAppFrameTest, InputTimersGrowByTheStep)
{
    // At 10 frames a second the step is 0.1 s though the clock stands still. The two different
    // starting values show that the step is added: 0 becomes 0.1 and 1 becomes 1.1.
    app->SetFixedFrameRate(10.0f);
    Data().timeSinceKeyboardInput = 0.0f;
    Data().timeSinceMouseInput = 1.0f;
    app->Frame();
    EXPECT_FLOAT_EQ(app->GetTimeSinceKeyboardInput(), 0.1f);
    EXPECT_FLOAT_EQ(app->GetTimeSinceMouseInput(), 1.1f);
}

// The frame block's clock, stepped by the test.
double BlockClock(void* context)
{
    // The context is the address of the test's own double, which must stay alive as long as the
    // block may read it.
    return *static_cast<double*>(context);
}

TEST_F(TellanAppFrameTest, FrameRateChannelIsCappedAndSkipsZeroTimes)
{
    double now = 0.0;
    Data().frameBlock = PerfBlock("frameTotal", &BlockClock, &now);
    const StatGraph::Handle fps = Data().statChannels[Stat_Fps];
    // Looks the channel up by its handle on each call, so no channel pointer is held across a
    // frame.
    auto samples = [&] { return StatGraph::ChannelGet(fps)->samples.size(); };
    const size_t before = samples();

    // Each frame's block measures what the clock moved while it ran: a frame
    // whose measured time is 0 submits nothing.
    app->Frame();
    EXPECT_EQ(samples(), before);

    auto* frontEnd = static_cast<RecordingFrontEnd*>(app->GetFrontEnd());
    // The update runs inside the measured block, so the frame appears to take 1 ms. That would be
    // 1000 frames a second, and the channel stores the cap of 250.
    frontEnd->onUpdate = [&now] { now += 0.001; };
    app->Frame();
    ASSERT_EQ(samples(), before + 1);
    const StatGraph::Channel* channel = StatGraph::ChannelGet(fps);
    // The samples form a ring that begins at oldest, so the newest lies size - 1 places further,
    // wrapped: with 4 samples and oldest 1 it is (1 + 4 - 1) % 4 = 0. The assertion above
    // guarantees a size of at least 1, so the modulo is valid.
    const size_t newest = (channel->oldest + channel->samples.size() - 1) % channel->samples.size();
    EXPECT_EQ(channel->samples[newest], 250.0f);

    frontEnd->onUpdate = [&now] { now += 0.02; };
    app->Frame();
    const StatGraph::Channel* after = StatGraph::ChannelGet(fps);
    const size_t latest = (after->oldest + after->samples.size() - 1) % after->samples.size();
    // 1 / 0.02 is 50, below the cap. The tolerance covers the rounding in the difference of two
    // clock values.
    EXPECT_NEAR(after->samples[latest], 50.0f, 1e-3);
}

} // namespace
