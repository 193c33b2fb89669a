/*
 * Checks Plat::File's folder paths and Plat::Logger's log file, console output and debug window
 * record. The logger tests work in temporary folders: they open a log, trace through the dbTrace
 * functions, close the log with an exit code, and then read back what reached the disk. One test
 * also sends the process's own standard output and error into a file, to see the order of lines
 * across both channels. Logger and descriptors are state of the whole process, so a test has to
 * close the log and restore the output before it ends.
 */
#include "Engine/Plat/File.h"
#include "Engine/Plat/Logger.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(PlatFile, FoldersEndWithSeparator)
{
    ASSERT_TRUE(Plat::File::Setup(true));
    const std::string working = Plat::File::GetPathWorking();
    const std::string exe = Plat::File::GetPathExe();
    const std::string drivers = Plat::File::GetPathDrivers();
    // current_path() comes without a separator at its end (except at the root), so the slash added
    // here is the one the getter has to supply.
    EXPECT_EQ(working, std::filesystem::current_path().string() + "/");
    // An assertion rather than an expectation: back() on an empty string is undefined, so the test
    // must stop here if the path is empty.
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), '/');
    // The test program itself lives in the executable's folder.
    EXPECT_TRUE(std::filesystem::exists(exe + "engine_plat_tests"));
    EXPECT_EQ(drivers, exe + "drivers/");
    Plat::File::Shutdown();
}

TEST(PlatLogger, LogFileGetsLinesAndClosingExitCode)
{
    const TempFolder folder("plat_logger");
    const std::string path = folder.File("plat_logger.log");
    ASSERT_TRUE(Plat::Logger::LogFileCreate(path.c_str(), true));
    EXPECT_EQ(Plat::Logger::LogFilePath(), path);
    dbTracef("APP -- hello");
    Plat::Logger::LogFileClose(-1337);
    EXPECT_EQ(Plat::Logger::LogFilePath(), "");
    // Traced with no log open. The text must be missing from the file read below, which shows that
    // closing detaches the file from the trace.
    dbTracef("APP -- after close");

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("APP -- hello"), std::string::npos);
    EXPECT_NE(text.str().find("PLAT -- Log closed, exit code -1337"), std::string::npos);
    EXPECT_EQ(text.str().find("after close"), std::string::npos);

    {
        db::CaptureSink sink;
        // The parent folder does not exist, so the open fails with ENOENT, and the message must
        // carry that error's text. The sink has to exist before the call to catch it.
        EXPECT_FALSE(Plat::Logger::LogFileCreate("/nonexistent-folder/x/log.txt", true));
        EXPECT_TRUE(sink.Contains(std::string("PLAT -- Cannot create the log file '/nonexistent-folder/x/log.txt': ") +
                                  std::strerror(ENOENT)));
    }
    // With false as the second argument the call succeeds without opening a log, as the path,
    // still empty, shows.
    EXPECT_TRUE(Plat::Logger::LogFileCreate("ignored.log", false));
    EXPECT_EQ(Plat::Logger::LogFilePath(), "");
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes one character after the start of a match, so overlapping matches count
    // too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The program's output going to one file, as when a run is recorded with
// "> output.txt 2>&1": standard output is then fully buffered.
TEST(PlatLogger, NothingReachesTheOutputAfterTheClosingLineNorTwice)
{
    const TempFolder folder("plat_logger_output");
    const std::string logPath = folder.File("game.log");
    const std::string outputPath = folder.File("output.txt");

    // Text still buffered from earlier tests has to leave before the descriptors change, or it
    // would land in the recorded file.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(output, 0);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    close(output);
    // Static because stdout keeps using this memory after the call. It stays in use until the
    // stream gets another buffer at the end.
    static char buffer[BUFSIZ];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    // The result is kept and asserted after the output is restored. A failed assertion here would
    // leave the test with stdout still going to the file.
    const bool created = Plat::Logger::LogFileCreate(logPath.c_str(), true);
    // A line printed by its writer and traced without a second console copy,
    // and one only printed: both belong ahead of the closing line.
    dbTraceNoEcho("NET -- printed and traced");
    std::printf("NET -- printed and traced\n");
    std::printf("OUT -- printed only\n");
    dbTracef("APP -- traced");
    Plat::Logger::LogFileClose(3);

    // Pushes what stdout still holds into the recorded file while the descriptor points there. A
    // line that LogFileClose had left in the buffer would then follow the closing line and fail
    // the check below.
    std::fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    ASSERT_TRUE(created);

    const std::string closing = "PLAT -- Log closed, exit code 3\n";
    const std::string out = ReadAll(outputPath);
    // Asserted because the next line subtracts the lengths: one occurrence proves that the output
    // is at least as long as the closing line.
    ASSERT_EQ(Occurrences(out, closing), 1u) << out;
    EXPECT_EQ(out.substr(out.size() - closing.size()), closing) << out;
    for (const char* line : {"NET -- printed and traced", "OUT -- printed only", "APP -- traced"})
        EXPECT_EQ(Occurrences(out, line), 1u) << line << " in\n" << out;

    const std::string log = ReadAll(logPath);
    EXPECT_EQ(Occurrences(log, "NET -- printed and traced"), 1u) << log;
    // Plain printf output belongs to the console and must not be copied into the log.
    EXPECT_EQ(Occurrences(log, "OUT -- printed only"), 0u) << log;
    EXPECT_EQ(log.substr(log.size() - closing.size()), closing) << log;
}

TEST(PlatLogger, DebugWindowKeepsItsPlacement)
{
    // The sevens are markers: a failed query must leave the caller's variables as they were.
    int32_t x = 7, y = 7, w = 7, h = 7;
    EXPECT_FALSE(Plat::Logger::DebugWindowGetPos(&x, &y, &w, &h));
    EXPECT_EQ(x, 7);
    ASSERT_TRUE(Plat::Logger::DebugWindowCreate(-1, -1, -1, -1));
    ASSERT_TRUE(Plat::Logger::DebugWindowGetPos(&x, &y, &w, &h));
    // The -1 passed as width is not stored as it is; the window reports 480 instead.
    EXPECT_EQ(w, 480);
    Plat::Logger::DebugWindowMove(10, 20, 300, 200);
    ASSERT_TRUE(Plat::Logger::DebugWindowGetPos(&x, &y, &w, &h));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    Plat::Logger::DebugWindowClose();
    EXPECT_FALSE(Plat::Logger::DebugWindowIsOpen());
}

} // namespace
