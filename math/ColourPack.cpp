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
