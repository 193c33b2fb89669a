// The game's start-up list over the sample mod: its steps and their order,
// the settings the steps read (Local.ini, the command line), the network a
// game gets, the save test, and what a failing or interrupted load leaves.
#include "Src/GameObj/tests/SkirmishRig.h"

#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Plat/Options.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Util/InitList.h"
#include "Simulation/NISletAnim.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"
#include "Src/GameObj/GameAI.h"
#include "Src/GameObj/LocalNetwork.h"
#include "Src/GameObj/PlaybackNetwork.h"
#include "Src/GameObj/ReplayFile.h"
#include "Src/GameObj/ScriptStateWatcher.h"
#include "Src/GameObj/tests/NullScreen.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameObj/tests/SampleModTest.h"
#include "simvis/EntityShadowManager.h"
#include "simvis/SimVis.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The command line of one test.
class CommandLine {
public:
    // Takes the list by value so that the program name can go in front without touching the
    // caller's table of cases. A case {"-smap"} reaches the option parser as two arguments, and an
    // empty case as one.
    explicit CommandLine(std::vector<const char*> options)
    {
        options.insert(options.begin(), "gravetide");
        Plat::Options::SetCommandLine(static_cast<int>(options.size()), options.data());
        Plat::Options::Setup();
    }
    // Puts back an empty command line, so that one case's options do not leak into the next case
    // or test. The tests declare this object before their Run; it is therefore destroyed after it,
    // and the options stay in force for the whole life of the game.
    ~CommandLine()
    {
        Plat::Options::SetCommandLine(0, nullptr);
        Plat::Options::Setup();
    }
};

// A test picks how far a load goes by the number of steps, which depends on the order checked in
// TheStepsInTheirOrder. The helper returns void because a fatal gtest assertion needs that. Such a
// failure leaves only the helper, and the calling test goes on.
class GameStepsTest : public SampleModTest {
protected:
    // Loads the first `count` steps of a started game, one at a time.
    static void LoadSteps(skirmish::Run& run, size_t count)
    {
        // `count` is compared with the total of loaded steps, not with those added by this call:
        // asking for 19 when 18 are loaded asks for one more. Each step must answer kMore, so the
        // helper suits partial loads, not a load to the very end.
        run.Game().StartGame();
        InitList::Manager& list = run.Game().GetInitList();
        while (list.GetLoadedCount() < count) ASSERT_EQ(list.Load(), InitList::Manager::kMore);
    }
};

