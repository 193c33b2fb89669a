// Start-up steps whose rules are the application's own: option and setting
// mappings, the memory check, and the online step's life.
#include "Src/App/AppInit.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Logger.h"
#include "Engine/Plat/Window.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/App/TellanApp.h"
#include "Engine/Plat/Options.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaLibrary.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Cross/RenderAnim/RenderProxyImp.h"
#include "Cross/RenderAnim/SoundProxyImp.h"
#include "Src/GameObj/GameUIHolder.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/match/MatchService.h"
#include "Src/Lua/LCWatcher.h"
#include "Src/Lua/DevConsole.h"
#include "Engine/UI/ScreenManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Replaces the process-wide options with the given ones. The program name goes in first because
// slot 0 of a command line is the program, not an option, so without it the first option would sit
// where the name belongs. An empty list means a plain start with no options.
void SetInitOptions(std::vector<const char*> args)
{
    // The list was taken by value, so the insert changes a copy and the test's own case table
    // keeps its contents.
    args.insert(args.begin(), "gravetide");
    Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
    Plat::Options::Setup();
}

// The second option counts only together with the first: "-nohwcursor" alone gives mode 1, both
// give mode 2, and "-noplatcursor" alone stays at mode 0, the same as no options at all.
TEST(AppInitTest, CursorModeFollowsTheOptions)
{
    struct Case {
        std::vector<const char*> options;
        int32_t mode;
    } cases[] = {
        {{}, 0},
        {{"-nohwcursor"}, 1},
        {{"-nohwcursor", "-noplatcursor"}, 2},
        {{"-noplatcursor"}, 0},
    };
    for (const Case& c : cases) {
        SetInitOptions(c.options);
        EXPECT_EQ(AppInit::CursorModeFromOptions(), c.mode) << c.options.size();
    }
    // Options outlive the test, so a plain command line is put back for whatever runs next.
    SetInitOptions({});
}

// The count is passed by pointer so that a setting that is absent (null) differs from one set to
// zero. Null gives the default of 3, while a present value is clamped: 0 and -4 become 1, 12
// becomes 7, and 5 and 7 pass through unchanged.
TEST(AppInitTest, DynamicLightsAreKeptBetweenOneAndSeven)
{
    const int zero = 0, twelve = 12, negative = -4, five = 5, seven = 7;
    EXPECT_EQ(AppInit::DynamicLightCount(nullptr), 3);
    EXPECT_EQ(AppInit::DynamicLightCount(&zero), 1);
    EXPECT_EQ(AppInit::DynamicLightCount(&negative), 1);
    EXPECT_EQ(AppInit::DynamicLightCount(&twelve), 7);
    EXPECT_EQ(AppInit::DynamicLightCount(&five), 5);
    EXPECT_EQ(AppInit::DynamicLightCount(&seven), 7);
}

// The whole name must match, apart from case: "germanic" starts with a known name and still falls
// back to "en", as do an empty and a null name.
TEST(AppInitTest, LanguageCodesIgnoreCaseAndDefaultToEnglish)
{
    EXPECT_STREQ(AppInit::LanguageCode("german"), "de");
    EXPECT_STREQ(AppInit::LanguageCode("GERMAN"), "de");
    EXPECT_STREQ(AppInit::LanguageCode("Japanese"), "ja");
    EXPECT_STREQ(AppInit::LanguageCode("english"), "en");
    EXPECT_STREQ(AppInit::LanguageCode("germanic"), "en");
    EXPECT_STREQ(AppInit::LanguageCode(""), "en");
    EXPECT_STREQ(AppInit::LanguageCode(nullptr), "en");
}

