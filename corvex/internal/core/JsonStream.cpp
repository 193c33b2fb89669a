#include "corvex/internal/core/JsonStream.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace Corvex {
namespace JsonStream {

namespace {

bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal conversion that stops at the first character it cannot use: an
// optional minus, then digits. Values beyond the signed 64-bit range
// saturate at its ends.
int64_t DecimalToInt64(const char* text, uint32_t length)
{
    uint32_t i = 0;
    bool negative = false;
    if (i < length && text[i] == '-') {
        negative = true;
        ++i;
    }
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    const uint64_t limitTens = limit / 10;
    const uint64_t limitUnits = limit % 10;
    bool saturated = false;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        if (saturated || magnitude > limitTens || (magnitude == limitTens && digit > limitUnits)) {
            saturated = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (saturated) magnitude = limit;
    if (negative) return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

// Decimal digits of `value` written backwards ending at `end`; returns the
// first character. Same text as printf's %llu; two digits at a time.
char* FormatDecimal(uint64_t value, char* end)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    while (value >= 100) {
        const auto pair = static_cast<uint32_t>(value % 100) * 2;
        value /= 100;
        *--end = kPairs[pair + 1];
        *--end = kPairs[pair];
    }
    if (value >= 10) {
        const auto pair = static_cast<uint32_t>(value) * 2;
        *--end = kPairs[pair + 1];
        *--end = kPairs[pair];
    } else {
        *--end = char('0' + value);
    }
    return end;
}

// The decimal digits of `value` at `out`; returns the end.
char* WriteDecimal(uint64_t value, char* out)
{
    uint32_t digits = 1;
    for (uint64_t bound = 10; digits < 20 && value >= bound; bound *= 10) ++digits;
    FormatDecimal(value, out + digits);
    return out + digits;
}

// Strings are escaped into the text a piece at a time: room for a piece is
// asked once, for its longest form (six bytes a unit, "\u00XX").
constexpr uint32_t kEscapePiece = 4096;
constexpr uint32_t kLongestEscape = 6;

// A byte below 0x20, a backslash or a quote, escaped at `out`.
char* WriteEscape(char* out, uint32_t byte)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '\\';
    switch (byte) {
    case '\n': *out++ = 'n'; break;
    case '\t': *out++ = 't'; break;
    case '\\': *out++ = '\\'; break;
    case '"': *out++ = '"'; break;
    default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = kHex[(byte >> 4) & 0xF];
        *out++ = kHex[byte & 0xF];
        break;
    }
    return out;
}

bool NeedsEscape(uint32_t byte)
{
    return byte < 0x20 || byte == '\\' || byte == '"';
}

} // namespace

bool NarrowStringLess::operator()(const NarrowString& left, const NarrowString& right) const
{
    const uint32_t common = left.Length() < right.Length() ? left.Length() : right.Length();
    const int order = common ? std::memcmp(left.Data(), right.Data(), common) : 0;
    return order < 0 || (order == 0 && left.Length() < right.Length());
}

// ---------------------------------------------------------------- writer

WriteStream::WriteStream() = default;

bool WriteStream::Grow(uint64_t count)
{
    const uint64_t needed = uint64_t(m_size) + count;
    // The string keeps its own length's worth of text when it grows.
    if (m_text.OwnsText()) m_text.SetLength(m_size);
    if (needed >= UINT32_MAX || !m_text.Reserve(static_cast<uint32_t>(needed), true)) {
        // A refused buffer leaves the text empty: the value fails, and so
        // does every later one, as the text no longer ends with the bracket.
        m_text.Clear();
        m_size = 0;
        return false;
    }
    return true;
}

bool WriteStream::BeginValue()
{
    if (!EndsWithBracket()) return false;
    DropLast();
    const bool appended = m_firstValue || AppendRaw(",", 1);
    m_firstValue = false;
    return appended;
}

bool WriteStream::BeginArray(bool& nested)
{
    if (m_size == 0) {
        nested = false;
    } else {
        if (!EndsWithBracket()) return false;
        DropLast();
    }
    const bool appended = (m_firstValue || AppendRaw(",", 1)) && AppendRaw("[]", 2);
    m_firstValue = true;
    return appended;
}

bool WriteStream::EndArray(bool nested)
{
    m_firstValue = false;
    return !nested || AppendRaw("]", 1);
}

bool WriteStream::WriteNumberText(char* text, uint32_t count)
{
    // text[-1] and text[count] belong to the caller's buffer: the comma and
    // the closing bracket go there, so the value is appended in one step.
    if (!EndsWithBracket()) return false;
    DropLast();
    text[count] = ']';
    ++count;
    if (!m_firstValue) {
        *--text = ',';
        ++count;
    }
    m_firstValue = false;
    return AppendRaw(text, count);
}

bool WriteStream::WriteInt64(int64_t value)
{
    // Sign, at most 20 digits, the bracket.
    char* out = OpenValue(22);
    if (out == nullptr) return false;
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (value < 0) *out++ = '-';
    out = WriteDecimal(magnitude, out);
    *out++ = ']';
    CloseValue(out);
    return true;
}

bool WriteStream::WriteUInt64(uint64_t value)
{
    char* out = OpenValue(21);
    if (out == nullptr) return false;
    out = WriteDecimal(value, out);
    *out++ = ']';
    CloseValue(out);
    return true;
}

bool WriteStream::WriteFloat(float value)
{
    // The largest float has 39 integer digits; doubles are not written here.
    // One character before and after for the comma and the bracket.
    char buffer[130];
    char* const text = buffer + 1;
    int count = std::snprintf(text, 128, "%f", static_cast<double>(value));
    if (count < 0) return false;
    if (count > 127) count = 127;
    for (int i = 0; i < count; ++i) {
        if (text[i] == ',') text[i] = '.';
    }
    return WriteNumberText(text, static_cast<uint32_t>(count));
}

bool WriteStream::WriteString(const NarrowString& value)
{
    return WriteString(value.Data(), value.Length());
}

bool WriteStream::WriteString(const char* value, uint32_t length)
{
    char* opened = OpenValue(1);
    if (opened == nullptr) return false;
    *opened++ = '"';
    CloseValue(opened);
    bool appended = true;
    // The bytes up to the first zero byte.
    uint32_t i = 0;
    bool ended = false;
    while (appended && !ended && i < length) {
        const uint32_t piece = length - i < kEscapePiece ? length - i : kEscapePiece;
        if (!Room(uint64_t(piece) * kLongestEscape)) {
            appended = false;
            break;
        }
        char* const start = m_text.Buffer() + m_size;
        char* out = start;
        for (const uint32_t stop = i + piece; i < stop; ++i) {
            const auto byte = static_cast<unsigned char>(value[i]);
            if (!NeedsEscape(byte)) {
                *out++ = char(byte);
            } else if (byte == 0) {
                ended = true;
                break;
            } else {
                out = WriteEscape(out, byte);
            }
        }
        m_size += static_cast<uint32_t>(out - start);
    }
    if (!appended || !Room(2)) return false;
    char* out = m_text.Buffer() + m_size;
    out[0] = '"';
    out[1] = ']';
    m_size += 2;
    return true;
}

bool WriteStream::WriteWString(const WideString& value)
{
    // Converted to UTF-8 and escaped in one pass, straight into the text:
    // the same bytes as converting the whole string first (an unpaired
    // surrogate becomes U+FFFD) and writing that up to its first zero byte.
    const uint32_t length = value.Length();
    if (length > (UINT32_MAX - 1) / 4) return false;
    const char16_t* units = value.Data();
    char* opened = OpenValue(1);
    if (opened == nullptr) return false;
    *opened++ = '"';
    CloseValue(opened);
    bool appended = true;
    uint32_t i = 0;
    bool ended = false;
    while (appended && !ended && i < length) {
        const uint32_t piece = length - i < kEscapePiece ? length - i : kEscapePiece;
        // One unit more: a surrogate pair may end past the piece.
        if (!Room((uint64_t(piece) + 1) * kLongestEscape)) {
            appended = false;
            break;
        }
        char* const start = m_text.Buffer() + m_size;
        char* out = start;
        for (const uint32_t stop = i + piece; i < stop; ++i) {
            uint32_t unit = units[i];
            if (unit < 0x80) {
                if (!NeedsEscape(unit)) {
                    *out++ = char(unit);
                } else if (unit == 0) {
                    ended = true;
                    break;
                } else {
                    out = WriteEscape(out, unit);
                }
                continue;
            }
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                if (unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
                    ++i;
                } else {
                    unit = 0xFFFD; // an unpaired surrogate
                }
            }
            if (unit < 0x800) {
                *out++ = char(0xC0 | (unit >> 6));
                *out++ = char(0x80 | (unit & 0x3F));
            } else if (unit < 0x10000) {
                *out++ = char(0xE0 | (unit >> 12));
                *out++ = char(0x80 | ((unit >> 6) & 0x3F));
                *out++ = char(0x80 | (unit & 0x3F));
            } else {
                *out++ = char(0xF0 | (unit >> 18));
                *out++ = char(0x80 | ((unit >> 12) & 0x3F));
                *out++ = char(0x80 | ((unit >> 6) & 0x3F));
                *out++ = char(0x80 | (unit & 0x3F));
            }
        }
        m_size += static_cast<uint32_t>(out - start);
    }
    if (!appended || !Room(2)) return false;
    char* out = m_text.Buffer() + m_size;
    out[0] = '"';
    out[1] = ']';
    m_size += 2;
    return true;
}

