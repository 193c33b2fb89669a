/*
 * Starts programs, replaces the current one and asks whether a process is alive, through POSIX
 * calls. Both starters build a null-terminated argv whose first entry is the program itself.
 * SpawnProcess returns an error number for ErrorText to translate, whereas ReplaceProcess fills in
 * the text directly.
 */
#include "Engine/Win/Process.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

extern char** environ;

namespace Win {

int SpawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingFolder)
{
    // The pointers borrow from program and arguments, which must stay unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());

    pid_t child = 0;
    // posix_spawn returns its error number and does not report through errno.
    const int rc = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child runs on its own; it is not waited for, so it stays a zombie
    // after it ends until this process ends.
    return rc;
}

std::string ErrorText(int errorNumber)
{
    return std::strerror(errorNumber);
}

void ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments, std::string& error)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    error = std::strerror(errno);
}

uint32_t GetCurrentProcessId()
{
    return static_cast<uint32_t>(::getpid());
}

bool IsProcessRunning(uint32_t pid)
{
    if (pid == 0) return false;
    // Signal 0 only tests for existence; EPERM means the process exists but may not be signalled.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true; // exists, state unknown
    // The name in parentheses may itself hold ')', so the last one counts: in "42 (a) b) Z 1" the
    // state is two characters after it.
    const auto close = text.rfind(')');
    return !(close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

} // namespace Win
