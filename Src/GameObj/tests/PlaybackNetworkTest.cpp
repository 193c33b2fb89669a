/*
 * Records small games to a file and replays them in a fresh world, checking that the replay
 * matches the original frame by frame. RecordGame drives a controller with scripted commands and
 * keeps one world checksum per frame; PlayBack opens the same file, runs updates until the
 * controller stops and gathers checksums, chat and log lines for the tests to compare. The
 * recorder must be opened, and the world, recorder and chat target set on the game, before
 * CreateNetwork. One test skips the update loop and asks the network for each sync command itself,
 * to pin down the order of records.
 */
#include "Src/GameObj/PlaybackNetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/RecordedCommand.h"
#include "Src/GameObj/RecordedGame.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"

namespace {

using replaytest::StandInWorld;

// Shows chat lines and notes how many frames had run at that moment.
struct ShownChat final : RecordedChatTarget {
    explicit ShownChat(const World& world) : m_world(world) {}
    void ShowMessage(const GameObjChatMessage& message) override
    {
        // The frame count is taken when the line is shown, so a test can tell whether a chat line
        // came back at the right point of the game and not merely that it came back.
        shown.emplace_back(message.text, m_world.GetFramesSimulated());
    }
    std::vector<std::pair<std::u16string, int32_t>> shown;

private:
    // Held by reference, so the world must outlive this object; the tests declare the world first,
    // which destroys it last.
    const World& m_world;
};

// Shared set-up for the replay tests. Recording and playback each build their own world and game,
// so the file in the folder is the only thing that carries a game from one to the other.
class Replay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here is fatal and skips the test body, which could neither write nor read a
        // recording without the mount.
        ASSERT_TRUE(folder.IsMounted());
        CRCBlockManager::Initialize();
    }
    void TearDown() override { CRCBlockManager::Shutdown(); }

    // Plays a whole game on the local network, recording it; returns the
    // world's checksum after every frame. Chat lines are recorded after the
    // frames in `chatAfter`.
    std::vector<uint32_t> RecordGame(int frames, const std::vector<int>& chatAfter)
    {
        GameRecorder recorder;
        recorder.SetModName(replaytest::kMod);
        StandInWorld sim;
        GameObj game{GameObj::NoStartUpSteps{}};
        game.SetGameRecorder(&recorder);
        // The game only borrows the world from sim. Since sim is declared first, it is destroyed
        // after the game.
        game.GetWorldUnchecked() = sim.world.get();
        GameInfo info = replaytest::MakeGameInfo();
        recorder.OpenForWrite("playback:game.rec", info);
        game.CreateNetwork();
        SimulationController& controller = *game.GetSimulationController();

        std::vector<uint32_t> checksums;
        Player* p1 = sim.GetPlayer(1);
        Player* p2 = sim.GetPlayer(2);
        for (int f = 1; f <= frames; ++f) {
            // The divisors give frames with no command, one or several, from both players. At
            // frame 12 player 1 moves entities 0 and 1 with the values 12 and 12, and player 2
            // moves entity 3 with -12 and 2.
            if (f % 3 == 0) {
                controller.SubmitCommand(replaytest::MoveOrder(
                    p1, {StandInWorld::EntityId(1, f % 4), StandInWorld::EntityId(1, (f + 1) % 4)},
                    static_cast<float>(f % 40), static_cast<float>(f % 17)));
            }
            if (f % 5 == 0) controller.SubmitCommand(replaytest::Scatter(p2, StandInWorld::EntityId(2, f % 4), 30));
            if (f % 7 == 0) controller.SubmitCommand(replaytest::GiveResources(p2, static_cast<uint32_t>(f)));
            if (f % 4 == 0) {
                controller.SubmitCommand(
                    replaytest::MoveOrder(p2, {StandInWorld::EntityId(2, 3)}, -static_cast<float>(f % 23), 2.0f));
            }
            // Commands go in before the update and chat after it. The test relies on an update of
            // 0.125 running exactly one frame, which keeps f, the world's count and the checksum
            // index in step.
            game.Update(true, 0.125f);
            EXPECT_EQ(sim.world->GetFramesSimulated(), f);
            checksums.push_back(replaytest::WorldCrc(*sim.world));
            for (int c : chatAfter) {
                // Only the last digit of the frame goes into the text, so frames 150 and 300 both
                // read "after 0" and are told apart by the frame at which they are shown.
                if (c == f)
                    game.RecordCommand(RecordedChatCmd({u"", 0, 2, 2, u"after " + std::u16string(1, u'0' + c % 10)}));
            }
        }
        game.EndGame(false);
        recorder.Close();
        EXPECT_EQ(recorder.GetRecordedFrames(), frames);
        return checksums;
    }

    // What one playback produced. worldChecksums and published grow together, one entry for each
    // update that advanced the world, so equal indexes mean the same frame.
    struct Played {
        std::vector<uint32_t> worldChecksums;
        std::vector<int32_t> published;
        std::vector<std::pair<std::u16string, int32_t>> chat;
        bool finishedTraced = false;
        std::string cutLine; // the end's line on a recording that lost its tail
        bool stopped = false;
        uint32_t executed = 0;
    };
    // Replays game.rec in a new world until the controller stops. maxUpdates bounds the loop
    // should the end never be noticed, so callers pass more updates than the recording has frames.
    Played PlayBack(int maxUpdates, bool userCommands = false)
    {
        Played played;
        GameRecorder recorder;
        recorder.SetModName(replaytest::kMod);
        GameInfo info;
        EXPECT_TRUE(recorder.OpenForRead("playback:game.rec", info));
        StandInWorld sim;
        sim.world->SimulatePre();
        ShownChat chat(*sim.world);
        GameObj game{GameObj::NoStartUpSteps{}};
        game.SetGameRecorder(&recorder);
        game.SetChatTarget(&chat);
        game.GetWorldUnchecked() = sim.world.get();
        game.CreateNetwork();
        SimulationController& controller = *game.GetSimulationController();
        // Must exist before the first update, because the lines about the end are logged while the
        // loop runs.
        db::CaptureSink capture;
        for (int i = 0; i < maxUpdates && !controller.IsStopped(); ++i) {
            // The scripted game gives resources to player 2 only. Should even one of these grants
            // get through, player 1 would end with 1000 or more instead of the 0 checked below.
            if (userCommands) controller.SubmitCommand(replaytest::GiveResources(sim.GetPlayer(1), 1000));
            const int32_t before = sim.world->GetFramesSimulated();
            game.Update(true, 0.125f);
            // The update that meets the end of the recording advances no frame. Without this test
            // it would add the last checksum a second time and the lists would no longer match the
            // recorded one.
            if (sim.world->GetFramesSimulated() != before) {
                played.worldChecksums.push_back(replaytest::WorldCrc(*sim.world));
                played.published.push_back(controller.GetLastChecksum());
            }
        }
        for (const std::string& line : capture.Texts()) {
            played.finishedTraced = played.finishedTraced || line == "REC - Recorded game finished";
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test; the frame numbers that follow are left for the caller to compare.
            if (line.rfind("REC -- The recording is cut short", 0) == 0) played.cutLine = line;
        }
        played.stopped = controller.IsStopped();
        played.chat = chat.shown;
        played.executed = sim.world->GetExecutedCommandCount();
        EXPECT_EQ(sim.GetPlayer(1)->GetResources(), 0); // the user's commands never ran
        sim.world->SimulatePost();
        game.EndGame(true);
        return played;
    }

    replaytest::PlaybackFolder folder;
};