// The online client's trusted certificates come from a file the player
// names: every whole block is taken, in order, and a file that was cut off
// inside a block is trusted not at all.
TEST(AppInitTest, ACertificateFileGivesItsWholeBlocksAndACutFileNone)
{
    const std::string a = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----";
    const std::string b = "-----BEGIN CERTIFICATE-----\nBBBB\n-----END CERTIFICATE-----";
    const struct {
        std::string pem;
        size_t limit;
        std::vector<std::string> expected;
    } cases[] = {
        {a + "\n", 32, {a + "\n"}},
        {"# the group's own authority\n" + a + "\nsubject=x\n" + b + "\n", 32, {a + "\n", b + "\n"}},
        {a + b, 1, {a + "\n"}},
        {"-----BEGIN PRIVATE KEY-----\nKKKK\n-----END PRIVATE KEY-----\n", 32, {}},
        {a + "\n-----BEGIN CERTIFICATE-----\nBB", 32, {}},
        {"-----BEGIN CERTIFICATE-----\n" + b, 32, {}},
        // A second BEGIN whose dashes run into the END's, or into the first
        // BEGIN's: the block before it was left open all the same.
        {a + "\n-----BEGIN CERTIFICATE-----\nAAAA\n-----BEGIN CERTIFICATE--------END CERTIFICATE-----\n", 32, {}},
        {"-----BEGIN CERTIFICATE-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", 32, {}},
        {"", 32, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppInit::SplitPemCertificates(c.pem, c.limit), c.expected) << c.pem;
    }
}

// Both limits are inclusive: exactly 250 MiB of RAM with a 384 MiB page file passes, and one byte
// less of either fails. Each figure is judged by itself, so plenty of one does not make up for the
// other. A zero skips only its own check, which is why 0 RAM with a 100 MiB page file still fails
// on the page file.
TEST(AppInitTest, MemoryCheckRefusesSmallMachinesWithTheErrorBox)
{
    constexpr uint64_t MiB = 1024 * 1024;
    struct Case {
        uint64_t ram;
        uint64_t pageFile;
        bool passes;
        const char* box;
    } cases[] = {
        {250 * MiB, 384 * MiB, true, nullptr},
        {250 * MiB - 1, 4096 * MiB, false, "APP -- HALDEN: Memory error"},
        {4096 * MiB, 384 * MiB - 1, false, "APP -- HALDEN: Pagefile error"},
        {0, 0, true, nullptr}, // unknown figures pass
        {0, 100 * MiB, false, "APP -- HALDEN: Pagefile error"},
    };
    for (const Case& c : cases) {
        // A new sink for each case, so that a box raised by an earlier row cannot satisfy a later
        // one.
        db::CaptureSink capture;
        EXPECT_EQ(AppInit::CheckMemory(c.ram, c.pageFile), c.passes) << c.ram << " " << c.pageFile;
        if (c.box) {
            EXPECT_TRUE(capture.Contains(c.box)) << c.box;
        }
        // The summary line is expected whether the check passes or fails. The shift by 20 rounds
        // down to whole MiB, so 250 MiB less one byte is reported as 249MB.
        EXPECT_TRUE(capture.Contains("GAME -- Available memory: " + std::to_string(c.ram >> 20) + "MB RAM, " +
                                     std::to_string(c.pageFile >> 20) + "MB Pagefile"));
    }
}

TEST(AppInitTest, ThisMachineHasItsMemoryCounted)
{
    uint64_t ram = 0, pageFile = 0;
    AppInit::QueryMemory(ram, pageFile);
    EXPECT_GT(ram, 0u);
    // The page file figure may fall short of the RAM by up to 50 MiB (50 * 1024 * 1024 = 52428800
    // bytes).
    EXPECT_GE(pageFile, ram - 52428800u);
}

