/*
 * Checks the bytes of a game recording and the recorder that writes and loads it. The first tests
 * work on memory streams: a head with version, mod name, frame count and game description, then
 * framed records that hold either a sync command or a recorded command. The GameRecorderFile tests
 * go through files: SetModName, OpenForWrite, the record calls and Close, then OpenForRead and the
 * records taken in order. Frame builds messages whose content follows from their number, so order
 * and content can be checked without keeping the originals.
 */
#include "Src/GameObj/RecordedGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"
#include "Engine/Plat/App.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/P2PNetwork.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"

namespace {

using replaytest::PlaybackFolder;

// Low byte first, so a chunk tag such as 0x464F4C44 lands as 44 4C 4F 46.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutText(std::vector<uint8_t>& out, const char* text)
{
    out.insert(out.end(), text, text + std::strlen(text));
}

// Gives the head for the fixture's default description. A write error fails the calling test, but
// the bytes are returned all the same.
std::vector<uint8_t> Head(const char* mod, int32_t frames)
{
    RamStream stream;
    GameInfo info = replaytest::MakeGameInfo();
    std::string error;
    WriteRecordedGameHead(stream, mod, frames, info, &error);
    EXPECT_EQ(error, "");
    return stream.TakeBytes();
}

// Each field follows from the frame number, so a swapped or lost frame compares unequal: Frame(2,
// 2, 10) has total 4, checksum -2, ten bytes of 2 for participant 0 and ten bytes of 3 for
// participant 1.
GameMsgSyncCommand Frame(int32_t frame, size_t participants, size_t bytesEach)
{
    GameMsgSyncCommand message(frame, frame * 2, -frame);
    for (size_t p = 0; p < participants; ++p) {
        message.AddEntry(p, std::vector<uint8_t>(bytesEach, static_cast<uint8_t>(p + frame)));
    }
    return message;
}

std::vector<uint8_t> SyncRecord(const GameMsgSyncCommand& message)
{
    RamStream stream;
    std::string error;
    EXPECT_TRUE(WriteSyncCommandRecord(stream, message, error));
    return stream.TakeBytes();
}

// Stops at the first null record. The end of the stream and a broken record look the same here, so
// callers compare counts.
std::vector<std::unique_ptr<RecordedGameRecord>> ReadAll(const std::vector<uint8_t>& bytes)
{
    RamStream stream(bytes);
    std::vector<std::unique_ptr<RecordedGameRecord>> out;
    while (auto record = ReadRecord(stream)) out.push_back(std::move(record));
    return out;
}

TEST(RecordedGameFile, HeaderAndPostChunkBytes)
{
    const std::vector<uint8_t> bytes = Head("zubr", 0);
    std::vector<uint8_t> expected;
    PutU32(expected, 10); // version
    PutText(expected, "zubr");
    expected.resize(36, 0);       // mod name, zero-filled
    PutU32(expected, 0x464F4C44); // 'FOLD'
    PutU32(expected, 0x504F5354); // POST
    PutU32(expected, 1);          // version
    // Five 32-bit fields of chunk header and the 4-byte frame count. The POST chunk's own name
    // comes after its length of 12 and is not part of this size.
    PutU32(expected, 20 + 4);     // the DATA chunk
    PutU32(expected, 12);
    PutText(expected, "PostGameInfo");
    PutU32(expected, 0x44415441); // 'DATA'
    PutU32(expected, 0x44415441); // DATA
    PutU32(expected, 1);
    PutU32(expected, 4);
    PutU32(expected, 0); // no name
    // The count sits at offset 88: 36 for version and mod, 20 for the POST header, 12 for its name
    // and 20 for the DATA header. The game description starts right after it, at 92.
    PutU32(expected, 0); // frames
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + expected.size()), expected);
    // Then the game description's folder.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 92, bytes.begin() + 100),
              (std::vector<uint8_t>{0x44, 0x4C, 0x4F, 0x46, 0x4F, 0x46, 0x4E, 0x49}));

    // Closing rewrites the count in place and nothing else.
    RamStream stream(bytes);
    // The stream stands at its end, as after the last record, so the rewrite has to find the count
    // by itself.
    stream.Seek(bytes.size());
    RewriteRecordedGameFrameCount(stream, 0x01020304);
    std::vector<uint8_t> patched = bytes;
    patched[88] = 0x04, patched[89] = 0x03, patched[90] = 0x02, patched[91] = 0x01;
    EXPECT_EQ(stream.TakeBytes(), patched);
}

