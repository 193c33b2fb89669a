/*
 * Reads dotted version texts component by component and compares two of them by major and minor
 * number. ParseVersion moves through the text by the length each component reports as consumed,
 * and publishes its results only when all three were read.
 */
#include "Src/Lobby/VersionCompare.h"

#include "math/NumberParse.h"

#include <limits>

bool ParseVersionComponent(std::string_view text, int32_t& value, size_t& consumed)
{
    value = 0;
    consumed = 0;
    if (!text.empty() && text.front() == '.') return false;
    const size_t dot = text.find('.');
    // Without a dot the position is npos, and substr then takes the whole rest.
    const std::string_view digits = text.substr(0, dot);
    if (digits.size() > kMaxVersionComponentLength) return false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    int32_t read = 0;
    if (!digits.empty()) {
        char buffer[kMaxVersionComponentLength + 1];
        digits.copy(buffer, digits.size());
        buffer[digits.size()] = '\0';
        // Out of range, or the largest value itself: refused.
        if (!TryParseIntStrict(buffer, read) || read == std::numeric_limits<int32_t>::max()) return false;
    }
    value = read;
    // The dot is counted too, so the next read starts behind it: "3.6112" gives value 3 and
    // consumes 2.
    consumed = digits.size() + (dot != std::string_view::npos ? 1 : 0);
    return true;
}

bool ParseVersion(std::string_view text, int32_t& major, int32_t& minor, int32_t& build)
{
    major = minor = build = 0;
    int32_t parts[3] = {};
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        size_t consumed = 0;
        if (!ParseVersionComponent(text.substr(at), parts[i], consumed)) return false;
        // Stops "5": its minor component reads as an empty text, which parses but consumes
        // nothing. A missing build is allowed.
        if (i < 2 && consumed == 0) return false;
        at += consumed;
    }
    major = parts[0];
    minor = parts[1];
    build = parts[2];
    return true;
}

bool VersionsCompatible(std::string_view a, std::string_view b)
{
    // Comes before parsing, so equal texts pass even when they are not valid versions.
    if (a == b) return true;
    int32_t majorA = 0, minorA = 0, buildA = 0;
    int32_t majorB = 0, minorB = 0, buildB = 0;
    if (!ParseVersion(a, majorA, minorA, buildA) || !ParseVersion(b, majorB, minorB, buildB)) return false;
    return majorA == majorB && minorA == minorB;
}
