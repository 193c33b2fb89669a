// The application object over doubles: global start-up and shutdown, the
// device cycle's exit codes, quit and restart, and the small services.
#include "Src/App/TellanApp.h"

#include "Cross/RenderAnim/RenderProxyImp.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/File.h"
#include "Engine/Plat/Input.h"
#include "Engine/Win/Process.h"
#include "Engine/Win/Registry.h"
#include "Engine/Plat/Options.h"
#include "Engine/Util/StatGraph.h"
#include "Src/App/AppInputFile.h"
#include "Src/App/tests/TellanAppTestSupport.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/TestSupport/TempRegistryFile.h"
#include "Src/Lobby/Lobby.h"
#include "corvex/internal/core/MatchEvents.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/ScriptedFrontEnd2.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"

#include "Cross/RenderAnim/RenderProxyImp.h"
#include "Cross/Vantix/Common/Vantix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Runs a real TellanApp against recording doubles and checks its exit codes, its state and the
// order of its calls. Each test gets a new application built with Steps::None; a test fills the
// init lists with AddStep, and every such step writes its loads and unloads to log. The front end
// comes from a maker function that returns a RecordingFrontEnd writing to frontEndLog, unless a
// test replaces the maker to get the application's own choice. Control normally runs from Init or
// InitDevices through the lists to the front end and back through the matching shutdown call, and
// the logs are compared afterwards.
class TellanAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The command line is process-wide, so options left by an earlier test are cleared before
        // the application is constructed.
        SetOptions({});
        app = std::make_unique<TellanApp>(TellanApp::Steps::None);
        // The lambda reads makeFrontEnd and frontEndBegins when the application asks for a front
        // end, not here, so a test can still change them after SetUp. Returning nullptr plays the
        // case where no front end can be made.
        app->SetFrontEndMaker([this]() -> std::unique_ptr<FrontEnd> {
            if (!makeFrontEnd) return nullptr;
            auto frontEnd = std::make_unique<RecordingFrontEnd>(frontEndLog);
            frontEnd->beginResult = frontEndBegins;
            return frontEnd;
        });
    }
    void TearDown() override
    {
        app.reset();
        SetOptions({});
    }

    // Replaces the whole command line and parses it again. The program name goes in front because
    // the first argument of a command line is not an option; SetOptions({}) therefore leaves one
    // argument and no options.
    static void SetOptions(std::vector<const char*> args)
    {
        args.insert(args.begin(), "gravetide");
        Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
        Plat::Options::Setup();
    }

    // The list takes ownership of the step; the returned raw pointer is only for setting onLoad
    // and is good as long as the list keeps the step. With loads false the step still logs its
    // load and then refuses.
    RecordingStep* AddStep(InitList::Manager& list, const char* name, bool loads = true)
    {
        auto step = std::make_unique<RecordingStep>(log, name, loads);
        RecordingStep* raw = step.get();
        list.Register(std::move(step), name, 1.0f);
        return raw;
    }

    ApplicationData& Data() { return app->GetData(); }

    // Both logs are declared before app and so are destroyed after it: the steps and the front end
    // hold references to them and may still write while the application goes down.
    Log log;
    FrontEndLog frontEndLog;
    bool makeFrontEnd = true;
    bool frontEndBegins = true;
    std::unique_ptr<TellanApp> app;
};

TEST_F(TellanAppTest, DevModeIsKnownBeforeTheFirstGlobalStep)
{
    SetOptions({"-dev"});
    bool devModeSeen = false;
    // The flag is sampled inside the step's Load, in the middle of Init. Reading IsDevMode after
    // Init would not show that it was set before the list ran, and a step that never ran would
    // leave devModeSeen false.
    AddStep(Data().appInitGlobal, "First")->onLoad = [&] { devModeSeen = app->IsDevMode(); };

    EXPECT_EQ(app->Init(), 0);
    EXPECT_TRUE(devModeSeen);
    app->Shutdown();
}

