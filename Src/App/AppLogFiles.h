#pragma once
// The developer's log files: in developer mode the debug library's coded
// warnings, its trace lines and the Flash-UI kit's debug messages go to
// fifteen text files by category ("log:ArtMessages.txt" ...). In every mode
// the mission-script (ZARV) and AI warnings are echoed to the developer
// console. This is the "App Warnings" step of the global start-up list.
//
// A file is opened on its first line, with its header line first; a log
// that gets no line leaves no file. Handlers may be called from any thread
// that writes a trace line; writing is serialised by the set.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class LogFile;

class LogSet {
public:
    enum Log : int32_t {
        Log_Design,
        Log_Art,
        Log_UI,
        Log_MotionAnimHookup,
        Log_AnimState,
        Log_Precache,
        Log_Sound,
        Log_Zarv,
        Log_AI,
        Log_FxUsage,
        Log_RenderModelUsage,
        Log_SharedShaderUsage,
        Log_Warnings,
        Log_Taskbar,
        Log_Scaleform,
        Log_Count
    };

    struct LogDesc {
        const char* name;   // file "<name>.txt" under "log:"
        const char* header; // first line of the file, ends with a line feed
    };
    static const LogDesc kLogs[Log_Count];

    struct CodeRoute {
        uint32_t code;
        Log log;
    };
    static constexpr size_t kCodeCount = 20;
    // The warning codes in registration order with the log each feeds.
    static const CodeRoute kCodeRoutes[kCodeCount];

    // The load half of "App Warnings": makes the set (replacing one that
    // exists) and hooks it up; developer mode as the application says.
    // Always succeeds.
    static bool Create();
    static bool Create(bool devMode);
    // The unload half: unhooks everything that Create hooked and deletes the
    // set, closing its files. Nothing when there is none.
    static void Destroy();
    // The set between Create and Destroy, else null.
    static LogSet* Instance();

    ~LogSet();
    LogSet(const LogSet&) = delete;
    LogSet& operator=(const LogSet&) = delete;

    bool IsDevMode() const { return m_devMode; }
    // The log a warning code feeds; Log_Count for a code of none.
    static Log LogForCode(uint32_t code);

    // Writes lines to a log, opening it first (with its header) when needed.
    void Write(Log log, const char* const* lines, size_t count);

    // The debug library's handlers.
    static void EchoToConsole(const char* const* lines, size_t count, uint32_t code);
    // The Flash-UI kit's debug message handler.
    static void OnScaleformMessage(int type, const char* format, va_list args);

private:
    explicit LogSet(bool devMode);
    void Hook();
    void Unhook();

    bool m_devMode = false;
    std::unique_ptr<LogFile> m_files[Log_Count];
    // Serialises writers, and keeps a trace line written while a file opens
    // (a failed open traces) from writing into the set again.
    std::recursive_mutex m_lock;
    bool m_writing = false;
};
