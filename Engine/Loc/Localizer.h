#pragma once
// The localiser: string tables by numeric id, formatting, number conversion
// and text comparisons.
//
// String tables are plain UTF-8 files named "*.loc":
//
//   # a comment line (also blank lines are skipped)
//   1500<TAB>Computer %1%
//   1706<TAB>Line one\nline two
//
// One entry per line: a decimal id (up to 4294967295), one tab, the text.
// In the text "\n" is a line break, "\t" a tab and "\\" a backslash; any
// other backslash stays as written. A UTF-8 byte-order mark and "\r\n" line
// ends are accepted. A malformed line (no tab, an id that is not a number)
// is skipped with a trace line.
//
// ResLoadFolder loads every table of a folder, in alphabetical order of
// file name. Tables loaded later override the ids of earlier ones (within a
// folder: the later file; across folders: the later load), and unloading a
// table brings back what it covered.
//
// A missing id: HasString is false and GetString gives the empty text.
// FormatText and ConvertLocIDToString give the visible placeholder "$<id>"
// ("$1500"), so a missing text stands out on screen, with a trace line the
// first time each id is asked for (screens ask every frame); ResUnloadAll
// forgets which ids were reported. After 1024 distinct missing ids one last
// line says that no further ones are reported.
//
// All functions are static over one table set owned by Localizer.cpp (a
// named singleton that needs no set-up); ResUnloadAll empties it at
// shutdown and between tests. Any thread may call them.
#include "Engine/Loc/LocString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Localizer {
public:
    // The files a ResLoadFolder call loaded, as found ("Locale:english/
    // game.loc"); what ResUnload takes back.
    using ResourceList = std::vector<std::string>;

    // Loads the "*.loc" files of a folder: an alias path ("Locale:english")
    // or an operating-system path ("Engine\\Locale\\english"). Empty list
    // (with a trace line) when the folder has no table that could be read.
    static ResourceList ResLoadFolder(const char* folder);
    // Unloads the tables of the list (for a file loaded twice, the later
    // load). Unknown entries are ignored.
    static void ResUnload(const ResourceList& list);
    static void ResUnloadAll();

    static bool HasString(uint32_t id);
    // The text of the id; the empty text when missing.
    static LocString GetString(uint32_t id);
    // False (out untouched) when missing.
    static bool GetString(uint32_t id, LocString& out);

    // The text of the id with "%1%".."%4%" replaced by the arguments in
    // order (each argument any wide text: const char16_t*, std::u16string,
    // LocString). Markers without an argument stay as written; other '%'
    // texts ("%1title%", "100%") are kept. Arguments are not scanned for
    // markers again.
    template <typename... Args>
    static LocString FormatText(uint32_t id, const Args&... args)
    {
        static_assert(sizeof...(Args) <= 4, "FormatText takes at most four arguments");
        const std::u16string_view views[] = {ArgView(args)..., std::u16string_view()};
        return FormatTextArgs(id, views, sizeof...(Args));
    }
    // The same with the format text given directly.
    template <typename... Args>
    static LocString FormatText(std::u16string_view format, const Args&... args)
    {
        static_assert(sizeof...(Args) <= 4, "FormatText takes at most four arguments");
        const std::u16string_view views[] = {ArgView(args)..., std::u16string_view()};
        return LocString(Substitute(format, views, sizeof...(Args)));
    }

    // Writes `number` with a printf format holding exactly one integer
    // conversion (u"%d", u"%02d", u"%5i", u"%x"...; no '*' and no 64-bit
    // sizes). False, with an empty buffer (when size > 0), when the format
    // is not of that kind or the text and its terminator do not fit.
    static bool ConvertNumber2Localized(char16_t* buffer, size_t size, int32_t number, const char16_t* format);
    // The narrow-format form, for a fixed wide buffer.
    template <size_t N>
    static bool ConvertNumber2Localized(const char* format, int32_t number, char16_t (&buffer)[N])
    {
        return ConvertNumber2LocalizedNarrow(format, number, buffer, N);
    }

    // "$1234" gives the text of id 1234 (the placeholder "$1234" when
    // missing); any other text is returned unchanged.
    static LocString ConvertLocIDToString(std::u16string_view text);
    static LocString ConvertLocIDToString(std::string_view utf8);
    // Wide text as localised text.
    static LocString ConvertLocToString(std::u16string_view text);
    // UTF-8 <-> UTF-16 (malformed input becomes U+FFFD).
    static LocString String2LocString(std::string_view utf8);
    static std::string LocString2String(const LocString& text);

    // Equal without regard to case: UTF-16 units compared after simple case
    // folding (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic).
    static bool CompareEqual(std::u16string_view a, std::u16string_view b);
    // Equal unit for unit.
    static bool CompareStrict(std::u16string_view a, std::u16string_view b);
    // Order without regard to case: < 0, 0 or > 0 (folded units compared in
    // turn; a prefix comes first).
    static int CompareSort(std::u16string_view a, std::u16string_view b);

    // The simple case folding the comparisons use (upper to lower case).
    static char16_t FoldCase(char16_t unit);

private:
    static std::u16string_view ArgView(std::u16string_view text) { return text; }
    static std::u16string_view ArgView(const char16_t* text) { return text ? text : u""; }
    static std::u16string_view ArgView(const LocString& text) { return text.text; }

    static LocString FormatTextArgs(uint32_t id, const std::u16string_view* args, size_t count);
    static std::u16string Substitute(std::u16string_view format, const std::u16string_view* args, size_t count);
    static bool ConvertNumber2LocalizedNarrow(const char* format, int32_t number, char16_t* buffer, size_t size);
};
