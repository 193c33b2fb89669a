/*
 * Cuts, searches, converts and formats the client's strings, with no state kept between calls. The
 * trim functions and Split find unit indices and cut their pieces through Substring, so each piece
 * is a copy that doesn't depend on the source text. The 1252 and percent converters reserve the
 * longest possible result first, write straight into the buffer and set the length last; a refused
 * buffer gives back an empty string. The identity texts go through one shared formatter that
 * bounds their length.
 */
#include "corvex/internal/core/StringFunctions.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/Win/Format.h"

namespace Corvex {

namespace {

constexpr char16_t kWideSpace = u' ';

// Code page 1252 at 0x80 to 0x9F; 0 marks the five unassigned positions.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool IsUrlReserved(unsigned char c)
{
    // The zero test comes first because strchr also matches the terminator, which would make 0
    // count as reserved.
    return c != 0 && std::strchr("\"#$%&+,/:;<=>?@[\\]^`{|}~", c) != nullptr;
}

int UrlHexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

NarrowString FromStdString(const std::string& text)
{
    return NarrowString(text.data(), static_cast<uint32_t>(text.size()), true);
}

WideString FormatIdentity(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::u16string text = Win::VFormatWide(format, args);
    va_end(args);
    const uint32_t length = text.size() < kFormatWideUnits ? uint32_t(text.size()) : kFormatWideUnits - 1;
    return WideString(text.data(), length, true);
}

} // namespace

int32_t FindFirstNotSpace(const WideString& text)
{
    for (uint32_t i = 0; i < text.Length(); ++i) {
        if (text[i] != kWideSpace) return int32_t(i);
    }
    return -1;
}

int32_t FindLastNotSpace(const WideString& text)
{
    // The test happens before the decrement, so the unsigned index never wraps inside the body and
    // an empty text falls through to -1.
    for (uint32_t i = text.Length(); i-- > 0;) {
        if (text[i] != kWideSpace) return int32_t(i);
    }
    return -1;
}

WideString TrimLeft(const WideString& text)
{
    const int32_t first = FindFirstNotSpace(text);
    return first < 0 ? WideString() : Substring(text, uint32_t(first), text.Length());
}

WideString TrimRight(const WideString& text)
{
    const int32_t last = FindLastNotSpace(text);
    return last < 0 ? WideString() : Substring(text, 0, uint32_t(last) + 1);
}

WideString Trim(const WideString& text)
{
    const int32_t first = FindFirstNotSpace(text);
    if (first < 0) return WideString();
    // No second test is needed: once a first non-space unit exists, a last one does too. For two
    // spaces, "ab" and one space, first is 2 and last is 3, so the count is 2.
    return Substring(text, uint32_t(first), uint32_t(FindLastNotSpace(text) - first + 1));
}

int32_t FindSubstring(const WideString& pattern, const WideString& text, uint32_t start)
{
    const uint32_t n = pattern.Length();
    // The order matters: start is checked against the length before it is subtracted, since the
    // unsigned difference would otherwise wrap. An empty pattern passes and matches at start
    // itself, even when start equals the length.
    if (start > text.Length() || n > text.Length() - start) return -1;
    for (uint32_t i = start; i + n <= text.Length(); ++i) {
        if (n == 0 || std::memcmp(text.Data() + i, pattern.Data(), n * sizeof(char16_t)) == 0) return int32_t(i);
    }
    return -1;
}

// The count is compared with what is left rather than added to start, so a huge count cannot
// overflow. Callers use this by passing the whole text length to mean "up to the end".
WideString Substring(const WideString& text, uint32_t start, uint32_t count)
{
    if (start >= text.Length()) return WideString();
    const uint32_t rest = text.Length() - start;
    return WideString(text.Data() + start, count < rest ? count : rest, true);
}

// With "," as separator, "a,b,c" and maxSplits 1 give "a" and "b,c", while "a," with a larger
// limit gives "a" and an empty piece. An empty separator or a limit of 0 skips the loop, leaving
// the whole text as the single piece. The final PushBack runs in every case, so the output has at
// least one piece even for an empty text.
void Split(const WideString& text, const WideString& separator, NetworkArray<WideString>& out, uint32_t maxSplits)
{
    out.Clear();
    uint32_t position = 0;
    uint32_t splits = 0;
    if (maxSplits >= 1 && separator.Length() > 0) {
        while (position < text.Length()) {
            const int32_t match = FindSubstring(separator, text, position);
            if (match < 0) break;
            out.PushBack(Substring(text, position, uint32_t(match) - position));
            const uint32_t next = uint32_t(match) + separator.Length();
            position = next < text.Length() ? next : text.Length();
            if (++splits == maxSplits) break;
        }
    }
    out.PushBack(Substring(text, position, text.Length()));
}

bool IsWideSpace(char16_t unit)
{
    // The C runtime's wide space class: the ASCII white space and the
    // Unicode space separators, line and paragraph separators.
    return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0 || unit == 0x1680 ||
           (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F || unit == 0x205F ||
           unit == 0x3000;
}

// Unlike Split, this keeps what the output already holds and adds no empty pieces: trailing white
// space leaves i equal to start, and nothing is pushed.
void SplitOnWhitespace(const WideString& text, NetworkArray<WideString>& out)
{
    uint32_t i = 0;
    while (i < text.Length()) {
        while (i < text.Length() && IsWideSpace(text[i])) ++i;
        const uint32_t start = i;
        while (i < text.Length() && !IsWideSpace(text[i])) ++i;
        if (i > start) out.PushBack(WideString(text.Data() + start, i - start, true));
    }
}

void AppendChar(WideString& text, char16_t unit)
{
    text.Append(&unit, 1);
}

void ResizeWithZeros(WideString& text, uint32_t length)
{
    const uint32_t old = text.Length();
    if (length <= old) {
        // An owned text of the right length is already terminated. A view of the same length goes
        // on to the copy below, because the units it points at belong to someone else and may have
        // no terminator at that position.
        if (length == old && text.OwnsText()) return;
        WideString cut(text.Data(), length, true);
        text = std::move(cut);
        return;
    }
    // A refused buffer has already emptied the text, so the caller sees length 0 instead of the
    // requested one.
    if (!text.Reserve(length, true)) return;
    std::memset(text.Buffer() + old, 0, (length - old) * sizeof(char16_t));
    text.SetLength(length);
}

WideString IntToWideText(int32_t value)
{
    // The longest value, -2147483648, takes 11 characters and the terminator, so 16 always suffice
    // and n is never a cut length.
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    char16_t units[16];
    for (int i = 0; i < n; ++i) units[i] = char16_t(digits[i]);
    return WideString(units, uint32_t(n), true);
}

NarrowString NumberToString(uint64_t value)
{
    return FromStdString(std::to_string(value));
}

NarrowString NumberToString(int64_t value)
{
    return FromStdString(std::to_string(value));
}

NarrowString NumberToString(int32_t value)
{
    return FromStdString(std::to_string(value));
}

NarrowString NumberToString(uint32_t value)
{
    return FromStdString(std::to_string(value));
}

NarrowString NumberToString(char value)
{
    return NarrowString(&value, 1, true);
}

NarrowString NumberToString(float value)
{
    return NumberToString(double(value));
}

NarrowString NumberToString(double value)
{
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%g", value);
    return NarrowString(text, uint32_t(n), true);
}

// Each byte gives exactly one unit, so the source length is enough room. Outside 0x80 to 0x9F the
// byte value is also the Unicode code point; inside, the table decides: 0x80 gives U+20AC and the
// unassigned 0x81 gives "?".
WideString ConvertCp1252ToWide(const NarrowString& text)
{
    WideString wide;
    if (text.IsEmpty() || !wide.Reserve(text.Length(), false)) return wide;
    char16_t* out = wide.Buffer();
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 && byte <= 0x9F) {
            const char16_t mapped = kCp1252High[byte - 0x80];
            out[i] = mapped ? mapped : u'?';
        } else {
            out[i] = byte;
        }
    }
    wide.SetLength(text.Length());
    return wide;
}

