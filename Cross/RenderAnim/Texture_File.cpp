// Texture files: the TXTR chunk (layout in Texture.h), loading and saving
// by name, and the warehouse type.
#include "Cross/RenderAnim/Texture.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageChunk.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/TextureV3.h"
#include "Cross/Vantix/Common/TextureFormats.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"

#include <cstring>
#include <exception>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr uint32_t kTxtrChunkId = Chunky::MakeID("TXTR");
constexpr uint32_t kTxtrHeadId = Chunky::MakeID("HEAD");
constexpr uint32_t kTextureFileVersion = 1;
constexpr uint32_t kTxtrHeadVersion = 1;

// The starting values write the whole level chain from level 0 in any format. The one instance
// below is shared by WriteTextureChunk and Texture::SaveToFile, so a change affects every later
// save until it is set back.
struct WriterSettings {
    int32_t firstLevel = 0;
    bool allLevels = true;
    bool compressedOnly = false;
};
WriterSettings g_writer;

// Compares both sides with an inclusive limit: at 1024, a 1024 x 512 picture is kept and a 2048 x
// 16 one is left out.
bool FitsDriver(const Image& image)
{
    const auto side = static_cast<uint32_t>(GetMaxTextureSide());
    return image.GetWidth() <= side && image.GetHeight() <= side;
}

} // namespace

// --- Settings and the file kind -------------------------------------------------------

void SetTextureWriteFirstLevel(int32_t level)
{
    // Only the lower end can be checked here, since the number of levels depends on the texture.
    // WriteTextureChunk later pulls a value that is too high back to the last level, while
    // SaveToFile passes it on and gets no image.
    g_writer.firstLevel = level < 0 ? 0 : level;
}
void SetTextureWriteAllLevels(bool on)
{
    g_writer.allLevels = on;
}
void SetTextureWriteCompressedOnly(bool on)
{
    g_writer.compressedOnly = on;
}
int32_t GetTextureWriteFirstLevel()
{
    return g_writer.firstLevel;
}
bool GetTextureWriteAllLevels()
{
    return g_writer.allLevels;
}
bool GetTextureWriteCompressedOnly()
{
    return g_writer.compressedOnly;
}

uint32_t GetTextureFileChunkId()
{
    return kTxtrChunkId;
}
uint32_t GetTextureFileVersion()
{
    return kTextureFileVersion;
}
const char* GetTextureFileExtension()
{
    return "MTX";
}

bool IsTextureFileName(const char* name)
{
    if (!name) return false;
    const char* dot = std::strrchr(name, '.');
    // A separator after the last dot means the dot belongs to a directory: "art.mtx/stone" is not
    // a texture file, while "stone.MTX" is. In "stone.mtx.tga" only the last extension counts, so
    // that is not one either.
    if (!dot || std::strpbrk(dot, "/\\")) return false;
    return strcasecmp(dot + 1, GetTextureFileExtension()) == 0;
}

// --- The TXTR chunk ----------------------------------------------------------------------

std::unique_ptr<Texture> ReadTextureChunk(Chunky& chunky, bool buildMips)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    // The header is kept because the folder's name is needed for the warning and for naming the
    // texture, after the inner chunks have been read.
    const Chunky::ChunkHeader folder = chunky.ReadFolderChunk(kTxtrChunkId, kTextureFileVersion);
    chunky.ReadDataChunk(kTxtrHeadId, kTxtrHeadVersion);
    const int32_t format = in.ReadInt32();
    const int32_t count = in.ReadInt32();
    chunky.PopChunk();

    // The count limits the drop so that at least one picture stays: at detail level 1 the drop is
    // 2, but an rgb file of two levels drops only 1. Block formats get the full drop, as their
    // levels sit inside one image and not in separate chunks.
    const int32_t drop = GetDetailMipDropFor(count, format);
    std::vector<std::unique_ptr<Image>> kept;
    if (vx::IsBlockTextureFormat(format)) {
        // One multi-level image; the detail drop leaves out its top levels.
        std::unique_ptr<Image> image = ReadImageChunk(chunky, drop);
        if (image && FitsDriver(*image)) kept.push_back(std::move(image));
    } else {
        // One image a level: the dropped ones are stepped over unread.
        for (int32_t i = 0; i < count; ++i) {
            if (i < drop) {
                SkipImageChunk(chunky);
                continue;
            }
            std::unique_ptr<Image> image = ReadImageChunk(chunky, 0);
            // Pictures over the limit are left out one by one, so the first that fits becomes
            // level 0 of the new texture.
            if (image && FitsDriver(*image)) kept.push_back(std::move(image));
        }
    }

    std::unique_ptr<Texture> texture;
    // An empty list is not an early return: the folder chunk still has to be closed below, and the
    // null texture is returned after that.
    if (kept.empty()) {
        dbWarningf(DB_CODE("ART"), "TEXTURES -- '%s': Unable to load images!", folder.GetName());
    } else if (kept.size() == 1 && buildMips) {
        // The format comes from the HEAD chunk, unlike the newer reader, which works it out from
        // the picture. Building mip levels makes sense only for a lone picture; several already
        // are the levels.
        texture = Texture::CreateFromImage(format, *kept.front(), true, true, 0);
    } else {
        texture = CreateTextureFromLevelImages(format, kept);
    }
    // Replaces the name taken from the first image with the folder's own.
    if (texture) texture->SetName(folder.GetName());
    chunky.PopChunk();
    return texture;
}

