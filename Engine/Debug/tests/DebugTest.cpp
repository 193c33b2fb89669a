/*
 * Tests how debug lines travel to a capture object and to handlers registered for a code, how a
 * fatal error surfaces as a C++ exception, and how a guarded call turns exceptions and raised
 * signals into a false return. The plain callback functions can only report back through
 * file-level variables, so each test that uses one resets it first.
 */
#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace {

std::vector<std::string> g_received;
// Copies the lines into strings, so the test does not rely on the pointers once the call has
// returned.
void Handler(const char* const* lines, size_t count)
{
    for (size_t i = 0; i < count; ++i) g_received.emplace_back(lines[i]);
}

TEST(Debug, LinesReachCaptureAndHandlersByCode)
{
    db::CaptureSink capture;
    g_received.clear();
    dbWarningHandlerAdd(DB_CODE("ART"), Handler);
    dbTracef("APP -- %s %d", "started", 3);
    dbWarningf(DB_CODE("ART"), "missing %ws", u"texture");
    dbWarningf(DB_CODE("AI"), "not for the ART handler");
    // The last warning comes after this removal: it must still reach the capture, but not
    // g_received.
    dbWarningHandlerRmv(DB_CODE("ART"), Handler);
    dbWarningf(DB_CODE("ART"), "after removal");

    EXPECT_TRUE(capture.Contains("APP -- started 3"));
    EXPECT_EQ(g_received, std::vector<std::string>{"missing texture"});
    const auto lines = capture.Lines();
    // One trace and three warnings; the handler saw just one of them.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].level, db::Level::Warning);
    // The letters are packed with the first one highest: 'A' 0x41, 'R' 0x52, 'T' 0x54.
    EXPECT_EQ(lines[1].code, 0x415254u);
    EXPECT_EQ(dbDecode4Letters(DB_CODE("ZARV")), "ZARV");
    EXPECT_EQ(dbDecode4Letters(0x4149), "AI");
}

TEST(Debug, FatalThrowsInTestsWithBaseNameAndLine)
{
    db::CaptureSink capture;
    try {
        // The location is given first and the fatal call picks it up; only the part after the last
        // backslash is kept.
        dbLineAux(".\\Src\\App\\AppLua", 79);
        dbFatalfAux("GAME -- Crash-On-Demand");
        FAIL() << "fatal returned";
    } catch (const db::FatalError& e) {
        EXPECT_STREQ(e.what(), "GAME -- Crash-On-Demand");
        EXPECT_EQ(e.File(), "AppLua");
        EXPECT_EQ(e.Line(), 79);
    }
    EXPECT_TRUE(capture.Contains("AppLua(79): GAME -- Crash-On-Demand"));
}

int g_callbacks = 0;
void CrashCallback()
{
    ++g_callbacks;
}

TEST(Debug, CrashGuardCatchesExceptionsAndSignals)
{
    const TempFolder folder("crash");
    db::SetCrashRecordPath(folder.File("gravetide_crash.txt"));
    g_callbacks = 0;
    dbCrashCallbackAdd(CrashCallback, -1);

    int value = 0;
    EXPECT_TRUE(dbCrash::CallFunctionSafe([](void* p) { *static_cast<int*>(p) = 5; }, &value));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(dbCrash::CallFunctionSafe([](void*) { throw std::runtime_error("boom"); }, nullptr));
    EXPECT_FALSE(dbCrash::CallFunctionSafe([](void*) { std::raise(SIGFPE); }, nullptr));
    EXPECT_FALSE(dbCrash::CallFunctionSafe([](void*) { std::raise(SIGSEGV); }, nullptr));
    // Nested guards: the inner one catches, the outer call succeeds.
    EXPECT_TRUE(dbCrash::CallFunctionSafe(
        [](void*) { EXPECT_FALSE(dbCrash::CallFunctionSafe([](void*) { std::raise(SIGILL); }, nullptr)); }, nullptr));
    // Four failures count: the exception, SIGFPE, SIGSEGV and the inner SIGILL. The two calls that
    // return true add nothing.
    EXPECT_EQ(g_callbacks, 4);
    dbCrashCallbackRmv(CrashCallback);
    // Stops the record path from naming the temporary folder after this test.
    db::SetCrashRecordPath("crash.txt");
}

} // namespace
