/*
 * Checks that the script libraries can be found by name just as long as their holder lives, and
 * that objects the game attaches through the holder show up in the libraries' static getters until
 * they are detached. The watcher's library is created and destroyed separately, together with the
 * watcher, whose displayed lines are checked before and after it is made active. Libraries, holder
 * and watcher are reached through static functions, so each test ends by taking down what it set
 * up, or the next would find it.
 */
#include "Src/Lua/ScriptLibraries.h"

#include <gtest/gtest.h>

#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Src/Lua/LCWatcher.h"

namespace {

// The watcher's library is not in this list, because the holder does not bring it;
// LuaLCWatcherLib::Create does.
const char* const kNames[] = {"gameobj_game",   "game_misc",  "lib_localizer", "lualib_quon",
                              "luacameralib",   "GameEngine", "Sound",         "luanisletlib",
                              "luaanimatorlib", "blueprint",  "simvis"};

TEST(ScriptLibraries, NamesExistWhileTheHolderLives)
{
    {
        // The inner block ends the holder's life before the second loop. The state is declared
        // after the holder, so it is closed first.
        ScriptLibraries libraries;
        LuaConfig state("test");
        for (const char* name : kNames) {
            SCOPED_TRACE(name);
            EXPECT_NE(LuaLibMan::FindLibrary(name), nullptr);
            EXPECT_TRUE(state.RegisterLibrary(name));
            EXPECT_TRUE(state.DeRegisterLibrary(name));
        }
    }
    for (const char* name : kNames) {
        EXPECT_EQ(LuaLibMan::FindLibrary(name), nullptr) << name;
    }
}

// The game reaches the libraries' attachments through the holder while it
// lives, and not at all afterwards.
TEST(ScriptLibraries, TheGameAttachesItsObjectsThroughTheHolder)
{
    // One address serves as camera, world and event system. The pointers are only stored and
    // compared here, never followed, so no real objects are needed, just a value that is not null.
    int camera = 0;
    World* world = reinterpret_cast<World*>(&camera);
    Zarv* events = reinterpret_cast<Zarv*>(&camera);
    {
        ScriptLibraries libraries;
        GameLuaLinks* links = GameLuaLinks::Get();
        // The holder itself is the link the game gets, so its constructor must have set it and its
        // destructor must clear it, as the last check of this test shows.
        ASSERT_EQ(links, &libraries);
        links->AttachCamera(&camera, events);
        links->AttachAnimator(events);
        links->AttachNISlet(world, &camera);
        links->AttachSound(world);
        EXPECT_EQ(LuaCameraLib::GetCameraController(), &camera);
        EXPECT_EQ(LuaCameraLib::GetEventSystem(), events);
        EXPECT_EQ(LuaAnimatorLib::GetEventSystem(), events);
        EXPECT_EQ(LuaNISletLib::GetWorld(), world);
        EXPECT_EQ(LuaNISletLib::GetCameraController(), &camera);
        EXPECT_EQ(LuaSoundLib::GetWorld(), world);
        links->DetachCamera();
        links->DetachAnimator();
        links->DetachNISlet();
        links->DetachSound();
        EXPECT_EQ(LuaCameraLib::GetCameraController(), nullptr);
        EXPECT_EQ(LuaAnimatorLib::GetEventSystem(), nullptr);
        EXPECT_EQ(LuaNISletLib::GetWorld(), nullptr);
        EXPECT_EQ(LuaSoundLib::GetWorld(), nullptr);
    }
    EXPECT_EQ(GameLuaLinks::Get(), nullptr);
}

TEST(LCWatcher, LibraryAndWatcherLiveTogether)
{
    EXPECT_EQ(LCWatcher::Instance(), nullptr);
    LuaLCWatcherLib::Create();
    EXPECT_NE(LuaLibMan::FindLibrary("lualcwatcher"), nullptr);
    // ASSERT ends the test here if Create made no watcher.
    ASSERT_NE(LCWatcher::Instance(), nullptr);
    LuaLCWatcherLib::Destroy();
    EXPECT_EQ(LuaLibMan::FindLibrary("lualcwatcher"), nullptr);
    EXPECT_EQ(LCWatcher::Instance(), nullptr);
}

} // namespace

namespace {

TEST(LCWatcher, ShowsGlobalValuesOnlyWhileActive)
{
    // The global state has to exist before GetState, and it is shut down last because the watcher
    // was given a reference to it.
    GlobalLua::Initialize();
    LuaConfig& state = GlobalLua::GetState();
    state.SetNumber("health", 42.5);
    state.SetString("mode", "attack");
    LuaLCWatcherLib::Create();
    LCWatcher& watcher = *LCWatcher::Instance();
    watcher.AddState("global", state);
    // The third name is never set, so its filter must stay without entries.
    for (const char* name : {"health", "mode", "nothing"}) watcher.FindState("global")->AddFilter(name);
    watcher.SelectState("global");

    const auto& filters = watcher.FindState("global")->GetFilters();
    watcher.Update(); // inactive: nothing read
    // The entry for "health" is already there with an empty line, so the text seen after the next
    // Update comes from being active.
    EXPECT_EQ(filters[0].entries[0].line, "");
    watcher.SetActive(true);
    watcher.Update();
    // Numbers are shown with four decimals, so 42.5 becomes 42.5000; strings appear as they are.
    EXPECT_EQ(filters[0].entries[0].line, "health :\t42.5000");
    EXPECT_EQ(filters[1].entries[0].line, "mode :\tattack");
    EXPECT_TRUE(filters[2].entries.empty());
    LuaLCWatcherLib::Destroy();
    GlobalLua::Shutdown();
}

} // namespace