TEST(RecordedGameFile, HeadIsCheckedForVersionAndMod)
{
    PlaybackFolder folder;              // the scenario the descriptions name
    const std::string longMod(32, 'm'); // stored without terminator
    std::vector<uint8_t> version9 = Head("zubr", 7);
    version9[0] = 9;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* mod;
        RecordedGameHeadResult result;
        int32_t frames;
    };
    std::vector<uint8_t> cut = Head("zubr", 7);
    // 60 falls inside the POST chunk's name, which runs from 56 to 68.
    cut.resize(60);
    std::vector<uint8_t> noInfo = Head("zubr", 7);
    // 92 keeps the head through its frame count and drops the description. The count is therefore
    // already read when BadInfo is returned, and the row expects 7.
    noInfo.resize(92);
    const Case cases[] = {
        {"valid", Head("zubr", 7), "zubr", RecordedGameHeadResult::Ok, 7},
        {"32-character mod", Head(longMod.c_str(), 3), longMod.c_str(), RecordedGameHeadResult::Ok, 3},
        {"another mod", Head("zubr", 7), "other", RecordedGameHeadResult::OtherMod, 0},
        {"no current mod", Head("zubr", 7), "", RecordedGameHeadResult::OtherMod, 0},
        {"version 9", version9, "zubr", RecordedGameHeadResult::BadHeader, 0},
        {"cut in the POST chunk", cut, "zubr", RecordedGameHeadResult::BadHeader, 0},
        {"no game description", noInfo, "zubr", RecordedGameHeadResult::BadInfo, 7},
        {"empty", {}, "zubr", RecordedGameHeadResult::BadHeader, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RamStream stream(c.bytes);
        GameInfo info;
        // Starts at a value no row expects, so the rows with 0 show that the reader sets the count
        // on failure too.
        int32_t frames = -1;
        EXPECT_EQ(ReadRecordedGameHead(stream, c.mod, info, frames), c.result);
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(RecordedGameFile, SyncCommandRecordBytesAndRoundTrip)
{
    GameMsgSyncCommand message(3, 0, -1);
    const std::vector<uint8_t> record = SyncRecord(message);
    std::vector<uint8_t> expected;
    PutU32(expected, 0);  // type
    PutU32(expected, 17); // header byte + 16-byte body
    expected.push_back(0x50);
    PutU32(expected, 3);
    PutU32(expected, 0);
    PutU32(expected, 0xFFFFFFFF);
    PutU32(expected, 0);
    EXPECT_EQ(record, expected);

    std::vector<uint8_t> file = record;
    RamStream commandRecord;
    std::string error;
    ASSERT_TRUE(WriteRecordedCommandRecord(commandRecord, 1, reinterpret_cast<const uint8_t*>("abc"), 3, error));
    const std::vector<uint8_t> commandBytes = commandRecord.TakeBytes();
    // Length 12 covers the kind (4), the byte count (4), the check byte (1) and the data (3). The
    // check byte repeats the low byte of the count.
    EXPECT_EQ(commandBytes, (std::vector<uint8_t>{1, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 3, 'a', 'b', 'c'}));
    // Records follow each other without padding or separator; the length alone leads to the next
    // one.
    file.insert(file.end(), commandBytes.begin(), commandBytes.end());

    auto records = ReadAll(file);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[0]->syncCommand);
    EXPECT_EQ(*records[0]->syncCommand, message);
    EXPECT_EQ(records[1]->type, RecordType_Command);
    EXPECT_EQ(records[1]->kind, 1u);
    EXPECT_EQ(records[1]->bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
}

// The record is written field by field, not through the message's own
// writer: the two must agree byte for byte, whatever the scratch held.
TEST(RecordedGameFile, SyncCommandRecordIsTheGameMessageBehindItsHead)
{
    // The bytes of the frame number all differ, and so do those of the first id, so a swapped byte
    // order would show.
    GameMsgSyncCommand two(0x01020304, 7, -2);
    two.AddEntry(0x1122334455667788ull, {0xAA, 0xBB});
    two.AddEntry(2, std::vector<uint8_t>(300, 0x5C));
    std::vector<uint8_t> twoBytes;
    PutU32(twoBytes, 0);                      // type
    // 13 bytes stand before each entry's data: 8 of id, 4 of count and 1 check byte.
    PutU32(twoBytes, 17 + 13 + 2 + 13 + 300); // header byte, fields, entries
    twoBytes.push_back(0x50);                 // sync command, as a game message
    PutU32(twoBytes, 0x01020304);             // frame
    PutU32(twoBytes, 7);                      // command total
    PutU32(twoBytes, 0xFFFFFFFE);             // checksum
    PutU32(twoBytes, 2);                      // entries
    PutU32(twoBytes, 0x55667788);             // id, low half first
    PutU32(twoBytes, 0x11223344);
    PutU32(twoBytes, 2);   // byte count
    twoBytes.push_back(2); // its check byte
    twoBytes.insert(twoBytes.end(), {0xAA, 0xBB});
    PutU32(twoBytes, 2);
    PutU32(twoBytes, 0);
    PutU32(twoBytes, 300);
    // 300 does not fit the check byte, which keeps its low part, 44.
    twoBytes.push_back(300 & 0xFF);
    twoBytes.insert(twoBytes.end(), 300, 0x5C);

    struct Case {
        const char* name;
        GameMsgSyncCommand message;
        std::vector<uint8_t> expected; // empty: only compared with the message's writer
    };
    // Order matters: small rows follow large ones, so bytes or a size left in the shared scratch
    // would show up in their records.
    const Case cases[] = {
        {"two entries, a 64-bit id and a count past 255", two, twoBytes},
        {"no entries after a larger record", GameMsgSyncCommand(3, 0, -1), {}},
        {"16 full entries", Frame(9, 16, 600), {}},
        {"one entry after them", Frame(4, 1, 5), {}},
    };
    std::vector<uint8_t> scratch; // shared by the rows, as a recorder's is
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RamStream stream;
        std::string error;
        ASSERT_TRUE(WriteSyncCommandRecord(stream, c.message, scratch, error));
        const std::vector<uint8_t> record = stream.TakeBytes();
        if (!c.expected.empty()) {
            EXPECT_EQ(record, c.expected);
        }
        // Eight bytes larger than the message, by the record's own head. StreamMessageOut must cut
        // the vector to what it wrote, since body.size() becomes the length field below.
        std::vector<uint8_t> body(record.size());
        ASSERT_TRUE(GameNetMessage::StreamMessageOut(c.message, body));
        std::vector<uint8_t> viaMessage;
        PutU32(viaMessage, 0);
        PutU32(viaMessage, static_cast<uint32_t>(body.size()));
        viaMessage.insert(viaMessage.end(), body.begin(), body.end());
        EXPECT_EQ(record, viaMessage);
        EXPECT_EQ(SyncRecord(c.message), record);
        auto records = ReadAll(record);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(*records[0]->syncCommand, c.message);
    }
}

TEST(RecordedGameFile, AFrameLargerThanAnyScratchBufferIsRecordedWhole)
{
    // 16 participants with full 600-byte entries: about 10 kB, more than
    // the 8 kB a fixed scratch buffer would hold.
    const GameMsgSyncCommand big = Frame(9, 16, 600);
    const std::vector<uint8_t> bytes = SyncRecord(big);
    // 8 bytes of record head, 17 of fixed message and 613 per participant: 9833 in total.
    EXPECT_EQ(bytes.size(), 8u + 17u + 16u * (13u + 600u));
    auto records = ReadAll(bytes);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(*records[0]->syncCommand, big);
}

TEST(RecordedGameFile, HostileRecordsEndTheReadingWithoutAllocating)
{
    // Each case opens with this one whole record, so a result of one means that reading got past
    // it and stopped at the broken tail.
    const std::vector<uint8_t> good = SyncRecord(Frame(1, 1, 30));
    auto withTail = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> bytes = good;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // The length is written as given, not measured from the body; that lets a row claim more than
    // it holds.
    auto record = [](uint32_t type, uint32_t length, std::vector<uint8_t> body) {
        std::vector<uint8_t> out;
        PutU32(out, type);
        PutU32(out, length);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t records;
        bool traced; // the recorded-command reading line
    };
    // A trace is expected where the framing holds but the recorded command inside does not. In the
    // row with the count past its body, length 9 matches the 9 bytes and the check byte 0xFF
    // matches the low byte of 0x7FFFFFFF, so the count itself is what fails. The other rows end
    // the reading without that line.
    const Case cases[] = {
        {"length past the end", withTail(record(0, 0x7FFFFFF0, {0x50, 1, 2, 3})), 1, false},
        {"negative length", withTail(record(0, 0xFFFFFFFF, {0x50})), 1, false},
        {"length one past the end", withTail(record(1, 10, std::vector<uint8_t>(9, 0))), 1, false},
        {"command count past its body", withTail(record(1, 9, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF})), 1, true},
        {"command check byte wrong", withTail(record(1, 10, {1, 0, 0, 0, 1, 0, 0, 0, 2, 'x'})), 1, true},
        {"chat message in a sync record", withTail(record(0, 6, {0x10, 0, 0, 0, 0, 0})), 1, false},
        {"unknown record type", withTail(record(2, 0, {})), 1, false},
        {"half a record header", withTail({0, 0, 0}), 1, false},
        {"empty body of a sync record", withTail(record(0, 0, {})), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        EXPECT_EQ(ReadAll(c.bytes).size(), c.records);
        bool traced = false;
        for (const std::string& line : capture.Texts()) {
            traced = traced || line == "REC -- Error reading GameObjCommand from stream -- stream is corrupt!";
        }
        EXPECT_EQ(traced, c.traced);
    }
}

// ---- the recorder ---------------------------------------------------------

class GameRecorderFile : public ::testing::Test {
protected:
    // The mod name goes into each head written and is compared when a head is read, so it has to
    // be set before a file is opened.
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsMounted());
        recorder.SetModName(replaytest::kMod);
    }
    // Writes game.rec with a command after each even frame: 6 frames give 9 records. The command's
    // first byte is the frame it follows, which lets a reader check the order.
    void RecordFrames(int frames)
    {
        GameInfo info = replaytest::MakeGameInfo("Data:Scenarios/MP/2p_valley", u"recorded");
        recorder.OpenForWrite("playback:game.rec", info);
        ASSERT_TRUE(recorder.IsRecording());
        for (int f = 1; f <= frames; ++f) {
            recorder.RecordSyncCommand(Frame(f, 2, 10));
            if (f % 2 == 0) recorder.RecordCommand(0, {static_cast<uint8_t>(f), 0, 0, 0, 1, 0, 0, 0});
        }
        recorder.Close();
    }

    // Declared before the recorder and so destroyed after it: the folder and its aliases outlast a
    // file the recorder may still hold open.
    PlaybackFolder folder;
    GameRecorder recorder;
};

