// The "app" Lua library and the debug library "AppDebugLib", driven from
// scripts in a real Lua state over an application object.
#include "Src/App/AppLua.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaLibrary.h"
#include "Engine/Sound/SoundLuaLib.h"
#include "Engine/Util/UtilLuaLibs.h"
#include "Cross/FX/FXCombo.h"
#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/TextureLuaLib.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/App/AppGlobals.h"
#include "Src/App/AppInit.h"
#include "Src/App/AppLuaDebug.h"
#include "Src/App/ApplicationData.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/App/SoundManager.h"
#include "Src/App/TellanApp.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameObj/GUI/ScreenshotWriter.h"
#include "Src/GameObj/GameObj.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// The tests run short scripts in a LuaConfig state and then look for the effect in the application
// data, in the recorded sleeps or in a manager object. The main fixture builds a TellanApp with no
// start-up steps and puts its own clock and sleep hook under the platform layer. A test first
// calls Registered, which fixes the developer mode and makes the state, and then Run. Libraries,
// path aliases and managers are shared by the whole process, so a test that adds one also takes it
// away. A derived fixture adds folders for saved games, and the tests at the end work without a
// fixture.
const char* const kAlwaysFunctions[] = {
    "load",
    "loadsp",
    "restart",
    "quit",
    "app_currenttime",
    "app_isgamealive",
    "cursor_show",
    "cursor_hide",
    "statgraph_save",
    "soundvolume_ambient",
    "soundvolume_music",
    "soundvolume_sfx",
    "fx_destroy",
    "network_show",
    "crash",
};
// These are there only if developer mode was on when the library was registered.
const char* const kDeveloperFunctions[] = {"render", "app_fixedframerate", "app_screenshotext", "app_sleep"};

class AppLuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* args[] = {"gravetide"};
        Plat::Options::SetCommandLine(1, args);
        Plat::Options::Setup();
        // Time stands still unless a test changes the member, so elapsed times come out exact. The
        // lambda holds this fixture's address and has to be cleared in TearDown.
        Plat::Time::SetClock([this] { return nanoseconds; });
        Plat::Window::Setup(nullptr, "{test}");
        Plat::Window::SetSleepHook([this](uint32_t ms) { sleeps.push_back(ms); });
        app = std::make_unique<TellanApp>(TellanApp::Steps::None);
        // The first call makes the library and enters it in LuaLibMan; Registered depends on that,
        // because it registers by name.
        LuaLibraryApp::Instance();
    }

    void TearDown() override
    {
        // The script state goes before the application that its functions act on.
        state.reset();
        app.reset();
        // The sleep hook and the clock both point into this fixture, so neither may stay set once
        // the test object is gone.
        Plat::Window::SetSleepHook(nullptr);
        Plat::Window::Shutdown();
        Plat::Time::SetClock(nullptr);
    }

    // A script state with the library registered, in or out of developer
    // mode.
    LuaConfig& Registered(bool devMode)
    {
        // Set before registering, because RegisterLibrary reads the mode to choose which functions
        // and libraries to add.
        Data().devMode = devMode;
        // On a second call the new state is built before the old one is destroyed. Tests that call
        // this twice therefore deregister the library from the first state beforehand.
        state = std::make_unique<LuaConfig>("test");
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot
        // stand in a function that returns a reference.
        EXPECT_TRUE(state->RegisterLibrary(LuaLibraryApp::kName));
        return *state;
    }

    // False means that the script ended in an error, whose text is then in GetLastError.
    // Registered must have been called before, as the state is null until then.
    bool Run(const std::string& script) { return state->RunString(script.c_str(), false); }
    bool IsFunction(const char* name) { return state->GetType(name) == LuaConfig::TypeFunction; }
    ApplicationData& Data() { return app->GetData(); }

    // Starts at 5 seconds rather than zero, so that a time counted from the clock's own zero would
    // differ from one counted from set-up.
    uint64_t nanoseconds = 5'000'000'000;
    // One entry for each sleep request, in the order they were made.
    std::vector<uint32_t> sleeps;
    std::unique_ptr<TellanApp> app;
    std::unique_ptr<LuaConfig> state;
};

TEST_F(AppLuaTest, TheLibraryIsKnownByNameOnceMade)
{
    EXPECT_EQ(LuaLibMan::FindLibrary("app"), &LuaLibraryApp::Instance());
    EXPECT_EQ(&LuaLibraryApp::Instance(), &LuaLibraryApp::Instance());
}

