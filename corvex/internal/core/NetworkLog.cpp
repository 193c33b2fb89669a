#include "corvex/internal/core/NetworkLog.h"

#include <cstdarg>
#include <cstdio>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/Win/Format.h"

namespace {
constexpr size_t kLogBufferSize = 4096;
} // namespace

std::string FormatNetworkLogLine(int hour, int minute, int second, int milliseconds, const char* message)
{
    char line[kLogBufferSize];
    Win::SNPrintf(line, sizeof line, "%02d:%02d:%02d.%02f   %s", hour, minute, second, milliseconds / 10.0,
                  message ? message : "");
    return line;
}

void NetworkLog(const char* format, ...)
{
    char message[kLogBufferSize];
    va_list args;
    va_start(args, format);
    Win::VSNPrintf(message, sizeof message, format ? format : "", args);
    va_end(args);

    Plat::DateTime now;
    Plat::Time::TimeNow(now);
    const std::string line = FormatNetworkLogLine(now.hour, now.minute, now.second, now.milliseconds, message);
    // The line reaches the console once, through standard output; the trace
    // carries it to the log file without a second copy on stderr. Flushed at
    // once so that, with standard output going to a file, the lines are not
    // held back and written out of order when the program ends.
    dbTraceNoEcho(line.c_str());
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