TEST_F(GameRecorderFile, RecordsAndLoadsEveryFrameInOrder)
{
    RecordFrames(6);
    EXPECT_FALSE(recorder.IsRecording());
    // Closing ends the recording but keeps the mark that frames were recorded.
    EXPECT_TRUE(recorder.HasRecordedFrames());

    GameRecorder player;
    player.SetModName(replaytest::kMod);
    GameInfo info;
    ASSERT_TRUE(player.OpenForRead("playback:game.rec", info));
    EXPECT_TRUE(player.IsPlayingBack());
    EXPECT_EQ(player.GetFrameCount(), 6);
    EXPECT_EQ(std::u16string(info.GetGameName()), u"recorded");
    int frame = 0;
    // Frames are noted as positive numbers and commands as the negative number of the frame before
    // them.
    std::vector<int32_t> order;
    while (auto record = player.NextRecord()) {
        if (record->type == RecordType_SyncCommand) {
            ++frame;
            EXPECT_EQ(*record->syncCommand, Frame(frame, 2, 10));
            order.push_back(frame);
        } else {
            EXPECT_EQ(record->bytes[0], frame);
            order.push_back(-frame);
        }
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, -2, 3, 4, -4, 5, 6, -6}));
    // Clearing ends playback and resets the count taken from the head, not only the list of
    // records.
    player.ClearRecords();
    EXPECT_FALSE(player.IsPlayingBack());
    EXPECT_EQ(player.GetFrameCount(), 0);
}

