/*
 * Copies one level of a device texture back into an Image, and builds the INFO form of the TXTR
 * chunk, with its file loading and saving, on top of that. TextureToImage picks a route by device
 * format: block formats are copied as blocks, palette textures go through their palette, and the
 * rest are unpacked by the channel layout the device reports. Writing runs from the texture
 * through TextureToImage into one IMAG chunk. Reading gathers the pictures that fit the driver and
 * hands them to Texture::CreateFromImage or CreateTextureFromLevelImages. Chunks have to be read
 * and written in stream order, and a PopChunk closes each one before its parent goes on. The
 * format switch is a flag that the load and save functions here do not consult; it is for callers
 * choosing between the two formats.
 */
#include "Cross/RenderAnim/TextureV3.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageChunk.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTxtrV3Id = Chunky::MakeID("TXTR");
constexpr uint32_t kTxtrInfoId = Chunky::MakeID("INFO");
constexpr uint32_t kTxtrImagId = Chunky::MakeID("IMAG");
constexpr uint32_t kTxtrInfoVersion = 3;

bool g_textureFormatV3 = false;

// Halves by shifting and stops at 1: a 64 x 16 texture at level 5 is 2 x 1, since 16 >> 5 gives 0
// and is raised to 1. The level must not be negative.
int32_t SideAtLevel(int32_t side, int32_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined, and at 31 a non-negative side is already
    // 0, so these levels go straight to 1.
    return level >= 31 ? 1 : std::max(1, side >> level);
}

// The limit is inclusive and applies to each side alone: with a limit of 256, a 256 x 256 picture
// passes and a 512 x 16 one does not.
bool FitsTheDriver(const Image& image)
{
    const auto side = static_cast<uint32_t>(GetMaxTextureSide());
    return image.GetWidth() <= side && image.GetHeight() <= side;
}

// -1 stands for "not a block format"; TextureToImage tests for it to choose between copying blocks
// and expanding texels.
int32_t BlockImageTypeOf(int32_t textureFormat)
{
    switch (textureFormat) {
    case vx::TF_DXT1: return IMAGETYPE_DXT1;
    case vx::TF_DXT3: return IMAGETYPE_DXT3;
    case vx::TF_DXT5: return IMAGETYPE_DXT5;
    default: return -1;
    }
}

// Every level l of the image receives the top-left part of texture level l
// of the image's own level size.
std::unique_ptr<Image> BlocksToImage(vx::Texture& device, int32_t imageType, int32_t width, int32_t height)
{
    std::unique_ptr<Image> image = Image::CreateOfType(imageType);
    const int32_t levels = device.GetLevelCount();
    // The level count is set before Create, because the loop below needs storage for every level
    // of the device texture.
    image->SetMipCount(static_cast<uint32_t>(levels));
    image->Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), true);
    for (int32_t l = 0; l < levels; ++l) {
        const int32_t w = SideAtLevel(width, l);
        const int32_t h = SideAtLevel(height, l);
        const size_t bytes = vx::TextureLevelBytes(device.GetFormat(), w, h, 0);
        uint8_t* to = image->GetLevelData(static_cast<uint32_t>(l));
        // CopyToMemory writes straight into the image's storage, so the level must be exactly as
        // large as the w x h blocks. A smaller one would be overrun, and a larger one would keep
        // bytes that were never written.
        if (!to || image->GetLevelSize(static_cast<uint32_t>(l)) != bytes) return nullptr;
        if (!device.CopyToMemory(to, w, h, l)) return nullptr;
    }
    return image;
}

MathPrim::Colour TexelBgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    MathPrim::Colour c;
    c.b = b;
    c.g = g;
    c.r = r;
    c.a = a;
    return c;
}

