#include "math/ColourPack.h"

#include "math/Vector4f.h"

namespace {

uint32_t PackChannel(float value)
{
    const float scaled = value * 255.99f;
    // NaN fails both tests and must not reach the conversion.
    if (!(scaled > 0.0f)) return 0;
    if (!(scaled < 255.0f)) return 255;
    return static_cast<uint32_t>(scaled);
}

} // namespace

uint32_t& PackColourARGB(uint32_t& out, float red, float green, float blue, float alpha)
{
    out = (PackChannel(alpha) << 24) | (PackChannel(red) << 16) | (PackChannel(green) << 8) | PackChannel(blue);
    return out;
}

uint32_t& PackColourARGB(uint32_t& out, const Math::Vector4f& rgba)
{
    return PackColourARGB(out, rgba.x, rgba.y, rgba.z, rgba.w);
}

uint32_t& LerpColour(uint32_t& out, uint32_t from, uint32_t to, float t)
{
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const auto a = static_cast<float>((from >> shift) & 0xFFu);
        const auto b = static_cast<float>((to >> shift) & 0xFFu);
        // The cast truncates toward zero; a channel stays within a byte.
        const auto channel = static_cast<int32_t>(a + (b - a) * t);
        result |= (static_cast<uint32_t>(channel) & 0xFFu) << shift;
    }
    out = result;
    return out;
}
