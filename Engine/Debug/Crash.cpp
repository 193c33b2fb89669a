/*
 * Turns a fatal signal or an escaping exception in a guarded call into a false return and a crash
 * record. The signal handler only notes the signal and jumps back to the guard; the reporting
 * happens afterwards in ordinary code, first the callbacks, then the library's own entry. Both
 * append to the same file, so that call order is the order in the record. The remaining functions
 * keep the data for that entry in the shared state, under its lock.
 */
#include "Engine/Debug/Debug.h"

#include "Engine/Debug/DebugState.h"

#include <execinfo.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

using db::detail::GetState;
using db::detail::State;

namespace {

// CallFunctionSafe saves the former handlers by position in this array, so installing and
// restoring must walk it in the same order.
constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof(kGuardedSignals) / sizeof(kGuardedSignals[0]);

// The innermost active guard of this thread; guards nest.
struct Guard {
    sigjmp_buf jump;
    // The guard that was active before this one, put back when this one ends; null for the
    // outermost.
    Guard* outer;
};
thread_local Guard* t_guard = nullptr;
// Written in the handler and read after the jump, hence the type the language allows for that.
volatile sig_atomic_t t_lastSignal = 0;

// Leaves by jumping, since returning from a handler after a real memory fault would run the
// faulting instruction again.
void OnFatalSignal(int signal)
{
    t_lastSignal = signal;
    if (t_guard) siglongjmp(t_guard->jump, 1);
    // No guard on this thread: fall back to the default action.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

} // namespace

namespace db::detail {

void RunCrashCallbacks()
{
    std::vector<std::pair<int, dbCrashCallback>> callbacks;
    {
        State& st = GetState();
        std::lock_guard guard(st.lock);
        // The callbacks are called from a copy, so one of them may add or remove entries without
        // upsetting the loop.
        callbacks = st.crashCallbacks;
    }
    for (const auto& entry : callbacks) entry.second();
}

// Appends one entry, and writes nothing if the file cannot be opened. The lock is held throughout,
// which keeps entries from two threads apart.
void WriteCrashRecord(const char* title, const std::string& reason)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    FILE* f = std::fopen(st.crashRecordPath.c_str(), "a");
    if (!f) return;
    std::fprintf(f, "=== %s ===\n", title);
    std::fprintf(f, "reason: %s\n", reason.c_str());
    std::fprintf(f, "version: %s\n", st.version.c_str());
    std::fprintf(f, "locale: %s\n", st.locale.c_str());
    for (const CrashFile& file : st.crashFiles)
        std::fprintf(f, "attachment: %s%s\n", file.path.c_str(), file.required ? " (required)" : "");
    void* frames[64];
    const int count = backtrace(frames, 64);
    // backtrace_symbols_fd writes straight to the descriptor. Without this flush the stack would
    // land ahead of the lines still in the stdio buffer.
    std::fflush(f);
    backtrace_symbols_fd(frames, count, fileno(f));
    std::fprintf(f, "\n");
    std::fclose(f);
}

} // namespace db::detail

namespace dbCrash {

// Guards form a chain through t_guard, so a guarded function may itself call this; a signal then
// goes to the innermost guard. The former handlers are saved on entry and put back before any
// reporting.
bool CallFunctionSafe(void (*function)(void*), void* argument)
{
    Guard guard;
    guard.outer = t_guard;

    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // Keeps the signal unblocked while its handler runs, as the handler leaves by a jump instead
    // of returning.
    action.sa_flags = SA_NODEFER;
    struct sigaction previous[kSignalCount];
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kGuardedSignals[i], &action, &previous[i]);

    bool ok = true;
    std::string reason;
    // Everything the jump target needs lives outside the guarded frame.
    if (sigsetjmp(guard.jump, 1) == 0) {
        // Published after sigsetjmp has filled the buffer; set earlier, a signal could jump
        // through an unfilled one.
        t_guard = &guard;
        try {
            function(argument);
        } catch (const std::exception& e) {
            ok = false;
            reason = std::string("exception: ") + e.what();
        } catch (...) {
            ok = false;
            reason = "unknown exception";
        }
    } else {
        // Reached by the jump from OnFatalSignal, which stored the signal number beforehand.
        ok = false;
        reason = std::string("fatal signal ") + SignalName(t_lastSignal);
    }
    // Undone before the report, so a fault in a callback goes to the outer guard or the former
    // handlers and not back into this call.
    t_guard = guard.outer;
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kGuardedSignals[i], &previous[i], nullptr);

    if (!ok) {
        dbTracefAux("CRASH -- %s", reason.c_str());
        db::detail::RunCrashCallbacks();
        db::detail::WriteCrashRecord("Crash", reason);
    }
    return ok;
}

void ForceExceptionHandling()
{
    // The guard installs its handlers for each guarded call; nothing more to
    // force on this platform.
}

} // namespace dbCrash

void dbCrashSetSender(MiniDmpSender* sender)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    st.sender = sender;
}

MiniDmpSender* dbCrashGetSender()
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    return st.sender;
}

void dbCrashSetVersion(const char* version)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    st.version = version ? version : "";
}

void dbCrashSetLocale(const char* locale)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    st.locale = locale ? locale : "";
}

int32_t dbCrashAddCrashFile(const char* path, bool required)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    // Ids count up from 0 and are not reused. Adding one path twice gives two entries, each
    // removed by its own id.
    const int32_t id = st.nextCrashFileId++;
    st.crashFiles.push_back({id, path ? path : "", required});
    return id;
}

void dbCrashRemoveCrashFile(int32_t id)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    std::erase_if(st.crashFiles, [id](const db::detail::CrashFile& f) { return f.id == id; });
}

void dbCrashCallbackAdd(dbCrashCallback callback, int order)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    if (!callback) return;
    // A callback already present keeps its first entry and order value.
    for (const auto& entry : st.crashCallbacks)
        if (entry.second == callback) return;
    st.crashCallbacks.emplace_back(order, callback);
}

void dbCrashCallbackRmv(dbCrashCallback callback)
{
    State& st = GetState();
    std::lock_guard guard(st.lock);
    std::erase_if(st.crashCallbacks, [callback](const auto& entry) { return entry.second == callback; });
}

void dbCrashRunBugReport(const char* title, const char* text, bool includeFiles)
{
    (void)includeFiles; // attachments are always listed in the record
    // Goes directly to the record without running the crash callbacks, so a bug report carries no
    // sender block.
    db::detail::WriteCrashRecord(title ? title : "Bug report", text ? text : "");
}
