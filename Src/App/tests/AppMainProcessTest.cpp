// The real executable on a temporary copy of the sample data: its life is
// framed by the start markers, Ctrl+C (SIGINT) ends it through the orderly
// shutdown with exit code 0, and a missing Quon.ini fails the start-up.
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

namespace stdfs = std::filesystem;

struct GameRun {
    int exitCode = -1;
    std::string output;
};

// A run folder of its own per test: a copy of Data/.
class AppMainProcessTest : public ::testing::Test {
protected:
    void SetUp() override { stdfs::copy(GRAVETIDE_DATA_DIR, folder, stdfs::copy_options::recursive); }

    // Starts the game in the run folder. With `interrupt`, waits until it
    // reached its frame loop ("[APP RUN]") and sends SIGINT, as Ctrl+C in a
    // terminal does. Gives up after 60 seconds.
    GameRun Run(bool interrupt)
    {
        const stdfs::path out = folder / "run_output.txt";
        const stdfs::path rc = folder / "run_exit_code.txt";
        std::ostringstream script;
        // The game's registry file is the run's own too (under "config").
        script << "cd '" << folder.string() << "' || exit 99\n"
               << "export XDG_CONFIG_HOME='" << (folder / "config").string() << "'\n"
               << "'" << GRAVETIDE_EXE << "' -nogtool > '" << out.string() << "' 2>&1 &\n"
               << "pid=$!\n";
        if (interrupt) {
            script << "for i in $(seq 600); do grep -q '\\[APP RUN\\]' '" << out.string()
                   << "' && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                   << "kill -INT $pid 2>/dev/null\n";
        }
        script << "for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
               << "kill -0 $pid 2>/dev/null && kill -KILL $pid\n"
               << "wait $pid; echo $? > '" << rc.string() << "'\n";
        const stdfs::path scriptFile = folder / "run.sh";
        std::ofstream(scriptFile) << script.str();
        const std::string command = "bash '" + scriptFile.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);

        GameRun run;
        std::ifstream(rc) >> run.exitCode;
        std::ostringstream text;
        text << std::ifstream(out).rdbuf();
        run.output = text.str();
        return run;
    }

    static bool HasLine(const std::string& output, const std::string& line)
    {
        std::istringstream lines(output);
        for (std::string l; std::getline(lines, l);) {
            if (l == line) return true;
        }
        return false;
    }

    TempFolder m_run{"process"};
    const stdfs::path folder = m_run.Path();
};

TEST_F(AppMainProcessTest, CtrlCEndsTheGameThroughTheOrderlyShutdown)
{
    const GameRun run = Run(true);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "[APP START]")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "[APP RUN]")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "[APP STOP]")) << run.output;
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
    EXPECT_TRUE(HasLine(run.output, "APP -- The Application Failed to Initialize, code: 1")) << run.output;
    EXPECT_FALSE(HasLine(run.output, "[APP START]")) << run.output;
}

} // namespace

#endif
