#include "corvex/internal/core/ChatText.h"

#include <fstream>
#include <string>
#include <utility>

namespace Corvex {

namespace {

struct UnitRange {
    char16_t first;
    char16_t last;
};

// Letters and digits of the basic plane, in ascending order. Marks,
// punctuation and symbols between them are left out, so they separate
// words as spaces do.
constexpr UnitRange kWordRanges[] = {
    {0x0030, 0x0039}, {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA},
    {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02C1}, {0x02C6, 0x02D1}, {0x02E0, 0x02E4}, {0x02EC, 0x02EC},
    {0x02EE, 0x02EE}, {0x0370, 0x0374}, {0x0376, 0x0377}, {0x037A, 0x037D}, {0x037F, 0x037F}, {0x0386, 0x0386},
    {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03F5}, {0x03F7, 0x0481}, {0x048A, 0x052F},
    {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0560, 0x0588}, {0x05D0, 0x05EA}, {0x05EF, 0x05F2}, {0x0620, 0x064A},
    {0x0660, 0x0669}, {0x066E, 0x066F}, {0x0671, 0x06D3}, {0x06D5, 0x06D5}, {0x06F0, 0x06FC}, {0x0904, 0x0939},
    {0x093D, 0x093D}, {0x0950, 0x0950}, {0x0958, 0x0961}, {0x0966, 0x096F}, {0x0E01, 0x0E30}, {0x0E32, 0x0E33},
    {0x0E40, 0x0E46}, {0x0E50, 0x0E59}, {0x10A0, 0x10C5}, {0x10D0, 0x10FA}, {0x10FC, 0x10FF}, {0x1100, 0x11FF},
    {0x1E00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59},
    {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FC2, 0x1FC4},
    {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC},
    {0x3005, 0x3007}, {0x3041, 0x3096}, {0x309D, 0x309F}, {0x30A1, 0x30FA}, {0x30FC, 0x30FF}, {0x3105, 0x312F},
    {0x3131, 0x318E}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA48C}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6D},
    {0xFF10, 0xFF19}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}, {0xFF66, 0xFFBE},
};

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Pairs of upper and lower case on neighbouring units, the upper one on an
// even unit (`evenUpper`) or an odd one.
char16_t FoldPair(char16_t unit, bool evenUpper)
{
    return ((unit % 2 == 0) == evenUpper) ? static_cast<char16_t>(unit + 1) : unit;
}

} // namespace

bool IsChatWordUnit(char16_t unit)
{
    uint32_t low = 0;
    uint32_t high = sizeof kWordRanges / sizeof kWordRanges[0];
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (unit < kWordRanges[middle].first) {
            high = middle;
        } else if (unit > kWordRanges[middle].last) {
            low = middle + 1;
        } else {
            return true;
        }
    }
    return false;
}

char16_t FoldChatCase(char16_t c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (c < 0x100) {
        if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
        if (c == 0xB5) return 0x3BC; // the micro sign is Greek mu
        return c;
    }
    if (c < 0x180) {
        // 0x130 (dotted capital I) has no simple folding.
        if (c == 0x178) return 0xFF;
        if (c == 0x17F) return u's';
        if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
            return FoldPair(c, true);
        }
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return FoldPair(c, false);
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
    if (c >= 0x400 && c < 0x530) {
        if (c <= 0x40F) return static_cast<char16_t>(c + 80);
        if (c <= 0x42F) return static_cast<char16_t>(c + 32);
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
            return FoldPair(c, true);
        }
        return c;
    }
    if (c >= 0x531 && c <= 0x556) return static_cast<char16_t>(c + 48); // Armenian
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return FoldPair(c, true);
    if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32); // full-width Latin
    return c;
}

bool SameChatWord(const char16_t* a, uint32_t aLength, const WideString& b)
{
    if (aLength != b.Length()) return false;
    for (uint32_t i = 0; i < aLength; ++i) {
        if (FoldChatCase(a[i]) != FoldChatCase(b[i])) return false;
    }
    return true;
}

void MaskChatWords(const WideString& input, const NetworkArray<WideString>& words, WideString& out)
{
    const uint32_t length = input.Length();
    if (length == 0) {
        out.Clear();
        return;
    }
    if (words.IsEmpty()) {
        if (&out != &input) out = input;
        return;
    }
    WideString masked;
    if (!masked.Reserve(length, false)) {
        out.Clear();
        return;
    }
    char16_t* buffer = masked.Buffer();
    const char16_t* text = input.Data();
    uint32_t i = 0;
    while (i < length) {
        const bool word = IsChatWordUnit(text[i]);
        uint32_t end = i + 1;
        while (end < length && IsChatWordUnit(text[end]) == word) ++end;
        bool listed = false;
        if (word) {
            for (const WideString& entry : words) {
                if (SameChatWord(text + i, end - i, entry)) {
                    listed = true;
                    break;
                }
            }
        }
        for (uint32_t k = i; k < end; ++k) buffer[k] = listed ? u'*' : text[k];
        i = end;
    }
    masked.SetLength(length);
    out = std::move(masked);
}

void ParseChatFilterWords(const char* data, uint32_t size, NetworkArray<WideString>& out)
{
    out.Clear();
    if (data == nullptr) return;
    uint32_t i = 0;
    if (size >= 3 && static_cast<unsigned char>(data[0]) == 0xEF && static_cast<unsigned char>(data[1]) == 0xBB &&
        static_cast<unsigned char>(data[2]) == 0xBF) {
        i = 3;
    }
    while (i < size) {
        uint32_t end = i;
        while (end < size && data[end] != '\n') ++end;
        uint32_t first = i;
        uint32_t last = end;
        while (first < last && (data[first] == ' ' || data[first] == '\t')) ++first;
        while (last > first && (data[last - 1] == ' ' || data[last - 1] == '\t' || data[last - 1] == '\r')) --last;
        if (last > first && data[first] != '#') {
            WideString word;
            if (word.Reserve(last - first, false)) {
                word.SetLength(ConvertUtf8ToUtf16(data + first, last - first, word.Buffer()));
                out.PushBack(word);
            }
        }
        i = end + 1;
    }
}

bool LoadChatFilterWords(const char* path, NetworkArray<WideString>& out)
{
    out.Clear();
    if (path == nullptr || *path == 0) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string bytes;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<size_t>(file.gcount()));
        if (bytes.size() > kMaxChatFilterFileBytes) return false;
    }
    if (file.bad()) return false;
    ParseChatFilterWords(bytes.data(), static_cast<uint32_t>(bytes.size()), out);
    return true;
}

WideString SanitizeIncomingText(const WideString& text, uint32_t maxUnits)
{
    const uint32_t length = text.Length() < maxUnits ? text.Length() : maxUnits;
    WideString out;
    if (length == 0 || !out.Reserve(length, false)) return out;
    char16_t* buffer = out.Buffer();
    const char16_t* in = text.Data();
    uint32_t written = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const char16_t unit = in[i];
        if (IsHighSurrogate(unit) && i + 1 < text.Length() && IsLowSurrogate(in[i + 1])) {
            // A pair the bound would split goes whole.
            if (i + 1 >= length) break;
            buffer[written++] = unit;
            buffer[written++] = in[++i];
            continue;
        }
        const bool control = unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
        buffer[written++] = (control || IsHighSurrogate(unit) || IsLowSurrogate(unit)) ? kReplacement : unit;
    }
    out.SetLength(written);
    return out;
}

} // namespace Corvex