// Reserves three bytes per input byte, the case where everything is escaped, so the loop needs no
// bounds checks. "a b&" becomes "a+b%26". The bytes are taken as unsigned so that those above 0x7F
// index the hex digits correctly.
NarrowString UrlEncode(const NarrowString& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    NarrowString out;
    const char* in = text.c_str();
    uint32_t length = 0;
    while (length < text.Length() && in[length] != 0) ++length;
    if (length == 0 || !out.Reserve(length * 3, false)) return out;
    char* buffer = out.Buffer();
    uint32_t n = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == ' ') {
            buffer[n++] = '+';
        } else if (c < 0x20 || c > 0x7E || IsUrlReserved(c)) {
            buffer[n++] = '%';
            buffer[n++] = kHex[c >> 4];
            buffer[n++] = kHex[c & 15];
        } else {
            buffer[n++] = char(c);
        }
    }
    out.SetLength(n);
    return out;
}

NarrowString UrlEncodeWide(const WideString& text)
{
    NarrowString utf8;
    if (!text.ToUtf8(utf8)) return NarrowString();
    return UrlEncode(utf8);
}

// Decoding never lengthens the text, so the input length is enough room. "%41" gives "A", "%4G"
// gives byte 4 followed by "G", and "%zz" stays as it is. "%00" gives "%", which keeps a zero out
// of the middle of the result, where readers of c_str would stop.
NarrowString UrlDecode(const NarrowString& text)
{
    NarrowString out;
    const char* in = text.c_str();
    uint32_t length = 0;
    while (length < text.Length() && in[length] != 0) ++length;
    if (length == 0 || !out.Reserve(length, false)) return out;
    char* buffer = out.Buffer();
    uint32_t n = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = in[i];
        if (c == '%' && i + 1 < length && UrlHexValue(in[i + 1]) >= 0) {
            int value = UrlHexValue(in[++i]);
            if (i + 1 < length && UrlHexValue(in[i + 1]) >= 0) {
                value = value * 16 + UrlHexValue(in[++i]);
            }
            buffer[n++] = value == 0 ? '%' : char(value);
        } else {
            buffer[n++] = c == '+' ? ' ' : c;
        }
    }
    out.SetLength(n);
    return out;
}

