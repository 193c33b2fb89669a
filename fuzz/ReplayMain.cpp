// The main of the fuzz harnesses built without libFuzzer, all in one
// program: `gravetide_fuzz_replay <harness> <files and folders...>` runs the
// harness named first once on every file named after it and on every file
// found below the folders named there, in sorted order so that runs repeat
// exactly. Folders that are missing are passed over (a harness may have no
// crash inputs yet). A crash or a sanitizer report ends the run; so does an
// exception that the harness lets through.
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

const fuzz::ReplayHarness* FindHarness(std::string_view name)
{
    for (size_t i = 0; i < fuzz::kReplayHarnessCount; ++i) {
        if (name == fuzz::kReplayHarnesses[i].name) {
            return &fuzz::kReplayHarnesses[i];
        }
    }
    return nullptr;
}

std::vector<std::filesystem::path> ReplayInputs(int argc, char** argv)
{
    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
                // .gitkeep keeps an empty crash folder in the repository.
                if (entry.is_regular_file() && entry.path().filename() != ".gitkeep") {
                    inputs.push_back(entry.path());
                }
            }
        } else if (std::filesystem::is_regular_file(arg, error)) {
            inputs.push_back(arg);
        } else {
            std::printf("replay: %s is missing, passed over\n", argv[i]);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

} // namespace

int main(int argc, char** argv)
{
    const fuzz::ReplayHarness* harness = argc >= 2 ? FindHarness(argv[1]) : nullptr;
    if (harness == nullptr) {
        std::printf("usage: %s <harness> <files and folders...>; the harnesses:", argv[0]);
        for (size_t i = 0; i < fuzz::kReplayHarnessCount; ++i) {
            std::printf(" %s", fuzz::kReplayHarnesses[i].name);
        }
        std::printf("\n");
        return 2;
    }
    const std::vector<std::filesystem::path> inputs = ReplayInputs(argc, argv);
    for (const std::filesystem::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.eof() && in.fail()) {
            std::printf("replay: cannot read %s\n", path.c_str());
            return 1;
        }
        std::printf("replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        std::fflush(stdout);
        // A copy of its own, so that a read past the end is caught.
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        harness->run(data.empty() ? nullptr : data.data(), data.size());
    }
    std::printf("replay: %zu inputs ran\n", inputs.size());
    return 0;
}
