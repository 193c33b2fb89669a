#include "Cross/RenderAnim/ImageChunk.h"

#include "Cross/RenderAnim/Image.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kImag = Chunky::MakeID("IMAG");
constexpr uint32_t kAttr = Chunky::MakeID("ATTR");
constexpr uint32_t kData = Chunky::MakeID("DATA");

// Bytes per pixel of the pixel types this build holds; 0 for the others.
uint32_t BytesPerPixel(int32_t type)
{
    return type == IMAGETYPE_RGBA32 ? 4u : 0u;
}

} // namespace

void WriteImageChunk(Chunky& chunky, const Image& image)
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteFolderChunk(kImag, 1, image.GetName().c_str());

    chunky.WriteDataChunk(kAttr, 2);
    out.Write(image.GetType());
    out.Write(image.GetWidth());
    out.Write(image.GetHeight());
    out.Write(uint32_t(1)); // pixel maps hold one level
    chunky.PopChunk();

    chunky.WriteDataChunk(kData, 2);
    out.WriteGenericStruct(image.GetPixelData(), image.GetPixelDataSize());
    chunky.PopChunk();

    chunky.PopChunk();
}

std::unique_ptr<Image> ReadImageChunk(Chunky& chunky, int32_t dropLevels)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    const Chunky::ChunkHeader folder = chunky.ReadFolderChunk(kImag, 1);

    const Chunky::ChunkHeader attr = chunky.ReadDataChunk(kAttr, 2);
    const int32_t type = in.ReadInt32();
    uint32_t width = in.ReadUInt32();
    uint32_t height = in.ReadUInt32();
    uint32_t levels = attr.GetVersion() >= 2 ? in.ReadUInt32() : 1u;
    chunky.PopChunk();

    const uint32_t pixelBytes = BytesPerPixel(type);
    if (pixelBytes == 0) Chunky::ThrowBadData("IMAG: pixel type " + std::to_string(type) + " is not supported");
    if (width > kMaxImageSide || height > kMaxImageSide) {
        Chunky::ThrowBadData("IMAG: size " + std::to_string(width) + "x" + std::to_string(height) + " is too large");
    }
    if (levels == 0) levels = 1;

    // Leading levels to leave out: only while at least one level stays.
    uint32_t drop = 0;
    if (dropLevels > 0 && uint32_t(dropLevels) < levels) drop = uint32_t(dropLevels);

    chunky.ReadDataChunk(kData, 2);
    uint64_t skipBytes = 0;
    uint32_t w = width, h = height;
    for (uint32_t i = 0; i < drop; ++i) {
        skipBytes += uint64_t(w) * h * pixelBytes;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    if (drop > 0) {
        width = w;
        height = h;
    }
    const uint64_t keepBytes = uint64_t(width) * height * pixelBytes;
    // Everything we are about to read must be in the chunk already.
    Chunky::CheckFitsInChunk(in, skipBytes + keepBytes, 1, "IMAG: pixel data is short");
    in.Skip(skipBytes);

    std::unique_ptr<Image> image = Image::CreateOfType(type);
    image->Create(width, height, true);
    image->SetName(folder.GetName());
    in.ReadGenericStruct(image->GetPixelData(), image->GetPixelDataSize());
    chunky.PopChunk(); // DATA (further levels of a pixel map are passed over)

    chunky.PopChunk(); // IMAG, passing over an optional palette
    return image;
}

void SkipImageChunk(Chunky& chunky)
{
    chunky.ReadFolderChunk(kImag, 1);
    chunky.PopChunk();
}