TEST_F(TellanAppTest, AFailingGlobalStepGivesOneAndUnloadsWhatLoaded)
{
    AddStep(Data().appInitGlobal, "Platform");
    AddStep(Data().appInitGlobal, "Config");
    // Window logs its load before refusing, so "load Window" is expected without an unload. Never
    // must not be reached, and the two steps that did load are unloaded in reverse order.
    AddStep(Data().appInitGlobal, "Window", false);
    AddStep(Data().appInitGlobal, "Never");

    EXPECT_EQ(app->Init(), 1);
    EXPECT_EQ(Data().exitCode, 1);
    // Log and configuration files are closed again although Shutdown is not
    // called on this path.
    const Log expected = {"load Platform", "load Config", "load Window", "unload Config", "unload Platform"};
    EXPECT_EQ(log, expected);
}

TEST_F(TellanAppTest, StartAndStopMarkersAndShutdownReturnsTheQuitCode)
{
    AddStep(Data().appInitGlobal, "Config");
    // The sink has to exist before Init to catch the start marker and stay until Shutdown has
    // written the stop marker.
    db::CaptureSink capture;

    ASSERT_EQ(app->Init(), 0);
    // A code other than 0 tells the value given to Quit apart from the 0 that Init returned.
    app->Quit(7);
    EXPECT_EQ(app->Shutdown(), 7);

    EXPECT_TRUE(capture.Contains("[APP START]"));
    EXPECT_TRUE(capture.Contains("[APP STOP]"));
    EXPECT_EQ(log.back(), "unload Config");
}

TEST_F(TellanAppTest, TheStatisticsChannelsExistFromConstruction)
{
    // The names stand in the order of the AppStat values, as index i is used for both. The loop is
    // bounded by AppStat_Count and not by this array, so a new statistic needs its name here at
    // the same position.
    const char* names[] = {"fps",           "tris",      "texture_change",  "texture_used",   "texture_memory",
                           "texture_limit", "nVertex",   "nDynamicVertex",  "nSkinnedVertex", "sb_render",
                           "sb_saved",      "vx_render", "vx_rendersimple", "vx_memavail"};
    for (size_t i = 0; i < AppStat_Count; ++i) {
        const StatGraph::Channel* channel = StatGraph::ChannelGet(Data().statChannels[i]);
        ASSERT_NE(channel, nullptr) << names[i];
        EXPECT_EQ(channel->name, names[i]);
    }
}

