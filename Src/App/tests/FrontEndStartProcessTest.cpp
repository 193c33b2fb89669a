// The real executable's normal start without a front-end script: the menu
// front end walks the start-up screens (no movie plays), the load screen
// loads the mod and the main menu comes up; Ctrl+C then still ends the
// program through the orderly shutdown with exit code 0.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

TEST(FrontEndStartProcess, ANormalStartReachesTheMainMenuAndCtrlCEndsWithZero)
{
    GameProcess game;
    const GameRun run = game.Run({"-nogtool", "-dev", "-forceactive"}, true, 120, "FE -- Main menu shown.");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string order[] = {"GAME -- Beginning FE", "FE -- Loading front end.", "FE -- Main menu shown.",
                                 "GAME -- Ending FE", "[APP STOP]"};
    size_t at = 0;
    for (const std::string& line : order) {
        EXPECT_TRUE(run.HasLine(line)) << line << "\n" << run.output;
        const size_t found = run.output.find(line + "\n", at);
        EXPECT_NE(found, std::string::npos) << line << " out of order";
        if (found != std::string::npos) at = found;
    }
    EXPECT_FALSE(run.HasLine("FE -- Failed to load post-mod UI forms")) << run.output;
}

} // namespace

#endif
