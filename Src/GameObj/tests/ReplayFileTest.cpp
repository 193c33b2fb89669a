/*
 * Checks the functions that read, name, keep, copy and list recorded games, using real files in a
 * playback folder. Tests mostly write small recordings through `GameRecorder`, pass them to the
 * function under test, then inspect the outputs, the raw bytes or the game read back by a second
 * recorder. Tests that depend on dated names fix the wall clock first, and the fixture resets it
 * afterwards. Some files are deliberately damaged or hold a single marker byte, to show what is
 * refused and what is left untouched.
 */
#include "Src/GameObj/ReplayFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Time.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"

namespace {

using replaytest::kMod;
using replaytest::PlaybackFolder;

// The folder is a member, so each test has its own fixture object and folder object. A failed
// assertion in `SetUp` skips the test body, so no test records into an unmounted folder.
class ReplayFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.IsMounted()); }
    // The replaced clock outlives the fixture, so an empty function is set here to keep the fixed
    // time from reaching later tests.
    void TearDown() override { Plat::Time::SetWallClock({}); }

    // A recording of `frames` frames of the scenario at `scenarioPath`.
    void Record(const char* name, int frames, const char* scenarioPath = "Data:Scenarios/MP/2p_valley",
                const char16_t* gameName = u"a game", const char* modName = kMod)
    {
        GameRecorder recorder;
        recorder.SetModName(modName);
        GameInfo info = replaytest::MakeGameInfo(scenarioPath, gameName);
        recorder.OpenForWrite((std::string("playback:") + name).c_str(), info);
        for (int f = 1; f <= frames; ++f) {
            // Frames count from 1, and each carries five bytes equal to its number, so frame 3
            // holds five 3s. The copy test rebuilds the same commands for comparison, so both
            // places must change together.
            GameMsgSyncCommand frame(f, 0, f);
            frame.AddEntry(0, std::vector<uint8_t>(5, static_cast<uint8_t>(f)));
            recorder.RecordSyncCommand(frame);
        }
        recorder.Close();
    }
    void SetClock(int year, int month, int day, int hour, int minute, int second)
    {
        // Local time in the test's own zone: find the instant through TimeNow.
        std::tm tm{};
        tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
        // `tm` counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. A
        // daylight-saving flag of -1 lets `mktime` work out whether it applies on that date.
        tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second, tm.tm_isdst = -1;
        const int64_t seconds = static_cast<int64_t>(std::mktime(&tm));
        // The clock counts in microseconds. The captured value never advances, so every name made
        // within a test falls in the same second.
        Plat::Time::SetWallClock([seconds] { return seconds * 1000000; });
    }

    PlaybackFolder folder;
};

TEST_F(ReplayFiles, HeaderGivesFramesDescriptionAndRecordsStart)
{
    Record("one.rec", 3);
    GameInfo info;
    // Starts at a value no recording here has, so the 3 checked below must come from the header.
    int32_t frames = -1;
    uint64_t start = 0;
    ASSERT_TRUE(ReadRecordedGameHeader("playback:one.rec", kMod, info, frames, start));
    EXPECT_EQ(frames, 3);
    EXPECT_STREQ(info.GetScenarioInfo().GetFileName(), "2p_valley");
    const std::vector<uint8_t> bytes = folder.ReadBytes("one.rec");
    // Stops the test before the offset is used as an index into the file's bytes.
    ASSERT_LT(start, bytes.size());
    EXPECT_EQ(bytes[start], 0u); // the first record's type
    EXPECT_EQ(bytes[start + 8], 0x50);

    EXPECT_TRUE(IsValidRecordedGame("playback:one.rec", kMod));
    // The same sound file is refused under another mod's name, so validity depends on the mod as
    // well as on the contents.
    EXPECT_FALSE(IsValidRecordedGame("playback:one.rec", "other"));
    EXPECT_FALSE(IsValidRecordedGame("playback:missing.rec", kMod));
    // The outputs still hold the values of the successful read above; a failed read must reset
    // them to zero.
    EXPECT_FALSE(ReadRecordedGameHeader("playback:missing.rec", kMod, info, frames, start));
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(start, 0u);
}

TEST_F(ReplayFiles, DatedNameFromTheScenarioAndTheTimeOnce)
{
    Record("temp.rec", 2);
    SetClock(2024, 3, 3, 14, 5, 9);
    char out[FilePath::kMaxPath];
    ASSERT_TRUE(MakeRecordedGameName("playback:temp.rec", kMod, out));
    // The parts are the scenario's base name, the local date, the local time and the extension,
    // joined by dots.
    EXPECT_STREQ(out, "playback:2p_valley.2024-03-03.14-05-09.rec");
    // Taken once a file of that name exists, within the same second.
    folder.WriteBytes("2p_valley.2024-03-03.14-05-09.rec", {1});
    EXPECT_FALSE(MakeRecordedGameName("playback:temp.rec", kMod, out));
    // The buffer held a full name from the first call, so this shows that a refusal empties it.
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(MakeRecordedGameName("playback:none.rec", kMod, out));
}

