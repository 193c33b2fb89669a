/*
 * Implements a growable string of 8-bit or 16-bit units and the conversions between UTF-8 and
 * UTF-16. A capacity of 0 means that m_data points at the shared empty text or at borrowed
 * characters, which are neither written nor freed; any other capacity means an owned buffer that
 * Release frees. Reserve does the allocating, Assign and Append build on it, and the operators
 * build on those. ToUtf8 and ToWide convert into a new string and move it to the output only when
 * that has succeeded.
 */
#include "corvex/internal/core/String.h"

#include <cstring>
#include <utility>

#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

namespace {

constexpr const char* kStringTag = "corvex/internal/core/String";
constexpr int32_t kStringTagLine = 279;

template <typename CharT>
CharT* SharedEmptyText()
{
    // One static terminator per character type lets an empty string have readable text without an
    // allocation.
    static const CharT empty[1] = {0};
    return const_cast<CharT*>(empty); // never written: capacity 0 marks it
}

template <typename CharT>
uint32_t MeasureText(const CharT* text)
{
    // Null counts as empty text, which lets the constructor and the operators that take a plain
    // pointer accept it.
    if (text == nullptr) return 0;
    uint32_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

} // namespace

template <typename CharT>
basic_string<CharT>::basic_string() : m_data(SharedEmptyText<CharT>())
{}

template <typename CharT>
basic_string<CharT>::basic_string(const CharT* text, uint32_t length, bool copy) : m_data(SharedEmptyText<CharT>())
{
    if (length == 0 || text == nullptr) {
        return;
    }
    if (copy) {
        Assign(text, length);
    } else {
        // Borrows the text: the capacity stays 0, so the caller must keep the characters alive
        // while this string refers to them. They need not be terminated. A copy of the string gets
        // its own buffer, while a move passes the borrowed pointer on.
        m_data = const_cast<CharT*>(text);
        m_length = length;
    }
}

template <typename CharT>
basic_string<CharT>::basic_string(const CharT* text) : basic_string(text, MeasureText(text), true)
{}

template <typename CharT>
basic_string<CharT>::basic_string(const basic_string& other) : m_data(SharedEmptyText<CharT>())
{
    if (other.m_length > 0) {
        Assign(other.m_data, other.m_length);
    }
}

template <typename CharT>
basic_string<CharT>::basic_string(basic_string&& other) noexcept
    : m_data(other.m_data), m_capacity(other.m_capacity), m_length(other.m_length)
{
    // The source must give up the pointer, or both destructors would free the same buffer.
    other.m_data = SharedEmptyText<CharT>();
    other.m_capacity = 0;
    other.m_length = 0;
}

template <typename CharT>
basic_string<CharT>::~basic_string()
{
    Release();
}

template <typename CharT>
void basic_string<CharT>::Release()
{
    if (m_capacity != 0) {
        NetworkFree(m_data);
    }
    m_data = SharedEmptyText<CharT>();
    m_capacity = 0;
    m_length = 0;
}

template <typename CharT>
basic_string<CharT>& basic_string<CharT>::operator=(const basic_string& other)
{
    if (this != &other) {
        Assign(other.m_data, other.m_length);
    }
    return *this;
}

template <typename CharT>
basic_string<CharT>& basic_string<CharT>::operator=(basic_string&& other) noexcept
{
    if (this != &other) {
        // Frees the old buffer and leaves this string empty, so the swaps below hand that empty
        // state to other.
        Release();
        std::swap(m_data, other.m_data);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_length, other.m_length);
    }
    return *this;
}

template <typename CharT>
basic_string<CharT>& basic_string<CharT>::operator=(const CharT* text)
{
    Assign(text, MeasureText(text));
    return *this;
}

template <typename CharT>
bool basic_string<CharT>::Reserve(uint32_t length, bool keep)
{
    // Capacity counts the terminator as well, hence the + 1. The sum is done in 64 bits because a
    // length of UINT32_MAX would wrap to 0 in 32.
    if (m_capacity >= uint64_t(length) + 1) {
        return true;
    }
    uint64_t capacity = kMinCapacity;
    while (capacity < uint64_t(length) + 1) capacity *= 2;
    const uint64_t bytes = capacity * sizeof(CharT);
    // NetworkMalloc is given a 32-bit size, so a larger request is treated as a failed allocation
    // instead of being cut short.
    CharT* buffer = bytes <= UINT32_MAX
                        ? static_cast<CharT*>(NetworkMalloc(static_cast<uint32_t>(bytes), kStringTag, kStringTagLine))
                        : nullptr;
    if (buffer == nullptr) {
        // A failure loses the old text even when keep is set. Callers must test the result before
        // they write.
        Release();
        return false;
    }
    if (m_length > 0) {
        if (keep) {
            // The old text may be borrowed and unterminated, so just its m_length units are copied
            // and the terminator is written separately.
            std::memcpy(buffer, m_data, m_length * sizeof(CharT));
            buffer[m_length] = 0;
        } else {
            buffer[0] = 0;
            // Without keep the text is dropped only when the buffer is replaced. If the capacity
            // already sufficed, the early return left text and length as they were.
            m_length = 0;
        }
    } else {
        buffer[0] = 0; // not required, but a terminated buffer is never wrong
    }
    if (m_capacity != 0) {
        NetworkFree(m_data);
    }
    m_data = buffer;
    m_capacity = static_cast<uint32_t>(capacity);
    return true;
}

