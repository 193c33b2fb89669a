// Folders on disk: the folder source behind FilePathHD::Create, raw
// operating-system paths (FilePathHDRaw) and the disk helpers both use.
#include "Engine/File/FilePath.h"
#include "Engine/File/FilePathInternal.h"
#include "Engine/File/FileStream.h"

#include "Engine/Debug/Debug.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace FilePathInternal {

namespace {

// Turns a requested path into one that exists on disk, or one that is to be created, and then asks
// the system about it. Lookups first run ResolveOnDisk, with a source's own root or through
// ResolveRaw for plain paths, and go on to stat, list, open or unlink with the path it gives back.
// Opening for writing resolves with forCreate and then makes the parent folders before the stream
// is opened. Nothing read from the disk is cached: a folder source keeps just its root and mode,
// so the next call sees any change made in between.
std::string Join(const std::string& base, std::string_view part)
{
    if (base.empty()) return std::string(part);
    if (base.back() == '/') return base + std::string(part);
    return base + "/" + std::string(part);
}

// Follows symbolic links, so a dangling link counts as missing. Any other stat error, such as a
// folder that may not be searched, reads as missing too.
bool Exists(const std::string& osPath)
{
    struct stat info {};
    return ::stat(osPath.c_str(), &info) == 0;
}

// An empty osFolder means the working folder, as it does for Join. A folder that cannot be opened
// gives an empty list, which callers treat as having no match.
std::vector<std::string> SortedEntries(const std::string& osFolder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(osFolder.empty() ? "." : osFolder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // The directory's own order differs between machines: sort, so the
    // same tree always gives the same answers.
    std::sort(names.begin(), names.end());
    return names;
}

// The parts are views into `relative`, so its text must outlive them. Empty parts are dropped:
// "a//b/" gives "a" and "b".
std::vector<std::string_view> SplitComponents(std::string_view relative)
{
    std::vector<std::string_view> parts;
    size_t begin = 0;
    // Runs one step past the end so that the last component, which has no '/' after it, is pushed
    // as well.
    for (size_t i = 0; i <= relative.size(); ++i) {
        if (i < relative.size() && relative[i] != '/') continue;
        if (i > begin) parts.push_back(relative.substr(begin, i - begin));
        begin = i + 1;
    }
    return parts;
}

constexpr int kMaxListDepth = 64;

// `prefix` is the path from the search folder down to osFolder, empty or ending in '/', so results
// stay relative to where the search began. A folder is appended before its contents.
void ListInto(const std::string& osFolder, const std::string& prefix, const std::string& pattern, bool recurse,
              int searchType, int depth, std::vector<std::string>& found)
{
    // SortedEntries has read and closed the directory before the loop body runs, so nested calls
    // hold no open directory handles however deep they go.
    for (const std::string& name : SortedEntries(osFolder)) {
        const std::string full = Join(osFolder, name);
        const int type = OSFileType(full);
        if (type == FilePath::Type_None) continue;
        const bool wanted = (type == FilePath::Type_File && (searchType & FilePath::Search_Files)) ||
                            (type == FilePath::Type_Folder && (searchType & FilePath::Search_Folders));
        // The pattern is tested against the bare name and has no say in the descent below: "*.lua"
        // still enters a folder called "Art" and can add "Art/x.lua".
        if (wanted && WildcardMatch(pattern, name)) found.push_back(prefix + name);
        if (recurse && type == FilePath::Type_Folder && depth < kMaxListDepth) {
            // Not through symbolic links: a link to a parent would loop.
            struct stat linkInfo {};
            // OSFileType follows links, so a linked folder can be listed as a folder, while lstat
            // sees the link itself and keeps the walk out of it.
            if (::lstat(full.c_str(), &linkInfo) == 0 && S_ISDIR(linkInfo.st_mode))
                ListInto(full, prefix + name + "/", pattern, recurse, searchType, depth + 1, found);
        }
    }
}

} // namespace

bool ResolveOnDisk(const std::string& root, const std::string& relative, bool forCreate, std::string& osPath)
{
    // An empty `relative` asks for the root itself, and an empty root is the working folder,
    // written as "." for stat.
    const std::string exact = relative.empty() ? (root.empty() ? std::string(".") : root) : Join(root, relative);
    // The common case of a correctly written path costs one stat and no folder listing.
    if (Exists(exact)) {
        osPath = exact;
        return true;
    }
    // Walks down one component at a time. `current` holds the part already found with its real
    // spelling: asked for "art/X.lua" where the disk has "Art/x.lua", it becomes "Art" and then
    // "Art/x.lua".
    std::string current = root;
    const std::vector<std::string_view> parts = SplitComponents(relative);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string candidate = Join(current, parts[i]);
        if (Exists(candidate)) {
            current = candidate;
            continue;
        }
        std::string match;
        // The first match in byte order wins, so with "ART" and "Art" both present a request for
        // "art" gives "ART" on every machine.
        for (const std::string& name : SortedEntries(current)) {
            if (EqualsNoCase(name, parts[i])) {
                match = name;
                break;
            }
        }
        if (!match.empty()) {
            current = Join(current, match);
            continue;
        }
        if (!forCreate) return false;
        // Nothing of this name: it and everything below are to be made.
        current = candidate;
        // No lookup is needed below a missing component, as nothing can exist there yet. The names
        // are joined as written, and nothing is made on disk here.
        for (size_t j = i + 1; j < parts.size(); ++j) current = Join(current, parts[j]);
        break;
    }
    osPath = current.empty() ? std::string(".") : current;
    return true;
}