// A recording written as the game goes holds the bytes the whole game
// written at once at its end would: the head with its final count, then
// every record in order. The rows end before the first commit, on one,
// between two, and past the file buffer's size.
TEST_F(GameRecorderFile, AStreamedRecordingIsTheWholeGameWrittenAtOnce)
{
    struct Case {
        const char* what;
        int frames;
        size_t bytesEach;
    };
    // The last row writes 1451 bytes a frame, 8 + 17 + 2 x 713, so its 101 frames come to about
    // 146 KB without the commands.
    const Case cases[] = {
        {"no frames", 0, 0},
        {"before the first commit", 5, 10},
        {"on a commit", GameRecorder::kCommitFrames, 10},
        {"larger than the file's buffer", 101, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameInfo info = replaytest::MakeGameInfo("Data:Scenarios/MP/2p_valley", u"streamed");
        RamStream whole;
        std::string error;
        // The head starts with a count of 0 and is corrected after the last record, as a recorder
        // that writes while the game runs cannot know the number earlier.
        WriteRecordedGameHead(whole, replaytest::kMod, 0, info, &error);
        ASSERT_TRUE(recorder.OpenForWrite("playback:streamed.rec", info));
        for (int f = 1; f <= c.frames; ++f) {
            const GameMsgSyncCommand frame = Frame(f, 2, c.bytesEach);
            recorder.RecordSyncCommand(frame);
            ASSERT_TRUE(WriteSyncCommandRecord(whole, frame, error));
            // Commands go to both sides at the same places, so the order of the two record types
            // is compared as well.
            if (f % 3 == 0) {
                const std::vector<uint8_t> command = {static_cast<uint8_t>(f), 0, 0, 0, 1, 0, 0, 0};
                recorder.RecordCommand(0, command);
                ASSERT_TRUE(WriteRecordedCommandRecord(whole, 0, command.data(), command.size(), error));
            }
        }
        ASSERT_TRUE(recorder.Close());
        RewriteRecordedGameFrameCount(whole, c.frames);
        EXPECT_EQ(folder.ReadBytes("streamed.rec"), whole.TakeBytes());
    }
}

// While the game runs, the file on disk is a recording of it up to the
// last commit: what a process killed at that moment leaves. Its head's
// count is that of the records it holds.
TEST_F(GameRecorderFile, WhileRecordingTheFileHoldsTheGameUpToItsLastCommit)
{
    GameInfo info = replaytest::MakeGameInfo("Data:Scenarios/MP/2p_valley", u"live");
    ASSERT_TRUE(recorder.OpenForWrite("playback:live.rec", info));
    const int32_t commit = GameRecorder::kCommitFrames;
    struct Step {
        int32_t recorded; // frames recorded when the file is read
        int32_t onDisk;   // frames the file holds then
    };
    // One frame short of the first commit the file loads no frames; the 5 frames past the second
    // commit stay unseen until Close.
    const Step steps[] = {{0, 0}, {commit - 1, 0}, {commit, commit}, {2 * commit + 5, 2 * commit}};
    int32_t recorded = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.recorded);
        while (recorded < step.recorded) recorder.RecordSyncCommand(Frame(++recorded, 1, 40));
        GameRecorder reader;
        reader.SetModName(replaytest::kMod);
        GameInfo read;
        ASSERT_TRUE(reader.OpenForRead("playback:live.rec", read));
        EXPECT_EQ(std::u16string(read.GetGameName()), u"live");
        // The count from the head and the frames loaded must agree: a commit has to bring both to
        // disk.
        EXPECT_EQ(reader.GetFrameCount(), step.onDisk);
        EXPECT_EQ(reader.GetLoadedFrameCount(), step.onDisk);
    }
    ASSERT_TRUE(recorder.Close());
    GameRecorder reader;
    reader.SetModName(replaytest::kMod);
    GameInfo read;
    ASSERT_TRUE(reader.OpenForRead("playback:live.rec", read));
    EXPECT_EQ(reader.GetFrameCount(), recorded);
    EXPECT_EQ(reader.GetLoadedFrameCount(), recorded);
}

