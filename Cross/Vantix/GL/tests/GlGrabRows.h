#pragma once
// The driver tests name pixels by row from the top of the picture; the
// frame grab holds its rows from the bottom.
#include "Cross/Vantix/Common/vxRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gl_test {

inline std::vector<uint8_t> RowsFromTheTop(const vx::FrameGrab& grab)
{
    const size_t row = size_t(grab.width) * 4;
    std::vector<uint8_t> pixels(row * size_t(grab.height));
    for (int32_t y = 0; y < grab.height; ++y)
        std::memcpy(&pixels[size_t(y) * row], grab.pixels + size_t(grab.height - 1 - y) * row, row);
    return pixels;
}

} // namespace gl_test
