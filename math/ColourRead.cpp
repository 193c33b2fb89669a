/*
 * Reads a colour's channels in turn through one helper that leaves its byte untouched on failure.
 */
#include "math/ColourRead.h"

#include "Engine/Script/LuaConfigHelpers.h"

namespace {

bool ReadChannel(const LuaConfig& table, const char* name, uint8_t& channel)
{
    uint32_t value = 0;
    if (!LCGetULong(table, name, value)) return false;
    // Clamped before the cast, which would otherwise turn 256 into 0.
    channel = static_cast<uint8_t>(value > 255 ? 255 : value);
    return true;
}

} // namespace

bool ReadColourRGB(const LuaConfig& table, MathPrim::Colour& colour)
{
    colour.a = 255;
    return ReadChannel(table, "r", colour.r) && ReadChannel(table, "g", colour.g) && ReadChannel(table, "b", colour.b);
}
