#pragma once
// Packs files into an archive (layout: ArchiveManager.h). Files are listed
// first, then written in one go to a temporary file beside the target,
// which replaces the target only once every byte is written and flushed, so
// a failed pack never leaves a half-written archive under the real name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ArchiveWriter {
public:
    // A file with its bytes in memory, stored as `archivePath` ('\\' is
    // taken as '/'). False (trace line) for an unsafe or duplicate path
    // (duplicates compared without regard to case).
    bool AddBytes(const std::string& archivePath, std::vector<uint8_t> bytes);
    // A file on disk, read when the archive is written.
    bool AddFile(const std::string& archivePath, const std::string& osPath);
    // Every regular file under the folder (recursively, symbolic links not
    // followed), stored by its path relative to the folder, in byte order
    // of the paths. False when the folder cannot be listed or a path is
    // refused (nothing is added then).
    bool AddFolder(const std::string& osFolder);

    // Writes the archive. False (trace line, target untouched) on failure,
    // including a listed file that changed size or vanished since.
    bool Write(const std::string& osPath) const;

    size_t GetCount() const { return m_entries.size(); }

private:
    struct Item {
        std::string path;
        std::string osPath; // empty: the bytes are in `bytes`
        std::vector<uint8_t> bytes;
        uint64_t size = 0;
    };
    bool Add(Item item);
    std::vector<Item> m_entries;
};