// Each texel is a one-byte index into 256 entries of four bytes in the order blue, green, red,
// alpha; index 3 takes bytes 12 to 15. The palette is fetched before the lock, so a failure there
// leaves nothing to unlock.
bool FillFromPalette(vx::Texture& device, int32_t level, ImageRGBA32& image)
{
    uint8_t entries[256 * 4];
    if (!device.GetPalette(256, entries)) return false;
    void* data = nullptr;
    int32_t pitch = 0;
    if (!device.Lock(&data, &pitch, 0, level, 0, 0, -1, -1, 0)) return false;
    const uint32_t w = image.GetWidth();
    const uint32_t h = image.GetHeight();
    // A row holds one byte a texel, so a pitch below the width would make the loop read past the
    // row. The level is already locked here, which is why this exit unlocks too.
    if (!data || pitch < 0 || static_cast<uint32_t>(pitch) < w) {
        device.Unlock(level);
        return false;
    }
    const auto* rows = static_cast<const uint8_t*>(data);
    for (uint32_t y = 0; y < h; ++y) {
        // Rows lie pitch bytes apart, not w: with a width of 60 and a pitch of 64, row 2 starts at
        // byte 128.
        const uint8_t* from = rows + static_cast<size_t>(pitch) * y;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* e = entries + size_t(from[x]) * 4;
            image.At(x, y) = TexelBgra(e[0], e[1], e[2], e[3]);
        }
    }
    device.Unlock(level);
    return true;
}

// Moves a packed channel down to bit 0 and then up by the bits it lacks from eight. For a 5-bit
// red with mask 0xF800, shift 11 and loss 3, 0xF800 becomes 31 and then 248; the low bits stay 0,
// so full intensity does not reach 255.
uint8_t ExpandChannel(uint32_t value, uint32_t mask, uint8_t shift, uint8_t loss)
{
    // A zero mask means the format has no such channel. The other two tests keep the shift defined
    // and reject a channel with no bits left.
    if (mask == 0 || shift >= 32 || loss >= 8) return 0;
    return static_cast<uint8_t>(((value & mask) >> shift) << loss);
}

// Turns a bit position into a byte position: shift 16 is byte 2. A position past the pixel, such
// as shift 24 in a three-byte pixel, gives 0 instead of reading the next texel.
uint8_t ChannelByteAt(const uint8_t* pixel, uint8_t shift, size_t pixelBytes)
{
    const size_t at = shift / 8u;
    return at < pixelBytes ? pixel[at] : 0;
}

// Takes one of three routes by pixel size and channel layout: 16-bit values expanded by mask, a
// direct copy when the layout already matches, or whole bytes picked out by channel shift.
bool FillFromPixels(vx::Texture& device, int32_t level, ImageRGBA32& image)
{
    vx::PixelFormat pf;
    if (!device.GetPixelFormat(&pf)) return false;
    const int32_t w = static_cast<int32_t>(image.GetWidth());
    const int32_t h = static_cast<int32_t>(image.GetHeight());
    const size_t count = size_t(w) * size_t(h);
    MathPrim::Colour* out = image.GetPixels();
    if (pf.bitsPerPixel < 24) {
        std::vector<uint8_t> values(count * 2, 0);
        if (!device.CopyToMemory(values.data(), w, h, level)) return false;
        for (size_t i = 0; i < count; ++i) {
            // The two bytes are joined low byte first, whatever the host's byte order: 0x00
            // followed by 0xF8 gives 0xF800.
            const uint32_t v = values[i * 2] | (uint32_t(values[i * 2 + 1]) << 8);
            out[i] = TexelBgra(ExpandChannel(v, pf.blueMask, pf.blueShift, pf.blueLoss),
                               ExpandChannel(v, pf.greenMask, pf.greenShift, pf.greenLoss),
                               ExpandChannel(v, pf.redMask, pf.redShift, pf.redLoss),
                               ExpandChannel(v, pf.alphaMask, pf.alphaShift, pf.alphaLoss));
        }
        return true;
    }
    // Blue at bit 0, green at 8, red at 16 and alpha at 24 is the byte order blue, green, red,
    // alpha, so the texels can go straight into the image without a buffer in between.
    const bool bgra = pf.bitsPerPixel >= 32 && pf.bitsPerPixel <= 39 && pf.redShift == 16 && pf.greenShift == 8 &&
                      pf.blueShift == 0 && (pf.alphaShift == 24 || pf.alphaMask == 0);
    if (bgra) return device.CopyToMemory(out, w, h, level);
    const size_t pixelBytes = static_cast<size_t>(pf.bitsPerPixel) / 8;
    std::vector<uint8_t> bytes(count * pixelBytes, 0);
    if (!device.CopyToMemory(bytes.data(), w, h, level)) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * pixelBytes;
        out[i] = TexelBgra(ChannelByteAt(p, pf.blueShift, pixelBytes), ChannelByteAt(p, pf.greenShift, pixelBytes),
                           ChannelByteAt(p, pf.redShift, pixelBytes), ChannelByteAt(p, pf.alphaShift, pixelBytes));
    }
    return true;
}

} // namespace

