/*
 * Reads a whole file into a string, in binary chunks through C stdio.
 */
#include "Engine/Util/FileWrite.h"

#include <cstdio>

namespace UtilFile {

bool ReadAll(const std::string& path, std::string& out)
{
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

} // namespace UtilFile
