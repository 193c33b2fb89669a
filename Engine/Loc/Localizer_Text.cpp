// Text conversions, comparisons and number formatting of the localiser.
#include "Engine/Loc/Localizer.h"

#include "Engine/Win/Format.h"
#include "Engine/Win/Text.h"

namespace {

// True when the format holds exactly one conversion of a 32-bit integer
// (d, i, u, x, X, o) with flags, a width and a precision written as digits,
// and otherwise only text and "%%". Anything else could make the formatter
// read an argument that is not there.
bool IsSingleIntegerFormat(std::u16string_view format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') continue;
        if (++i >= format.size()) return false;
        if (format[i] == u'%') continue;
        while (i < format.size() && (format[i] == u'-' || format[i] == u'+' || format[i] == u' ' || format[i] == u'#' ||
                                     format[i] == u'0')) {
            ++i;
        }
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') ++i;
        if (i < format.size() && format[i] == u'.') {
            ++i;
            while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') ++i;
        }
        if (i < format.size() && (format[i] == u'l' || format[i] == u'h')) ++i;
        if (i >= format.size()) return false;
        switch (format[i]) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': ++conversions; break;
        default: return false;
        }
    }
    return conversions == 1;
}

} // namespace

bool Localizer::ConvertNumber2Localized(char16_t* buffer, size_t size, int32_t number, const char16_t* format)
{
    if (!buffer || size == 0) return false;
    buffer[0] = u'\0';
    if (!format || !IsSingleIntegerFormat(format)) return false;
    // English digits and no grouping: the locale's form for the languages
    // the game ships.
    const std::u16string text = Win::FormatWide(format, number);
    if (text.size() + 1 > size) return false;
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
    return true;
}

bool Localizer::ConvertNumber2LocalizedNarrow(const char* format, int32_t number, char16_t* buffer, size_t size)
{
    if (!format) {
        if (buffer && size > 0) buffer[0] = u'\0';
        return false;
    }
    const std::u16string wide = Win::Utf8ToUtf16(format);
    return ConvertNumber2Localized(buffer, size, number, wide.c_str());
}

LocString Localizer::ConvertLocToString(std::u16string_view text)
{
    return LocString(text);
}

LocString Localizer::String2LocString(std::string_view utf8)
{
    return LocString(Win::Utf8ToUtf16(utf8));
}

std::string Localizer::LocString2String(const LocString& text)
{
    return Win::Utf16ToUtf8(text.text);
}

char16_t Localizer::FoldCase(char16_t c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (c < 0x100) {
        if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
        if (c == 0xB5) return 0x3BC; // micro sign folds to Greek mu
        return c;
    }
    if (c < 0x180) {
        // Latin Extended-A: mostly upper/lower pairs; the pairs start on an
        // even unit before 0x138 and between 0x14A and 0x177, on an odd one
        // elsewhere. 0x130 (dotted I) has no simple folding.
        if (c == 0x178) return 0xFF;
        if (c == 0x17F) return u's';
        if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
            return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
        }
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
        }
        return c;
    }
    if (c >= 0x370 && c < 0x400) {
        if (c == 0x386) return 0x3AC;
        if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 37);
        if (c == 0x38C) return 0x3CC;
        if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 63);
        if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
        if (c == 0x3C2) return 0x3C3; // final sigma
        return c;
    }
    if (c >= 0x400 && c < 0x500) {
        if (c <= 0x40F) return static_cast<char16_t>(c + 80);
        if (c <= 0x42F) return static_cast<char16_t>(c + 32);
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF)) {
            return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
        }
        return c;
    }
    return c;
}

bool Localizer::CompareEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

bool Localizer::CompareStrict(std::u16string_view a, std::u16string_view b)
{
    return a == b;
}

int Localizer::CompareSort(std::u16string_view a, std::u16string_view b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const char16_t x = FoldCase(a[i]);
        const char16_t y = FoldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}
