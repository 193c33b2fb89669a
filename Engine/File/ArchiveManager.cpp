/*
 * Opens archive files, checks their whole table up front and serves their entries through FilePath
 * as sources of the "data" alias. LoadArchive fills an Archive and stores it in a registry slot;
 * MapArchiveFilePath then gives FilePath an ArchiveSource that shares it and answers opens, type
 * and time queries and searches. The registry's mutex guards the slots and ids, and an Archive's
 * own mutex guards its stream. The tables of an Archive do not change once it is in the registry,
 * so lookups read them without a lock.
 */
#include "Engine/File/ArchiveManager.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/FilePathInternal.h"
#include "Engine/File/FileStream.h"
#include "Engine/File/RamStream.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace FilePathInternal;

namespace ArchiveFormat {

bool IsValidEntryPath(std::string_view path)
{
    if (path.empty() || path.size() > kMaxEntryPath) return false;
    size_t start = 0;
    // The test is <= so that a trailing slash is caught: for "a/" the second round starts at 2,
    // the path's size, and finds an empty part. A leading or doubled slash gives an empty part
    // too.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as
            // control characters without this cast.
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F || c == '\\' || c == ':') return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace ArchiveFormat

namespace {

constexpr const char* kDataAlias = "data";

// Starts at the last byte, the most significant one: 02 01 gives 0x01, then 0x0102 = 258. The
// count may be at most 8, the width of the result.
uint64_t DecodeLE(const uint8_t* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

struct Entry {
    std::string path; // as stored
    // Counted from the start of the archive file. ReadTable checks offset and size against the
    // file's length before an entry can be served.
    uint64_t offset = 0;
    uint64_t size = 0;
};

// One open, checked archive. Shared by its manager slot and its source, so
// a source removed from "data" by someone else never dangles.
class Archive {
public:
    std::string name;
    std::string osPath;
    std::vector<Entry> entries;
    std::map<std::string, size_t> files;            // lower-case path -> entry index
    std::set<std::string> folders;                  // lower-case folder paths ("" is the root)
    std::map<std::string, std::string> folderNames; // lower-case -> as first stored

    // The entry's bytes, or false when the file can no longer be read.
    bool ReadEntry(const Entry& entry, std::vector<uint8_t>& bytes)
    {
        std::lock_guard lock(m_mutex);
        if (!m_stream || !m_stream->Seek(entry.offset)) return false;
        // The size was checked against the file's length at load. If the file has been cut short
        // since, the read below comes up short and the result is false.
        bytes.resize(static_cast<size_t>(entry.size));
        return m_stream->Read(bytes.data(), bytes.size()) == bytes.size();
    }

    // Takes no lock, so it must run before the archive is shared. LoadArchive calls it after
    // ReadTable and before the archive enters the registry.
    void SetStream(std::unique_ptr<FileStream> stream) { m_stream = std::move(stream); }

private:
    std::mutex m_mutex; // the stream's position is shared by every reader
    std::unique_ptr<FileStream> m_stream;
};

// Reads the table of an open archive file; false (with a trace line) when
// the file is not a sound archive.
bool ReadTable(FileStream& stream, Archive& archive)
{
    const char* path = archive.osPath.c_str();
    // The stream must stand at the start of the file, as the header is read without a seek.
    const uint64_t length = stream.GetLength();
    uint8_t header[ArchiveFormat::kHeaderSize];
    if (length < sizeof header || stream.Read(header, sizeof header) != sizeof header) {
        dbTracef("FILE -- Archive '%s' is too short for its header", path);
        return false;
    }
    if (std::string_view(reinterpret_cast<const char*>(header), 4) != std::string_view(ArchiveFormat::kSignature, 4)) {
        dbTracef("FILE -- Archive '%s' has a bad signature", path);
        return false;
    }
    // An entry needs at least 18 + 1 = 19 bytes. A file of 100 bytes has 92 after the header, so a
    // count of 4 (76 bytes) passes and 5 (95 bytes) is refused. The product is taken in 64 bits
    // and cannot overflow.
    const uint32_t count = static_cast<uint32_t>(DecodeLE(header + 4, 4));
    // Each entry takes at least its fixed fields and one path byte, so the
    // count is bounded by the file's size before anything is allocated.
    if (count > ArchiveFormat::kMaxEntries ||
        uint64_t(count) * (ArchiveFormat::kEntryFixedSize + 1) > length - ArchiveFormat::kHeaderSize) {
        dbTracef("FILE -- Archive '%s' claims %u entries, more than it can hold", path, count);
        return false;
    }
    archive.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t field[8];
        if (stream.Read(field, 2) != 2) {
            dbTracef("FILE -- Archive '%s' is truncated in entry %u", path, i);
            return false;
        }
        const size_t pathLength = static_cast<size_t>(DecodeLE(field, 2));
        // Compared with what is left of the file before the path buffer is sized.
        if (pathLength == 0 || pathLength > ArchiveFormat::kMaxEntryPath ||
            pathLength > length - stream.GetPosition()) {
            dbTracef("FILE -- Archive '%s' has a bad path length (%u) in entry %u", path,
                     static_cast<unsigned>(pathLength), i);
            return false;
        }
        Entry entry;
        entry.path.resize(pathLength);
        uint8_t fields[16];
        if (stream.Read(entry.path.data(), pathLength) != pathLength || stream.Read(fields, 16) != 16) {
            dbTracef("FILE -- Archive '%s' is truncated in entry %u", path, i);
            return false;
        }
        entry.offset = DecodeLE(fields, 8);
        entry.size = DecodeLE(fields + 8, 8);
        if (!ArchiveFormat::IsValidEntryPath(entry.path)) {
            dbTracef("FILE -- Archive '%s' has an unsafe path in entry %u", path, i);
            return false;
        }
        archive.entries.push_back(std::move(entry));
    }

    // Data lies after the table and inside the file.
    const uint64_t tableEnd = stream.GetPosition();
    // A second pass, because the end of the table is known only when the last entry has been read.
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        const Entry& entry = archive.entries[i];
        // Subtracts instead of adding offset and size, since that sum could wrap around in 64
        // bits. The middle test must come first to keep the subtraction from going below zero.
        // With length 100 and offset 90, size 10 fits and 11 is refused; an empty entry may sit
        // right at the end.
        if (entry.offset < tableEnd || entry.offset > length || entry.size > length - entry.offset) {
            dbTracef("FILE -- Archive '%s': entry '%s' lies outside the file's data", path, entry.path.c_str());
            return false;
        }
        // emplace leaves an existing key alone and reports false, so "A.txt" and "a.txt" clash
        // here.
        if (!archive.files.emplace(ToLowerAscii(entry.path), i).second) {
            dbTracef("FILE -- Archive '%s' holds '%s' twice", path, entry.path.c_str());
            return false;
        }
    }

