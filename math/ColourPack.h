#pragma once
// Packs a colour of four 0..1 channels into the 32-bit form the device
// layer's vertices and the font database take.
#include <cstdint>

namespace Math {
struct Vector4f;
}

// Packs four channels of 0..1 into 0xAARRGGBB (in memory: blue, green, red,
// alpha). Each channel is multiplied by 255.99, clamped to 0..255 and
// truncated toward zero, so 1.0 gives 255 and 0.5 gives 127; a channel that
// is not a number gives 0. Returns out.
uint32_t& PackColourARGB(uint32_t& out, float red, float green, float blue, float alpha);
// The same with the channels of rgba (x red, y green, z blue, w alpha).
uint32_t& PackColourARGB(uint32_t& out, const Math::Vector4f& rgba);
// Blends two packed colours channel by channel: from + (to - from) * t for
// each of the four bytes, truncated toward zero. Returns out.
uint32_t& LerpColour(uint32_t& out, uint32_t from, uint32_t to, float t);
