#pragma once
// Positional JSON: every record travels as an array whose elements are its
// fields in a fixed order, with no member names.
//
// WriteStream produces a strict, compact subset: no blanks, no objects, no
// null/true/false; integers in decimal, booleans as 0/1, floats with six
// decimals and a point whatever the locale, strings with \n \t \\ \" and
// \u00XX for the other control bytes. Once the outer array is begun the text
// always ends with "]": each value replaces that bracket and puts it back.
//
// ReadStream accepts a lenient superset of that, in place over the text
// (no tokens, no tree): blanks around separators, "," and ":" alike,
// "[" or "{" for a record, null for a field that keeps its value, quoted
// numbers, an unterminated string or array at the end of the text. Every
// operation reports its own failure; values are written only on success.
// Numbers are at most 65,534 characters, decoded strings at most 65,534
// bytes, and open scopes at most kMaxScopeDepth deep, so hostile text can
// neither grow buffers without end nor nest without end.
//
// Class tree: the JSON streams stand alone rather than deriving from
// NetworkStream::ReadStream / WriteStream (BinaryStream.h). The read base
// works over a NetworkArray<char> and keeps a current-byte pointer in step
// with every move, where this reader runs in place over any (data, size)
// text with its position alone; the write base reserves 32 KiB at
// construction and reports no data when empty, where this writer grows
// from nothing and writes straight into its string. Deriving would add
// those costs (or unused base fields) to every web call for no caller:
// nothing handles the streams through the bases.
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// The records whose arrays the streams read and write (StatsRecords.h,
// OnlineRecords.h); the array members are defined beside the records.
struct StatGroup;
struct MatchStats;
struct ProfileInfo;

namespace JsonStream {

// Longest number run and longest decoded string, in characters / bytes.
inline constexpr uint32_t kMaxNumberLength = 65534;
inline constexpr uint32_t kMaxStringLength = 65534;
// Deepest nesting of open scopes a read stream allows.
inline constexpr uint32_t kMaxScopeDepth = 64;

struct NarrowStringLess {
    bool operator()(const NarrowString& left, const NarrowString& right) const;
};
using StringMap = std::map<NarrowString, NarrowString, NarrowStringLess>;
using Int64Map = std::map<NarrowString, int64_t, NarrowStringLess>;

class WriteStream {
public:
    WriteStream();

    // Opens an array. The caller sets `nested` to true beforehand; it is
    // cleared when this is the document's outer array (empty text).
    bool BeginArray(bool& nested);
    // Closes an array begun with BeginArray (the outer one needs nothing).
    bool EndArray(bool nested);

    bool WriteInt8(int8_t value) { return WriteInt64(value); }
    bool WriteInt16(int16_t value) { return WriteInt64(value); }
    bool WriteInt32(int32_t value) { return WriteInt64(value); }
    bool WriteInt64(int64_t value);
    bool WriteUInt8(uint8_t value) { return WriteUInt64(value); }
    bool WriteUInt16(uint16_t value) { return WriteUInt64(value); }
    bool WriteUInt32(uint32_t value) { return WriteUInt64(value); }
    bool WriteUInt64(uint64_t value);
    bool WriteBool(bool value) { return WriteUInt64(value ? 1 : 0); }
    bool WriteFloat(float value);
    // The bytes up to the first zero byte, escaped.
    bool WriteString(const NarrowString& value);
    bool WriteString(const char* value, uint32_t length);
    // Converted to UTF-8 first; fails without writing when that fails.
    bool WriteWString(const WideString& value);
    // A nested array of the values.
    bool WriteInt64Array(const NetworkArray<int64_t>& values);

    // Record arrays: a nested array holding each element's own array,
    // written with `full`; the first element that fails ends the write.
    bool WriteStatGroupArray(bool full, const NetworkArray<StatGroup>& groups);
    bool WriteProfileInfoArray(bool full, const NetworkArray<ProfileInfo>& profiles);
    bool WriteMatchStatsArray(bool full, const NetworkArray<MatchStats>& stats);

    // The record pattern: one array (nested when something was written
    // before it) holding, when `full` is set, the fields `writeFields() ->
    // bool` writes; with `full` clear the record is []. The array is closed
    // even when a field fails.
    template <typename WriteFields>
    bool WriteRecord(bool full, WriteFields&& writeFields)
    {
        bool nested = true;
        if (!BeginArray(nested)) return false;
        const bool written = !full || writeFields();
        return EndArray(nested) && written;
    }

    // The record-array pattern: a nested array of the elements, each through
    // `writeElement(const T&) -> bool`.
    template <typename T, typename WriteElement>
    bool WriteRecordArray(const NetworkArray<T>& elements, WriteElement&& writeElement)
    {
        bool nested = true;
        if (!BeginArray(nested)) return false;
        for (const T& element : elements) {
            if (!writeElement(element)) return false;
        }
        return EndArray(nested);
    }

