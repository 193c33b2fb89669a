// JSON text the online client receives from its web services. The reader
// works in place over the text: whatever it accepts it must do without
// reading past the end, without growing past its limits and without
// nesting deeper than its bound, and strings it decodes must write back as
// text that reads to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvex/internal/core/JsonStream.h"

namespace {

using JsonReadStream = Corvex::JsonStream::ReadStream;

// Reads nested records of the shape the service sends: each field is
// null, a nested record, an array of numbers, a number or a string,
// picked from the text itself.
void ReadRecord(JsonReadStream& stream, uint32_t depth)
{
    if (stream.ReadNull()) return;
    JsonReadStream::Scope scope;
    if (!stream.BeginScope(scope)) {
        if (depth < Corvex::JsonStream::kMaxScopeDepth) std::abort();
        return;
    }
    if (stream.GetScopeDepth() > Corvex::JsonStream::kMaxScopeDepth) std::abort();
    for (int field = 0; field < 8 && !stream.AtEnd(); ++field) {
        const uint32_t before = stream.GetPosition();
        const char next = stream.PeekChar();
        if (stream.ReadNull()) continue;
        bool ok = true;
        if (next == '[' || next == '{') {
            if (field % 2 == 0) {
                ReadRecord(stream, depth + 1);
            } else {
                NetworkArray<int64_t> values;
                ok = stream.ReadInt64Array(values);
            }
        } else if (next == '"' && field % 3 == 0) {
            Corvex::WideString wide;
            ok = stream.ReadWString(wide);
        } else if (next == '"') {
            Corvex::NarrowString text;
            ok = stream.ReadString(text);
            if (ok && text.Length() > Corvex::JsonStream::kMaxStringLength) std::abort();
        } else if (field % 2 == 0) {
            float value = 0;
            ok = stream.ReadFloat(value);
        } else {
            uint8_t value = 0;
            ok = stream.ReadUInt8(value);
        }
        if (stream.GetPosition() > stream.GetSize()) std::abort();
        if (!ok || stream.GetPosition() == before) break;
        if (stream.AtOptionalEnd()) break;
    }
    stream.EndScope(scope);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 200000) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const auto length = static_cast<uint32_t>(size);

    JsonReadStream records(text, length, true);
    for (int i = 0; i < 64 && !records.AtEnd(); ++i) {
        const uint32_t before = records.GetPosition();
        ReadRecord(records, 0);
        if (records.GetScopeDepth() != 0) std::abort();
        if (records.GetPosition() == before) break;
    }

    Corvex::JsonStream::StringMap strings;
    Corvex::JsonStream::ParseStringMap(data, length, strings);
    Corvex::JsonStream::Int64Map numbers;
    Corvex::JsonStream::ParseInt64Map(Corvex::NarrowString(text, length), numbers);

    // A string the reader decodes, written and read again, is the same.
    JsonReadStream strings2(text, length, false);
    Corvex::NarrowString decoded;
    if (strings2.ReadString(decoded)) {
        Corvex::JsonStream::WriteStream writer;
        bool outer = true;
        if (!writer.BeginArray(outer) || !writer.WriteString(decoded)) std::abort();
        JsonReadStream again(writer.GetData(), writer.GetSize(), false);
        JsonReadStream::Scope scope;
        Corvex::NarrowString reread;
        if (!again.BeginScope(scope) || !again.ReadString(reread)) std::abort();
        // The writer stops at the first zero byte.
        const void* zero = std::memchr(decoded.Data(), 0, decoded.Length());
        const uint32_t kept = zero ? uint32_t(static_cast<const char*>(zero) - decoded.Data()) : decoded.Length();
        if (!reread.Equals(decoded.Data(), kept)) std::abort();
    }
    return 0;
}