TEST_F(TellanAppTest, DeviceCycleExitCodes)
{
    // One row per outcome: code is what InitDevices must return and begins is how often the front
    // end's Begin must have been called. Two rows share code 4 and differ only there: a refusing
    // front end was asked once, while start state 5 is rejected before Begin is called.
    struct Case {
        const char* what;
        bool devicesLoad;
        bool frontEndMade;
        bool frontEndBegins;
        int32_t startState;
        int32_t code;
        size_t begins;
    } cases[] = {
        {"device list fails", false, true, true, 0, 2, 0},
        {"no front end", true, false, true, 0, 3, 0},
        {"front end refuses to begin", true, true, false, 0, 4, 1},
        {"unknown start state", true, true, true, 5, 4, 0},
        {"normal start", true, true, true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // Steps stay registered in an application's lists, so each case gets its own application;
        // otherwise the Graphics step of one row would run again in the next.
        SetUp();
        AddStep(Data().appInitDevices, "Graphics", c.devicesLoad);
        makeFrontEnd = c.frontEndMade;
        frontEndBegins = c.frontEndBegins;
        Data().frontEndStartState = c.startState;

        EXPECT_EQ(app->InitDevices(), c.code) << c.what;
        EXPECT_EQ(frontEndLog.begins.size(), c.begins) << c.what;
        // A failed InitDevices cleans up after itself, which is why ShutdownDevices is not called
        // on this branch. For codes 3 and 4 the Graphics step had already loaded, so a count of 0
        // means it was unloaded again.
        if (c.code != 0) {
            EXPECT_EQ(Data().exitCode, c.code) << c.what;
            EXPECT_EQ(Data().appInitDevices.GetLoadedCount(), 0u) << c.what << ": devices released";
            EXPECT_EQ(app->GetFrontEnd(), nullptr) << c.what;
            EXPECT_EQ(app->GetGameObj(), nullptr) << c.what;
            EXPECT_EQ(app->GetKeyBindings(), nullptr) << c.what;
        } else {
            EXPECT_NE(app->GetGameObj(), nullptr);
            EXPECT_NE(app->GetKeyBindings(), nullptr);
            app->ShutdownDevices();
            EXPECT_EQ(app->GetFrontEnd(), nullptr);
        }
        // The logs belong to the fixture and not to the application, so a new application does not
        // empty them. Without this the begins count of one row would include the rows before it.
        log.clear();
        frontEndLog = FrontEndLog{};
        TearDown();
    }
}

TEST_F(TellanAppTest, ARestartBeginsTheFrontEndWithoutMovies)
{
    ASSERT_EQ(app->InitDevices(), 0);
    EXPECT_TRUE(Data().running);
    // The request only stops the running cycle. It outlives ShutdownDevices and is used up by the
    // next InitDevices, which passes FESM_AfterRestart to Begin in place of FESM_Normal.
    app->RequestRestart(1);
    EXPECT_FALSE(Data().running);
    EXPECT_TRUE(app->IsRestartRequested());
    app->ShutdownDevices();

    ASSERT_EQ(app->InitDevices(), 0);
    EXPECT_FALSE(app->IsRestartRequested()) << "a new cycle clears the request";
    const std::vector<int32_t> modes = {FESM_Normal, FESM_AfterRestart};
    EXPECT_EQ(frontEndLog.begins, modes);
    // Checked before the second ShutdownDevices, so the single entry is the end of the first
    // cycle.
    EXPECT_EQ(frontEndLog.ends, std::vector<int32_t>{FEER_Quit});
    app->ShutdownDevices();
}

TEST_F(TellanAppTest, RestartWithModKeepsTheNameForTheNextCycle)
{
    db::CaptureSink capture;
    // No device cycle runs here; the test looks only at what is stored for the next one: the
    // request, start state 1 and the mod's name.
    app->RestartWithMod("othermod");
    EXPECT_TRUE(app->IsRestartRequested());
    EXPECT_FALSE(Data().running);
    EXPECT_EQ(Data().frontEndStartState, 1);
    EXPECT_EQ(Data().mod.pendingModName, "othermod");
    EXPECT_TRUE(capture.Contains("GAME -- Restarting with mod 'othermod'..."));

    // Quit has to take back the start state as well as the request, so it returns from 1 to 0.
    app->Quit(0);
    EXPECT_FALSE(app->IsRestartRequested()) << "quit wins over an earlier restart";
    EXPECT_EQ(Data().frontEndStartState, 0);
}

// The running game listens to the application's lobby through the shell.
TEST_F(TellanAppTest, TheGameListensToTheLobbyForALostConnection)
{
    std::vector<int32_t> reasons;
    // Without a lobby there is nothing to listen to, and the null result tells the caller so; the
    // callback is not kept for a lobby created later.
    EXPECT_EQ(app->ListenToLobby([&](int32_t reason) { reasons.push_back(reason); }), nullptr) << "no lobby yet";
    app->CreateLobby(Lobby::kLAN);
    ASSERT_NE(app->GetLobby(), nullptr);
    auto listening = app->ListenToLobby([&](int32_t reason) { reasons.push_back(reason); });
    ASSERT_NE(listening, nullptr);
    EXPECT_EQ(app->GetLobby()->GetListenerCount(), 1u);
    // The event is delivered within this call, so reasons can be read on the next line. The
    // listener count is already 0 while listening is still held, so the reset below must cope with
    // a listener that has left.
    app->GetLobby()->PostOutputEvent(LobbyOutputEvent_Disconnected(1));
    EXPECT_EQ(reasons, std::vector<int32_t>{1});
    EXPECT_EQ(app->GetLobby()->GetListenerCount(), 0u);
    listening.reset();
}

// A host or join result that the lobby's set-up handler reads from the
// match service comes back through the application's router to every
// handler of the active lobby, the last one included.
TEST_F(TellanAppTest, TheLobbysHostAndJoinResultsGoThroughTheRouterToEveryHandler)
{
    // Writes each connection event down as "result/detail" and ignores the rest. The type is
    // checked before the cast because only events of kConnectionEvent are ConnectionEvent objects.
    // It is active and not exclusive, so it takes part without keeping events from other handlers.
    struct HeardConnections final : Lobby::LobbyHandler {
        using LobbyHandler::LobbyHandler;
        void OnNetEvent(const Net::Event& event) override
        {
            if (event.GetType() != Net::kConnectionEvent) return;
            const auto& connection = static_cast<const Net::ConnectionEvent&>(event);
            heard.push_back(std::to_string(connection.result) + "/" + std::to_string(connection.detail));
        }
        void HandleInputEvent(const LobbyInputEvent&) override {}
        bool IsExclusive() override { return false; }
        bool IsActive() override { return true; }
        std::vector<std::string> heard;
    };
    Corvex::AdvertisementJoinEvent refused;
    refused.info.result = Corvex::AdvertisementJoinEvent::R_PasswordMismatch;
    Corvex::AdvertisementHostEvent failed;
    failed.info.result = 1;
    // The expected text is what HeardConnections writes: a join refused for its password must
    // arrive as result 3 with detail 2, a failed host as result 1 with detail 0.
    const std::pair<const Corvex::Event*, std::string> cases[] = {{&refused, "3/2"}, {&failed, "1/0"}};
    for (const auto& [result, expected] : cases) {
        SCOPED_TRACE(expected);
        app->CreateLobby(Lobby::kDirectConnection);
        Lobby* lobby = app->GetLobby();
        ASSERT_NE(lobby, nullptr);
        // Added after the lobby's own handlers, so it is the last to be served. The lobby owns it,
        // and the raw pointer is used only until the next round creates another lobby.
        auto owned = std::make_unique<HeardConnections>(*lobby);
        HeardConnections* last = owned.get();
        lobby->AddHandler(std::move(owned));
        lobby->OnOnlineEvent(*result);
        EXPECT_EQ(last->heard, std::vector<std::string>{expected});
    }
}

// The game's confirmations and end box go through the shared box: none
// while the front end has none (the scripted front end, or the menus before
// their box exists), the menu front end's box once it is in its table.
TEST_F(TellanAppTest, ConfirmationsUseTheSharedMessageBox)
{
    // The box takes a plain function and a context pointer, so a capturing lambda would not fit;
    // the vector of answers travels as the context.
    struct Answer {
        static void Done(int32_t result, void* context)
        {
            static_cast<std::vector<int32_t>*>(context)->push_back(result);
        }
    };
    std::vector<int32_t> answers;
    EXPECT_FALSE(app->ShowConfirmation(1780, 1781, &Answer::Done, &answers)) << "no front end, no game";
    // Without the recording maker, and with no options set, CreateFrontEnd builds the real
    // UIFrontEnd, whose screen table is needed below.
    app->SetFrontEndMaker(nullptr);
    ASSERT_TRUE(app->CreateFrontEnd());
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    ASSERT_NE(frontEnd, nullptr);
    EXPECT_FALSE(app->ShowConfirmation(1780, 1781, &Answer::Done, &answers)) << "no box in the table yet";
    // CreateFrontEnd alone leaves the box's entry empty, so the test fills it by hand; EntryOf
    // turns the screen's id into its index in the table.
    frontEnd->GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)] = MakeFrontEndMessageBox();

    ASSERT_TRUE(app->ShowConfirmation(1780, 1781, &Answer::Done, &answers));
    UI::ScreenManager::i().Flush();
    UI::Screen* box = UI::ScreenManager::i().FindScreen("MessageBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive("MessageBox"));
    // The yes button reports 1, the only answer expected at the end.
    box->ClickButton("btnYes");
    ASSERT_TRUE(app->ShowConfirmationText(1930, u"Game over", &Answer::Done, &answers));
    EXPECT_EQ(GetMessageBox()->GetMessage(), u"Game over");
    // Hiding the box drops the open question: the click on btnNo afterwards must not reach Done,
    // so answers still holds just the 1 from the first question.
    app->HideMessageBox();
    box->ClickButton("btnNo");
    EXPECT_EQ(answers, std::vector<int32_t>{1});
    app->DestroyFrontEnd();
    // The screen manager is shared by the whole process, so the box would otherwise still be there
    // for later tests.
    UI::ScreenManager::i().UnloadAllScreens();
}

