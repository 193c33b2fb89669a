#pragma once
// Internal to the utility library: whole-file reads and safe replacement.
#include <string>

namespace UtilFile {

// Reads the whole file at an OS path. False when it cannot be opened or read
// (a folder, say); `out` is then empty.
bool ReadAll(const std::string& path, std::string& out);

// Writes `bytes` to "<path>.tmp", flushes it to disk and renames it over
// `path`, so a failure at any point leaves the old file as it was (the
// temporary file is removed again).
bool WriteReplace(const std::string& path, const std::string& bytes);

} // namespace UtilFile
