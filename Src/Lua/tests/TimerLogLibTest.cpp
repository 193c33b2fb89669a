#include "Src/Lua/TimerLogLib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/TestSupport/TempFolder.h"

namespace {

namespace stdfs = std::filesystem;

// A state with the library in it, a millisecond clock the test steps and
// "log:" in a folder of the test's own (inside a root that must stay
// otherwise empty).
class TimerLogLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat::Time::SetClock([this] { return m_milliseconds * 1000000u; });
        stdfs::create_directories(m_logs);
        ASSERT_TRUE(FilePath::AddAlias("log", "timer log lib", 100, FilePathHD::Create(m_logs.string().c_str(), 3)));
        m_library = std::make_unique<TimerLogLib>(m_state);
        Run("n = 0 order = {} function mark(s) order[#order + 1] = s end");
    }
    void TearDown() override
    {
        m_library.reset();
        FilePath::RemoveAlias("log", "timer log lib");
        Plat::Time::SetClock({});
    }

    void Run(const std::string& line) { ASSERT_TRUE(m_state.RunString(line.c_str())) << line; }
    // One frame, `step` milliseconds after the last.
    void Pass(uint64_t step = 0)
    {
        m_milliseconds += step;
        m_library->RunPass();
    }
    double N() const { return m_state.GetNumber("n"); }
    // The names mark() was given since the last call, joined.
    std::string TakeOrder()
    {
        std::string order;
        m_state.PushTable("order");
        for (int i = 1;; ++i) {
            std::string name;
            if (!m_state.GetString(std::to_string(i).c_str(), name)) break;
            order += name;
        }
        m_state.PopTable();
        Run("order = {}");
        return order;
    }
    std::vector<std::string> Entries(const stdfs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        return names;
    }

    uint64_t m_milliseconds = 1000;
    TempFolder m_root{"timerlog"};
    const stdfs::path m_logs = m_root.Path() / "logs";
    LuaConfig m_state{"console"};
    std::unique_ptr<TimerLogLib> m_library;
};

