// The tutorial campaign's missions played headless as processes by
// scripts/tutorial.lua, the computer in the player's seat: each mission's
// script runs from its set-up to its last objective, in order, and the game
// ends with a winner and exit code 0. The game is a campaign game of the
// script's campaign state.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

struct MissionCase {
    std::vector<std::string> options;
    // The beginnings of the mission script's trace lines (and the game's),
    // in the order they must come.
    std::vector<std::string> traces;
};

TEST(TutorialMissionProcess, EachMissionsScriptRunsToItsLastObjectiveAndTheGameEndsWithAWinner)
{
    const MissionCase cases[] = {
        {{},
         {"ZARV -- Tutorial: the herd wakes at the ford", "ZARV -- Tutorial: opening", "GAME -- Starting mission...",
          "ZARV -- Tutorial: faded in", "ZARV -- Tutorial: the camera has flown over the ford",
          "ZARV -- Tutorial: the lead warrior rears", "ZARV -- Tutorial: opening over after ",
          "ZARV -- Tutorial: objective: hold the ford", "ZARV -- Tutorial: objective done: the ford is held",
          "ZARV -- Tutorial: the music turns to the crossing", "ZARV -- Tutorial: autosaved",
          "ZARV -- Tutorial: objective: drive the rival herd from the far bank",
          "ZARV -- Tutorial: next mission zubr_far_bank"}},
        {{"-mission", "2"}, {"ZARV -- Tutorial: the herd stands on the far bank"}},
    };
    for (const MissionCase& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "first mission" : "second mission");
        std::vector<std::string> options{"-dev", "-novsync", "-Init", "scripts/tutorial.lua"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        GameProcess game;
        const GameRun run = game.Run(options, false, 180);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("GAME -- Beginning single player mission"), std::string::npos) << run.output;
        size_t at = 0;
        for (const std::string& trace : c.traces) {
            const size_t found = run.output.find("\n" + trace, at);
            ASSERT_NE(found, std::string::npos) << trace << " (after what came before)\n" << run.output;
            at = run.output.find('\n', found + 1);
        }
        // The opening's waits hold it for at least the seconds of game time
        // its fade (1), the lead's walk (2), the camera's flight and its
        // blend out (5) and its glides (5) take.
        const std::vector<std::string> opening = LinesStartingWith(run, "ZARV -- Tutorial: opening over after ");
        if (!opening.empty()) {
            EXPECT_GE(std::atoi(opening.front().c_str() + std::strlen("ZARV -- Tutorial: opening over after ")), 13)
                << opening.front();
        }
        // The script ran without an error, and its objectives before the end.
        EXPECT_TRUE(LinesStartingWith(run, "ZARV -- Zarv Error").empty()) << run.output;
        EXPECT_EQ(run.output.find("LUA -- [string"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("LOC -- Missing string"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Failed to add track"), std::string::npos) << run.output;
        const size_t over = run.output.find("GAME -- Game over: player ");
        ASSERT_NE(over, std::string::npos) << run.output;
        EXPECT_GT(over, at) << run.output;
        EXPECT_EQ(LinesStartingWith(run, "GAME -- Game over: player ").size(), 1u) << run.output;
        EXPECT_TRUE(run.HasLine("GAME -- Ending mission (Game over)")) << run.output;
        // A campaign game: the state "Tutorial" of the campaign was made,
        // which the autosave and the next mission need.
        std::string state;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(game.Folder())) {
            if (entry.path().filename() != "campaignstate.lua") continue;
            std::ostringstream text;
            text << std::ifstream(entry.path()).rdbuf();
            state = text.str();
        }
        EXPECT_NE(state.find("campaignid = \"zubr_tutorial\""), std::string::npos) << state;
        EXPECT_NE(state.find("statename = \"Tutorial\""), std::string::npos) << state;
    }
}

} // namespace

#endif