// A full disk, played by a file-size limit (the game ignores SIGXFSZ, so
// the write fails with EFBIG). The failure is traced once with the
// system's reason and Close reports it, whether it shows at a commit or
// only when the recording is closed; the file keeps a head whose count
// does not run ahead of its records. The limit is set in a child, whose
// exit code carries the checks as bits.
TEST_F(GameRecorderFile, AFailedWriteIsTracedAndReportedAndTheFileCountsWhatItHolds)
{
    struct Case {
        const char* what;
        // 20 KB takes the head and one commit of about 17 KB, but not a second one. 38 KB takes
        // two commits, about 34 KB, but not the 8 frames of about 1 KB each that Close still has
        // to write.
        rlim_t limit;
        int frames;
        int32_t committed; // frames the head counts afterwards
    };
    const int32_t commit = GameRecorder::kCommitFrames;
    // Frames of about 1 KB: a commit is about 17 KB, the head a few hundred
    // bytes, and all of it less than the file's 64 KB buffer.
    const Case cases[] = {
        {"at a commit", 20 * 1024, 3 * commit, commit},
        {"at the close", 38 * 1024, 2 * commit + 8, 2 * commit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit applies to a whole process, and a lowered hard limit cannot be raised again
        // without privilege. The test process must stay free of it, since later tests write files
        // too.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit on both paths, so the fixture's destructor does not run
        // in it and the folder it shares with the parent survives for the checks below.
        if (child == 0) {
            const struct rlimit limit = {c.limit, c.limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(64);
            // Has to run before the first write: by default SIGXFSZ kills the process, and the
            // check on WIFEXITED below would fail.
            Plat::App::SetUpProcessSignals();
            // Each failed check sets its own bit, so one exit code can name several: 5 means open
            // and trace.
            int failures = 0;
            {
                db::CaptureSink capture;
                GameInfo info = replaytest::MakeGameInfo();
                if (!recorder.OpenForWrite("playback:limited.rec", info)) failures |= 1;
                // Recording goes on after a failed commit; the trace line must still appear once
                // and not once per frame.
                for (int f = 1; f <= c.frames; ++f) recorder.RecordSyncCommand(Frame(f, 1, 1000));
                if (recorder.Close()) failures |= 2;
                if (capture.Count("REC -- Error writing record -- File too large") != 1) failures |= 4;
            }
            ::_exit(failures);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): 1 open, 2 close said written, 4 the trace line, "
                                             "64 setrlimit";
        EXPECT_LE(folder.ReadBytes("limited.rec").size(), c.limit);
        GameRecorder reader;
        reader.SetModName(replaytest::kMod);
        GameInfo read;
        ASSERT_TRUE(reader.OpenForRead("playback:limited.rec", read));
        EXPECT_EQ(reader.GetFrameCount(), c.committed);
        // Whole records written after the last good commit may load too, so the frames loaded can
        // exceed the head's count, but they must stay below the number recorded.
        EXPECT_GE(reader.GetLoadedFrameCount(), c.committed);
        EXPECT_LT(reader.GetLoadedFrameCount(), c.frames);
    }
}

TEST_F(GameRecorderFile, RecordsPlayedInPlaceAndTakenShareOneOrder)
{
    RecordFrames(2); // frame 1, frame 2, command
    GameRecorder player;
    player.SetModName(replaytest::kMod);
    GameInfo info;
    ASSERT_TRUE(player.OpenForRead("playback:game.rec", info));
    ASSERT_EQ(player.GetLoadedRecordCount(), 3u);

    // PlayNextRecord lends a record that the recorder keeps; NextRecord gives its record away.
    // Both advance the same position and lower the loaded count.
    RecordedGameRecord* first = player.PlayNextRecord();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->syncCommand);
    EXPECT_EQ(*first->syncCommand, Frame(1, 2, 10));
    EXPECT_EQ(player.GetLoadedRecordCount(), 2u);

    std::unique_ptr<RecordedGameRecord> second = player.NextRecord();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->syncCommand);
    EXPECT_EQ(*second->syncCommand, Frame(2, 2, 10));
    // The record played in place is still the recorder's, and whole.
    EXPECT_EQ(*first->syncCommand, Frame(1, 2, 10));

    RecordedGameRecord* third = player.PlayNextRecord();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->type, RecordType_Command);
    EXPECT_EQ(player.GetLoadedRecordCount(), 0u);
    EXPECT_EQ(player.PlayNextRecord(), nullptr);
    EXPECT_EQ(player.NextRecord(), nullptr);

    // Loading again starts from the first record.
    ASSERT_TRUE(player.OpenForRead("playback:game.rec", info));
    EXPECT_EQ(player.GetLoadedRecordCount(), 3u);
    first = player.PlayNextRecord();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->syncCommand);
    EXPECT_EQ(first->syncCommand->GetFrame(), 1);
}

