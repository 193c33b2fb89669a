/*
 * Checks how the log set sorts warnings, trace lines and Gfx messages into text files under
 * "log:", and which of them it echoes to the console. The fixture sets up the alias and the
 * console but no log set, because each test creates its own and picks developer mode or not with
 * the flag to Create. Messages go in through the ordinary debug calls and are read back from the
 * files or the console's output while the set is still live, so a line has to be on disk as soon
 * as it is logged. The set's hooks are process-wide and have to be gone before the next test.
 */
#include "Src/App/AppLogFiles.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Gfx/GfxDebug.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/Lua/DevConsole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// "log:" points at a folder of the test's own; a console is there to echo
// into.
class AppLogFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FilePath::AddAlias("log", "applogs-test", 100, FilePathHD::Create(m_dir.c_str(), 3)));
        DevConsole::Create(nullptr, "grave", "Arial");
    }
    // The set goes first, because it writes to both the console and the "log:" folder.
    void TearDown() override
    {
        LogSet::Destroy();
        DevConsole::Destroy();
        FilePath::RemoveAlias("log", "applogs-test");
    }
    std::string Read(const std::string& file) const { return m_folder.Read(file); }
    bool Exists(const std::string& file) const { return m_folder.Exists(file); }
    // Counts the entries directly in the log folder; zero means that no log was even opened.
    size_t FileCount() const
    {
        return static_cast<size_t>(std::distance(stdfs::directory_iterator(m_dir), stdfs::directory_iterator()));
    }
    // Returns a copy, so lines the console prints later do not change a result already taken.
    std::vector<std::string> ConsoleLines() const
    {
        const auto& out = DevConsole::Instance()->GetOutput();
        return {out.begin(), out.end()};
    }
    // Compares whole lines, so the code in front of the message has to be right as well.
    static bool Holds(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Declared before m_dir, which is initialised from it; members are built in this order.
    TempFolder m_folder{"applogs"};
    const stdfs::path m_dir = m_folder.Path();
};

// Several codes may share one file. The header is given only in the first row for a file, and the
// rows with null check just that their warning landed there too.
TEST_F(AppLogFilesTest, EachWarningCodeGoesToItsFile)
{
    struct Case {
        const char* code;
        const char* file;
        const char* header;
    };
    const Case kCases[] = {
        {"GDAT", "DesignMessages.txt",
         "-- Log file for all warning messages related to the Attribute Editor files --\n"},
        {"SMOD", "DesignMessages.txt", nullptr},
        {"ART", "ArtMessages.txt", "-- Log file for all warning messages related to the Art files --\n"},
        {"ANIM", "ArtMessages.txt", nullptr},
        {"INV", "ArtMessages.txt", nullptr},
        {"FONT", "ArtMessages.txt", nullptr},
        {"UI", "ArtMessages.txt", nullptr},
        {"UIBE", "UIMessages.txt", "-- Log file for all warning messages related to the UI --\n"},
        {"UILE", "UIMessages.txt", nullptr},
        {"MTAN", "MotionAnimHookupMessages.txt",
         "-- Log file for all warning messages related to Motion animation hookups --\n"},
        {"ANST", "AnimStateMessages.txt", "-- Log file for all warning messages related to Animator states --\n"},
        {"PREC", "PrecacheMessages.txt", "-- Log file for all warning messages related to pre-caching files --\n"},
        {"SND", "SoundMessages.txt", "-- Log file for all warning messages related to the Sound files --\n"},
        {"ZARV", "ZarvLog.txt", "-- Log file for all error messages related to the Zarv --\n"},
        {"AI", "AILog.txt", "-- Log file for all error messages related to the AI --\n"},
        {"FXUS", "FX Usage Log.txt", "-- Log file for all precached FX files --\n"},
        {"RMUS", "Render Model Usage Log.txt", "-- Log file for all precached render model files --\n"},
        {"SDUS", "Shared Shader Usage Log.txt", "-- Log file for all precached shared shader files --\n"},
        {"TBAR", "TaskbarMessages.txt", "-- Log file for all warning messages related to the In-Game Taskbar --\n"},
        {"STAT", "Warnings.txt", "-- Log file for all dbTracef messages --\n"},
    };
    ASSERT_TRUE(LogSet::Create(true));
    // All the warnings are sent before any file is read, so a shared file already holds several
    // lines when its header is checked. A header written again or out of place by a later code
    // would not go unnoticed at the top.
    for (const Case& c : kCases) dbWarningf(DB_CODE(c.code), "%s warning", c.code);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        const std::string text = Read(c.file);
        if (c.header) {
            EXPECT_EQ(text.rfind(c.header, 0), 0u) << "header first";
        }
        EXPECT_NE(text.find(std::string(c.code) + " warning\n"), std::string::npos);
        // Log_Count is the answer for a code without a log, so anything below it is a real one.
        EXPECT_EQ(LogSet::LogForCode(DB_CODE(c.code)) < LogSet::Log_Count, true);
    }
    // A code of none of the logs goes nowhere.
    EXPECT_EQ(LogSet::LogForCode(DB_CODE("NISL")), LogSet::Log_Count);
    // UI goes with the art files, UIBE with the interface ones.
    EXPECT_EQ(Read("UIMessages.txt").find("UI warning\n"), std::string::npos);
    EXPECT_EQ(Read("ArtMessages.txt").find("UIBE warning"), std::string::npos);
}

