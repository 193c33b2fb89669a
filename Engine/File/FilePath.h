#pragma once
// Paths with aliases over prioritised sources.
//
// A path is "ALIAS:relative/path" or a plain operating-system path (relative
// to the working folder). An alias ("data", "player", "playback"...; names
// compared without regard to case) maps to named sources ordered by
// priority, highest first. A read walks the sources in that order and takes
// the first that has the file; a write goes to the first source that accepts
// writing. Both '\\' and '/' separate folders; a lookup that fails with the
// exact case retries with a case-insensitive walk of the folders, since data
// files are named in mixed case.
//
// Safety: the part after an alias never leaves its source's folder. ".."
// components that would climb above the source root make the path invalid
// (the call fails as for a missing file), and so does a drive or second
// alias inside it; a leading separator ("Data:/Art/x.lua") means the
// source's root, not the file system's.
//
// Failures are results (an empty proxy, false, 0) and a trace line.
// Callable from any thread: the alias table is behind a lock.
#include "Engine/File/ByteStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FilePath {
public:
    // Buffers of the text functions hold 259 characters and a terminator.
    static constexpr size_t kMaxPath = 260;

    enum StreamMode : int { Mode_Read = 1, Mode_Write = 2, Mode_ReadWrite = 3 };
    enum FileType : int { Type_None = 0, Type_File = 1, Type_Folder = 2 };
    enum SearchType : int { Search_Folders = 1, Search_Files = 2, Search_All = 3 };

    // A provider of files for an alias. Paths handed to a source are
    // relative to the alias, cleaned: '/' separators, no "." or ".."
    // components, no leading separator ("" is the root). Every operation but
    // Open has a default that answers "not here".
    class Source {
    public:
        virtual ~Source() = default;
        // A stream, or null when this source does not serve the path in
        // that mode (the next source is asked).
        virtual std::unique_ptr<ByteStream> Open(const char* path, int mode) = 0;
        // Type_None, Type_File or Type_Folder.
        virtual int GetFileType(const char* path)
        {
            (void)path;
            return Type_None;
        }
        // Modification time (seconds since 1970), false when not here.
        virtual bool GetFileTime(const char* path, uint32_t& time)
        {
            (void)path;
            (void)time;
            return false;
        }
        // Appends the entries under `folder` whose names match the wildcard
        // pattern ('*', '?', case-blind; "*.*" also matches names without a
        // dot), descending into subfolders when `recurse`. Each is appended
        // as its path relative to `folder`, '/'-separated.
        virtual void FindFiles(const char* folder, const char* pattern, bool recurse, int searchType,
                               std::vector<std::string>& found)
        {
            (void)folder;
            (void)pattern;
            (void)recurse;
            (void)searchType;
            (void)found;
        }
        // Whether writes may go here.
        virtual bool CanWrite() const { return false; }
        // The operating-system path of a file of this source: the existing
        // one (`mustExist`) or the one a write would create. False when the
        // source is not on disk or cannot tell.
        virtual bool GetOSPath(const char* path, bool mustExist, std::string& osPath)
        {
            (void)path;
            (void)mustExist;
            (void)osPath;
            return false;
        }
        virtual bool RemoveFile(const char* path)
        {
            (void)path;
            return false;
        }
        // Files changed since the last call (for reloading); none by default.
        virtual void GetModifiedFiles(std::vector<std::string>& files) { (void)files; }
    };

    // Told of every open through an alias or raw path.
    struct FileAccess {
        const char* alias;      // "" for an operating-system path
        const char* sourceName; // the source that served it, "" when none did
        const char* path;       // the path as asked
        int mode;
        bool opened;
    };
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void OnFileAccess(const FileAccess& access) = 0;
    };

    // An ordered list of full paths ("Alias:folder/file.ext", the alias and
    // folder written as in the pattern).
    class FileSet {
    public:
        using iterator = std::vector<std::string>::iterator;
        using const_iterator = std::vector<std::string>::const_iterator;

        size_t size() const { return m_files.size(); }
        bool empty() const { return m_files.empty(); }
        const std::string& operator[](size_t index) const { return m_files[index]; }
        iterator begin() { return m_files.begin(); }
        iterator end() { return m_files.end(); }
        const_iterator begin() const { return m_files.begin(); }
        const_iterator end() const { return m_files.end(); }
        void push_back(std::string file) { m_files.push_back(std::move(file)); }
        size_t GetCount() const { return m_files.size(); }
        const char* GetFile(size_t index) const { return m_files[index].c_str(); }
        std::vector<std::string>& GetFiles() { return m_files; }

        // Sort predicate: alphabetical without regard to case (then by
        // bytes, so the order is total).
        static bool StrAlpha(const std::string& a, const std::string& b);

    private:
        std::vector<std::string> m_files;
    };

    // Adds a source to an alias (created when new). The library owns the
    // source from then on; on failure (no source, empty names, a source of
    // that name already on the alias) it is destroyed and false returned.
    // Equal priorities keep the order of adding.
    static bool AddAlias(const char* alias, const char* sourceName, int priority, std::unique_ptr<Source> source);
    // Removes (and destroys) the named source; the alias goes when empty.
    static bool RemoveAlias(const char* alias, const char* sourceName);
    // Removes every alias and listener (shutdown, tests).
    static void RemoveAllAliases();
    static bool HasAliasNamed(const char* alias);

    // The listener is not owned; remove it before destroying it.
    static bool AddListener(const char* name, Listener* listener);
    static void RemoveListener(const char* name);

    // Mode 1 read, 2 create/write (emptied), 3 read-write (kept, created when
    // missing). Empty proxy on failure. The stream's name is the path asked.
    static ByteStreamProxy OpenStream(const char* path, int mode);

    // Files (searchType 2), folders (1) or both (3) whose names match the
    // pattern's last component, under the pattern's folder, merged over the
    // alias's sources: a higher source hides a lower one's entry of the same
    // relative name (compared without regard to case). Sorted by relative
    // path (StrAlpha).
    static FileSet FindFiles(const char* pattern, bool recurse, int searchType);

    // Type_None, Type_File or Type_Folder (the first source that has it).
    static int GetFileType(const char* path);
    // Modification time of the file the path names (the source that serves
    // it), 0 when none.
    static uint32_t GetFileTime(const char* path);

    // Replaces an aliased path by the operating-system path of the source
    // that holds the file (mode 1) or that a write would create it in
    // (modes 2 and 3). A path without an alias is kept. The char form needs
    // a buffer of kMaxPath characters; false (buffer unchanged) on failure.
    static bool ConvertFromAlias(char* path, int mode);
    static bool ConvertFromAlias(std::string& path, int mode);

    // Splits "ALIAS:folder/sub/name.ext" into "ALIAS:", "folder/sub/",
    // "name" and ".ext" (any output may be null; each holds at most 259
    // characters plus the terminator).
    static void SplitPath(const char* path, char* alias, char* folder, char* file, char* ext);
    // The inverse: adds ':' after the alias, a separator after the folder
    // and '.' before the extension when missing. `out` holds kMaxPath.
    static void MakePath(char* out, const char* alias, const char* folder, const char* file, const char* ext);

    // Deletes the file from the first writable source that holds it (or the
    // operating-system path).
    static bool RemoveFile(const char* path);

    // Moves the file `from` over `to` (replacing it) in one step, both
    // resolved as ConvertFromAlias resolves them (`to` for writing): how a
    // file written completely under a temporary name takes its place, so a
    // failed save never leaves a half-written target. `from` is flushed to
    // the disk first (Win::MoveFileOver). A save that writes its file anew
    // uses AtomicWrite (AtomicWrite.h), which makes the temporary file too.
    static bool ReplaceFile(const char* from, const char* to);
};

// A folder on disk as a source. Mode 1 reads only; mode 3 reads and writes
// (the folder is created when missing). Null when a read-only folder does not
// exist or a writable one cannot be made.
class FilePathHD {
public:
    static std::unique_ptr<FilePath::Source> Create(const char* folder, int streamMode);
};

// Plain operating-system paths, without aliases (the same case-insensitive
// retry applies).
class FilePathHDRaw {
public:
    static int UnaliasedFileType(const char* path);
    // Seconds since 1970 (low 32 bits), 0 when the file does not exist.
    static uint32_t UnaliasedFileTime(const char* path);
    static ByteStreamProxy UnaliasedFileOpen(const char* path, int mode);
};

namespace fs {
// Whether the path starts with "NAME:" (a name without separators).
bool HasAlias(const char* path);
// Same as FilePath::SplitPath.
void SplitPath(const char* path, char* alias, char* folder, char* file, char* ext);
} // namespace fs
