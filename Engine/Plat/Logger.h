#pragma once
// The program's log file and the debug output window. Main thread only.
//
// The log file mirrors every trace, warning and fatal line of the debug
// library (db::OpenLogFile). The debug output window is a record here: a
// placement the application saves and restores.
#include <cstdint>
#include <string>

namespace Plat::Logger {

// Opens the log file `name`, emptying it; an empty or null name gives
// "gravetide.log" in the working folder. With `create` false no file is
// opened (lines still reach stderr) and the call succeeds. False when the
// file cannot be opened, with the line "PLAT -- Cannot create the log file
// '<name>': <the system's reason>".
bool LogFileCreate(const char* name, bool create);
// Flushes standard output (so no buffered line lands after the closing
// line), writes "PLAT -- Log closed, exit code %d" and closes the file. Nothing
// happens when no file is open.
void LogFileClose(int32_t exitCode);
// The open log file's path; "" when none is open.
const std::string& LogFilePath();

// Placement -1 means "wherever the system likes" (the size of 480 x 320 is
// then used). Always succeeds.
bool DebugWindowCreate(int32_t x, int32_t y, int32_t width, int32_t height);
// False (outputs untouched) when no debug window is open.
bool DebugWindowGetPos(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
void DebugWindowClose();
bool DebugWindowIsOpen();
// Test hook: the user moved the window.
void DebugWindowMove(int32_t x, int32_t y, int32_t width, int32_t height);

} // namespace Plat::Logger
