#pragma once
// Image files read into images (Image.h).
//
// TGA, 18-byte header, little-endian:
//   +0 id length  +1 colour-map type  +2 image type (2 true colour,
//   10 run-length true colour)  +3..+7 colour-map fields  +8 x origin
//   +10 y origin  +12 width (u16)  +14 height (u16)  +16 bits per pixel
//   +17 descriptor (bit 5: rows stored top-down)
// then the id, then the pixels as B, G, R[, A].
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Image;

// Reads an image file (uncompressed or run-length TGA, 24 or 32 bits per
// pixel) through the file library into a 32-bit colour image named after
// the path. Rows keep the file's order (a bottom-up TGA stays bottom-up).
// Null when the file cannot be read or is not such an image.
std::unique_ptr<Image> LoadImageFile(const char* path, int32_t options, int32_t flags);
// The texture format that suits a loaded picture (the device's texture
// formats); kTextureHintNone when there is no image or it was converted.
inline constexpr int32_t kTextureHintNone = 8;
// LoadImageFile that also gives the texture format hint of the picture read
// (requestedType: an image type, or IMAGETYPE_ANY to keep the file's;
// dropLevels: top levels a reader of mip-mapped files leaves out).
std::unique_ptr<Image> LoadImage(const char* name, int32_t requestedType, int32_t dropLevels, int32_t& hint);
// Writes the image to the file the name's extension chooses; false when it
// was not written.
bool SaveImageFile(const char* name, const Image& image);
// The same from bytes in memory. A header that declares more pixels than
// the bytes after it can hold is refused before anything is allocated. On
// refusal, `reason` (when given) says why.
std::unique_ptr<Image> ReadTgaImage(const uint8_t* bytes, size_t size, std::string* reason = nullptr);
