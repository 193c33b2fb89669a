/*
 * Reads, writes and paints team colour patterns, the per-texture data that says which pixels take
 * which of the player's colours and where badge and banner go. A texture path is turned into a
 * pattern path, the file is parsed into a Pattern, and PaintPattern combines that with a
 * UnitCustomization and optional insignia into a new RGBA image. The chunk readers accept masks
 * and sizes that may disagree with each other; PaintPattern checks them before it touches pixels.
 * Chunk functions let exceptions pass, while the file functions turn them into null or false and a
 * trace line.
 */
#include "Src/GameSetup/TeamColourPattern.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageChunk.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/MathBox/MathBox.h"
#include "Src/GameSetup/TeamColour.h"

#include <cstring>
#include <exception>

namespace TeamColour {

namespace {

constexpr uint32_t kTPAT = Chunky::MakeID("TPAT");
constexpr uint32_t kINFO = Chunky::MakeID("INFO");
constexpr uint32_t kPTLD = Chunky::MakeID("PTLD");
constexpr uint32_t kPTLR = Chunky::MakeID("PTLR");
constexpr uint32_t kPTIN = Chunky::MakeID("PTIN");
constexpr uint32_t kPatternIMAG = Chunky::MakeID("IMAG");
constexpr uint32_t kPTBD = Chunky::MakeID("PTBD");
constexpr uint32_t kPTBN = Chunky::MakeID("PTBN");

// The four floats are x, y, width and height in pixels, the order RectInside and PlaceInsignia
// rely on.
void ReadRect(ByteStreamAdapter& in, float (&rect)[4])
{
    for (float& v : rect) v = in.ReadFloat();
}

// Handles the form of a layer that is stored as a whole picture instead of bare mask bytes. The
// index chunk has to come first, then the picture is searched for in the rest of the folder. A
// missing picture, an index out of range or a type other than RGBA32 drops the layer without an
// error; the folder is already popped by then, so the caller can go on with the next chunk.
void ReadLayerPicture(Chunky& chunky, Pattern& pattern)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    chunky.ReadFolderChunk(kPTLR, 1);
    const Chunky::ChunkHeader info = chunky.ReadDataChunk(kPTIN, 2);
    const uint32_t index = in.ReadUInt32();
    // Version 1 has one more value after the index.
    if (info.GetVersion() == 1) in.ReadUInt32(); // read and ignored
    chunky.PopChunk();
    std::unique_ptr<Image> picture;
    if (chunky.ScanNextChunk(Chunky::Type_Folder, kPatternIMAG)) picture = ReadImageChunk(chunky);
    chunky.PopChunk();
    if (!picture || index >= kPatternLayerCount || picture->GetType() != IMAGETYPE_RGBA32) return;

    // Only fills in a size that is still unknown, so one already set by INFO or an earlier picture
    // stays. A later picture of another size is not refused here but by PatternFits.
    if (pattern.width == 0 || pattern.height == 0) {
        pattern.width = picture->GetWidth();
        pattern.height = picture->GetHeight();
    }
    // The mask is the picture's alpha, one byte per pixel in pixel order.
    const size_t pixels = picture->GetPixelDataSize() / 4;
    uint8_t* bytes = picture->GetPixelData();
    std::vector<uint8_t> mask(pixels);
    // Alpha is the fourth byte of each pixel: a picture of 16 bytes has 4 pixels, and its mask
    // takes bytes 3, 7, 11 and 15.
    for (size_t i = 0; i < pixels; ++i) mask[i] = bytes[i * 4 + 3];
    pattern.layers[index] = std::move(mask);
    pattern.hasLayer[index] = true;
    // This layer's picture also serves as the base image. Its alpha has just been copied to the
    // mask, so it can now be overwritten to make the base opaque; doing this before the copy would
    // leave a mask of 0xFF everywhere. It replaces any base image read earlier.
    if (index == kBaseMaskLayer) {
        for (size_t i = 0; i < pixels; ++i) bytes[i * 4 + 3] = 0xFF;
        pattern.baseImage = std::move(picture);
    }
}

// Whether the rectangle lies wholly inside a width x height image (NaN and
// negative corners are outside).
bool RectInside(const float (&rect)[4], uint32_t width, uint32_t height)
{
    const float w = float(width), h = float(height);
    // Written so that every comparison must hold, which makes NaN fail. Comparing against w -
    // rect[2] lets the rectangle touch the edge: in an image 256 wide, a width of 64 fits at x =
    // 192 but not at 193.
    return rect[0] >= 0.0f && rect[1] >= 0.0f && rect[2] >= 0.0f && rect[3] >= 0.0f && rect[0] <= w - rect[2] &&
           rect[1] <= h - rect[3];
}

// Every mask must cover the image, and the base picture must have its size.
bool PatternFits(const Pattern& pattern, const char* texturePath)
{
    // Widened before multiplying, so the product is not formed in 32 bits. A 256 x 256 pattern
    // needs 65536 bytes in each mask it has; absent layers are not checked.
    const size_t pixels = size_t(pattern.width) * pattern.height;
    for (uint32_t i = 0; i < kPatternLayerCount; ++i) {
        if (pattern.hasLayer[i] && pattern.layers[i].size() != pixels) {
            dbWarningf(DB_CODE("ART"), "TEAM COLOURS -- '%s': pattern layer %u holds %zu bytes, %ux%u expected!",
                       texturePath, i, pattern.layers[i].size(), pattern.width, pattern.height);
            return false;
        }
    }
    // A base image read straight from an IMAG chunk has had neither type nor size checked until
    // now, and the painting steps read it as 4 bytes per pixel over the full pattern size.
    if (pattern.baseImage &&
        (pattern.baseImage->GetType() != IMAGETYPE_RGBA32 || pattern.baseImage->GetWidth() != pattern.width ||
         pattern.baseImage->GetHeight() != pattern.height)) {
        dbWarningf(DB_CODE("ART"), "TEAM COLOURS -- '%s': pattern base picture is %ux%u, %ux%u expected!", texturePath,
                   pattern.baseImage->GetWidth(), pattern.baseImage->GetHeight(), pattern.width, pattern.height);
        return false;
    }
    return true;
}

} // namespace

