#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/AppLoadScreenForm.h"
#include "Src/GameObj/tests/RecordingApplication.h"

namespace {

class FrontEndStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat::Window::SetSleepHook([this](uint32_t ms) { sleeps.push_back(ms); });
        SetOptions({});
    }
    void TearDown() override
    {
        Plat::Window::SetSleepHook(nullptr);
        SetOptions({});
    }
    static void SetOptions(std::vector<const char*> args)
    {
        args.insert(args.begin(), "gravetide");
        Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
        Plat::Options::Setup();
    }
    // One application frame as far as the front end sees it: its update,
    // then the widget library's screen updates.
    static void Frame(UIFrontEnd& fe)
    {
        fe.Update(true, 0.016f);
        UI::ScreenManager::i().Update(0.016f);
    }
    // Runs frames until the menus are up or `limit` frames passed; returns
    // the frames run.
    int RunUntilMenus(UIFrontEnd& fe, int limit = 10)
    {
        int frames = 0;
        while (fe.GetState() != UIFrontEnd::kMenus && frames < limit) {
            Frame(fe);
            ++frames;
        }
        return frames;
    }

    RecordingApplication app;
    std::vector<uint32_t> sleeps;
};

TEST_F(FrontEndStart, AfterRestartLoadsTheModInTheSecondUpdateOfTheLoadScreen)
{
    UIFrontEnd fe;
    ASSERT_TRUE(fe.Begin(FESM_AfterRestart, nullptr));
    EXPECT_EQ(fe.GetPendingStep(), FELS_ShowLoadScreen);

    Frame(fe); // the load screen comes up and is drawn once
    EXPECT_EQ(fe.GetState(), UIFrontEnd::kLoadScreen);
    EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive("AppLoadScreen"));
    EXPECT_EQ(app.loadModCalls, 0);
    Frame(fe); // its second update loads the mod
    EXPECT_EQ(app.loadModCalls, 1);
    EXPECT_EQ(fe.GetPendingStep(), FELS_CreatePostModForms);
    Frame(fe);
    EXPECT_EQ(fe.GetState(), UIFrontEnd::kMenus);
    EXPECT_EQ(app.versionChecksumCalls, 1);
    EXPECT_FALSE(UI::ScreenManager::i().IsScreenActive("AppLoadScreen"));
    EXPECT_TRUE(sleeps.empty()); // no movie pause
    // Cleared once when shown, then its updates ask for no clearing while it
    // covers the frame; the menus after it are drawn on a cleared frame.
    ASSERT_GE(app.clearBackBuffer.size(), 3u);
    EXPECT_TRUE(app.clearBackBuffer.front());
    EXPECT_FALSE(app.clearBackBuffer[1]);
    EXPECT_TRUE(app.clearBackBuffer.back());

    fe.End(FEER_Quit);
    EXPECT_EQ(fe.GetState(), UIFrontEnd::kIdle);
    EXPECT_EQ(fe.GetAppLoadScreen(), nullptr);
    EXPECT_EQ(UI::ScreenManager::i().FindScreen("AppLoadScreen"), nullptr);
    EXPECT_TRUE(app.quitCodes.empty());
}

