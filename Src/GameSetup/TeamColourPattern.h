#pragma once
// Team colour patterns (".gtp") and the painting of a unit texture from a
// pattern and a player's choice.
//
// A pattern belongs to a texture: Art/Units/tank.tga has the pattern
// DATA:Art/Units/tank_default.gtp. Its chunks (the game reads them; the
// sample data's tools write the INFO, IMAG, PTLD, PTBD and PTBN forms):
//
//   TPAT folder v3, named after the pattern; children in any order:
//     INFO data v1   uint32 width, uint32 height
//     PTLD data v1   uint32 layer (0-5), uint32 byte count n, n mask bytes
//     PTLR folder v1 a layer as a picture: PTIN data v1/v2 (uint32 layer;
//                    v1 adds one uint32, ignored), then an IMAG chunk whose
//                    alpha bytes are the mask (layer 5's picture, made
//                    opaque, is also the base picture)
//     IMAG folder    the base picture
//     PTBD data v1   badge rectangle: 4 floats left, top, width, height
//     PTBN data v1   banner rectangle, the same
//   Layers 0-4 mask the colours Primary, Secondary, Trim, Weapons, Eyes;
//   layer 5 brings the base picture back over the paint. Unknown chunks
//   and layers outside 0-5 are passed over.
//
// Every mask must hold width x height bytes and the base picture must be
// width x height pixels: a pattern that breaks this is refused when it is
// painted (no image, with a warning), so the painting never reads past a
// buffer. Sizes above kMaxPatternSide per side are broken data.
#include "Engine/File/ByteStream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Chunky;
class Image;

namespace TeamColour {

class Badge;
class Banner;
class UnitCustomization;

inline constexpr uint32_t kPatternLayerCount = 6;
inline constexpr uint32_t kBaseMaskLayer = 5;
inline constexpr uint32_t kMaxPatternSide = 4096;

class Pattern {
public:
    static constexpr size_t kNameSize = 32;

    Pattern();
    virtual ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    char name[kNameSize] = "default";
    uint32_t width = 0;
    uint32_t height = 0;
    // Present layers hold their mask bytes (one per pixel).
    std::array<bool, kPatternLayerCount> hasLayer{};
    std::array<std::vector<uint8_t>, kPatternLayerCount> layers;
    std::unique_ptr<Image> baseImage;
    bool hasBadgeRect = false;
    float badgeRect[4] = {}; // left, top, width, height in pixels
    bool hasBannerRect = false;
    float bannerRect[4] = {};
};

// The pattern file of a texture ("DATA:" added when it has no alias).
std::string PatternPathForTexture(const char* texturePath, const char* patternName = "default");
bool PatternExists(const char* texturePath, const char* patternName = "default");
// PatternExists for a texture whose material asks to be team coloured: a
// missing pattern is a fault of the data, warned of with the file looked for
// (the texture then shows as exported).
bool TeamColourPatternExists(const char* texturePath, const char* modelName);
// A path with an alias keeps alias and folder and gets ".gtp"; one without
// is put into "DATA".
ByteStreamProxy OpenPatternStream(const char* path, int mode);
// Null when the file does not open or is broken ("TEAM COLOUR -- '%s': %s").
std::unique_ptr<Pattern> LoadPatternFile(const char* path);
// Throws the file library's exceptions on broken data.
std::unique_ptr<Pattern> ReadPattern(Chunky& chunky);
// Writes the TPAT folder: INFO, the base picture (when there is one), a
// PTLD chunk per present layer and the rectangles that are set.
void WritePattern(Chunky& chunky, const Pattern& pattern);
// Writes the pattern file at the path (as OpenPatternStream names it);
// false when it cannot be written.
bool SavePatternFile(const char* path, const Pattern& pattern);

// Paints the texture's pattern with the customization, badge and banner
// (either may be null). Null, and the caller keeps the plain texture, when
// there is no usable pattern or a rectangle is not inside the image.
std::unique_ptr<Image> ComposeTeamColourImage(const char* texturePath, const UnitCustomization& customization,
                                              const Badge* badge, const Banner* banner);
// The painting itself, of a pattern already read (texturePath names the
// picture in warnings). Null for a pattern that breaks the rules above.
std::unique_ptr<Image> PaintPattern(const Pattern& pattern, const char* texturePath,
                                    const UnitCustomization& customization, const Badge* badge, const Banner* banner);
// Copies the insignia into the image at the rectangle when their sizes
// match; otherwise a warning and nothing is placed. True when placed.
bool PlaceInsignia(Image& image, const Badge& insignia, const float rect[4], const char* texturePath);

} // namespace TeamColour
