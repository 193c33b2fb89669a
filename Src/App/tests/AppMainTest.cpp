// The main routine over a recording application and environment: the
// platform set-up chain, the exit codes, the device loop and restarts, and
// the floating-point reset before each frame.
#include "Src/App/AppMain.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/App.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/TempRegistryFile.h"
#include "Engine/Win/FloatControl.h"
#include "Src/App/TellanApp.h"
#include "Src/App/tests/TellanAppTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Application double that writes the name of each life-cycle call into a vector it shares with
// RecordingEnvironment, so a test can compare the order of calls across both objects. The public
// fields script the return codes and the number of frames and have to be set before RunMain.
class RecordingApp final : public Plat::App::Application {
public:
    explicit RecordingApp(Calls& calls) : m_calls(calls) {}

    std::string GetApplicationGuid() const override { return "{test}"; }
    int32_t Init() override
    {
        m_calls.push_back("Init");
        return initCode;
    }
    int32_t Shutdown() override
    {
        m_calls.push_back("Shutdown");
        return shutdownCode;
    }
    int32_t InitDevices() override
    {
        m_calls.push_back("InitDevices");
        // Codes are used up from the front, one per device cycle, and an empty list means success.
        // With {3} the first call returns 3 and a later one would return 0.
        const int32_t code = deviceCodes.empty() ? 0 : deviceCodes.front();
        if (!deviceCodes.empty()) deviceCodes.erase(deviceCodes.begin());
        return code;
    }
    void ShutdownDevices() override { m_calls.push_back("ShutdownDevices"); }
    bool Frame() override
    {
        m_calls.push_back("Frame");
        // A cycle lasts framesLeft calls: from 2, the first call leaves 1 and returns true, the
        // second leaves 0 and returns false. Starting at 0 still gives one logged frame, because
        // the count is not taken below zero.
        if (framesLeft > 0) --framesLeft;
        if (framesLeft > 0) return true;
        // The cycle ends; maybe with a restart request.
        restartNext = restartsLeft > 0;
        // The flag above is taken before this count drops. With restartsLeft at 1 the first cycle
        // ends with a restart request and a refilled frame count, and the second ends with none.
        if (restartsLeft > 0) {
            --restartsLeft;
            framesLeft = framesPerCycle;
        }
        return false;
    }
    bool IsRestartRequested() override { return restartNext; }

    int32_t initCode = 0;
    int32_t shutdownCode = 0;
    std::vector<int32_t> deviceCodes;
    // Read only when a restart refills framesLeft, so the length of the first cycle is set through
    // framesLeft instead.
    int framesPerCycle = 2;
    int framesLeft = 2;
    int restartsLeft = 0;
    bool restartNext = false;

private:
    // A reference, so the vector has to be declared before this object and outlive it.
    Calls& m_calls;
};

// Environment double for RunMain. Set-up, tear-down, queue and account calls go into the shared
// log, while polls and yields are just counted, which keeps these per-frame calls out of the
// sequences the tests compare.
class RecordingEnvironment final : public MainEnvironment {
public:
    explicit RecordingEnvironment(Calls& calls) : m_calls(calls) {}

    bool SetupOptions() override { return Setup("SetupOptions"); }
    bool SetupFile() override { return Setup("SetupFile"); }
    bool SetupTime() override { return Setup("SetupTime"); }
    bool SetupInput() override { return Setup("SetupInput"); }
    void ShutdownInput() override { m_calls.push_back("ShutdownInput"); }
    void ShutdownTime() override { m_calls.push_back("ShutdownTime"); }
    void ShutdownFile() override { m_calls.push_back("ShutdownFile"); }
    void ShutdownOptions() override { m_calls.push_back("ShutdownOptions"); }
    void EnableQueuedMessages(bool enable) override { m_calls.push_back(enable ? "QueueOn" : "QueueOff"); }
    // Leaves no trace in the log, so the expected sequences say nothing about when messages are
    // processed.
    void ProcessMessages() override {}
    bool IsWindowActive() override { return active; }
    void PollInput() override { ++polls; }
    void YieldTimeSlice() override { ++yields; }
    void CreateAccountListener() override { m_calls.push_back("CreateListener"); }
    void RequestLogin() override { m_calls.push_back("Login"); }
    void DestroyAccountListener() override { m_calls.push_back("DestroyListener"); }

