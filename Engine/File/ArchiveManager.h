#pragma once
// Archives: read-only packs of data files (".sga"), served to the "data"
// alias as FilePath sources.
//
// File layout (all integers little-endian, written field by field):
//
//   offset 0   char[4]  "SGA0"
//   offset 4   u32      entry count
//   offset 8   entries, one after another:
//                u16    path length in bytes (1..kMaxEntryPath)
//                bytes  path, UTF-8, '/' separators, relative (no leading
//                       '/', no drive, no "." or ".." or empty components)
//                u64    offset of the file's bytes from the start of the file
//                u64    size of the file's bytes
//   then       the files' bytes, each at its entry's offset (the writer
//              stores them in table order, back to back)
//
// A loaded archive must be sound before anything is read from it: every
// entry's bytes lie after the table and inside the file, paths are safe and
// unique without regard to case, and no path is both a file and a folder.
// An archive that is not is refused as a whole ("FILE -- ..." trace line).
//
// Lookups in an archive ignore case (ASCII) and accept '\\' or '/', as
// folder sources do. Callable from any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

using ArchiveID = uint32_t;
inline constexpr ArchiveID InvalidArchiveID = 0;

namespace ArchiveFormat {
inline constexpr char kSignature[4] = {'S', 'G', 'A', '0'};
inline constexpr size_t kHeaderSize = 8;
// Entry bytes besides the path: u16 length, u64 offset, u64 size.
inline constexpr size_t kEntryFixedSize = 2 + 8 + 8;
inline constexpr size_t kMaxEntryPath = 1024;
inline constexpr uint32_t kMaxEntries = 1u << 20;

// Whether an entry path is acceptable as stored: relative, '/'-separated,
// no empty, "." or ".." components, no '\\', ':' or control characters,
// 1..kMaxEntryPath bytes.
bool IsValidEntryPath(std::string_view path);
} // namespace ArchiveFormat

class ArchiveManager {
public:
    // Startup begins with no archive loaded; Shutdown unloads every archive
    // (removing its "data" source).
    static void Startup();
    static void Shutdown();

    // Opens and checks an archive (an operating-system path, or an aliased
    // one a folder source can place on disk). `name` names it, and its
    // source on "data" once mapped; names are unique among loaded archives
    // (case-blind). InvalidArchiveID on any failure, with a trace line.
    static ArchiveID LoadArchive(const char* path, const char* name);

    // Adds the archive as a read-only source of the alias "data" at that
    // priority (higher is asked first). False when the id is unknown, the
    // archive is already mapped, or "data" already has a source of its name.
    static bool MapArchiveFilePath(ArchiveID id, int priority);

    // Removes the archive's source (when mapped) and closes it. Streams
    // opened from it stay valid (they hold their own copy of the bytes).
    static void UnLoadArchive(ArchiveID id);

    // Number of archives loaded (tests, diagnostics).
    static size_t GetLoadedCount();
};
