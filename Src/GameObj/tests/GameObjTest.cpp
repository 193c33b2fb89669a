#include "Src/GameObj/GameObj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Util/InitList.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/LocalNetwork.h"
#include "Src/GameObj/PlaybackNetwork.h"
#include "Src/GameObj/ReplayFile.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"
#include "Src/GameObj/tests/RecordingApplication.h"

namespace {

// Registers steps that record their loads and unloads; `failAt` fails the
// load of that step.
void AddSteps(GameObj& game, int count, std::vector<std::string>& log, int failAt = -1)
{
    // The default failAt of -1 matches no index, so no step fails. With count 3 and failAt 1,
    // step1 still writes "load step1" before it returns false, because the log line comes before
    // the result.
    for (int i = 0; i < count; ++i) {
        const std::string name = "step" + std::to_string(i);
        // The callbacks outlive this loop, so name and i are captured by copy, while log is
        // captured by reference and must still exist whenever a step loads or unloads. A test that
        // declares its log after the game should therefore end the game before leaving the scope.
        game.GetInitList().Register(std::make_unique<InitList::EntryTemplate>(
                                        [&log, name, i, failAt] {
                                            log.push_back("load " + name);
                                            return i != failAt;
                                        },
                                        [&log, name] { log.push_back("unload " + name); }),
                                    name.c_str());
    }
}

TEST(GameObj, IdleInFrontEndModeAndEndGameIsSafe)
{
    GameObj game{GameObj::NoStartUpSteps{}};
    EXPECT_FALSE(game.IsLoading());
    EXPECT_FALSE(game.IsGameRunning());
    EXPECT_EQ(game.GetWorld(), nullptr);
    EXPECT_FALSE(game.IsPaused());
    EXPECT_EQ(game.GetInitList().GetName(), "Game Data Init");
    game.Update(true, 0.1f); // nothing to do while idle
    game.EndGame(false);
    EXPECT_FALSE(game.IsLoading());
}

TEST(GameObj, LoadsOneStepPerFrameThenStartsTheMission)
{
    GameObj game{GameObj::NoStartUpSteps{}};
    std::vector<std::string> log;
    AddSteps(game, 3, log);
    game.StartGame();
    EXPECT_TRUE(game.IsLoading());
    EXPECT_TRUE(log.empty()); // nothing loads before the first update

    // The log size must equal the frame number: one line after the first update, two after the
    // second. The third step is then still outstanding, which keeps the game loading.
    for (int frame = 1; frame <= 2; ++frame) {
        game.Update(true, 0.1f);
        EXPECT_EQ(log.size(), static_cast<size_t>(frame));
        EXPECT_TRUE(game.IsLoading());
    }
    // The last step: nothing holds the start up (no peers; a game without
    // a description has no start button), so the mission starts at once.
    game.Update(true, 0.1f);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_FALSE(game.IsLoading());
    EXPECT_TRUE(game.IsGameRunning());

    game.EndGame(false);
    EXPECT_FALSE(game.IsGameRunning());
    // step0 loaded first and must be the last to unload, so a step can still rely on the earlier
    // ones while it is taken down.
    EXPECT_EQ(log.back(), "unload step0");
    EXPECT_EQ(game.GetInitList().GetLoadedCount(), 0u);
}

TEST(GameObj, EndGameWhileLoadingUnloadsOnlyTheLoadedSteps)
{
    GameObj game{GameObj::NoStartUpSteps{}};
    std::vector<std::string> log;
    AddSteps(game, 3, log);
    game.StartGame();
    game.Update(true, 0.1f);
    game.Update(true, 0.1f);
    game.EndGame(true);
    // Two updates loaded step0 and step1. step2 was registered but never loaded, so it must have
    // no unload line.
    const std::vector<std::string> expected = {"load step0", "load step1", "unload step1", "unload step0"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(game.IsLoading());
    game.Update(true, 0.1f); // idle again: no further step loads
    EXPECT_EQ(log.size(), expected.size());
}

TEST(GameObj, FailingStepAsksTheApplicationToStopTheGame)
{
    // The game is never handed this object: constructing it is enough for the game to reach it. It
    // has to exist before the update whose failure is reported to it.
    RecordingApplication app;
    GameObj game{GameObj::NoStartUpSteps{}};
    std::vector<std::string> log;
    AddSteps(game, 3, log, 1);
    game.StartGame();
    game.Update(true, 0.1f);
    game.Update(true, 0.1f);
    EXPECT_EQ(app.gameStopRequests, 1);
    game.Update(true, 0.1f); // no further step after the failure
    EXPECT_FALSE(game.IsGameRunning());
    // The failure only requests a stop; the steps already loaded stay until EndGame. step1
    // returned false and so does not count as loaded, which leaves step0 as the one step to
    // unload.
    game.EndGame(false);
    const std::vector<std::string> expected = {"load step0", "load step1", "unload step0"};
    EXPECT_EQ(log, expected);
}

// A file lying in the working folder runs at the start of a mission only
// when a developer asked for developer mode; a file named on the command
// line always runs.
TEST(GameObj, AutoExecScriptsRunOnlyWhenAskedFor)
{
    struct Case {
        const char* what;
        bool devMode;
        const char* exec; // the option "exec", or null
        bool runs;
    };
    const Case cases[] = {
        {"autoexec.lua without -dev", false, nullptr, false},
        {"autoexec.lua with -dev", true, nullptr, true},
        {"-exec", false, "named.lua", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkingFolder folder("autoexec");
        // Both scripts set the same global, so its value tells that a script ran but not which
        // one. The captured log line below separates the two.
        folder.Write("autoexec.lua", "autoexec_ran = 1\n");
        folder.Write("named.lua", "autoexec_ran = 1\n");
        // The first argument stands for the program name, as in argv, so options start at the
        // second.
        std::vector<const char*> args = {"gravetide"};
        if (c.exec != nullptr) args.insert(args.end(), {"-exec", c.exec});
        Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
        Plat::Options::Setup();
        // The Lua state is set up and shut down within each case, so a global set by one case
        // cannot satisfy the check of the next.
        GlobalLua::Initialize();
        RecordingApplication app;
        app.devMode = c.devMode;
        db::CaptureSink capture;
        GameObj game{GameObj::NoStartUpSteps{}};
        game.StartGame();
        game.Update(true, 0.1f);
        ASSERT_TRUE(game.IsGameRunning());
        EXPECT_EQ(GlobalLua::GetState().GetNumber("autoexec_ran"), c.runs ? 1.0 : 0.0);
        // The line is expected in the second case alone. In the first nothing runs, and in the
        // third named.lua sets the global, so autoexec.lua must not be reported although it lies
        // in the same folder.
        EXPECT_EQ(capture.Contains("GAME -- Ran auto-exec file 'autoexec.lua'"), c.runs && c.exec == nullptr);
        game.EndGame(true);
        GlobalLua::Shutdown();
        // The command line is shared by the whole process. Emptying it and running Setup again
        // keeps this case's -exec from reaching later cases and tests.
        Plat::Options::SetCommandLine(0, nullptr);
        Plat::Options::Setup();
    }
}

// A match session for the pause rules: active while it lives.
class ActiveSession final : public NetworkSessionState {
public:
    ActiveSession() { NetworkSessionState::Register(this); }
    ~ActiveSession() override { NetworkSessionState::Unregister(this); }
    bool IsSessionActive() override { return true; }
};

TEST(GameObj, PauseChangesOnlyOnAChangeAndNeverFromOneUserInANetworkGame)
{
    RecordingApplication app;
    GameObj game{GameObj::NoStartUpSteps{}};
    game.StartGame();
    game.Update(true, 0.1f);
    ASSERT_TRUE(game.IsGameRunning());

    game.SetPaused(true);
    game.SetPaused(true); // no change: nothing again
    EXPECT_TRUE(game.IsPaused());
    game.RequestPause(false);
    EXPECT_FALSE(game.IsPaused());
    // Three calls were made but two entries are expected: the repeated SetPaused(true) must not
    // reach the sound a second time.
    EXPECT_EQ(app.soundPauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(app.unpauseSounds, 0) << "resuming a local game plays no sound";

    // From this declaration to the end of the test the game counts as a network game; the checks
    // above need the session absent.
    ActiveSession session;
    game.RequestPause(true);
    EXPECT_FALSE(game.IsPaused()) << "one user cannot hold up the peers";
    // Unlike RequestPause, SetPaused takes effect during a session too. Resuming then plays the
    // sound, which raises the counter from 0 to 1.
    game.SetPaused(true);
    game.SetPaused(false);
    EXPECT_EQ(app.unpauseSounds, 1);
    game.EndGame(true);
}

TEST(GameObj, TheUsersCommandsAskForConfirmation)
{
    struct Case {
        const char* what;
        // A pointer to member lets one loop drive all three commands. The bool argument chooses
        // whether the user is asked first.
        void (GameObj::*command)(bool);
        GameType type;
        std::pair<uint32_t, uint32_t> box;
    };
    const Case cases[] = {
        {"abort", &GameObj::AbortGame, GameType::Skirmish, {1785, 1786}},
        {"restart", &GameObj::RestartGame, GameType::Skirmish, {1790, 1791}},
        {"quit", &GameObj::QuitApplication, GameType::Multi, {1780, 1781}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingApplication app;
        app.confirmationBox = true;
        GameInfo info;
        info.SetGameType(c.type);
        GameObj game{GameObj::NoStartUpSteps{}};
        game.SetGameInfo(&info);
        game.CreateNetwork();
        // Adds up the three kinds of request, so the same checks fit whichever one a command
        // makes. The application is captured by reference, so each call reads the current counts:
        // 0 after No, 1 after Yes, 2 after the unconfirmed call.
        auto acted = [&app] {
            return app.gameStopRequests + app.gameRestartRequests + static_cast<int>(app.quitCodes.size());
        };

        (game.*c.command)(true);
        // Comparing the whole list checks both the numbers passed and that exactly one box was
        // asked for.
        ASSERT_EQ(app.confirmations, (std::vector<std::pair<uint32_t, uint32_t>>{c.box}));
        EXPECT_EQ(acted(), 0) << "nothing before the answer";
        app.AnswerConfirmation(2); // No
        EXPECT_EQ(acted(), 0);
        (game.*c.command)(true);
        app.AnswerConfirmation(1); // Yes
        EXPECT_EQ(acted(), 1);
        (game.*c.command)(false); // no box asked
        EXPECT_EQ(acted(), 2);
        // The two calls with true asked for a box each; the last call acted without adding a
        // third.
        EXPECT_EQ(app.confirmations.size(), 2u);
    }
    // A restart is only for single-player and skirmish games; an abort of a
    // stopped game needs no confirmation.
    RecordingApplication app;
    app.confirmationBox = true;
    GameInfo multi;
    multi.SetGameType(GameType::Multi);
    GameObj game{GameObj::NoStartUpSteps{}};
    game.SetGameInfo(&multi);
    game.CreateNetwork();
    // Passing false rules out an unanswered box as the reason for the zero count: the game type
    // alone must refuse the restart.
    game.RestartGame(false);
    EXPECT_EQ(app.gameRestartRequests, 0);
    // Relies on CreateNetwork having given the game a controller, as this game was never started.
    game.GetSimulationController()->Stop();
    // Confirmation is requested here, yet the stopped simulation must make the abort go straight
    // through: no box, one stop request.
    game.AbortGame(true);
    EXPECT_TRUE(app.confirmations.empty());
    EXPECT_EQ(app.gameStopRequests, 1);
}

TEST(GameObj, GameOverReportsTheStatisticsOnce)
{
    GameObj game{GameObj::NoStartUpSteps{}};
    game.OnGameOver(); // no application: nothing to report to
    RecordingApplication app;
    game.OnGameOver();
    // The call made before the application existed is not kept and delivered later, so the count
    // is 1 and not 2.
    EXPECT_EQ(app.simStatsReports, 1);
}

TEST(GameObj, AppStateIsAnIguiFolderThatReadsBack)
{
    GameObj game{GameObj::NoStartUpSteps{}};
    RamStream stream;
    {
        // The inner scope destroys the writer before the bytes are examined, so anything it
        // finishes on destruction is already in the stream.
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        game.SaveState(chunky);
    }
    const std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetSize());
    // Stops the test before the 12-byte copy below could run past the end of a short stream.
    ASSERT_GE(bytes.size(), 20u);
    // FOLD header: kind, id "IGUI" (first character most significant), version 1.
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 12);
    // Each field is four bytes, least significant first, so the letters appear reversed: "FOLD" is
    // stored as D L O F and "IGUI" as I U G I. Version 1 becomes 1, 0, 0, 0.
    const std::vector<uint8_t> expected = {'D', 'L', 'O', 'F', 'I', 'U', 'G', 'I', 1, 0, 0, 0};
    EXPECT_EQ(head, expected);

    // Writing left the position at the end; reading must begin at the header again.
    stream.Seek(0);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    EXPECT_NO_THROW(game.LoadState(reader));
}

// A game object over the stand-in world with the application's recorder,
// description and end record.
struct RecordedGameRig {
    RecordedGameRig()
    {
        recorder.SetModName(replaytest::kMod);
        info = replaytest::MakeGameInfo();
        // Must follow the assignment above, which replaces the whole description including its
        // game type.
        info.SetGameType(GameType::Skirmish);
        game.SetGameRecorder(&recorder);
        game.SetGameInfo(&info);
        game.SetGameEndState(&end);
        game.GetWorldUnchecked() = sim.world.get();
        AddSteps(game, 1, log);
    }
    // Starts a game and updates until the mission runs.
    void Start()
    {
        game.StartGame();
        // Pressed before any step has loaded; the press must be remembered, so that the game does
        // not stop to wait once loading is done.
        game.OnStartButton(); // a skirmish waits for its start button
        EXPECT_FALSE(game.IsWaitingForStartButton());
        // The limit of four updates turns a game that never finishes loading into a failed
        // assertion instead of an endless loop. The zero time step keeps loading from adding
        // simulated frames, so tests can count frames from 0.
        for (int i = 0; i < 4 && game.IsLoading(); ++i) game.Update(true, 0.0f);
        ASSERT_TRUE(game.IsGameRunning());
    }

    // Member order matters. Members are destroyed in reverse, so the game, declared last, goes
    // first, while the recorder, description, end record, world and log it points to still exist.
    // Keep the game last when adding members.
    replaytest::PlaybackFolder folder;
    GameRecorder recorder;
    GameInfo info;
    GameEndState end;
    replaytest::StandInWorld sim;
    std::vector<std::string> log;
    GameObj game{GameObj::NoStartUpSteps{}};
};

// A loaded skirmish waits for its player: the application may then pace its
// frames as it does an idle front end.
TEST(GameObjLockstep, ALoadedSkirmishWaitsForItsStartButtonUntilPressed)
{
    RecordedGameRig rig;
    rig.game.StartGame();
    EXPECT_FALSE(rig.game.IsWaitingForStartButton()); // its steps still run
    // One step is registered, so four updates are more than loading needs. If the game is still
    // loading afterwards, the start button is what holds it.
    for (int i = 0; i < 4; ++i) rig.game.Update(true, 0.0f);
    EXPECT_TRUE(rig.game.IsLoading());
    EXPECT_TRUE(rig.game.IsWaitingForStartButton());
    rig.game.OnStartButton();
    EXPECT_FALSE(rig.game.IsWaitingForStartButton());
    rig.game.Update(true, 0.0f);
    EXPECT_TRUE(rig.game.IsGameRunning());
    EXPECT_FALSE(rig.game.IsWaitingForStartButton());
}

// A game whose mission ended keeps its world still while the end box
// waits: the application paces it like a paused one.
TEST(GameObjLockstep, AnEndedGameStopsItsSimulation)
{
    RecordedGameRig rig;
    rig.game.StartGame();
    for (int i = 0; i < 4; ++i) rig.game.Update(true, 0.0f);
    rig.game.OnStartButton();
    rig.game.Update(true, 0.0f);
    ASSERT_TRUE(rig.game.IsGameRunning());
    EXPECT_FALSE(rig.game.HasSimulationStopped());
    // EndGame has not been called: the simulation must stop at game over, ahead of the unloading.
    rig.game.OnGameOver();
    EXPECT_TRUE(rig.game.HasSimulationStopped());
}

TEST(GameObjLockstep, ASkirmishIsRecordedFromStartToEndAndReplaysOnThePlaybackNetwork)
{
    RecordedGameRig rig;
    ASSERT_TRUE(rig.folder.IsMounted());
    db::CaptureSink capture;
    rig.Start();
    EXPECT_TRUE(rig.recorder.IsRecording());
    const std::vector<std::string> lines = capture.Texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GAME -- Recording game"), lines.end());
    ASSERT_NE(rig.game.GetSimulationController(), nullptr);
    // The cast shows which network the game chose: DummyNetwork for a local game, and
    // PlaybackNetwork further down, once the recorder has been opened for reading.
    EXPECT_NE(dynamic_cast<DummyNetwork*>(&rig.game.GetSimulationController()->GetNetwork()), nullptr);
    // Gives the recording a command to carry. Without one, equal checksums would say little about
    // whether orders are replayed.
    rig.game.GetSimulationController()->SubmitCommand(
        replaytest::MoveOrder(rig.sim.GetPlayer(1), {replaytest::StandInWorld::EntityId(1, 0)}, 20.0f, 4.0f));
    for (int i = 0; i < 5; ++i) rig.game.Update(true, 0.125f);
    // An inactive window pauses a local game.
    rig.game.Update(false, 0.125f);
    // Five active updates of 0.125 give one frame each, and the sixth, with the window inactive,
    // adds none.
    EXPECT_EQ(rig.sim.world->GetFramesSimulated(), 5);
    const uint32_t recordedCrc = replaytest::WorldCrc(*rig.sim.world);
    rig.game.EndGame(false);
    EXPECT_EQ(rig.game.GetSimulationController(), nullptr);
    EXPECT_FALSE(rig.recorder.IsRecording());
    EXPECT_TRUE(rig.end.IsRecordingAvailable());

    // Played back from a fresh world: the playback network, no new
    // recording, the same world after the same frames.
    GameInfo replayInfo;
    // Opening the recording switches the recorder to playback, which the next Start picks up. The
    // description is read into a separate object, so the one the game points to is left as it was.
    ASSERT_TRUE(rig.recorder.OpenForRead(kTempRecordingPath, replayInfo));
    EXPECT_EQ(rig.recorder.GetFrameCount(), 5);
    replaytest::StandInWorld fresh;
    // The first world has already run five frames, so the replay needs an untouched one to begin
    // from the same state.
    rig.game.GetWorldUnchecked() = fresh.world.get();
    rig.Start();
    EXPECT_FALSE(rig.recorder.IsRecording());
    EXPECT_NE(dynamic_cast<PlaybackNetwork*>(&rig.game.GetSimulationController()->GetNetwork()), nullptr);
    // Eight updates against five recorded frames: the last three must find the simulation stopped
    // and leave the frame count at 5.
    for (int i = 0; i < 8; ++i) rig.game.Update(true, 0.125f);
    EXPECT_TRUE(rig.game.GetSimulationController()->IsStopped());
    EXPECT_EQ(fresh.world->GetFramesSimulated(), 5);
    EXPECT_EQ(replaytest::WorldCrc(*fresh.world), recordedCrc);
    rig.game.EndGame(true);
    EXPECT_FALSE(rig.recorder.IsPlayingBack());
    EXPECT_EQ(rig.recorder.GetLoadedRecordCount(), 0u);
}

// Runs `frames` frames of a started game in which player 2 scatters one of
// its units every frame (each scatter draws from the world's generator);
// the world's checksum after each frame.
std::vector<uint32_t> PlayScatterFrames(RecordedGameRig& rig, int frames)
{
    std::vector<uint32_t> checksums;
    // Valid only between Start and EndGame, since ending the game leaves it without a controller.
    SimulationController& controller = *rig.game.GetSimulationController();
    // One command and one update per turn give one checksum per frame. The unit index cycles
    // through four units, so six frames use 0, 1, 2, 3, 0, 1.
    for (int f = 0; f < frames; ++f) {
        controller.SubmitCommand(
            replaytest::Scatter(rig.sim.GetPlayer(2), replaytest::StandInWorld::EntityId(2, f % 4), 50));
        rig.game.Update(true, 0.125f);
        checksums.push_back(replaytest::WorldCrc(*rig.sim.world));
    }
    return checksums;
}

TEST(GameObjLockstep, TheWorldsRandomGeneratorStartsFromTheDescriptionsSeed)
{
    constexpr int kFrames = 6;
    std::vector<std::vector<uint32_t>> played;
    for (const uint32_t seed : {0xA5EEDu, 0xB5EEDu}) {
        SCOPED_TRACE(seed);
        // A new rig for each seed, given identical commands, leaves the seed as the only input
        // that differs between the two games.
        RecordedGameRig rig;
        ASSERT_TRUE(rig.folder.IsMounted());
        rig.info.SetRandomSeed(seed);
        rig.Start();
        EXPECT_EQ(rig.sim.world->GetRandom().GetSeed(), seed);
        // Index 0 means that nothing drew a number between seeding and the first frame; an earlier
        // draw would shift all later ones.
        EXPECT_EQ(rig.sim.world->GetRandom().GetIndex(), 0u);
        played.push_back(PlayScatterFrames(rig, kFrames));
        EXPECT_EQ(rig.sim.world->GetFramesSimulated(), kFrames);
        rig.game.EndGame(false);
    }
    // Different seeds scatter the units differently.
    EXPECT_NE(played[0], played[1]);
}

TEST(GameObjLockstep, AReplayDrawsFromTheRecordedSeedAndMatchesEveryFrame)
{
    constexpr int kFrames = 6;
    constexpr uint32_t kRecordedSeed = 0xA5EED;
    CRCBlockManager::Initialize(); // the controller publishes each frame's checksum
    RecordedGameRig rig;
    ASSERT_TRUE(rig.folder.IsMounted());
    rig.info.SetRandomSeed(kRecordedSeed);
    rig.Start();
    ASSERT_TRUE(rig.recorder.IsRecording());
    const std::vector<uint32_t> recorded = PlayScatterFrames(rig, kFrames);
    EXPECT_EQ(rig.sim.world->GetRandom().GetSeed(), kRecordedSeed);
    rig.game.EndGame(false);
    ASSERT_TRUE(rig.end.IsRecordingAvailable());

    // The application reads the recording's description over its own, which
    // last held another game's seed.
    rig.info.SetRandomSeed(0xB5EED);
    // Read straight into the description the game already points to, so the next Start seeds the
    // world from it. The check below shows 0xB5EED replaced by 0xA5EED.
    ASSERT_TRUE(rig.recorder.OpenForRead(kTempRecordingPath, rig.info));
    EXPECT_EQ(rig.info.GetRandomSeed(), kRecordedSeed);
    replaytest::StandInWorld fresh;
    // Paired with the SimulatePost call at the end, which comes after the game has let go of this
    // world.
    fresh.world->SimulatePre();
    rig.game.GetWorldUnchecked() = fresh.world.get();
    rig.Start();
    ASSERT_NE(dynamic_cast<PlaybackNetwork*>(&rig.game.GetSimulationController()->GetNetwork()), nullptr);
    std::vector<uint32_t> replayed;
    // Nine updates for six recorded frames. A checksum is stored only when the frame count moved,
    // so updates that simulate nothing add no duplicate and the list can be compared entry by
    // entry with the recorded one.
    for (int i = 0; i < kFrames + 3; ++i) {
        const int32_t before = fresh.world->GetFramesSimulated();
        rig.game.Update(true, 0.125f);
        if (fresh.world->GetFramesSimulated() != before) {
            replayed.push_back(replaytest::WorldCrc(*fresh.world));
            // The checksum the controller keeps must match the one computed directly from the
            // world, at each frame and not just at the end.
            EXPECT_EQ(static_cast<uint32_t>(rig.game.GetSimulationController()->GetLastChecksum()), replayed.back());
        }
    }
    EXPECT_EQ(replayed, recorded);
    rig.game.EndGame(true);
    fresh.world->SimulatePost();
    CRCBlockManager::Shutdown();
}

TEST(GameObjLockstep, ASavedGameKeepsTheGeneratorItsWorldWasSavedWith)
{
    RecordedGameRig rig;
    ScenarioInfo saved = rig.info.GetScenarioInfo();
    saved.SetFileKind(ScenarioInfo::Kind_SavedGame);
    rig.info.CopyScenarioInfo(saved);
    // Deliberately different from the 77 given to the world below, so the result shows which seed
    // won.
    rig.info.SetRandomSeed(5);
    rig.sim.world->SetRandomSeed(77); // as the saved world state left it
    // The generator is unlocked for a single draw and locked again. That draw moves its index from
    // 0 to 1.
    rig.sim.world->UnLockRandom();
    rig.sim.world->RandomUInt32();
    rig.sim.world->LockRandom();
    rig.Start();
    // Had Start seeded the world again, this would read seed 5 and index 0.
    EXPECT_EQ(rig.sim.world->GetRandom().GetSeed(), 77u);
    EXPECT_EQ(rig.sim.world->GetRandom().GetIndex(), 1u);
    rig.game.EndGame(true);
}

TEST(GameObjLockstep, OnlySkirmishAndMultiplayerGamesWithFramesAreKept)
{
    {
        RecordedGameRig rig;
        // Takes effect although the rig is already built, because the game holds a pointer to this
        // description.
        rig.info.SetGameType(GameType::SinglePlayer);
        rig.Start();
        EXPECT_FALSE(rig.recorder.IsRecording());
        rig.game.EndGame(false);
        EXPECT_FALSE(rig.end.IsRecordingAvailable());
    }
    {
        RecordedGameRig rig;
        // Start updates with a zero time step only, so the game is ended below with a recording
        // that holds no frames.
        rig.Start();
        EXPECT_TRUE(rig.recorder.IsRecording());
        rig.game.EndGame(false); // no frame ran: nothing to keep
        EXPECT_FALSE(rig.end.IsRecordingAvailable());
        EXPECT_TRUE(rig.recorder.IsRecording());
    }
}

TEST(GameObjLockstep, AGameWhoseRecordingCannotBeWrittenClaimsNoRecording)
{
    RecordedGameRig rig;
    // Folders where the recording's files would go (each name a game of
    // this folder may take): no one, root included, can open them for
    // writing.
    for (int n = 1; n <= GameRecorder::kMaxTempRecordings; ++n) {
        // Drops the mount prefix, as OsPath is given the name inside the folder:
        // "playback:temp.rec" becomes "temp.rec".
        const std::string name = TempRecordingPath(n).substr(std::string("playback:").size());
        std::filesystem::create_directory(rig.folder.OsPath(name));
    }
    db::CaptureSink capture;
    rig.Start();
    EXPECT_FALSE(rig.recorder.IsRecording());
    EXPECT_FALSE(capture.Contains("GAME -- Recording game"));
    EXPECT_TRUE(capture.Contains("GAME -- The game is not recorded: 'playback:temp.rec' cannot be written"));
    // The game must play on unrecorded. Running frames also rules out an empty game as the reason
    // why no recording is offered.
    for (int i = 0; i < 3; ++i) rig.game.Update(true, 0.125f);
    rig.game.EndGame(false);
    EXPECT_FALSE(rig.end.IsRecordingAvailable());
}

TEST(GameObjLockstep, DroppedPeersAreRemovedWhenTheirFrameComesAndTheDropIsRecorded)
{
    RecordedGameRig rig;
    rig.info.SetPlayerCount(3);
    rig.info.ResetPlayer(0, PlayerType::Remote);
    // Drops are scheduled by peer key but carried out by simulation player: key 0x77 leads to slot
    // 0 and from there to player 2.
    rig.info.GetPlayer(0).peerKey = 0x77;
    rig.info.GetPlayer(0).simPlayerId = 2;
    rig.info.ResetPlayer(1, PlayerType::AI);
    rig.info.GetPlayer(1).simPlayerId = 1;
    // Start cannot be used here: it asserts a running mission, while this one has to wait for the
    // remote peer.
    rig.game.StartGame();
    rig.game.OnStartButton();
    rig.game.Update(true, 0.0f);
    // The remote peer's loading-done lets the mission start.
    rig.game.OnRemoteLoadingDone(GameMsgLoadingDone(5), 0x77);
    ASSERT_TRUE(rig.game.IsGameRunning());
    // Created after the mission has started, so the lines logged at start stay out of the exact
    // list compared below.
    db::CaptureSink capture;
    rig.game.SchedulePeerDestruction(0x77, 2);
    rig.game.SchedulePeerDestruction(0x99, 0); // nobody's peer: nothing scheduled
    rig.game.ProcessScheduledDrops();          // frame 0: not yet due
    // Two updates bring the game from frame 0 to frame 2, when the drop falls due.
    for (int i = 0; i < 2; ++i) rig.game.Update(true, 0.125f);
    rig.game.ProcessScheduledDrops();
    rig.game.ProcessScheduledDrops(); // done once only
    rig.game.EndGame(false);
    // The full list is compared, so a drop carried out twice would fail by its extra line. Peer 99
    // has no matching "sim player" line, and keys are printed in hexadecimal without a prefix.
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{
                                   "GAME -- peer 77 scheduled for destruction on frame 2 (current 0)",
                                   "GAME -- sim player 2 scheduled for destruction on frame 2",
                                   "GAME -- peer 99 scheduled for destruction on frame 0 (current 0)",
                                   "GAME -- Frame 2 - SimKillPlayer - Destroying SimPlayer 2",
                                   "GAME -- Ending mission (?)",
                                   "GAME -- The mission ended because the game was left before it ended",
                               }));
    // A local game kills nobody, but the recording keeps the drop for replays.
    EXPECT_FALSE(rig.sim.GetPlayer(2)->IsPlayerDead());
    GameInfo replayInfo;
    ASSERT_TRUE(rig.recorder.OpenForRead(kTempRecordingPath, replayInfo));
    std::vector<int32_t> types;
    while (auto record = rig.recorder.NextRecord()) types.push_back(record->type == RecordType_Command ? 1 : 0);
    // Commands map to 1 and other records to 0. The two zeros match the two updates, and the drop
    // comes last because it was processed after the second.
    EXPECT_EQ(types, (std::vector<int32_t>{0, 0, 1}));
}

} // namespace
