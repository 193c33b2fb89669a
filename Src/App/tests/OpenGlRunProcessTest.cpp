// The game on the OpenGL driver: the screen settings of the run folder name
// it, the game opens it from its drivers folder, and the screenshot key of
// an input file saves the presented frame at the mode's size.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

namespace stdfs = std::filesystem;

struct Picture {
    int width = 0;
    int height = 0;
    size_t distinctColours = 0; // counted over every pixel
};

// An uncompressed true-colour picture file of 24 or 32 bits a pixel.
Picture ReadPicture(const stdfs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Picture picture;
    if (bytes.size() < 18 || bytes[2] != 2 || (bytes[16] != 24 && bytes[16] != 32)) return picture;
    picture.width = bytes[12] | bytes[13] << 8;
    picture.height = bytes[14] | bytes[15] << 8;
    const size_t pixelBytes = bytes[16] / 8u;
    const size_t start = 18u + bytes[0];
    if (bytes.size() < start + size_t(picture.width) * size_t(picture.height) * pixelBytes) return Picture{};
    std::set<uint32_t> colours;
    for (size_t at = start; at + pixelBytes <= bytes.size(); at += pixelBytes) {
        colours.insert(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16);
    }
    picture.distinctColours = colours.size();
    return picture;
}

TEST(OpenGlRunProcess, TheGameOpensTheOpenGlDeviceAndItsScreenshotsHoldTheFrame)
{
    GameProcess game;
    const stdfs::path local = game.Folder() / "Local.ini";
    std::ifstream in(local);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t key = text.find("screendevice=");
    ASSERT_NE(key, std::string::npos);
    const size_t value = key + std::string("screendevice=").size();
    text.replace(value, text.find_first_of("\r\n", value) - value, "OpenGL");
    std::ofstream(local) << text;
    // Two shots a second of game time apart once the world view shows, then
    // the player leaves.
    std::ofstream(game.Folder() / "shots.txt") << "0 wait @GameScreen/WorldView\n8 key printscreen\n"
                                                  "+8 key printscreen\n+4 key alt+f4\n";

    const GameRun run = game.Run(
        {"-dev", "-novsync", "-Init", "scripts/skirmish.lua", "-player", "local", "-input", "shots.txt"}, false, 120);
    EXPECT_EQ(run.exitCode, 256 - 29) << "left before its end" << run.output;
    EXPECT_TRUE(run.HasLine("VANTIX - Driver[OpenGL] on adapter[0], version[4,32]")) << run.output;
    for (const char* name : {"morvane00000.tga", "morvane00001.tga"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(run.HasLine(std::string("APP -- Screenshot 'screen:") + name + "' written (1024 x 768)"))
            << run.output;
        const Picture picture = ReadPicture(game.Folder() / "screenshots" / name);
        EXPECT_EQ(picture.width, 1024);
        EXPECT_EQ(picture.height, 768);
        EXPECT_GE(picture.distinctColours, 3u) << "the game screen's drawing, not one cleared colour";
    }
}

} // namespace

#endif