// Makes the folders from the top down: for "a/b/c.txt" it makes "a" and then "a/b", never "c.txt".
// Folders made before a failure stay.
bool CreateParentFolders(const std::string& osPath)
{
    const size_t slash = osPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string parent = osPath.substr(0, slash);
    if (OSFileType(parent) == FilePath::Type_Folder) return true;
    // Starting at 1 skips the leading '/' of an absolute path, which would otherwise give an empty
    // prefix.
    for (size_t i = 1; i <= parent.size(); ++i) {
        if (i != parent.size() && parent[i] != '/') continue;
        const std::string prefix = parent.substr(0, i);
        // EEXIST is accepted because upper folders usually exist and another thread may make the
        // same one meanwhile. It is also reported when a file has that name, hence the type check
        // at the end.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return OSFileType(parent) == FilePath::Type_Folder;
}

// Describes the target of a symbolic link. Devices, sockets and pipes answer Type_None, so
// listings leave them out.
int OSFileType(const std::string& osPath)
{
    struct stat info {};
    if (::stat(osPath.c_str(), &info) != 0) return FilePath::Type_None;
    if (S_ISDIR(info.st_mode)) return FilePath::Type_Folder;
    if (S_ISREG(info.st_mode)) return FilePath::Type_File;
    return FilePath::Type_None;
}

bool OSFileTime(const std::string& osPath, unsigned int& time)
{
    struct stat info {};
    if (::stat(osPath.c_str(), &info) != 0) return false;
    time = static_cast<unsigned int>(static_cast<uint64_t>(info.st_mtime));
    return true;
}

bool ResolveRaw(const char* path, bool forCreate, std::string& osPath)
{
    if (!path || !*path) return false;
    const std::string os = ToOSSeparators(path);
    // The leading '/' moves into the root, so the walk starts at the top of the file system and
    // not in the working folder. Unlike aliased paths, ".." is not folded here and is left to the
    // system.
    if (os[0] == '/') return ResolveOnDisk("/", os.substr(1), forCreate, osPath);
    return ResolveOnDisk("", os, forCreate, osPath);
}

void ListOnDisk(const std::string& osFolder, const std::string& pattern, bool recurse, int searchType,
                std::vector<std::string>& found)
{
    if (OSFileType(osFolder) != FilePath::Type_Folder) return;
    ListInto(osFolder, "", pattern, recurse, searchType, 0, found);
}

} // namespace FilePathInternal

using namespace FilePathInternal;

namespace {

// A folder on disk. Paths arrive cleaned by FilePath (relative, no ".."),
// so every file it touches lies under m_root.
class FilePathHDSource final : public FilePath::Source {
public:
    FilePathHDSource(std::string root, int mode) : m_root(std::move(root)), m_mode(mode) {}

    std::unique_ptr<ByteStream> Open(const char* path, int mode) override
    {
        const bool writing = mode == FilePath::Mode_Write || mode == FilePath::Mode_ReadWrite;
        if (writing && !CanWrite()) return nullptr;
        std::string osPath;
        // Resolving for a write still prefers an existing name: saving "Save.dat" over "save.dat"
        // opens the old file and does not make a second one beside it.
        if (!ResolveOnDisk(m_root, path, writing, osPath)) return nullptr;
        if (writing && !CreateParentFolders(osPath)) return nullptr;
        return FileStream::Open(osPath, mode);
    }