bool WriteStream::WriteInt64Array(const NetworkArray<int64_t>& values)
{
    if (!BeginValue()) return false;
    if (!AppendRaw("[]", 2)) return false;
    m_firstValue = true;
    for (const int64_t value : values) {
        if (!WriteInt64(value)) return false;
    }
    m_firstValue = false;
    return AppendRaw("]", 1);
}

// ---------------------------------------------------------------- reader

ReadStream::ReadStream(const char* data, uint32_t size, bool trailingFields)
    : m_data(data), m_size(data ? size : 0), m_trailingFields(trailingFields)
{}

void ReadStream::SkipBlanksAndSeparator()
{
    SkipBlanks();
    if (m_position < m_size && (m_data[m_position] == ',' || m_data[m_position] == ':')) ++m_position;
    SkipBlanks();
}

bool ReadStream::Advance(uint32_t count)
{
    if (count > m_size - m_position) return false;
    m_position += count;
    return true;
}

bool ReadStream::Expect(char c, bool& found)
{
    found = false;
    if (m_position < m_size && m_data[m_position] == c) {
        if (!Advance(1)) return false;
        found = true;
    }
    return true;
}

bool ReadStream::BeginScope(Scope& scope)
{
    if (m_depth >= kMaxScopeDepth) return false;
    SkipBlanks();
    scope.enclosing = m_innermost;
    m_innermost = &scope;
    ++m_depth;
    bool found = false;
    if (!Expect('[', found)) return false;
    scope.squareBracket = found;
    scope.brace = false;
    if (!found) {
        if (!Expect('{', found)) return false;
        scope.brace = found;
    }
    return true;
}

