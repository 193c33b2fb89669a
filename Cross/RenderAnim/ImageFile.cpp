#include "Cross/RenderAnim/ImageFile.h"

#include "Cross/RenderAnim/Image.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"

#include <vector>

namespace {

// The TGA layout is in ImageFile.h.
constexpr size_t kTgaHeaderSize = 18;
// Larger than any image the game loads (1 GiB of 32-bit pixels); a bound
// on what a header may ask for whatever the file's length.
constexpr uint64_t kMaxTgaPixels = 16384ull * 16384ull;

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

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
    const uint32_t width = ReadU16(bytes + 12);
    const uint32_t height = ReadU16(bytes + 14);
    const uint8_t bitsPerPixel = bytes[16];
    if (colourMapType != 0 || (imageType != 2 && imageType != 10) || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        return refuse("not a 24- or 32-bit true-colour TGA");
    }
    const size_t bytesPerPixel = bitsPerPixel / 8;
    size_t pos = kTgaHeaderSize + idLength;
    if (pos > size) {
        return refuse("image id runs past the end");
    }
    // The header's size is checked against what the rest of the file can
    // hold before anything is allocated: a few damaged bytes must not ask
    // for gigabytes. Raw pixels take bytesPerPixel each; a run-length
    // packet takes at least 1 + bytesPerPixel bytes and gives at most 128.
    const uint64_t declared = uint64_t(width) * height;
    if (declared > kMaxTgaPixels) {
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

std::unique_ptr<Image> LoadImageFile(const char* path, int32_t options, int32_t flags)
{
    int32_t hint = kTextureHintNone;
    return LoadImage(path, options, flags, hint);
}

bool SaveImageFile(const char* name, const Image& image)
{
    (void)name;
    (void)image;
    return false;
}

std::unique_ptr<Image> LoadImage(const char* path, int32_t requestedType, int32_t dropLevels, int32_t& hint)
{
    (void)requestedType;
    (void)dropLevels;
    hint = kTextureHintNone;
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
        // Until the other readers exist every picture read is a TGA: 24 bits
        // suit an "rgb" texture, 32 bits an "rgba" one.
        hint = bytes.size() > 16 && bytes[16] == 32 ? 1 : 0;
    }
    return image;
}
