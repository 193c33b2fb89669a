#pragma once
// Image files: loading pictures into images (Image.h) and saving them.
//
// Five readers, chosen by the file's extension or, for a name without one,
// by the first of these extensions under which a file exists:
//
//   extension  reader   image type                          texture hint
//   .dds       ReadDDS  IMAGETYPE_DXT1/DXT3/DXT5, mip levels  5, 6, 7
//   .jpg       ReadJPG  IMAGETYPE_RGBA32                      0
//   .tga       ReadTGA  IMAGETYPE_RGBA32                      0 (24 bits), 1 (32)
//   .bmp       ReadBMP  IMAGETYPE_RGBA32 (24, 32 bits),       0; 1 for 32 bits
//                       IMAGETYPE_PAL8 (4, 8 bits)
//   .bw        ReadBW   IMAGETYPE_L8                          3
//
// Three writers (WriteTGA, WriteJPG, WriteDDS), chosen by the extension of
// the target name. The texture hint is the device texture format
// (vxRecords.h TextureFormat) that suits the picture read; 8
// (kTextureHintNone) when there is no image or it was converted.
//
// No reader reorders rows: row 0 of the image is the first row in the
// file, whichever way up the file stores its picture.
//
// Layouts (little-endian unless said otherwise):
//   TGA  18-byte header: +0 id length, +1 colour-map type (0), +2 image type
//        (2: uncompressed true colour), +3..+7 colour-map fields (0), +8..+11
//        origin (0), +12 width u16, +14 height u16, +16 bits per pixel (24,
//        32), +17 descriptor (ignored); the id; then B, G, R[, A] per pixel.
//   BMP  54-byte header: "BM", +18 width u32, +22 height u32, +28 bits per
//        pixel u16, +30 compression (0), +46 colour count; the palette (4
//        bytes B, G, R, reserved per entry; 4 and 8 bits only) follows
//        directly, then the rows, each padded to a multiple of 4 bytes.
//   BW   (the SGI format) 512-byte big-endian header: +0 magic 474, +6 xsize
//        u16, +8 ysize u16; then xsize x ysize luminance bytes.
//   DDS  "DDS ", then a 124-byte header (+0 size 124, +4 flags, +8 height,
//        +12 width, +16 linear size, +24 mip count, +72 pixel format size
//        32, +76 pixel format flags, +80 four-character code, +104 caps,
//        +108 caps2), then the S3TC blocks of each level, largest first.
//
// Every size a file declares is checked against what the file holds and
// against kMaxImageFilePixels before anything is allocated, and a file that
// ends early is refused: a bad file gives no image and a trace line
// "TEXTURES -- '<name>': <why>", never a crash. Readers and writers never
// throw. Main thread only, like all image code.
//
// Differences from the older in-memory TGA reader (ReadTgaImage), which
// stays for the callers of bytes in memory: the file loader reads only
// uncompressed TGA files (image type 2, no colour map, origin 0), the
// form the game's tools write; ReadTgaImage also decodes run-length
// pictures (type 10). Neither flips a bottom-up picture.
//
// JPEG goes through libjpeg-turbo, loaded at the first JPEG read or write
// (JpegLibrary.h); without it every JPEG read and write fails.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ByteStream;
class Image;
class JpegLibrary;

// The texture format hints (the device's texture formats).
inline constexpr int32_t kTextureHintRGB = 0;
inline constexpr int32_t kTextureHintRGBA = 1;
inline constexpr int32_t kTextureHintLuminance = 3;
inline constexpr int32_t kTextureHintDXT1 = 5;
inline constexpr int32_t kTextureHintDXT3 = 6;
inline constexpr int32_t kTextureHintDXT5 = 7;
// The texture format that suits a loaded picture (the device's texture
// formats); kTextureHintNone when there is no image or it was converted.
inline constexpr int32_t kTextureHintNone = 8;

// The largest picture a reader accepts (1 GiB of 32-bit pixels), whatever
// the file's length: more than any texture of the game.
inline constexpr uint64_t kMaxImageFilePixels = 16384ull * 16384ull;

// Loads a picture: a name without a file-system alias is looked for under
// "DATA:". requestedType is an image type, or IMAGETYPE_ANY to keep the
// file's; a picture of another type is converted (ConvertImage) and the
// hint becomes kTextureHintNone. dropLevels: top levels a reader of
// mip-mapped files (DDS) leaves out. The image is named after `name` as
// given. Null (hint kTextureHintNone) when nothing was found, read or
// converted.
std::unique_ptr<Image> LoadImage(const char* name, int32_t requestedType, int32_t dropLevels, int32_t& hint);
// LoadImage without the hint.
std::unique_ptr<Image> LoadImageFile(const char* name, int32_t requestedType, int32_t dropLevels);
// Writes the image to the file the name's extension chooses (".tga",
// ".jpg", ".dds", any case); false when it was not written (no extension:
// false without a message; another one: warning "Unrecognized file type").
bool SaveImageFile(const char* name, const Image& image);

// The readers of files (opened through the file library), each returning
// the image (hint set) or null. ReadDDS warns "Unable to load!" when the
// file does not open; the others fail quietly then.
std::unique_ptr<Image> ReadDDS(int32_t& hint, const char* path, int32_t dropLevels);
std::unique_ptr<Image> ReadJPG(int32_t& hint, const char* path);
std::unique_ptr<Image> ReadTGA(int32_t& hint, const char* path);
std::unique_ptr<Image> ReadBMP(int32_t& hint, const char* path);
std::unique_ptr<Image> ReadBW(int32_t& hint, const char* path);

// The same over an open stream, from its current position; `name` is for
// the messages. ReadJPG takes the JPEG library to use.
std::unique_ptr<Image> ReadDDS(int32_t& hint, ByteStream& stream, const char* name, int32_t dropLevels);
std::unique_ptr<Image> ReadJPG(int32_t& hint, ByteStream& stream, const char* name, JpegLibrary& library);
std::unique_ptr<Image> ReadTGA(int32_t& hint, ByteStream& stream, const char* name);
std::unique_ptr<Image> ReadBMP(int32_t& hint, ByteStream& stream, const char* name);
std::unique_ptr<Image> ReadBW(int32_t& hint, ByteStream& stream, const char* name);

// The writers, true when the whole file was written. WriteTGA takes
// IMAGETYPE_RGBA32 and IMAGETYPE_RGB888 up to 65535 pixels a side;
// WriteDDS the block types with power-of-two sides; WriteJPG converts to
// IMAGETYPE_RGB888 first (so RGBA32 and RGB888) and writes a YCbCr JPEG at
// quality 100 with 2x2 chroma subsampling, without a message on failure.
bool WriteTGA(const Image& image, const char* path);
bool WriteJPG(const Image& image, const char* path);
bool WriteDDS(const Image& image, const char* path);
bool WriteTGA(const Image& image, ByteStream& stream, const char* name);
bool WriteDDS(const Image& image, ByteStream& stream, const char* name);
bool WriteJPG(const Image& image, ByteStream& stream, JpegLibrary& library);

// Reads a TGA from bytes in memory (uncompressed or run-length, 24 or 32
// bits per pixel) into an unnamed 32-bit colour image. A header that
// declares more pixels than the bytes after it can hold is refused before
// anything is allocated. On refusal, `reason` (when given) says why.
std::unique_ptr<Image> ReadTgaImage(const uint8_t* bytes, size_t size, std::string* reason = nullptr);
