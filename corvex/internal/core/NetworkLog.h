#pragma once
// NetworkLog: the online client's log. Each line is stamped with the local
// time, "%02d:%02d:%02d.%02f   %s" (hour, minute, second, the milliseconds
// over 10.0 as a double, the message), so 14:03:07 and 123 ms print as
// "14:03:07.12.300000   " followed by the message. A line goes to the
// debug library's trace (the debugger output: the log file and any test
// capture, not the stderr echo) and to standard output, flushed at once, so
// the console shows it once and in order.
//
// Lines begin with the class and operation that write them, as in
// "NetworkManager::Create - creating network manager". Format texts follow
// the Windows runtime's printf rules (Engine/Win/Format.h: %ws for UTF-16,
// %I64d for 64-bit). The message and the line are each cut at 4095 bytes.
//
// Any thread may log.
#include <string>

void NetworkLog(const char* format, ...);

// The line NetworkLog writes for `message` at the given local time, cut at
// 4095 bytes.
std::string FormatNetworkLogLine(int hour, int minute, int second, int milliseconds, const char* message);
