#pragma once
// Newer texture files and reading textures back into images.
//
// TextureToImage reads one level of a device texture back into an image;
// the texture writers (Texture.h and the ones here) store textures through
// it.
//
// The newer TXTR chunk (integers 32-bit little-endian, chunks through
// Chunky):
//   folder TXTR, version 1, named after the texture
//     data INFO, version 3: +0 int32 number of IMAG chunks that follow.
//          Versions 1 and 2 are read too: three uint32 values (skipped)
//          come before the number.
//     that many IMAG folder chunks (ImageChunk.h). The writer writes one:
//     level 0 as a one-level image, or the whole texture as a multi-level
//     image when it is block-compressed.
// The texture format comes from the pictures (TextureFormatOfImage), the
// detail level is ignored and nothing is reduced: a picture larger than the
// driver's largest side is left out. The file kind is the one of Texture.h
// (TXTR, version 1, .mtx).
//
// A program-wide switch, off at start, chooses this format for texture
// loading by name (TextureTypeInfo). Code that must load the older format
// whatever the switch (the effects) holds a TextureFormatV3Scope around its
// loads. Main thread only.
#include <cstdint>
#include <memory>

class Chunky;
class Image;
class Texture;

void SetTextureFormatV3(bool on);
bool IsTextureFormatV3();

// Sets the switch for its lifetime and restores the previous value.
class TextureFormatV3Scope {
public:
    explicit TextureFormatV3Scope(bool on);
    ~TextureFormatV3Scope();
    TextureFormatV3Scope(const TextureFormatV3Scope&) = delete;
    TextureFormatV3Scope& operator=(const TextureFormatV3Scope&) = delete;

private:
    bool m_previous;
};

// A new image of one level of the texture, or null (no device texture, a
// level past its levels, compressedOnly with an uncompressed texture, or a
// level that cannot be read). Block-compressed textures give an image of
// their block type with the texture's level count, whose level l holds the
// top-left part of texture level l; others give a 32-bit image named after
// the texture, expanded from the texture's pixel format (a channel the
// format lacks comes out 0).
std::unique_ptr<Image> TextureToImage(const Texture& texture, int32_t level, bool compressedOnly);

// A .mtx name reads the newer chunk (ReadTextureChunkV3; its exceptions
// pass to the caller); any other name goes through the image file readers
// with no level dropped. Null when the file cannot be opened or read.
std::unique_ptr<Texture> LoadTextureFileV3(const char* name, bool buildMips);

// Reads one newer TXTR folder chunk. Null when it holds no IMAG chunk or the
// texture cannot be made; Chunky::Exception (type 7, "Unable to load
// image(s) for texture '<name>'!") when no picture fits the driver.
std::unique_ptr<Texture> ReadTextureChunkV3(Chunky& chunky, bool buildMips);

// Writes the texture as one newer TXTR folder chunk; false after
// "TEXTURES -- '<name>': Unable to convert to an image!".
bool WriteTextureChunkV3(Chunky& chunky, const Texture& texture);
// A .mtx name gets the newer chunk; any other name level 0 as an image
// file. False when nothing was saved.
bool SaveTextureFileV3(const char* name, const Texture& texture);