TEST_F(AppLuaTest, DeveloperFunctionsAndLibrariesExistOnlyInDeveloperMode)
{
    // Registering the app library in developer mode looks this one up by name, so it has to exist
    // before Registered is called.
    LuaDebugAppLib::Create();
    for (bool devMode : {false, true}) {
        SCOPED_TRACE(devMode ? "developer mode" : "normal");
        LuaConfig& lua = Registered(devMode);
        for (const char* name : kAlwaysFunctions) EXPECT_TRUE(IsFunction(name)) << name;
        for (const char* name : kDeveloperFunctions) EXPECT_EQ(IsFunction(name), devMode) << name;
        EXPECT_EQ(lua.IsLibraryRegistered(LuaDebugAppLib::kName), devMode);
        // This test does not make the "blueprint" library itself, so it is expected only if
        // LuaLibMan happens to know the name.
        EXPECT_EQ(lua.IsLibraryRegistered("blueprint"), devMode && LuaLibMan::FindLibrary("blueprint") != nullptr);
        EXPECT_TRUE(lua.IsLibraryRegistered(LUALIB_STATGRAPH));
        EXPECT_TRUE(IsFunction("statgraph_show"));
        for (const char* name : {LUALIB_SEINTERFACE, LUALIB_INVENTORY, LUALIB_RATEXTURE}) {
            EXPECT_EQ(lua.IsLibraryRegistered(name), devMode) << name;
        }
        // A function from one of the nested libraries, which shows that their contents arrive too
        // and not just their names.
        EXPECT_EQ(IsFunction("inv_list"), devMode);

        // Deregistering takes every function and library away again.
        ASSERT_TRUE(lua.DeRegisterLibrary(LuaLibraryApp::kName));
        for (const char* name : kAlwaysFunctions) EXPECT_FALSE(IsFunction(name)) << name;
        for (const char* name : kDeveloperFunctions) EXPECT_FALSE(IsFunction(name)) << name;
        EXPECT_FALSE(lua.IsLibraryRegistered(LuaDebugAppLib::kName));
        for (const char* name : {LUALIB_STATGRAPH, LUALIB_SEINTERFACE, LUALIB_INVENTORY, LUALIB_RATEXTURE}) {
            EXPECT_FALSE(lua.IsLibraryRegistered(name)) << name;
        }
        EXPECT_FALSE(IsFunction("statgraph_show"));
    }
    LuaDebugAppLib::Destroy();
}

// Stands in for one library in LuaLibMan and notes when it is registered
// and deregistered, into a log shared with the others.
class RecordingLibrary final : public LuaLibrary {
public:
    // Keeps the name pointer and a reference to the log without copying either, so both have to
    // outlive the recorder.
    RecordingLibrary(const char* name, std::vector<std::string>& log) : m_name(name), m_log(log) {}
    bool Register(LuaConfig&) override
    {
        // Reports success, so that the app library carries on to the next name.
        m_log.push_back(std::string("+") + m_name);
        return true;
    }
    bool Unregister(LuaConfig&) override
    {
        m_log.push_back(std::string("-") + m_name);
        return true;
    }

private:
    const char* m_name;
    std::vector<std::string>& m_log;
};

