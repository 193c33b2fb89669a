/*
 * Sends each trace, warning and fatal line through Emit, which passes it to stderr, the log file,
 * the capture sinks and the handlers. The public functions format their text first and hand over a
 * finished string. Settings and registrations live in one shared State, and the functions that
 * touch it take its lock. A fatal report takes two calls, dbLineAux to store the position and
 * dbFatalfAux to use it; the dbFatalf macro makes both.
 */
#include "Engine/Debug/Debug.h"

#include "Engine/Debug/DebugState.h"
#include "Engine/Win/Format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

namespace db::detail {

State& GetState()
{
    // Built on the first call, so code that logs during static initialization already finds it
    // ready.
    static State state;
    return state;
}

} // namespace db::detail

using db::detail::GetState;
using db::detail::State;

namespace {

// The lock stays held until the handlers have returned, which keeps lines from different threads
// whole and in order. It is recursive, so a handler may log from the same thread.
void Emit(db::Level level, uint32_t code, const std::string& text, bool echo = true)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    std::string decorated;
    // Only stderr and the log file see the code prefix: code 0x415254 with text "x" is written as
    // "[ART] x", while sinks and handlers receive plain "x".
    if (level == db::Level::Warning)
        decorated = "[" + dbDecode4Letters(code) + "] " + text;
    else
        decorated = text;
    if (echo && st.stderrEcho) std::fprintf(stderr, "%s\n", decorated.c_str());
    if (st.logFile) {
        std::fprintf(st.logFile, "%s\n", decorated.c_str());
        // Flushed per line, so the log is complete up to the last line even if the process then
        // aborts.
        std::fflush(st.logFile);
    }
    for (db::CaptureSink* sink : st.captures) sink->Add({level, code, text});

    const char* lines[1] = {text.c_str()};
    // Copies: a handler may remove itself while it runs.
    if (level == db::Level::Warning) {
        const auto handlers = st.warningHandlers;
        for (const auto& [c, h] : handlers)
            if (c == code) h(lines, 1);
    } else {
        // Fatal lines come this way too; there is no separate list of handlers for them.
        const auto handlers = st.traceHandlers;
        for (dbMessageHandler h : handlers) h(lines, 1);
    }
}

// Accepts both separators, so "a/b\c.cpp" gives "c.cpp". A path without one is returned whole.
const char* BaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

} // namespace

void dbTracefAux(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Win::VFormat(format, args);
    va_end(args);
    Emit(db::Level::Trace, 0, text);
}

void dbTraceNoEcho(const char* text)
{
    Emit(db::Level::Trace, 0, text ? text : "", false);
}

void dbWarningfAux(uint32_t code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Win::VFormat(format, args);
    va_end(args);
    Emit(db::Level::Warning, code, text);
}

// Remembers the position for the dbFatalfAux call that follows. One slot serves the whole process.
void dbLineAux(const char* file, int line)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    st.fatalFile = file ? BaseName(file) : "";
    st.fatalLine = line;
}

// Reports in a fixed order: the line itself, the crash callbacks, then either the exception or the
// record and abort. Callbacks therefore run in both modes.
void dbFatalfAux(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Win::VFormat(format, args);
    va_end(args);

    State& st = GetState();
    std::string file;
    int line = 0;
    bool throws = false;
    {
        // Copied out so the lock is free again before the callbacks run and before the throw or
        // abort.
        std::lock_guard guard(st.lock);
        file = st.fatalFile;
        line = st.fatalLine;
        throws = st.fatalThrows;
    }
    const std::string report = file + "(" + std::to_string(line) + "): " + text;
    Emit(db::Level::Fatal, 0, report);
    db::detail::RunCrashCallbacks();
    // Thrown before WriteCrashRecord, so in this mode the library adds no entry of its own. The
    // exception carries the bare text, with file and line as separate fields.
    if (throws) throw db::FatalError(text, file, line);
    db::detail::WriteCrashRecord("Fatal error", report);
    std::abort();
}