// Constructor and destructor are defined here because baseImage is a unique_ptr to Image, whose
// deleter needs the complete type.
Pattern::Pattern() = default;
Pattern::~Pattern() = default;

// The texture's extension is dropped and the pattern name appended: "DATA:Art/tank.tga" with
// "default" gives "DATA:Art/tank_default.gtp". A path without an alias gets DATA, and a null
// pattern name counts as "default".
std::string PatternPathForTexture(const char* texturePath, const char* patternName)
{
    char alias[FilePath::kMaxPath] = {}, folder[FilePath::kMaxPath] = {}, file[FilePath::kMaxPath] = {};
    FilePath::SplitPath(texturePath ? texturePath : "", alias, folder, file, nullptr);
    const std::string name = std::string(file) + "_" + (patternName ? patternName : "default");
    char out[FilePath::kMaxPath] = {};
    FilePath::MakePath(out, *alias ? alias : "DATA", folder, name.c_str(), ".gtp");
    return out;
}

// Puts ".gtp" in place of whatever extension the path has, so callers may pass a path with or
// without one. The result tests false when the file could not be opened.
ByteStreamProxy OpenPatternStream(const char* path, int mode)
{
    char alias[FilePath::kMaxPath] = {}, folder[FilePath::kMaxPath] = {}, file[FilePath::kMaxPath] = {};
    FilePath::SplitPath(path ? path : "", alias, folder, file, nullptr);
    char out[FilePath::kMaxPath] = {};
    FilePath::MakePath(out, *alias ? alias : "DATA", folder, file, ".gtp");
    return FilePath::OpenStream(out, mode);
}

// Existence means that the file opens for reading; the stream is dropped at once and the content
// is not looked at.
bool PatternExists(const char* texturePath, const char* patternName)
{
    return bool(OpenPatternStream(PatternPathForTexture(texturePath, patternName).c_str(), FilePath::Mode_Read));
}

bool TeamColourPatternExists(const char* texturePath, const char* modelName)
{
    if (PatternExists(texturePath)) return true;
    dbWarningf(DB_CODE("ART"), "TEAM COLOURS -- '%s': texture '%s' is team coloured but its pattern '%s' is missing",
               modelName ? modelName : "", texturePath ? texturePath : "", PatternPathForTexture(texturePath).c_str());
    return false;
}