bool WriteTextureChunk(Chunky& chunky, const Texture& texture)
{
    vx::Texture* device = texture.GetDeviceTexture();
    const int32_t levelCount = device ? device->GetLevelCount() : 0;
    int32_t first = g_writer.firstLevel;
    // With 4 levels, a first level of 6 becomes 3. With no device texture the count is 0, this
    // gives -1, and the next line brings it back to 0, so TextureToImage is asked for level 0 and
    // returns null.
    if (first >= levelCount) first = levelCount - 1;
    if (first < 0) first = 0;
    // With 5 levels and a first level of 1, writing all levels gives end 5 and four pictures;
    // turning that off, or asking for compressed only, gives end 2 and one picture.
    const int32_t end = (!g_writer.allLevels || g_writer.compressedOnly) ? first + 1 : levelCount;

    chunky.WriteFolderChunk(kTxtrChunkId, kTextureFileVersion, texture.GetName());
    // Closes exactly one chunk, the folder, so it may be called only while no inner chunk is open.
    auto unconvertible = [&](int32_t level) {
        dbWarningf(DB_CODE("ART"), "TEXTURES -- '%s': Unable to convert mip-map %d to an image!", texture.GetName(),
                   level);
        chunky.PopChunk();
        return false;
    };
    // The first picture is made before HEAD is written because HEAD stores the format found from
    // that picture, not the device's format.
    std::unique_ptr<Image> image = TextureToImage(texture, first, g_writer.compressedOnly);
    if (!image) return unconvertible(first);

    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteDataChunk(kTxtrHeadId, kTxtrHeadVersion);
    out.Write(TextureFormatOfImage(*image));
    out.Write(static_cast<int32_t>(end - first));
    chunky.PopChunk();

    for (int32_t level = first; level < end; ++level) {
        // The first level is already in image from above and is not read back twice.
        if (level != first) image = TextureToImage(texture, level, g_writer.compressedOnly);
        if (!image) return unconvertible(level);
        WriteImageChunk(chunky, *image);
    }
    chunky.PopChunk();
    return true;
}

// --- Files ----------------------------------------------------------------------------------

std::unique_ptr<Texture> Texture::LoadFromFile(const char* name, bool buildMips)
{
    if (!name) return nullptr;
    try {
        if (IsTextureFileName(name)) {
            ByteStreamProxy stream = FilePath::OpenStream(name, 1);
            if (!stream) return nullptr;
            ByteStreamAdapter adapter(*stream);
            Chunky chunky(adapter);
            return ReadTextureChunk(chunky, buildMips);
        }
        int32_t hint = kTextureHintNone;
        // The number of levels is unknown before the file is read, so the plain drop is passed
        // here and not the one limited by a count. The value hint holds after the call is the
        // texture format for CreateFromImage.
        std::unique_ptr<Image> image = LoadImage(name, IMAGETYPE_ANY, GetDetailMipDrop(), hint);
        if (!image) return nullptr;
        return CreateFromImage(hint, *image, true, buildMips, 0);
    } catch (const std::exception& e) {
        // Broken files end here: a chunk reader's exception is a failed load.
        dbTracef("TEXTURES -- '%s': %s", name, e.what());
        return nullptr;
    }
}

bool Texture::SaveToFile(const char* name, const Texture& texture)
{
    if (!name) return false;
    try {
        if (IsTextureFileName(name)) {
            ByteStreamProxy stream = FilePath::OpenStream(name, 2);
            if (!stream) return false;
            ByteStreamAdapter adapter(*stream);
            Chunky chunky(adapter);
            if (!WriteTextureChunk(chunky, texture)) return false;
            // Success depends on the flush, so data that cannot be written out at the end makes
            // the save fail.
            return stream->Flush();
        }
        // The first level is used as set, without the limit WriteTextureChunk applies; a level the
        // texture does not have gives no image and ends in the warning below.
        std::unique_ptr<Image> image = TextureToImage(texture, g_writer.firstLevel, g_writer.compressedOnly);
        if (!image) {
            dbWarningf(DB_CODE("ART"), "TEXTURES -- '%s': Unable to convert texture to an image!", texture.GetName());
            return false;
        }
        return SaveImageFile(name, *image);
    } catch (const std::exception& e) {
        dbTracef("TEXTURES -- '%s': %s", name, e.what());
        return false;
    }
}

// --- The warehouse type ---------------------------------------------------------------------

const TextureTypeInfo& TextureTypeInfo::Instance()
{
    // Built on the first call, so other static objects may use it during start-up whatever the
    // order they are constructed in.
    static const TextureTypeInfo s_instance;
    return s_instance;
}

TextureTypeInfo::~TextureTypeInfo() = default;

const char* TextureTypeInfo::GetTypeName() const
{
    return "Texture";
}

std::unique_ptr<Inv::NamedResource> TextureTypeInfo::CreateSubstitute(const char* name) const
{
    std::unique_ptr<Texture> texture = CreateSolidTexture(kSubstituteColour);
    // The substitute takes the name that was asked for, not one of its own. When no solid texture
    // can be made the result is null, so a substitute is not guaranteed.
    if (texture) texture->SetName(name);
    return texture;
}

std::unique_ptr<Inv::NamedResource> TextureTypeInfo::LoadByName(const char* name) const
{
    // The switch is read at each load, so a TextureFormatV3Scope around a load decides the branch.
    // The two differ on broken chunk files: this one lets the reader's exception out, while
    // LoadFromFile turns it into null.
    if (IsTextureFormatV3()) return LoadTextureFileV3(name, false);
    return Texture::LoadFromFile(name, false);
}
