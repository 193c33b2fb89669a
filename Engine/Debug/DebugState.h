/*
 * Gathers the settings, registrations and crash data behind one lock, reached through GetState.
 * Whoever reads or changes a field holds that lock meanwhile.
 */
#pragma once
// Internal: the debug library's process-wide state, shared by its sources.
#include "Engine/Debug/Debug.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace db::detail {

struct CrashFile {
    int32_t id;
    std::string path;
    bool required;
};

struct State {
    // Recursive because Emit calls handlers while holding it, and a handler may call back into the
    // library.
    std::recursive_mutex lock;
    bool fatalThrows = false;
    bool stderrEcho = true;
    bool queued = false;
    FILE* logFile = nullptr;
    std::vector<dbMessageHandler> traceHandlers;
    std::vector<std::pair<uint32_t, dbMessageHandler>> warningHandlers;
    // Not owned; a sink adds itself when built and removes itself when destroyed.
    std::vector<CaptureSink*> captures;
    std::vector<std::pair<int, dbCrashCallback>> crashCallbacks;
    std::vector<CrashFile> crashFiles;
    int32_t nextCrashFileId = 0;
    MiniDmpSender* sender = nullptr;
    std::string version;
    std::string locale;
    std::string crashRecordPath = "crash.txt";
    // Set by dbLineAux, read by dbFatalfAux.
    std::string fatalFile;
    int fatalLine = 0;
};

State& GetState();
void RunCrashCallbacks();
void WriteCrashRecord(const char* title, const std::string& reason);

} // namespace db::detail