bool ReadStream::EndScope(Scope& scope)
{
    if (m_innermost == &scope) {
        m_innermost = scope.enclosing;
        --m_depth;
    }
    SkipBlanks();
    const char next = PeekChar();
    if ((scope.squareBracket && next == ']') || (scope.brace && next == '}')) ++m_position;
    SkipSeparator();
    return true;
}

bool ReadStream::ReadNullText()
{
    if (m_size - m_position < 5 || std::memcmp(m_data + m_position, "null", 4) != 0) return false;
    m_position += 4;
    SkipSeparator();
    return true;
}

bool ReadStream::AtOptionalEnd()
{
    return !m_trailingFields || PeekChar() == ']';
}

bool ReadStream::ReadNumber(const char*& run, uint32_t& length)
{
    if (AtEnd()) return false;
    SkipBlanks();
    const bool quoted = PeekChar() == '"';
    if (quoted) ++m_position;
    SkipBlanks();
    const uint32_t start = m_position;
    const uint32_t room = m_size - start;
    const uint32_t stop = start + (room < kMaxNumberLength ? room : kMaxNumberLength);
    uint32_t position = start;
    while (position < stop && IsNumberChar(m_data[position])) ++position;
    // One more number character past the longest run is too long.
    if (position == stop && position < m_size && IsNumberChar(m_data[position])) return false;
    m_position = position;
    if (m_position == start) return false;
    run = m_data + start;
    length = m_position - start;
    if (quoted) {
        SkipBlanks();
        if (PeekChar() == '"') ++m_position;
    }
    SkipSeparator();
    return true;
}

bool ReadStream::ReadPlainInt64(int64_t& value)
{
    // An unquoted run of at most 18 digits after an optional minus, ended
    // by a character that is no number character: no saturation, and the
    // same value the general conversion gives.
    uint32_t position = m_position;
    const bool negative = position < m_size && m_data[position] == '-';
    if (negative) ++position;
    const uint32_t digitsStart = position;
    const uint32_t stop = m_size - position < 18 ? m_size : position + 18;
    uint64_t magnitude = 0;
    while (position < stop && m_data[position] >= '0' && m_data[position] <= '9') {
        magnitude = magnitude * 10 + static_cast<uint64_t>(m_data[position] - '0');
        ++position;
    }
    if (position == digitsStart || (position < m_size && IsNumberChar(m_data[position]))) return false;
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    m_position = position;
    SkipSeparator();
    return true;
}

