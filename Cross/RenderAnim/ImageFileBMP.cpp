// BMP pictures (layout in ImageFile.h): uncompressed 4, 8, 24 and 32 bits
// per pixel, rows kept in the file's order.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/ImageFileSupport.h"
#include "Engine/File/ByteStream.h"

#include <vector>

namespace {

using namespace ImageFileIO;

// Turns a BMP stream into an Image_Palette for 4 and 8 bits per pixel, or an ImageRGBA32 for 24
// and 32. ReadBMP checks the header and the bytes the picture needs before it creates an image,
// then reads the palette, if there is one, and the rows from wherever the stream then stands. The
// stream must therefore start at the file's first byte, and header, palette and rows must be read
// in that order. A refusal returns null and leaves hint as it was.
constexpr size_t kBmpHeaderSize = 54;

// Reads `count` palette entries (B, G, R, reserved) into the palette, each
// opaque.
bool ReadBmpPalette(ByteStream& stream, Image_Palette& image, uint32_t count)
{
    // Room for 256 entries, 1024 bytes. The count is not checked here: ReadBMP refuses larger
    // palettes before the call.
    uint8_t entries[Image_Palette::kPaletteEntries * 4];
    if (!ReadExact(stream, entries, size_t(count) * 4)) return false;
    MathPrim::Colour* palette = image.GetPalette();
    for (uint32_t i = 0; i < count; ++i) {
        palette[i].b = entries[i * 4];
        palette[i].g = entries[i * 4 + 1];
        palette[i].r = entries[i * 4 + 2];
        palette[i].a = 0xFF;
    }
    return true;
}

// Skips the bytes that pad a row; the last row's may be missing.
void SkipBmpPad(ByteStream& stream, uint32_t pad)
{
    // ReadBMP's size test has counted the padding of each row but the last, so only the final seek
    // can aim past the end, and its result is ignored.
    if (pad != 0) stream.Seek(stream.GetPosition() + pad);
}

} // namespace

std::unique_ptr<Image> ReadBMP(int32_t& hint, ByteStream& stream, const char* name)
{
    return Guarded(name, [&]() -> std::unique_ptr<Image> {
        uint8_t header[kBmpHeaderSize];
        if (!ReadExact(stream, header, kBmpHeaderSize) || header[0] != 'B' || header[1] != 'M') {
            TraceRefusal(name, "not a BMP file");
            return nullptr;
        }
        if (U32LE(header + 30) != 0) {
            TraceRefusal(name, "compressed BMP");
            return nullptr;
        }
        // Offsets count from the start of the file, so they include the 14-byte file header ahead
        // of the info header.
        const uint32_t width = U32LE(header + 18);
        const uint32_t height = U32LE(header + 22);
        const uint32_t bits = U16LE(header + 28);
        const uint32_t colours = U32LE(header + 46);
        // A negative height marks rows stored top down; the readers keep
        // the file's row order, so such a picture would come out the other
        // way up from every other BMP: refused.
        if (static_cast<int32_t>(height) < 0 || static_cast<int32_t>(width) < 0) {
            TraceRefusal(name, "BMP of negative size (top-down rows are not read)");
            return nullptr;
        }
        if (width == 0 || height == 0) {
            TraceRefusal(name, "BMP of no pixels");
            return nullptr;
        }
        if (bits != 4 && bits != 8 && bits != 24 && bits != 32) {
            TraceRefusal(name, "BMP of an unsupported bit count");
            return nullptr;
        }
        const bool paletted = bits <= 8;
        // A larger count would overrun the fixed buffer in ReadBmpPalette. At 24 and 32 bits the
        // count is ignored.
        if (paletted && colours > Image_Palette::kPaletteEntries) {
            TraceRefusal(name, "BMP palette of more than 256 colours");
            return nullptr;
        }
        // A colour count of zero means a full palette: 256 entries at 8 bits, 16 at 4 bits.
        const uint32_t paletteEntries = !paletted ? 0 : colours != 0 ? colours : (bits == 8 ? 256 : 16);

        // Row bytes and their padding to a multiple of 4.
        const uint64_t rowBytes = bits == 4 ? (uint64_t(width) + 1) / 2 : uint64_t(width) * (bits / 8);
        // The outer % 4 turns a pad of 4 into 0: 15 row bytes give 1, 16 give 0.
        const uint32_t pad = static_cast<uint32_t>((4 - rowBytes % 4) % 4);
        const uint64_t pixels = uint64_t(width) * height;
        // The last row counts without its padding. A 4-bit picture of 5x2 with 16 colours needs 64
        // + (3 + 1) * 1 + 3 = 71 bytes. Both sides are below 2^31 here, so the sum fits in 64
        // bits.
        const uint64_t needed = uint64_t(paletteEntries) * 4 + (rowBytes + pad) * (height - 1) + rowBytes;
        if (RefuseSize(name, pixels, needed, BytesLeft(stream))) return nullptr;

        if (paletted) {
            auto image = std::make_unique<Image_Palette>();
            image->Create(width, height, true);
            if (!ReadBmpPalette(stream, *image, paletteEntries)) {
                TraceRefusal(name, "BMP palette missing");
                return nullptr;
            }
            std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
            for (uint32_t y = 0; y < height; ++y) {
                uint8_t* out = image->GetPixels() + size_t(y) * width;
                if (bits == 8) {
                    // At 8 bits a file row is exactly width indexes, so it goes into the image
                    // with no copy through row.
                    if (!ReadExact(stream, out, width)) {
                        TraceRefusal(name, "BMP rows missing");
                        return nullptr;
                    }
                } else {
                    if (!ReadExact(stream, row.data(), row.size())) {
                        TraceRefusal(name, "BMP rows missing");
                        return nullptr;
                    }
                    for (uint32_t x = 0; x < width; ++x) {
                        // Two pixels share a byte, the left one in the high half: 0x3A gives index
                        // 3 at even x and 10 at odd x. With an odd width the last low half is
                        // never used.
                        const uint8_t packed = row[x / 2];
                        out[x] = (x & 1) ? (packed & 0x0F) : (packed >> 4);
                    }
                }
                SkipBmpPad(stream, pad);
            }
            hint = kTextureHintRGB;
            return image;
        }

        auto image = std::make_unique<ImageRGBA32>();
        image->Create(width, height, true);
        std::vector<uint8_t> row(bits == 24 ? static_cast<size_t>(rowBytes) : 0);
        for (uint32_t y = 0; y < height; ++y) {
            MathPrim::Colour* out = image->GetPixels() + size_t(y) * width;
            if (bits == 32) {
                // The file's B, G, R, A bytes land directly on the Colour array, so this relies on
                // Colour being four bytes in that order. Such rows are always a multiple of 4
                // long, hence no padding to skip.
                if (!ReadExact(stream, out, size_t(width) * 4)) {
                    TraceRefusal(name, "BMP rows missing");
                    return nullptr;
                }
                continue;
            }
            if (!ReadExact(stream, row.data(), row.size())) {
                TraceRefusal(name, "BMP rows missing");
                return nullptr;
            }
            for (uint32_t x = 0; x < width; ++x) {
                out[x].b = row[x * 3];
                out[x].g = row[x * 3 + 1];
                out[x].r = row[x * 3 + 2];
                out[x].a = 0xFF;
            }
            SkipBmpPad(stream, pad);
        }
        // Only 32-bit pictures take alpha from the file; 24-bit pixels were all set to 0xFF above.
        hint = bits == 32 ? kTextureHintRGBA : kTextureHintRGB;
        return image;
    });
}
