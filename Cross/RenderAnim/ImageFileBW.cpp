// ".bw" pictures: the SGI image format, read as one byte of luminance a
// pixel (layout in ImageFile.h).
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/ImageFileSupport.h"
#include "Engine/File/ByteStream.h"

namespace {

// Reads a fixed 512-byte big-endian header, then width * height bytes in one go into an ImageL8,
// with no reordering of rows. The stream must stand at the start of the file, and hint is set only
// when an image is returned.
constexpr size_t kBwHeaderSize = 512;
constexpr uint16_t kBwMagic = 474;

} // namespace

std::unique_ptr<Image> ReadBW(int32_t& hint, ByteStream& stream, const char* name)
{
    using namespace ImageFileIO;
    return Guarded(name, [&]() -> std::unique_ptr<Image> {
        uint8_t header[kBwHeaderSize];
        if (!ReadExact(stream, header, kBwHeaderSize) || U16BE(header) != kBwMagic) {
            TraceRefusal(name, "not an SGI image file");
            return nullptr;
        }
        // Both sides are 16-bit fields, so the pixel count stays below 2^32.
        const uint32_t width = U16BE(header + 6);
        const uint32_t height = U16BE(header + 8);
        if (width == 0 || height == 0) {
            TraceRefusal(name, "SGI image of no pixels");
            return nullptr;
        }
        const uint64_t pixels = uint64_t(width) * height;
        // One byte a pixel makes the pixel count also the byte count needed, so it is passed
        // twice. Bytes after those are left unread.
        if (RefuseSize(name, pixels, pixels, BytesLeft(stream))) return nullptr;
        auto image = std::make_unique<ImageL8>();
        image->Create(width, height, true);
        if (!ReadExact(stream, image->GetPixels(), static_cast<size_t>(pixels))) {
            TraceRefusal(name, "SGI image pixels missing");
            return nullptr;
        }
        hint = kTextureHintLuminance;
        return image;
    });
}