    int GetFileType(const char* path) override
    {
        std::string osPath;
        if (!ResolveOnDisk(m_root, path, false, osPath)) return FilePath::Type_None;
        return OSFileType(osPath);
    }

    bool GetFileTime(const char* path, uint32_t& time) override
    {
        std::string osPath;
        unsigned int seconds = 0;
        if (!ResolveOnDisk(m_root, path, false, osPath) || !OSFileTime(osPath, seconds)) return false;
        time = seconds;
        return true;
    }

    void FindFiles(const char* folder, const char* pattern, bool recurse, int searchType,
                   std::vector<std::string>& found) override
    {
        std::string osFolder;
        if (!ResolveOnDisk(m_root, folder, false, osFolder)) return;
        ListOnDisk(osFolder, pattern, recurse, searchType, found);
    }

    // Mode values are bits: 2 and 3 contain Mode_Write, 1 does not.
    bool CanWrite() const override { return (m_mode & FilePath::Mode_Write) != 0; }

    bool GetOSPath(const char* path, bool mustExist, std::string& osPath) override
    {
        // With mustExist false the answer may name a file and folders that do not exist yet; the
        // caller has to make them.
        if (!ResolveOnDisk(m_root, path, !mustExist, osPath)) return false;
        return !mustExist || OSFileType(osPath) != FilePath::Type_None;
    }

    bool RemoveFile(const char* path) override
    {
        if (!CanWrite()) return false;
        std::string osPath;
        // Folders are refused. The type is that of a link's target, but unlink removes the link
        // and leaves the target alone.
        if (!ResolveOnDisk(m_root, path, false, osPath) || OSFileType(osPath) != FilePath::Type_File) return false;
        return ::unlink(osPath.c_str()) == 0;
    }

private:
    std::string m_root; // operating-system folder, '/'-separated, no trailing '/'
    int m_mode;
};

} // namespace

std::unique_ptr<FilePath::Source> FilePathHD::Create(const char* folder, int streamMode)
{
    if (!folder || !*folder || streamMode < FilePath::Mode_Read || streamMode > FilePath::Mode_ReadWrite) {
        dbTracef("FILE -- Invalid folder source '%s' (mode %d)", folder ? folder : "", streamMode);
        return nullptr;
    }
    const bool writable = (streamMode & FilePath::Mode_Write) != 0;
    std::string osFolder;
    if (!ResolveRaw(folder, writable, osFolder)) return nullptr; // a read-only folder must exist
    while (osFolder.size() > 1 && osFolder.back() == '/') osFolder.pop_back();
    if (writable && OSFileType(osFolder) == FilePath::Type_None) {
        // The added '/' makes the folder its own parent: for "saves/new/" CreateParentFolders
        // makes "saves" and then "saves/new".
        if (!CreateParentFolders(osFolder + "/")) {
            dbTracef("FILE -- Unable to create folder '%s'", osFolder.c_str());
            return nullptr;
        }
    }
    // Also turns down a path that names a file, since folders are made above only when nothing is
    // there.
    if (OSFileType(osFolder) != FilePath::Type_Folder) return nullptr;
    return std::make_unique<FilePathHDSource>(osFolder, streamMode);
}

int FilePathHDRaw::UnaliasedFileType(const char* path)
{
    std::string osPath;
    if (!ResolveRaw(path, false, osPath)) return FilePath::Type_None;
    return OSFileType(osPath);
}

uint32_t FilePathHDRaw::UnaliasedFileTime(const char* path)
{
    std::string osPath;
    unsigned int time = 0;
    if (!ResolveRaw(path, false, osPath) || !OSFileTime(osPath, time)) return 0;
    return time;
}

ByteStreamProxy FilePathHDRaw::UnaliasedFileOpen(const char* path, int mode)
{
    const bool writing = mode == FilePath::Mode_Write || mode == FilePath::Mode_ReadWrite;
    std::string osPath;
    if (!ResolveRaw(path, writing, osPath)) return {};
    if (writing && !CreateParentFolders(osPath)) return {};
    // The path as asked goes along with the resolved one, which may differ in case and separators.
    return ByteStreamProxy(FileStream::Open(osPath, mode, path));
}
