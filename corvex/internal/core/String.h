#pragma once
// The online client's own strings: Corvex::basic_string<char> (narrow,
// UTF-8) and Corvex::basic_string<char16_t> (wide, UTF-16 code units). Their
// buffers come from the network heap, so every byte the client holds is
// counted.
//
// Layout: data, capacity (units, terminator included; 0 = owns nothing),
// length (units, without the terminator). A string with capacity 0 points
// at the shared empty text or views text it does not own (built with the
// copy flag false); it never frees nor writes that text, and the first
// change gives it a buffer of its own. Owned buffers are powers of two of
// at least 64 units, so appending one unit at a time stays cheap.
//
// When the network heap refuses a buffer, the operation that needed it
// leaves the string empty (Reserve reports false); nothing is overrun.
#include <cstdint>

namespace Corvex {

template <typename CharT>
class basic_string {
public:
    static constexpr uint32_t kMinCapacity = 64;

    basic_string();
    // With `copy` the text is copied into a buffer of its own; without it
    // the string views the caller's text, which must stay alive and
    // unchanged while the string exists. Length 0 gives the empty string.
    basic_string(const CharT* text, uint32_t length, bool copy = true);
    // A copy of a zero-terminated text (null counts as empty). Views of
    // such a text are built with its length and the copy flag false.
    basic_string(const CharT* text);
    basic_string(const basic_string& other);
    basic_string(basic_string&& other) noexcept;
    ~basic_string();

    basic_string& operator=(const basic_string& other);
    basic_string& operator=(basic_string&& other) noexcept;
    basic_string& operator=(const CharT* text);

    // Room for `length` units and the terminator. With `keep` the text
    // stays; without it a string that had text is emptied. False, and the
    // string empty, when the heap refuses the buffer.
    bool Reserve(uint32_t length, bool keep);
    void Assign(const CharT* text, uint32_t length);
    void Append(const CharT* text, uint32_t length);
    basic_string& operator+=(const basic_string& other);
    basic_string& operator+=(const CharT* text);
    // Length 0; an owned buffer is kept (zero first unit), a view is
    // pointed at the shared empty text.
    void Clear();
    // Sets the length after the caller wrote units into the buffer (at most
    // capacity - 1) and terminates it. Owned buffers only.
    void SetLength(uint32_t length);

    const CharT* c_str() const { return m_data; }
    const CharT* Data() const { return m_data; }
    // The owned buffer for writing; null while the string owns none.
    CharT* Buffer() { return m_capacity ? m_data : nullptr; }
    uint32_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_length == 0; }
    bool OwnsText() const { return m_capacity != 0; }
    CharT operator[](uint32_t index) const { return m_data[index]; }

    bool Equals(const CharT* text, uint32_t length) const;
    bool operator==(const basic_string& other) const { return Equals(other.m_data, other.m_length); }
    bool operator==(const CharT* text) const;

    // Wide strings: the text as UTF-8 into `out` (assigned on success only).
    // An unpaired surrogate becomes U+FFFD, as the platform converts it; the
    // result ends at the first zero unit.
    bool ToUtf8(basic_string<char>& out) const;
    // Narrow strings: UTF-8 to UTF-16 into `out` (assigned on success only).
    // Each malformed sequence (bad lead or continuation byte, truncated,
    // overlong, surrogate or beyond U+10FFFF) becomes one U+FFFD; the result
    // ends at the first zero unit.
    bool ToWide(basic_string<char16_t>& out) const;

private:
    void Release();

    CharT* m_data;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
};

extern template class basic_string<char>;
extern template class basic_string<char16_t>;

using NarrowString = basic_string<char>;
using WideString = basic_string<char16_t>;

// A new string holding the left text followed by the right one.
NarrowString operator+(const NarrowString& left, const NarrowString& right);
NarrowString operator+(const NarrowString& left, const char* right);

// The conversions behind ToUtf8 and ToWide, over plain buffers. The output
// needs `length` units (ConvertUtf8ToUtf16) or 3 * `length` bytes
// (ConvertUtf16ToUtf8); they return the units or bytes written and never
// fail: malformed input becomes U+FFFD.
uint32_t ConvertUtf8ToUtf16(const char* text, uint32_t length, char16_t* out);
uint32_t ConvertUtf16ToUtf8(const char16_t* text, uint32_t length, char* out);

// The text for a log line: an empty string never made has no characters.
inline const char* TextOrEmpty(const basic_string<char>& text)
{
    return text.c_str() != nullptr ? text.c_str() : "";
}

} // namespace Corvex