TEST_F(TellanAppTest, ShuttingDevicesDownDuringAGameLeavesTheModeAtGame)
{
    ASSERT_EQ(app->InitDevices(), 0);
    // This only records the wish; ProcessPendingTransition carries it out, ending the front end
    // with FEER_Play and switching the mode.
    app->RequestGameStart();
    app->ProcessPendingTransition();
    ASSERT_EQ(Data().appMode, AppMode_Game);

    // The game type and the lobby are set so that there is something for ShutdownDevices to clear.
    app->GetGameInfo().SetGameType(GameType::Skirmish);
    app->CreateLobby(Lobby::kLAN);
    ASSERT_NE(app->GetLobby(), nullptr);
    app->ShutdownDevices();

    EXPECT_EQ(app->GetGameInfo().GetGameType(), GameType::None) << "the description is cleared";
    EXPECT_EQ(app->GetLobby(), nullptr);
    // The mode is put back by the next InitDevices and not by the shutdown, as the check after it
    // shows.
    EXPECT_EQ(Data().appMode, AppMode_Game);
    EXPECT_EQ(frontEndLog.ends, std::vector<int32_t>{FEER_Play}) << "the front end was ended by the start only";
    ASSERT_EQ(app->InitDevices(), 0);
    EXPECT_EQ(Data().appMode, AppMode_FrontEnd);
    app->ShutdownDevices();
}