TEST_F(GameRecorderFile, ACutFileLoadsTheWholeRecordsBeforeTheCut)
{
    // Leaves game.rec as a recording without frames, which is read at the end of this test.
    RecordFrames(0);
    GameInfo info = replaytest::MakeGameInfo();
    recorder.OpenForWrite("playback:cut.rec", info);
    for (int f = 1; f <= 5; ++f) recorder.RecordSyncCommand(Frame(f, 1, 40));
    recorder.Close();
    std::vector<uint8_t> bytes = folder.ReadBytes("cut.rec");
    // The fifth record has 78 bytes, 8 + 17 + 13 + 40, so 58 of them remain.
    bytes.resize(bytes.size() - 20); // in the middle of the fifth record
    folder.WriteBytes("cut.rec", bytes);

    GameRecorder player;
    player.SetModName(replaytest::kMod);
    ASSERT_TRUE(player.OpenForRead("playback:cut.rec", info));
    EXPECT_EQ(player.GetFrameCount(), 5);
    EXPECT_EQ(player.GetLoadedRecordCount(), 4u);
    EXPECT_EQ(player.GetLoadedFrameCount(), 4); // the loss shows against the count

    // A recording closed after no frames is still valid, with a count of 0.
    ASSERT_TRUE(player.OpenForRead("playback:game.rec", info));
    EXPECT_EQ(player.GetFrameCount(), 0);
    EXPECT_EQ(player.GetLoadedRecordCount(), 0u);
    EXPECT_EQ(player.GetLoadedFrameCount(), 0);
}

