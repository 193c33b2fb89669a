// Binary stream payloads the online client reads from files and peers. The
// input drives the reader itself: each step takes one byte naming what to
// read next, then reads it. No read may move past the buffer or backwards,
// and whatever reads successfully must write back as exactly the bytes it
// was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvex/internal/core/BinaryStream.h"

namespace {

using Corvex::BinaryStream::ReadStream;
using Corvex::BinaryStream::WriteStream;

// Reads one value of the kind `op` names and writes it back into `out`.
// Returns whether the read succeeded.
bool ReadAndRewrite(uint8_t op, ReadStream& in, WriteStream& out)
{
    switch (op % 9) {
    case 0: {
        uint8_t v = 0;
        return in.ReadUInt8(v) && out.WriteUInt8(v);
    }
    case 1: {
        uint16_t v = 0;
        return in.ReadUInt16(v) && out.WriteUInt16(v);
    }
    case 2: {
        int32_t v = 0;
        return in.ReadInt32(v) && out.WriteInt32(v);
    }
    case 3: {
        int64_t v = 0;
        return in.ReadInt64(v) && out.WriteInt64(v);
    }
    case 4: {
        float v = 0;
        return in.ReadFloat(v) && out.WriteFloat(v);
    }
    case 5: {
        Corvex::NarrowString v;
        if (!in.ReadString(v)) return false;
        if (!out.WriteString(v)) std::abort();
        return true;
    }
    case 6: {
        Corvex::WideString v;
        if (!in.ReadWString(v)) return false;
        if (!out.WriteWString(v)) std::abort();
        return true;
    }
    case 7: {
        NetworkArray<int64_t> v;
        if (!in.ReadInt64Array(v)) return false;
        if (!out.WriteInt64Array(v)) std::abort();
        return true;
    }
    default: {
        // Arrays of strings: a record-like element that may fail midway.
        NetworkArray<Corvex::NarrowString> v;
        if (!in.ReadArray(v, 4, [&in](Corvex::NarrowString& s) { return in.ReadString(s); })) return false;
        if (!out.WriteArray(v, [&out](const Corvex::NarrowString& s) { return out.WriteString(s); })) std::abort();
        return true;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    NetworkArray<char> buffer;
    buffer.Assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    ReadStream in(buffer);
    uint8_t op = 0;
    while (in.ReadUInt8(op)) {
        const uint32_t start = in.GetPosition();
        WriteStream out;
        const bool ok = ReadAndRewrite(op, in, out);
        const uint32_t end = in.GetPosition();
        if (end < start || end > size) std::abort();
        if ((end < size) != (in.GetCurrent() != nullptr)) std::abort();
        if (ok && (out.GetSize() != end - start ||
                   (out.GetSize() != 0 && std::memcmp(out.GetData(), data + start, out.GetSize()) != 0))) {
            std::abort();
        }
    }
    return 0;
}