void SetTextureFormatV3(bool on)
{
    g_textureFormatV3 = on;
}

bool IsTextureFormatV3()
{
    return g_textureFormatV3;
}

// The old value is saved by the initialiser before the body overwrites it, so nested scopes unwind
// to the right value one by one.
TextureFormatV3Scope::TextureFormatV3Scope(bool on) : m_previous(g_textureFormatV3)
{
    g_textureFormatV3 = on;
}

// Also runs when an exception leaves the scope, which matters because ReadTextureChunkV3 can
// throw.
TextureFormatV3Scope::~TextureFormatV3Scope()
{
    g_textureFormatV3 = m_previous;
}

std::unique_ptr<Image> TextureToImage(const Texture& texture, int32_t level, bool compressedOnly)
{
    vx::Texture* device = texture.GetDeviceTexture();
    if (!device || level < 0 || level >= device->GetLevelCount()) return nullptr;
    const int32_t w = SideAtLevel(device->GetWidth(), level);
    const int32_t h = SideAtLevel(device->GetHeight(), level);

    const int32_t blockType = BlockImageTypeOf(device->GetFormat());
    // The block test comes before the compressedOnly test, so that flag turns away only the
    // formats that would need expanding.
    if (blockType >= 0) return BlocksToImage(*device, blockType, w, h);
    if (compressedOnly) return nullptr;

    auto image = std::make_unique<ImageRGBA32>();
    image->SetName(texture.GetName());
    image->Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h), true);
    const bool filled = device->GetFormat() == vx::TF_PALETTE ? FillFromPalette(*device, level, *image)
                                                              : FillFromPixels(*device, level, *image);
    if (!filled) return nullptr;
    return image;
}

// --- The newer chunk ------------------------------------------------------------------------

std::unique_ptr<Texture> ReadTextureChunkV3(Chunky& chunky, bool buildMips)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    const Chunky::ChunkHeader folder = chunky.ReadFolderChunk(kTxtrV3Id, GetTextureFileVersion());
    const Chunky::ChunkHeader info = chunky.ReadDataChunk(kTxtrInfoId, kTxtrInfoVersion);
    // The older versions put three values before the number; without stepping over them, the first
    // of them would be taken for the count.
    if (info.GetVersion() < 3) {
        in.ReadUInt32();
        in.ReadUInt32();
        in.ReadUInt32();
    }
    const int32_t count = in.ReadInt32();
    chunky.PopChunk();

    if (!chunky.ScanNextChunk(Chunky::Type_Folder, kTxtrImagId)) {
        chunky.PopChunk();
        return nullptr;
    }
    std::vector<std::unique_ptr<Image>> used;
    std::unique_ptr<Image> first = ReadImageChunk(chunky, 0);
    if (!first) {
        chunky.PopChunk();
        return nullptr;
    }
    // Noted now because first may be moved into the list on the next line and is empty after that.
    const bool blocks = IsBlockImageType(first->GetType());
    if (FitsTheDriver(*first)) used.push_back(std::move(first));
    if (!blocks) {
        // Starts at 1 because the first picture is already read, whatever the count says. A count
        // larger than the chunks present just ends the loop at the last IMAG chunk.
        for (int32_t i = 1; i < count && chunky.ScanNextChunk(Chunky::Type_Folder, kTxtrImagId); ++i) {
            std::unique_ptr<Image> image = ReadImageChunk(chunky, 0);
            // Leaving out a large picture moves the later ones up: with a limit of 256, levels of
            // 512, 256 and 128 give a texture whose level 0 is 256.
            if (image && FitsTheDriver(*image)) used.push_back(std::move(image));
        }
    }
    if (used.empty()) {
        throw Chunky::Exception("Unable to load image(s) for texture '" + std::string(folder.GetName()) + "'!",
                                Chunky::Error_BadData);
    }

    std::unique_ptr<Texture> texture;
    const int32_t format = TextureFormatOfImage(*used.front());
    // Mip levels are built only from a lone picture; several pictures are taken as the levels
    // themselves. The picture may be changed in place because it is dropped when this function
    // returns.
    if (used.size() == 1 && buildMips) {
        texture = Texture::CreateFromImage(format, *used.front(), true, true, 0);
    } else {
        texture = CreateTextureFromLevelImages(format, used);
    }
    // CreateTextureFromLevelImages names the texture after its first image, so the folder's name
    // has to be set afterwards.
    if (texture) texture->SetName(folder.GetName());
    chunky.PopChunk();
    return texture;
}