TEST_F(TellanAppTest, OptionsChooseTheFrontEndAndForceActive)
{
    // The recording maker would win over the options, so it is removed while the choice between
    // the scripted and the menu front end is tested.
    app->SetFrontEndMaker(nullptr);
    SetOptions({"-Init", "autotest.lua", "-forceactive"});
    ASSERT_TRUE(app->CreateFrontEnd());
    EXPECT_NE(dynamic_cast<ScriptedFrontEnd2*>(app->GetFrontEnd()), nullptr);
    app->DestroyFrontEnd();

    SetOptions({});
    ASSERT_TRUE(app->CreateFrontEnd());
    EXPECT_NE(dynamic_cast<UIFrontEnd*>(app->GetFrontEnd()), nullptr);
    app->DestroyFrontEnd();
    EXPECT_EQ(app->GetFrontEnd(), nullptr);
    EXPECT_EQ(app->GetGameObj(), nullptr);

    SetOptions({"-forceactive"});
    // The recording front end is enough from here on: forceActive is checked after a device cycle
    // has started, whichever front end is in use.
    app->SetFrontEndMaker([this] { return std::make_unique<RecordingFrontEnd>(frontEndLog); });
    ASSERT_EQ(app->InitDevices(), 0);
    EXPECT_TRUE(Data().forceActive);
    app->ShutdownDevices();
}

// The widgets' pictures draw through the render proxy's widget shader: it
// is made with the front end and goes with it (on a device; here the null
// one the test opens, as the device steps are doubles).
TEST_F(TellanAppTest, TheWidgetShaderLivesAsLongAsTheFrontEnd)
{
    vxResetState();
    vx::DriverDesc null;
    null.name = "Null";
    // The device must be open before CreateFrontEnd and be closed only after DestroyFrontEnd,
    // since the shader is made in the one and released in the other.
    ASSERT_TRUE(vxOpenDevice(&null));
    ASSERT_NE(Data().renderProxy, nullptr);
    ASSERT_TRUE(app->CreateFrontEnd());
    EXPECT_TRUE(Data().renderProxy->IsUIShaderReady());
    app->DestroyFrontEnd();
    EXPECT_FALSE(Data().renderProxy->IsUIShaderReady());
    vxDestroyDevice();
}

