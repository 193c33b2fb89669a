#pragma once
// What the program and the tests know of the OpenGL driver library: its
// file in the drivers folder and the name of the device it lists.
namespace vx {

constexpr const char* kGlDriverFile = "vxgl.so";
constexpr const char* kGlDeviceName = "OpenGL";

} // namespace vx