bool WriteTextureChunkV3(Chunky& chunky, const Texture& texture)
{
    chunky.WriteFolderChunk(kTxtrV3Id, GetTextureFileVersion(), texture.GetName());
    chunky.WriteDataChunk(kTxtrInfoId, kTxtrInfoVersion);
    // One picture is enough for a block-compressed texture, as its image carries all the levels.
    // For other formats only level 0 is stored. The explicit int32_t keeps the field at the four
    // bytes ReadInt32 expects.
    chunky.GetAdapter().Write(int32_t{1});
    chunky.PopChunk();
    std::unique_ptr<Image> image = TextureToImage(texture, 0, false);
    if (!image) {
        dbWarningf(DB_CODE("ART"), "TEXTURES -- '%s': Unable to convert to an image!", texture.GetName());
        // The folder is still open here; closing it keeps the caller's chunk nesting balanced,
        // though the folder and its INFO chunk are already written.
        chunky.PopChunk();
        return false;
    }
    WriteImageChunk(chunky, *image);
    chunky.PopChunk();
    return true;
}

bool SaveTextureFileV3(const char* name, const Texture& texture)
{
    if (!name) return false;
    if (IsTextureFileName(name)) {
        ByteStreamProxy stream = FilePath::OpenStream(name, 2);
        if (!stream) return false;
        try {
            ByteStreamAdapter adapter(*stream);
            Chunky chunky(adapter);
            if (!WriteTextureChunkV3(chunky, texture)) return false;
        } catch (const std::exception& e) {
            dbTracef("TEXTURES -- '%s': %s", name, e.what());
            return false;
        }
        // The result of the flush decides, so a write that fails only when buffered data goes out
        // still counts as not saved.
        return stream->Flush();
    }
    std::unique_ptr<Image> image = TextureToImage(texture, 0, false);
    if (!image) {
        dbWarningf(DB_CODE("ART"), "TEXTURES -- '%s': Unable to convert texture to an image!", texture.GetName());
        return false;
    }
    return SaveImageFile(name, *image);
}

std::unique_ptr<Texture> LoadTextureFileV3(const char* name, bool buildMips)
{
    if (!name) return nullptr;
    if (IsTextureFileName(name)) {
        ByteStreamProxy stream = FilePath::OpenStream(name, 1);
        if (!stream) return nullptr;
        ByteStreamAdapter adapter(*stream);
        Chunky chunky(adapter);
        return ReadTextureChunkV3(chunky, buildMips);
    }
    std::unique_ptr<Image> image = LoadImageFile(name, IMAGETYPE_ANY, 0);
    if (!image) return nullptr;
    // The format is worked out from the loaded picture, and the picture may be halved in place
    // because nothing else holds it.
    return Texture::CreateFromImage(TextureFormatOfImage(*image), *image, true, buildMips, 0);
}
