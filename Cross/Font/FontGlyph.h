#pragma once
// One glyph of a typeface as the text layout reads it: where it lies on
// its typeface's texture pages, its metrics in pixels and where its bitmap
// sits relative to the pen and the line top. A typeface keeps one record
// per character for its whole life.
#include <cstdint>

struct FontGlyph {
    uint16_t character = 0;
    uint32_t page = 0;
    // Texture position of the bitmap's top-left corner (its first texel's
    // edge, not its centre), and the bitmap's size, as fractions of the
    // page.
    float uMin = 0.0f;
    float vMin = 0.0f;
    float uSize = 0.0f;
    float vSize = 0.0f;
    // Metrics in pixels.
    int32_t glyphWidth = 0;
    int32_t typefaceHeight = 0;
    int32_t bitmapWidth = 0;
    int32_t bitmapRows = 0;
    int32_t leftBearing = 0;
    int32_t topBearing = 0;
    int32_t advance = 0;
    int32_t verticalAdvance = 0;
    // The bitmap's top-left pixel relative to the pen and the line top, and
    // its size as drawn.
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t width = 0;
    int16_t height = 0;
};
