/*
 * Turns images into chunks and chunks into images, in two layouts: an IMAG folder with ATTR, DATA
 * and an optional PAL8 chunk, or a single IPAL chunk with size, indices and palette. Both readers
 * check the sizes, and then the byte count against the open chunk, before they allocate the
 * picture. The values pass through the adapter of the Chunky into or out of the chunk that is
 * open, so each chunk opened needs its own PopChunk, innermost first.
 */
#include "Cross/RenderAnim/ImageChunk.h"

#include "Cross/RenderAnim/Image.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kImag = Chunky::MakeID("IMAG");
constexpr uint32_t kAttr = Chunky::MakeID("ATTR");
constexpr uint32_t kData = Chunky::MakeID("DATA");
constexpr uint32_t kPal8 = Chunky::MakeID("PAL8");
constexpr uint32_t kIpal = Chunky::MakeID("IPAL");
constexpr uint32_t kPaletteBytes = Image_Palette::kPaletteEntries * 4;

// Levels a picture of this size has at most: down to 1 x 1.
uint32_t FullChainLength(uint32_t width, uint32_t height)
{
    // The floor of 1 gives an empty picture one level. For 256x64 the larger side halves 8 times,
    // so 9 levels is the limit.
    uint32_t side = std::max({width, height, 1u});
    uint32_t levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

// Bytes of level `level` of a block image whose level 0 is W x H.
uint64_t BlockLevelBytes(uint32_t width, uint32_t height, uint32_t level, uint32_t blockBytes)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the test. The result must equal
    // the size Image_Chunkmap::Create records: level 2 of a 64x16 DXT1 image is 16x4 pixels, 4x1
    // blocks, 32 bytes.
    const uint64_t w = level < 32 ? width >> level : 0;
    const uint64_t h = level < 32 ? height >> level : 0;
    return std::max<uint64_t>(1, w / 4) * std::max<uint64_t>(1, h / 4) * blockBytes;
}

void ReadPalette(ByteStreamAdapter& in, Image_Palette& image)
{
    for (MathPrim::Colour& c : std::span(image.GetPalette(), Image_Palette::kPaletteEntries)) {
        c.b = in.ReadUInt8();
        c.g = in.ReadUInt8();
        c.r = in.ReadUInt8();
        c.a = in.ReadUInt8();
    }
}

void WritePalette(ByteStreamAdapter& out, const Image_Palette& image)
{
    // The byte order must stay the one ReadPalette expects.
    for (const MathPrim::Colour& c : std::span(image.GetPalette(), Image_Palette::kPaletteEntries)) {
        out.Write(c.b);
        out.Write(c.g);
        out.Write(c.r);
        out.Write(c.a);
    }
}

void WriteLevelBytes(ByteStreamAdapter& out, const uint8_t* data, uint32_t bytes)
{
    if (data) {
        out.WriteGenericStruct(data, bytes);
    } else {
        // A level recorded with a size but no storage still takes its
        // place, so the levels after it stay where a reader looks for them.
        const std::vector<uint8_t> zeros(bytes, 0);
        out.WriteGenericStruct(zeros.data(), zeros.size());
    }
}

} // namespace

void WriteImageChunk(Chunky& chunky, const Image& image)
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteFolderChunk(kImag, 1, image.GetName().c_str());

    // Pixel images carry one level; only block images have mip levels.
    const uint32_t levels = IsBlockImageType(image.GetType()) ? image.GetMipCount() : 1u;
    chunky.WriteDataChunk(kAttr, 2);
    out.Write(image.GetType());
    out.Write(image.GetWidth());
    out.Write(image.GetHeight());
    out.Write(levels);
    chunky.PopChunk();

    chunky.WriteDataChunk(kData, 2);
    // Levels lie back to back, level 0 first, with no sizes between them; the reader works out the
    // offsets from the picture's size.
    for (uint32_t i = 0; i < levels; ++i) WriteLevelBytes(out, image.GetLevelData(i), image.GetLevelSize(i));
    chunky.PopChunk();

    chunky.PopChunk();
}