TEST_F(AppLogFilesTest, TraceLinesAndKitMessagesInDeveloperMode)
{
    ASSERT_TRUE(LogSet::Create(true));
    // Only written logs have files.
    dbTracef("APP -- hello %d", 5);
    EXPECT_TRUE(Exists("Warnings.txt"));
    EXPECT_FALSE(Exists("ScaleformMessages.txt"));
    EXPECT_NE(Read("Warnings.txt").find("APP -- hello 5\n"), std::string::npos);

    struct Case {
        int type;
        const char* line;
    };
    // The type picks the prefix. None and a number outside the known types, such as 9, give the
    // bare text, and the line feed is added in every case.
    const Case kCases[] = {
        {Gfx::MessageType::Warning, "GFC Warning: movie 3\n"},
        {Gfx::MessageType::Error, "GFC Error: movie 3\n"},
        {Gfx::MessageType::Assert, "GFC Assert: movie 3\n"},
        {Gfx::MessageType::None, "movie 3\n"},
        {9, "movie 3\n"},
    };
    for (const Case& c : kCases) EXPECT_TRUE(Gfx::DebugMessage(c.type, "movie %d", 3));
    // The whole file is compared, so the header has to appear once, followed by the five lines in
    // order.
    const std::string text = Read("ScaleformMessages.txt");
    std::string expected = "-- Log file for all warning messages related to Scaleform --\n";
    for (const Case& c : kCases) expected += c.line;
    EXPECT_EQ(text, expected);

    // An over-long message is cut so the finished line, line feed
    // included, stays within 2047 characters.
    const std::string longText(5000, 'x');
    Gfx::DebugMessage(Gfx::MessageType::Error, "%s", longText.c_str());
    // Skips what the file held before, leaving only the long message's line.
    const std::string after = Read("ScaleformMessages.txt").substr(expected.size());
    // "GFC Error: " takes 11 characters and the line feed 1, so 2035 of the 5000 x's are kept: 11
    // + 2035 + 1 = 2047.
    EXPECT_EQ(after.size(), 2047u);
    EXPECT_EQ(after.rfind("GFC Error: xxx", 0), 0u);
    EXPECT_EQ(after.back(), '\n');
}

// The flag to Create decides whether files are written at all. Without it ZARV and AI warnings
// still reach the console, with their code in front, while an ART warning is neither written nor
// echoed.
TEST_F(AppLogFilesTest, OutsideDeveloperModeOnlyTheConsoleEcho)
{
    ASSERT_TRUE(LogSet::Create(false));
    dbWarningf(DB_CODE("ZARV"), "rule %s failed", "Victory");
    dbWarningf(DB_CODE("AI"), "no path");
    dbWarningf(DB_CODE("ART"), "missing texture");
    dbTracef("APP -- a trace");
    Gfx::DebugMessage(Gfx::MessageType::Warning, "kit");
    EXPECT_EQ(FileCount(), 0u);
    const auto lines = ConsoleLines();
    EXPECT_TRUE(Holds(lines, "ZARV -- rule Victory failed"));
    EXPECT_TRUE(Holds(lines, "AI -- no path"));
    for (const std::string& line : lines) EXPECT_EQ(line.find("missing texture"), std::string::npos);
}

TEST_F(AppLogFilesTest, DestroyUnhooksEverything)
{
    ASSERT_TRUE(LogSet::Create(true));
    dbWarningf(DB_CODE("ART"), "before");
    LogSet::Destroy();
    EXPECT_EQ(LogSet::Instance(), nullptr);
    EXPECT_EQ(Gfx::GetDebugMessageHandler(), nullptr);
    const std::string art = Read("ArtMessages.txt");
    // Taken after Destroy, so any growth from here on comes from handlers that are still hooked.
    // The AI warning matters most: a live set would echo it and add a second line.
    const size_t consoleLines = ConsoleLines().size();
    dbWarningf(DB_CODE("ART"), "after");
    dbWarningf(DB_CODE("AI"), "after");
    dbTracef("APP -- after");
    EXPECT_EQ(Read("ArtMessages.txt"), art);
    EXPECT_EQ(Read("Warnings.txt").find("APP -- after"), std::string::npos);
    // Only the console's own trace handler is left: it shows the trace line.
    EXPECT_EQ(ConsoleLines().size(), consoleLines + 1);
    EXPECT_EQ(ConsoleLines().back(), "APP -- after");

    // A second set replaces the first cleanly: each line is written once.
    ASSERT_TRUE(LogSet::Create(true));
    // No Destroy in between: Create itself has to unhook the set it replaces. With both hooked the
    // line would be written twice, and the first and last find below would differ.
    ASSERT_TRUE(LogSet::Create(true));
    dbWarningf(DB_CODE("SND"), "once");
    const std::string sound = Read("SoundMessages.txt");
    EXPECT_EQ(sound.find("once"), sound.rfind("once"));
}

TEST_F(AppLogFilesTest, ALogThatCannotOpenCostsNothing)
{
    // Without the "log:" folder every open fails and traces; the trace must
    // not loop back into the set.
    FilePath::RemoveAlias("log", "applogs-test");
    // Create succeeds even without the folder, because a log's file is opened only when something
    // is first written to it.
    ASSERT_TRUE(LogSet::Create(true));
    db::CaptureSink capture;
    dbWarningf(DB_CODE("ART"), "lost");
    dbTracef("APP -- lost too");
    // A lower bound, since the failed opens add traces of their own to the two messages sent here.
    EXPECT_GE(capture.Texts().size(), 2u);
    EXPECT_EQ(FileCount(), 0u);
    // Put back so that TearDown finds the alias it removes.
    ASSERT_TRUE(FilePath::AddAlias("log", "applogs-test", 100, FilePathHD::Create(m_dir.c_str(), 3)));
}

} // namespace
