/*
 * Folds one byte at a time through the header's constexpr ToLowerAscii; the prefix and suffix
 * tests cut a view and hand it to EqualsNoCase, so only the string overload of ToLowerAscii builds
 * a new string.
 */
#include "Engine/Win/AsciiText.h"

namespace Win {

std::string ToLowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) c = ToLowerAscii(c);
    return lower;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // The size test must come first: with a longer suffix the unsigned subtraction would wrap and
    // substr would throw.
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Where char is signed, byte 0xC3 would be negative and sort before 'a' without this cast.
        const auto ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string_view TrimAscii(std::string_view text, std::string_view spaces)
{
    const size_t first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos) return {};
    // For " ab " first is 1 and last is 2, giving length 2.
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

} // namespace Win
