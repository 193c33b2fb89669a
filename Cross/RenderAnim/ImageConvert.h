#pragma once
// Image processing over level 0 of an image: conversion into another pixel
// type, halving into the next mip level, and filtered rescaling. Texture
// creation converts and builds mips with these, the file writers convert
// before they write, and the terrain rescales its pictures.
//
// A request these cannot carry out (a conversion not in the table below, a
// mip map of a type other than 32-bit or palette, a rescale of anything but
// 32-bit images) yields no image (or false) and, where a message is given
// below, a warning line "TEXTURES -- <message>". Such requests come from
// file contents as often as from code, so none of them stops the program.
//
// Conversions (target <- source), besides a plain copy between equal types
// other than IMAGETYPE_PAL8 (level 0; block types copy every level):
//   RGBA32   <- PAL8 (palette entry), L8 (B = G = R = L, A = 255),
//               RGB888 (A = 255); RGB565, RGBA5551, RGBA4444: "TBD";
//               others "Conversion not handled"
//   L8       <- PAL8 (the index bytes as they are); others nothing
//   PAL8     <- RGBA32, RGB888 (QuantizeToPalette, 256 colours), PAL8 (the
//               indices and the palette); others nothing
//   RGBA4444 <- RGBA32 (the top 4 bits of each channel, 0xARGB); others
//               "Conversion not handled"
//   RGB888   <- RGBA32 (alpha dropped); others "Conversion not handled"
//   any other target: "Conversion not handled"
//
// Main thread only, like all image code.
#include <cstdint>
#include <memory>

class Image;

// A new image of targetType holding the source's picture, or null. The
// source is not changed; the caller owns the result.
[[nodiscard]] std::unique_ptr<Image> ConvertImage(int32_t targetType, const Image& source);

// Halves an IMAGETYPE_RGBA32 image in place, on its own storage: output
// pixel (x, y) is the channel-wise average of source pixels (2x, 2y),
// (2x + 1, 2y), (2x, 2y + 1) and (2x + 1, 2y + 1), the remainder dropped
// (sum >> 2). An odd side gives max(1, side / 2): a side of 1 stays 1 and
// averages its two neighbours along the other side, and the last output
// column (or row) of an odd side of 3 or more also takes in the source's
// last column (row), dividing by the number of pixels summed. The storage
// and its capacity stay; the full size is not lowered. False, with
// "CreateMipMap only handles IMAGETYPE_RGBA32", for another type; false
// without a message for an image with no pixels.
bool CreateMipMap(Image& image);

// A half-size copy of an IMAGETYPE_RGBA32 image (averaged as above) or of
// an IMAGETYPE_PAL8 image: a palette image with the source's palette, each
// output index the entry nearest (smallest sum of squared B, G, R, A
// differences; the lowest index of equals) to the average of the colours
// of its source pixels. Null for other types or an image with no pixels.
[[nodiscard]] std::unique_ptr<Image> CreateMipMap(const Image& source);

// Fills `destination`, already created at the wanted size, with the source
// resampled by the quadratic bell filter (support 1.5) in double precision,
// separably: rows into a temporary image of the destination's width and
// the source's height, then columns. Widened for reductions (half-width
// 1.5 / scale, weights f((c - j) * scale) * scale); column and row indices
// outside the source are reflected (-j, 2 * size - j - 1) and then held to
// the edge; weights are used as computed (not normalised); each channel's
// sum is limited to 255 and truncated. Both images must be
// IMAGETYPE_RGBA32 (else "Rescale not handled" and false); a source with
// no pixels fills nothing and answers false.
bool Rescale(const Image& source, Image& destination);
