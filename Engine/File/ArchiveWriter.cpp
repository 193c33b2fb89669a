/*
 * Collects the files for an archive, then packs them in one pass. AddBytes and AddFile build an
 * Item that Add checks, and AddFolder sends each file it lists through AddFile. Files on disk give
 * only their size at that point; Write lays out the table from the recorded sizes and then copies
 * the contents in the same order.
 */
#include "Engine/File/ArchiveWriter.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ArchiveManager.h"
#include "Engine/File/AtomicWrite.h"
#include "Engine/File/FilePathInternal.h"
#include "Engine/File/FileStream.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

namespace stdfs = std::filesystem;

void PutLE(std::vector<uint8_t>& out, uint64_t value, size_t count)
{
    for (size_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Copies a file's bytes into the archive; false unless exactly `size` bytes
// were copied (the file changed since it was listed).
bool CopyFile(const std::string& osPath, uint64_t size, ByteStream& out)
{
    std::unique_ptr<FileStream> in = FileStream::Open(osPath, FileStream::Mode_Read);
    // The offsets of later entries were computed from `size`, so a different length would shift
    // all the data behind it.
    if (!in || in->GetLength() != size) return false;
    std::vector<uint8_t> buffer(64 * 1024);
    uint64_t left = size;
    while (left > 0) {
        // Takes the minimum in 64 bits before narrowing. A file of 150000 bytes is copied in steps
        // of 65536, 65536 and 18928.
        const size_t step = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (in->Read(buffer.data(), step) != step || out.Write(buffer.data(), step) != step) return false;
        left -= step;
    }
    return true;
}

} // namespace

bool ArchiveWriter::Add(Item item)
{
    // Must come before both checks: IsValidEntryPath refuses a backslash, and duplicates are
    // compared in the stored form.
    std::replace(item.path.begin(), item.path.end(), '\\', '/');
    if (!ArchiveFormat::IsValidEntryPath(item.path)) {
        dbTracef("FILE -- ArchiveWriter: refused path '%s'", item.path.c_str());
        return false;
    }
    if (m_entries.size() >= ArchiveFormat::kMaxEntries) {
        dbTracef("FILE -- ArchiveWriter: too many files");
        return false;
    }
    for (const Item& other : m_entries) {
        if (FilePathInternal::EqualsNoCase(other.path, item.path)) {
            dbTracef("FILE -- ArchiveWriter: '%s' added twice", item.path.c_str());
            return false;
        }
    }
    m_entries.push_back(std::move(item));
    return true;
}

bool ArchiveWriter::AddBytes(const std::string& archivePath, std::vector<uint8_t> bytes)
{
    Item item;
    item.path = archivePath;
    // Read before the next line moves the bytes away.
    item.size = bytes.size();
    item.bytes = std::move(bytes);
    return Add(std::move(item));
}

bool ArchiveWriter::AddFile(const std::string& archivePath, const std::string& osPath)
{
    std::error_code error;
    const uintmax_t size = stdfs::file_size(osPath, error);
    if (error || !stdfs::is_regular_file(osPath, error)) {
        dbTracef("FILE -- ArchiveWriter: cannot read '%s'", osPath.c_str());
        return false;
    }
    Item item;
    item.path = archivePath;
    item.osPath = osPath;
    item.size = size;
    return Add(std::move(item));
}

bool ArchiveWriter::AddFolder(const std::string& osFolder)
{
    std::error_code error;
    std::vector<std::pair<std::string, std::string>> files; // archive path, OS path
    stdfs::recursive_directory_iterator it(osFolder, error), end;
    if (error) {
        dbTracef("FILE -- ArchiveWriter: cannot list folder '%s'", osFolder.c_str());
        return false;
    }
    for (; it != end; it.increment(error)) {
        if (error) break;
        // is_regular_file follows links, so a link to a file would pass without the second test.
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        const std::string relative = stdfs::relative(it->path(), osFolder, error).generic_string();
        if (error) break;
        files.emplace_back(relative, it->path().string());
    }
    // A failed increment turns the iterator into the end iterator, so the loop may stop without
    // reaching its own test.
    if (error) {
        dbTracef("FILE -- ArchiveWriter: cannot list folder '%s'", osFolder.c_str());
        return false;
    }
    // Directory iteration has no fixed order; sorting makes the same tree give the same table.
    std::sort(files.begin(), files.end());
    const size_t before = m_entries.size();
    for (const auto& [archivePath, osPath] : files) {
        if (!AddFile(archivePath, osPath)) {
            // New items sit at the end, so cutting back to the old count removes just those of
            // this call.
            m_entries.resize(before);
            return false;
        }
    }
    return true;
}

bool ArchiveWriter::Write(const std::string& osPath) const
{
    // The table first, with each file's offset: the data follows it in
    // table order.
    std::vector<uint8_t> table(ArchiveFormat::kSignature, ArchiveFormat::kSignature + 4);
    PutLE(table, m_entries.size(), 4);
    uint64_t tableSize = ArchiveFormat::kHeaderSize;
    // The whole table's length is needed first, as the data starts right after it. A single file
    // "a.txt" gives 8 + 18 + 5 = 31, so its bytes begin at offset 31.
    for (const Item& item : m_entries) tableSize += ArchiveFormat::kEntryFixedSize + item.path.size();
    uint64_t offset = tableSize;
    for (const Item& item : m_entries) {
        PutLE(table, item.path.size(), 2);
        table.insert(table.end(), item.path.begin(), item.path.end());
        PutLE(table, offset, 8);
        PutLE(table, item.size, 8);
        offset += item.size;
    }

    // A false from the writer makes the whole write fail. The data must go out in the order of the
    // loop above, or the offsets would not match.
    const bool written =
        AtomicWrite::WriteOSFile(osPath, [&](ByteStream& out) {
            if (out.Write(table.data(), table.size()) != table.size()) return false;
            for (const Item& item : m_entries) {
                if (item.osPath.empty()) {
                    if (out.Write(item.bytes.data(), item.bytes.size()) != item.bytes.size()) return false;
                } else if (!CopyFile(item.osPath, item.size, out)) {
                    dbTracef("FILE -- ArchiveWriter: '%s' changed or vanished while packing", item.osPath.c_str());
                    return false;
                }
            }
            return true;
        }).Ok();
    if (written) return true;
    dbTracef("FILE -- ArchiveWriter: unable to write archive '%s'", osPath.c_str());
    return false;
}
