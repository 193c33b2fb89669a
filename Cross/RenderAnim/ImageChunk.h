#pragma once
// The IMAG chunk: how every chunked file of the program holds a picture
// (texture files, models that embed textures, team colours). Integers are
// 32-bit little-endian.
//
//   folder IMAG, version 1, named after the image
//     data ATTR, version 2 (1 is read too):
//          +0 int32 image type (Image.h)  +4 width of level 0
//          +8 height of level 0  +12 level count (version 2 only; 1 otherwise)
//     data DATA, version 2: the bytes of every level back to back, level 0
//          first, each exactly its level's size: width x height x bytes per
//          pixel for the pixel types (one level), max(1, w/4) x max(1, h/4)
//          blocks of 8 (DXT1) or 16 (DXT3, DXT5) bytes for the block types,
//          (w, h) halving per level, never below 1
//     data PAL8, version 1, optional: 256 palette entries of 4 bytes
//          (B, G, R, A); never written, read when present
//
//   data IPAL, version 1 (a standalone palette image): uint32 width,
//          uint32 height, width x height index bytes, the 1024-byte palette
//
// Chunks come from files and from other players' machines: broken structure
// throws Chunky::Exception (or ByteStream::Exception from a short read), and
// so does every attribute the reader cannot honour (a value that is not an
// image type, a side above kMaxImageSide, more levels than the size has,
// level bytes the DATA chunk does not hold). All of it is checked before
// anything is allocated; the image being read is destroyed as the exception
// passes. Nothing from a chunk reaches a fatal report.
#include <cstdint>
#include <memory>

class Chunky;
class Image;

// The largest width or height a read image may have.
inline constexpr uint32_t kMaxImageSide = 16384;

// Writes the image as an IMAG folder chunk inside the chunk open for
// writing: its type, size, level count and every level's bytes. A palette
// is not written (a palette image comes back with its indices only).
void WriteImageChunk(Chunky& chunky, const Image& image);

// Reads the next IMAG folder chunk at the current level and returns the new
// image, leaving out up to dropLevels leading levels: only when
// 0 < dropLevels < level count, and for the block types never so many that
// a kept level would be smaller than a block (then as many halvings as keep
// both sides at 4 or more). A pixel image comes back with one level.
std::unique_ptr<Image> ReadImageChunk(Chunky& chunky, int32_t dropLevels = 0);

// Enters the next IMAG folder chunk and leaves it unread.
void SkipImageChunk(Chunky& chunky);

// The standalone IPAL chunk. `type` must be IMAGETYPE_PAL8 (another value
// is a fatal report: it is the caller's, not the data's); the image
// returned is an Image_Palette. The writer needs an Image_Palette (false,
// nothing written, for any other image).
std::unique_ptr<Image> ReadPalettedImageChunk(Chunky& chunky, int32_t type);
bool WritePalettedImageChunk(Chunky& chunky, const Image& image);