std::unique_ptr<Image> ReadImageChunk(Chunky& chunky, int32_t dropLevels)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    const Chunky::ChunkHeader folder = chunky.ReadFolderChunk(kImag, 1);

    const Chunky::ChunkHeader attr = chunky.ReadDataChunk(kAttr, 2);
    const int32_t type = in.ReadInt32();
    const uint32_t fileWidth = in.ReadUInt32();
    const uint32_t fileHeight = in.ReadUInt32();
    // An ATTR chunk below version 2 is read without a level count and means one level.
    uint32_t levels = attr.GetVersion() >= 2 ? in.ReadUInt32() : 1u;
    chunky.PopChunk();

    // CreateOfType treats an unknown type as fatal, so a bad number from the file has to be
    // refused first.
    if (!IsImageType(type)) Chunky::ThrowBadData("IMAG: " + std::to_string(type) + " is not an image type");
    if (fileWidth > kMaxImageSide || fileHeight > kMaxImageSide) {
        Chunky::ThrowBadData("IMAG: size " + std::to_string(fileWidth) + "x" + std::to_string(fileHeight) +
                             " is larger than " + std::to_string(kMaxImageSide));
    }
    if (levels == 0) levels = 1;
    // This also bounds the loops below and keeps `drop` under 32, so the shifts by it are defined.
    if (levels > FullChainLength(fileWidth, fileHeight)) {
        Chunky::ThrowBadData("IMAG: " + std::to_string(levels) + " levels for a " + std::to_string(fileWidth) + "x" +
                             std::to_string(fileHeight) + " picture");
    }
    const bool blocks = IsBlockImageType(type);
    const uint32_t unitBytes = ImageUnitBytes(type);

    // Leading levels to leave out, keeping at least one, and for block
    // images none that would be smaller than a block.
    uint32_t drop = 0;
    // A request for as many levels as there are, or more, drops none, and so does a negative one.
    if (dropLevels > 0 && uint32_t(dropLevels) < levels) {
        drop = uint32_t(dropLevels);
        // Take a 64x16 image with 7 levels, asked to drop 4: its height would be 1, so halvings
        // are counted, 32x8 and then 16x4, where a side reaches 4. Two levels are dropped instead
        // of four.
        if (blocks && ((fileWidth >> drop) < 4 || (fileHeight >> drop) < 4)) {
            uint32_t halvings = 0;
            for (uint32_t w = fileWidth, h = fileHeight; w > 4 && h > 4; w /= 2, h /= 2) ++halvings;
            drop = std::min(drop, halvings);
        }
    }
    const uint32_t width = std::max(1u, fileWidth >> drop);
    const uint32_t height = std::max(1u, fileHeight >> drop);
    const uint32_t keptWidth = drop > 0 ? width : fileWidth;
    const uint32_t keptHeight = drop > 0 ? height : fileHeight;
    const uint32_t keptLevels = blocks ? levels - drop : 1u;

    // Everything about to be skipped or read must be in the DATA chunk
    // before the image is allocated.
    uint64_t skipBytes = 0;
    uint64_t keepBytes = 0;
    if (blocks) {
        for (uint32_t i = 0; i < drop; ++i) skipBytes += BlockLevelBytes(fileWidth, fileHeight, i, unitBytes);
        for (uint32_t i = drop; i < levels; ++i) keepBytes += BlockLevelBytes(fileWidth, fileHeight, i, unitBytes);
    } else {
        // A pixel image may have several levels in the file, though one is kept. For 64x64 RGBA32
        // with 1 dropped, 16384 bytes are skipped and 32 x 32 x 4 = 4096 are read.
        uint64_t w = fileWidth, h = fileHeight;
        for (uint32_t i = 0; i < drop; ++i) {
            skipBytes += w * h * unitBytes;
            w = std::max<uint64_t>(1, w / 2);
            h = std::max<uint64_t>(1, h / 2);
        }
        keepBytes = uint64_t(keptWidth) * keptHeight * unitBytes;
    }
    chunky.ReadDataChunk(kData, 2);
    Chunky::CheckFitsInChunk(in, skipBytes + keepBytes, 1, "IMAG: the DATA chunk is shorter than its levels");

    std::unique_ptr<Image> image = Image::CreateOfType(type);
    // SetMipCount comes first because a block image's Create sizes only the levels already in its
    // list; the reads below then write straight into that storage.
    image->SetMipCount(keptLevels);
    image->Create(keptWidth, keptHeight, true);
    image->SetName(folder.GetName());
    // Dropped levels leave the full size at the file's.
    image->SetFullSize(fileWidth, fileHeight);

    in.Skip(skipBytes);
    for (uint32_t i = 0; i < keptLevels; ++i) in.ReadGenericStruct(image->GetLevelData(i), image->GetLevelSize(i));
    chunky.PopChunk(); // DATA

    // PAL8 is optional: without it a palette image keeps the palette it was constructed with. For
    // other types the chunk is opened and closed with its contents unread.
    if (chunky.ScanNextChunk(Chunky::Type_Data, kPal8)) {
        chunky.ReadDataChunk(kPal8, 1);
        if (type == IMAGETYPE_PAL8) {
            Chunky::CheckFitsInChunk(in, kPaletteBytes, 1, "IMAG: the PAL8 chunk is shorter than a palette");
            ReadPalette(in, static_cast<Image_Palette&>(*image));
        }
        chunky.PopChunk();
    }
    chunky.PopChunk(); // IMAG
    return image;
}