bool ReadStream::ReadInt64(int64_t& value)
{
    if (ReadPlainInt64(value)) return true;
    const char* run = nullptr;
    uint32_t length = 0;
    if (!ReadNumber(run, length)) return false;
    value = DecimalToInt64(run, length);
    return true;
}

bool ReadStream::ReadUInt64(uint64_t& value)
{
    int64_t read = 0;
    if (!ReadInt64(read)) return false;
    value = static_cast<uint64_t>(read);
    return true;
}

bool ReadStream::ReadBounded(int64_t minimum, int64_t maximum, int64_t& value)
{
    int64_t read = 0;
    if (!ReadInt64(read) || read < minimum || read > maximum) return false;
    value = read;
    return true;
}

bool ReadStream::ReadInt8(int8_t& value)
{
    int64_t read = 0;
    if (!ReadBounded(INT8_MIN, INT8_MAX, read)) return false;
    value = static_cast<int8_t>(read);
    return true;
}

bool ReadStream::ReadInt16(int16_t& value)
{
    int64_t read = 0;
    if (!ReadBounded(INT16_MIN, INT16_MAX, read)) return false;
    value = static_cast<int16_t>(read);
    return true;
}

bool ReadStream::ReadInt32(int32_t& value)
{
    int64_t read = 0;
    if (!ReadBounded(INT32_MIN, INT32_MAX, read)) return false;
    value = static_cast<int32_t>(read);
    return true;
}

bool ReadStream::ReadUInt8(uint8_t& value)
{
    int64_t read = 0;
    if (!ReadBounded(0, UINT8_MAX, read)) return false;
    value = static_cast<uint8_t>(read);
    return true;
}

bool ReadStream::ReadUInt16(uint16_t& value)
{
    int64_t read = 0;
    if (!ReadBounded(0, UINT16_MAX, read)) return false;
    value = static_cast<uint16_t>(read);
    return true;
}

bool ReadStream::ReadUInt32(uint32_t& value)
{
    int64_t read = 0;
    if (!ReadBounded(0, UINT32_MAX, read)) return false;
    value = static_cast<uint32_t>(read);
    return true;
}

bool ReadStream::ReadBool(bool& value)
{
    int64_t read = 0;
    if (!ReadBounded(0, 1, read)) return false;
    value = read != 0;
    return true;
}

bool ReadStream::ReadBool(int64_t& value)
{
    return ReadBounded(0, 1, value);
}

bool ReadStream::ReadFloat(float& value)
{
    const char* run = nullptr;
    uint32_t length = 0;
    if (!ReadNumber(run, length)) return false;
    // A run that is one whole number in range (the writer's own text) is
    // converted where it lies, correctly rounded as the C library's scan
    // rounds it and without the locale the scan consults; anything else
    // (a trailing part, out of range) takes the scan below.
    float converted = 0.0f;
    const std::from_chars_result fast = std::from_chars(run, run + length, converted);
    if (fast.ec == std::errc() && fast.ptr == run + length) {
        value = converted;
        return true;
    }
    // Short runs (all real ones) are scanned from the stack.
    char small[64];
    std::string large;
    char* text = small;
    if (length < sizeof small) {
        std::memcpy(small, run, length);
        small[length] = '\0';
    } else {
        large.assign(run, length);
        text = large.data();
    }
    char* stop = nullptr;
    float scanned = std::strtof(text, &stop);
    if (stop == text) {
        // A locale with decimal commas.
        for (char* c = text; *c; ++c) {
            if (*c == '.') *c = ',';
        }
        scanned = std::strtof(text, &stop);
        if (stop == text) return false;
    }
    value = scanned;
    return true;
}

