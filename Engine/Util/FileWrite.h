#pragma once
// Internal to the utility library: whole-file reads. (Files are saved
// through the file library's AtomicWrite.)
#include <string>

namespace UtilFile {

// Reads the whole file at an OS path. False when it cannot be opened or read
// (a folder, say); `out` is then empty.
bool ReadAll(const std::string& path, std::string& out);

} // namespace UtilFile
