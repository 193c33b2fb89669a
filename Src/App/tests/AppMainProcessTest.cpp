// The real executable on a temporary copy of the sample data: its life is
// framed by the start markers, Ctrl+C (SIGINT) ends it through the orderly
// shutdown with exit code 0, a missing Quon.ini fails the start-up, and so
// does an input file ("-input") that does not read.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

namespace stdfs = std::filesystem;

class AppMainProcessTest : public ::testing::Test {
protected:
    GameRun Run(bool interrupt) const { return m_game.Run({"-nogtool"}, interrupt); }
    GameRun RunWithInput(const std::string& text, bool interrupt) const
    {
        std::ofstream(folder / "input.txt") << text;
        return m_game.Run({"-nogtool", "-input", "input.txt"}, interrupt);
    }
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

TEST_F(AppMainProcessTest, AnInputFileThatDoesNotReadFailsThePlatformSetUp)
{
    const GameRun run = RunWithInput("0 move 0.5 0.5\n1 fly\n", false);
    // kExitPlatformFailed (-1000) as the shell sees its low 8 bits.
    EXPECT_EQ(run.exitCode, 24) << run.output;
    EXPECT_TRUE(run.HasLine("APP -- Input file 'input.txt': line 2: unknown action 'fly'")) << run.output;
    EXPECT_TRUE(run.HasLine("APP -- The Application Failed to Initialize the Platform")) << run.output;
    EXPECT_FALSE(run.HasLine("[APP START]")) << run.output;
}

// Lines of the first frame are replayed even when Ctrl+C comes at once: the
// first pass of the frame loop polls before it looks at the close request.
TEST_F(AppMainProcessTest, AnInputFileIsReplayedFromTheFirstFrame)
{
    const GameRun run = RunWithInput("# the pointer and the wheel\n0 move 0.25 0.25\n0 wheel up\n", true);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.HasLine("APP -- Input file 'input.txt': 2 lines to replay")) << run.output;
    EXPECT_TRUE(run.HasLine("APP -- Input file 'input.txt': 2 of 2 lines replayed, 0 skipped")) << run.output;
}

} // namespace

#endif