bool ReadStream::ReadString(NarrowString& value)
{
    value.Clear();
    if (AtEnd()) return false;
    SkipBlanks();
    if (PeekChar() == '"') ++m_position;

    // Built straight into the target (its buffer is reused); a failure
    // empties it again.
    NarrowString& decoded = value;
    uint32_t count = 0;
    // Plain bytes are appended a run at a time.
    uint32_t runStart = m_position;
    auto flushRun = [&](uint32_t end) {
        if (end > runStart) decoded.Append(m_data + runStart, end - runStart);
    };
    auto store = [&](const char* bytes, uint32_t n) {
        count += n;
        if (count >= kMaxStringLength + 1) {
            decoded.Clear();
            return false;
        }
        decoded.Append(bytes, n);
        return true;
    };
    bool closed = false;
    while (m_position < m_size) {
        const char c = m_data[m_position];
        if (c == '"') {
            flushRun(m_position);
            ++m_position;
            closed = true;
            break;
        }
        if (c != '\\') {
            // The whole run of plain bytes at once.
            uint32_t position = m_position + 1;
            while (position < m_size && m_data[position] != '"' && m_data[position] != '\\') ++position;
            count += position - m_position;
            if (count >= kMaxStringLength + 1) {
                decoded.Clear();
                return false;
            }
            m_position = position;
            continue;
        }
        flushRun(m_position);
        ++m_position;
        if (m_position >= m_size) {
            runStart = m_position;
            break;
        }
        const char escaped = m_data[m_position];
        char bytes[4];
        uint32_t n = 1;
        if (escaped == 'u') {
            // Four characters, read as hexadecimal up to the first that is not.
            if (m_size - m_position < 5) {
                decoded.Clear();
                return false;
            }
            uint32_t unit = 0;
            uint32_t digits = 0;
            for (; digits < 4; ++digits) {
                const int digit = HexDigitValue(m_data[m_position + 1 + digits]);
                if (digit < 0) break;
                unit = unit * 16 + uint32_t(digit);
            }
            if (digits == 0) {
                decoded.Clear();
                return false;
            }
            m_position += 4;
            // A surrogate is encoded by itself; pairs are not combined.
            if (unit < 0x80) {
                bytes[0] = char(unit);
            } else if (unit < 0x800) {
                bytes[0] = char(0xC0 | (unit >> 6));
                bytes[1] = char(0x80 | (unit & 0x3F));
                n = 2;
            } else {
                bytes[0] = char(0xE0 | (unit >> 12));
                bytes[1] = char(0x80 | ((unit >> 6) & 0x3F));
                bytes[2] = char(0x80 | (unit & 0x3F));
                n = 3;
            }
        } else {
            switch (escaped) {
            case 'b': bytes[0] = 8; break;
            case 'f': bytes[0] = 12; break;
            case 'n': bytes[0] = 10; break;
            case 'r': bytes[0] = 13; break;
            case 't': bytes[0] = 9; break;
            default: bytes[0] = escaped; break;
            }
        }
        if (!store(bytes, n)) return false;
        ++m_position;
        runStart = m_position;
    }
    if (!closed) flushRun(m_position);
    // A buffer the heap refused leaves the text short: that is a failure.
    if (decoded.Length() != count) {
        decoded.Clear();
        return false;
    }
    SkipSeparator();
    return true;
}

bool ReadStream::ReadWString(WideString& value)
{
    value.Clear();
    if (AtEnd()) return false;
    // A quoted text whose escapes and bytes need no special handling (the
    // usual case) is decoded straight to UTF-16; anything else takes the
    // general way below.
    SkipBlanks();
    const int direct = ReadQuotedWString(value);
    if (direct != 0) return direct > 0;
    // The text is decoded into a buffer the stream keeps and converted
    // straight into the target's own storage.
    if (!ReadString(m_utf8)) return false;
    const uint32_t length = m_utf8.Length();
    if (length == 0) return true;
    if (!value.Reserve(length, false)) return false;
    char16_t* units = value.Buffer();
    const uint32_t count = ConvertUtf8ToUtf16(m_utf8.Data(), length, units);
    uint32_t kept = 0;
    while (kept < count && units[kept] != 0) ++kept;
    value.SetLength(kept);
    return true;
}

