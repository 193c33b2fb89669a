#pragma once
// What each texture format (vx::TextureFormat) is, written once for the
// device layer, every driver and the render resources:
//
//   format      bits per pixel   storage
//   "rgb"       32               a 32-bit ARGB texel (alpha unused)
//   "rgba"      32               a 32-bit ARGB texel
//   "rgbamask"  32               a 32-bit ARGB texel (1-bit alpha in use)
//   "luminance"  8               one byte of grey
//   "palette"    8               one byte, an index into 256 entries
//   "dxt1"       4               4x4 blocks of 8 bytes
//   "dxt3"       8               4x4 blocks of 16 bytes
//   "dxt5"       8               4x4 blocks of 16 bytes
//
// These are facts of the formats, not of a device: which formats a device
// takes is the device's own choice (the null device refuses "luminance" and
// "palette", so that callers fall back to "rgb"). Header-only, so that a
// driver library uses it without linking the layer.
#include "Cross/Vantix/Common/vxRecords.h"

#include <cstdint>

namespace vx {

// 0 for a value that is no format (TF_NONE among them).
constexpr int32_t TextureFormatBitsPerPixel(int32_t format)
{
    switch (format) {
    case TF_RGB:
    case TF_RGBA:
    case TF_RGBAMASK: return 32;
    case TF_LUMINANCE:
    case TF_PALETTE: return 8;
    case TF_DXT1: return 4;
    case TF_DXT3:
    case TF_DXT5: return 8;
    default: return 0;
    }
}

// The formats stored as 32-bit ARGB texels.
constexpr bool Is32BitTextureFormat(int32_t format)
{
    return format == TF_RGB || format == TF_RGBA || format == TF_RGBAMASK;
}

// The block-compressed formats ("dxt1" to "dxt5"), stored in 4x4 blocks.
constexpr bool IsBlockTextureFormat(int32_t format)
{
    return format >= TF_DXT1 && format <= TF_DXT5;
}

// Bytes of one 4x4 block: 8 for "dxt1", 16 for "dxt3" and "dxt5"; 0 for
// the formats that are not block-compressed.
constexpr int32_t TextureBlockBytes(int32_t format)
{
    if (!IsBlockTextureFormat(format)) return 0;
    return format == TF_DXT1 ? 8 : 16;
}

// The pixel-format record of the 32-bit formats: ARGB, 8 bits a channel.
constexpr PixelFormat Argb32PixelFormat()
{
    PixelFormat pf;
    pf.bitsPerPixel = 32;
    pf.redMask = 0x00FF0000u;
    pf.greenMask = 0x0000FF00u;
    pf.blueMask = 0x000000FFu;
    pf.alphaMask = 0xFF000000u;
    pf.redShift = 16;
    pf.greenShift = 8;
    pf.blueShift = 0;
    pf.alphaShift = 24;
    return pf;
}

} // namespace vx
