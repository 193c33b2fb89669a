/*
 * Turns one picture into another: a copy in a different pixel type, or a version half as wide and
 * half as high. ConvertImage sends each target type to its own branch or helper, and RGB888
 * pictures bound for a palette go through a 32-bit image first. Both CreateMipMap overloads share
 * the footprint rules of MipSpanOf and HalvedSide, so they agree on odd sides and sides of 1. For
 * 32-bit pictures they also share HalveRGBA32, which can write over its own source because it
 * works strictly from the first pixel to the last. The code keeps no state between calls.
 */
#include "Cross/RenderAnim/ImageConvert.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/MedianCutQuantizer.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <cstring>

namespace {

void ReportConvertFailure(const char* message)
{
    dbWarningf(DB_CODE("ART"), "TEXTURES -- %s", message);
}

// A palette image, or null when the image is not one.
const Image_Palette* AsPalette(const Image& image)
{
    // The type is tested before the dynamic_cast, so an image that reports PAL8 but is of another
    // class also gives null. Callers have to handle that null even inside a PAL8 case.
    return image.GetType() == IMAGETYPE_PAL8 ? dynamic_cast<const Image_Palette*>(&image) : nullptr;
}

size_t PixelCount(const Image& image)
{
    // The width is widened before the multiplication, so the product is formed in size_t and not
    // in 32 bits.
    return size_t(image.GetWidth()) * image.GetHeight();
}

// Only block types carry more than one level across; a pixel image is copied as level 0 alone,
// whatever its level count. The result has the source's type, so callers may cast it as they would
// the source.
std::unique_ptr<Image> CopyOfSameType(const Image& source)
{
    std::unique_ptr<Image> copy = Image::CreateOfType(source.GetType());
    const uint32_t levels = IsBlockImageType(source.GetType()) ? source.GetMipCount() : 1u;
    copy->SetMipCount(levels);
    copy->Create(source.GetWidth(), source.GetHeight(), true);
    for (uint32_t i = 0; i < levels; ++i) {
        // The smaller of the two sizes bounds the copy, so it neither reads past the source level
        // nor writes past the new one. A level of 0 bytes is skipped without asking for its data.
        const uint32_t bytes = std::min(copy->GetLevelSize(i), source.GetLevelSize(i));
        if (bytes != 0) std::memcpy(copy->GetLevelData(i), source.GetLevelData(i), bytes);
    }
    return copy;
}

// Each handled case fills the new image and returns it from inside the switch. Reaching the end of
// the switch therefore means failure, and the unfilled image is freed on the way out. A 32-bit
// source is not handled here: ConvertImage has already served it as a plain copy.
std::unique_ptr<Image> ToRGBA32(const Image& source)
{
    auto out = std::make_unique<ImageRGBA32>();
    out->Create(source.GetWidth(), source.GetHeight(), true);
    MathPrim::Colour* dst = out->GetPixels();
    const size_t count = PixelCount(source);
    switch (source.GetType()) {
    case IMAGETYPE_PAL8: {
        const Image_Palette* palette = AsPalette(source);
        // Leaves the switch, so this failure gets the same warning as an unhandled type.
        if (palette == nullptr) break;
        for (size_t i = 0; i < count; ++i) dst[i] = palette->GetPalette()[palette->GetPixels()[i]];
        return out;
    }
    case IMAGETYPE_L8: {
        const uint8_t* src = static_cast<const ImageL8&>(source).GetPixels();
        for (size_t i = 0; i < count; ++i) {
            // Grey is spread over all three colours: a byte of 128 becomes B = G = R = 128 with
            // alpha 255.
            dst[i].b = dst[i].g = dst[i].r = src[i];
            dst[i].a = 0xFF;
        }
        return out;
    }
    case IMAGETYPE_RGB888: {
        const Colour_RGB888* src = static_cast<const ImageRGB888&>(source).GetPixels();
        for (size_t i = 0; i < count; ++i) {
            dst[i].r = src[i].r;
            dst[i].g = src[i].g;
            dst[i].b = src[i].b;
            dst[i].a = 0xFF;
        }
        return out;
    }
    case IMAGETYPE_RGB565:
    case IMAGETYPE_RGBA5551:
    case IMAGETYPE_RGBA4444: ReportConvertFailure("TBD"); return nullptr;
    default: break;
    }
    ReportConvertFailure("Conversion not handled");
    return nullptr;
}

// Unlike ToRGBA32, this refuses a source type without a warning; null is the only sign.
std::unique_ptr<Image> ToPAL8(const Image& source)
{
    auto out = std::make_unique<Image_Palette>();
    switch (source.GetType()) {
    case IMAGETYPE_RGBA32: QuantizeToPalette(static_cast<const ImageRGBA32&>(source), *out, 256); return out;
    case IMAGETYPE_RGB888: {
        // Through a 32-bit image, freed once quantised.
        const std::unique_ptr<Image> wide = ToRGBA32(source);
        // The cast relies on ToRGBA32 building an ImageRGBA32, and no null check is needed because
        // its RGB888 case has no failing path.
        QuantizeToPalette(static_cast<const ImageRGBA32&>(*wide), *out, 256);
        return out;
    }
    case IMAGETYPE_PAL8: {
        const Image_Palette* palette = AsPalette(source);
        if (palette == nullptr) return nullptr;
        out->Create(source.GetWidth(), source.GetHeight(), true);
        out->CopyRect(source, 0, 0, 0, 0, 0, 0);
        // The palette has to travel with the indices, since an index has a meaning only through
        // the table it points into.
        std::memcpy(out->GetPalette(), palette->GetPalette(),
                    sizeof(MathPrim::Colour) * Image_Palette::kPaletteEntries);
        return out;
    }
    default: return nullptr;
    }
}

} // namespace