    // Removes the final "]" and writes the comma before a value.
    bool BeginValue();
    // False when the heap refused the room (the text is then empty).
    bool AppendRaw(const char* bytes, uint32_t count)
    {
        if (count == 0) return true;
        if (!Room(count)) return false;
        char* out = m_text.Buffer() + m_size;
        if (count <= 16) {
            // Most values are a few bytes: copied as two overlapping words
            // rather than through a call.
            CopySmall(out, bytes, count);
        } else {
            std::memcpy(out, bytes, count);
        }
        m_size += count;
        return true;
    }

    // The text (not terminated) and its length.
    const char* GetData() const { return m_text.Data(); }
    uint32_t GetSize() const { return m_size; }

private:
    bool WriteNumberText(char* text, uint32_t count);
    bool EndsWithBracket() const { return m_size > 0 && m_text[m_size - 1] == ']'; }
    void DropLast() { --m_size; }
    // Room for `count` more bytes behind the text; false, and the text
    // empty, when the heap refused it.
    bool Room(uint64_t count) { return m_size + count < m_text.Capacity() || Grow(count); }
    bool Grow(uint64_t count);
    // Removes the final "]" and makes room for a comma and `count` more
    // bytes: where the value goes (after its comma), or null when no array
    // is open or the heap refused the room (the text is then empty).
    char* OpenValue(uint64_t count)
    {
        if (!EndsWithBracket()) return nullptr;
        DropLast();
        const bool first = m_firstValue;
        m_firstValue = false;
        if (!Room(count + 1)) return nullptr;
        char* out = m_text.Buffer() + m_size;
        if (!first) *out++ = ',';
        return out;
    }
    // The text now ends at `end` (inside the buffer).
    void CloseValue(const char* end) { m_size = static_cast<uint32_t>(end - m_text.Buffer()); }
    static void CopySmall(char* out, const char* bytes, uint32_t count)
    {
        if (count >= 8) {
            uint64_t head, tail;
            std::memcpy(&head, bytes, 8);
            std::memcpy(&tail, bytes + count - 8, 8);
            std::memcpy(out, &head, 8);
            std::memcpy(out + count - 8, &tail, 8);
        } else if (count >= 4) {
            uint32_t head, tail;
            std::memcpy(&head, bytes, 4);
            std::memcpy(&tail, bytes + count - 4, 4);
            std::memcpy(out, &head, 4);
            std::memcpy(out + count - 4, &tail, 4);
        } else if (count > 0) {
            const char first = bytes[0], middle = bytes[count / 2], last = bytes[count - 1];
            out[0] = first;
            out[count / 2] = middle;
            out[count - 1] = last;
        }
    }

    // The text is written straight into the string's buffer; its first
    // m_size bytes are the text (the string's own length is not kept up).
    NarrowString m_text;
    uint32_t m_size = 0;
    bool m_firstValue = true;
};

class ReadStream {
public:
    // One open array or object; owned by the reading code, usually on its
    // stack, and linked in and out strictly in nesting order.
    struct Scope {
        bool squareBracket = false;
        bool brace = false;
        Scope* enclosing = nullptr;
    };

    // Reads `size` bytes at `data`, which must outlive the stream.
    // `trailingFields`: records may end before their optional trailing
    // fields (see AtOptionalEnd).
    ReadStream(const char* data, uint32_t size, bool trailingFields);

    // Links the scope in and consumes its "[" or "{" if one is there;
    // fails only past kMaxScopeDepth open scopes.
    bool BeginScope(Scope& scope);
    // Unlinks the scope, consumes its matching closing bracket when it is
    // next, and skips a separator.
    bool EndScope(Scope& scope);

    // True (and consumed) when the next value is null.
    bool ReadNull() { return PeekChar() == 'n' && ReadNullText(); }
    // Whether a record's optional trailing fields are absent.
    bool AtOptionalEnd();

    bool ReadInt64(int64_t& value);
    bool ReadUInt64(uint64_t& value);
    bool ReadInt8(int8_t& value);
    bool ReadInt16(int16_t& value);
    bool ReadInt32(int32_t& value);
    bool ReadUInt8(uint8_t& value);
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);
    // 0 or 1 only.
    bool ReadBool(bool& value);
    bool ReadBool(int64_t& value);
    bool ReadFloat(float& value);
    // Both empty the target first; after a failure it stays empty.
    bool ReadString(NarrowString& value);
    bool ReadWString(WideString& value);
    bool ReadInt64Array(NetworkArray<int64_t>& values);

    // Record arrays (see ReadRecordArray); the profile and match statistics
    // elements are read with `full`, the statistics groups always whole.
    bool ReadStatGroupArray(NetworkArray<StatGroup>& groups);
    bool ReadProfileInfoArray(NetworkArray<ProfileInfo>& profiles, bool full);
    bool ReadMatchStatsArray(NetworkArray<MatchStats>& stats, bool full);

