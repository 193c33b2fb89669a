// The alias table: aliases, their prioritised sources and the listeners,
// and the FilePath operations that walk them.
#include "Engine/File/FilePath.h"
#include "Engine/File/FilePathInternal.h"
#include "Engine/File/FileStream.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Win/AtomicFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

using namespace FilePathInternal;

namespace {

// One place an alias looks in. The entry owns its source, so erasing the entry destroys it.
struct SourceEntry {
    std::string name;
    int priority = 0;
    std::unique_ptr<FilePath::Source> source;
};

// An entry in the table has at least one source: AddAlias fills a new one at once, and RemoveAlias
// erases it with its last source.
struct AliasEntry {
    std::string name;                 // as first added
    std::vector<SourceEntry> sources; // highest priority first; equal ones in order of adding
};

// The one alias table of the process. Recursive lock: a source may open
// another path through FilePath while serving one (a replacement image).
class FilePathRegistry {
public:
    // Built on first use, so aliases can be added from other static initialisers whatever their
    // order.
    static FilePathRegistry& Instance()
    {
        static FilePathRegistry registry;
        return registry;
    }

    // Guards both containers below. Find and Notify do not take it themselves: the caller must
    // hold it, and must keep holding it while it uses an AliasEntry pointer.
    std::recursive_mutex mutex;
    std::map<std::string, AliasEntry> aliases; // key: lower-case name
    // Listeners are not owned; each must stay alive until it is removed by name. They are called
    // in order of adding.
    std::vector<std::pair<std::string, FilePath::Listener*>> listeners;

    // Expects the bare name, without a trailing colon.
    AliasEntry* Find(std::string_view alias)
    {
        auto it = aliases.find(ToLowerAscii(alias));
        return it == aliases.end() ? nullptr : &it->second;
    }

    // Runs the listeners with the lock held. A listener must not add or remove listeners from its
    // callback, since that would change the vector being walked here.
    void Notify(const char* alias, const char* sourceName, const char* path, int mode, bool opened)
    {
        if (listeners.empty()) return;
        const FilePath::FileAccess access{alias, sourceName, path, mode, opened};
        for (const auto& [name, listener] : listeners) listener->OnFileAccess(access);
    }
};

// An aliased path parsed for the sources: the alias and the cleaned rest.
// Null when the path has no alias; logs and returns null for an unknown
// alias or a path that would leave the alias folder (`valid` false).
AliasEntry* ParseAliased(FilePathRegistry& registry, const char* path, std::string& cleaned, bool& valid)
{
    // Callers must test `valid` before the pointer: null with `valid` true means a plain path,
    // null with `valid` false means a refused one.
    valid = true;
    std::string alias, rest;
    if (!SplitAlias(path, alias, rest)) return nullptr;
    // Set to false ahead of the checks, so both early returns below report a refusal.
    valid = false;
    AliasEntry* entry = registry.Find(alias);
    if (!entry) {
        dbTracef("FILE -- Unknown alias '%s' in path '%s'", alias.c_str(), path);
        return nullptr;
    }
    if (!CleanAliasedPath(rest, cleaned)) {
        dbTracef("FILE -- Refused path '%s': it leaves its alias folder", path);
        return nullptr;
    }
    valid = true;
    return entry;
}

// Read-write counts as writing, so such an open is sent only to a source that takes writes.
bool IsWriteMode(int mode)
{
    return mode == FilePath::Mode_Write || mode == FilePath::Mode_ReadWrite;
}

} // namespace

// Takes ownership of the source in all cases; when false is returned the source is destroyed.
bool FilePath::AddAlias(const char* alias, const char* sourceName, int priority, std::unique_ptr<Source> source)
{
    if (!alias || !*alias || !sourceName || !*sourceName || !source) {
        dbTracef("FILE -- AddAlias: missing alias, source name or source");
        return false;
    }
    std::string aliasName(alias);
    if (!aliasName.empty() && aliasName.back() == ':') aliasName.pop_back(); // "DATA:" names "DATA"
    // Only one colon was dropped, so "DATA::" is still "DATA:" here and is refused. A name with a
    // separator in it is refused too.
    if (aliasName.empty() || aliasName.find_first_of(":/\\") != std::string::npos) {
        dbTracef("FILE -- AddAlias: invalid alias name '%s'", alias);
        return false;
    }
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    // Creates the entry when the alias is new. A new entry has no sources, so the duplicate check
    // below cannot fail and leave it behind empty.
    AliasEntry& entry = registry.aliases[ToLowerAscii(aliasName)];
    // Later calls may spell the alias differently; the first spelling is the one listeners are
    // given.
    if (entry.name.empty()) entry.name = aliasName;
    for (const SourceEntry& existing : entry.sources) {
        if (EqualsNoCase(existing.name, sourceName)) {
            dbTracef("FILE -- AddAlias: alias '%s' already has a source '%s'", alias, sourceName);
            return false;
        }
    }
    // Finds the first source of strictly lower priority, which keeps equal ones in order of
    // adding. With priorities 10, 5, 1, a new 5 goes in front of the 1, giving 10, 5, 5, 1.
    auto position = std::find_if(entry.sources.begin(), entry.sources.end(),
                                 [priority](const SourceEntry& e) { return e.priority < priority; });
    entry.sources.insert(position, SourceEntry{sourceName, priority, std::move(source)});
    return true;
}