template <typename CharT>
void basic_string<CharT>::Assign(const CharT* text, uint32_t length)
{
    if (text == nullptr || length == 0) {
        Clear();
        return;
    }
    // The text may be our own (a part of it): copy it aside first when the
    // buffer is about to be replaced.
    const bool own = m_capacity != 0 && text >= m_data && text < m_data + m_capacity;
    // Reserve would free the buffer that text points into. The aside copy owns its characters, and
    // moving it in replaces the old buffer afterwards.
    if (own && m_capacity < uint64_t(length) + 1) {
        basic_string copy(text, length, true);
        *this = std::move(copy);
        return;
    }
    if (!own && !Reserve(length, false)) {
        return;
    }
    // Source and target can overlap when the string is assigned a part of itself, such as "cdef"
    // out of "abcdef", so memcpy would not do.
    std::memmove(m_data, text, length * sizeof(CharT));
    m_data[length] = 0;
    m_length = length;
}

template <typename CharT>
void basic_string<CharT>::Append(const CharT* text, uint32_t length)
{
    if (text == nullptr || length == 0) {
        return;
    }
    const uint64_t total = uint64_t(m_length) + length;
    // An overlong result leaves the string unchanged without any signal, whereas a failed Reserve
    // below leaves it empty.
    if (total >= UINT32_MAX) {
        return;
    }
    // Borrowed text does not count as own: Reserve never frees it, so a pointer into it stays
    // valid while the string moves to a new buffer.
    const bool own = m_capacity != 0 && text >= m_data && text < m_data + m_capacity;
    if (own && m_capacity < total + 1) {
        basic_string copy(text, length, true);
        // Recurses once at most, since the copy's buffer is separate from this one. If the copy
        // could not be allocated its length is 0 and nothing is appended.
        Append(copy.m_data, copy.m_length);
        return;
    }
    if (!Reserve(static_cast<uint32_t>(total), true)) {
        return;
    }
    std::memmove(m_data + m_length, text, length * sizeof(CharT));
    m_length = static_cast<uint32_t>(total);
    m_data[m_length] = 0;
}

template <typename CharT>
basic_string<CharT>& basic_string<CharT>::operator+=(const basic_string& other)
{
    Append(other.m_data, other.m_length);
    return *this;
}

template <typename CharT>
basic_string<CharT>& basic_string<CharT>::operator+=(const CharT* text)
{
    Append(text, MeasureText(text));
    return *this;
}

template <typename CharT>
void basic_string<CharT>::Clear()
{
    m_length = 0;
    // An owned buffer is kept for reuse. Borrowed characters must not be written, so the string
    // lets go of them and returns to the shared empty text.
    if (m_capacity != 0) {
        m_data[0] = 0;
    } else {
        m_data = SharedEmptyText<CharT>();
    }
}

template <typename CharT>
void basic_string<CharT>::SetLength(uint32_t length)
{
    if (m_capacity == 0) {
        return;
    }
    // Leaves room for the terminator: with a capacity of 16, a request for 20 gives 15. Raising
    // the length exposes whatever the buffer holds, so it has to be filled through Buffer first.
    m_length = length < m_capacity ? length : m_capacity - 1;
    m_data[m_length] = 0;
}

template <typename CharT>
bool basic_string<CharT>::Equals(const CharT* text, uint32_t length) const
{
    if (length != m_length) return false;
    // The zero-length test keeps a null text away from memcmp, and it makes a null pointer equal
    // to an empty string.
    return length == 0 || std::memcmp(m_data, text, length * sizeof(CharT)) == 0;
}

template <typename CharT>
bool basic_string<CharT>::operator==(const CharT* text) const
{
    return Equals(text, MeasureText(text));
}

template <typename CharT>
bool basic_string<CharT>::ToUtf8(basic_string<char>& out) const
{
    if constexpr (sizeof(CharT) != 2) {
        (void)out;
        return false;
    } else {
        if (m_length == 0) {
            out.Clear();
            return true;
        }
        basic_string<char> converted;
        // A single unit needs at most three bytes and a surrogate pair four for its two units, so
        // four per unit is enough room.
        if (!converted.Reserve(m_length * 4, false)) {
            return false;
        }
        char* buffer = converted.Buffer();
        const uint32_t bytes = ConvertUtf16ToUtf8(m_data, m_length, buffer);
        // The text is cut at the first embedded zero, so that Length agrees with what a reader of
        // terminated text sees.
        const void* zero = std::memchr(buffer, 0, bytes);
        converted.SetLength(zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - buffer) : bytes);
        out = std::move(converted);
        return true;
    }
}

