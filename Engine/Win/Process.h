#pragma once
// Processes: start a program with an argument vector (never through a
// shell, so no text passed in can change what runs), and query processes.
#include <cstdint>
#include <string>
#include <vector>

namespace Win {

// Starts program (a path; no PATH search) with the given arguments (argv[1]
// onwards) in workingFolder ("" = this process's). The child is not waited
// for. Returns 0 when it started, else the system's error number
// (ErrorText gives its text).
int SpawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingFolder);
std::string ErrorText(int errorNumber);

// Replaces this process with program (searched on PATH) and its arguments.
// Returns only on failure, with the reason in error.
void ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments, std::string& error);

uint32_t GetCurrentProcessId();
// True while the process exists (a zombie counts as ended).
bool IsProcessRunning(uint32_t pid);

} // namespace Win