bool FilePath::RemoveAlias(const char* alias, const char* sourceName)
{
    if (!alias || !sourceName) return false;
    std::string aliasName(alias);
    if (!aliasName.empty() && aliasName.back() == ':') aliasName.pop_back();
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    auto it = registry.aliases.find(ToLowerAscii(aliasName));
    if (it == registry.aliases.end()) return false;
    auto& sources = it->second.sources;
    auto source = std::find_if(sources.begin(), sources.end(),
                               [sourceName](const SourceEntry& e) { return EqualsNoCase(e.name, sourceName); });
    if (source == sources.end()) return false;
    sources.erase(source);
    // Without this the alias would still count as known, and HasAliasNamed would return true for a
    // name with nothing behind it.
    if (sources.empty()) registry.aliases.erase(it);
    return true;
}

// Drops the listeners as well, so one that is still wanted has to be added again.
void FilePath::RemoveAllAliases()
{
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    registry.aliases.clear();
    registry.listeners.clear();
}

bool FilePath::HasAliasNamed(const char* alias)
{
    if (!alias) return false;
    std::string aliasName(alias);
    if (!aliasName.empty() && aliasName.back() == ':') aliasName.pop_back();
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    return registry.Find(aliasName) != nullptr;
}

bool FilePath::AddListener(const char* name, Listener* listener)
{
    if (!name || !listener) return false;
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    // Listener names are compared exactly, unlike alias and source names, which ignore case.
    for (const auto& [existing, unused] : registry.listeners)
        if (existing == name) return false;
    registry.listeners.emplace_back(name, listener);
    return true;
}

// An unknown name is ignored.
void FilePath::RemoveListener(const char* name)
{
    if (!name) return;
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    auto& listeners = registry.listeners;
    listeners.erase(
        std::remove_if(listeners.begin(), listeners.end(), [name](const auto& entry) { return entry.first == name; }),
        listeners.end());
}

// Opens a path through its alias or straight from disk, and tells the listeners how it went. An
// empty proxy means failure. The lock is held throughout, including while a source opens its file.
ByteStreamProxy FilePath::OpenStream(const char* path, int mode)
{
    if (!path || !*path || mode < Mode_Read || mode > Mode_ReadWrite) return {};
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);

    std::string cleaned;
    bool valid = true;
    AliasEntry* alias = ParseAliased(registry, path, cleaned, valid);
    // A refused path ends here and is not reported to the listeners.
    if (!valid) return {};
    if (!alias) {
        // Both names are empty in the report, which marks an access that went through no alias.
        ByteStreamProxy proxy = FilePathHDRaw::UnaliasedFileOpen(path, mode);
        registry.Notify("", "", path, mode, static_cast<bool>(proxy));
        return proxy;
    }

    const bool writing = IsWriteMode(mode);
    for (SourceEntry& entry : alias->sources) {
        // A write goes to the first source that takes writes; reads walk
        // every source in priority order.
        if (writing && !entry.source->CanWrite()) continue;
        std::unique_ptr<ByteStream> stream = entry.source->Open(cleaned.c_str(), mode);
        if (!stream) {
            // A failed write stops the search. Going on would put the file into a source of lower
            // priority than the one meant to receive it.
            if (writing) break;
            continue;
        }
        // Gives the stream the path as the caller wrote it, alias included, in place of the
        // cleaned one the source was opened with.
        if (auto* file = dynamic_cast<FileStream*>(stream.get())) file->SetStreamName(path);
        registry.Notify(alias->name.c_str(), entry.name.c_str(), path, mode, true);
        return ByteStreamProxy(std::move(stream));
    }
    if (writing) dbTracef("FILE -- Unable to open '%s' for writing", path);
    // The alias is known but no source delivered a stream, so the source name is left empty.
    registry.Notify(alias->name.c_str(), "", path, mode, false);
    return {};
}