// Chunks may come in any order and, when one repeats, the later one replaces the earlier.
// Consistency between them is left to PatternFits. If a read throws, the half-filled pattern is
// freed on the way out.
std::unique_ptr<Pattern> ReadPattern(Chunky& chunky)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    auto pattern = std::make_unique<Pattern>();
    const Chunky::ChunkHeader folder = chunky.ReadFolderChunk(kTPAT, 3);
    std::strncpy(pattern->name, folder.GetName(), Pattern::kNameSize - 1);
    // strncpy writes no terminator when the name fills the buffer, so longer names are cut here.
    pattern->name[Pattern::kNameSize - 1] = '\0';

    Chunky::ChunkHeader next;
    while (chunky.PeekNextChunk(next)) {
        const uint32_t id = next.GetID();
        const bool isFolder = next.GetType() == Chunky::Type_Folder;
        if (id == kPatternIMAG && isFolder) {
            pattern->baseImage = ReadImageChunk(chunky);
        } else if (id == kPTLR && isFolder) {
            ReadLayerPicture(chunky, *pattern);
        } else if (id == kINFO && !isFolder) {
            chunky.ReadDataChunk(kINFO, 1);
            const uint32_t width = in.ReadUInt32();
            const uint32_t height = in.ReadUInt32();
            chunky.PopChunk();
            // Checked before the values reach the pattern, so an oversized header never sets the
            // size.
            if (width > kMaxPatternSide || height > kMaxPatternSide) Chunky::ThrowBadData("TPAT: size too large");
            pattern->width = width;
            pattern->height = height;
        } else if ((id == kPTBD || id == kPTBN) && !isFolder) {
            chunky.ReadDataChunk(id, 1);
            if (id == kPTBD) {
                ReadRect(in, pattern->badgeRect);
                pattern->hasBadgeRect = true;
            } else {
                ReadRect(in, pattern->bannerRect);
                pattern->hasBannerRect = true;
            }
            chunky.PopChunk();
        } else if (id == kPTLD && !isFolder) {
            chunky.ReadDataChunk(kPTLD, 1);
            const uint32_t index = in.ReadUInt32();
            const uint32_t count = in.ReadUInt32();
            // A layer with an unknown index is skipped: popping the chunk leaves its bytes unread.
            if (index < kPatternLayerCount) {
                // Nothing is allocated that the chunk does not hold.
                Chunky::CheckFitsInChunk(in, count, 1, "TPAT: layer bytes missing");
                std::vector<uint8_t> mask(count);
                in.ReadGenericStruct(mask.data(), count);
                pattern->layers[index] = std::move(mask);
                pattern->hasLayer[index] = true;
            }
            chunky.PopChunk();
        }
        // Any other chunk is passed over by the next peek.
    }
    chunky.PopChunk();
    return pattern;
}

std::unique_ptr<Pattern> LoadPatternFile(const char* path)
{
    ByteStreamProxy stream = OpenPatternStream(path, FilePath::Mode_Read);
    if (!stream) return nullptr;
    try {
        ByteStreamAdapter adapter(*stream);
        Chunky chunky(adapter);
        return ReadPattern(chunky);
    } catch (const std::exception& e) {
        dbTracef("TEAM COLOUR -- '%s': %s", path ? path : "", e.what());
        return nullptr;
    }
}

// The size goes first, so that a reader knows it before any layer. Every mask is written as plain
// bytes in PTLD, including those that were read from a PTLR picture; the base image is stored once
// on its own. Absent layers and rectangles get no chunk, and their flags stay unset on reading.
void WritePattern(Chunky& chunky, const Pattern& pattern)
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteFolderChunk(kTPAT, 3, pattern.name);
    chunky.WriteDataChunk(kINFO, 1);
    out.Write(pattern.width);
    out.Write(pattern.height);
    chunky.PopChunk();
    if (pattern.baseImage) WriteImageChunk(chunky, *pattern.baseImage);
    for (uint32_t i = 0; i < kPatternLayerCount; ++i) {
        if (!pattern.hasLayer[i]) continue;
        const std::vector<uint8_t>& mask = pattern.layers[i];
        chunky.WriteDataChunk(kPTLD, 1);
        out.Write(i);
        out.Write(uint32_t(mask.size()));
        out.WriteGenericStruct(mask.data(), mask.size());
        chunky.PopChunk();
    }
    const auto writeRect = [&](uint32_t id, const float(&rect)[4]) {
        chunky.WriteDataChunk(id, 1);
        for (float v : rect) out.Write(v);
        chunky.PopChunk();
    };
    if (pattern.hasBadgeRect) writeRect(kPTBD, pattern.badgeRect);
    if (pattern.hasBannerRect) writeRect(kPTBN, pattern.bannerRect);
    chunky.PopChunk();
}

bool SavePatternFile(const char* path, const Pattern& pattern)
{
    ByteStreamProxy stream = OpenPatternStream(path, FilePath::Mode_Write);
    if (!stream) return false;
    try {
        ByteStreamAdapter adapter(*stream);
        Chunky chunky(adapter);
        WritePattern(chunky, pattern);
        return true;
    } catch (const std::exception& e) {
        dbTracef("TEAM COLOUR -- '%s': %s", path ? path : "", e.what());
        return false;
    }
}