std::unique_ptr<Image> ConvertImage(int32_t targetType, const Image& source)
{
    const int32_t sourceType = source.GetType();
    // PAL8 is kept out of the plain copy because CopyOfSameType moves level data only and would
    // leave the palette behind; ToPAL8 copies both. The IsImageType test stops a value that is no
    // image type from passing just because both sides are equal.
    if (targetType == sourceType && targetType != IMAGETYPE_PAL8 && IsImageType(targetType)) {
        return CopyOfSameType(source);
    }
    switch (targetType) {
    case IMAGETYPE_RGBA32: return ToRGBA32(source);
    case IMAGETYPE_L8: {
        // Returns directly, so no warning is given, whereas the break in the RGBA4444 and RGB888
        // cases leads to the warning at the end.
        if (sourceType != IMAGETYPE_PAL8) return nullptr;
        auto out = std::make_unique<ImageL8>();
        out->Create(source.GetWidth(), source.GetHeight(), true);
        // One index byte becomes one luminance byte, so the pixel count is also the byte count.
        // The palette's colours play no part.
        if (PixelCount(source) != 0) std::memcpy(out->GetPixels(), source.GetPixelData(), PixelCount(source));
        return out;
    }
    case IMAGETYPE_PAL8: return ToPAL8(source);
    case IMAGETYPE_RGBA4444: {
        if (sourceType != IMAGETYPE_RGBA32) break;
        auto out = std::make_unique<ImageRGBA4444>();
        out->Create(source.GetWidth(), source.GetHeight(), true);
        const MathPrim::Colour* src = static_cast<const ImageRGBA32&>(source).GetPixels();
        Colour_RGBA16<4, 4, 4, 4>* dst = out->GetPixels();
        for (size_t i = 0, n = PixelCount(source); i < n; ++i) {
            // Alpha lands in the top four bits and blue in the lowest. For example A = 255, R =
            // 128, G = 64, B = 31 gives 0xF841; the low four bits of each channel are dropped, not
            // rounded.
            dst[i].value =
                uint16_t(((src[i].a >> 4) << 12) | ((src[i].r >> 4) << 8) | ((src[i].g >> 4) << 4) | (src[i].b >> 4));
        }
        return out;
    }
    case IMAGETYPE_RGB888: {
        if (sourceType != IMAGETYPE_RGBA32) break;
        auto out = std::make_unique<ImageRGB888>();
        out->Create(source.GetWidth(), source.GetHeight(), true);
        const MathPrim::Colour* src = static_cast<const ImageRGBA32&>(source).GetPixels();
        Colour_RGB888* dst = out->GetPixels();
        for (size_t i = 0, n = PixelCount(source); i < n; ++i) dst[i] = Colour_RGB888{src[i].r, src[i].g, src[i].b};
        return out;
    }
    default: break;
    }
    ReportConvertFailure("Conversion not handled");
    return nullptr;
}

// ---- mip maps ----

namespace {

// The source columns (or rows) that output column x of a halved side takes
// in: 2x and 2x + 1, held inside the side, and for an odd side of 3 or more
// the last one as well at the last output column.
struct MipSpan {
    uint32_t first;
    uint32_t count;
};

// Expects x < halved, with halved taken from HalvedSide(side). A side of 5 halves to 2: column 0
// takes source columns 0 and 1, and column 1 takes 2, 3 and 4, so the odd last column is not lost.
// A side of 3 gives one column that covers all three.
MipSpan MipSpanOf(uint32_t x, uint32_t side, uint32_t halved)
{
    if (side == 1) return {0, 1};
    const bool takesLast = (side & 1u) != 0 && x + 1 == halved;
    return {2 * x, takesLast ? 3u : 2u};
}

// Also answers 1 for a side of 0, so callers must turn away empty images before they use it.
uint32_t HalvedSide(uint32_t side)
{
    return std::max(1u, side / 2);
}

// Sums of the four channels over the footprint of output pixel (x, y).
struct ChannelSums {
    // A footprint has at most 3 x 3 pixels, so a channel's sum stays at or below 9 x 255 = 2295.
    uint32_t b = 0, g = 0, r = 0, a = 0, count = 0;

