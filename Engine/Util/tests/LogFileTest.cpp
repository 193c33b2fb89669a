/*
 * Checks the text log on real files: a temporary folder is mounted under the "log:" alias, logs
 * are written through that alias, and the files are read back from disk and compared as exact
 * text. The tests cover line endings, append against create, the silent state after a failed open
 * or a close, and numbered file names. The last one runs the statistics graph's file sink through
 * the same alias, so its CSV lands in the same folder.
 */
#include "Engine/Util/LogFile.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/StatGraph.h"
#include "Engine/Util/StatgraphFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace stdfs = std::filesystem;

// "log:" points at a folder of this test's own.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test writes through a "log:"
        // alias that was not mounted.
        ASSERT_TRUE(FilePath::AddAlias("log", "test-logs", 100, FilePathHD::Create(m_dir.c_str(), 3)));
    }
    void TearDown() override { FilePath::RemoveAlias("log", "test-logs"); }
    std::string Read(const char* file) const { return m_folder.Read(file); }

    TempFolder m_folder{"logs"};
    // Initialised from m_folder, so it has to stay declared after it: members are built in
    // declaration order.
    const stdfs::path m_dir = m_folder.Path();
};

TEST_F(LogFileTest, WritesOneLinePerCallAndFlushesAtOnce)
{
    LogFile log;
    ASSERT_TRUE(log.CreateWithName("Warnings", true, false));
    EXPECT_EQ(log.GetPath(), "log:Warnings.txt");
    log.puts("-- Log file for all dbTracef messages --\n"); // ends with a line feed already
    log.puts("plain");
    // The format uses the Windows forms: %ws takes a UTF-16 string and %I64u an unsigned 64-bit
    // number. The value needs more than 32 bits, so a truncated argument would show in the text.
    log.printf("%s,%d,%ws,%I64u", "name", -3, u"wide", 12345678901234ull);
    log.puts("");
    // Flushed per line: readable while the log is still open.
    EXPECT_EQ(Read("Warnings.txt"), "-- Log file for all dbTracef messages --\nplain\nname,-3,wide,12345678901234\n\n");

    log.Close();
    EXPECT_FALSE(log.IsOpen());
    log.puts("dropped");
    log.printf("%s", "dropped");
    EXPECT_EQ(Read("Warnings.txt").find("dropped"), std::string::npos);
}

TEST_F(LogFileTest, AppendKeepsAndCreateEmpties)
{
    {
        LogFile log;
        ASSERT_TRUE(log.CreateWithName("AILog", true, false));
        log.puts("first");
    }
    {
        LogFile log;
        ASSERT_TRUE(log.CreateWithName("AILog", true, true));
        log.puts("second");
    }
    // Both logs were closed only by leaving their scopes, so this also relies on the destructor
    // releasing the file.
    EXPECT_EQ(Read("AILog.txt"), "first\nsecond\n");
    LogFile log;
    // With both flags false the two earlier lines are discarded.
    ASSERT_TRUE(log.CreateWithName("AILog", false, false));
    log.puts("fresh");
    log.Close();
    EXPECT_EQ(Read("AILog.txt"), "fresh\n");
}

TEST_F(LogFileTest, FailuresLeaveAClosedLogThatDropsWrites)
{
    LogFile never;
    never.puts("nothing");
    never.printf("%d", 1);
    EXPECT_FALSE(never.IsOpen());

    db::CaptureSink capture;
    LogFile escape;
    EXPECT_FALSE(escape.CreateWithName("../outside", true, false));
    EXPECT_TRUE(capture.Contains("LOG -- Failed to create log file 'log:../outside.txt'"));
    EXPECT_FALSE(escape.CreateWithName("", true, false));
    escape.puts("dropped");
    EXPECT_FALSE(stdfs::exists(m_dir.parent_path() / "outside.txt"));
}

TEST_F(LogFileTest, MakeFilenameNumbersNewFiles)
{
    EXPECT_EQ(LogFile::MakeFilename("fxdump", "csv"), "fxdump1.csv");
    LogFile log;
    ASSERT_TRUE(log.CreateWithName(LogFile::MakeFilename("fxdump", "csv").c_str(), true, false));
    EXPECT_EQ(log.GetPath(), "log:fxdump1.csv"); // an extension is kept, not ".txt"
    // The log opened above put fxdump1.csv on disk, so the next free number is 2. The extension
    // may come with or without its dot.
    EXPECT_EQ(LogFile::MakeFilename("fxdump", ".csv"), "fxdump2.csv");
    // A %d in the base name marks where the number goes; without one it is added at the end of the
    // name.
    EXPECT_EQ(LogFile::MakeFilename("despawndump%d_x", "csv"), "despawndump1_x.csv");
    EXPECT_EQ(LogFile::MakeFilename("plain", ""), "plain1");
    EXPECT_EQ(LogFile::MakeFilename("pct%s%n", "csv"), "pct%s%n1.csv"); // never a format
}

TEST_F(LogFileTest, StatgraphFileRecordsEveryUpdate)
{
    std::unique_ptr<StatGraph::Sink> sink = StatgraphFile::Create();
    const StatGraph::Handle fps = StatGraph::ChannelCreate("test_file_fps");
    const StatGraph::Handle idle = StatGraph::ChannelCreate("test_file_idle"); // no samples: no row
    StatGraph::Register(sink.get());
    StatGraph::ChannelSubmit(fps, 30.0f);
    StatGraph::Update();
    StatGraph::ChannelSubmit(fps, 60.0f);
    StatGraph::Update();
    // The graph was given a raw pointer, so the sink is unregistered before reset() destroys it.
    StatGraph::Unregister(sink.get());
    StatGraph::ChannelDestroy(fps);
    StatGraph::ChannelDestroy(idle);
    sink.reset();

    // The second row summarises both samples: mean (30 + 60) / 2 = 45, maximum 60.
    EXPECT_EQ(Read("statgraph1.csv"), "update,channel,value,mean,max\n"
                                      "1,test_file_fps,30.000,30.000,30.000\n"
                                      "2,test_file_fps,60.000,45.000,60.000\n");
}

} // namespace