// A recording cut at any byte: up to the end of its game description it
// is no recording; after that it loads every whole record before the cut.
TEST_F(GameRecorderFile, ARecordingCutAtAnyByteLoadsWhatItHoldsOrIsRefused)
{
    RecordFrames(6); // frames and commands, 9 records
    const std::vector<uint8_t> whole = folder.ReadBytes("game.rec");
    // Must match the description RecordFrames uses, or the head could differ in size and the
    // records would be looked for at the wrong place.
    GameInfo info = replaytest::MakeGameInfo("Data:Scenarios/MP/2p_valley", u"recorded");
    RamStream head;
    std::string error;
    WriteRecordedGameHead(head, replaytest::kMod, 0, info, &error);
    const size_t recordsStart = static_cast<size_t>(head.GetSize());
    // Where each record ends and whether it is a frame, from the records'
    // own framing.
    std::vector<std::pair<size_t, bool>> recordEnds;
    // Walks the framing alone: 8 bytes of type and length, then the body. Two bytes of the length
    // are enough, since a frame's body here has 63 bytes and a command's 17.
    for (size_t at = recordsStart; at + 8 <= whole.size();) {
        const bool frame = whole[at] == RecordType_SyncCommand;
        const size_t length = static_cast<size_t>(whole[at + 4]) | static_cast<size_t>(whole[at + 5]) << 8;
        at += 8 + length;
        recordEnds.emplace_back(at, frame);
    }
    // The walk is checked before it serves as the measure: 6 frames and 3 commands, with the last
    // one ending where the file ends.
    ASSERT_EQ(recordEnds.size(), 9u);
    ASSERT_EQ(recordEnds.back().first, whole.size());
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        folder.WriteBytes("cut.rec", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        GameRecorder player;
        player.SetModName(replaytest::kMod);
        GameInfo read;
        const bool loaded = player.OpenForRead("playback:cut.rec", read);
        // A cut exactly at recordsStart loads, with no records.
        ASSERT_EQ(loaded, cut >= recordsStart);
        if (!loaded) continue;
        size_t records = 0;
        int32_t frames = 0;
        for (const auto& [end, frame] : recordEnds) {
            // A record counts if its end lies at or before the cut; one cut in the middle is
            // dropped.
            if (end > cut) break;
            ++records;
            frames += frame ? 1 : 0;
        }
        EXPECT_EQ(player.GetLoadedRecordCount(), records);
        EXPECT_EQ(player.GetLoadedFrameCount(), frames);
        EXPECT_EQ(player.GetFrameCount(), 6) << "the head's count, which the cut shows against";
    }
}