// Splits the pattern into a folder prefix and a name pattern, collects matches relative to that
// folder, then sorts them and puts the prefix back. A refused or unresolved folder gives an empty
// set, and listeners are not told of searches.
FilePath::FileSet FilePath::FindFiles(const char* pattern, bool recurse, int searchType)
{
    FileSet result;
    if (!pattern || !*pattern) return result;
    // An out-of-range search type is treated as a search for files.
    if (searchType < Search_Folders || searchType > Search_All) searchType = Search_Files;

    // "Alias:folder/sub/" + "name pattern"; the prefix is kept as written.
    const std::string text(pattern);
    const size_t lastSeparator = text.find_last_of("/\\");
    size_t prefixLength = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    // With no separator, the alias's colon ends the prefix: "Data:*.txt" gives "Data:" and
    // "*.txt". Otherwise the alias would end up in the name pattern.
    if (prefixLength == 0 && fs::HasAlias(pattern)) prefixLength = text.find(':') + 1;
    const std::string prefix = text.substr(0, prefixLength);
    // A pattern that stops at the prefix, such as "Data:art/", matches all names in that folder.
    const std::string namePattern = prefixLength < text.size() ? text.substr(prefixLength) : std::string(1, '*');
    // Results use the caller's last separator throughout; without one they use '/'.
    const char separator = lastSeparator == std::string::npos ? '/' : text[lastSeparator];

    std::vector<std::string> merged; // paths relative to the searched folder, '/'-separated
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    std::string cleaned;
    bool valid = true;
    AliasEntry* alias = ParseAliased(registry, prefix.c_str(), cleaned, valid);
    if (!valid) return result;
    if (alias) {
        // Only the keys matter: emplace reports whether the path is new. Sources are walked from
        // the highest priority down, so the first spelling found is kept.
        std::map<std::string, bool> seen; // lower-case relative path
        for (SourceEntry& entry : alias->sources) {
            std::vector<std::string> found;
            entry.source->FindFiles(cleaned.c_str(), namePattern.c_str(), recurse, searchType, found);
            for (std::string& file : found) {
                // A higher source hides a lower one's file of the same name.
                if (seen.emplace(ToLowerAscii(file), true).second) merged.push_back(std::move(file));
            }
        }
    } else {
        std::string osFolder;
        // A pattern without a folder searches ".".
        if (!ResolveRaw(prefix.empty() ? "." : prefix.c_str(), false, osFolder)) return result;
        ListOnDisk(osFolder, namePattern, recurse, searchType, merged);
    }

    // Sorted while the paths still use '/', so the order does not depend on the separator the
    // caller chose.
    std::sort(merged.begin(), merged.end(), FileSet::StrAlpha);
    for (std::string& file : merged) {
        if (separator != '/') std::replace(file.begin(), file.end(), '/', separator);
        result.push_back(prefix + file);
    }
    return result;
}

// The first source that knows the path decides, so a higher source's entry hides a lower one's,
// even when one is a file and the other a folder.
int FilePath::GetFileType(const char* path)
{
    if (!path || !*path) return Type_None;
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    std::string cleaned;
    bool valid = true;
    AliasEntry* alias = ParseAliased(registry, path, cleaned, valid);
    if (!valid) return Type_None;
    if (!alias) return FilePathHDRaw::UnaliasedFileType(path);
    for (SourceEntry& entry : alias->sources) {
        const int type = entry.source->GetFileType(cleaned.c_str());
        if (type != Type_None) return type;
    }
    return Type_None;
}

uint32_t FilePath::GetFileTime(const char* path)
{
    if (!path || !*path) return 0;
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    std::string cleaned;
    bool valid = true;
    AliasEntry* alias = ParseAliased(registry, path, cleaned, valid);
    if (!valid) return 0;
    if (!alias) return FilePathHDRaw::UnaliasedFileTime(path);
    for (SourceEntry& entry : alias->sources) {
        // Skips sources without the path. The first one that has it gives the final answer: if it
        // cannot tell the time the result is 0, and a lower source's hidden copy is not asked.
        if (entry.source->GetFileType(cleaned.c_str()) == Type_None) continue;
        uint32_t time = 0;
        return entry.source->GetFileTime(cleaned.c_str(), time) ? time : 0;
    }
    return 0;
}

