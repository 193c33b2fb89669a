#pragma once
// What the program and the tests know of the OpenGL driver library: its
// file in the drivers folder and the name of the device it lists.
#include <cstdint>

namespace vx {

constexpr const char* kGlDriverFile = "vxgl.so";
constexpr const char* kGlDeviceName = "OpenGL";
// Device control of this driver: returns the swap interval the device
// presents with into a window (0 without vsync, 1 with), -1 off screen.
constexpr int32_t kGlControlSwapInterval = 0x474C0001;

} // namespace vx