    // Needs at least one summed pixel, because count is a divisor. SumFootprint ensures that, as
    // every span holds one or more columns and rows.
    MathPrim::Colour Average() const
    {
        MathPrim::Colour c;
        if (count == 4) { // the even case: sum >> 2
            c.b = uint8_t(b >> 2);
            c.g = uint8_t(g >> 2);
            c.r = uint8_t(r >> 2);
            c.a = uint8_t(a >> 2);
        } else {
            c.b = uint8_t(b / count);
            c.g = uint8_t(g / count);
            c.r = uint8_t(r / count);
            c.a = uint8_t(a / count);
        }
        return c;
    }
};

// Handles every footprint shape, from 1 x 1 to 3 x 3. colourAt turns a row-major pixel index into
// a colour, which lets the same loop read 32-bit pixels directly or look palette indices up first.
template <class ColourAt>
ChannelSums SumFootprint(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t halvedW, uint32_t halvedH,
                         ColourAt colourAt)
{
    const MipSpan cols = MipSpanOf(x, width, halvedW);
    const MipSpan rows = MipSpanOf(y, height, halvedH);
    ChannelSums sums;
    for (uint32_t row = rows.first; row < rows.first + rows.count; ++row) {
        for (uint32_t col = cols.first; col < cols.first + cols.count; ++col) {
            const MathPrim::Colour c = colourAt(size_t(row) * width + col);
            sums.b += c.b;
            sums.g += c.g;
            sums.r += c.r;
            sums.a += c.a;
            ++sums.count;
        }
    }
    return sums;
}

// Output pixels 0..count-1 of one output row from the 2x2 footprints of
// two source rows; `out` may be the start of `top` (the first row halved
// in place).
void HalvePairRows(const MathPrim::Colour* top, const MathPrim::Colour* bottom, MathPrim::Colour* out, size_t count)
{
    for (size_t x = 0; x < count; ++x) {
        // All four pixels are copied out before anything is stored. In place this matters at x =
        // 0, where out[0] and top[0] are the same pixel; from then on out[x] lies before top[2x].
        // The sums are formed as int, so four values of 255 do not overflow.
        const MathPrim::Colour p = top[2 * x], q = top[2 * x + 1], r = bottom[2 * x], t = bottom[2 * x + 1];
        out[x].b = uint8_t((p.b + q.b + r.b + t.b) >> 2);
        out[x].g = uint8_t((p.g + q.g + r.g + t.g) >> 2);
        out[x].r = uint8_t((p.r + q.r + r.r + t.r) >> 2);
        out[x].a = uint8_t((p.a + q.a + r.a + t.a) >> 2);
    }
}

// The same for an output row that overlaps neither source row (every row
// after the first, also in place), which lets the compiler vectorise it.
void HalvePairRowsApart(const MathPrim::Colour* __restrict top, const MathPrim::Colour* __restrict bottom,
                        MathPrim::Colour* __restrict out, size_t count)
{
    for (size_t x = 0; x < count; ++x) {
        const MathPrim::Colour p = top[2 * x], q = top[2 * x + 1], r = bottom[2 * x], t = bottom[2 * x + 1];
        out[x].b = uint8_t((p.b + q.b + r.b + t.b) >> 2);
        out[x].g = uint8_t((p.g + q.g + r.g + t.g) >> 2);
        out[x].r = uint8_t((p.r + q.r + r.r + t.r) >> 2);
        out[x].a = uint8_t((p.a + q.a + r.a + t.a) >> 2);
    }
}

// Halves `src` (width x height) into `dst`, which may be the same storage:
// every output pixel lies before the first source pixel that a later
// output pixel still reads.
void HalveRGBA32(const MathPrim::Colour* src, MathPrim::Colour* dst, uint32_t width, uint32_t height)
{
    const uint32_t halvedW = HalvedSide(width);
    const uint32_t halvedH = HalvedSide(height);
    // Output columns whose footprint is a plain pair of source columns.
    const uint32_t pairColumns = width < 2 ? 0 : (width & 1u) ? halvedW - 1 : halvedW;
    // With a width of 7 the output is 3 wide and pairColumns is 2: columns 0 and 1 are plain
    // pairs, and column 2, which takes source columns 4 to 6, is left to the general loop below.
    // With a width of 1 there are no pairs at all.
    for (uint32_t y = 0; y < halvedH; ++y) {
        MathPrim::Colour* out = dst + size_t(y) * halvedW;
        uint32_t x = 0;
        // False for a height of 1 and for the last output row of an odd height. Such a row starts
        // at x = 0 in the general loop and goes through SumFootprint entirely.
        if (MipSpanOf(y, height, halvedH).count == 2) {
            // The usual 2x2 footprint, summed directly.
            const MathPrim::Colour* top = src + size_t(2 * y) * width;
            const MathPrim::Colour* bottom = top + width;
            // Only output row 0 can share memory with the rows it reads. Row y ends at (y + 1) *
            // halvedW, which for y >= 1 is not beyond 2 * y * width, where its source begins: at
            // width 8, row 1 fills pixels 4 to 7 and reads from 16 on. The __restrict version
            // would be undefined behaviour for row 0 in place.
            if (y == 0) {
                HalvePairRows(top, bottom, out, pairColumns);
            } else {
                HalvePairRowsApart(top, bottom, out, pairColumns);
            }
            x = pairColumns;
        }
        for (; x < halvedW; ++x) {
            const ChannelSums sums =
                SumFootprint(x, y, width, height, halvedW, halvedH, [src](size_t i) { return src[i]; });
            // Stored only after the whole footprint has been summed, which keeps the in-place case
            // correct here too.
            out[x] = sums.Average();
        }
    }
}

// Alpha counts as much as each colour. The largest distance is 4 x 255 x 255 = 260100, so the
// first entry always replaces the starting value.
uint8_t NearestPaletteEntry(const MathPrim::Colour* palette, const MathPrim::Colour& c)
{
    uint32_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < Image_Palette::kPaletteEntries; ++i) {
        const int db = int(palette[i].b) - c.b;
        const int dg = int(palette[i].g) - c.g;
        const int dr = int(palette[i].r) - c.r;
        const int da = int(palette[i].a) - c.a;
        const uint32_t distance = uint32_t(db * db + dg * dg + dr * dr + da * da);
        // The strict comparison keeps the lowest index when several entries are equally near.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return uint8_t(best);
}

} // namespace

