/*
 * Opens and closes the program's log through the debug library and keeps a placement record for
 * the debug output window. Both parts share one LoggerState, in which a non-empty logPath means
 * that a log is open. LogFileCreate sets that path and LogFileClose tests and clears it, so a
 * second close does nothing.
 */
#include "Engine/Plat/Logger.h"

#include "Engine/Debug/Debug.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Plat::Logger {
namespace {

constexpr const char* kDefaultLogName = "gravetide.log";
constexpr int32_t kDefaultDebugWidth = 480;
constexpr int32_t kDefaultDebugHeight = 320;

struct LoggerState {
    std::string logPath;
    bool debugWindowOpen = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

LoggerState& State()
{
    static LoggerState state;
    return state;
}

} // namespace

bool LogFileCreate(const char* name, bool create)
{
    if (!create) return true;
    const std::string path = (name && *name) ? name : kDefaultLogName;
    // Cleared first so that a value left by an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    if (!db::OpenLogFile(path)) {
        // The system's reason: a folder that may not be written, a missing
        // folder, a full disk.
        const int error = errno;
        dbTracef("PLAT -- Cannot create the log file '%s': %s", path.c_str(),
                 error != 0 ? std::strerror(error) : "no reason given");
        return false;
    }
    // Stored only after the open succeeded, so LogFilePath never names a file that could not be
    // opened.
    State().logPath = path;
    return true;
}

void LogFileClose(int32_t exitCode)
{
    LoggerState& state = State();
    if (state.logPath.empty()) return;
    // Lines printed on standard output and still buffered come out ahead of
    // the closing line, not after it when the program ends.
    std::fflush(stdout);
    // Has to come before CloseLogFile, or the closing line would miss the file.
    dbTracef("PLAT -- Log closed, exit code %d", exitCode);
    db::CloseLogFile();
    state.logPath.clear();
}

const std::string& LogFilePath()
{
    return State().logPath;
}

bool DebugWindowCreate(int32_t x, int32_t y, int32_t width, int32_t height)
{
    LoggerState& state = State();
    state.debugWindowOpen = true;
    // Each value is replaced on its own: (-1, 20, 0, 200) is stored as (0, 20, 480, 200).
    state.x = x < 0 ? 0 : x;
    state.y = y < 0 ? 0 : y;
    state.width = width <= 0 ? kDefaultDebugWidth : width;
    state.height = height <= 0 ? kDefaultDebugHeight : height;
    return true;
}

bool DebugWindowGetPos(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    const LoggerState& state = State();
    if (!state.debugWindowOpen) return false;
    if (x) *x = state.x;
    if (y) *y = state.y;
    if (width) *width = state.width;
    if (height) *height = state.height;
    return true;
}

void DebugWindowClose()
{
    State().debugWindowOpen = false;
}

bool DebugWindowIsOpen()
{
    return State().debugWindowOpen;
}

void DebugWindowMove(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Values are stored as given, without the clamping of DebugWindowCreate.
    LoggerState& state = State();
    state.x = x;
    state.y = y;
    state.width = width;
    state.height = height;
}

} // namespace Plat::Logger