template <typename CharT>
bool basic_string<CharT>::ToWide(basic_string<char16_t>& out) const
{
    if constexpr (sizeof(CharT) != 1) {
        (void)out;
        return false;
    } else {
        if (m_length == 0) {
            out.Clear();
            return true;
        }
        basic_string<char16_t> converted;
        // UTF-16 never needs more units than UTF-8 needs bytes: the longest sequence, four bytes,
        // becomes two units.
        if (!converted.Reserve(m_length, false)) {
            return false;
        }
        char16_t* buffer = converted.Buffer();
        const uint32_t units = ConvertUtf8ToUtf16(m_data, m_length, buffer);
        uint32_t length = 0;
        while (length < units && buffer[length] != 0) ++length;
        converted.SetLength(length);
        out = std::move(converted);
        return true;
    }
}

// The member definitions are in this source file, so other files can link only against the
// character types instantiated here.
template class basic_string<char>;
template class basic_string<char16_t>;

NarrowString operator+(const NarrowString& left, const NarrowString& right)
{
    NarrowString result;
    // Sized for both parts at once, so that the second append does not have to grow the buffer.
    result.Reserve(left.Length() + right.Length(), true);
    result += left;
    result += right;
    return result;
}

NarrowString operator+(const NarrowString& left, const char* right)
{
    // The right side is borrowed to save a copy. The temporary ends with this expression, and the
    // result has its own buffer by then.
    return left + NarrowString(right, MeasureText(right), false);
}

// --- UTF-8 and UTF-16 -------------------------------------------------------

uint32_t ConvertUtf8ToUtf16(const char* text, uint32_t length, char16_t* out)
{
    // Malformed input does not fail; it yields U+FFFD. The caller provides room for length units,
    // and no terminator is written.
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = in + length;
    char16_t* start = out;
    while (in < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - in >= 8) {
            uint64_t block;
            // Copied through memcpy because the input may not be aligned for a 64-bit read.
            std::memcpy(&block, in, 8);
            // The mask picks the top bit of each byte. One set bit means a non-ASCII byte among
            // the eight, and the code below then takes a single character before trying blocks
            // again.
            if (block & 0x8080808080808080ull) break;
            for (int i = 0; i < 8; ++i) out[i] = in[i];
            in += 8;
            out += 8;
        }
        if (in == end) break;
        const uint32_t lead = *in;
        if (lead < 0x80) {
            *out++ = char16_t(lead);
            ++in;
            continue;
        }
        // The sequence's length and the range of its second byte (which
        // excludes overlong forms, surrogates and values beyond U+10FFFF).
        uint32_t need = 0;
        // These limits apply to the second byte only. After 0xE0 it must be at least 0xA0, or the
        // value would fit two bytes; after 0xED at most 0x9F, which keeps the value below 0xD800.
        uint8_t low = 0x80, high = 0xBF;
        uint32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            value = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            value = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            *out++ = 0xFFFD; // a byte that never starts a sequence
            ++in;
            continue;
        }
        ++in;
        uint32_t got = 0;
        while (got < need && in < end) {
            const uint8_t byte = *in;
            const uint8_t min = got == 0 ? low : 0x80;
            const uint8_t max = got == 0 ? high : 0xBF;
            // The offending byte is not consumed, so it is examined again as a possible start. E2
            // 82 41 gives U+FFFD and then "A".
            if (byte < min || byte > max) break;
            // Each further byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 and
            // then to 0x20AC.
            value = (value << 6) | (byte & 0x3F);
            ++in;
            ++got;
        }
        if (got < need) {
            *out++ = 0xFFFD; // the valid prefix of a broken sequence
            continue;
        }
        if (value >= 0x10000) {
            // The remaining 20 bits are split in halves: 0x1F600 leaves 0xF600, which gives the
            // pair D83D DE00.
            value -= 0x10000;
            *out++ = char16_t(0xD800 | (value >> 10));
            *out++ = char16_t(0xDC00 | (value & 0x3FF));
        } else {
            *out++ = char16_t(value);
        }
    }
    return static_cast<uint32_t>(out - start);
}

// The caller provides the room, and the return value is the number of bytes written, without a
// terminator.
uint32_t ConvertUtf16ToUtf8(const char16_t* text, uint32_t length, char* out)
{
    char* start = out;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t value = text[i];
        if (value >= 0xD800 && value <= 0xDFFF) {
            if (value <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Joins the pair and skips its second half: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600.
                value = 0x10000 + ((value - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                value = 0xFFFD; // an unpaired surrogate
            }
        }
        // The limits are what 7, 11 and 16 bits of payload can hold. 0x20AC needs the three-byte
        // form and becomes E2 82 AC.
        if (value < 0x80) {
            *out++ = char(value);
        } else if (value < 0x800) {
            *out++ = char(0xC0 | (value >> 6));
            *out++ = char(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            *out++ = char(0xE0 | (value >> 12));
            *out++ = char(0x80 | ((value >> 6) & 0x3F));
            *out++ = char(0x80 | (value & 0x3F));
        } else {
            *out++ = char(0xF0 | (value >> 18));
            *out++ = char(0x80 | ((value >> 12) & 0x3F));
            *out++ = char(0x80 | ((value >> 6) & 0x3F));
            *out++ = char(0x80 | (value & 0x3F));
        }
    }
    return static_cast<uint32_t>(out - start);
}

} // namespace Corvex
