#include "Cross/RenderAnim/Image.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"

std::unique_ptr<Image> Image::CreateOfType(int32_t type)
{
    switch (type) {
    case IMAGETYPE_RGBA32: return std::make_unique<ImageRGBA32>();
    default: dbFatalf("Invalid image type specified");
    }
}

namespace {

// TGA header, 18 bytes, little-endian:
//   +0 id length  +1 colour-map type  +2 image type (2 true colour,
//   10 run-length true colour)  +3..+7 colour-map fields +8 x origin
//   +10 y origin  +12 width (u16)  +14 height (u16)  +16 bits per pixel
//   +17 descriptor (bit 5: rows stored top-down)
// then the id, then the pixels as B, G, R[, A].
constexpr size_t kTgaHeaderSize = 18;

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

std::unique_ptr<Image> ReadTgaImage(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < kTgaHeaderSize) {
        return nullptr;
    }
    const uint8_t idLength = bytes[0];
    const uint8_t colourMapType = bytes[1];
    const uint8_t imageType = bytes[2];
    const uint32_t width = ReadU16(bytes + 12);
    const uint32_t height = ReadU16(bytes + 14);
    const uint8_t bitsPerPixel = bytes[16];
    if (colourMapType != 0 || (imageType != 2 && imageType != 10) || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        return nullptr;
    }
    const size_t bytesPerPixel = bitsPerPixel / 8;
    size_t pos = kTgaHeaderSize + idLength;
    if (pos > size) {
        return nullptr;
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
                return nullptr;
            }
            ++done;
            continue;
        }
        // Run-length packet: a count byte, then one pixel repeated or the
        // raw pixels. A packet may not run past the image.
        if (pos >= size) {
            return nullptr;
        }
        const uint8_t packet = bytes[pos++];
        const size_t run = (packet & 0x7F) + 1u;
        if (run > count - done) {
            return nullptr;
        }
        if (packet & 0x80) {
            MathPrim::Colour c;
            if (!readPixel(c)) {
                return nullptr;
            }
            for (size_t i = 0; i < run; ++i) {
                out[done++] = c;
            }
        } else {
            for (size_t i = 0; i < run; ++i) {
                if (!readPixel(out[done++])) {
                    return nullptr;
                }
            }
        }
    }
    return image;
}

std::unique_ptr<Image> LoadImageFile(const char* path, int32_t options, int32_t flags)
{
    (void)options;
    (void)flags;
    if (path == nullptr) {
        return nullptr;
    }
    ByteStreamProxy stream = FilePath::OpenStream(path, 1 /* read */);
    if (!stream) {
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (;;) {
        const size_t got = stream->Read(buffer, sizeof(buffer));
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < sizeof(buffer)) {
            break;
        }
    }
    std::unique_ptr<Image> image = ReadTgaImage(bytes.data(), bytes.size());
    if (image) {
        image->SetName(path);
    }
    return image;
}
