// The default skirmish uses the developer console as a developer would
// (scripts/skirmish_console.lua, run through the console by
// scripts/skirmish.lua): a key bound to a command, a timed command and a
// named log. The screenshot run's input file presses the bound key and opens
// and closes the console; headless, on the null device, the game plays to
// its end with it and its log holds no failure line.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

namespace stdfs = std::filesystem;

// The lines of a text file; empty when it cannot be read.
std::vector<std::string> FileLines(const stdfs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted)
{
    for (const std::string& line : lines) {
        if (line == wanted) return true;
    }
    return false;
}

// Whether a line of the game's log or of one of its log files ends with the
// text (log files may put a time or a prefix before it).
bool LoggedAnywhere(const GameRun& run, const stdfs::path& logFolder, const std::string& text)
{
    auto endsWith = [&text](const std::string& line) {
        return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
    };
    std::istringstream output(run.output);
    for (std::string line; std::getline(output, line);) {
        if (endsWith(line)) return true;
    }
    if (!stdfs::is_directory(logFolder)) return false;
    for (const auto& entry : stdfs::directory_iterator(logFolder)) {
        for (const std::string& line : FileLines(entry.path())) {
            if (endsWith(line)) return true;
        }
    }
    return false;
}

// Whether the console of this build gives the global state its key
// bindings, timed commands and named logs.
TEST(SkirmishConsoleProcess, TheBoundKeyTheTimedCommandAndTheNamedLogDoTheirWork)
{
    GameProcess game;
    const GameRun run = game.Run(
        {"-dev", "-novsync", "-Init", "scripts/skirmish.lua", "-input", "input/skirmish_screenshots.txt"}, false, 180);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("GAME -- Game over: player "), std::string::npos) << run.output;
    // Every line of the input file reached the game (none waits for a
    // widget that never showed, none was refused).
    EXPECT_TRUE(ReplayedWholeInputFile(run, "input/skirmish_screenshots.txt")) << run.output;
    // No console line, timed command or script failed (a fresh run folder
    // has no saved player settings yet: that line is no failure).
    for (const std::string& line : LinesStartingWith(run, "LUA -- ")) {
        EXPECT_EQ(line, "LUA -- Failed to load 'globalplayer:playercfg.lua': the file cannot be opened");
    }
    EXPECT_TRUE(LinesStartingWith(run, "SFE -- (script error)").empty()) << run.output;

    const stdfs::path logs = game.Folder() / "LogFiles";
    // The console echoes the bound command when f9 runs it.
    EXPECT_TRUE(LoggedAnywhere(run, logs, "]skirmish_note('f9 pressed')")) << run.output;
    // The named log holds the console lines' own line, the timed command's
    // and the bound command's.
    const std::vector<std::string> named = FileLines(logs / "skirmish.txt");
    EXPECT_TRUE(HasLine(named, "skirmish: the console lines ran")) << logs / "skirmish.txt";
    EXPECT_TRUE(HasLine(named, "skirmish: the timed command ran")) << logs / "skirmish.txt";
    EXPECT_TRUE(HasLine(named, "skirmish: f9 pressed")) << logs / "skirmish.txt";
}

} // namespace

#endif