    // Left at its default it matches none of the four names, and every set-up succeeds.
    std::string failing; // the set-up that fails
    bool active = true;
    int polls = 0;
    int yields = 0;

private:
    bool Setup(const char* name)
    {
        // Logged before the result is decided, so the part that fails is itself the last entry of
        // the log.
        m_calls.push_back(name);
        return failing != name;
    }
    Calls& m_calls;
};

size_t CountOf(const Calls& calls, const std::string& name)
{
    // The comparison yields 0 or 1, which is added to the count; a name that was not called gives
    // 0.
    size_t n = 0;
    for (const auto& call : calls) n += call == name;
    return n;
}

TEST(AppMainTest, AFailingPlatformPartStopsTheChainWithOneLine)
{
    // Listed in the order RunMain is expected to call them, since the expected log below is cut
    // from the front of this array.
    const char* parts[] = {"SetupOptions", "SetupFile", "SetupTime", "SetupInput"};
    for (size_t failing = 0; failing < 4; ++failing) {
        Calls calls;
        RecordingApp app(calls);
        RecordingEnvironment env(calls);
        env.failing = parts[failing];
        // Created anew in each round, so the count of one line below covers a single run.
        db::CaptureSink capture;

        EXPECT_EQ(RunMain(app, env), -1000) << parts[failing];

        // Takes the names up to and including the failing one: failing = 1 gives SetupOptions and
        // SetupFile.
        Calls expected(parts, parts + failing + 1);
        EXPECT_EQ(calls, expected) << "nothing after the failing part, no tear-down, no Init";
        // An assertion that stops the test, because the next line reads element 0.
        ASSERT_EQ(capture.Texts().size(), 1u);
        EXPECT_EQ(capture.Texts()[0], "APP -- The Application Failed to Initialize the Platform");
    }
}

TEST(AppMainTest, AFailingInitReturnsItsCodeWithoutShutdownOrListener)
{
    Calls calls;
    RecordingApp app(calls);
    app.initCode = 1;
    RecordingEnvironment env(calls);
    db::CaptureSink capture;

    EXPECT_EQ(RunMain(app, env), 1);

    EXPECT_EQ(CountOf(calls, "Shutdown"), 0u);
    EXPECT_EQ(CountOf(calls, "CreateListener"), 0u);
    EXPECT_EQ(CountOf(calls, "InitDevices"), 0u);
    EXPECT_TRUE(capture.Contains("APP -- The Application Failed to Initialize, code: 1"));
    const Calls tearDown = {"QueueOff", "ShutdownInput", "ShutdownTime", "ShutdownFile", "ShutdownOptions"};
    // Compares just the last five calls. The parts come down in the reverse of their set-up order,
    // after queued messages are switched off.
    EXPECT_EQ(Calls(calls.end() - 5, calls.end()), tearDown);
}

TEST(AppMainTest, FailingDevicesStillShutDownOnce)
{
    Calls calls;
    RecordingApp app(calls);
    // The device code 3 and the shutdown code 0 differ, so the result shows which of the two
    // RunMain returned.
    app.deviceCodes = {3};
    app.shutdownCode = 0;
    RecordingEnvironment env(calls);
    db::CaptureSink capture;

    EXPECT_EQ(RunMain(app, env), 3) << "the device code, not Shutdown's";

    EXPECT_EQ(CountOf(calls, "Shutdown"), 1u);
    EXPECT_EQ(CountOf(calls, "Frame"), 0u);
    EXPECT_TRUE(capture.Contains("APP -- The application failed to initialize it's devices, code: 3"));
    // The account listener never outlives the online services that Shutdown
    // takes down.
    const auto destroyed = std::find(calls.begin(), calls.end(), "DestroyListener");
    // std::find returns end() for a missing name. A listener that was not destroyed would then
    // fail the comparison below, and the count above has already shown that Shutdown is in the
    // log.
    const auto shutdown = std::find(calls.begin(), calls.end(), "Shutdown");
    EXPECT_LT(destroyed, shutdown);
}