TEST_F(TellanAppTest, AFailingFrontEndListDeletesWhatWasMade)
{
    AddStep(Data().appInitFrontEnd, "Clear Player Profile", false);
    EXPECT_FALSE(app->CreateFrontEnd());
    EXPECT_EQ(app->GetFrontEnd(), nullptr);
    EXPECT_EQ(app->GetGameObj(), nullptr);
    EXPECT_EQ(app->GetKeyBindings(), nullptr);
    // The proxy may or may not exist after the failure; either is accepted as long as no widget
    // shader is left ready.
    EXPECT_FALSE(Data().renderProxy && Data().renderProxy->IsUIShaderReady());
    // The refusing step is still registered, so the front end fails again. The device list is
    // empty and passes, which leaves code 3, the same code as when no front end is made.
    EXPECT_EQ(app->InitDevices(), 3);
}

TEST_F(TellanAppTest, TheProfileObserverRunsTheProfileList)
{
    // The observer is called directly, without a profile manager, in the order a profile would go
    // through: loaded, saving, unloading.
    PlayerProfileMan::Observer& observer = Data().profileObserver;
    AddStep(Data().appInitProfile, "Campaign State");
    EXPECT_TRUE(observer.OnProfileLoaded());
    EXPECT_EQ(Data().appInitProfile.GetLoadedCount(), 1u);
    observer.OnProfileSaving();
    observer.OnProfileUnloading();
    EXPECT_EQ(Data().appInitProfile.GetLoadedCount(), 0u);

    // A refused list refuses the profile; the list can load again later.
    AddStep(Data().appInitProfile, "Graphics Settings", false);
    EXPECT_FALSE(observer.OnProfileLoaded());
    EXPECT_EQ(Data().appInitProfile.GetLoadedCount(), 0u);
    // The first two entries come from the accepted profile; saving adds none. The other three come
    // from the refused one: Campaign State loads again, Graphics Settings refuses, and Campaign
    // State is unloaded.
    const Log expected = {"load Campaign State", "unload Campaign State", "load Campaign State",
                          "load Graphics Settings", "unload Campaign State"};
    EXPECT_EQ(log, expected);
}

TEST_F(TellanAppTest, FileCrcsComeFromTheWorkingOrTheExecutableFolder)
{
    // The working folder is searched first: one of the test's own.
    const TempWorkingFolder workingFolder("crc");
    // Comes after the temporary working folder is in place, because the paths read next are meant
    // to lead into it.
    ASSERT_TRUE(Plat::File::Setup(true));
    const std::string working = Plat::File::GetPathWorking();
    // The first letter matters, as it selects the folder that is searched. The process id keeps
    // test runs at the same time from sharing a file.
    const std::string name = "Etest_crc_" + std::to_string(Win::GetCurrentProcessId()) + ".bin";
    {
        // The stream is a temporary and closes at the end of this statement, so the bytes are in
        // the file before its checksum is taken. For the text 123456789 the standard CRC-32 is
        // 0xCBF43926.
        std::ofstream(working + name, std::ios::binary) << "123456789";
    }
    EXPECT_EQ(CalculateFileCrc(name.c_str()), 0xCBF43926u) << "names starting with E: the working folder";
    std::remove((working + name).c_str());
    // Windows names: any case, backslashes ("Engine\Engine-New.sga" is
    // shipped as Engine/engine-new.sga).
    const std::string folder = "Etest_crc_dir_" + std::to_string(Win::GetCurrentProcessId());
    std::filesystem::create_directories(working + folder);
    {
        std::ofstream(working + folder + "/data-new.bin", std::ios::binary) << "123456789";
    }
    // The file was written as data-new.bin behind a forward slash, so this passes only if both the
    // backslash and the different case are resolved.
    EXPECT_EQ(CalculateFileCrc((folder + "\\Data-New.BIN").c_str()), 0xCBF43926u);
    std::filesystem::remove_all(working + folder);

    db::CaptureSink capture;
    // A file that can't be opened gives 0 and a message. The name starts with X, so the path in
    // the message must be in the executable's folder.
    EXPECT_EQ(CalculateFileCrc("Xno_such_file.bin"), 0u);
    const std::string exePath = std::string(Plat::File::GetPathExe()) + "Xno_such_file.bin";
    EXPECT_TRUE(capture.Contains("CalculateFileCrc - error, couldn't open file [" + exePath + "] for read."));
    Plat::File::Shutdown();
}

