// The local user's player and modes: who drives which player after each
// switch, the slot types, the observer status and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/GameEndings.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/ReplayFile.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"
#include "Src/GameObj/tests/RunningGameRig.h"

namespace {

using LocalPlayerRig = runninggame::Rig;

// Players 1 (the local human slot), 2 (a computer slot with its AI), 3 (a
// remote human) and 4 (a second local human slot), on four teams.
void FourSlots(LocalPlayerRig& rig)
{
    // Indexed by id - 1, so player 3 gets Remote. That slot alone has a nonzero third argument.
    // The tables below list their expected slots in this same order.
    const PlayerType types[] = {PlayerType::Human, PlayerType::AI, PlayerType::Remote, PlayerType::Human};
    for (int32_t id = 1; id <= 4; ++id) {
        rig.AddPlayer(id, id);
        rig.AddSlot(types[id - 1], id, id == 3 ? 0x33 : 0);
    }
}

// An id of 0 stands for no player and passes null to the game, which is how the "no player" row
// reaches that refusal. The result tells whether the game accepted the change.
bool Change(LocalPlayerRig& rig, int32_t id, int32_t aiLevel, bool observe)
{
    return rig.game.ChangeLocalPlayer(id ? rig.GetPlayer(id) : nullptr, aiLevel, observe, 0);
}

// Each row starts its own game, brings it into a state with `before`, makes one change and then
// checks the result, the mode, the local player, all four slots, the AIs and the observer status
// together. A refused row expects the state its setup left, so a change that is refused halfway
// would show up.
TEST(LocalPlayer, EveryModeChangeKeepsTheSlotsConsistentWithWhoDrivesWhichPlayer)
{
    // The modes are plain numbers here: 0 is defeated, 1 playing and 2 observing. `slots` is in
    // player id order from 1. `aiPlayers` is compared in order too, so {2, 1} means the AI of
    // player 1 was added after that of player 2. A null `log` leaves the log unchecked; it does
    // not demand silence.
    struct Case {
        const char* what;
        std::function<void(LocalPlayerRig&)> before;
        int32_t player; // 0: none
        int32_t aiLevel;
        bool observe;
        bool changed;
        int32_t mode;  // afterwards
        int32_t local; // afterwards
        std::vector<PlayerType> slots;
        std::vector<int32_t> aiPlayers;
        bool observerStatus;
        const char* log; // the refusal, or null
    };
    const PlayerType H = PlayerType::Human, A = PlayerType::AI, R = PlayerType::Remote;
    auto play1 = [](LocalPlayerRig& rig) { Change(rig, 1, 0, false); };
    // The order matters: player 1 must be the local player before it is killed, and must be dead
    // before it is chosen again, because choosing the own living player is refused. The second
    // change is what turns playing into defeated.
    auto defeated1 = [](LocalPlayerRig& rig) {
        Change(rig, 1, 0, false);
        rig.GetPlayer(1)->Kill();
        Change(rig, 1, 1, false);
    };
    // For the rows that test the very first choice, when no player has been given up yet.
    auto nothing = [](LocalPlayerRig&) {};
    // Two rows show the exchange. Playing 1 and then observing 2 turns slot 1 into a computer and
    // adds its AI, giving {2, 1}; slot 2 stays a computer because watching takes nothing over.
    // Playing 1 and then playing 2 also makes slot 2 human and releases its AI, leaving {1}.
    const Case cases[] = {
        {"the first player is played", nothing, 1, 0, false, true, 1, 1, {H, A, R, H}, {2}, false, nullptr},
        {"the first player is watched", nothing, 3, 0, true, true, 2, 3, {H, A, R, H}, {2}, false, nullptr},
        {"no player",
         play1,
         0,
         0,
         false,
         false,
         1,
         1,
         {H, A, R, H},
         {2},
         false,
         "GAME -- Unable to change local player -- player does not exist!"},
        {"playing to observing hands the army to the AI",
         play1,
         2,
         3,
         true,
         true,
         2,
         2,
         {A, A, R, H},
         {2, 1},
         false,
         nullptr},
        {"back to the player the AI took releases it",
         [](LocalPlayerRig& rig) {
             // These two steps leave slots {A, A, R, H} and AIs {2, 1}, the outcome of the row
             // above. Returning to player 1 must undo both: its slot is human again and its AI is
             // gone, leaving {2}.
             Change(rig, 1, 0, false);
             Change(rig, 2, 3, true);
         },
         1,
         0,
         false,
         true,
         1,
         1,
         {H, A, R, H},
         {2},
         false,
         nullptr},
        {"an observer cannot take a remote human",
         [](LocalPlayerRig& rig) { Change(rig, 2, 0, true); },
         3,
         0,
         false,
         false,
         2,
         2,
         {H, A, R, H},
         {2},
         false,
         "GAME -- Unable to change local player - new player is not an AI!"},
        {"playing takes over a computer", play1, 2, 2, false, true, 1, 2, {A, H, R, H}, {1}, false, nullptr},
        {"playing cannot take a remote human",
         play1,
         3,
         0,
         false,
         false,
         1,
         1,
         {H, A, R, H},
         {2},
         false,
         "GAME -- Unable to change local player - new player is not an AI!"},
        {"another local human slot is refused",
         play1,
         4,
         0,
         false,
         false,
         1,
         1,
         {H, A, R, H},
         {2},
         false,
         "GAME -- Unable to change local player - can't switch to local human"},
        {"the own living player is refused",
         play1,
         1,
         0,
         false,
         false,
         1,
         1,
         {H, A, R, H},
         {2},
         false,
         "GAME -- Unable to change local player - can't switch to local human"},
        {"the own dead player turns playing into defeated",
         [](LocalPlayerRig& rig) {
             // The same change on a living player 1 is refused a few rows above; the death in
             // between is what makes it succeed. The slot stays human and no AI is added, although
             // an AI level is passed.
             Change(rig, 1, 0, false);
             rig.GetPlayer(1)->Kill();
         },
         1,
         1,
         false,
         true,
         0,
         1,
         {H, A, R, H},
         {2},
         true,
         nullptr},
        {"defeated, watching another makes the dead slot a computer without an AI",
         defeated1,
         3,
         0,
         true,
         true,
         2,
         3,
         {A, A, R, H},
         {2},
         false,
         nullptr},
        {"defeated, taking a computer", defeated1, 2, 0, false, true, 1, 2, {A, H, R, H}, {}, false, nullptr},
        {"after game over no active mode",
         [](LocalPlayerRig& rig) {
             // The game over comes after player 1 is already played, so the row tests a switch
             // during a running mode. Player 2 is a computer that could be taken before the game
             // over, as an earlier row shows.
             Change(rig, 1, 0, false);
             rig.world.SetGameOver(true);
         },
         2,
         0,
         false,
         false,
         1,
         1,
         {H, A, R, H},
         {2},
         false,
         "GAME -- Unable to change local player to non-observer after game over!"},
        {"after game over observing adds no AI",
         [](LocalPlayerRig& rig) {
             // Watching is still allowed after the game over, here even of the user's own player.
             // Slot 1 becomes a computer as usual, but the AI list stays {2}, where before the
             // game over it would have gained player 1.
             Change(rig, 1, 0, false);
             rig.world.SetGameOver(true);
         },
         1,
         0,
         true,
         true,
         2,
         1,
         {A, A, R, H},
         {2},
         false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh game for each row, since slots, AIs and the game over flag would otherwise carry
        // over into the next one.
        LocalPlayerRig rig;
        FourSlots(rig);
        rig.Start();
        c.before(rig);
        // Created after the setup, so that a message found here comes from the change under test
        // and not from the steps of `before`.
        db::CaptureSink capture;
        EXPECT_EQ(Change(rig, c.player, c.aiLevel, c.observe), c.changed);
        EXPECT_EQ(rig.game.GetLocalPlayerMode(), c.mode);
        ASSERT_NE(rig.game.GetLocalPlayer(), nullptr);
        EXPECT_EQ(rig.game.GetLocalPlayer()->GetID(), c.local);
        for (int32_t id = 1; id <= 4; ++id) {
            EXPECT_EQ(rig.SlotType(id), c.slots[static_cast<size_t>(id - 1)]) << "slot of player " << id;
        }
        EXPECT_EQ(rig.AIPlayers(), c.aiPlayers);
        // The shown text and the interface's observer flag must agree. Both are expected for the
        // defeated mode; a user who watches by choice, in mode 2, has neither.
        EXPECT_EQ(rig.ui->Shows(1751), c.observerStatus);
        EXPECT_EQ(rig.ui->observerMode, c.observerStatus);
        if (c.log != nullptr) {
            EXPECT_TRUE(capture.Contains(c.log)) << c.log;
        }
    }
}

// Level 3 must reach player 1, who is given up, and not player 3, who is merely watched and is a
// remote human. The selection is cleared once by the second change and not by the first.
TEST(LocalPlayer, TheAITakesTheGivenUpPlayerAtTheGivenLevelAndTheSelectionIsCleared)
{
    LocalPlayerRig rig;
    FourSlots(rig);
    rig.Start();
    Change(rig, 1, 0, false);
    EXPECT_EQ(rig.ui->selectionClears, 0) << "the first choice has no selection to clear";
    Change(rig, 3, 3, true);
    EXPECT_EQ(rig.AILevel(1), 3);
    EXPECT_EQ(rig.ui->selectionClears, 1);
}

// Writes a short recording, opens it for reading and runs a game on that recorder. Player 2 is a
// computer, which a playing user could take over in a normal game, so the refusal comes from the
// playback alone.
TEST(LocalPlayer, DuringPlaybackOnlyObservingIsPossible)
{
    // The folder and the recorder are declared before the rig and therefore outlive it, since
    // locals are destroyed in reverse order.
    replaytest::PlaybackFolder folder;
    ASSERT_TRUE(folder.IsMounted());
    GameRecorder recorder;
    recorder.SetModName(replaytest::kMod);
    GameInfo recorded = replaytest::MakeGameInfo();
    recorder.OpenForWrite(kTempRecordingPath, recorded);
    // The recorder is reused for reading the same path, so the writing has to be finished first.
    recorder.Close();
    LocalPlayerRig rig;
    ASSERT_TRUE(recorder.OpenForRead(kTempRecordingPath, rig.info));
    // The info has been through OpenForRead; setting its player count to 0 lets FourSlots add its
    // four slots from the start.
    rig.info.SetPlayerCount(0);
    FourSlots(rig);
    rig.game.SetGameRecorder(&recorder);
    rig.Start();
    ASSERT_TRUE(Change(rig, 1, 0, true));
    db::CaptureSink capture;
    EXPECT_FALSE(Change(rig, 2, 0, false));
    EXPECT_TRUE(
        capture.Contains("GAME -- Unable to change local player - can't switch to active player in playback games"));
    EXPECT_EQ(rig.SlotType(2), PlayerType::AI);
    // The same player as in the refused call; only the observe flag differs.
    EXPECT_TRUE(Change(rig, 2, 0, true));
    EXPECT_EQ(rig.game.GetLocalPlayerMode(), LocalPlayer_Observing);
    // The game ends while it still has its recorder, and the pointer is taken away afterwards.
    rig.game.EndGame(true);
    rig.game.SetGameRecorder(nullptr);
}

// Here nobody asks for a change: PostFrame itself finds the local player dead. The mode and the
// observer status change in both cases; a stopped controller only suppresses the box.
TEST(LocalPlayer, PostFrameTurnsTheDeadPlayersUserIntoTheDefeatedWithTheEndBox)
{
    struct Case {
        const char* what;
        bool controllerStopped;
        bool box;
    };
    const Case cases[] = {{"running: the defeat box", false, true}, {"stopped: no box", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalPlayerRig rig;
        FourSlots(rig);
        rig.app.confirmationBox = true;
        rig.Start();
        Change(rig, 1, 0, false);
        rig.game.PostFrame(); // alive: nothing
        EXPECT_EQ(rig.game.GetLocalPlayerMode(), LocalPlayer_Playing);
        rig.GetPlayer(1)->Kill();
        // Stopped after the death but before PostFrame, so that the call which notices the defeat
        // already sees a stopped controller.
        if (c.controllerStopped) rig.game.GetSimulationController()->Stop();
        rig.game.PostFrame();
        EXPECT_EQ(rig.game.GetLocalPlayerMode(), LocalPlayer_Defeated);
        EXPECT_TRUE(rig.ui->Shows(1751));
        EXPECT_TRUE(rig.ui->observerMode);
        EXPECT_EQ(rig.app.confirmations.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(rig.app.confirmations[0], (std::pair<uint32_t, uint32_t>{1930, 1935}));
            rig.app.AnswerConfirmation(1); // Yes: keep watching
            EXPECT_EQ(rig.app.gameStopRequests, 0);
        }
        // One death gives one box: a repeated call must leave the count at 1, or at 0 when
        // stopped.
        rig.game.PostFrame(); // defeated already: nothing more
        EXPECT_EQ(rig.app.confirmations.size(), c.box ? 1u : 0u);
        // The dead player's slot remains human while the user stays with it. It becomes a computer
        // when the user moves on to another player, as the defeated rows of the mode table show.
        EXPECT_EQ(rig.SlotType(1), PlayerType::Human);
    }
}

// The own player falls while the others play on (no game over): the game
// ended for this machine with that defeat, so leaving it then, by the end
// box's No or by itself where nobody watches, reads as a game played to its
// end, lost, and never as one left before its end.
TEST(LocalPlayer, TheOwnDefeatWhileOthersPlayOnEndsTheGameForThisMachine)
{
    // `answer` also says whether a box is expected at all: 0 means the list of confirmations must
    // stay empty.
    struct Case {
        const char* what;
        bool watchingUser;
        int32_t answer; // to the end box: 0 none shown, 1 Yes, 2 No
        int stops;      // game stop requests afterwards
    };
    // With nobody watching, PostFrame requests the stop without a box, giving 1. With a user, No
    // requests it, also 1, and Yes leaves the count at 0. All three must describe the same ending.
    const Case cases[] = {
        {"nobody watches: the game ends by itself", false, 0, 1},
        {"the user leaves with No", true, 2, 1},
        {"the user keeps watching with Yes", true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalPlayerRig rig;
        FourSlots(rig);
        rig.app.confirmationBox = true;
        rig.app.watchingUser = c.watchingUser;
        rig.Start();
        Change(rig, 1, 0, false);
        // The baseline while player 1 lives: no defeat is noted and the exit code is the one for a
        // game cut short. The same call after the death changes both.
        rig.game.PostFrame();
        EXPECT_FALSE(rig.end.IsDefeated()) << "alive";
        EXPECT_EQ(DescribeGameEnd(rig.end).exitCode, kExitGameCutShort) << "leaving now would be a quit";
        rig.GetPlayer(1)->Kill();
        rig.game.PostFrame();
        // An assertion rather than an expectation, because the next step answers the box and needs
        // it to be there.
        ASSERT_EQ(rig.app.confirmations.size(), c.answer != 0 ? 1u : 0u);
        if (c.answer != 0) rig.app.AnswerConfirmation(c.answer);
        EXPECT_EQ(rig.app.gameStopRequests, c.stops);
        // The reason still says the game is in progress, so the defeat has to be noted separately
        // from it; the played-to-its-end exit code below rests on that note.
        EXPECT_EQ(rig.end.reason, GameEnd_InProgress) << "no game over: the others play on";
        EXPECT_TRUE(rig.end.IsDefeated());
        EXPECT_FALSE(rig.end.IsWon());
        const GameEnding ending = DescribeGameEnd(rig.end);
        EXPECT_EQ(ending.what, nullptr);
        EXPECT_EQ(ending.exitCode, kExitGamePlayedToItsEnd);
        // A drop after the defeat still tells what it was.
        rig.end.reason = GameEnd_SyncError;
        // The defeat is still noted at this point, so this checks precedence: a sync error as the
        // reason outweighs it in the exit code.
        EXPECT_EQ(DescribeGameEnd(rig.end).exitCode, kExitGameSyncError);
    }
}

} // namespace
