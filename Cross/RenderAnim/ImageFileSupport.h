#pragma once
// What the image file codecs (ImageFile*.cpp) share: exact reads from a
// stream, the bytes a stream has left, little- and big-endian fields, the
// refusal trace and the guard that keeps a reader's exceptions (a failed
// allocation) from reaching its caller. Not for other code.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

class ByteStream;
class Image;

namespace ImageFileIO {

// True when all `count` bytes were read.
bool ReadExact(ByteStream& stream, void* destination, size_t count);
// True when all `count` bytes were written.
bool WriteExact(ByteStream& stream, const void* source, size_t count);
// Bytes between the stream's position and its end.
uint64_t BytesLeft(const ByteStream& stream);

inline uint16_t U16LE(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t U32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t U16BE(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline void PutU16LE(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}
inline void PutU32LE(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

// Trace "TEXTURES -- '<name>': <why>" for a file a reader refuses.
void TraceRefusal(const char* name, const char* why);
// The refusal of a picture that declares more pixels than the file holds
// or an image may have (kMaxImageFilePixels); false when the size is fine.
bool RefuseSize(const char* name, uint64_t pixels, uint64_t bytesNeeded, uint64_t bytesLeft);

// Runs a reader; an exception (a failed allocation) becomes a refusal.
template <class Read>
std::unique_ptr<Image> Guarded(const char* name, Read read)
{
    try {
        return read();
    } catch (const std::exception& e) {
        TraceRefusal(name, e.what());
        return nullptr;
    }
}

// The checks a writer makes before it opens its file, each warning as the
// writer does: false when the image cannot be written in that format.
bool CanWriteTga(const Image& image, const char* name);
bool CanWriteDds(const Image& image, const char* name);

} // namespace ImageFileIO
