/*
 * Builds recordings in memory, writes them to temporary files and checks which of them
 * IsValidRecordedGame accepts. One good recording is the base, and the bad cases change the mod
 * asked for, the version, the chunks or the length.
 */
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/ReplayFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"
#include "Engine/TestSupport/TempFolder.h"

namespace {

// A recording header: version, mod name, the POST chunk with a frame count
// and the INFO chunk with an empty game description.
std::vector<uint8_t> MakeRecording(int32_t version, bool withInfo)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    adapter.Write(version);
    // The initializer fills the rest of the array with zeros, so all 32 bytes written below are
    // defined.
    char mod[32] = "zubr";
    adapter.WriteGenericStruct(mod, sizeof(mod));
    Chunky chunky(adapter);
    chunky.WriteFolderChunk(Chunky::MakeID("POST"), 1, "PostGameInfo");
    chunky.WriteDataChunk(Chunky::MakeID("DATA"), 1);
    adapter.Write(int32_t{42});
    // Closes DATA and then the POST folder around it; without both pops INFO would be nested
    // inside POST.
    chunky.PopChunk();
    chunky.PopChunk();
    if (withInfo) {
        chunky.WriteFolderChunk(Chunky::MakeID("INFO"), 1, "GameInfo");
        GameInfo info = replaytest::MakeGameInfo();
        GameInfo::WriteChunks(chunky, info);
        chunky.PopChunk();
    }
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

class RecordingFile : public ::testing::Test {
protected:
    std::string Write(const std::vector<uint8_t>& bytes)
    {
        const std::string name = "rec_" + std::to_string(m_count++) + ".rec";
        m_files.WriteBytes(name, bytes);
        return m_files.File(name);
    }

private:
    replaytest::PlaybackFolder m_folder; // the scenario the description names
    TempFolder m_files{"rec"};
    int m_count = 0;
};

TEST_F(RecordingFile, IsValidRecordedGameChecksHeaderAndChunks)
{
    std::vector<uint8_t> good = MakeRecording(GameRecorder::kFileVersion, true);
    // The version and the mod take 4 + 32 = 36 bytes, so a cut at 40 leaves just four bytes of
    // what follows them.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 40);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* mod;
        bool valid;
    };
    const Case cases[] = {
        {"valid", good, "zubr", true},
        {"another mod's", good, "other", false},
        {"no current mod", good, "", false},
        {"old version", MakeRecording(9, true), "zubr", false},
        {"no game description", MakeRecording(GameRecorder::kFileVersion, false), "zubr", false},
        {"cut in the POST chunk", truncated, "zubr", false},
        {"empty file", {}, "zubr", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidRecordedGame(Write(c.bytes).c_str(), c.mod), c.valid);
    }
    // A missing file and a null path must both come back as false; the null call also leaves the
    // mod to its default argument.
    EXPECT_FALSE(IsValidRecordedGame("/nonexistent/gravetide/none.rec", "zubr"));
    EXPECT_FALSE(IsValidRecordedGame(nullptr));
}

} // namespace
