#pragma once
// What the measuring tools share: starting the game in a folder of its own
// with its terminal output on a pipe, fresh copies of the sample data, and
// medians. Header only: each tool is one program.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace gamerun {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// A started process and the read end of its terminal output.
struct Spawned {
    pid_t pid = -1;
    int output = -1;
    Clock::time_point start;
};

// Starts `arguments` (the program first) in `folder`, with XDG_CONFIG_HOME
// inside it so no user settings are read or written. pid -1 (and no pipe
// left open) when it could not be started.
inline Spawned Spawn(const std::vector<std::string>& arguments, const stdfs::path& folder)
{
    Spawned spawned;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return spawned;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string config = (folder / "config").string();

    spawned.start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        if (::chdir(folder.c_str()) != 0) ::_exit(99);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::execv(argv[0], argv.data());
        ::_exit(98);
    }
    ::close(pipeEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return spawned;
    }
    spawned.pid = pid;
    spawned.output = pipeEnds[0];
    return spawned;
}

// A fresh copy of `data` in a new temporary folder named after `prefix`;
// empty (with the reason printed) when it could not be made.
inline stdfs::path CopyToFreshFolder(const stdfs::path& data, const char* prefix)
{
    std::string pattern = (stdfs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return {};
    }
    const stdfs::path folder = pattern;
    std::error_code error;
    stdfs::copy(data, folder, stdfs::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "cannot copy %s: %s\n", data.c_str(), error.message().c_str());
        stdfs::remove_all(folder, error);
        return {};
    }
    return folder;
}

} // namespace gamerun