TEST_F(TellanAppTest, SteamIsNotRunningWithoutALiveClientProcess)
{
    // Holds the registry values for this test. Each step below adds one more value, so each check
    // fails for the next missing condition and not for an earlier one.
    const TempRegistryFile registry;
    const std::string key = "Software\\Valve\\Steam\\ActiveProcess";
    EXPECT_FALSE(SteamRunningCheck()) << "no key";
    Win::Registry::SetString(Win::Registry::Root::CurrentUser, key, "SteamClientDll", "steamclient.so");
    EXPECT_FALSE(SteamRunningCheck()) << "no pid";
    Win::Registry::SetDword(Win::Registry::Root::CurrentUser, key, "pid", 0x7FFFFFF0u);
    EXPECT_FALSE(SteamRunningCheck()) << "a stale pid";
    // The test's own process is certain to be alive, so the missing user is what is left to make
    // the check say no.
    Win::Registry::SetDword(Win::Registry::Root::CurrentUser, key, "pid", Win::GetCurrentProcessId());
    EXPECT_FALSE(SteamRunningCheck()) << "alive, but no user is logged on";
}

TEST_F(TellanAppTest, FixedFrameRateKeepsOnlyPositiveRates)
{
    app->SetFixedFrameRate(-5.0f);
    EXPECT_EQ(Data().fixedFrameRate, 0.0f);
    app->SetFixedFrameRate(60.0f);
    EXPECT_EQ(Data().fixedFrameRate, 60.0f);
    // Comparisons with NaN are false, so a test for rates of zero or less would let it through; it
    // must end as 0 like a negative rate.
    app->SetFixedFrameRate(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Data().fixedFrameRate, 0.0f);
}

TEST_F(TellanAppTest, InputHookTimersQuitPopupAndScreenshots)
{
    ASSERT_EQ(app->InitDevices(), 0);
    // Both timers start away from 0, so it shows which one an event resets: the pointer move
    // clears the mouse timer and leaves the other at 3.
    Data().timeSinceKeyboardInput = 3.0f;
    Data().timeSinceMouseInput = 3.0f;

    Plat::InputEvent move;
    move.kind = Plat::InputEventKind::PointerMove;
    EXPECT_FALSE(app->OnUIInput(move));
    EXPECT_EQ(app->GetTimeSinceMouseInput(), 0.0f);
    EXPECT_EQ(app->GetTimeSinceKeyboardInput(), 3.0f);
    // The subsystems below read the same timers through the services.
    const ApplicationServices& services = *app;
    EXPECT_EQ(services.GetSecondsSinceMouseInput(), 0.0f);
    EXPECT_EQ(services.GetSecondsSinceKeyInput(), 3.0f);

    // Alt held, then F4 in the front end opens the quit popup.
    Plat::Input::Setup(false, 0);
    Plat::InputEvent alt;
    alt.kind = Plat::InputEventKind::Press;
    alt.key = Plat::InputKey::Alt;
    // Alt goes through the queue and a poll so that the platform's key state has it held; F4 is
    // handed straight to OnUIInput, which has to look Alt up there.
    Plat::Input::PushEvent(alt);
    Plat::Input::Poll();
    Plat::InputEvent f4;
    f4.kind = Plat::InputEventKind::Press;
    f4.key = Plat::InputKey::F4;
    EXPECT_TRUE(app->OnUIInput(f4));
    EXPECT_EQ(frontEndLog.quitPopups, 1);
    EXPECT_EQ(app->GetTimeSinceKeyboardInput(), 0.0f);
    // Ends the held Alt as well, so the same F4 event, still without modifiers, is refused next.
    Plat::Input::Shutdown();

    // F4 alone is nobody's.
    EXPECT_FALSE(app->OnUIInput(f4));
    EXPECT_EQ(frontEndLog.quitPopups, 1);
    // Tapped within one frame (an input file's "key alt+f4"), alt is up in
    // the key state again but held in the event's modifiers.
    f4.modifiers = Plat::InputModifier::Alt;
    EXPECT_TRUE(app->OnUIInput(f4));
    EXPECT_EQ(frontEndLog.quitPopups, 2);
    app->ShutdownDevices();
}