void SkipImageChunk(Chunky& chunky)
{
    // Closing the folder right after its header passes over the chunks inside without parsing
    // them.
    chunky.ReadFolderChunk(kImag, 1);
    chunky.PopChunk();
}

std::unique_ptr<Image> ReadPalettedImageChunk(Chunky& chunky, int32_t type)
{
    if (type != IMAGETYPE_PAL8) dbFatalf("ReadPalettedImageChunk only handles IMAGETYPE_PAL8");
    ByteStreamAdapter& in = chunky.GetAdapter();
    chunky.ReadDataChunk(kIpal, 1);
    const uint32_t width = in.ReadUInt32();
    const uint32_t height = in.ReadUInt32();
    if (width > kMaxImageSide || height > kMaxImageSide) {
        Chunky::ThrowBadData("IPAL: size " + std::to_string(width) + "x" + std::to_string(height) + " is larger than " +
                             std::to_string(kMaxImageSide));
    }
    // The area is computed in 64 bits so that it cannot wrap. A 4x4 image needs 16 index bytes and
    // 1024 palette bytes, 1040 in all.
    Chunky::CheckFitsInChunk(in, uint64_t(width) * height + kPaletteBytes, 1,
                             "IPAL: the chunk is shorter than its indices and palette");
    auto image = std::make_unique<Image_Palette>();
    image->Create(width, height, true);
    in.ReadGenericStruct(image->GetPixelData(), image->GetPixelDataSize());
    ReadPalette(in, *image);
    chunky.PopChunk();
    return image;
}

bool WritePalettedImageChunk(Chunky& chunky, const Image& image)
{
    const auto* palettePtr = dynamic_cast<const Image_Palette*>(&image);
    // This test comes before the first write, so a false answer means nothing was written.
    if (palettePtr == nullptr) return false;
    const Image_Palette& palette = *palettePtr;
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteDataChunk(kIpal, 1);
    out.Write(palette.GetWidth());
    out.Write(palette.GetHeight());
    WriteLevelBytes(out, palette.GetPixelData(), palette.GetLevelSize(0));
    WritePalette(out, palette);
    chunky.PopChunk();
    return true;
}
