/*
 * Checks how recorded commands become bytes and come back. The serializer and deserializer are
 * tried alone first, with good, cut, oversized and unknown bodies, and then as part of a game.
 * There GameObj serializes a command into a GameRecorder, which writes it to a file; a second
 * recorder loads the file, and the record's kind and bytes go back to GameObj, which shows a chat
 * through its target. The serializing functions report errors in a string, and GameObj traces
 * them.
 */
#include "Src/GameObj/RecordedCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"

namespace {

struct ChatLog final : RecordedChatTarget {
    void ShowMessage(const GameObjChatMessage& message) override { shown.push_back(message); }
    std::vector<GameObjChatMessage> shown;
};

// gtest's templates cannot find an operator in this unnamed namespace by argument-dependent
// lookup, so the tests compare inside EXPECT_TRUE.
bool operator==(const GameObjChatMessage& a, const GameObjChatMessage& b)
{
    return a.senderName == b.senderName && a.senderId == b.senderId && a.kind == b.kind && a.audience == b.audience &&
           a.text == b.text;
}

TEST(RecordedCommands, BodiesRoundTripWithTheirFixedLayout)
{
    std::vector<uint8_t> body;
    std::string error;
    ASSERT_TRUE(SerializeRecordedCmd(RecordedKillPlayerCmd(0x01020304, 2), body, error));
    // Two 32-bit fields, each low byte first.
    EXPECT_EQ(body, (std::vector<uint8_t>{4, 3, 2, 1, 2, 0, 0, 0}));
    auto kill = DeserializeRecordedCmd(RecordedCmd_KillPlayer, body.data(), body.size(), error);
    ASSERT_TRUE(kill);
    EXPECT_EQ(static_cast<RecordedKillPlayerCmd&>(*kill).GetSimPlayerId(), 0x01020304u);
    EXPECT_EQ(static_cast<RecordedKillPlayerCmd&>(*kill).GetKillType(), 2u);

    const GameObjChatMessage messages[] = {
        {u"", 7, 2, 2, u""},                      // empty strings, three integers
        {u"Grim", 3, 0, 1, u"flank left \u00e9"}, // wide text survives
        {u"", 0, 1, 0, std::u16string(1000, u'x')},
    };
    // body and error are reused by each row, so a serialized command must replace what the row
    // before left. The last row's 1000 characters take 2000 bytes and still fit the budget.
    for (const GameObjChatMessage& m : messages) {
        ASSERT_TRUE(SerializeRecordedCmd(RecordedChatCmd(m), body, error));
        auto chat = DeserializeRecordedCmd(RecordedCmd_Chat, body.data(), body.size(), error);
        ASSERT_TRUE(chat) << error;
        ASSERT_NE(static_cast<RecordedChatCmd&>(*chat).GetMessage(), nullptr);
        EXPECT_TRUE(*static_cast<RecordedChatCmd&>(*chat).GetMessage() == m);
    }
}

TEST(RecordedCommands, BrokenOversizedAndUnknownCommands)
{
    std::vector<uint8_t> body;
    std::string error;
    // Only the sender name: the rest is missing.
    ASSERT_TRUE(SerializeRecordedCmd(RecordedChatCmd({u"Grim", 3, 0, 1, u"hello"}), body, error));
    // A 4-byte length and four 2-byte characters: the 12 bytes of "Grim".
    body.resize(4 + 2 * 4);
    EXPECT_FALSE(DeserializeRecordedCmd(RecordedCmd_Chat, body.data(), body.size(), error));
    EXPECT_FALSE(error.empty());
    // Over the 2,048-byte budget.
    EXPECT_FALSE(SerializeRecordedCmd(RecordedChatCmd({u"", 0, 1, 0, std::u16string(1100, u'y')}), body, error));
    // A failed write also empties the body, which still held the cut chat.
    EXPECT_TRUE(body.empty());
    // Unknown kind: nothing, and no error.
    EXPECT_FALSE(DeserializeRecordedCmd(9, body.data(), body.size(), error));
    // error held a message earlier in this test; an empty one shows that nothing stale is carried
    // over.
    EXPECT_EQ(error, "");
}

TEST(RecordedCommands, GameObjRecordsOnlyWhileRecordingAndReplaysWhatItCanRead)
{
    replaytest::PlaybackFolder folder;
    ASSERT_TRUE(folder.IsMounted());
    GameRecorder recorder;
    recorder.SetModName(replaytest::kMod);
    GameObj game{GameObj::NoStartUpSteps{}};
    game.SetGameRecorder(&recorder);
    ChatLog chat;
    game.SetChatTarget(&chat);

    // Not recording: nothing is written anywhere.
    game.RecordCommand(RecordedKillPlayerCmd(1, 1));

    GameInfo info = replaytest::MakeGameInfo();
    recorder.OpenForWrite("playback:cmd.rec", info);
    db::CaptureSink capture;
    game.RecordCommand(RecordedChatCmd({u"Grim", 3, 0, 1, u"hello"}));
    // 1100 characters take 2200 bytes, over the budget: this command is traced and left out, so
    // one line and one record are expected below.
    game.RecordCommand(RecordedChatCmd({u"", 0, 1, 0, std::u16string(1100, u'y')}));
    recorder.Close();
    ASSERT_EQ(capture.Texts().size(), 1u);
    // rfind at position 0 matches a prefix; the reason after it is left open.
    EXPECT_EQ(capture.Texts()[0].rfind("REC -- Error writing RecordedCmd -- ", 0), 0u);

    GameRecorder player;
    player.SetModName(replaytest::kMod);
    ASSERT_TRUE(player.OpenForRead("playback:cmd.rec", info));
    ASSERT_EQ(player.GetLoadedRecordCount(), 1u);
    auto record = player.NextRecord();
    game.PlayRecordedCommand(record->kind, record->bytes);
    ASSERT_EQ(chat.shown.size(), 1u);
    EXPECT_TRUE(chat.shown[0] == GameObjChatMessage({u"Grim", 3, 0, 1, u"hello"}));

    // A broken body is traced and skipped; an unknown kind is skipped quietly.
    db::CaptureSink replayCapture;
    // The body promises a one-character name and ends there.
    game.PlayRecordedCommand(RecordedCmd_Chat, {1, 0, 0, 0});
    game.PlayRecordedCommand(77, {1, 2, 3});
    EXPECT_EQ(chat.shown.size(), 1u);
    ASSERT_EQ(replayCapture.Texts().size(), 1u);
    EXPECT_EQ(replayCapture.Texts()[0].rfind("REC -- Error reading RecordedCommand -- ", 0), 0u);
}

} // namespace
