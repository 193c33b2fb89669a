#pragma once
// ASCII case folding, case-blind comparison and whitespace trimming: the one
// implementation every folder uses (math's StrEqualsNoCase forwards here).
//
// Locale-free on purpose: names, keys and paths must compare alike on every
// machine, whatever the user's locale. Only 'A'-'Z' fold to 'a'-'z'; bytes
// 128-255 (UTF-8 sequences) and the punctuation between the two letter
// ranges ('[' '_' '`' ...) compare exactly. Ordering folds to lower case, as
// the Windows runtime's _stricmp does, so '_' sorts before letters.
// Wide text folds beyond ASCII through Localizer::FoldCase instead.
#include <string>
#include <string_view>

namespace Win {

constexpr char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ToLowerAscii(std::string_view text);

// Same length and every character equal after folding.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
// < 0, 0 or > 0: folded characters compared in turn as unsigned bytes; a
// proper prefix comes first.
int CompareNoCase(std::string_view a, std::string_view b);

// The characters C's isspace accepts in the "C" locale.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

constexpr bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without leading and trailing characters of `spaces`. Readers
// whose format counts fewer characters as space (" \t" for key names) pass
// their own set.
std::string_view TrimAscii(std::string_view text, std::string_view spaces = kAsciiSpace);

} // namespace Win
