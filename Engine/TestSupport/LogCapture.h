#pragma once
// Log capture for tests. The capture itself is the debug library's
// db::CaptureSink: while one lives it records every trace, warning and fatal
// line (they still reach stderr and the log file), and it answers exact
// look-ups (Contains, Count). The look-ups by prefix that tests need for
// lines ending in a variable part (a path, an error text) are here.
#include "Engine/Debug/Debug.h"

#include <string>
#include <vector>

// The recorded lines that start with `prefix`, in order.
std::vector<std::string> LinesStarting(const db::CaptureSink& sink, const std::string& prefix);
bool HasLineStarting(const db::CaptureSink& sink, const std::string& prefix);