// The pause before the movies is a state of the front end: the updates in
// between return at once, and the first update three seconds of frame time
// or of the platform clock after it began shows the load screen (no movie
// plays, so it follows in the same update).
TEST_F(FrontEndStart, NormalStartWaitsThreeSecondsWithoutBlockingUnlessNoMovies)
{
    struct Case {
        const char* name;
        float dt;          // frame time of each update
        uint64_t clockNs;  // platform clock advance of each update
        int waitingFrames; // updates after step 1 began that still wait
    };
    const Case cases[] = {
        {"frame time", 1.0f, 0, 2},
        {"platform clock", 0.0f, 1'000'000'000ull, 2},
        {"whichever first", 0.5f, 1'500'000'000ull, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t now = 0;
        Plat::Time::SetClock([&now] { return now; });
        UIFrontEnd fe;
        ASSERT_TRUE(fe.Begin(FESM_Normal, nullptr));
        EXPECT_EQ(fe.GetPendingStep(), FELS_PlayMovies);
        fe.Update(true, c.dt); // step 1 begins
        EXPECT_EQ(fe.GetState(), UIFrontEnd::kPlayingMovies);
        for (int i = 0; i < c.waitingFrames; ++i) {
            now += c.clockNs;
            fe.Update(true, c.dt);
            EXPECT_TRUE(fe.IsWaitingForMovies());
            EXPECT_EQ(fe.GetState(), UIFrontEnd::kPlayingMovies);
        }
        now += c.clockNs;
        fe.Update(true, c.dt);
        EXPECT_FALSE(fe.IsWaitingForMovies());
        EXPECT_EQ(fe.GetState(), UIFrontEnd::kLoadScreen);
        EXPECT_EQ(fe.GetPendingStep(), FELS_None);
        fe.End(FEER_Quit);
        Plat::Time::SetClock({});
    }
    EXPECT_TRUE(sleeps.empty());

    SetOptions({"-nomovies"});
    UIFrontEnd fe;
    ASSERT_TRUE(fe.Begin(FESM_Normal, nullptr));
    EXPECT_EQ(fe.GetPendingStep(), FELS_ShowLoadScreen);
    EXPECT_EQ(RunUntilMenus(fe), 3);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(FrontEndStart, EachStartModeChoosesItsFirstStep)
{
    struct Case {
        int32_t mode;
        const void* data;
        int32_t step;      // pending after Begin
        int32_t startMode; // as Begin leaves it
    };
    const Case cases[] = {
        {FESM_Normal, nullptr, FELS_PlayMovies, FESM_Normal},
        {FESM_AfterGame, nullptr, FELS_CreatePostModForms, FESM_AfterGame},
        {FESM_LoadGame, nullptr, FELS_CreatePostModForms, FESM_AfterGame}, // nothing to load: the menus
        {FESM_RestartGame, nullptr, FELS_CreatePostModForms, FESM_RestartGame},
        {FESM_Playback, "none.rec", FELS_CreatePostModForms, FESM_AfterGame}, // not a recording: the menus
        {FESM_AfterRestart, nullptr, FELS_ShowLoadScreen, FESM_AfterRestart},
        {99, nullptr, FELS_None, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UIFrontEnd fe;
        ASSERT_TRUE(fe.Begin(c.mode, c.data));
        EXPECT_EQ(fe.GetPendingStep(), c.step);
        EXPECT_EQ(fe.GetStartMode(), c.startMode);
        EXPECT_EQ(fe.GetState(), UIFrontEnd::kIdle);
        fe.End(FEER_Quit);
    }
    EXPECT_EQ(app.gameStartRequests, 0);
}

TEST_F(FrontEndStart, ModThatDoesNotLoadQuitsWithFour)
{
    app.loadModResult = false;
    UIFrontEnd fe;
    ASSERT_TRUE(fe.Begin(FESM_AfterRestart, nullptr));
    RunUntilMenus(fe, 5);
    EXPECT_EQ(app.quitCodes, (std::vector<int32_t>{4}));
    EXPECT_NE(fe.GetState(), UIFrontEnd::kMenus);
}

TEST_F(FrontEndStart, ReturnAfterGameGoesStraightToTheMenus)
{
    for (int32_t mode : {FESM_AfterGame, FESM_RestartGame}) {
        SCOPED_TRACE(mode);
        UIFrontEnd fe;
        ASSERT_TRUE(fe.Begin(mode, nullptr));
        EXPECT_EQ(RunUntilMenus(fe), 1);
        fe.End(FEER_Play);
    }
    EXPECT_EQ(app.loadModCalls, 0); // the mod is loaded already
}

TEST_F(FrontEndStart, UnreadablePlaybackReturnsToTheMenus)
{
    UIFrontEnd fe;
    ASSERT_TRUE(fe.Begin(FESM_Playback, "/nonexistent/gravetide/none.rec"));
    EXPECT_EQ(app.gameStartRequests, 0);
    EXPECT_EQ(fe.GetStartMode(), FESM_AfterGame);
    EXPECT_EQ(RunUntilMenus(fe), 1);
}

} // namespace
