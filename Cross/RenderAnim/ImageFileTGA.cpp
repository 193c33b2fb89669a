// TGA pictures (layout in ImageFile.h): the file reader and writer of
// uncompressed true colour, and the in-memory reader that also decodes
// run-length pictures.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/ImageFileSupport.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"

#include <cstring>
#include <vector>

namespace {

using namespace ImageFileIO;

constexpr size_t kTgaHeaderSize = 18;
constexpr uint32_t kWarnTga = DB_CODE("ART");
// What a writer of 16-bit size fields can hold.
constexpr uint32_t kTgaMaxSide = 65535;

} // namespace

std::unique_ptr<Image> ReadTGA(int32_t& hint, ByteStream& stream, const char* name)
{
    return Guarded(name, [&]() -> std::unique_ptr<Image> {
        uint8_t header[kTgaHeaderSize];
        if (!ReadExact(stream, header, kTgaHeaderSize)) {
            TraceRefusal(name, "shorter than a TGA header");
            return nullptr;
        }
        // No colour map, uncompressed true colour, colour-map start and
        // length 0, origin (0, 0).
        static const uint8_t kExpected1To6[6] = {0, 2, 0, 0, 0, 0};
        static const uint8_t kExpected8To11[4] = {0, 0, 0, 0};
        if (std::memcmp(header + 1, kExpected1To6, 6) != 0 || std::memcmp(header + 8, kExpected8To11, 4) != 0) {
            TraceRefusal(name, "not an uncompressed true-colour TGA");
            return nullptr;
        }
        uint8_t id[255];
        if (!ReadExact(stream, id, header[0])) {
            TraceRefusal(name, "TGA image id runs past the end");
            return nullptr;
        }
        const uint32_t width = U16LE(header + 12);
        const uint32_t height = U16LE(header + 14);
        const uint32_t bits = header[16];
        if (width == 0 || height == 0 || (bits != 24 && bits != 32)) {
            TraceRefusal(name, "TGA of no pixels or not of 24 or 32 bits per pixel");
            return nullptr;
        }
        const uint64_t pixels = uint64_t(width) * height;
        const uint64_t bytes = pixels * (bits / 8);
        if (RefuseSize(name, pixels, bytes, BytesLeft(stream))) return nullptr;

        auto image = std::make_unique<ImageRGBA32>();
        image->Create(width, height, true);
        // Into the end of the storage, then (24 bits) spread out from the
        // start: pixel i's three bytes lie at or after where it goes.
        uint8_t* storage = image->GetPixelData();
        uint8_t* read = storage + (pixels * 4 - bytes);
        if (!ReadExact(stream, read, static_cast<size_t>(bytes))) {
            TraceRefusal(name, "TGA pixels missing");
            return nullptr;
        }
        if (bits == 24) {
            MathPrim::Colour* out = image->GetPixels();
            for (size_t i = 0; i < pixels; ++i) {
                const uint8_t* p = read + i * 3;
                MathPrim::Colour c;
                c.b = p[0];
                c.g = p[1];
                c.r = p[2];
                c.a = 0xFF;
                out[i] = c;
            }
        }
        hint = bits == 32 ? kTextureHintRGBA : kTextureHintRGB;
        return image;
    });
}

bool ImageFileIO::CanWriteTga(const Image& image, const char* name)
{
    const int32_t type = image.GetType();
    if (type != IMAGETYPE_RGBA32 && type != IMAGETYPE_RGB888) {
        dbWarningf(kWarnTga, "TEXTURES -- '%s': Unrecognized image type!", name);
        return false;
    }
    if (image.GetWidth() > kTgaMaxSide || image.GetHeight() > kTgaMaxSide) {
        dbWarningf(kWarnTga, "TEXTURES -- '%s': Image is too big (%dx%d)!", name, static_cast<int>(image.GetWidth()),
                   static_cast<int>(image.GetHeight()));
        return false;
    }
    return true;
}

