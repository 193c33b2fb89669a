// DDS files of S3TC blocks (layout in ImageFile.h): the reader, which can
// leave out leading mip levels, and the writer.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/ImageFileSupport.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"

#include <algorithm>

namespace {

using namespace ImageFileIO;

// Moves DXT1, DXT3 and DXT5 blocks between DDS files and images without decoding them. ReadDDS
// checks the header, settles which mip levels to keep, and makes sure the stream holds both the
// skipped and the kept ones before it creates the image; it then seeks past the dropped levels and
// reads the rest, largest first. WriteDDS runs CanWriteDds and checks the size of each level
// before its first byte goes out. Both sides use the same header offsets, so a change to one of
// those affects reading and writing alike.
constexpr uint32_t kDdsMagic = 0x20534444; // "DDS " read as a little-endian number
constexpr uint32_t kDdsHeaderSize = 124;
constexpr uint32_t kDdsPixelFormatSize = 32;
// Header flags.
constexpr uint32_t kDdsdRequired = 0x1007; // caps, height, width, pixel format
constexpr uint32_t kDdsdMipMapCount = 0x20000;
constexpr uint32_t kDdsdLinearSize = 0x80000;
// Caps and caps2.
constexpr uint32_t kDdsCapsComplex = 0x8;
constexpr uint32_t kDdsCapsTexture = 0x1000;
constexpr uint32_t kDdsCapsMipMap = 0x400000;
constexpr uint32_t kDdsCaps2CubeMap = 0x200;
constexpr uint32_t kDdsCaps2Volume = 0x200000;
constexpr uint32_t kDdpfFourCC = 0x4;
// Offsets in the header (after the magic).
constexpr size_t kDdsOffFlags = 4, kDdsOffHeight = 8, kDdsOffWidth = 12, kDdsOffLinearSize = 16, kDdsOffMipCount = 24,
                 kDdsOffPfSize = 72, kDdsOffPfFlags = 76, kDdsOffFourCC = 80, kDdsOffCaps = 104, kDdsOffCaps2 = 108;

// The array of 5 admits only four-character literals with their terminator. The first character
// goes in the lowest byte, to match U32LE: "DXT1" becomes 0x31545844.
constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

constexpr uint32_t kWarnDds = DB_CODE("ART");

// Reached when a cube map or volume lacks the complex cap, and when the mip count flag is set
// without that cap or with a count of zero. The second case does not stop the read: the picture
// loads with its first level only.
void WarnBadTool(const char* name)
{
    dbWarningf(kWarnDds,
               "TEXTURE FORMAT -- The tool used to create the DDS file '%s' did not save it correctly, please check "
               "for an updated version of the tool.",
               name);
}

void TraceShortDds()
{
    dbTracef("Malformed DDS file.  Not enough file for image.");
}

// Bytes of level `level` of a picture of (width, height): whole 4x4 blocks,
// at least one each way.
uint64_t DdsLevelBytes(uint32_t width, uint32_t height, uint32_t level, uint32_t blockBytes)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the test on level. A side of 256
    // gives 8 blocks at level 3 (32 / 4), and at level 7 (2 / 4 = 0) the minimum of 1 applies.
    const uint64_t across = std::max<uint64_t>(1, (level < 32 ? width >> level : 0) / 4);
    const uint64_t down = std::max<uint64_t>(1, (level < 32 ? height >> level : 0) / 4);
    return across * down * blockBytes;
}

