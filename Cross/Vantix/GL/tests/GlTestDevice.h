#pragma once
// What the driver's tests share: the OpenGL device opened through the
// drivers folder as the game opens it, and the frame grab's pixels named by
// row from the top of the picture (the grab holds its rows from the
// bottom).
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Cross/Vantix/GL/GlDriverInfo.h"

#include <gtest/gtest.h>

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

// Ends any scene and destroys the device and the layer's state.
inline void CloseDevice()
{
    while (vxEndScene()) {}
    if (vxGetDevice()) vxDestroyDevice();
    vxResetState();
}

// Opens the OpenGL device afresh at width x height without vsync, both
// matrix stacks the identity. Skips the test only when no EGL display can
// be opened on the machine (the driver answers that it cannot run); a
// driver that is not listed otherwise fails it. Callers check
// HasFatalFailure() and IsSkipped() afterwards (SetUp needs not).
inline void OpenDevice(int32_t width, int32_t height)
{
    CloseDevice();
    int32_t status = 0;
    vxEnumerateDrivers(&status, VX_DRIVER_DIR);
    vx::DriverDesc desc;
    for (const vx::DriverDesc& d : vxGetDriverList())
        if (d.name == vx::kGlDeviceName) desc = d;
    if (desc.name.empty() && status == 1) GTEST_SKIP() << "no EGL display can be opened on this machine";
    ASSERT_EQ(desc.name, vx::kGlDeviceName) << "the OpenGL driver was not listed";
    ASSERT_TRUE(vxOpenDevice(&desc));
    vx::DisplayMode mode;
    mode.width = width;
    mode.height = height;
    mode.bitsPerPixel = 32;
    mode.modeFlags = vx::MODE_NOVSYNC;
    ASSERT_EQ(vxSetMode(&mode), 2);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    vxLoadMatrix(vx::MATRIX_PROJECTION, identity);
    vxLoadMatrix(vx::MATRIX_MODELVIEW, identity);
}

// The frame grab's pixels, rows from the top, into `pixels`; fails the
// test when there is no frame of width x height.
inline void GrabFrame(int32_t width, int32_t height, std::vector<uint8_t>& pixels)
{
    const auto* grab = reinterpret_cast<const vx::FrameGrab*>(vxControl(vx::CONTROL_GRAB_FRAME, nullptr));
    ASSERT_NE(grab, nullptr);
    ASSERT_EQ(grab->width, width);
    ASSERT_EQ(grab->height, height);
    pixels = RowsFromTheTop(*grab);
    vxControl(vx::CONTROL_RELEASE_GRAB, nullptr);
}

// Two triangles over the rectangle from (x0, y0) to (x1, y1) in clip
// space, y up, at depth z, with texture coordinates from the top left.
inline std::vector<vx::ImmediateVertex> Quad(float x0, float y0, float x1, float y1, uint32_t argb = 0xFFFFFFFF,
                                             float z = 0.5f)
{
    auto v = [argb, z](float x, float y, float u, float t) {
        vx::ImmediateVertex out;
        out.x = x;
        out.y = y;
        out.z = z;
        out.diffuse = argb;
        out.u = u;
        out.v = t;
        return out;
    };
    return {v(x0, y1, 0, 0), v(x1, y1, 1, 0), v(x0, y0, 0, 1), v(x1, y1, 1, 0), v(x1, y0, 1, 1), v(x0, y0, 0, 1)};
}

inline void Draw(vx::Shader* shader, const std::vector<vx::ImmediateVertex>& vertices)
{
    vxDrawPrimitives(shader, vx::PRIM_TRIANGLELIST, vertices.data(), static_cast<uint16_t>(vertices.size()));
}

// A triangle over the frame's top left half: red at the top left, green at
// the top right, blue at the bottom left, at depth 0.5.
inline void DrawCornerTriangle()
{
    std::vector<vx::ImmediateVertex> v(3);
    const float corners[3][2] = {{-1, 1}, {1, 1}, {-1, -1}};
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int i = 0; i < 3; ++i) {
        v[i].x = corners[i][0];
        v[i].y = corners[i][1];
        v[i].z = 0.5f;
        v[i].diffuse = colours[i];
    }
    vxDrawPrimitives(nullptr, vx::PRIM_TRIANGLELIST, v.data(), 3);
}

// Clears the whole frame (colour, depth 1, stencil 0), runs the drawing
// inside a scene, presents and grabs the frame into `pixels`.
template <class Draw>
void DrawFrame(uint32_t clearColour, int32_t width, int32_t height, Draw draw, std::vector<uint8_t>& pixels)
{
    ASSERT_TRUE(vxBeginScene());
    static constexpr float kWhole[4] = {0, 1, 0, 1};
    vxSetViewport(kWhole);
    vxSetClipRect(kWhole);
    vxClear(vx::CLEAR_COLOUR | vx::CLEAR_DEPTH | vx::CLEAR_STENCIL, clearColour, 1.0f, 0);
    draw();
    ASSERT_TRUE(vxEndScene());
    vxPresent();
    GrabFrame(width, height, pixels);
}

} // namespace gl_test
