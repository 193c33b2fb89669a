// The main job of the executable: the sample scripts of the scripted front
// end run as processes on a copy of the sample data. The skirmish plays to
// its end and keeps its recording, the playback script replays it with the
// same result, and a broken script ends the process with a non-zero code and
// its reason. The skirmish advances a fixed game time per frame: -novsync
// lets its frames run at full speed rather than at the display's refresh.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

namespace stdfs = std::filesystem;

// The log lines that name a winner.
std::vector<std::string> Winners(const GameRun& run)
{
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("GAME -- Game over: player ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST(ScriptedRunProcess, TheSkirmishPlaysToItsEndAndItsRecordingReplaysTheSameResult)
{
    GameProcess game;
    const GameRun played = game.Run({"-dev", "-novsync", "-Init", "scripts/skirmish.lua"}, false, 120);
    ASSERT_EQ(played.exitCode, 0) << played.output;
    EXPECT_TRUE(played.HasLine("GAME -- Starting mission...")) << played.output;
    EXPECT_TRUE(played.HasLine("GAME -- Ending mission (Game over)")) << played.output;
    // The computers get their names from the sample strings; nobody sits at
    // this machine, whose player is that of the scripted front end's profile.
    EXPECT_EQ(played.output.find("LOC -- Missing string"), std::string::npos) << played.output;
    EXPECT_NE(played.output.find("GAME -- Local player (ScriptedFE, 0) finished loading"), std::string::npos)
        << played.output;
    const std::vector<std::string> winners = Winners(played);
    ASSERT_EQ(winners.size(), 1u) << played.output;
    bool kept = false;
    for (const auto& entry : stdfs::directory_iterator(game.Folder() / "playback")) {
        kept = kept || entry.path().filename() != "temp.rec";
    }
    EXPECT_TRUE(kept) << "the recording is kept under its title";

    const GameRun replayed = game.Run({"-dev", "-novsync", "-Init", "scripts/playback.lua"}, false, 120);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("SFE -- replaying 'Skirmish' from playback:"), std::string::npos) << replayed.output;
    EXPECT_EQ(Winners(replayed), winners) << replayed.output;
}

TEST(ScriptedRunProcess, ABrokenOrMissingScriptEndsWithANonZeroCodeAndItsReason)
{
    struct Case {
        const char* what;
        const char* script; // written to broken.lua unless null
        const char* path;
        const char* reason; // the start of a line of the output
    };
    const Case cases[] = {
        {"missing file", nullptr, "scripts/no_such_script.lua", "SFE -- failed to open script"},
        {"syntax error", "function SCRIPT_Before(\n", "broken.lua", "SFE -- failed to initialize"},
        {"no SCRIPT_Before", "x = 1\n", "broken.lua", "SFE -- 'SCRIPT_Before' failure"},
        {"unknown map", "function SCRIPT_Before() SetGameSkirmishMP('nowhere') return true end\n", "broken.lua",
         "SFE -- 'SCRIPT_Before' failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameProcess game;
        if (c.script != nullptr) std::ofstream(game.Folder() / "broken.lua") << c.script;
        const GameRun run = game.Run({"-Init", c.path}, false, 60);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    }
}

// What the command line gets wrong is named once the log is open; a run
// folder where the log file cannot be made says why. Both runs end early
// (no script, no log file), so they stay cheap.
TEST(ScriptedRunProcess, StartUpNamesWhatTheCommandLineAndTheRunFolderGetWrong)
{
    GameProcess game;
    const GameRun options =
        game.Run({"-sede", "3", "-seed", "abc", "-dev", "5", "-Init", "scripts/none.lua"}, false, 60);
    EXPECT_NE(options.exitCode, 0) << options.output;
    EXPECT_TRUE(options.HasLine("[APP] APP -- Unknown command-line options, ignored: -sede")) << options.output;
    EXPECT_TRUE(options.HasLine("[APP] APP -- Command-line option -seed: 'abc' is not a whole number from 0 to "
                                "2147483647; the default (20261217) is used"))
        << options.output;
    EXPECT_TRUE(options.HasLine("[APP] APP -- Command-line option -dev takes no value; '5' is ignored"))
        << options.output;

    // A folder in the log file's place: refused whoever runs the test.
    GameProcess blocked;
    stdfs::create_directory(blocked.Folder() / "gravetide.log");
    const GameRun noLog = blocked.Run({"-Init", "scripts/none.lua"}, false, 60);
    EXPECT_NE(noLog.exitCode, 0) << noLog.output;
    EXPECT_TRUE(noLog.HasLine("PLAT -- Cannot create the log file 'gravetide.log': Is a directory")) << noLog.output;
}

} // namespace

#endif