// Copies the badge or banner unscaled, so its size must equal the rectangle's exactly: a 64 x 64
// badge fits {10, 20, 64, 64} and nothing else of another size. The caller must already have
// checked that the rectangle lies inside the image and that the math box exists, as PaintPattern
// does.
bool PlaceInsignia(Image& image, const Badge& insignia, const float rect[4], const char* texturePath)
{
    const Image* picture = insignia.GetImage();
    if (!picture) return false;
    if (float(picture->GetWidth()) != rect[2] || float(picture->GetHeight()) != rect[3] ||
        picture->GetType() != IMAGETYPE_RGBA32) {
        dbWarningf(DB_CODE("ART"),
                   "TEAM COLOURS -- Team Colour -- user badge/banner '%s' (%dx%d) does not match shader '%s'' "
                   "rectangle (%dx%d)!",
                   picture->GetName().c_str(), int(picture->GetWidth()), int(picture->GetHeight()), texturePath,
                   int(rect[2]), int(rect[3]));
        return false;
    }
    // Fractions of the corner are cut off, so x = 10.7 copies to column 10.
    MathBox::s_pMathBox->CopyIntoRect(image.GetPixelData(), image.GetWidth(), image.GetHeight(), int32_t(rect[0]),
                                      int32_t(rect[1]), picture->GetPixelData(), picture->GetWidth(),
                                      picture->GetHeight());
    return true;
}

std::unique_ptr<Image> ComposeTeamColourImage(const char* texturePath, const UnitCustomization& customization,
                                              const Badge* badge, const Banner* banner)
{
    if (texturePath == nullptr) return nullptr;
    MathBox* box = MathBox::s_pMathBox;
    // Tested before loading, so that no file is read for an image that could not be painted.
    if (box == nullptr) {
        dbTracef("TEAM COLOURS -- '%s': the math box is not initialised", texturePath);
        return nullptr;
    }
    std::unique_ptr<Pattern> pattern = LoadPatternFile(PatternPathForTexture(texturePath, "default").c_str());
    if (!pattern) return nullptr;
    return PaintPattern(*pattern, texturePath, customization, badge, banner);
}

// A bad rectangle or a mask of the wrong size gives null, even when no badge or banner was passed.
// An insignia that does not match its rectangle is only left out, with a warning, and the image is
// still returned.
std::unique_ptr<Image> PaintPattern(const Pattern& pattern, const char* texturePath,
                                    const UnitCustomization& customization, const Badge* badge, const Banner* banner)
{
    MathBox* box = MathBox::s_pMathBox;
    if (box == nullptr || texturePath == nullptr) return nullptr;

    if (pattern.hasBadgeRect && !RectInside(pattern.badgeRect, pattern.width, pattern.height)) {
        dbWarningf(DB_CODE("ART"),
                   "TEAM COLOURS -- '%s': Invalid badge coordinates, they must be completely inside the image!",
                   texturePath);
        return nullptr;
    }
    if (pattern.hasBannerRect && !RectInside(pattern.bannerRect, pattern.width, pattern.height)) {
        dbWarningf(DB_CODE("ART"),
                   "TEAM COLOURS -- '%s': Invalid banner coordinates, they must be completely inside the image!",
                   texturePath);
        return nullptr;
    }
    if (!PatternFits(pattern, texturePath)) return nullptr;

    std::unique_ptr<Image> image = Image::CreateOfType(IMAGETYPE_RGBA32);
    image->SetName(texturePath);
    image->Create(pattern.width, pattern.height, true);

    uint8_t* pixels = image->GetPixelData();
    const size_t count = image->GetPixelDataSize() / 4;
    // Opaque black is the ground the colours are blended onto when the pattern has no base image.
    for (size_t i = 0; i < count; ++i) {
        pixels[i * 4 + 0] = 0;
        pixels[i * 4 + 1] = 0;
        pixels[i * 4 + 2] = 0;
        pixels[i * 4 + 3] = 0xFF;
    }
    if (pattern.baseImage) box->CopyPixels(pixels, count, pattern.baseImage->GetPixelData());
    // Layers 0 to 4 are the masks of the colours with the same ColourIndex, blended in that order,
    // so a later colour goes over an earlier one where their masks overlap.
    for (uint32_t i = 0; i < ColourCount; ++i) {
        if (pattern.hasLayer[i])
            box->BlendColourMasked(pixels, count, customization.GetColour(i), pattern.layers[i].data());
    }
    if (badge && badge->GetImage() && pattern.hasBadgeRect)
        PlaceInsignia(*image, *badge, pattern.badgeRect, texturePath);
    if (banner && banner->GetImage() && pattern.hasBannerRect)
        PlaceInsignia(*image, *banner, pattern.bannerRect, texturePath);
    // The base image is laid on a second time, through its own mask. This has to come last,
    // because it must also cover the colours and insignia painted above.
    if (pattern.baseImage && pattern.hasLayer[kBaseMaskLayer]) {
        box->BlendPixelsMasked(pixels, count, pattern.baseImage->GetPixelData(), pattern.layers[kBaseMaskLayer].data());
    }
    return image;
}

} // namespace TeamColour