// Two games of one run folder keep their replays in the same second: the
// second gets a numbered name, and nothing is written over.
TEST_F(ReplayFiles, KeepingAReplayTakesTheNextFreeNameAndReplacesNothing)
{
    Record("temp.rec", 2);
    SetClock(2024, 3, 3, 14, 5, 9);
    // The two taken names hold different single bytes, so writing over either one would show in
    // the checks below. With the plain name and number 2 in use, the next candidate is number 3.
    folder.WriteBytes("2p_valley.2024-03-03.14-05-09.rec", {1});
    folder.WriteBytes("2p_valley.2024-03-03.14-05-09.2.rec", {2});
    char out[FilePath::kMaxPath];
    ASSERT_TRUE(KeepRecordedGame("playback:temp.rec", u"second", kMod, out));
    EXPECT_STREQ(out, "playback:2p_valley.2024-03-03.14-05-09.3.rec");
    EXPECT_EQ(folder.ReadBytes("2p_valley.2024-03-03.14-05-09.rec"), std::vector<uint8_t>{1});
    EXPECT_EQ(folder.ReadBytes("2p_valley.2024-03-03.14-05-09.2.rec"), std::vector<uint8_t>{2});
    GameRecorder player;
    player.SetModName(kMod);
    GameInfo info;
    ASSERT_TRUE(player.OpenForRead(out, info));
    // The recording was made under the title "a game"; the kept file carries the title passed in,
    // while its frame count stays 2.
    EXPECT_EQ(std::u16string(info.GetGameName()), u"second");
    EXPECT_EQ(player.GetFrameCount(), 2);

    EXPECT_FALSE(KeepRecordedGame("playback:none.rec", u"x", kMod, out));
    EXPECT_STREQ(out, "");
}

// Each game process of a run folder records into a temporary file of its
// own, and none of them is a kept replay.
TEST_F(ReplayFiles, EachRecorderClaimsATemporaryFileOfItsOwn)
{
    // Held by pointer so that it can be destroyed while `second` still holds its own claim.
    auto first = std::make_unique<GameRecorder>();
    GameRecorder second;
    EXPECT_EQ(first->ClaimTempRecordingPath(), "playback:temp.rec");
    EXPECT_EQ(first->ClaimTempRecordingPath(), "playback:temp.rec") << "kept while the recorder lives";
    EXPECT_EQ(second.ClaimTempRecordingPath(), "playback:temp.2.rec");
    first.reset();
    // `second` still owns temp.2.rec, so getting the plain name proves that the lowest freed name
    // is reused.
    GameRecorder third;
    EXPECT_EQ(third.ClaimTempRecordingPath(), "playback:temp.rec") << "freed by the recorder that ended";

    // Letter case and the "playback:" prefix do not matter. Between "temp" and ".rec" only a dot
    // with digits may stand, so an empty or lettered part fails, as do extra text in front and
    // another ending.
    const std::pair<const char*, bool> names[] = {
        {"playback:temp.rec", true},     {"playback:TEMP.3.REC", true},  {"temp.12.rec", true},
        {"playback:temp..rec", false},   {"playback:temp.x.rec", false}, {"playback:temp.2.rec.tmp", false},
        {"playback:my temp.rec", false}, {"playback:temp.2.sav", false},
    };
    for (const auto& [name, temporary] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IsTempRecordingPath(name), temporary);
    }
}

TEST_F(ReplayFiles, ScenarioNamesCannotLeadOutOfThePlaybackFolder)
{
    struct Case {
        const char* stored;
        const char* base;
    };
    // The base is what follows the last slash, backslash or colon, so "C:\Windows\evil" gives
    // "evil". A trailing separator leaves nothing, and a last part of "." or ".." also counts as
    // empty.
    const Case cases[] = {
        {"2p_valley", "2p_valley"},
        {"../../etc/evil", "evil"},
        {"..\\..\\evil", "evil"},
        {"data:evil", "evil"},
        {"C:\\Windows\\evil", "evil"},
        {"sub/", ""},
        {"..", ""},
        {"x/.", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(RecordingScenarioBaseName(c.stored), c.base);
    }

    // End to end: whatever the stored scenario path, the name stays a plain
    // file of "playback:" or is refused.
    const char* paths[] = {"Data:../../../../tmp/evil", "../..", "playback:..", "Data:Scenarios/MP/.."};
    SetClock(2024, 3, 3, 14, 5, 9);
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        Record("temp.rec", 1, path);
        char out[FilePath::kMaxPath];
        // Either outcome is accepted, so the checks apply only when a name was made. The 9 below
        // is the length of "playback:"; past it no separator or leading ".." may remain.
        if (MakeRecordedGameName("playback:temp.rec", kMod, out)) {
            const std::string name(out + std::strlen("playback:"));
            EXPECT_EQ(std::string(out, 9), "playback:");
            EXPECT_EQ(name.find_first_of("/\\:"), std::string::npos);
            EXPECT_NE(name.substr(0, 2), "..");
        }
    }
}