TEST_F(GameRecorderFile, RefusedFilesAreTraced)
{
    RecordFrames(2);
    std::vector<uint8_t> bytes = folder.ReadBytes("game.rec");
    bytes[0] = 9;
    folder.WriteBytes("v9.rec", bytes);

    GameRecorder other;
    other.SetModName("othermod");
    GameInfo info;
    db::CaptureSink capture;
    // The file is intact; the other mod alone makes it refused, with the same line as a wrong
    // version. A missing file has a line of its own.
    EXPECT_FALSE(other.OpenForRead("playback:game.rec", info));
    EXPECT_FALSE(recorder.OpenForRead("playback:v9.rec", info));
    EXPECT_FALSE(recorder.OpenForRead("playback:none.rec", info));
    EXPECT_FALSE(recorder.IsPlayingBack());
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"REC -- Invalid playback file playback:game.rec",
                                                         "REC -- Invalid playback file playback:v9.rec",
                                                         "REC -- Error opening file playback:none.rec for read"}));
}

TEST_F(GameRecorderFile, NothingIsWrittenWithoutAnOpenFile)
{
    db::CaptureSink capture;
    GameInfo info;
    EXPECT_FALSE(recorder.OpenForWrite("nosuchalias:x.rec", info));
    EXPECT_FALSE(recorder.IsRecording());
    // Record calls after a failed open are accepted and lead to no file.
    recorder.RecordSyncCommand(Frame(1, 1, 1));
    recorder.RecordCommand(1, {1, 2, 3});
    EXPECT_TRUE(recorder.HasRecordedFrames()); // counted in any case
    recorder.Close();
    ASSERT_FALSE(capture.Texts().empty());
    EXPECT_EQ(capture.Texts().back(), "REC -- Error opening file nosuchalias:x.rec for write");
}

// A port that sends nothing anywhere.
class SilentPeerPort final : public PeerSessionPort {
public:
    uint64_t GetLocalPeerId() const override { return 1; }
    void Broadcast(uint8_t, const std::vector<uint8_t>&) override {}
    void SendGameData(uint64_t, const std::vector<uint8_t>&) override {}
};

class SilentSyncErrorReport final : public SyncErrorReport {
public:
    void OnSyncError(uint64_t, int32_t, const char*) override {}
    void DumpSyncErrorBlocks(int32_t) override {}
};

TEST_F(GameRecorderFile, FullPeerFrameFitsTheRecording)
{
    // Eight machines, each sending the largest sync command the wire takes
    // in each of the three bundles a frame takes at rate 4.
    std::vector<uint64_t> peers;
    for (uint64_t p = 1; p <= 8; ++p) peers.push_back(p);
    SilentPeerPort port;
    SilentSyncErrorReport report;
    P2PNetwork network(peers, port, report, nullptr, 1);
    for (int bundle = 0; bundle < 3; ++bundle) {
        PeerMessageEvent event;
        event.kind = kCommandDataMessageKind;
        for (const uint64_t p : peers) {
            // The bundle number goes in as the command's frame, from 1 to 3, so each peer's three
            // commands carry different frames in rising order.
            GameMsgSyncCommand command(bundle + 1, 1, 0);
            // 40 bytes less than the scratch leave room for the 30 that the message adds: 17 fixed
            // and 13 for the entry.
            command.AddEntry(p, std::vector<uint8_t>(P2PNetwork::kSyncCommandScratch - 40, static_cast<uint8_t>(p)));
            std::vector<uint8_t> bytes(P2PNetwork::kSyncCommandScratch, 0);
            ASSERT_TRUE(GameNetMessage::StreamMessageOut(command, bytes));
            event.entries.push_back({p, bytes});
        }
        network.OnNetworkMessage(event);
    }
    GameMsgSyncCommand frame;
    // One call merges the three bundles of the eight peers: 24 entries in one frame.
    ASSERT_TRUE(network.GetNextSyncCommand(frame, 12, 4.0f));
    ASSERT_EQ(frame.GetEntryCount(), 24u);

    GameInfo info = replaytest::MakeGameInfo("Data:Scenarios/MP/2p_valley", u"recorded");
    recorder.OpenForWrite("playback:full.rec", info);
    recorder.RecordSyncCommand(frame);
    recorder.Close();
    GameRecorder player;
    player.SetModName(replaytest::kMod);
    ASSERT_TRUE(player.OpenForRead("playback:full.rec", info));
    std::unique_ptr<RecordedGameRecord> record = player.NextRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->type, RecordType_SyncCommand);
    EXPECT_EQ(*record->syncCommand, frame);
}

} // namespace