bool WriteTGA(const Image& image, ByteStream& stream, const char* name)
{
    if (!CanWriteTga(image, name)) return false;
    const uint32_t width = image.GetWidth(), height = image.GetHeight();
    const bool rgba = image.GetType() == IMAGETYPE_RGBA32;
    uint8_t header[kTgaHeaderSize] = {0, 0, 2};
    PutU16LE(header + 12, width);
    PutU16LE(header + 14, height);
    header[16] = rgba ? 32 : 24;
    bool ok = WriteExact(stream, header, kTgaHeaderSize);
    if (ok && rgba) {
        ok = WriteExact(stream, image.GetPixelData(), size_t(width) * height * 4);
    } else if (ok) {
        // RGB888 keeps R, G, B; the file wants B, G, R. A row at a time.
        const Colour_RGB888* pixels = static_cast<const ImageRGB888&>(image).GetPixels();
        std::vector<uint8_t> row(size_t(width) * 3);
        for (uint32_t y = 0; ok && y < height; ++y) {
            const Colour_RGB888* in = pixels + size_t(y) * width;
            for (uint32_t x = 0; x < width; ++x) {
                row[x * 3] = in[x].b;
                row[x * 3 + 1] = in[x].g;
                row[x * 3 + 2] = in[x].r;
            }
            ok = WriteExact(stream, row.data(), row.size());
        }
    }
    if (!ok) dbWarningf(kWarnTga, "TEXTURES -- '%s': Unable to write to file!", name);
    return ok;
}

std::unique_ptr<Image> ReadTgaImage(const uint8_t* bytes, size_t size, std::string* reason)
{
    auto refuse = [reason](const char* why) -> std::unique_ptr<Image> {
        if (reason) *reason = why;
        return {};
    };
    if (bytes == nullptr || size < kTgaHeaderSize) {
        return refuse("shorter than a TGA header");
    }
    const uint8_t idLength = bytes[0];
    const uint8_t colourMapType = bytes[1];
    const uint8_t imageType = bytes[2];
    const uint32_t width = U16LE(bytes + 12);
    const uint32_t height = U16LE(bytes + 14);
    const uint8_t bitsPerPixel = bytes[16];
    if (colourMapType != 0 || (imageType != 2 && imageType != 10) || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        return refuse("not a 24- or 32-bit true-colour TGA");
    }
    const size_t bytesPerPixel = bitsPerPixel / 8;
    size_t pos = kTgaHeaderSize + idLength;
    if (pos > size) {
        return refuse("image id runs past the end");
    }
    // The header's size is checked against what the rest of the bytes can
    // hold before anything is allocated: a few damaged bytes must not ask
    // for gigabytes. Raw pixels take bytesPerPixel each; a run-length
    // packet takes at least 1 + bytesPerPixel bytes and gives at most 128.
    const uint64_t declared = uint64_t(width) * height;
    if (declared > kMaxImageFilePixels) {
        return refuse("declares more pixels than an image may have");
    }
    const uint64_t left = size - pos;
    const uint64_t possible = imageType == 2 ? left / bytesPerPixel : left / (1 + bytesPerPixel) * 128;
    if (declared > possible) {
        return refuse("declares more pixels than the file holds");
    }

    auto image = std::make_unique<ImageRGBA32>();
    image->Create(width, height, true);
    MathPrim::Colour* out = image->GetPixels();
    const size_t count = size_t(width) * height;

    auto readPixel = [&](MathPrim::Colour& c) -> bool {
        if (size - pos < bytesPerPixel) {
            return false;
        }
        c.b = bytes[pos];
        c.g = bytes[pos + 1];
        c.r = bytes[pos + 2];
        c.a = bytesPerPixel == 4 ? bytes[pos + 3] : 0xFF;
        pos += bytesPerPixel;
        return true;
    };

    size_t done = 0;
    while (done < count) {
        if (imageType == 2) {
            if (!readPixel(out[done])) {
                return refuse("pixels missing");
            }
            ++done;
            continue;
        }
        // Run-length packet: a count byte, then one pixel repeated or the
        // raw pixels. A packet may not run past the image.
        if (pos >= size) {
            return refuse("pixels missing");
        }
        const uint8_t packet = bytes[pos++];
        const size_t run = (packet & 0x7F) + 1u;
        if (run > count - done) {
            return refuse("a run-length packet runs past the image");
        }
        if (packet & 0x80) {
            MathPrim::Colour c;
            if (!readPixel(c)) {
                return refuse("pixels missing");
            }
            for (size_t i = 0; i < run; ++i) {
                out[done++] = c;
            }
        } else {
            for (size_t i = 0; i < run; ++i) {
                if (!readPixel(out[done++])) {
                    return refuse("pixels missing");
                }
            }
        }
    }
    return image;
}
