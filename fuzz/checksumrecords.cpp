// Checksum exchange records as the session server sends them, in JSON and
// in the binary form. Whatever the readers accept they must accept without
// reading past the end or leaving a scope open, and what they accepted
// must write again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corvex/internal/core/ChecksumRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 200000) return 0;
    const bool full = (data[0] & 1) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<uint32_t>(size - 1);

    {
        Corvex::JsonStream::ReadStream stream(text, length, true);
        Corvex::ChecksumList list;
        if (list.ReadJson(stream, full)) {
            Corvex::JsonStream::WriteStream out;
            list.WriteJson(full, out);
        }
        if (stream.GetScopeDepth() != 0 || stream.GetPosition() > stream.GetSize()) std::abort();
    }

    NetworkArray<char> bytes;
    if (!bytes.Assign(text, text + length)) return 0;
    Corvex::BinaryStream::ReadStream binary(bytes);
    Corvex::ChecksumList list;
    if (list.ReadBinary(full, binary)) {
        Corvex::BinaryStream::WriteStream out;
        list.WriteBinary(full, out);
    }
    if (binary.GetPosition() > length) std::abort();
    return 0;
}