// Replaces an aliased path with a path on disk. On failure `path` keeps its old value, because it
// is assigned only once a source has answered.
bool FilePath::ConvertFromAlias(std::string& path, int mode)
{
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    std::string cleaned;
    bool valid = true;
    AliasEntry* alias = ParseAliased(registry, path.c_str(), cleaned, valid);
    if (!valid) return false;
    // A path without an alias is left as it is and succeeds unless it is empty; whether the file
    // exists is not checked.
    if (!alias) return !path.empty();
    const bool writing = IsWriteMode(mode);
    for (SourceEntry& entry : alias->sources) {
        std::string osPath;
        if (writing) {
            if (!entry.source->CanWrite()) continue;
            // The file a write would replace, or the one it would create.
            if (!entry.source->GetOSPath(cleaned.c_str(), false, osPath)) return false;
        } else {
            // For reading, the source must have the path and be able to name it on disk; otherwise
            // the next source is tried.
            if (entry.source->GetFileType(cleaned.c_str()) == Type_None) continue;
            if (!entry.source->GetOSPath(cleaned.c_str(), true, osPath)) continue;
        }
        path = osPath;
        return true;
    }
    return false;
}

// The buffer must have room for kMaxPath characters whatever the length of the path now in it,
// since the converted path may be longer. It is untouched on failure.
bool FilePath::ConvertFromAlias(char* path, int mode)
{
    if (!path) return false;
    std::string converted(path);
    if (!ConvertFromAlias(converted, mode)) return false;
    // Equal is already too long, because the terminator needs a place: at most kMaxPath - 1
    // characters fit.
    if (converted.size() >= kMaxPath) {
        dbTracef("FILE -- Path '%s' too long for its buffer", converted.c_str());
        return false;
    }
    std::memcpy(path, converted.c_str(), converted.size() + 1);
    return true;
}

// Resolves `from` as a read and `to` as a write, so the two may come from different sources of one
// alias. The lock is held only inside each conversion, not during the move.
bool FilePath::ReplaceFile(const char* from, const char* to)
{
    if (!from || !*from || !to || !*to) return false;
    std::string source = from;
    std::string target = to;
    if (!ConvertFromAlias(source, Mode_Read) || !ConvertFromAlias(target, Mode_Write)) return false;
    return Win::MoveFileOver(source, target).Ok();
}

bool FilePath::RemoveFile(const char* path)
{
    if (!path || !*path) return false;
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    std::string cleaned;
    bool valid = true;
    AliasEntry* alias = ParseAliased(registry, path, cleaned, valid);
    if (!valid) return false;
    if (!alias) {
        std::string osPath;
        // Only files are removed; a folder gives false.
        if (!ResolveRaw(path, false, osPath) || OSFileType(osPath) != Type_File) return false;
        return std::remove(osPath.c_str()) == 0;
    }
    for (SourceEntry& entry : alias->sources) {
        // Passes over read-only sources and those without the file. The first source left makes
        // the attempt and its result is final, so at most one copy is removed. A copy in another
        // source may then become visible under the same path.
        if (!entry.source->CanWrite() || entry.source->GetFileType(cleaned.c_str()) != Type_File) continue;
        return entry.source->RemoveFile(cleaned.c_str());
    }
    return false;
}

namespace FilePathInternal {

// Works out where a write to `path` would land without opening it, creating missing parent folders
// on the way. InvalidPath is kept for an unknown alias or a path leaving its folder; a null or
// empty path, or a target that cannot be prepared, gives No.
WriteTargetFound FindWriteTarget(const char* path, WriteTarget& target)
{
    if (!path || !*path) return WriteTargetFound::No;
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    std::string cleaned;
    bool valid = true;
    AliasEntry* alias = ParseAliased(registry, path, cleaned, valid);
    if (!valid) return WriteTargetFound::InvalidPath;
    // Clears what an earlier call left, so a path without an alias comes back with empty alias and
    // source names.
    target = WriteTarget{};
    if (!alias) {
        const bool found = ResolveRaw(path, true, target.osPath) && CreateParentFolders(target.osPath);
        return found ? WriteTargetFound::Yes : WriteTargetFound::No;
    }
    // Uses the spelling first added, as OpenStream does in its reports.
    target.alias = alias->name;
    for (SourceEntry& entry : alias->sources) {
        if (!entry.source->CanWrite()) continue;
        // Only the first writable source is asked, as for any write.
        if (!entry.source->GetOSPath(cleaned.c_str(), false, target.osPath) || !CreateParentFolders(target.osPath))
            return WriteTargetFound::No;
        target.source = entry.name;
        return WriteTargetFound::Yes;
    }
    return WriteTargetFound::No;
}

// Reports an access made outside OpenStream to the same listeners. The lock is recursive, so a
// thread that already holds it may call this.
void NotifyFileAccess(const char* alias, const char* sourceName, const char* path, int mode, bool opened)
{
    FilePathRegistry& registry = FilePathRegistry::Instance();
    std::lock_guard lock(registry.mutex);
    registry.Notify(alias, sourceName, path, mode, opened);
}

} // namespace FilePathInternal
