#pragma once
// Helpers for the fuzz harnesses: a temporary folder of the run's own, for
// the readers that take a path rather than bytes.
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

} // namespace fuzz
