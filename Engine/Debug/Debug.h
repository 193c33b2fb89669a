#pragma once
// The debug library: trace lines, coded warnings, fatal reports and the
// crash guard.
//
// Every line goes through one process-wide sink: stderr, the log file when
// one is open (db::OpenLogFile), the registered handlers, and any capture
// sink a test installed. Lines keep the caller's text exactly, prefix
// included ("APP -- ...").
//
// A fatal report never returns: it writes "file(line): text", runs the crash
// callbacks and then either aborts the process or, when db::SetFatalThrows
// is on (the test programs switch it on), throws db::FatalError so that a
// fatal path can be tested.
//
// Format texts follow the Windows runtime's printf rules (Engine/Win/Format.h):
// %ws takes a UTF-16 string, %I64u a 64-bit integer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class MiniDmpSender; // the crash reporter's sender; kept, never owned

// Packs up to four characters first-in-most-significant byte:
// DB_CODE("ART") == 0x415254.
constexpr uint32_t DB_CODE(const char* text)
{
    uint32_t code = 0;
    for (int i = 0; i < 4 && text[i]; ++i) code = (code << 8) | static_cast<unsigned char>(text[i]);
    return code;
}

void dbTracefAux(const char* format, ...);
void dbWarningfAux(uint32_t code, const char* format, ...);
void dbLineAux(const char* file, int line);
[[noreturn]] void dbFatalfAux(const char* format, ...);

#define dbTracef dbTracefAux
#define dbWarningf dbWarningfAux
#define dbFatalf(...) (dbLineAux(__FILE__, __LINE__), dbFatalfAux(__VA_ARGS__))

// A trace line that is not echoed to stderr: for a caller that writes the
// same line to the console itself, so a console or a captured output shows
// it once. The log file, the handlers and the capture sinks still get it.
void dbTraceNoEcho(const char* text);

// Queued-message mode is recorded; lines are written at once either way
// (the sink is thread-safe), so nothing is lost when a process dies.
void dbEnableQueuedMessages(bool enable);
bool dbQueuedMessagesEnabled();

// Handlers receive each line as an array of lines (one entry here).
using dbMessageHandler = void (*)(const char* const* lines, size_t count);
void dbTraceHandlerAdd(dbMessageHandler handler);
void dbTraceHandlerRmv(dbMessageHandler handler);
void dbWarningHandlerAdd(uint32_t code, dbMessageHandler handler);
void dbWarningHandlerRmv(uint32_t code, dbMessageHandler handler);

// The characters of a packed code ("ZARV", "AI").
std::string dbDecode4Letters(uint32_t code);

// Crash reporting.
void dbCrashSetSender(MiniDmpSender* sender);
MiniDmpSender* dbCrashGetSender();
void dbCrashSetVersion(const char* version);
void dbCrashSetLocale(const char* locale);
// Attaches a file to crash reports; returns its id (never -1).
int32_t dbCrashAddCrashFile(const char* path, bool required);
void dbCrashRemoveCrashFile(int32_t id);
using dbCrashCallback = void (*)();
void dbCrashCallbackAdd(dbCrashCallback callback, int order);
void dbCrashCallbackRmv(dbCrashCallback callback);
// Writes a report without crashing (a sync error, say).
void dbCrashRunBugReport(const char* title, const char* text, bool includeFiles);

namespace dbCrash {
// Runs function(argument) under the crash guard: a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) or an exception leaving the function is
// caught, a crash record is written, and false is returned.
bool CallFunctionSafe(void (*function)(void*), void* argument);
void ForceExceptionHandling();
} // namespace dbCrash

namespace db {

class FatalError : public std::runtime_error {
public:
    FatalError(const std::string& message, std::string file, int line)
        : std::runtime_error(message), m_file(std::move(file)), m_line(line)
    {}
    const std::string& File() const { return m_file; }
    int Line() const { return m_line; }

private:
    std::string m_file;
    int m_line;
};

void SetFatalThrows(bool throws);
bool GetFatalThrows();

// Mirrors every line into a file as well (the program's log). Replaces the
// previous file; false when it cannot be opened.
bool OpenLogFile(const std::string& path);
void CloseLogFile();
// stderr echo is on by default.
void SetStderrEcho(bool echo);

// Where crash records and bug reports are written ("crash.txt" by default;
// the application points it into its log folder).
void SetCrashRecordPath(const std::string& path);
std::string GetCrashRecordPath();

enum class Level { Trace, Warning, Fatal };

struct CapturedLine {
    Level level;
    uint32_t code; // warnings only
    std::string text;
};

// Records every line written while it lives (tests read it).
class CaptureSink {
public:
    CaptureSink();
    ~CaptureSink();
    CaptureSink(const CaptureSink&) = delete;
    CaptureSink& operator=(const CaptureSink&) = delete;

    std::vector<CapturedLine> Lines() const;
    std::vector<std::string> Texts() const;
    bool Contains(const std::string& text) const; // exact line
    size_t Count(const std::string& text) const;  // exact line
    void Clear();

    void Add(CapturedLine line); // called by the sink

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace db