    // Folders are implied by the files' paths; none may also be a file.
    archive.folders.insert("");
    // Needs the complete files map from the loop above: a file "a" may be stored after "a/b".
    for (const Entry& entry : archive.entries) {
        // Takes each leading part that ends at a slash: "a/b/c.txt" gives "a", then "a/b".
        for (size_t slash = entry.path.find('/'); slash != std::string::npos; slash = entry.path.find('/', slash + 1)) {
            std::string folder = ToLowerAscii(std::string_view(entry.path).substr(0, slash));
            if (archive.files.count(folder)) {
                dbTracef("FILE -- Archive '%s': '%s' is both a file and a folder", path,
                         entry.path.substr(0, slash).c_str());
                return false;
            }
            // Has to copy the key before the next line moves it away.
            archive.folderNames.emplace(folder, entry.path.substr(0, slash));
            archive.folders.insert(std::move(folder));
        }
    }
    return true;
}

// The archive as a FilePath source: read only.
class ArchiveSource final : public FilePath::Source {
public:
    explicit ArchiveSource(std::shared_ptr<Archive> archive) : m_archive(std::move(archive)) {}

    std::unique_ptr<ByteStream> Open(const char* path, int mode) override
    {
        // Tests for equality, so read mode combined with any other flag is refused as well.
        if (mode != FilePath::Mode_Read) return nullptr;
        const Entry* entry = Find(path);
        if (!entry) return nullptr;
        std::vector<uint8_t> bytes;
        if (!m_archive->ReadEntry(*entry, bytes)) {
            dbTracef("FILE -- Unable to read '%s' from archive '%s'", path, m_archive->name.c_str());
            return nullptr;
        }
        return std::make_unique<RamStream>(std::move(bytes));
    }