TEST(AppMainTest, ARestartRunsANewDeviceCycleWithoutASecondInit)
{
    Calls calls;
    RecordingApp app(calls);
    // One restart makes two device cycles of two frames each, since framesLeft and framesPerCycle
    // both start at 2.
    app.restartsLeft = 1;
    app.shutdownCode = 7;
    RecordingEnvironment env(calls);

    EXPECT_EQ(RunMain(app, env), 7) << "the code Shutdown returns leaves the process";

    EXPECT_EQ(CountOf(calls, "Init"), 1u);
    EXPECT_EQ(CountOf(calls, "Login"), 1u);
    EXPECT_EQ(CountOf(calls, "CreateListener"), 1u);
    EXPECT_EQ(CountOf(calls, "InitDevices"), 2u);
    EXPECT_EQ(CountOf(calls, "ShutdownDevices"), 2u);
    EXPECT_EQ(CountOf(calls, "Shutdown"), 1u);
    const Calls expectedStart = {"SetupOptions", "SetupFile",       "SetupTime",  "SetupInput",  "QueueOn",
                                 "Init",         "CreateListener",  "Login",      "InitDevices", "Frame",
                                 "Frame",        "ShutdownDevices", "InitDevices"};
    // These 13 calls run up to the second InitDevices, which directly follows ShutdownDevices: a
    // restart repeats neither Init nor Login. The two frames of the second cycle lie between this
    // range and the one compared below.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + expectedStart.size()), expectedStart);
    const Calls expectedEnd = {"ShutdownDevices", "DestroyListener", "Shutdown",     "QueueOff",
                               "ShutdownInput",   "ShutdownTime",    "ShutdownFile", "ShutdownOptions"};
    EXPECT_EQ(Calls(calls.end() - expectedEnd.size(), calls.end()), expectedEnd);
}

TEST(AppMainTest, AnInactiveWindowYieldsInsteadOfPolling)
{
    Calls calls;
    RecordingApp app(calls);
    // Three frames in one cycle, so an inactive window has to yield three times, once per frame.
    app.framesLeft = 3;
    RecordingEnvironment env(calls);
    env.active = false;

    RunMain(app, env);

    EXPECT_EQ(env.polls, 0);
    EXPECT_EQ(env.yields, 3);
}

TEST(AppMainTest, QuitSevenFromTheFrontEndLeavesTheProcessWithSeven)
{
    const TempRegistryFile registry; // the frame reads the registry: not the user's
    Calls calls;
    RecordingEnvironment env(calls);
    // The real application runs here, so the log holds the calls of the environment and none of
    // the application's.
    TellanApp app(TellanApp::Steps::None);
    FrontEndLog log;
    app.SetFrontEndMaker([&] {
        auto frontEnd = std::make_unique<RecordingFrontEnd>(log);
        // Quit is called from inside the third update. The count checked after the run is still 3,
        // so no further update follows the request.
        frontEnd->onUpdate = [&app, &log] {
            if (log.updates == 3) app.Quit(7);
        };
        return frontEnd;
    });
    // The environment double merely logs its set-ups, so the test sets up the window itself and
    // shuts it down at the end.
    Plat::Window::Setup(nullptr, "{test}");

    EXPECT_EQ(RunMain(app, env), 7);

    EXPECT_EQ(log.updates, 3);
    EXPECT_EQ(log.ends, std::vector<int32_t>{FEER_Quit});
    EXPECT_EQ(CountOf(calls, "DestroyListener"), 1u);
    Plat::Window::Shutdown();
}

TEST(AppMainTest, ThePrecisionIsResetOnlyWhenSomethingChangedIt)
{
    // Starts from a known precision, because the state left by earlier tests is not known here.
    Win::SetFpPrecision(Win::FpPrecision::Single);
    {
        db::CaptureSink capture;
        EXPECT_FALSE(ResetFloatingPointForFrame());
        EXPECT_EQ(capture.Count("APP -- Resetting fp control word."), 0u);
    }
    // A driver switched to double precision during the previous frame.
    Win::SetFpPrecision(Win::FpPrecision::Double);
    {
        db::CaptureSink capture;
        // The first call finds double precision and restores single; the second finds nothing to
        // do. Two calls therefore give exactly one trace line.
        EXPECT_TRUE(ResetFloatingPointForFrame());
        EXPECT_FALSE(ResetFloatingPointForFrame());
        EXPECT_EQ(capture.Count("APP -- Resetting fp control word."), 1u);
    }
    EXPECT_EQ(Win::GetFpPrecision(), Win::FpPrecision::Single);
    // The precision belongs to the thread, not to this test, so single precision must not stay
    // behind for the tests that follow.
    Win::SetFpPrecision(Win::FpPrecision::Extended);
}

} // namespace
