#pragma once
// Helpers for the fuzz harnesses: a temporary folder of the run's own, for
// the readers that take a path rather than bytes; the table of harnesses of
// the replay program.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// A fresh folder under the system's temporary folder, named after the
// process id and a counter (so parallel fuzzing jobs never share one), and
// removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes the bytes to `name` inside the folder; returns the file's path.
    std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) const;

private:
    std::filesystem::path m_path;
};

// The harnesses of the replay program (a build without libFuzzer), by the
// name of their source file; fuzz/CMakeLists.txt generates the table.
struct ReplayHarness {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};
extern const ReplayHarness kReplayHarnesses[];
extern const size_t kReplayHarnessCount;

} // namespace fuzz
