// The real executable in a window of the virtual display on the OpenGL
// device: the display shows the game's frame, and the window's close button
// ends the game in order.
#include "Engine/TestSupport/TempFolder.h"
#include "Src/App/tests/display/VirtualScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace stdfs = std::filesystem;

// The game started in a run folder of its own, its output in a file there.
class GameInWindow {
public:
    GameInWindow()
    {
        stdfs::copy(GRAVETIDE_DATA_DIR, m_run.Path(), stdfs::copy_options::recursive);
        const stdfs::path local = m_run / "Local.ini";
        std::ifstream in(local);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const std::string key = "screendevice=";
        const size_t value = text.find(key) + key.size();
        if (value >= key.size()) text.replace(value, text.find_first_of("\r\n", value) - value, "OpenGL");
        std::ofstream(local) << text;
    }
    ~GameInWindow()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Start(const std::vector<std::string>& options)
    {
        const std::string out = m_run.File("run_output.txt");
        const std::string config = m_run.File("config");
        m_pid = fork();
        if (m_pid != 0) return m_pid > 0;
        // The child: into the run folder, output to the file, the game.
        if (chdir(m_run.Path().c_str()) != 0) _exit(99);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // The leak scan at exit stops every thread through ptrace; beside
        // the software rasteriser's threads on a loaded machine its tracer
        // has crashed (exit code 1 for a clean game). These runs check the
        // window, its frames and the exit codes; every other process test
        // keeps the scan.
        const char* sanitizer = getenv("ASAN_OPTIONS");
        const std::string noLeakScan =
            std::string(sanitizer ? sanitizer : "") + (sanitizer && *sanitizer ? ":" : "") + "detect_leaks=0";
        setenv("ASAN_OPTIONS", noLeakScan.c_str(), 1);
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 1);
        dup2(file, 2);
        std::vector<char*> argv{const_cast<char*>(GRAVETIDE_EXE)};
        for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
        argv.push_back(nullptr);
        execv(GRAVETIDE_EXE, argv.data());
        _exit(98);
    }
    bool Running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // The exit code once the game ended within the polls (-1 otherwise).
    int Wait(int polls)
    {
        for (int i = 0; i < polls && m_pid > 0; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    std::string Output() const
    {
        std::ostringstream text;
        text << std::ifstream(m_run / "run_output.txt").rdbuf();
        return text.str();
    }

private:
    TempFolder m_run{"window"};
    pid_t m_pid = 0;
};

// Generous: the game starts under the sanitizers on a shared machine.
constexpr int kPolls = 1200; // 0.1 s each

// Polls until the game's frame loop runs and its window is on the display;
// with `colours`, until the window shows at least that many colours.
ScreenWindow WaitForWindow(const GameInWindow& game, size_t colours, size_t* shown)
{
    ScreenWindow window;
    *shown = 0;
    for (int i = 0; i < kPolls && game.Running(); ++i) {
        if (!window.id) window = FindTopWindow();
        if (window.id && game.Output().find("[APP RUN]") != std::string::npos) {
            *shown = DistinctColoursShown(window);
            if (*shown >= colours) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return window;
}

TEST(GameWindow, TheDisplayShowsTheSkirmishsFrameAndTheCloseButtonLeavesIt)
{
    GameInWindow game;
    ASSERT_TRUE(game.Start({"-window", "-dev", "-novsync", "-Init", "scripts/skirmish.lua", "-player", "local"}));
    size_t colours = 0;
    const ScreenWindow window = WaitForWindow(game, 3, &colours);
    ASSERT_NE(window.id, 0u) << "no window on the display\n" << game.Output();
    EXPECT_EQ(window.width, 1024);
    EXPECT_EQ(window.height, 768);
    // A cleared window has one colour.
    EXPECT_GE(colours, 3u) << "the window shows no drawn frame\n" << game.Output();
    EXPECT_NE(game.Output().find("VANTIX - Driver[OpenGL]"), std::string::npos) << game.Output();

    // The script asked for the game to be played to its end: leaving it
    // before, in order, is the script's failure code, as Ctrl+C gives.
    ASSERT_TRUE(SendCloseButton(window.id));
    EXPECT_EQ(game.Wait(kPolls), 256 - 29) << game.Output();
    EXPECT_NE(game.Output().find("SFE -- the game was quit before its end"), std::string::npos) << game.Output();
}

TEST(GameWindow, TheCloseButtonEndsTheGameWithExitCodeZero)
{
    GameInWindow game;
    ASSERT_TRUE(game.Start({"-window", "-dev", "-novsync"}));
    size_t colours = 0;
    const ScreenWindow window = WaitForWindow(game, 1, &colours);
    ASSERT_NE(window.id, 0u) << "no window on the display\n" << game.Output();
    ASSERT_TRUE(SendCloseButton(window.id));
    EXPECT_EQ(game.Wait(kPolls), 0) << game.Output();
}

} // namespace
