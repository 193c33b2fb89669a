/*
 * Packs colours, reads rows of numbers from Lua tables and fills the font name of a text record.
 * The helpers share no state, and input out of range is clamped or cut short instead of being
 * reported.
 */
#include "Src/App/AppIMEDraw.h"

#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "math/Vector4f.h"

#include <string>

namespace {

uint32_t PackChannel(float value)
{
    const float scaled = value * 255.99f;
    // NaN fails both tests and must not reach the conversion.
    if (!(scaled > 0.0f)) return 0;
    if (!(scaled < 255.0f)) return 255;
    return static_cast<uint32_t>(scaled);
}

constexpr size_t kFontNameChars = 32;

} // namespace

uint32_t& PackColourARGB(uint32_t& out, float red, float green, float blue, float alpha)
{
    // Red 1, green 0.5, blue 0 and alpha 1 give 0xFFFF7F00.
    out = (PackChannel(alpha) << 24) | (PackChannel(red) << 16) | (PackChannel(green) << 8) | PackChannel(blue);
    return out;
}

uint32_t& PackColourARGB(uint32_t& out, const Math::Vector4f& rgba)
{
    return PackColourARGB(out, rgba.x, rgba.y, rgba.z, rgba.w);
}

int32_t ReadLuaFloatArray(LuaConfig& config, const char* name, float* out, int32_t count)
{
    if (name == nullptr || config.GetType(name) != LuaConfig::TypeTable) return 0;
    config.PushTable(name);
    int32_t read = 0;
    while (read < count && out != nullptr) {
        // Keys count from 1 and out from 0, so key "1" fills out[0].
        const std::string key = std::to_string(read + 1);
        if (!LCGetFloat(config, key.c_str(), out[read])) break;
        ++read;
    }
    config.PopTable();
    return read;
}

void TextFormat::SetFontName(const char* name)
{
    size_t length = 0;
    if (name != nullptr) {
        while (length < kFontNameChars && name[length] != '\0') {
            fontName[length] = name[length];
            ++length;
        }
    }
    // Clears the whole tail, so a shorter name leaves nothing of a longer one; a full 32
    // characters are still followed by four zeros.
    for (size_t i = length; i < kFontNameSize; ++i) fontName[i] = '\0';
}