void dbEnableQueuedMessages(bool enable)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    st.queued = enable;
}

bool dbQueuedMessagesEnabled()
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    return st.queued;
}

void dbTraceHandlerAdd(dbMessageHandler handler)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    if (handler && std::find(st.traceHandlers.begin(), st.traceHandlers.end(), handler) == st.traceHandlers.end())
        st.traceHandlers.push_back(handler);
}

void dbTraceHandlerRmv(dbMessageHandler handler)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    std::erase(st.traceHandlers, handler);
}

void dbWarningHandlerAdd(uint32_t code, dbMessageHandler handler)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    // Code and handler together form the key, so one handler can serve several codes and is
    // removed from them one at a time.
    const auto entry = std::make_pair(code, handler);
    if (handler && std::find(st.warningHandlers.begin(), st.warningHandlers.end(), entry) == st.warningHandlers.end())
        st.warningHandlers.push_back(entry);
}

void dbWarningHandlerRmv(uint32_t code, dbMessageHandler handler)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    std::erase(st.warningHandlers, std::make_pair(code, handler));
}

std::string dbDecode4Letters(uint32_t code)
{
    std::string text;
    // Walks from the top byte down and skips zero bytes, which undoes DB_CODE for short codes:
    // 0x00415254 gives "ART", with nothing for the empty top byte.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        if (c) text.push_back(c);
    }
    return text;
}

namespace db {

void SetFatalThrows(bool throws)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    st.fatalThrows = throws;
}

bool GetFatalThrows()
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    return st.fatalThrows;
}

bool OpenLogFile(const std::string& path)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    // Opened before the old file is closed, so a failure leaves the current log in use. Mode "w"
    // empties an existing file.
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    if (st.logFile) std::fclose(st.logFile);
    st.logFile = f;
    return true;
}

void CloseLogFile()
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    if (st.logFile) std::fclose(st.logFile);
    // Emit tests this pointer, so it must not keep pointing at a closed file.
    st.logFile = nullptr;
}

void SetStderrEcho(bool echo)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    st.stderrEcho = echo;
}

void SetCrashRecordPath(const std::string& path)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    st.crashRecordPath = path;
}

std::string GetCrashRecordPath()
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    return st.crashRecordPath;
}

struct CaptureSink::Impl {
    // Separate from the state's lock, so reading a sink does not hold up logging. Emit takes the
    // state's lock first and this one second.
    mutable std::mutex lock;
    std::vector<CapturedLine> lines;
};

CaptureSink::CaptureSink() : m_impl(std::make_unique<Impl>())
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    st.captures.push_back(this);
}

CaptureSink::~CaptureSink()
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    // Emit holds the same lock while it feeds the sinks, so once this has run no line can still be
    // on its way into m_impl, which is destroyed next.
    std::erase(st.captures, this);
}

void CaptureSink::Add(CapturedLine line)
{
    std::lock_guard guard(m_impl->lock);
    m_impl->lines.push_back(std::move(line));
}

std::vector<CapturedLine> CaptureSink::Lines() const
{
    std::lock_guard guard(m_impl->lock);
    // Hands out a copy, which stays valid while further lines arrive.
    return m_impl->lines;
}

std::vector<std::string> CaptureSink::Texts() const
{
    std::lock_guard guard(m_impl->lock);
    std::vector<std::string> texts;
    for (const auto& l : m_impl->lines) texts.push_back(l.text);
    return texts;
}

bool CaptureSink::Contains(const std::string& text) const
{
    // Takes no lock here: Count does, and this mutex cannot be locked twice by one thread.
    return Count(text) > 0;
}

size_t CaptureSink::Count(const std::string& text) const
{
    std::lock_guard guard(m_impl->lock);
    return static_cast<size_t>(std::count_if(m_impl->lines.begin(), m_impl->lines.end(),
                                             [&](const CapturedLine& l) { return l.text == text; }));
}

void CaptureSink::Clear()
{
    std::lock_guard guard(m_impl->lock);
    m_impl->lines.clear();
}

} // namespace db
