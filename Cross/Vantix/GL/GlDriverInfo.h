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
// Device control of this driver: data null switches the device's record of
// the context's state off (every state call is made), anything else on;
// either way the counts start again from zero. Returns 1 (0 without a
// device).
constexpr int32_t kGlControlStateCache = 0x474C0002;
// Device control of this driver: returns a pointer to the device's
// GlStateCounts, valid while the device is open.
constexpr int32_t kGlControlStateCounts = 0x474C0003;
// Device control of this driver: returns how many shader-graph programs the
// device's context holds (each costs the OpenGL library memory of its own).
constexpr int32_t kGlControlProgramCount = 0x474C0004;

// The state calls the device was asked for since the counts started: made
// to OpenGL, or left out as they would have set what the context holds.
struct GlStateCounts {
    uint64_t issued = 0;
    uint64_t skipped = 0;
};

} // namespace vx