// One step object is loaded three times, with one more engine folder in place each time. That
// works only if a failed Load undoes its own work, so each failure is followed by a look for
// aliases left behind.
TEST(AppInitTest, FilePathNeedsTheEngineFoldersAndUndoesItsAliases)
{
    SetInitOptions({});
    // The step looks for its folders relative to the working folder, so this has to be in place
    // before the first Load.
    const TempWorkingFolder folder("init_paths");
    auto step = AppInit::InitFilepath();
    {
        db::CaptureSink capture;
        EXPECT_FALSE(step->Load()) << "no engine data folder";
        EXPECT_TRUE(capture.Contains("GAME -- Failed to aliased engine data folder"));
        EXPECT_FALSE(FilePath::HasAliasNamed("log")) << "a failed load leaves no alias behind";
    }
    std::filesystem::create_directories(folder.Path() / "engine" / "data");
    {
        db::CaptureSink capture;
        EXPECT_FALSE(step->Load()) << "no engine movies folder";
        EXPECT_TRUE(capture.Contains("GAME -- Failed to aliased engine movies folder"));
        // The data folder exists by now and only the movies folder is missing, so the alias for
        // data must be rolled back as well.
        EXPECT_FALSE(FilePath::HasAliasNamed("data"));
    }
    std::filesystem::create_directories(folder.Path() / "engine" / "movies");
    ASSERT_TRUE(step->Load());
    for (const char* alias : {"log", "badges", "banners", "screen", "playback", "patch", "stats", "data", "movies"}) {
        EXPECT_TRUE(FilePath::HasAliasNamed(alias)) << alias;
    }
    // The user folders are made where they are missing.
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "LogFiles"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "screenshots"));
    step->Unload();
    for (const char* alias : {"log", "data", "movies"}) EXPECT_FALSE(FilePath::HasAliasNamed(alias)) << alias;
}

// Follows the debug window's placement through two starts. The ini file has x, y and width but no
// height, and a placement counts only when all four are there, so the first start ignores it.
// Unload then stores the window's current place in the local settings, and the second Load reads
// it from there.
TEST(AppInitTest, TheDebugWindowComesBackWhereTheUserLeftIt)
{
    const TempWorkingFolder folder("init_window");
    std::ofstream(folder.Path() / "Quon.ini") << "consoleKey=grave\n";
    std::ofstream(folder.Path() / "Regions.ini") << "lang=english\n";
    std::ofstream(folder.Path() / "Local.ini") << "[global]\ndebug_xpos=10\ndebug_ypos=20\ndebug_width=300\n";
    // The step reads the placement from the local settings, so the configuration has to be loaded
    // before the step is.
    ASSERT_TRUE(LoadConfigFiles(folder.Path().string() + "/"));
    SetInitOptions({"-debugwindow"});
    // The application is built without its own start-up steps, which leaves this test in sole
    // charge of the window step.
    TellanApp app(TellanApp::Steps::None);
    auto step = AppInit::InitWindow(app);

    ASSERT_TRUE(step->Load());
    EXPECT_EQ(Plat::Window::GetTitle(), "Emberfall: Gravetide");
    EXPECT_EQ(Plat::Window::GetName(), app.GetApplicationGuid());
    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(Plat::Logger::DebugWindowGetPos(&x, &y, &w, &h));
    EXPECT_NE(x, 10) << "an incomplete placement is not used";
    EXPECT_NE(w, 300);

    // These numbers differ from the ones in the ini file, so finding them later shows they came
    // from the window. Unload has to read the position before it closes the window.
    Plat::Logger::DebugWindowMove(5, 6, 640, 480);
    step->Unload();
    EXPECT_FALSE(Plat::Logger::DebugWindowIsOpen());
    EXPECT_FALSE(Plat::Window::IsSetUp());
    int height = 0;
    ASSERT_TRUE(AppConfig::GetLocalIni()->GetInt("debug_height", height));
    EXPECT_EQ(height, 480);

    // Complete now: the next start uses it.
    ASSERT_TRUE(step->Load());
    ASSERT_TRUE(Plat::Logger::DebugWindowGetPos(&x, &y, &w, &h));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(w, 640);
    step->Unload();
    // Only after the last Unload, because the step writes the placement into these settings when
    // it unloads.
    UnloadConfigFiles();
    SetInitOptions({});
}

// A game can get a user interface only between the step's Load and Unload. Outside that span
// Create returns null, so callers have to be ready for it. The two proxies are declared before the
// step and so outlive it.
TEST(AppInitTest, GamesGetTheirUserInterfaceWhileTheWidgetLibraryIsUp)
{
    RenderProxyImp render;
    SoundProxyImp sound;
    auto step = AppInit::InitUI(&render, &sound, [](const Plat::InputEvent&) { return false; });
    EXPECT_EQ(GameUIHolder::Create({}), nullptr);
    ASSERT_TRUE(step->Load());
    EXPECT_NE(GameUIHolder::Create({}), nullptr);
    step->Unload();
    EXPECT_EQ(GameUIHolder::Create({}), nullptr);
}

