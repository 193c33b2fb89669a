// The Lua value watcher in the application's frames: a running skirmish
// offers its mission-script state as "ZARV", the frame refreshes the
// watched values while the window is active and shows the display on the
// world view, and the game's end stops the watcher.
#include "Src/App/tests/VisualAppTest.h"

#include "Cross/RenderAnim/DebugRenderProxyImp.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/SimVisWidget.h"
#include "Src/Lua/LCWatcher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test runs with a global Lua state, the watcher library registered in it and a live
// LCWatcher. The setup order matters, since the library needs the state to register in, and
// teardown undoes the parts in reverse.
class LuaWatcherAppTest : public VisualAppTest {
protected:
    void SetUp() override
    {
        VisualAppTest::SetUp();
        // Another user of the process may already have initialized the shared state, so the
        // fixture notes whether it did so itself and shuts down only its own.
        m_ownsGlobalLua = !GlobalLua::IsInitialized();
        if (m_ownsGlobalLua) GlobalLua::Initialize();
        // As the global step "Lua Tools" makes them.
        LuaLCWatcherLib::Create();
        ASSERT_TRUE(GlobalLua::GetState().RegisterLibrary(LuaLCWatcherLib::kName));
    }
    void TearDown() override
    {
        // The application goes first, while the watcher that its frames use still exists.
        VisualAppTest::TearDown();
        if (GlobalLua::IsInitialized()) GlobalLua::GetState().DeRegisterLibrary(LuaLCWatcherLib::kName);
        LuaLCWatcherLib::Destroy();
        if (m_ownsGlobalLua) GlobalLua::Shutdown();
        // The active flag is global to the process and a test clears it, possibly leaving early on
        // a failed assertion.
        Plat::Window::SetActive(true);
    }
    void Console(const char* line) { ASSERT_TRUE(GlobalLua::GetState().RunString(line, false)) << line; }
    // Reads the first entry of the first filter. The state must be on offer, or the pointer is
    // null, and at() throws if no filter or entry matched.
    const std::string& WatchedLine() const
    {
        return LCWatcher::Instance()->FindState("ZARV")->GetFilters().at(0).entries.at(0).line;
    }

private:
    bool m_ownsGlobalLua = false;
};

TEST_F(LuaWatcherAppTest, TheFramesRefreshTheMissionScriptsValuesWhileTheWindowIsActive)
{
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    GameObj* game = nullptr;
    // A start request is only carried out by later frames, so the loop waits for a first game tick
    // and gives up after 100 frames.
    for (int i = 0; i < 100 && !(game && game->GetWorld() && game->GetWorld()->GetGameTicks() > 0); ++i) {
        Frame();
        game = app->GetGameObj();
    }
    ASSERT_NE(game, nullptr);
    ASSERT_NE(LCWatcher::Instance()->FindState("ZARV"), nullptr) << "the game offered its mission script";
    LuaConfig& zarv = game->GetWorld()->GetZarv().GetState();
    zarv.SetNumber("watch_me", 7);

    // The value is already there before the next frame, so these commands fill the entries
    // themselves. Later changes need a frame to show.
    Console("LCWatcher_AddFilter('ZARV', 'watch_') LCWatcher_Activate(true) LCWatcher_SelectState('ZARV')");
    EXPECT_EQ(WatchedLine(), "watch_me :\t7.0000");
    zarv.SetNumber("watch_me", 8);
    Frame();
    EXPECT_EQ(WatchedLine(), "watch_me :\t8.0000");
    auto* screen = static_cast<GameScreen*>(game->GetGameScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->GetWorldView().GetDebugRender().IsShown(LCWatcher::kDisplay));
    EXPECT_EQ(LCWatcher::Instance()->GetDebugRender(), nullptr) << "held for the update only";

    // The value becomes 9 while the window is inactive, so the line must still read 8 after one
    // frame and 9 after the first active one.
    Plat::Window::SetActive(false);
    zarv.SetNumber("watch_me", 9);
    Frame();
    EXPECT_EQ(WatchedLine(), "watch_me :\t8.0000") << "not refreshed while the window is inactive";
    Plat::Window::SetActive(true);
    Frame();
    EXPECT_EQ(WatchedLine(), "watch_me :\t9.0000");

    // The stop is only a request; the next frame ends the game, which withdraws the state and
    // switches the watcher off.
    app->RequestGameStop();
    Frame();
    EXPECT_EQ(LCWatcher::Instance()->FindState("ZARV"), nullptr);
    EXPECT_FALSE(LCWatcher::Instance()->IsActive());
    Frame(); // nothing left to draw into
}

} // namespace
