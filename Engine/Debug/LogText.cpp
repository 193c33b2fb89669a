/*
 * Rewrites untrusted text as one printable line by decoding it character by character and escaping
 * what could break the line or reach a terminal as a control. Both EscapeForLog overloads share
 * AppendCharacter for characters that decode properly, and write escapes themselves for input that
 * does not. Malformed input is kept visible instead of being dropped or ending the loop.
 */
#include "Engine/Debug/LogText.h"

#include "Engine/Win/Text.h"

#include <cstdint>
#include <cstdio>

namespace db {

namespace {

bool MustEscape(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

// One character that was read whole: as it is, or as its escape.
void AppendCharacter(std::string& out, char32_t code)
{
    if (code == '\\') {
        out += "\\\\";
    } else if (code == '\n') {
        out += "\\n";
    } else if (code == '\r') {
        out += "\\r";
    } else if (code == '\t') {
        out += "\\t";
    } else if (MustEscape(code)) {
        char escape[16];
        std::snprintf(escape, sizeof(escape), code < 0x80 ? "\\x%02X" : "\\u{%04X}", static_cast<unsigned>(code));
        out += escape;
    } else {
        Win::AppendUtf8(out, code);
    }
}

void AppendByteEscape(std::string& out, unsigned char byte)
{
    char escape[8];
    std::snprintf(escape, sizeof(escape), "\\x%02X", static_cast<unsigned>(byte));
    out += escape;
}

// The length of the UTF-8 sequence at `at` and its character; 0 when the
// bytes there are no well-formed sequence (overlong forms, surrogates and
// values past U+10FFFF included).
size_t ReadUtf8(std::string_view text, size_t at, char32_t& code)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes. It exposes overlong forms: C0 AF decodes to
    // 0x2F, below 0x80, and is refused.
    char32_t lowest = 0;
    if (first < 0x80) {
        code = first;
        return 1;
    } else if ((first & 0xE0) == 0xC0) {
        length = 2;
        value = first & 0x1F;
        lowest = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        value = first & 0x0F;
        lowest = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        value = first & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // The caller keeps `at` inside the text, so the subtraction cannot wrap. A sequence cut off by
    // the end is refused here.
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    code = value;
    return length;
}

} // namespace

std::string EscapeForLog(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const size_t length = ReadUtf8(text, at, code);
        if (length == 0) {
            AppendByteEscape(out, static_cast<unsigned char>(text[at]));
            // Skips a single byte, so a valid character right after a bad one survives: C3 41
            // gives "\xC3A".
            ++at;
            continue;
        }
        AppendCharacter(out, code);
        at += length;
    }
    return out;
}

std::string EscapeForLog(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
            text[at + 1] <= 0xDFFF) {
            // Joins a surrogate pair, ten bits from each half: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            AppendCharacter(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[at + 1]) - 0xDC00));
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A lone surrogate is no character and has no valid UTF-8 form, so it is escaped here
            // without passing through AppendCharacter.
            char escape[16];
            std::snprintf(escape, sizeof(escape), "\\u{%04X}", static_cast<unsigned>(unit));
            out += escape;
        } else {
            AppendCharacter(out, unit);
        }
    }
    return out;
}

} // namespace db