// Levels of a full mip chain: down to 1x1.
uint32_t DdsChainLength(uint32_t width, uint32_t height)
{
    // The longer side decides: 256x64 halves eight times to reach 1, which makes 9 levels.
    uint32_t side = std::max(width, height), levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace

std::unique_ptr<Image> ReadDDS(int32_t& hint, ByteStream& stream, const char* name, int32_t dropLevels)
{
    return Guarded(name, [&]() -> std::unique_ptr<Image> {
        uint8_t magic[4];
        if (!ReadExact(stream, magic, 4) || U32LE(magic) != kDdsMagic) {
            TraceRefusal(name, "not a DDS file");
            return nullptr;
        }
        uint8_t header[kDdsHeaderSize];
        // The size field is read and compared first, so the remaining 120 bytes are fetched only
        // for a header of the expected length.
        if (!ReadExact(stream, header, 4) || U32LE(header) != kDdsHeaderSize ||
            !ReadExact(stream, header + 4, kDdsHeaderSize - 4)) {
            TraceRefusal(name, "DDS header broken or short");
            return nullptr;
        }
        const uint32_t flags = U32LE(header + kDdsOffFlags);
        if ((flags & kDdsdRequired) != kDdsdRequired || U32LE(header + kDdsOffPfSize) != kDdsPixelFormatSize) {
            TraceRefusal(name, "DDS header lacks size or pixel format");
            return nullptr;
        }
        const uint32_t caps = U32LE(header + kDdsOffCaps);
        const uint32_t caps2 = U32LE(header + kDdsOffCaps2);
        if (caps2 & (kDdsCaps2CubeMap | kDdsCaps2Volume)) {
            if (!(caps & kDdsCapsComplex)) WarnBadTool(name);
            TraceRefusal(name, "DDS cube maps and volume textures are not read");
            return nullptr;
        }
        const uint32_t width = U32LE(header + kDdsOffWidth);
        const uint32_t height = U32LE(header + kDdsOffHeight);
        if (width == 0 || height == 0) {
            TraceRefusal(name, "DDS picture of no pixels");
            return nullptr;
        }
        // The full-size level is in the file even when it is left out, so
        // the full size is what is bounded (and no level's bytes overflow).
        if (uint64_t(width) * height > kMaxImageFilePixels) {
            TraceRefusal(name, "declares more pixels than an image may have");
            return nullptr;
        }

        // Levels kept and dropped.
        uint32_t levels = 1, drop = 0, keptWidth = width, keptHeight = height;
        if (flags & kDdsdMipMapCount) {
            const uint32_t count = U32LE(header + kDdsOffMipCount);
            if ((caps & kDdsCapsComplex) && count != 0) {
                // This bound also keeps the shifts below valid: a chain has at most 32 levels, so
                // drop stays under 32.
                if (count > DdsChainLength(width, height)) {
                    TraceRefusal(name, "DDS mip count larger than the picture's chain");
                    return nullptr;
                }
                // A negative dropLevels counts as zero, and count - 1 makes sure at least one
                // level is kept.
                drop = std::min(dropLevels > 0 ? uint32_t(dropLevels) : 0u, count - 1);
                if ((width >> drop) < 4 || (height >> drop) < 4) {
                    // No kept level smaller than a block.
                    uint32_t w = width, h = height;
                    // Starts again from the full size and halves only until one side is 4 or less.
                    // For 256x256 with 9 levels and 8 to drop, the result is 6 dropped, leaving
                    // 4x4, 2x2 and 1x1. This never exceeds the earlier drop, so count - drop stays
                    // at least 1.
                    drop = 0;
                    while (w > 4 && h > 4) {
                        w >>= 1;
                        h >>= 1;
                        ++drop;
                    }
                }
                keptWidth = width >> drop;
                keptHeight = height >> drop;
                levels = count - drop;
            } else {
                WarnBadTool(name);
            }
        }

        const uint32_t fourCC = U32LE(header + kDdsOffFourCC);
        int32_t type = 0, readHint = kTextureHintNone;
        // DXT3 and DXT5 use 16 bytes for each 4x4 block; only DXT1 changes this to 8.
        uint32_t blockBytes = 16;
        if (fourCC == FourCC("DXT1")) {
            type = IMAGETYPE_DXT1;
            blockBytes = 8;
            readHint = kTextureHintDXT1;
        } else if (fourCC == FourCC("DXT3")) {
            type = IMAGETYPE_DXT3;
            readHint = kTextureHintDXT3;
        } else if (fourCC == FourCC("DXT5")) {
            type = IMAGETYPE_DXT5;
            readHint = kTextureHintDXT5;
        } else {
            dbTracef("Unsupported DXTC format! %d", static_cast<int>(fourCC));
            return nullptr;
        }

        // Everything the levels need must be in the file before anything
        // is allocated.
        uint64_t skipped = 0, kept = 0;
        // Levels lie in the file from largest to smallest, so the dropped ones form one run to
        // seek over. Dropping one level of a 256x256 DXT1 file skips 64 * 64 * 8 = 32768 bytes.
        for (uint32_t i = 0; i < drop; ++i) skipped += DdsLevelBytes(width, height, i, blockBytes);
        for (uint32_t i = drop; i < drop + levels; ++i) kept += DdsLevelBytes(width, height, i, blockBytes);
        if (skipped + kept > BytesLeft(stream)) {
            TraceShortDds();
            TraceRefusal(name, "declares more pixels than the file holds");
            return nullptr;
        }
        if (!stream.Seek(stream.GetPosition() + skipped)) {
            TraceShortDds();
            return nullptr;
        }

        std::unique_ptr<Image> image = Image::CreateOfType(type);
        image->SetMipCount(levels);
        image->Create(keptWidth, keptHeight, true);
        for (uint32_t level = 0; level < levels; ++level) {
            const uint32_t bytes = image->GetLevelSize(level);
            // The image's own level size must equal the size computed from the file's dimensions.
            // A difference would misplace each later level in the stream, so it ends the read.
            if (bytes != DdsLevelBytes(width, height, drop + level, blockBytes) ||
                !ReadExact(stream, image->GetLevelData(level), bytes)) {
                TraceShortDds();
                return nullptr;
            }
        }
        // The image was created at the kept size; this records the size of the file's first level,
        // even if that level was dropped.
        image->SetFullSize(width, height);
        hint = readHint;
        return image;
    });
}

bool ImageFileIO::CanWriteDds(const Image& image, const char* name)
{
    if (!IsBlockImageType(image.GetType())) {
        dbWarningf(kWarnDds, "TEXTURES -- '%s': Unrecognized image type %d!", name, static_cast<int>(image.GetType()));
        return false;
    }
    const uint32_t w = image.GetWidth(), h = image.GetHeight();
    // w & (w - 1) clears the lowest set bit, so it is zero only for a power of two: 64 gives 0, 48
    // gives 32. Zero passes that test as well, hence the separate checks.
    const bool powersOfTwo = w != 0 && h != 0 && (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    if (!powersOfTwo) {
        dbWarningf(kWarnDds, "TEXTURES -- '%s': Image is too big (%dx%d)!", name, static_cast<int>(w),
                   static_cast<int>(h));
        return false;
    }
    return true;
}

bool WriteDDS(const Image& image, ByteStream& stream, const char* name)
{
    if (!CanWriteDds(image, name)) return false;
    const uint32_t width = image.GetWidth(), height = image.GetHeight();
    const uint32_t blockBytes = ImageUnitBytes(image.GetType());
    const uint32_t levels = std::max<uint32_t>(1, image.GetMipCount());
    // An image with a mip count of 0 or 1 is written as a single level, without the mip flag or
    // the mip and complex caps. ReadDDS uses the count only when both the flag and the complex cap
    // are there, so they are set together.
    const bool chain = image.GetMipCount() >= 2;
    // Every level's storage must hold what its header promises.
    for (uint32_t i = 0; i < levels; ++i) {
        // The sides are powers of two by now, so dividing by 4 before the shift gives the same
        // block count as DdsLevelBytes. A 64-wide picture has 16 >> 2 = 4 blocks across at level
        // 2, and 1 from level 4 on.
        const uint64_t needed = uint64_t(std::max(1u, (width / 4) >> std::min(i, 31u))) *
                                std::max(1u, (height / 4) >> std::min(i, 31u)) * blockBytes;
        if (image.GetLevelSize(i) != needed) {
            dbWarningf(kWarnDds, "TEXTURES -- '%s': Unable to write to file!", name);
            return false;
        }
    }

    // Zeroed first, so header fields not set below go out as zero.
    uint8_t out[4 + kDdsHeaderSize] = {};
    PutU32LE(out, kDdsMagic);
    uint8_t* header = out + 4;
    // 64x64 in DXT1 gives 16 * 16 * 8 = 2048. A 2x2 picture gives 0 here, and one block's bytes
    // are stored instead.
    const uint32_t linear = (width / 4) * (height / 4) * blockBytes;
    PutU32LE(header, kDdsHeaderSize);
    PutU32LE(header + kDdsOffFlags, kDdsdRequired | kDdsdLinearSize | (chain ? kDdsdMipMapCount : 0));
    PutU32LE(header + kDdsOffHeight, height);
    PutU32LE(header + kDdsOffWidth, width);
    PutU32LE(header + kDdsOffLinearSize, linear != 0 ? linear : blockBytes);
    PutU32LE(header + kDdsOffMipCount, levels);
    PutU32LE(header + kDdsOffPfSize, kDdsPixelFormatSize);
    PutU32LE(header + kDdsOffPfFlags, kDdpfFourCC);
    const int32_t type = image.GetType();
    PutU32LE(header + kDdsOffFourCC, type == IMAGETYPE_DXT1   ? FourCC("DXT1")
                                     : type == IMAGETYPE_DXT3 ? FourCC("DXT3")
                                                              : FourCC("DXT5"));
    PutU32LE(header + kDdsOffCaps, kDdsCapsTexture | (chain ? kDdsCapsMipMap | kDdsCapsComplex : 0));

    bool ok = WriteExact(stream, out, sizeof(out));
    // Stops at the first failed write, so on false the stream may already hold the header and some
    // levels.
    for (uint32_t i = 0; ok && i < levels; ++i) {
        ok = WriteExact(stream, image.GetLevelData(i), image.GetLevelSize(i));
    }
    if (!ok) dbWarningf(kWarnDds, "TEXTURES -- '%s': Unable to write to file!", name);
    return ok;
}