TEST_F(ReplayFiles, CopyTakesTheTitleAndEveryReadableRecord)
{
    Record("temp.rec", 4);
    // Cut the last record short: the copy keeps the three whole ones and
    // the source's frame count.
    std::vector<uint8_t> bytes = folder.ReadBytes("temp.rec");
    // Three bytes are fewer than one record's payload, so only the fourth record is damaged while
    // the header still says 4.
    bytes.resize(bytes.size() - 3);
    folder.WriteBytes("temp.rec", bytes);

    const char16_t* title = u"A title that is much longer than twenty-five characters";
    ASSERT_TRUE(SaveRecordedGameAs("playback:temp.rec", "playback:kept.rec", title, kMod));
    EXPECT_FALSE(std::filesystem::exists(folder.OsPath("kept.rec.tmp")));

    GameRecorder player;
    player.SetModName(kMod);
    GameInfo info;
    ASSERT_TRUE(player.OpenForRead("playback:kept.rec", info));
    // Titles are cut to 25 characters, here "A title that is much long".
    EXPECT_EQ(std::u16string(info.GetGameName()), std::u16string(title).substr(0, 25));
    EXPECT_EQ(player.GetFrameCount(), 4);
    // The header's count and the number of records actually loaded differ on purpose: 4 against 3.
    // This must hold before the loop dereferences three records.
    ASSERT_EQ(player.GetLoadedRecordCount(), 3u);
    for (int32_t f = 1; f <= 3; ++f) {
        auto record = player.NextRecord();
        GameMsgSyncCommand expected(f, 0, f);
        expected.AddEntry(0, std::vector<uint8_t>(5, static_cast<uint8_t>(f)));
        EXPECT_EQ(*record->syncCommand, expected);
    }

    // A failed copy leaves an existing destination alone.
    const std::vector<uint8_t> kept = folder.ReadBytes("kept.rec");
    EXPECT_FALSE(SaveRecordedGameAs("playback:none.rec", "playback:kept.rec", u"x", kMod));
    EXPECT_EQ(folder.ReadBytes("kept.rec"), kept);
}

TEST_F(ReplayFiles, ListLeavesOutTheTemporaryEmptyAndBrokenOnesAndSortsNewestFirst)
{
    // Both temporary files hold valid frames, so their names alone keep them out of the list,
    // whatever the letter case.
    Record("TEMP.REC", 3);
    Record("temp.2.rec", 3);
    Record("old.rec", 2, "Data:Scenarios/MP/a", u"old");
    Record("new.rec", 2, "Data:Scenarios/MP/b", u"new");
    // A recording without frames is left out too, but it is not reported as unreadable.
    Record("empty.rec", 0);
    folder.WriteBytes("broken.rec", {10, 0, 0, 0, 'z'});
    // Another mod's recording is sound, only not this mod's: left out
    // without being counted as unreadable.
    Record("conquest.rec", 2, "Data:Scenarios/MP/a", u"theirs", "othermod");
    const auto now = std::filesystem::file_time_type::clock::now();
    // Write times are set an hour apart, since files written back to back could be too close to
    // order reliably.
    std::filesystem::last_write_time(folder.OsPath("old.rec"), now - std::chrono::hours(2));
    std::filesystem::last_write_time(folder.OsPath("new.rec"), now - std::chrono::hours(1));

    // The stale entry must be gone afterwards: listing replaces the contents rather than adding to
    // them, which the size of 2 confirms.
    std::vector<RecordedGameEntry> list{{u"stale", "x"}};
    // The capture has to exist before the listing runs, or the traced line would be missed.
    db::CaptureSink capture;
    std::vector<std::string> unreadable;
    ListRecordedGames(list, kMod, &unreadable);
    EXPECT_EQ(unreadable, (std::vector<std::string>{"playback:broken.rec"}));
    SortRecordedGames(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].gameName, u"new");
    EXPECT_EQ(list[1].gameName, u"old");
    EXPECT_EQ(list[1].path, "playback:old.rec");
    const std::vector<std::string> traced = LinesStarting(capture, "GAME -- ");
    // One line for the broken file and none for the other skipped recordings, which are not
    // treated as errors.
    EXPECT_EQ(traced, (std::vector<std::string>{"GAME -- Error reading header for recorded game playback:broken.rec"}));
}

} // namespace
