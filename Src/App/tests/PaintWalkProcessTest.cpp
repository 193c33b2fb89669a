// A player paints an army in the real executable (Data/input/paint_walk.txt):
// a profile, the army painter on the herd, a new scheme with a preset
// primary colour, a secondary from the spectrum and a badge from the
// picture panel, saved; the next battle's recording carries the scheme.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string Utf16(const std::string& ascii)
{
    std::string bytes;
    for (char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
}

std::string Colour(uint32_t argb)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((argb >> shift) & 0xFFu));
    return bytes;
}

TEST(PaintWalkProcess, ANewSchemeIsPaintedSavedAndWornInTheNextBattle)
{
    GameProcess game;
    const GameRun run = game.Run({"-nogtool", "-dev", "-forceactive", "-input", "input/paint_walk.txt"}, false, 180);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ReplayedWholeInputFile(run, "input/paint_walk.txt")) << run.output;
    EXPECT_TRUE(run.HasLine("GAME -- Beginning skirmish mission 'zubr_crossing' (1 Computers)")) << run.output;
    EXPECT_FALSE(run.HasLine("Unable to enable team colour interface!")) << run.output;

    // The scheme file in the profile: the herd's, its new name, the preset
    // blood red, the spectrum's pale cyan at the herd's secondary value and
    // the second preset badge.
    const std::string scheme = ReadFile(game.Folder() / "Profiles/Profile1/zubr/Schemes/Scheme_0.teamcolour");
    for (const char* line :
         {"associated_race = \"zubr_herd\"", "badge_name = \"zubr_herd/hoof\"", "force_name = \"Red Tide\""}) {
        EXPECT_NE(scheme.find(line), std::string::npos) << line << "\n" << scheme;
    }

    // The battle's recording holds the game description: the local player's
    // force name followed by its colours.
    const std::string recording = ReadFile(game.Folder() / "playback/temp.rec");
    const std::string worn = Utf16("Red Tide") + Colour(0xFF961414u) + Colour(0xFF64C8C8u);
    EXPECT_NE(recording.find(worn), std::string::npos) << run.output;
    EXPECT_NE(recording.find("zubr_herd/hoof"), std::string::npos);
}

} // namespace

#endif