TEST_F(TimerLogLibTest, LinesAndDelaysThatAreNotAddedNeverRun)
{
    const std::string counting = "n = n + 1 --";
    struct Case {
        std::string call;
        bool added;
    };
    const Case cases[] = {
        {"timer_add('" + counting + std::string(256 - counting.size(), 'x') + "', 0)", true},
        {"timer_add('" + counting + std::string(257 - counting.size(), 'x') + "', 0)", false},
        {"timer_add('', 0)", false},
        {"timer_addonce('', 0)", false},
        {"timer_addframe('')", false},
        {"timer_add('n = n + 1', -0.001)", false},
        {"timer_addonce('n = n + 1', -1)", false},
        {"timer_add('n = n + 1', 0/0)", false}, // not a number
        {"timer_addonce('n = n + 1', 0)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Run("n = 0 " + c.call);
        Run("n = 0");
        Pass(60 * 1000);
        EXPECT_EQ(N(), c.added ? 1 : 0);
        m_library = std::make_unique<TimerLogLib>(m_state); // forget what was added
    }
}

TEST_F(TimerLogLibTest, ArgumentsOfTheWrongTypeEndTheScript)
{
    struct Case {
        const char* call;
        const char* error;
    };
    const Case cases[] = {
        {"timer_add('n = 1', {})", "Invalid parameter 2 in call to 'timer_add': float expected"},
        {"timer_addonce('n = 1', 'soon')", "Invalid parameter 2 in call to 'timer_addonce': float expected"},
        {"timer_addframe({})", "Invalid parameter 1 in call to 'timer_addframe': const char* expected"},
        {"timer_del(nil)", "Invalid parameter 1 in call to 'timer_del': const char* expected"},
        {"logprintto('name', {})", "Invalid parameter 2 in call to 'logprintto': const char* expected"},
        {"timer_add('n = 1')", "Invalid number of arguments in call to 'timer_add': 2 expected, 1 given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_FALSE(m_state.RunString(c.call, false));
        EXPECT_NE(m_state.GetLastError().find(c.error), std::string::npos) << m_state.GetLastError();
    }
    Pass(1000);
    EXPECT_EQ(N(), 0);
}

TEST_F(TimerLogLibTest, CommandsRunOneDelayAfterTheyWereAddedAndAtMostOnceAFrame)
{
    Run("timer_add('mark(\"r\")', 0.5) timer_addonce('mark(\"o\")', 1.5) timer_addonce('mark(\"z\")', 0)");
    Pass(0);
    EXPECT_EQ(TakeOrder(), "z"); // a delay of 0: the next frame
    Pass(499);
    EXPECT_EQ(TakeOrder(), "");
    Pass(1);
    EXPECT_EQ(TakeOrder(), "r");
    Pass(499);
    EXPECT_EQ(TakeOrder(), "");
    Pass(1);
    EXPECT_EQ(TakeOrder(), "r");
    Pass(500);
    EXPECT_EQ(TakeOrder(), "ro"); // 1500 after being added
    Pass(5000);                   // a long frame: one run, not ten
    EXPECT_EQ(TakeOrder(), "r");
    Pass(0);
    Pass(499);
    EXPECT_EQ(TakeOrder(), ""); // the interval counts from the last run
    Pass(1);
    EXPECT_EQ(TakeOrder(), "r");
    Pass(1000);
    EXPECT_EQ(TakeOrder(), "r"); // the once ones are gone
}

// The operations the Lua functions call, used from the program itself:
// each adds the kind of command its function adds.
TEST_F(TimerLogLibTest, TheProgramAddsAndDeletesTheSameCommandsAsTheFunctions)
{
    m_library->AddRepeating("mark('r')", 0.5f);
    m_library->AddOnce("mark('o')", 0.25f);
    m_library->AddEveryFrame("mark('f')");
    m_library->AddOnce("", 0.0f);                            // nothing
    m_library->AddRepeating("mark('x')", -1.0f);             // nothing
    m_library->AddEveryFrame(std::string(257, ' ').c_str()); // nothing
    Pass(0);
    EXPECT_EQ(TakeOrder(), "f");
    Pass(250);
    EXPECT_EQ(TakeOrder(), "of");
    Pass(250);
    EXPECT_EQ(TakeOrder(), "rf");
    m_library->DeleteTimer("mark('f')");
    Pass(500);
    EXPECT_EQ(TakeOrder(), "r"); // the once one ran once; the frame one is gone
    m_library->AddTimer("mark('t')", 0.0f, false);
    Pass(0);
    Pass(0);
    EXPECT_EQ(TakeOrder(), "t");
}

TEST_F(TimerLogLibTest, DelaysCountAcrossTheClocksWrapAndNeverComeRoundEarly)
{
    m_milliseconds = (uint64_t{1} << 32) - 100;
    Run("timer_addonce('mark(\"w\")', 0.2)");
    Pass(199);
    EXPECT_EQ(TakeOrder(), "");
    Pass(1); // the clock wrapped at 100 milliseconds in
    EXPECT_EQ(TakeOrder(), "w");

    // 10^10 milliseconds is beyond what the clock measures: held to the
    // longest delay rather than kept as its low 32 bits (about 8 days).
    Run("timer_addonce('mark(\"l\")', 1e7) timer_add('mark(\"i\")', 1/0)");
    Pass(10000000000ull % (uint64_t{1} << 32));
    EXPECT_EQ(TakeOrder(), "");
    Pass(UINT32_MAX - 10000000000ull % (uint64_t{1} << 32) - 1);
    EXPECT_EQ(TakeOrder(), "");
    Pass(1);
    EXPECT_EQ(TakeOrder(), "li");
}

TEST_F(TimerLogLibTest, DeleteStopsTheFirstCommandOfThatTextOnly)
{
    Run("timer_addframe('n = n + 1') timer_addframe('n = n + 1') timer_addframe('mark(\"f\")')");
    Pass();
    EXPECT_EQ(N(), 2);
    EXPECT_EQ(TakeOrder(), "f");
    Run("timer_del('n = n + 1') timer_del('')"); // an empty line deletes nothing
    Pass();
    EXPECT_EQ(N(), 3);
    // The first, deleted but still listed, takes a second deletion.
    Run("timer_del('n = n + 1')");
    Pass();
    EXPECT_EQ(N(), 3);
    Run("timer_del('mark(\"f\")') timer_del('no such line')");
    Pass();
    Pass();
    EXPECT_EQ(TakeOrder(), "ff"); // until deleted, every frame
    Run("timer_addframe('n = n + 1')");
    Pass();
    EXPECT_EQ(N(), 4);
}

TEST_F(TimerLogLibTest, LinesRunDuringAPassChangeTheListSafely)
{
    // A command deleting itself finishes its run; one deleting a later one
    // stops it in the same pass; commands added during the pass wait for
    // the next (many, so the list grows and moves while the line runs).
    Run("self = 'mark(\"s\") timer_del(self) mark(\"S\")'");
    Run("timer_addonce('mark(\"a\")', 0) timer_addframe(self) "
        "timer_addframe('mark(\"k\") timer_del(\"mark(\\'x\\')\") "
        "for i = 1, 64 do timer_addonce(\"n = n + 1\", 0) end') "
        "timer_addframe(\"mark('x')\") timer_addframe('mark(\"y\")')");
    Pass();
    EXPECT_EQ(TakeOrder(), "asSky");
    EXPECT_EQ(N(), 0);
    Pass();
    EXPECT_EQ(TakeOrder(), "ky"); // the others gone, the order kept
    EXPECT_EQ(N(), 64);
    Run("timer_addframe('no_such_function()') timer_addframe('mark(\"e\")')");
    Pass();
    EXPECT_EQ(TakeOrder(), "kye"); // a failing line does not stop the pass
}

TEST_F(TimerLogLibTest, NamedLogsAreFoundByTheirWholeNameIgnoringCase)
{
    const std::string longName(40, 'q');
    Run("logprintto('Trace', 'one') logprintto('TRACE', 'two') logprintto('trace', 'three')");
    Run("for i = 1, 50 do logprintto('" + longName + "', 'line ' .. i) end");
    // A name sharing the first 32 characters is a log of its own.
    Run("logprintto('" + longName.substr(0, 32) + "', 'short')");
    Run("logprintto('dump.csv', 'a,b')");
    std::string fifty;
    for (int i = 1; i <= 50; ++i) fifty += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(m_root.Read("logs/Trace.txt"), "one\ntwo\nthree\n");
    EXPECT_EQ(m_root.Read("logs/" + longName + ".txt"), fifty); // opened once: every line kept
    EXPECT_EQ(m_root.Read("logs/" + longName.substr(0, 32) + ".txt"), "short\n");
    EXPECT_EQ(m_root.Read("logs/dump.csv"), "a,b\n");
    EXPECT_EQ(Entries(m_logs).size(), 4u);

    // A log that cannot open loses its text and is tried again next time.
    FilePath::RemoveAlias("log", "timer log lib");
    Run("logprintto('later', 'lost')");
    ASSERT_TRUE(FilePath::AddAlias("log", "timer log lib", 100, FilePathHD::Create(m_logs.string().c_str(), 3)));
    Run("logprintto('later', 'kept')");
    EXPECT_EQ(m_root.Read("logs/later.txt"), "kept\n");

    m_library.reset();
    EXPECT_FALSE(m_state.RunString("logprintto('trace', 'gone')", false)); // unregistered
    EXPECT_EQ(m_root.Read("logs/Trace.txt"), "one\ntwo\nthree\n");
}

TEST_F(TimerLogLibTest, LogNamesThatLeaveTheLogFolderWriteNothing)
{
    const char* const refused[] = {"",      "../escape", "sub/log", "sub\\log", "/tmp/abs", "data:log",
                                   "C:log", "..",        "a..b",    "..\\up",   "log:x"};
    db::CaptureSink capture;
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        m_state.SetString("name", name);
        Run("logprintto(name, 'text')");
        EXPECT_TRUE(capture.Contains(std::string("LOG -- Refused log name '") + name +
                                     "': a named log is a file of the log folder"));
    }
    EXPECT_EQ(Entries(m_root.Path()), std::vector<std::string>{"logs"});
    EXPECT_TRUE(Entries(m_logs).empty());
}

} // namespace
