#pragma once
// The IMAG chunk: how every chunked file of the program holds a picture.
//
//   folder IMAG, version 1, named after the image
//     data ATTR, version 2 (1 is read too): int32 type, uint32 width,
//          uint32 height, uint32 level count (version 2 only; 1 otherwise)
//     data DATA, version 2: the bytes of every level back to back, level 0
//          first (a 32-bit pixel is B, G, R, A)
//     data PAL8, version 1, optional: a palette, never written
//
// Broken structure throws Chunky::Exception (or ByteStream::Exception from
// a short read); the image being read is destroyed as it passes.
#include <cstdint>
#include <memory>

class Chunky;
class Image;

// Writes the image as an IMAG folder chunk inside the chunk open for
// writing.
void WriteImageChunk(Chunky& chunky, const Image& image);

// Reads the next IMAG folder chunk at the current level and returns the new
// image, leaving out up to dropLevels leading levels.
//
// Pixel types this build cannot hold, sizes whose pixel bytes are not in the
// DATA chunk, and sizes beyond kMaxImageSide are refused with a
// Chunky::Exception of type 7 before anything is allocated: chunks come from
// files and from other players' machines, and neither may stop the program
// or make it allocate what the data does not back.
std::unique_ptr<Image> ReadImageChunk(Chunky& chunky, int32_t dropLevels = 0);

// Enters the next IMAG folder chunk and leaves it unread.
void SkipImageChunk(Chunky& chunky);

// The largest width or height a read image may have.
inline constexpr uint32_t kMaxImageSide = 16384;
