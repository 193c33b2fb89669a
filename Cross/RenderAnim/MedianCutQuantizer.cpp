/*
 * Turns true-colour pixels into a palette and one index per pixel. Both entry points size the
 * target, pack each source pixel into a 32-bit key and hand the keys to one shared routine. That
 * routine splits boxes over the sorted distinct keys, writes the box centres as palette entries,
 * then maps each pixel through its key's position in the sorted list.
 */
#include "Cross/RenderAnim/MedianCutQuantizer.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// A colour as the 4-byte string it is in memory, byte 0 in the most
// significant place, so that numeric order is the strings' order.
uint32_t ColourKey(const MathPrim::Colour& c)
{
    return (uint32_t(c.b) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.r) << 8) | uint32_t(c.a);
}

uint8_t KeyChannel(uint32_t key, int channel)
{
    // Channel 0 is the top byte: for key 0x11223344, channel 1 shifts by 16 to 0x1122 and the cast
    // keeps 0x22.
    return uint8_t(key >> (24 - 8 * channel));
}

// Bounds are inclusive at both ends. The default box spans every key, so the first tightening
// takes in all the colours.
struct ColourBox {
    std::array<uint8_t, 4> lo{0, 0, 0, 0};
    std::array<uint8_t, 4> hi{255, 255, 255, 255};
    int32_t count = 0;

    bool Holds(uint32_t key) const
    {
        for (int k = 0; k < 4; ++k) {
            const uint8_t v = KeyChannel(key, k);
            if (v < lo[size_t(k)] || v > hi[size_t(k)]) return false;
        }
        return true;
    }
};

// Keeps the colours inside the box's ranges, counts them and shrinks the
// ranges to the smallest and largest values among them.
void Tighten(ColourBox& box, const std::vector<uint32_t>& colours)
{
    std::array<uint8_t, 4> lo{255, 255, 255, 255};
    std::array<uint8_t, 4> hi{0, 0, 0, 0};
    int32_t count = 0;
    for (uint32_t key : colours) {
        if (!box.Holds(key)) continue;
        ++count;
        for (size_t k = 0; k < 4; ++k) {
            const uint8_t v = KeyChannel(key, int(k));
            lo[k] = std::min(lo[k], v);
            hi[k] = std::max(hi[k], v);
        }
    }
    box.count = count;
    // With no colours, lo and hi would still be the inverted 255 and 0 they start from, so the box
    // keeps its old ranges.
    if (count > 0) {
        box.lo = lo;
        box.hi = hi;
    }
}

void Quantize(const std::vector<uint32_t>& pixels, Image_Palette& palette, uint32_t maxColours)
{
    maxColours = std::clamp(maxColours, 1u, kMaxQuantizeColours);

    std::vector<uint32_t> colours = pixels;
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());

    std::array<ColourBox, kMaxQuantizeColours> boxes{};
    Tighten(boxes[0], colours);
    uint32_t n = 1;
    while (n < maxColours) {
        uint32_t bestBox = 0;
        size_t bestChannel = 0;
        int bestExtent = 0;
        for (uint32_t b = 0; b < n; ++b) {
            for (size_t k = 0; k < 4; ++k) {
                const int extent = int(boxes[b].hi[k]) - int(boxes[b].lo[k]);
                // Starting from 0 with >= means some box is picked even when every extent is 0;
                // the equality test below then ends the loop.
                if (extent >= bestExtent) {
                    bestExtent = extent;
                    bestBox = b;
                    bestChannel = k;
                }
            }
        }
        const ColourBox chosen = boxes[bestBox];
        if (chosen.lo[bestChannel] == chosen.hi[bestChannel]) break; // no spread left anywhere
        // A tightened box has a colour at both ends of each channel, so neither half comes out
        // empty. A range of 10 to 13 gives middle 11 and the halves 10..11 and 12..13. As lo < hi
        // here, middle + 1 never passes hi and fits a byte.
        const int middle = chosen.lo[bestChannel] + (chosen.hi[bestChannel] - chosen.lo[bestChannel]) / 2;
        ColourBox lower = chosen;
        lower.hi[bestChannel] = uint8_t(middle);
        ColourBox upper = chosen;
        upper.lo[bestChannel] = uint8_t(middle + 1);
        Tighten(lower, colours);
        Tighten(upper, colours);
        boxes[bestBox] = lower;
        boxes[n] = upper;
        ++n;
    }

    MathPrim::Colour* entries = palette.GetPalette();
    for (uint32_t b = 0; b < n; ++b) {
        uint8_t centre[4];
        // The sum is computed as int, so 255 + 254 gives 509 and then 254 without wrapping.
        for (size_t k = 0; k < 4; ++k) centre[k] = uint8_t((boxes[b].lo[k] + boxes[b].hi[k]) / 2);
        entries[b].b = centre[0];
        entries[b].g = centre[1];
        entries[b].r = centre[2];
        entries[b].a = centre[3];
    }

    // Each distinct colour's box once, then each pixel by look-up.
    std::vector<uint8_t> boxOfColour(colours.size(), 0);
    // Splits leave the boxes disjoint and tightening drops no colour, so exactly one box holds
    // each colour. At most 256 boxes exist, so the number fits a byte.
    for (size_t i = 0; i < colours.size(); ++i) {
        for (uint32_t b = 0; b < n; ++b) {
            if (boxes[b].Holds(colours[i])) {
                boxOfColour[i] = uint8_t(b);
                break;
            }
        }
    }
    uint8_t* indices = palette.GetPixels();
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Always an exact hit, because the colours were taken from these same pixels.
        const auto at = std::lower_bound(colours.begin(), colours.end(), pixels[i]);
        indices[i] = boxOfColour[size_t(at - colours.begin())];
    }
}

} // namespace

void QuantizeToPalette(const ImageRGBA32& source, Image_Palette& palette, uint32_t maxColours)
{
    palette.Create(source.GetWidth(), source.GetHeight(), true);
    const size_t count = size_t(source.GetWidth()) * source.GetHeight();
    if (count == 0) return;
    std::vector<uint32_t> pixels(count);
    for (size_t i = 0; i < count; ++i) pixels[i] = ColourKey(source.GetPixels()[i]);
    Quantize(pixels, palette, maxColours);
}

void QuantizeToPalette(const ImageRGB888& source, Image_Palette& palette, uint32_t maxColours)
{
    palette.Create(source.GetWidth(), source.GetHeight(), true);
    const size_t count = size_t(source.GetWidth()) * source.GetHeight();
    if (count == 0) return;
    std::vector<uint32_t> pixels(count);
    for (size_t i = 0; i < count; ++i) {
        const Colour_RGB888& p = source.GetPixels()[i];
        MathPrim::Colour c;
        c.r = p.r;
        c.g = p.g;
        c.b = p.b;
        // A constant alpha has no extent, so boxes split on blue, green or red only, and every
        // entry written gets alpha 255.
        c.a = 0xFF;
        pixels[i] = ColourKey(c);
    }
    Quantize(pixels, palette, maxColours);
}
