#pragma once
// Median-cut palette quantisation: how a true-colour image becomes a palette
// image (Image_Palette) of at most 256 colours.
//
// Pixels are 32-bit words of four 8-bit channels; channel k is byte k of the
// word in memory (0 blue, 1 green, 2 red, 3 alpha), and all four take part
// alike. The distinct colours are found by sorting the pixels as 4-byte
// strings; a box over the whole colour space is shrunk to the colours it
// holds, and boxes are split in two at the middle of a channel's range (the
// box and channel with the widest range, later ones winning ties) until
// there are as many boxes as colours allowed or no box has any spread left.
// Palette entry k is the centre of box k, per channel (min + max) / 2
// rounded down; a pixel's index is the first box that holds its colour.
//
// Costs about maxColours x distinct colours steps; the work arrays are
// allocated per call. Main thread only, like all image code.
#include <cstdint>

#include "Cross/RenderAnim/Image.h"

// The largest palette the quantiser builds; larger requests are held to it.
inline constexpr uint32_t kMaxQuantizeColours = 256;

// Sizes `palette` to the source's width and height (Create, exact), writes
// palette entries 0..n-1 (n boxes; later entries are left as they were) and
// one index per pixel. With no pixels it only sizes the palette image. A
// maxColours of 0 is taken as 1.
void QuantizeToPalette(const ImageRGBA32& source, Image_Palette& palette, uint32_t maxColours);
// The same for a 24-bit source, its pixels taken as opaque 32-bit colours.
void QuantizeToPalette(const ImageRGB888& source, Image_Palette& palette, uint32_t maxColours);