uint32_t FormatWide(char16_t* buffer, const char16_t* format, ...)
{
    if (buffer == nullptr) return 0;
    va_list args;
    va_start(args, format);
    const std::u16string text = Win::VFormatWide(format ? format : u"", args);
    va_end(args);
    uint32_t length = text.size() < kFormatWideUnits ? uint32_t(text.size()) : kFormatWideUnits - 1;
    // A cut between the halves of a pair would leave half a character.
    if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) {
        --length;
    }
    std::memcpy(buffer, text.data(), length * sizeof(char16_t));
    buffer[length] = 0;
    return length;
}

WideString PlayerIdentityText(uint64_t stationId, int64_t profileId, const WideString& alias)
{
    // The halves are taken from the unsigned value, so a negative ID shifts in zeros: -1 prints as
    // 4294967295:4294967295.
    const auto profile = static_cast<uint64_t>(profileId);
    return FormatIdentity(u"[sid %08x:%08x, pid %u:%u, %ws]", uint32_t(stationId >> 32), uint32_t(stationId),
                          uint32_t(profile >> 32), uint32_t(profile), alias.c_str());
}

WideString StationIdentityText(uint64_t stationId)
{
    return FormatIdentity(u"[%u:%u]", uint32_t(stationId >> 32), uint32_t(stationId));
}

WideString MatchIdentityText(int64_t advertisementId)
{
    // As with the profile ID, the split works on the unsigned value; 0x0000000100000002 prints as
    // [1:2].
    const auto id = static_cast<uint64_t>(advertisementId);
    return FormatIdentity(u"[%u:%u]", uint32_t(id >> 32), uint32_t(id));
}

} // namespace Corvex