TEST_F(AppLuaTest, LibrariesAreRegisteredAndDeregisteredInOrder)
{
    // The order of this array is the expected order. Deregistering follows the same order and not
    // the reverse, so a library added to the app library must be placed here at its matching
    // position.
    const char* const names[] = {LUALIB_STATGRAPH, LUALIB_SEINTERFACE, LUALIB_INVENTORY,
                                 LUALIB_RATEXTURE, "blueprint",        LuaDebugAppLib::kName};
    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordingLibrary>> recorders;
    std::vector<LuaLibrary*> real;
    for (const char* name : names) {
        // The library that really has the name is remembered, or null if there is none, and taken
        // out so that a recorder can have its place. This pushes one entry per name into both
        // vectors, which keeps their indexes in step with names.
        real.push_back(LuaLibMan::FindLibrary(name));
        if (real.back() != nullptr) {
            ASSERT_TRUE(LuaLibMan::RemLibrary(name, real.back()));
        }
        recorders.push_back(std::make_unique<RecordingLibrary>(name, log));
        // LuaLibMan gets a bare pointer; the recorders vector stays the owner until the end of the
        // test.
        ASSERT_TRUE(LuaLibMan::AddLibrary(name, recorders.back().get()));
    }

    Registered(false);
    // Outside developer mode the stat graph library is the only one of the six that is touched,
    // both here and when deregistering.
    EXPECT_EQ(log, std::vector<std::string>{std::string("+") + LUALIB_STATGRAPH});
    log.clear();
    ASSERT_TRUE(state->DeRegisterLibrary(LuaLibraryApp::kName));
    EXPECT_EQ(log, std::vector<std::string>{std::string("-") + LUALIB_STATGRAPH});

    log.clear();
    LuaConfig& lua = Registered(true);
    std::vector<std::string> expected;
    for (const char* name : names) expected.push_back(std::string("+") + name);
    EXPECT_EQ(log, expected);
    log.clear();
    ASSERT_TRUE(lua.DeRegisterLibrary(LuaLibraryApp::kName));
    expected.clear();
    for (const char* name : names) expected.push_back(std::string("-") + name);
    EXPECT_EQ(log, expected);

    // The state is dropped while the recorders and the log still exist, since it may be the last
    // user of them.
    state.reset();
    // Puts the process-wide table back as it was found, so that later tests meet the real
    // libraries again.
    for (size_t i = 0; i < std::size(names); ++i) {
        LuaLibMan::RemLibrary(names[i], recorders[i].get());
        if (real[i] != nullptr) LuaLibMan::AddLibrary(names[i], real[i]);
    }
}