// The process arguments have to be set before Load, which hands them to the manager as it creates
// it. Building the step alone creates nothing: the instance is still null until Load.
TEST(AppInitTest, TheOnlineStepCreatesAndDestroysTheManager)
{
    const char* argv[] = {"gravetide", "-nosessionthread"};
    AppInit::SetProcessArguments(2, argv);
    auto step = AppInit::InitNetwork();
    ASSERT_EQ(Corvex::NetworkManager::Instance(), nullptr);

    ASSERT_TRUE(step->Load());
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_STREQ(manager->GetSettings().title, "qwy1gt");
    EXPECT_STREQ(manager->GetSettings().serviceName, "qwy1gt");
    EXPECT_STREQ(manager->GetSettings().language, "en");
    const char* value = nullptr;
    EXPECT_TRUE(manager->FindOption("-nosessionthread", &value)) << "the process's arguments reach the client";

    step->Unload();
    EXPECT_EQ(Corvex::NetworkManager::Instance(), nullptr);
    // argv is local to this test, so the process arguments are reset before it goes out of scope.
    AppInit::SetProcessArguments(0, nullptr);
}

// The step builds the match service over the session layer, so the match
// accessor and the game's session state answer from it, and the lobby's and
// the game's message channels exist.
TEST(AppInitTest, TheOnlineStepMakesTheMatchServiceTheMatch)
{
    const char* argv[] = {"gravetide", "-nosessionthread"};
    AppInit::SetProcessArguments(2, argv);
    auto step = AppInit::InitNetwork();
    ASSERT_TRUE(step->Load());
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(Corvex::MatchService::GetInstance(), nullptr);
    // The addresses are compared, so the accessor has to return the very service the step created
    // and not merely an equal one.
    EXPECT_EQ(&manager->GetMatchInterface(), Corvex::MatchService::GetInstance());
    // Creating a channel serves as the probe: a refusal means the number is already taken.
    EXPECT_FALSE(manager->GetMessageInterface().CreateChannel(20, true, true)) << "the lobby's channel exists";
    EXPECT_FALSE(manager->GetMessageInterface().CreateChannel(11, true, true)) << "the game's channel exists";
    NetworkSessionState* session = GetNetworkSessionState();
    ASSERT_NE(session, nullptr);
    // The step only sets up the session layer and joins nothing, so the state reports no match and
    // no local peer.
    EXPECT_FALSE(session->IsInMatch());
    EXPECT_EQ(session->GetLocalPeerId(), NetworkSessionState::kNoPeer);
    step->Unload();
    EXPECT_EQ(Corvex::NetworkManager::Instance(), nullptr);
    AppInit::SetProcessArguments(0, nullptr);
}

// A session state that answers true is registered first, so each false below has to come from the
// step's doing. After Load it shows that the online client took over the registration. After the
// step is gone it shows that neither the client's state nor the earlier one is still registered.
TEST(AppInitTest, TheOnlineStepAnswersWhetherAnOnlineSessionIsActive)
{
    struct AlwaysActive final : NetworkSessionState {
        bool IsSessionActive() override { return true; }
    } before;
    NetworkSessionState::Register(&before);
    const char* argv[] = {"gravetide", "-nosessionthread"};
    AppInit::SetProcessArguments(2, argv);
    auto step = AppInit::InitNetwork();

    ASSERT_TRUE(step->Load());
    EXPECT_FALSE(IsNetworkSessionActive()) << "the online client answers: it has no current match";

    step->Unload();
    // The step itself is destroyed too, so the check below covers what its destructor leaves as
    // well as what Unload does.
    step.reset();
    EXPECT_FALSE(IsNetworkSessionActive()) << "the step leaves nothing registered behind";
    AppInit::SetProcessArguments(0, nullptr);
}