    // The order of the two lookups does not matter, as ReadTable refuses a path that is both. An
    // empty or null path is the root and reports a folder.
    int GetFileType(const char* path) override
    {
        if (Find(path)) return FilePath::Type_File;
        return m_archive->folders.count(Key(path)) ? FilePath::Type_Folder : FilePath::Type_None;
    }

    // Entries store no time of their own, so each existing file or folder reports the time of the
    // archive file on disk. On false, `time` is left as it was.
    bool GetFileTime(const char* path, uint32_t& time) override
    {
        unsigned int seconds = 0;
        if (GetFileType(path) == FilePath::Type_None || !OSFileTime(m_archive->osPath, seconds)) return false;
        time = seconds;
        return true;
    }

    // Walks the entries in stored order and appends paths relative to `folder`. Folders have no
    // entries, so they are derived from the files below them. The pattern is matched against the
    // last path component only.
    void FindFiles(const char* folder, const char* pattern, bool recurse, int searchType,
                   std::vector<std::string>& found) override
    {
        const std::string base = Key(folder);
        if (!m_archive->folders.count(base)) return;
        // The slash keeps "art" from matching "artwork/x.png". The root's prefix is empty and
        // matches each entry.
        const std::string prefix = base.empty() ? std::string() : base + "/";
        std::set<std::string> folderSeen; // lower-case relative folder paths already listed
        for (const Entry& entry : m_archive->entries) {
            if (ToLowerAscii(std::string_view(entry.path).substr(0, prefix.size())) != prefix ||
                entry.path.size() <= prefix.size())
                continue;
            const std::string relative = entry.path.substr(prefix.size());
            // Folders on the way to the file.
            for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
                const std::string sub = relative.substr(0, slash);
                // When nothing is found, rfind returns the largest size_t, and adding 1 wraps to
                // 0.
                const size_t nameStart = sub.rfind('/') + 1; // 0 when none
                // The insert comes before the match, so a folder shared by many files is tested
                // and listed at most once.
                if ((searchType & FilePath::Search_Folders) && folderSeen.insert(ToLowerAscii(sub)).second &&
                    WildcardMatch(pattern, std::string_view(sub).substr(nameStart)))
                    found.push_back(sub);
                // Without recursion only the first component is a direct child of the folder.
                if (!recurse) break;
            }
            const size_t lastSlash = relative.rfind('/');
            // A slash left in the relative path means that the file lies in a subfolder.
            if (lastSlash != std::string::npos && !recurse) continue;
            const size_t nameStart = lastSlash == std::string::npos ? 0 : lastSlash + 1;
            if ((searchType & FilePath::Search_Files) &&
                WildcardMatch(pattern, std::string_view(relative).substr(nameStart)))
                found.push_back(relative);
        }
    }

private:
    // Brings a caller's path to the form of the keys that ReadTable stored: "Art\UI\" becomes
    // "art/ui". Null becomes "", the root.
    static std::string Key(const char* path)
    {
        std::string key = ToLowerAscii(path ? path : "");
        for (char& c : key)
            if (c == '\\') c = '/';
        while (!key.empty() && key.back() == '/') key.pop_back();
        return key;
    }
    // The pointer leads into the archive's entries, which stay in place because nothing is added
    // after loading.
    const Entry* Find(const char* path) const
    {
        const auto it = m_archive->files.find(Key(path));
        return it == m_archive->files.end() ? nullptr : &m_archive->entries[it->second];
    }

    std::shared_ptr<Archive> m_archive;
};

struct Slot {
    std::shared_ptr<Archive> archive;
    // True while "data" holds a source for this archive; UnloadLocked removes the alias only then.
    bool mapped = false;
};

class ArchiveRegistry {
public:
    static ArchiveRegistry& Instance()
    {
        static ArchiveRegistry registry;
        return registry;
    }
    std::mutex mutex;
    std::map<ArchiveID, Slot> slots;
    // Starts at 1 because 0 is InvalidArchiveID.
    ArchiveID nextID = 1;
};

