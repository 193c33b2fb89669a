#pragma once
// Helpers shared by the FilePath sources; not for other folders.
#include "Engine/Win/AsciiText.h"

#include <string>
#include <string_view>
#include <vector>

namespace FilePathInternal {

// Names and paths fold as every other name in the program does.
using Win::EqualsNoCase;
using Win::ToLowerAscii;

// '*' any run, '?' one character, compared without regard to case; "*.*"
// matches every name, with or without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The part of an aliased path after the alias, made safe for a source:
// separators become '/', "." and empty components go, ".." folds into its
// parent. False when ".." would climb above the source root or the text
// names a drive or another alias (':'). A leading separator means the root.
bool CleanAliasedPath(std::string_view text, std::string& cleaned);

// Splits "NAME:rest" into the alias name and the rest; false without alias.
bool SplitAlias(std::string_view path, std::string& alias, std::string& rest);

// An operating-system path with '\\' turned into '/'.
std::string ToOSSeparators(std::string_view path);

// Finds `relative` ('/'-separated, no "..") under `root` on disk. Each
// component that does not exist with its exact case is matched without
// regard to case against the folder's entries. With `forCreate`, missing
// components are kept as written (a file or folders to be made).
bool ResolveOnDisk(const std::string& root, const std::string& relative, bool forCreate, std::string& osPath);

// The same for an operating-system path (absolute, or relative to the
// working folder; '\\' or '/' separators).
bool ResolveRaw(const char* path, bool forCreate, std::string& osPath);

// Creates the folders of osPath's parent that are missing; false on failure.
bool CreateParentFolders(const std::string& osPath);

// 0 none, 1 file, 2 folder.
int OSFileType(const std::string& osPath);
bool OSFileTime(const std::string& osPath, unsigned int& time);

// Appends entries under osFolder matching the pattern (see Source::FindFiles).
void ListOnDisk(const std::string& osFolder, const std::string& pattern, bool recurse, int searchType,
                std::vector<std::string>& found);

// Where a write of `path` would go, chosen as FilePath::OpenStream chooses
// it (the first writable source of the alias; an unaliased path as given),
// with the missing folders made. `alias` and `source` name what served it
// ("" for an operating-system path).
struct WriteTarget {
    std::string osPath;
    std::string alias;
    std::string source;
};
enum class WriteTargetFound { Yes, No, InvalidPath };
// InvalidPath: an unknown alias or a path leaving its folder (traced, as
// OpenStream does); No: nothing takes the write.
WriteTargetFound FindWriteTarget(const char* path, WriteTarget& target);

// Tells the file-access listeners of an open, as OpenStream does.
void NotifyFileAccess(const char* alias, const char* sourceName, const char* path, int mode, bool opened);

} // namespace FilePathInternal