    // The record pattern: a null leaves the record as it is (true);
    // otherwise the fields are read by `readFields() -> bool` inside one
    // scope, which is always closed again, so a failed read leaves the
    // nesting sound. The result is that of the fields.
    template <typename ReadFields>
    bool ReadRecord(ReadFields&& readFields)
    {
        if (PeekChar() == 'n' && ReadNullText()) return true;
        Scope scope;
        const uint32_t depth = m_depth;
        if (!BeginScope(scope)) {
            if (m_depth != depth) EndScope(scope);
            return false;
        }
        const bool fieldsRead = readFields();
        EndScope(scope);
        return fieldsRead;
    }

    // One field of a record: a null skips it (the field keeps its value).
    template <typename FieldReader>
    bool ReadField(FieldReader&& readField)
    {
        return (PeekChar() == 'n' && ReadNullText()) || readField();
    }

    // The record-array loop shared with ReadInt64Array: the target is
    // emptied; "[" or "{" must be at the read position; then elements, each
    // read into a fresh default record by `readElement(T&) -> bool`, until
    // the matching bracket or the end of the text. An element that fails,
    // or that consumes no text (it would repeat forever), fails the read;
    // the elements read before it stay.
    template <typename T, typename ReadElement>
    bool ReadRecordArray(NetworkArray<T>& elements, ReadElement&& readElement)
    {
        elements.Clear();
        if (AtEnd()) return false;
        bool square = false;
        bool brace = false;
        if (!Expect('[', square)) return false;
        if (!square && (!Expect('{', brace) || !brace)) return false;
        for (;;) {
            if (AtEnd()) break;
            const char next = PeekChar();
            if (next == ']' || next == '}') {
                if ((next == ']') != square) return false;
                Advance(1);
                break;
            }
            // Read in place into a fresh default element, taken off again
            // when it fails.
            const uint32_t start = m_position;
            if (elements.Count() == elements.Capacity() && !GrowByMoving(elements)) return false;
            T* element = elements.EmplaceBack();
            if (element == nullptr) return false;
            if (!readElement(*element) || m_position == start) {
                elements.Erase(element, element + 1);
                return false;
            }
        }
        SkipSeparator();
        return true;
    }

    // Doubles the room of a full array; the array's growth moves its
    // elements (a record's strings keep their buffers).
    template <typename T>
    static bool GrowByMoving(NetworkArray<T>& elements)
    {
        const uint32_t count = elements.Count();
        return elements.Reserve(count < 8 ? 16 : count * 2);
    }

    // An object of named members; the brace must be at the read position.
    // A later member replaces an earlier one of the same name.
    bool ReadStringMap(StringMap& map);
    bool ReadInt64Map(Int64Map& map);

    // Blanks are the codes 9 to 13 and 32, as single bytes (0x80 and up are
    // never blanks).
    static bool IsBlank(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 9 && byte <= 13) || byte == 32;
    }
    void SkipBlanks()
    {
        uint32_t position = m_position;
        while (position < m_size && IsBlank(m_data[position])) ++position;
        m_position = position;
    }
    void SkipSeparator()
    {
        // The writer's own text has no blanks: a comma right before the next
        // value, or a closing bracket.
        if (m_position + 1 < m_size) {
            const char c = m_data[m_position];
            if (c == ',' || c == ':') {
                if (!IsBlank(m_data[m_position + 1])) {
                    ++m_position;
                    return;
                }
            } else if (!IsBlank(c)) {
                return;
            }
        }
        SkipBlanksAndSeparator();
    }
    // Consumes `c` when it is next (`found`); fails only if it cannot advance.
    bool Expect(char c, bool& found);
    // The next character, or 0 at the end of the text.
    char PeekChar() const { return m_position < m_size ? m_data[m_position] : '\0'; }
    bool Advance(uint32_t count);
    // The next number run: where it starts in the text and how long it is.
    bool ReadNumber(const char*& run, uint32_t& length);

    uint32_t GetPosition() const { return m_position; }
    uint32_t GetSize() const { return m_size; }
    bool AtEnd() const { return m_position >= m_size; }
    uint32_t GetScopeDepth() const { return m_depth; }

private:
    bool ReadNullText();
    void SkipBlanksAndSeparator();
    bool ReadBounded(int64_t minimum, int64_t maximum, int64_t& value);
    bool ReadPlainInt64(int64_t& value);
    // 1: read; 0: the text needs the general reader (nothing consumed).
    int ReadQuotedWString(WideString& value);
    template <typename Map, typename ReadValue>
    bool ReadMap(Map& map, ReadValue readValue);

    const char* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
    Scope* m_innermost = nullptr;
    uint32_t m_depth = 0;
    bool m_trailingFields;
    NarrowString m_utf8; // ReadWString's decoding buffer
};

// Reads an object of named members from a whole text with a stream whose
// trailing-fields flag is clear. Nothing is reported: a failed parse keeps
// the entries read before the failure.
void ParseStringMap(const uint8_t* data, uint32_t size, StringMap& map);
void ParseInt64Map(const NarrowString& text, Int64Map& map);

} // namespace JsonStream
} // namespace Corvex
