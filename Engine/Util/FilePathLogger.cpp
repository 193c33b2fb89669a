/*
 * Receives every file access the file library reports and writes it to a set of text listings.
 * LogFiles finishes building a listing before adding it to the shared list. OnFileAccess then
 * offers each access to every listing, which filters it and writes either a line per access or a
 * path the first time it opens. One mutex guards the list and, through it, the listings' files and
 * their sets of seen paths.
 */
#include "Engine/Util/FilePathLogger.h"

#include "Engine/Util/LogFile.h"
#include "Engine/Win/AsciiText.h"

#include <set>
#include <string>
#include <string_view>

namespace {

// Alias names may be given as "DATA:" as well as "data".
std::string_view AliasName(const char* alias)
{
    std::string_view name = alias ? alias : "";
    // Only one trailing colon is removed, and the case is left alone: "DATA:" gives "DATA", which
    // Matches then compares without regard to case.
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    return name;
}

// The form under which two spellings of one file count once.
std::string FileKey(const char* path)
{
    std::string key = path ? path : "";
    // "Art\Foo.TGA" and "art/foo.tga" both become "art/foo.tga". Repeated separators are not
    // folded, so "art//foo.tga" would count as another file.
    for (char& c : key) c = c == '\\' ? '/' : Win::ToLowerAscii(c);
    return key;
}

const char* ModeText(int mode)
{
    switch (mode) {
    case FilePath::Mode_Read: return "R";
    case FilePath::Mode_Write: return "W";
    case FilePath::Mode_ReadWrite: return "RW";
    default: return "?";
    }
}

} // namespace

struct FilePathLogger::Listing {
    std::string alias;      // "" = any
    std::string sourceName; // "" = any
    bool everyAccess = false;
    LogFile file;
    std::set<std::string> seen; // files only: the files listed so far

    bool Matches(const FilePath::FileAccess& access) const
    {
        // An access with a null alias has the empty name here, so it passes only a listing that
        // has no alias filter.
        if (!alias.empty() && !Win::EqualsNoCase(alias, AliasName(access.alias))) return false;
        if (!sourceName.empty() && !Win::EqualsNoCase(sourceName, access.sourceName ? access.sourceName : ""))
            return false;
        return true;
    }
};

FilePathLogger::FilePathLogger() = default;
FilePathLogger::~FilePathLogger() = default;

bool FilePathLogger::LogFiles(const char* alias, const char* sourceName, const char* file, bool everyAccess)
{
    auto listing = std::make_unique<Listing>();
    listing->alias = std::string(AliasName(alias));
    listing->sourceName = sourceName ? sourceName : "";
    listing->everyAccess = everyAccess;
    // Opened before taking the lock: opening a file tells the listeners,
    // this logger among them.
    if (!listing->file.CreateWithName(file, true, false)) return false;
    std::lock_guard guard(m_lock);
    m_listings.push_back(std::move(listing));
    return true;
}

void FilePathLogger::AddComment(const char* text)
{
    std::lock_guard guard(m_lock);
    for (auto& listing : m_listings) listing->file.puts(text ? text : "");
}

size_t FilePathLogger::GetListingCount() const
{
    std::lock_guard guard(m_lock);
    return m_listings.size();
}

void FilePathLogger::OnFileAccess(const FilePath::FileAccess& access)
{
    const char* path = access.path ? access.path : "";
    const bool raw = !access.alias || !*access.alias;
    std::lock_guard guard(m_lock);
    for (auto& listing : m_listings) {
        if (!listing->Matches(access)) continue;
        if (listing->everyAccess) {
            // Failure is tested first, so an operating-system path that did not open shows "not
            // found" rather than "os".
            const char* source = !access.opened ? "not found" : raw ? "os" : access.sourceName;
            listing->file.printf("%s %s (%s)", ModeText(access.mode), path, source);
        } else if (access.opened && listing->seen.insert(FileKey(path)).second) {
            // The key enters the set only after a successful open, so failed attempts do not use
            // up the file's one line. The path is written as that first open spelled it.
            listing->file.puts(path);
        }
    }
}
