// The recording of a scripted skirmish when the process does not end well:
// killed outright in the middle of the game, or writing to a full disk
// (a file-size limit). The recording is written as the game goes, so a
// killed game leaves a recording of what it played; a write that fails is
// reported in the log and in the exit code, and the file never promises
// more frames than it holds.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

namespace stdfs = std::filesystem;

// The recordings a run folder keeps besides the temporary one.
std::vector<std::string> RecordingsKeptBesideTemp(const GameProcess& game)
{
    std::vector<std::string> kept;
    for (const auto& entry : stdfs::directory_iterator(game.Folder() / "playback")) {
        if (entry.path().filename() != "temp.rec") kept.push_back(entry.path().filename().string());
    }
    return kept;
}

// Frames numbered 1, 2, 3 ... in file order: the game from its start,
// nothing lost on the way.
bool FramesNumberedFromTheFirst(const std::vector<GameMsgSyncCommand>& frames)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].GetFrame() != static_cast<int32_t>(i + 1)) return false;
    }
    return true;
}

TEST(RecordingProcess, AGameKilledOutrightLeavesARecordingOfWhatItPlayed)
{
    GameProcess game;
    // Killed once the file holds a few hundred frames (of the game's 1,500):
    // while the game still runs, which the log's lack of an end proves.
    game.InterruptWhen("[ \"$(stat -c %s playback/temp.rec 2>/dev/null || echo 0)\" -gt 8000 ]");
    game.SetInterruptSignal("KILL");
    const GameRun run = game.Run({"-dev", "-novsync", "-norender", "-Init", "scripts/skirmish.lua"}, true, 120);
    ASSERT_EQ(run.exitCode, 128 + 9) << "killed, not ended" << run.output;
    ASSERT_TRUE(run.HasLine("GAME -- Starting mission...")) << run.output;
    ASSERT_FALSE(run.HasLine("GAME -- Ending mission (Game over)")) << "killed before the end" << run.output;

    const stdfs::path temp = game.Folder() / "playback" / "temp.rec";
    const std::vector<GameMsgSyncCommand> frames = RecordedFrames(temp);
    const int32_t counted = RecordedFrameCount(temp);
    EXPECT_GT(counted, 0);
    EXPECT_LE(counted, static_cast<int32_t>(frames.size())) << "the head counts no frame the file lacks";
    EXPECT_LT(frames.size(), 1400u) << "the game was cut off";
    EXPECT_TRUE(FramesNumberedFromTheFirst(frames));
    EXPECT_TRUE(RecordingsKeptBesideTemp(game).empty());
}

TEST(RecordingProcess, AFullDiskIsReportedInTheLogAndTheExitCode)
{
    // 24 KB: the settings, logs and profile fit; the skirmish's recording
    // (about 40 KB) does not.
    GameProcess game;
    game.LimitFileSize(24);
    const GameRun run = game.Run({"-dev", "-novsync", "-norender", "-Init", "scripts/skirmish.lua"}, false, 120);
    EXPECT_EQ(run.exitCode, 256 - 21) << "a game the script asked to record kept no recording" << run.output;
    EXPECT_TRUE(run.HasLine("GAME -- Ending mission (Game over)")) << "the game itself goes on" << run.output;
    const std::vector<std::string> lines = {
        "REC -- Error writing record -- File too large",
        "GAME -- The recording of the game is incomplete: 'playback:temp.rec' could not be written",
        "SFE -- the recording 'Skirmish' could not be written (scripts/skirmish.lua)",
    };
    EXPECT_EQ(run.FirstOutOfOrder(lines, "\n"), "") << run.output;
    EXPECT_TRUE(RecordingsKeptBesideTemp(game).empty());

    // What the file holds is a recording of the game's start, and its head
    // says no more.
    const stdfs::path temp = game.Folder() / "playback" / "temp.rec";
    EXPECT_LE(stdfs::file_size(temp), 24u * 1024u);
    const std::vector<GameMsgSyncCommand> frames = RecordedFrames(temp);
    EXPECT_GT(RecordedFrameCount(temp), 0);
    EXPECT_LE(RecordedFrameCount(temp), static_cast<int32_t>(frames.size()));
    EXPECT_TRUE(FramesNumberedFromTheFirst(frames));
}

// A kept recording that lost its tail replays the game as far as it goes:
// the log says where it stops, and the run ends with the damaged
// recording's code.
TEST(RecordingProcess, ARecordingThatLostItsTailReplaysToWhereItStops)
{
    GameProcess game;
    const GameRun played = game.Run({"-dev", "-novsync", "-norender", "-Init", "scripts/skirmish.lua"}, false, 120);
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const std::vector<std::string> kept = RecordingsKeptBesideTemp(game);
    ASSERT_EQ(kept.size(), 1u);
    const stdfs::path file = game.Folder() / "playback" / kept[0];
    const int32_t frames = RecordedFrameCount(file);
    ASSERT_GT(frames, 100);
    // Cut in the middle of a record, past the middle of the game.
    stdfs::resize_file(file, stdfs::file_size(file) * 2 / 3 + 3);
    const size_t left = RecordedFrames(file).size();
    ASSERT_LT(left, static_cast<size_t>(frames));

    const GameRun replayed = game.Run({"-dev", "-novsync", "-norender", "-Init", "scripts/playback.lua"}, false, 120);
    EXPECT_EQ(replayed.exitCode, 256 - 23) << replayed.output;
    const std::string held = std::to_string(left) + " of its " + std::to_string(frames) + " frames";
    const std::vector<std::string> lines = {
        "SFE -- the recording 'Skirmish' is damaged: it holds " + held +
            " and is replayed to where it stops (playback:" + kept[0] + ")",
        "GAME -- Starting mission...",
        "REC -- The recording is cut short: the replay stops after " + held,
        "REC - Recorded game finished",
    };
    EXPECT_EQ(replayed.FirstOutOfOrder(lines, "\n"), "") << replayed.output;
}

} // namespace

#endif