// The tools put their functions into the global Lua state, so Lua is loaded first and unloaded
// last. Loading registers the watcher but does not switch it on.
TEST(AppInitTest, LuaToolsRegisterTheWatcherWithTheGlobalState)
{
    auto lua = AppInit::InitLua();
    auto tools = AppInit::InitLuaTools();
    ASSERT_TRUE(lua->Load());
    ASSERT_TRUE(tools->Load());
    EXPECT_NE(LCWatcher::Instance(), nullptr);
    EXPECT_NE(LuaLibMan::FindLibrary("lualcwatcher"), nullptr);
    EXPECT_EQ(GlobalLua::GetState().GetType("LCWatcher_Activate"), LuaConfig::TypeFunction);
    EXPECT_FALSE(LCWatcher::Instance()->IsActive());

    tools->Unload();
    EXPECT_EQ(LCWatcher::Instance(), nullptr);
    EXPECT_EQ(LuaLibMan::FindLibrary("lualcwatcher"), nullptr);
    // Checked while the Lua state is still alive: the tools must take their function out of it
    // themselves and not rely on the state being closed.
    EXPECT_EQ(GlobalLua::GetState().GetType("LCWatcher_Activate"), LuaConfig::TypeNil);
    lua->Unload();
    EXPECT_FALSE(GlobalLua::IsInitialized());
}

// ---- the console step

TEST(AppInitTest, TheConsoleTakesInputFirstAndLowersTheScreensWhileOpen)
{
    const TempWorkingFolder folder("init_console");
    // The console key comes from this file, which is why the grave key opens and closes the
    // console below.
    std::ofstream(folder.Path() / "Quon.ini") << "consoleKey=grave\nconsoleFont=Console\n";
    std::ofstream(folder.Path() / "Regions.ini") << "lang=english\n";
    ASSERT_TRUE(LoadConfigFiles(folder.Path().string() + "/"));
    TellanApp app(TellanApp::Steps::None);
    auto lua = AppInit::InitLua();
    // The callback is how the application learns that the console opened or closed; it is what
    // makes the screens give up and regain the topmost place.
    auto step = AppInit::InitConsole([&app](bool open) { app.OnConsoleToggled(open); });
    ASSERT_TRUE(lua->Load());
    ASSERT_TRUE(step->Load());
    ASSERT_NE(DevConsole::Instance(), nullptr);
    // A Lua counter shows whether a binding ran: it goes up by one for each press of the key that
    // reaches the bindings.
    ASSERT_TRUE(GlobalLua::GetState().RunString("pressed = 0 bind('k', 'pressed = pressed + 1')"));

    const auto event = [](int32_t kind, int32_t key) {
        Plat::InputEvent e;
        e.kind = kind;
        e.key = key;
        return e;
    };
    const Plat::InputEvent grave = event(Plat::InputEventKind::Press, '`');
    const Plat::InputEvent k = event(Plat::InputEventKind::Press, 'K');
    const Plat::InputEvent move = event(Plat::InputEventKind::PointerMove, 0);
    UI::ScreenManager& screens = UI::ScreenManager::i();
    EXPECT_FALSE(app.OnUIInput(k)); // a binding runs and the key goes on
    EXPECT_EQ(GlobalLua::GetState().GetNumber("pressed"), 1.0);
    // The console key is consumed both when it opens the console and when it closes it, so the
    // screens below do not see it.
    EXPECT_TRUE(app.OnUIInput(grave));
    EXPECT_FALSE(screens.GetTopMost());
    // While the console is open it takes every event sent here, pointer moves included. The bound
    // key now goes to the console and its binding does not run, so the counter stays at 1.
    EXPECT_TRUE(app.OnUIInput(move));
    EXPECT_TRUE(app.OnUIInput(k));
    EXPECT_EQ(GlobalLua::GetState().GetNumber("pressed"), 1.0);
    EXPECT_TRUE(app.OnUIInput(grave));
    EXPECT_TRUE(screens.GetTopMost());
    EXPECT_FALSE(app.OnUIInput(move));

    step->Unload();
    EXPECT_EQ(DevConsole::Instance(), nullptr);
    // The console's Lua functions leave with it, and this can be seen only while the Lua state is
    // still loaded.
    EXPECT_EQ(GlobalLua::GetState().GetType("bind"), LuaConfig::TypeNil);
    lua->Unload();
}

} // namespace