TEST_F(AppLuaTest, WrongArgumentsEndTheScriptWithoutACall)
{
    // Developer mode is needed for the app_fixedframerate and app_sleep cases; without it those
    // names would be nil and the error would be a different one.
    Registered(true);
    struct Case {
        const char* script;
        const char* error;
    };
    // The count is checked before the types: load() reports the number of arguments, not a missing
    // string. An explicit nil counts as an argument, so statgraph_save(nil) passes the count and
    // fails on the type.
    const Case cases[] = {
        {"quit(1)", "Invalid number of arguments in call to 'quit': 0 expected, 1 given"},
        {"load()", "Invalid number of arguments in call to 'load': 1 expected, 0 given"},
        {"load({})", "Invalid parameter 1 in call to 'load': const char* expected"},
        {"soundvolume_music('loud')", "Invalid parameter 1 in call to 'soundvolume_music': float expected"},
        {"statgraph_save('on')", "Invalid parameter 1 in call to 'statgraph_save': bool expected"},
        {"statgraph_save(nil)", "Invalid parameter 1 in call to 'statgraph_save': bool expected"},
        {"app_fixedframerate(true)", "Invalid parameter 1 in call to 'app_fixedframerate': float expected"},
        {"app_sleep(1, 2)", "Invalid number of arguments in call to 'app_sleep': 1 expected, 2 given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Set again for every case, so that a quit that ran in spite of its extra argument would
        // show as false.
        Data().running = true;
        EXPECT_FALSE(Run(c.script));
        EXPECT_NE(state->GetLastError().find(c.error), std::string::npos) << state->GetLastError();
        EXPECT_TRUE(Data().running) << "quit must not have run";
        EXPECT_EQ(Data().fixedFrameRate, 0.0f);
        EXPECT_TRUE(sleeps.empty());
    }
}

TEST_F(AppLuaTest, RestartOnlyInSinglePlayerAndSkirmishGames)
{
    Registered(false);
    struct Case {
        GameType type;
        bool restarts;
    };
    const Case cases[] = {
        {GameType::None, false}, {GameType::SinglePlayer, true}, {GameType::Skirmish, true}, {GameType::Multi, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // A request left by the case before would otherwise look like one made by this case.
        Data().pendingTransition = Transition_None;
        app->GetGameInfo().SetGameType(c.type);
        // The script succeeds for every game type; where a restart is not allowed the call is
        // ignored and raises no script error.
        ASSERT_TRUE(Run("restart()"));
        EXPECT_EQ(app->IsGameRestartPending(), c.restarts);
    }
}

TEST_F(AppLuaTest, SimpleFunctionsActOnTheApplication)
{
    Registered(false);
    Data().running = true;
    // Any value but 0 will do here, so that the 0 read afterwards must have been written by quit.
    Data().exitCode = 7;
    ASSERT_TRUE(Run("quit()"));
    EXPECT_FALSE(Data().running);
    EXPECT_EQ(Data().exitCode, 0);

    // Setup takes the present reading, 5 seconds, as the start. Moving the clock on to 7.5 seconds
    // then makes the script see 2.5.
    ASSERT_TRUE(Plat::Time::Setup());
    nanoseconds += 2'500'000'000;
    ASSERT_TRUE(Run("t = app_currenttime()"));
    EXPECT_NEAR(state->GetNumber("t"), 2.5, 1e-6);

    // Alive only in a running game that is not paused.
    Data().appMode = AppMode_FrontEnd;
    ASSERT_TRUE(Run("alive = app_isgamealive()"));
    EXPECT_EQ(state->GetType("alive"), LuaConfig::TypeBoolean);
    EXPECT_FALSE(state->GetBoolean("alive"));
    Data().appMode = AppMode_Game;
    // A plain GameObj is enough, as it is not paused when new. It and the mode are put back by
    // hand below.
    Data().gameObj = std::make_unique<GameObj>();
    ASSERT_TRUE(Run("alive = app_isgamealive()"));
    EXPECT_TRUE(state->GetBoolean("alive"));
    Data().gameObj.reset();
    Data().appMode = AppMode_FrontEnd;

    // The ones with nothing to do in this build still run.
    EXPECT_TRUE(Run("fx_destroy() network_show() cursor_show() cursor_hide()"));
}

TEST_F(AppLuaTest, FxDestroyResetsTheEffectsManager)
{
    Registered(false);
    ASSERT_TRUE(FXManager::Create(false, false));
    FXManager* fx = FXManager::Instance();
    std::shared_ptr<FXManager::Type> type = FXCombo::CreateType();
    type->SetName("spark");
    // Watches the type without keeping it alive. After the move below the manager holds it, so the
    // pointer expires exactly when the manager lets go.
    std::weak_ptr<FXManager::Type> loaded = type;
    fx->AddType(std::move(type));
    ASSERT_FALSE(loaded.expired());

    ASSERT_TRUE(Run("fx_destroy()"));
    EXPECT_TRUE(loaded.expired());
    EXPECT_EQ(FXManager::Instance(), fx); // the manager stays
    FXManager::Destroy();
    EXPECT_TRUE(Run("fx_destroy()")); // no manager: nothing to do
}

TEST_F(AppLuaTest, StatGraphSaveAttachesTheFileSink)
{
    Registered(false);
    // The graph has to be set up before a sink can be attached to it.
    ASSERT_TRUE(app->InitStatGraph());
    struct Case {
        const char* argument;
        bool attached;
    };
    // Numbers are taken as booleans, with 0 as false and any other value, even -3, as true. The
    // cases alternate, so each one after the first has to change the flag that the one before
    // left.
    const Case cases[] = {{"true", true}, {"false", false}, {"1", true}, {"0", false}, {"-3", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ASSERT_TRUE(Run(std::string("r = statgraph_save(") + c.argument + ")"));
        EXPECT_EQ(Data().fileSinkRegistered, c.attached);
        EXPECT_EQ(state->GetType("r"), LuaConfig::TypeNumber);
        // The script gets the number 0 back whether the sink was attached or detached.
        EXPECT_EQ(state->GetNumber("r"), 0.0);
    }
    app->ShutdownStatGraph();
}

TEST_F(AppLuaTest, CursorFunctionsCountHideRequests)
{
    Registered(false);
    const stdfs::path data = stdfs::path(GRAVETIDE_DATA_DIR) / "Engine" / "Data";
    ASSERT_TRUE(FilePath::AddAlias("data", "applua", 100, FilePathHD::Create(data.string().c_str(), 1)));
    ASSERT_TRUE(CursorManager::Create(CursorManager::kSoftware));
    // The count is compared with its value at the start, so the test does not depend on what a new
    // manager begins with. Two hides and one show leave it at before + 1.
    const int32_t before = CursorManager::Instance()->GetHideCount();
    ASSERT_TRUE(Run("cursor_hide() cursor_hide()"));
    EXPECT_EQ(CursorManager::Instance()->GetHideCount(), before + 2);
    ASSERT_TRUE(Run("cursor_show()"));
    EXPECT_EQ(CursorManager::Instance()->GetHideCount(), before + 1);
    CursorManager::Destroy();
    FilePath::RemoveAlias("data", "applua");
}

TEST_F(AppLuaTest, DeveloperFunctionsActOnTheApplication)
{
    Registered(true);
    ASSERT_TRUE(Data().uiEnabled);
    // Each call flips the flag, so the second one brings the interface back.
    ASSERT_TRUE(Run("render()"));
    EXPECT_FALSE(Data().uiEnabled);
    ASSERT_TRUE(Run("render()"));
    EXPECT_TRUE(Data().uiEnabled);

    ASSERT_TRUE(Run("app_fixedframerate(30)"));
    EXPECT_EQ(Data().fixedFrameRate, 30.0f);
    // A negative rate is stored as 0, the value the data holds before any rate is set.
    ASSERT_TRUE(Run("app_fixedframerate(-1)"));
    EXPECT_EQ(Data().fixedFrameRate, 0.0f);

    ASSERT_TRUE(Run("app_screenshotext('.jpg')"));
    // The test makes no writer of its own, yet one exists after the script ran; it is destroyed
    // here so that it does not outlive the test.
    ASSERT_NE(ScreenshotWriter::Instance(), nullptr);
    EXPECT_EQ(ScreenshotWriter::Instance()->GetExtension(), ".jpg");
    ScreenshotWriter::Destroy();

    // Seconds to whole milliseconds, truncated; what no sleep can take is cut.
    ASSERT_TRUE(Run("app_sleep(0.0129) app_sleep(2) app_sleep(-5) app_sleep(1e12) app_sleep(0/0)"));
    // 0.0129 s is 12.9 ms and becomes 12. The negative time and the NaN from 0/0 become 0 but
    // still reach the hook, and 1e12 s is 1e15 ms, which is cut to the largest 32-bit value.
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{12, 2000, 0, 0xFFFFFFFFu, 0}));
}

TEST_F(AppLuaTest, CrashOnDemandNeedsItsThreeCharacterCode)
{
    Registered(false);
    // Near misses: empty, too short, too long, other text and the wrong case. Each is ignored
    // without a script error, so only an exact match counts.
    for (const char* text : {"", "x9", "x9!!", "abc", "X9!"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Run(std::string("crash('") + text + "')"));
    }
    try {
        // The fatal error is a C++ exception that travels out through the script call; it is not
        // turned into a script error with a false result.
        Run("crash('x9!')");
        FAIL() << "the code must raise a fatal error";
    } catch (const db::FatalError& error) {
        EXPECT_STREQ(error.what(), "GAME -- Crash-On-Demand");
        EXPECT_EQ(error.File(), "AppLua") << "the debug library keeps the base name";
        EXPECT_EQ(error.Line(), 79);
    }
}

TEST_F(AppLuaTest, SoundVolumesAreClampedToTheRange)
{
    Registered(false);
    // Has to come before Initialise below, while there is still no manager.
    EXPECT_TRUE(Run("soundvolume_music(0.3)")) << "without a sound manager nothing happens";

    const TempFolder folder("applua_sound");
    const stdfs::path root = folder.Path();
    folder.MakeFolder("Sound");
    ASSERT_TRUE(FilePath::AddAlias("data", "applua", 100, FilePathHD::Create(root.string().c_str(), 1)));
    ASSERT_TRUE(SoundManager::Initialise(true, true, 32, false));
    SoundManager& sound = *SoundManager::Instance();
    struct Case {
        const char* script;
        // A pointer to the getter, so that each case names the one setting it reads back.
        float (SoundManager::*setting)() const;
        float value;
    };
    // The range is 0 to 1: 1.5 ends as 1, -2 as 0, and 0.4 stays as it is. For each setting the
    // expected value differs from the one the case before left, so a call that did nothing would
    // be noticed.
    const Case cases[] = {
        {"soundvolume_music(1.5)", &SoundManager::GetMusicVolumeSetting, 1.0f},
        {"soundvolume_music(-2)", &SoundManager::GetMusicVolumeSetting, 0.0f},
        {"soundvolume_music(0.4)", &SoundManager::GetMusicVolumeSetting, 0.4f},
        {"soundvolume_ambient(0.25)", &SoundManager::GetAmbientVolumeSetting, 0.25f},
        {"soundvolume_ambient(9)", &SoundManager::GetAmbientVolumeSetting, 1.0f},
        {"soundvolume_sfx(-0.5)", &SoundManager::GetSfxVolumeSetting, 0.0f},
        {"soundvolume_sfx(0.6)", &SoundManager::GetSfxVolumeSetting, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(Run(c.script));
        EXPECT_FLOAT_EQ((sound.*c.setting)(), c.value);
    }
    // The manager is shut down while the alias it was started with still stands.
    SoundManager::Shutdown();
    FilePath::RemoveAlias("data", "applua");
}

// ---- saved games by name

class AppLuaLoadTest : public AppLuaTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first here and last in TearDown, so the aliases exist only while
        // the application does.
        AppLuaTest::SetUp();
        m_folder.MakeFolder("player/Multiplayer/SaveGames");
        m_folder.MakeFolder("campaign");
        // The two aliases lead to separate folders, which lets the tests tell load, which reads
        // the player's saves, from loadsp, which reads the campaign folder.
        ASSERT_TRUE(
            FilePath::AddAlias("player", "applua", 100, FilePathHD::Create((root / "player").string().c_str(), 3)));
        ASSERT_TRUE(
            FilePath::AddAlias("campaign", "applua", 100, FilePathHD::Create((root / "campaign").string().c_str(), 3)));
    }
    void TearDown() override
    {
        FilePath::RemoveAlias("player", "applua");
        FilePath::RemoveAlias("campaign", "applua");
        AppLuaTest::TearDown();
    }

    // A saved game whose header the world manager reads.
    void WriteSave(const stdfs::path& path)
    {
        ScenarioInfo header;
        header.SetMaxPlayers(2);
        header.SetModName("zubr");
        header.SetScenarioType(1);
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        chunky.WriteFolderChunk(Chunky::MakeID("SVGM"), 2004);
        WorldManager::WriteScenarioHeader(chunky, header);
        // The folder chunk is closed before the stream's bytes are taken, so the file holds a
        // finished chunk.
        chunky.PopChunk();
        // Binary mode keeps newline bytes in the chunk data from being translated on platforms
        // that do so.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.GetData()), static_cast<std::streamsize>(stream.GetSize()));
    }

    TempFolder m_folder{"applua_load"};
    // Must stay below m_folder: members are initialised in the order they are declared, and this
    // one asks the folder for its path.
    const stdfs::path root = m_folder.Path();
};