TEST_F(TellanAppTest, AltF4FromAnInputFileOpensTheQuitPopupLiveOrReplayedInOnePoll)
{
    ASSERT_EQ(app->InitDevices(), 0);
    struct Case {
        const char* lines;
        bool opens;
    };
    const Case cases[] = {
        {"0 key alt+f4\n", true},                   // both keys down and up within one poll
        {"0 down alt\n1 key f4\n2 up alt\n", true}, // Alt held across polls, as a player holds it
        {"0 key f4\n", false},
        {"0 key alt\n1 key f4\n", false}, // Alt let go before F4
    };
    const TempFolder folder("altf4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Set up again for each case, so that no key held in one script carries over to the next.
        ASSERT_TRUE(Plat::Input::Setup(false, 0));
        folder.Write("input.txt", c.lines);
        AppInputFile file;
        ASSERT_TRUE(file.Load(folder.File("input.txt")));
        frontEndLog.quitPopups = 0;
        // Four frames are enough, as the highest frame number in the scripts is 2. BeforePoll must
        // come first so that a frame's keys are taken up by the Poll that follows it.
        for (int frame = 0; frame < 4; ++frame) {
            file.BeforePoll();
            Plat::Input::Poll();
            Plat::InputEvent event;
            while (Plat::Input::PopEvent(event)) app->OnUIInput(event);
        }
        // Asks only whether the popup was opened, not how often.
        EXPECT_EQ(frontEndLog.quitPopups > 0, c.opens);
        file.Unload();
        Plat::Input::Shutdown();
    }
    app->ShutdownDevices();
}

TEST_F(TellanAppTest, SlotRandomStatesAreEightAndGuarded)
{
    // The accessor returns a reference, so the seed written here shows up in the application's
    // data. Slots 0 to 7 are valid; 8 and -1 are the nearest values outside and must throw.
    app->GetSlotRandomState(7).seed = 99;
    EXPECT_EQ(Data().slotRandomState[7].seed, 99u);
    EXPECT_THROW(app->GetSlotRandomState(8), db::FatalError);
    EXPECT_THROW(app->GetSlotRandomState(-1), db::FatalError);
}

TEST_F(TellanAppTest, TheApplicationIsTheRegisteredOne)
{
    EXPECT_EQ(TellanApp::Instance(), app.get());
    EXPECT_EQ(Plat::App::GetApplication(), app.get());
    EXPECT_EQ(ApplicationServices::Instance(), app.get());
    // Two calls must agree, so the identifier is not made anew each time. Its 38 characters are
    // those of a GUID in braces: 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(app->GetApplicationGuid(), app->GetApplicationGuid());
    EXPECT_EQ(app->GetApplicationGuid().size(), 38u);
    // Destroying the application must also take back its registrations. TearDown resets the
    // pointer again, which does nothing once it is empty.
    app.reset();
    EXPECT_EQ(TellanApp::Instance(), nullptr);
    EXPECT_EQ(ApplicationServices::Instance(), nullptr);
}

} // namespace
