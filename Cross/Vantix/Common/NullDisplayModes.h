#pragma once
// The display modes of the null device. It accepts any mode, so it offers
// the common window and screen sizes in 32-bit colour (surface flags 0x4
// and 0x8, which the display set-up prefers) and in 16-bit colour, so the
// application's mode choice finds the size it asks for. Header-only: the
// null driver library lists them without linking the device layer.
#include "Cross/Vantix/Common/vxRecords.h"

#include <vector>

namespace vx {

inline std::vector<DisplayMode> NullDisplayModes()
{
    static constexpr int32_t kSizes[][2] = {{640, 480},   {800, 600},  {1024, 768}, {1280, 720},
                                            {1280, 1024}, {1366, 768}, {1600, 900}, {1920, 1080}};
    std::vector<DisplayMode> modes;
    for (const auto& size : kSizes) {
        for (uint8_t depth : {uint8_t(16), uint8_t(32)}) {
            DisplayMode mode;
            mode.width = size[0];
            mode.height = size[1];
            mode.bitsPerPixel = depth;
            mode.surfaceFlags = depth == 32 ? 0xF : 0x3;
            modes.push_back(mode);
        }
    }
    return modes;
}

// Capability bits the null driver (and the null device, once open) reports:
// the display set-up picks a driver by bits 0x1, 0x2 and 0x200, and colour
// write masks (0x200) with the 32-bit modes' stencil buffer let a headless
// game run stencil shadow volumes like a screen would.
constexpr int32_t kNullDriverCapabilities = 0x1 | 0x2 | CAPS_COLOURWRITEMASK;

} // namespace vx
