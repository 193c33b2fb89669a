/*
 * Claims a new directory for each object, puts callers' bytes into it as files and deletes the
 * tree on destruction. Failing to create or write throws; failing to delete is ignored.
 */
#include "fuzz/FuzzSupport.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace fuzz {

TempFolder::TempFolder()
{
    static unsigned counter = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        std::filesystem::path candidate =
            base / ("gravetide-fuzz-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::error_code error;
        // create_directory is false when the folder was already there.
        if (std::filesystem::create_directory(candidate, error)) {
            m_path = std::move(candidate);
            return;
        }
        // No error means the name was taken, perhaps by a folder left from an earlier process with
        // this id, so the loop tries the next counter value.
        if (error) {
            throw std::runtime_error("cannot make " + candidate.string() + ": " + error.message());
        }
    }
}

TempFolder::~TempFolder()
{
    // With an error_code, a failed removal doesn't throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::WriteFile(const std::string& name, const uint8_t* data, size_t size) const
{
    const std::filesystem::path path = m_path / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Catches a failed open too, since the write leaves the fail state set.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

} // namespace fuzz