int ReadStream::ReadQuotedWString(WideString& value)
{
    // What the general way would give, built in one pass straight into the
    // target: ReadString's bytes, then their conversion. It bows out (0,
    // nothing consumed, the target empty) on whatever needs that way's
    // finer rules: no closing quote, a zero, a short or surrogate \u
    // escape, an escaped byte of 0x80 or more, a malformed UTF-8 sequence,
    // or a text past the length limit.
    if (PeekChar() != '"') return 0;
    const auto* text = reinterpret_cast<const unsigned char*>(m_data);
    const uint32_t size = m_size;
    uint32_t i = m_position + 1;
    char16_t* out = nullptr;
    uint32_t room = 0; // units the buffer takes
    uint32_t units = 0;
    uint32_t bytes = 0; // the UTF-8 length the general way decodes
    auto bowOut = [&value] {
        value.Clear();
        return 0;
    };
    for (;;) {
        if (i >= size) return bowOut();
        const uint32_t c = text[i];
        if (c == '"') break;
        if (units + 2 > room) {
            // Room for two more units (a surrogate pair), growing by doubling.
            if (bytes > kMaxStringLength) return bowOut();
            if (units > 0) value.SetLength(units);
            if (!value.Reserve(units < 32 ? 63 : units * 2, true)) return -1;
            out = value.Buffer();
            room = value.Capacity() - 1;
        }
        if (c != 0 && c < 0x80 && c != '\\') {
            out[units++] = char16_t(c);
            ++bytes;
            ++i;
            continue;
        }
        if (c == 0) return bowOut();
        if (c == '\\') {
            if (size - i < 2) return bowOut();
            const uint32_t escaped = text[i + 1];
            if (escaped == 'u') {
                if (size - i < 6) return bowOut();
                uint32_t unit = 0;
                for (uint32_t d = 0; d < 4; ++d) {
                    const int digit = HexDigitValue(char(text[i + 2 + d]));
                    if (digit < 0) return bowOut();
                    unit = unit * 16 + uint32_t(digit);
                }
                if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return bowOut();
                out[units++] = char16_t(unit);
                bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
                i += 6;
                continue;
            }
            uint32_t unit = escaped;
            switch (escaped) {
            case 'b': unit = 8; break;
            case 'f': unit = 12; break;
            case 'n': unit = 10; break;
            case 'r': unit = 13; break;
            case 't': unit = 9; break;
            default: break;
            }
            if (unit == 0 || unit >= 0x80) return bowOut();
            out[units++] = char16_t(unit);
            ++bytes;
            i += 2;
            continue;
        }
        // A UTF-8 sequence of the text's own bytes, whole and well-formed.
        uint32_t need = 0;
        uint32_t low = 0x80, high = 0xBF;
        uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            code = c & 0x0F;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            code = c & 0x07;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return bowOut();
        }
        if (size - i <= need) return bowOut();
        for (uint32_t k = 1; k <= need; ++k) {
            const uint32_t byte = text[i + k];
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return bowOut();
            code = (code << 6) | (byte & 0x3F);
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out[units++] = char16_t(0xD800 | (code >> 10));
            out[units++] = char16_t(0xDC00 | (code & 0x3FF));
        } else {
            out[units++] = char16_t(code);
        }
        bytes += need + 1;
        i += need + 1;
    }
    if (bytes > kMaxStringLength) return bowOut();
    if (units > 0) value.SetLength(units);
    m_position = i + 1;
    SkipSeparator();
    return 1;
}

bool ReadStream::ReadInt64Array(NetworkArray<int64_t>& values)
{
    // The record arrays' loop, with a number for an element.
    return ReadRecordArray(values, [this](int64_t& value) { return ReadInt64(value); });
}

template <typename Map, typename ReadValue>
bool ReadStream::ReadMap(Map& map, ReadValue readValue)
{
    map.clear();
    if (AtEnd() || PeekChar() != '{') return false;
    ++m_position;
    for (;;) {
        if (AtEnd()) break;
        if (PeekChar() == '}') {
            ++m_position;
            break;
        }
        NarrowString name;
        typename Map::mapped_type value{};
        if (!ReadString(name) || !readValue(value)) return false;
        map[name] = std::move(value);
    }
    SkipSeparator();
    return true;
}

bool ReadStream::ReadStringMap(StringMap& map)
{
    return ReadMap(map, [this](NarrowString& value) { return ReadString(value); });
}

bool ReadStream::ReadInt64Map(Int64Map& map)
{
    return ReadMap(map, [this](int64_t& value) { return ReadInt64(value); });
}

void ParseStringMap(const uint8_t* data, uint32_t size, StringMap& map)
{
    ReadStream stream(reinterpret_cast<const char*>(data), size, false);
    stream.ReadStringMap(map);
}

void ParseInt64Map(const NarrowString& text, Int64Map& map)
{
    ReadStream stream(text.Data(), text.Length(), false);
    stream.ReadInt64Map(map);
}

} // namespace JsonStream
} // namespace Corvex
