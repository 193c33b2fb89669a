// dlltie <pid> <program> [arguments...]
//
// Waits until process <pid> has ended (0: does not wait), then replaces
// itself with <program> and its arguments. The game starts it to run a
// program that must not run beside the game, such as the graphics
// configuration tool or a patch installer. No shell is involved: each
// argument reaches the program as it was given.
#include "Engine/Win/Process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: dlltie <pid> <program> [arguments...]\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long pid = std::strtoul(argv[1], &end, 10);
    if (!end || *end || pid > 0xFFFFFFFFul) {
        std::fprintf(stderr, "dlltie: bad process id '%s'\n", argv[1]);
        return 2;
    }
    // Poll: the game is not our child, so it cannot be waited for directly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (pid != 0 && Win::IsProcessRunning(static_cast<uint32_t>(pid))) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "dlltie: process %lu did not end\n", pid);
            return 3;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string error;
    Win::ReplaceProcess(argv[2], std::vector<std::string>(argv + 3, argv + argc), error);
    std::fprintf(stderr, "dlltie: cannot start '%s': %s\n", argv[2], error.c_str());
    return 127;
}
