// The text side of FilePath: alias splitting, path cleaning, wildcards and
// the split/make functions over 260-character buffers.
#include "Engine/File/FilePath.h"
#include "Engine/File/FilePathInternal.h"

#include <algorithm>
#include <cstring>

namespace FilePathInternal {

// Takes path text apart and puts it together without touching the disk. Aliased text is split at
// its first ':' and the rest is cleaned into the relative form that sources expect, while
// SplitPath and MakePath do similar work for callers with fixed buffers, writing through CopyPart
// so that long parts are cut and terminated. The functions share no state, and the string helpers
// report bad input by returning false.
bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*") return true; // the old convention: every name
    // Iterative matcher with one backtrack point: linear in practice and no
    // recursion a long pattern could exhaust.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // Lets the '*' match nothing at first and remembers where to resume. Only the latest
            // '*' is kept, as giving an earlier one more characters cannot help.
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || ToLowerAscii(pattern[p]) == ToLowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Gives the last '*' one more character and tries again. For "*.lua" on "a.b.lua" the
            // first '.' fails at 'b', so the star grows until it covers "a.b".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so what is left of the pattern may only be stars, skipped above.
    return p == pattern.size();
}

// For example "/Art//./x/../y.lua" becomes "Art/y.lua", and "a/../../b" fails at the second "..".
// On failure `cleaned` keeps its old value. It must not be the string behind `text`, since the
// parts are views into that.
bool CleanAliasedPath(std::string_view text, std::string& cleaned)
{
    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '/' && text[i] != '\\') {
            // Sources take the path as a C string, so an embedded '\0' would silently cut it
            // short.
            if (text[i] == ':' || text[i] == '\0') return false; // a drive or a second alias
            continue;
        }
        const std::string_view part = text.substr(begin, i - begin);
        begin = i + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Never above the source root: the alias is a sandbox.
            if (parts.empty()) return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    cleaned.clear();
    for (const std::string_view part : parts) {
        if (!cleaned.empty()) cleaned += '/';
        cleaned += part;
    }
    return true;
}

bool SplitAlias(std::string_view path, std::string& alias, std::string& rest)
{
    const size_t colon = path.find_first_of(":/\\");
    // The ':' must come before any separator: "Data:Art/x" has an alias, "dir/a:b" and ":x" have
    // none.
    if (colon == std::string_view::npos || colon == 0 || path[colon] != ':') return false;
    alias.assign(path.substr(0, colon));
    rest.assign(path.substr(colon + 1));
    return true;
}

std::string ToOSSeparators(std::string_view path)
{
    std::string os(path);
    std::replace(os.begin(), os.end(), '\\', '/');
    return os;
}

} // namespace FilePathInternal

namespace {

// A null `out` skips the part; otherwise it must hold kMaxPath characters, as up to 259 and the
// terminator are written.
void CopyPart(char* out, const char* begin, size_t length)
{
    if (!out) return;
    length = std::min(length, FilePath::kMaxPath - 1);
    std::memcpy(out, begin, length);
    out[length] = '\0';
}

void Append(std::string& out, const char* text)
{
    if (text) out += text;
}

} // namespace

bool FilePath::FileSet::StrAlpha(const std::string& a, const std::string& b)
{
    const int order = Win::CompareNoCase(a, b);
    // Names equal but for case fall back to bytes, so "A.lua" sorts before "a.lua".
    return order != 0 ? order < 0 : a < b;
}

void FilePath::SplitPath(const char* path, char* alias, char* folder, char* file, char* ext)
{
    const char* text = path ? path : "";
    const size_t length = std::strlen(text);
    size_t pos = 0;

    // Alias: "NAME:" before any separator.
    const size_t special = std::strcspn(text, ":/\\");
    if (special > 0 && text[special] == ':') {
        CopyPart(alias, text, special + 1);
        pos = special + 1;
    } else {
        CopyPart(alias, text, 0);
    }

    // Folder: up to and including the last separator.
    size_t nameStart = pos;
    // Starts after the alias, so in "Data:x.lua" the folder is empty and the name begins right
    // behind the ':'.
    for (size_t i = pos; i < length; ++i)
        if (text[i] == '/' || text[i] == '\\') nameStart = i + 1;
    CopyPart(folder, text + pos, nameStart - pos);

    // Extension: from the last '.' of the name.
    size_t dot = length;
    // Searches the name only, so the dot in "v1.2/readme" is no extension. "a.tar.gz" gives
    // "a.tar" and ".gz"; ".cfg" gives an empty name.
    for (size_t i = nameStart; i < length; ++i)
        if (text[i] == '.') dot = i;
    CopyPart(file, text + nameStart, dot - nameStart);
    CopyPart(ext, text + dot, length - dot);
}

void FilePath::MakePath(char* out, const char* alias, const char* folder, const char* file, const char* ext)
{
    if (!out) return;
    // Built apart and copied last, so the inputs may point into `out`. A result over 259
    // characters is cut without notice.
    std::string path;
    if (alias && *alias) {
        path += alias;
        if (path.back() != ':') path += ':';
    }
    if (folder && *folder) {
        // "Data", "Art\UI", "x" and "lua" give "Data:Art\UI\x.lua"; a folder with no separator, or
        // with both kinds, gets '/'.
        path += folder;
        const char last = path.back();
        if (last != '/' && last != '\\') {
            // Keep the folder's own style of separator.
            path += (std::strchr(folder, '\\') && !std::strchr(folder, '/')) ? '\\' : '/';
        }
    }
    Append(path, file);
    if (ext && *ext) {
        if (*ext != '.') path += '.';
        path += ext;
    }
    CopyPart(out, path.data(), path.size());
}

namespace fs {

bool HasAlias(const char* path)
{
    if (!path) return false;
    const size_t special = std::strcspn(path, ":/\\");
    return special > 0 && path[special] == ':';
}

void SplitPath(const char* path, char* alias, char* folder, char* file, char* ext)
{
    FilePath::SplitPath(path, alias, folder, file, ext);
}

} // namespace fs
