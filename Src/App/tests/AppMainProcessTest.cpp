// The real executable on a temporary copy of the sample data: its life is
// framed by the start markers, Ctrl+C (SIGINT) ends it through the orderly
// shutdown with exit code 0, and a missing Quon.ini fails the start-up.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

namespace stdfs = std::filesystem;

class AppMainProcessTest : public ::testing::Test {
protected:
    GameRun Run(bool interrupt) const { return m_game.Run({"-nogtool"}, interrupt); }
    GameProcess m_game;
    const stdfs::path folder = m_game.Folder();
};

TEST_F(AppMainProcessTest, CtrlCEndsTheGameThroughTheOrderlyShutdown)
{
    const GameRun run = Run(true);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.HasLine("[APP START]")) << run.output;
    EXPECT_TRUE(run.HasLine("[APP RUN]")) << run.output;
    EXPECT_TRUE(run.HasLine("[APP STOP]")) << run.output;
    EXPECT_LT(run.output.find("[APP RUN]"), run.output.find("[APP STOP]"));
    // Local.ini is written back at exit.
    EXPECT_TRUE(stdfs::exists(folder / "Local.ini"));
}

TEST_F(AppMainProcessTest, AMissingProductIniFailsTheStartUp)
{
    stdfs::remove(folder / "Quon.ini");
    const GameRun run = Run(false);
    // Exit code 1 of a failed global start-up.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(run.HasLine("APP -- The Application Failed to Initialize, code: 1")) << run.output;
    EXPECT_FALSE(run.HasLine("[APP START]")) << run.output;
}

} // namespace

#endif