TEST_F(GameStepsTest, TheStepsInTheirOrder)
{
    GameObj game;
    const InitList::Manager& list = game.GetInitList();
    EXPECT_EQ(list.GetName(), "Game Data Init");
    // Other tests count on these positions: 5 loaded steps end with "Rendering Systems", 7 with
    // "World BP", 12 with "Zarv Pre-Sim", 14 with "Team Colour System" and 19 with "Zarv
    // Post-Sim". A step inserted or moved here means checking the numbers given to LoadSteps as
    // well.
    const std::vector<std::string> expected = {"Sync Checking",
                                               "Profile Settings",
                                               "FX Manager",
                                               "Parental Control",
                                               "Rendering Systems",
                                               "Nislets",
                                               "World BP",
                                               "Sim-Vis",
                                               "MOD Loader",
                                               "Session",
                                               "Player",
                                               "Zarv Pre-Sim",
                                               "Sim",
                                               "Team Colour System",
                                               "EBP Precache",
                                               "Team Colour",
                                               "UI",
                                               "Lua Reset",
                                               "Zarv Post-Sim",
                                               "Event Precache",
                                               "Sim-Vis Handlers",
                                               "Music",
                                               "AI",
                                               "ZARV",
                                               "Shiny Objects",
                                               "Video",
                                               "Sim-Vis Pre-Update",
                                               "Meta Map Post-Load"};
    // A fatal check, because the loop below indexes the game's list by the length of the expected
    // one.
    ASSERT_EQ(list.GetStepCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(list.GetStepName(i), expected[i]) << i;
}

TEST_F(GameStepsTest, ALoadedSkirmishHasItsWorldPlayersAndComputers)
{
    skirmish::Run run(skirmish::MakeSkirmish(7));
    ASSERT_TRUE(run.Load());
    GameObj& game = run.Game();
    ASSERT_NE(game.GetWorld(), nullptr);
    // Both computer slots got their world players, and an AI drives each.
    for (uint32_t i = 0; i < 2; ++i) {
        // The world looks players up by the id in the description's slot, which need not equal the
        // slot number. It is read after the load, from the run's own description.
        const int32_t id = static_cast<int32_t>(run.Info().GetPlayerConst(i).simPlayerId);
        ASSERT_NE(game.GetWorld()->GetPlayerFromID(id), nullptr) << i;
        EXPECT_TRUE(game.GetAIManager()->HasAIPlayer(id)) << i;
    }
    // The controller's frame is one ahead of the frames the world has finished: with none
    // simulated it stands at 1. The check compares the two, so it holds whatever number of frames
    // the load itself simulates.
    EXPECT_EQ(game.GetSimulationController()->GetFrame(), game.GetWorld()->GetFramesSimulated() + 1);
    EXPECT_NE(SimVis::Instance(), nullptr);
    EXPECT_NE(NISletAnimManager::Instance(), nullptr);
    EXPECT_NE(CRCBlockManager::Instance(), nullptr);
    std::vector<std::string> lines;
    game.ListPlayers(lines);
    // Fatal, since the next check reads the first line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(", North, ai, alive, "), std::string::npos) << lines[0];

    // The end takes every step back, last first.
    game.EndGame(false);
    EXPECT_EQ(game.GetInitList().GetLoadedCount(), 0u);
    EXPECT_EQ(game.GetWorld(), nullptr);
    EXPECT_EQ(SimVis::Instance(), nullptr);
    EXPECT_EQ(NISletAnimManager::Instance(), nullptr);
    EXPECT_EQ(CRCBlockManager::Instance(), nullptr);
    EXPECT_EQ(game.GetSimulationController(), nullptr);
    // The mod interface itself is still there after the end; only its rules interface is gone.
    EXPECT_EQ(ModInterface::Instance()->GetGameRulesInterface(), nullptr);
}

// The loaded line names the local seat's player (its name as UTF-8), or,
// without a seat, who watches.
TEST_F(GameStepsTest, TheLoadedLineNamesTheLocalPlayer)
{
    struct Case {
        const char* what;
        bool seated;
        const char* line; // the start of the line
    };
    // The bytes C3 AD and C3 A1 are the UTF-8 forms of U+00ED and U+00E1, which the slot below
    // gets as UTF-16. A hex escape in a literal runs on over every hex digit that follows; it ends
    // here because 'r' and ',' are not hex digits. A name with a letter from a to f after the
    // accent would need a split literal.
    const Case cases[] = {
        {"a seat", true, "GAME -- Local player (M\xC3\xADr\xC3\xA1, abcd) finished loading ("},
        {"computers only, no profile", false, "GAME -- Local player (no profile, 0) finished loading ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameInfo info = skirmish::MakeSkirmish(7);
        if (c.seated) {
            GameInfoPlayer& slot = info.GetPlayer(0);
            slot.type = PlayerType::Human;
            slot.name = u"M\u00EDr\u00E1";
            // The line shows the key in lower-case hex without a prefix, hence "abcd" in the
            // expected text. Without a seat it shows 0.
            slot.peerKey = 0xABCD;
        }
        skirmish::Run run(std::move(info));
        // Opened between making the run and loading it, so that the count below covers the load
        // alone.
        db::CaptureSink log;
        ASSERT_TRUE(run.Load());
        // Counting by the common start catches a second line that names someone else, which the
        // check of the full start would let through.
        EXPECT_EQ(LinesStarting(log, "GAME -- Local player (").size(), 1u);
        EXPECT_TRUE(HasLineStarting(log, c.line)) << c.line;
    }
}

TEST_F(GameStepsTest, AFailingStepUnloadsWhatLoadedAndStopsTheGame)
{
    // Stands in for the application before the load starts, so that the stop request of the
    // failing step has someone to reach and can be counted.
    RecordingApplication app;
    GameInfo info = skirmish::MakeSkirmish(7);
    // Only the path is changed in a copy of the scenario description, which is then written back.
    // All other settings stay those of a working skirmish, so the missing map is what makes the
    // load fail.
    ScenarioInfo missing = info.GetScenarioInfo();
    missing.SetPath("Data:Scenarios/MP/no_such_map.sgb");
    info.CopyScenarioInfo(missing);
    skirmish::Run run(info);
    EXPECT_FALSE(run.Load());
    EXPECT_EQ(app.gameStopRequests, 1);
    EXPECT_EQ(run.End().reason, GameEnd_StepFailed);
    // The steps before "Session" are unloaded at once: nothing waits for
    // the application to end the game.
    EXPECT_EQ(run.Game().GetInitList().GetLoadedCount(), 0u);
    EXPECT_EQ(SimVis::Instance(), nullptr);
    EXPECT_EQ(ModInterface::Instance()->GetGameRulesInterface(), nullptr);
    EXPECT_EQ(CRCBlockManager::Instance(), nullptr);
    run.Game().Update(true, skirmish::kFrameTime); // no step retried
    EXPECT_EQ(run.Game().GetInitList().GetLoadedCount(), 0u);
    // The list is already empty here, so ending the game must cope with having nothing to unload
    // and must still clear the loading state.
    run.Game().EndGame(false);
    EXPECT_FALSE(run.Game().IsLoading());
}

TEST_F(GameStepsTest, EndGameWhileLoadingClosesTheLoadAndReportsNoMission)
{
    RecordingApplication app;
    skirmish::Run run(skirmish::MakeSkirmish(7));
    // Twelve steps end with "Zarv Pre-Sim", just before "Sim": much is loaded, but no mission has
    // begun.
    LoadSteps(run, 12);
    run.Game().EndGame(true);
    EXPECT_EQ(run.Game().GetInitList().GetLoadedCount(), 0u);
    EXPECT_FALSE(run.Game().IsLoading());
    // No comment may carry the mission-end mark, since no mission started. A load that logged no
    // comments at all passes too.
    for (const std::string& comment : app.logComments) {
        EXPECT_EQ(comment.find("[MISSION_END]"), std::string::npos) << comment;
    }
}

// The developer's value watcher is offered the mission-script state once
// the rules have registered theirs, and loses it before the state goes.
TEST_F(GameStepsTest, TheScriptWatcherSeesTheMissionScriptWhileTheGameHasIt)
{
    // Keeps the address of each offered state, not a copy, so that the test can tell whether it is
    // the very state the world holds.
    struct Recording final : ScriptStateWatcher {
        void AddState(const std::string& name, LuaConfig& state) override { added.push_back({name, &state}); }
        void RemoveState(const std::string& name) override { removed.push_back(name); }
        std::vector<std::pair<std::string, LuaConfig*>> added;
        std::vector<std::string> removed;
    } watcher;
    // Set before the run exists and cleared after its scope has closed, so the game never holds on
    // to a watcher that is gone and the watcher is still there for the removal.
    ScriptStateWatcher::Set(&watcher);
    {
        skirmish::Run run(skirmish::MakeSkirmish(7));
        LoadSteps(run, 18); // through "Lua Reset"
        EXPECT_TRUE(watcher.added.empty());
        LoadSteps(run, 19); // "Zarv Post-Sim"
        ASSERT_EQ(watcher.added.size(), 1u);
        EXPECT_EQ(watcher.added[0].first, "ZARV");
        // Compared by address, and before EndGame, because the world that owns the state is gone
        // after it.
        EXPECT_EQ(watcher.added[0].second, &run.Game().GetWorld()->GetZarv().GetState());
        run.Game().EndGame(false);
        EXPECT_EQ(watcher.removed, std::vector<std::string>{"ZARV"});
    }
    ScriptStateWatcher::Set(nullptr);
}

TEST_F(GameStepsTest, LocalIniDefaultsAndCommandLineOverrides)
{
    // A Local.ini without the entries.
    {
        // The file is filtered by the start of each line, so "Shadow" drops every entry beginning
        // that way, not just one. It is read whole and closed first, because opening the same path
        // for writing empties it.
        std::ifstream in(m_dir / "Local.ini");
        std::string text;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("parentalControl", 0) == 0 || line.rfind("Shadow", 0) == 0) continue;
            text += line + "\n";
        }
        in.close();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the settings are loaded again.
        std::ofstream(m_dir / "Local.ini") << text;
    }
    UnloadConfigFiles();
    ASSERT_TRUE(LoadConfigFiles());
    // Fetched after the reload, so that it refers to the settings just read. All cases share it,
    // and what one run writes is there for the next.
    ConfigFile& ini = *AppConfig::GetLocalIni();
    struct Case {
        std::vector<const char*> options;
        bool blobs;
        bool maps;
    };
    // Blobs are on and maps are off by default. Each option moves only its own setting: "-smap"
    // turns maps on and leaves blobs as they were.
    const Case cases[] = {
        {{}, true, false},
        {{"-noblobs"}, false, false},
        {{"-smap"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "none" : c.options.front());
        CommandLine line(c.options);
        skirmish::Run run(skirmish::MakeSkirmish(7));
        LoadSteps(run, 5);
        ASSERT_NE(EntityShadowManager::Instance(), nullptr);
        EXPECT_EQ(EntityShadowManager::Instance()->AreBlobsEnabled(), c.blobs);
        EXPECT_EQ(EntityShadowManager::Instance()->AreMapsEnabled(), c.maps);
        // A missing parental-control setting is written as off.
        int parental = -1;
        // The start value of -1 shows that the 0 was really read. The first run meets the missing
        // entry; later runs find the one it wrote.
        EXPECT_TRUE(ini.GetInt("parentalControl", parental));
        EXPECT_EQ(parental, 0);
        // The shadow settings keep their defaults without being written.
        int unused = 0;
        EXPECT_FALSE(ini.GetInt("ShadowBlob", unused));
        run.Game().EndGame(true);
        EXPECT_EQ(EntityShadowManager::Instance(), nullptr);
    }
}

TEST_F(GameStepsTest, RenderingSystemsStartAndStopShadowVolumesAndProjectedFog)
{
    ConfigFile& ini = *AppConfig::GetLocalIni();
    struct Case {
        int shadowVolume; // Local.ini; -1 leaves the entry out
        std::vector<const char*> options;
        int32_t surfaceFlags;
        bool volumes;
    };
    // The entry is missing until the first case that sets it.
    const Case cases[] = {
        {-1, {}, 0xF, false}, {-1, {"-svol"}, 0xF, true}, {0, {}, 0xF, false}, {0, {"-svol"}, 0xF, true},
        {1, {}, 0xF, true},   {1, {}, 0x3, false}, // no stencil buffer: the manager declines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shadowVolume << " " << c.options.size() << " " << c.surfaceFlags);
        if (c.shadowVolume >= 0) ini.SetInt("ShadowVolume", c.shadowVolume);
        // Opened before the run and destroyed after it, so the device is there both when the
        // rendering step makes its objects and when it releases them.
        NullScreen screen(c.surfaceFlags);
        ASSERT_TRUE(screen.opened);
        CommandLine line(c.options);
        skirmish::Run run(skirmish::MakeSkirmish(7));
        LoadSteps(run, 5);
        ShadowVolumeManager* volumes = ShadowVolumeManager::Instance();
        EXPECT_EQ(volumes != nullptr, c.volumes);
        // Made on the open device: its stencil pass has what it draws with.
        if (volumes) {
            EXPECT_NE(volumes->GetPrimSet(), nullptr);
        }
        // The fog texture does not depend on the volumes: it must exist in every row, also where
        // the manager declined.
        const Texture* fog = ra::GetProjectedFogTexture();
        ASSERT_NE(fog, nullptr);
        EXPECT_STREQ(fog->GetName(), "Geometry Projected Fog Texture");

        run.Game().EndGame(true);
        EXPECT_EQ(ShadowVolumeManager::Instance(), nullptr);
        EXPECT_EQ(ra::GetProjectedFogTexture(), nullptr);
    }
}

TEST_F(GameStepsTest, TheRenderTerrainTakesItsDetailAndBlurSettings)
{
    ConfigFile& ini = *AppConfig::GetLocalIni();
    struct Case {
        int blur; // Local.ini "terrainenablefowblur"; -1 leaves the entry out
        std::vector<const char*> options;
        bool detail;
        bool blurred;
    };
    // The entry is missing until the first case that sets it.
    const Case cases[] = {
        {-1, {}, true, false}, {-1, {"-noterraindetail"}, false, false}, {0, {}, true, false},
        {1, {}, true, true},   {1, {"-noblurfow"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blur << " " << (c.options.empty() ? "" : c.options.front()));
        if (c.blur >= 0) ini.SetInt("terrainenablefowblur", c.blur);
        NullScreen screen(0xF);
        ASSERT_TRUE(screen.opened);
        CommandLine line(c.options);
        skirmish::Run run(skirmish::MakeSkirmish(7));
        LoadSteps(run, 7); // through "World BP"
        ASSERT_NE(TerrainHolder::Instance(), nullptr);
        const Terrain* terrain = TerrainHolder::Instance()->GetRenderTerrain();
        ASSERT_NE(terrain, nullptr);
        EXPECT_EQ(terrain->IsDetailEnabled(), c.detail);
        EXPECT_EQ(terrain->IsFogOfWarBlur(), c.blurred);
        run.Game().EndGame(true);
    }
}

TEST_F(GameStepsTest, PrecacheStepsFollowTheirOptions)
{
    struct Case {
        std::vector<const char*> options;
        bool models;
        bool colours;
        bool events;
    };
    // The model option reaches furthest: "-noprecachemodels" alone also turns off the colours and
    // the events. The other two options each turn off only their own step.
    const Case cases[] = {
        {{}, true, true, true},
        {{"-noprecachemodels"}, false, false, false},
        {{"-noteamcolour"}, true, false, true},
        {{"-noprecacheevents"}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "none" : c.options.front());
        CommandLine line(c.options);
        // In place before the run is made, so that it sees the lines of every step.
        db::CaptureSink capture;
        skirmish::Run run(skirmish::MakeSkirmish(7));
        ASSERT_TRUE(run.Load());
        // Each step logs one of two lines, applied or skipped. Checking both shows that a step
        // turned off is still reached and says so.
        EXPECT_EQ(capture.Contains("GAME -- Preloading all models..."), c.models);
        EXPECT_EQ(capture.Contains("GAME -- Skipping model preload..."), !c.models);
        // Every unit kind of the scenario is announced once.
        EXPECT_EQ(capture.Count("GAME - 'zubr_totem': Precaching"), c.models ? 1u : 0u);
        EXPECT_EQ(capture.Contains("GAME -- Applying Team Colours..."), c.colours);
        EXPECT_EQ(capture.Contains("GAME -- Skipping Team Colours..."), !c.colours);
        EXPECT_EQ(capture.Contains("GAME -- Precaching Events..."), c.events);
        EXPECT_EQ(capture.Contains("GAME -- Skipping Event Precache..."), !c.events);
    }
}

// A script of the game's start (before the precache step) may leave a
// blueprint out for its players: it is left out once every player using it
// asked so.
TEST_F(GameStepsTest, ABlueprintEveryUserExcludesIsNotPrecached)
{
    struct Case {
        const char* name;
        bool allPlayers; // else only the first
        size_t totems;   // precache lines of the totem
    };
    const Case cases[] = {{"every player", true, 0}, {"one player", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        skirmish::Run run(skirmish::MakeSkirmish(7));
        LoadSteps(run, 14); // through "Team Colour System"
        World* world = run.Game().GetWorld();
        ASSERT_NE(world, nullptr);
        // With a single player the two cases would be the same, as excluding the first would
        // exclude all.
        ASSERT_GE(world->GetPlayerCount(), 2u);
        for (size_t i = 0; i < (c.allPlayers ? world->GetPlayerCount() : 1); ++i) {
            ASSERT_TRUE(world->GetPlayerAt(i)->DoNotPrecache("zubr_totem"));
        }
        // Opened after fourteen steps, so it holds just the lines of the next one.
        db::CaptureSink capture;
        ASSERT_EQ(run.Game().GetInitList().Load(), InitList::Manager::kMore); // "EBP Precache"
        EXPECT_TRUE(capture.Contains("GAME -- Preloading all models..."));
        // With both players excluding the totem the count is 0. With only the first excluding it,
        // the other still needs it, and it is precached once.
        EXPECT_EQ(capture.Count("GAME - 'zubr_totem': Precaching"), c.totems);
        // Nobody excludes the warrior, so it shows that the step still does its work in both
        // cases.
        EXPECT_EQ(capture.Count("GAME - 'zubr_warrior': Precaching"), 1u);
        run.Game().EndGame(true);
    }
}

TEST_F(GameStepsTest, TheNetworkAGameGets)
{
    // No match session: the local network, or the playback network while
    // the recorder plays back.
    {
        skirmish::Run run(skirmish::MakeSkirmish(7));
        run.Game().CreateNetwork();
        // A dynamic_cast of a pointer gives null for another network type, so a wrong choice fails
        // the check instead of throwing.
        EXPECT_NE(dynamic_cast<DummyNetwork*>(&run.Game().GetSimulationController()->GetNetwork()), nullptr);
    }
    {
        // The recorded run has its own scope, so that it is gone before the replay opens the file
        // it left.
        skirmish::Run recorded(skirmish::MakeSkirmish(7));
        ASSERT_TRUE(recorded.Load());
        recorded.Play(3);
    }
    skirmish::Run replay(GameInfo{});
    // Must come before CreateNetwork, which chooses by whether the recorder is playing back. The
    // empty description is filled from the recording.
    ASSERT_TRUE(replay.Recorder().OpenForRead(kTempRecordingPath, replay.Info()));
    replay.Game().CreateNetwork();
    EXPECT_NE(dynamic_cast<PlaybackNetwork*>(&replay.Game().GetSimulationController()->GetNetwork()), nullptr);
}

TEST_F(GameStepsTest, WhenTheGameMaySave)
{
    struct Case {
        const char* what;
        GameType type;
        bool humanSlot;
        bool stopped;
        int32_t expected;
    };
    // Saving takes a human slot, a game type other than multiplayer and a simulation still going.
    // The last three rows each break one of these and keep the other two.
    const Case cases[] = {
        {"skirmish with a human", GameType::Skirmish, true, false, Save_Allowed},
        {"single player", GameType::SinglePlayer, true, false, Save_Allowed},
        {"multiplayer", GameType::Multi, true, false, Save_Never},
        {"computers only", GameType::Skirmish, false, false, Save_Never},
        {"stopped", GameType::Skirmish, true, true, Save_Never},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameInfo info = skirmish::MakeSkirmish(7);
        info.SetGameType(c.type);
        if (c.humanSlot) info.ResetPlayer(0, PlayerType::Human);
        skirmish::Run run(info);
        ASSERT_TRUE(run.Load());
        // Stopped after the load, so the refusal comes from the controller's state and not from a
        // load that failed.
        if (c.stopped) run.Game().GetSimulationController()->Stop();
        EXPECT_EQ(run.Game().CanSave(), c.expected);
    }
}

} // namespace