TEST_F(AppLuaLoadTest, LoadRequestsAGameLoadOnlyForASaveThatReads)
{
    WriteSave(root / "player" / "Multiplayer" / "SaveGames" / "duel.sav");
    WriteSave(root / "campaign" / "chapter1.sav");
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // script asks for it.
    std::ofstream(root / "player" / "Multiplayer" / "SaveGames" / "broken.sav") << "not a saved game";
    Registered(false);
    struct Case {
        const char* script;
        const char* loadedName; // null: no request
    };
    const Case cases[] = {
        {"load('duel')", "duel"},      {"loadsp('chapter1')", "chapter1"},
        {"load('chapter1')", nullptr}, // another folder
        {"loadsp('duel')", nullptr},   {"load('missing')", nullptr},
        {"load('broken')", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Data().pendingTransition = Transition_None;
        Data().pendingLoad.reset();
        // The script succeeds even if the save is missing or unreadable; failure shows only in
        // that nothing is requested.
        ASSERT_TRUE(Run(c.script));
        if (c.loadedName == nullptr) {
            EXPECT_EQ(Data().pendingTransition, Transition_None);
            EXPECT_EQ(Data().pendingLoad, nullptr);
            continue;
        }
        EXPECT_EQ(Data().pendingTransition, Transition_GameLoad);
        ASSERT_NE(Data().pendingLoad, nullptr);
        // The request keeps the name as the script gave it, without folder or ".sav".
        EXPECT_STREQ(Data().pendingLoad->GetFileName(), c.loadedName);
    }
}

// ---- the debug library

TEST(AppLuaDebugTest, TheBoundVariableReadsAndSetsTheFlag)
{
    ASSERT_NE(LuaDebugAppLib::Create(), nullptr);
    EXPECT_EQ(LuaLibMan::FindLibrary(LuaDebugAppLib::kName), LuaDebugAppLib::Instance());
    LuaConfig lua("test");
    ASSERT_TRUE(lua.RegisterLibrary(LuaDebugAppLib::kName));
    EXPECT_FALSE(LuaDebugAppLib::GetDrawNetworkDebugText()) << "false at first";

    struct Case {
        const char* value;
        bool flag;
    };
    // A number is compared with zero and not cut to an integer first, so 0.5 sets the flag.
    const Case cases[] = {{"true", true}, {"false", false}, {"1", true}, {"0", false}, {"0.5", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(lua.RunString((std::string("sd_drawnetworkdebugtext = ") + c.value).c_str(), false));
        EXPECT_EQ(LuaDebugAppLib::GetDrawNetworkDebugText(), c.flag);
        ASSERT_TRUE(lua.RunString("v = sd_drawnetworkdebugtext", false));
        // Reading gives a boolean even after a number was assigned.
        EXPECT_EQ(lua.GetType("v"), LuaConfig::TypeBoolean);
        EXPECT_EQ(lua.GetBoolean("v"), c.flag);
    }

    // Other values are refused and leave the flag alone.
    LuaDebugAppLib::Instance()->SetFlag(true);
    for (const char* value : {"'yes'", "{}", "nil"}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(lua.RunString((std::string("sd_drawnetworkdebugtext = ") + value).c_str(), false));
        EXPECT_NE(lua.GetLastError().find("bound variable set to invalid value"), std::string::npos)
            << lua.GetLastError();
        EXPECT_TRUE(LuaDebugAppLib::GetDrawNetworkDebugText());
    }

    // Deregistered, the name is an ordinary global again.
    ASSERT_TRUE(lua.DeRegisterLibrary(LuaDebugAppLib::kName));
    // The same kind of value that was refused above is now accepted, and the flag keeps its last
    // value because the name no longer leads to it.
    ASSERT_TRUE(lua.RunString("sd_drawnetworkdebugtext = 'text'", false));
    EXPECT_TRUE(LuaDebugAppLib::GetDrawNetworkDebugText());

    LuaDebugAppLib::Destroy();
    EXPECT_EQ(LuaLibMan::FindLibrary(LuaDebugAppLib::kName), nullptr);
    // The getter is static and can be called without an instance; it then answers false, although
    // the flag was true just before Destroy.
    EXPECT_FALSE(LuaDebugAppLib::GetDrawNetworkDebugText());
}

TEST(AppLuaDebugTest, TheGlobalObjectsMakeTheDebugLibraryAfterTheApplication)
{
    {
        // The inner scope ends the life of the globals, so the checks after it see what their
        // destructor leaves behind.
        AppGlobals globals;
        ASSERT_NE(LuaDebugAppLib::Instance(), nullptr);
        EXPECT_EQ(LuaLibMan::FindLibrary(LuaDebugAppLib::kName), LuaDebugAppLib::Instance());
    }
    EXPECT_EQ(LuaDebugAppLib::Instance(), nullptr);
    EXPECT_EQ(LuaLibMan::FindLibrary(LuaDebugAppLib::kName), nullptr);
}

// ---- the start-up step

TEST(AppLuaStepTest, TheLuaStepRegistersTheLibraryWithTheGlobalState)
{
    // Neither AppGlobals nor a TellanApp is built here, so registering has to manage without an
    // application to ask for the developer mode.
    auto step = AppInit::InitLua();
    ASSERT_TRUE(step->Load());
    LuaConfig& global = GlobalLua::GetState();
    EXPECT_TRUE(global.IsLibraryRegistered(LuaLibraryApp::kName));
    EXPECT_EQ(global.GetType("quit"), LuaConfig::TypeFunction);
    EXPECT_EQ(global.GetType("render"), LuaConfig::TypeNil) << "no application, no developer mode";

    step->Unload();
    EXPECT_FALSE(GlobalLua::IsInitialized());
    EXPECT_NE(LuaLibMan::FindLibrary(LuaLibraryApp::kName), nullptr) << "the library outlives the state";

    // A second start-up registers the same library again.
    ASSERT_TRUE(step->Load());
    // Unload destroyed the first state, so this function can only come from the second
    // registration.
    EXPECT_EQ(GlobalLua::GetState().GetType("quit"), LuaConfig::TypeFunction);
    step->Unload();
}

} // namespace