// The caller must hold the registry's mutex. The alias goes first, since its name is read from the
// slot that the erase destroys. A source still in use elsewhere keeps the Archive alive through
// its shared pointer.
void UnloadLocked(ArchiveRegistry& registry, std::map<ArchiveID, Slot>::iterator it)
{
    if (it->second.mapped) FilePath::RemoveAlias(kDataAlias, it->second.archive->name.c_str());
    registry.slots.erase(it);
}

} // namespace

void ArchiveManager::Startup()
{
    Shutdown();
}

// Leaves nextID as it is, so an old id is not given out again right after a restart.
void ArchiveManager::Shutdown()
{
    ArchiveRegistry& registry = ArchiveRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    while (!registry.slots.empty()) UnloadLocked(registry, registry.slots.begin());
}

// Reads and checks the file before taking the lock, so a slow disk does not hold up other calls.
// The name check and the insert share one lock, so two threads loading under the same name cannot
// both succeed.
ArchiveID ArchiveManager::LoadArchive(const char* path, const char* name)
{
    if (!path || !*path || !name || !*name) {
        dbTracef("FILE -- LoadArchive: missing path or name");
        return InvalidArchiveID;
    }
    std::string osPath = path;
    // Replaces osPath in place with the path on disk.
    if (fs::HasAlias(path) && !FilePath::ConvertFromAlias(osPath, FilePath::Mode_Read)) {
        dbTracef("FILE -- Archive '%s' not found", path);
        return InvalidArchiveID;
    }
    std::string resolved;
    if (!ResolveRaw(osPath.c_str(), false, resolved) || OSFileType(resolved) != FilePath::Type_File) {
        dbTracef("FILE -- Archive '%s' not found", path);
        return InvalidArchiveID;
    }
    std::unique_ptr<FileStream> stream = FileStream::Open(resolved, FileStream::Mode_Read);
    if (!stream) {
        dbTracef("FILE -- Unable to open archive '%s'", path);
        return InvalidArchiveID;
    }
    auto archive = std::make_shared<Archive>();
    archive->name = name;
    archive->osPath = resolved;
    // On failure the local pointers close the stream and drop the partly filled archive; the
    // registry has not been touched.
    if (!ReadTable(*stream, *archive)) return InvalidArchiveID;
    archive->SetStream(std::move(stream));

    ArchiveRegistry& registry = ArchiveRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    for (const auto& [id, slot] : registry.slots) {
        if (EqualsNoCase(slot.archive->name, name)) {
            dbTracef("FILE -- An archive named '%s' is already loaded", name);
            return InvalidArchiveID;
        }
    }
    const ArchiveID id = registry.nextID++;
    // The unsigned counter wraps to 0 after its largest value, and 0 must not be given out as an
    // id.
    if (registry.nextID == InvalidArchiveID) registry.nextID = 1;
    registry.slots[id].archive = std::move(archive);
    return id;
}

bool ArchiveManager::MapArchiveFilePath(ArchiveID id, int priority)
{
    ArchiveRegistry& registry = ArchiveRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.slots.find(id);
    if (it == registry.slots.end()) {
        dbTracef("FILE -- MapArchiveFilePath: unknown archive %u", id);
        return false;
    }
    Slot& slot = it->second;
    if (slot.mapped) {
        dbTracef("FILE -- Archive '%s' is already mapped", slot.archive->name.c_str());
        return false;
    }
    // `mapped` is set only once this succeeds. Otherwise a later unload would remove a source of
    // the same name that this archive did not add.
    if (!FilePath::AddAlias(kDataAlias, slot.archive->name.c_str(), priority,
                            std::make_unique<ArchiveSource>(slot.archive)))
        return false;
    slot.mapped = true;
    return true;
}

void ArchiveManager::UnLoadArchive(ArchiveID id)
{
    ArchiveRegistry& registry = ArchiveRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.slots.find(id);
    if (it == registry.slots.end()) {
        dbTracef("FILE -- UnLoadArchive: unknown archive %u", id);
        return;
    }
    UnloadLocked(registry, it);
}

size_t ArchiveManager::GetLoadedCount()
{
    ArchiveRegistry& registry = ArchiveRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    return registry.slots.size();
}