bool CreateMipMap(Image& image)
{
    if (image.GetType() != IMAGETYPE_RGBA32) {
        ReportConvertFailure("CreateMipMap only handles IMAGETYPE_RGBA32");
        return false;
    }
    const uint32_t width = image.GetWidth();
    const uint32_t height = image.GetHeight();
    if (width == 0 || height == 0) return false;
    auto& map = static_cast<ImageRGBA32&>(image);
    // Source and destination are the same pixels, so the full-size picture is gone after this
    // call.
    HalveRGBA32(map.GetPixels(), map.GetPixels(), width, height);
    const uint32_t halvedW = HalvedSide(width);
    const uint32_t halvedH = HalvedSide(height);
    // Level 0 keeps its data pointer and only gets the new size: a 5 x 4 image becomes 2 x 2 with
    // 16 bytes. Without this the image would still claim the old size over halved pixels.
    image.SetLevel(halvedW, halvedH, halvedW * halvedH * 4u, image.GetLevelData(0), 0);
    return true;
}

std::unique_ptr<Image> CreateMipMap(const Image& source)
{
    const uint32_t width = source.GetWidth();
    const uint32_t height = source.GetHeight();
    if (width == 0 || height == 0) return nullptr;
    const uint32_t halvedW = HalvedSide(width);
    const uint32_t halvedH = HalvedSide(height);
    if (source.GetType() == IMAGETYPE_RGBA32) {
        auto out = std::make_unique<ImageRGBA32>();
        out->Create(halvedW, halvedH, true);
        HalveRGBA32(static_cast<const ImageRGBA32&>(source).GetPixels(), out->GetPixels(), width, height);
        return out;
    }
    // Gives null for every type that is neither 32-bit nor palette, and here no warning is
    // written.
    const Image_Palette* palette = AsPalette(source);
    if (palette == nullptr) return nullptr;
    auto out = std::make_unique<Image_Palette>();
    out->Create(halvedW, halvedH, true);
    const MathPrim::Colour* entries = palette->GetPalette();
    std::memcpy(out->GetPalette(), entries, sizeof(MathPrim::Colour) * Image_Palette::kPaletteEntries);
    const uint8_t* indices = palette->GetPixels();
    for (uint32_t y = 0; y < halvedH; ++y) {
        for (uint32_t x = 0; x < halvedW; ++x) {
            // Colours are averaged, not indices, because neighbouring indices need not be similar
            // colours. Two black and two white opaque pixels average to 127 grey, which is then
            // matched to an entry.
            const ChannelSums sums = SumFootprint(x, y, width, height, halvedW, halvedH,
                                                  [entries, indices](size_t i) { return entries[indices[i]]; });
            // The search uses the source's table, and the index holds for the new image because
            // its palette is an exact copy.
            out->GetPixels()[size_t(y) * halvedW + x] = NearestPaletteEntry(entries, sums.Average());
        }
    }
    return out;
}