TEST_F(Replay, ARecordedGameReplaysWithTheSameChecksumEveryFrame)
{
    const std::vector<uint32_t> recorded = RecordGame(300, {1, 150, 300});
    ASSERT_EQ(recorded.size(), 300u);
    // Guards against an empty proof: if the commands left the world unchanged, equal checksums
    // would say nothing about the replay.
    EXPECT_NE(recorded.front(), recorded.back());

    const Played played = PlayBack(400, /*userCommands=*/true);
    EXPECT_EQ(played.worldChecksums, recorded);
    // The controller's own published checksums agree: the replay checks itself.
    ASSERT_EQ(played.published.size(), recorded.size());
    // The published value is signed and the recorded one unsigned; the cast keeps the bits, so a
    // published -1 equals 0xFFFFFFFF.
    for (size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(static_cast<uint32_t>(played.published[i]), recorded[i]);
    EXPECT_TRUE(played.finishedTraced);
    EXPECT_TRUE(played.stopped);
    // Chat lines come back at the point of the game they were said.
    EXPECT_EQ(played.chat,
              (std::vector<std::pair<std::u16string, int32_t>>{{u"after 1", 1}, {u"after 0", 150}, {u"after 0", 300}}));
}

// A recording cut at any byte of its records (a crash, a full disk, a
// copy broken off) replays the game to its last whole frame, the same
// game as far as it goes, and its end says that the rest is missing.
TEST_F(Replay, ARecordingCutAnywhereInItsRecordsPlaysToWhereItStops)
{
    const int frames = 12;
    const std::vector<uint32_t> recorded = RecordGame(frames, {4});
    const std::vector<uint8_t> whole = folder.ReadBytes("game.rec");
    GameRecorder reader;
    reader.SetModName(replaytest::kMod);
    GameInfo info;
    ASSERT_TRUE(reader.OpenForRead("playback:game.rec", info));
    // The records start after the head: the file less the records' bytes.
    size_t recordsBytes = 0;
    // Writes every record again in memory just to add up its size. The sum gives the right start
    // only because a record takes as many bytes here as in the file and nothing follows the last
    // one.
    while (const RecordedGameRecord* record = reader.PlayNextRecord()) {
        std::string error;
        RamStream one;
        ASSERT_TRUE(WriteRecord(one, *record, error));
        recordsBytes += one.GetSize();
    }
    const size_t recordsStart = whole.size() - recordsBytes;

    size_t lastPlayed = 0;
    // The first cut leaves the head alone and must play 0 of 12 frames, so the total in the
    // message has to come from the head. The last cut is the whole file, which must play all 12
    // without that message.
    for (size_t cut = recordsStart; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        folder.WriteBytes("game.rec", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        // Five updates more than the game has frames, 17 in all, leave room for the one that finds
        // the end.
        const Played played = PlayBack(frames + 5);
        const size_t n = played.worldChecksums.size();
        EXPECT_GE(n, lastPlayed) << "a longer file plays no fewer frames";
        lastPlayed = n;
        EXPECT_EQ(played.worldChecksums,
                  std::vector<uint32_t>(recorded.begin(), recorded.begin() + static_cast<long>(n)));
        EXPECT_TRUE(played.finishedTraced);
        EXPECT_TRUE(played.stopped);
        const std::string line = "REC -- The recording is cut short: the replay stops after " + std::to_string(n) +
                                 " of its " + std::to_string(frames) + " frames";
        EXPECT_EQ(played.cutLine, n < static_cast<size_t>(frames) ? line : "");
    }
    EXPECT_EQ(lastPlayed, static_cast<size_t>(frames));
}

TEST_F(Replay, RecordsAreReplayedInFileOrderAndTheEndStopsTheGame)
{
    // chat, sync, sync, kill: two frames; the chat before the first, the
    // kill when the third frame is asked for, just before the end.
    {
        // The block ends the writing side before the file is opened for reading. Sync commands go
        // straight to the recorder, so no simulation runs and the order of records is exactly the
        // order of these calls.
        GameRecorder recorder;
        recorder.SetModName(replaytest::kMod);
        GameInfo info = replaytest::MakeGameInfo();
        recorder.OpenForWrite("playback:order.rec", info);
        GameObj writer;
        writer.SetGameRecorder(&recorder);
        writer.RecordCommand(RecordedChatCmd({u"", 0, 2, 2, u"hi"}));
        recorder.RecordSyncCommand(GameMsgSyncCommand(1, 0, 0));
        recorder.RecordSyncCommand(GameMsgSyncCommand(2, 0, 0));
        writer.RecordCommand(RecordedKillPlayerCmd(2, 1));
        recorder.Close();
    }
    GameRecorder recorder;
    recorder.SetModName(replaytest::kMod);
    GameInfo info;
    ASSERT_TRUE(recorder.OpenForRead("playback:order.rec", info));
    StandInWorld sim;
    ShownChat chat(*sim.world);
    GameObj game{GameObj::NoStartUpSteps{}};
    game.SetGameRecorder(&recorder);
    game.SetChatTarget(&chat);
    game.GetWorldUnchecked() = sim.world.get();
    game.CreateNetwork();

    // The unchecked cast holds because the recorder was opened for reading before CreateNetwork.
    PlaybackNetwork& network = static_cast<PlaybackNetwork&>(game.GetSimulationController()->GetNetwork());
    GameMsgSyncCommand out;
    // One call runs every record up to the next sync command and returns that sync: here the chat
    // line, then frame 1.
    EXPECT_TRUE(network.GetNextSyncCommand(out, 1, 8.0f));
    EXPECT_EQ(out.GetFrame(), 1);
    EXPECT_EQ(chat.shown.size(), 1u);
    EXPECT_TRUE(network.GetNextSyncCommand(out, 2, 8.0f));
    EXPECT_EQ(out.GetFrame(), 2);
    EXPECT_FALSE(sim.GetPlayer(2)->IsPlayerDead());
    // Captured from here on, so the last line belongs to the call that reaches the end.
    db::CaptureSink capture;
    // No sync is left, yet the kill behind frame 2 still has to run before the call reports the
    // end and stops the controller.
    EXPECT_FALSE(network.GetNextSyncCommand(out, 3, 8.0f));
    EXPECT_TRUE(sim.GetPlayer(2)->IsPlayerDead());
    EXPECT_TRUE(game.GetSimulationController()->IsStopped());
    EXPECT_EQ(capture.Texts().back(), "REC - Recorded game finished");
    // Even after the end, sending succeeds and one frame counts as queued.
    EXPECT_TRUE(network.SendSyncCommand(out));
    EXPECT_EQ(network.GetQueuedFrameCount(5), 1);
}

TEST_F(Replay, AnEmptyRecordingEndsAtTheFirstFrame)
{
    // With zero frames the loop never runs, leaving a recording without a single sync command; the
    // first update of the playback must then stop the game without advancing the world.
    RecordGame(0, {});
    const Played played = PlayBack(5);
    EXPECT_TRUE(played.worldChecksums.empty());
    EXPECT_TRUE(played.finishedTraced);
    EXPECT_TRUE(played.stopped);
}

} // namespace
