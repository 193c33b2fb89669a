/*
 * Draws the shapes of the IME's windows and loads the IME's look from a Lua settings file. A shape
 * is turned into coloured vertices and drawn with one call, while text drawing does nothing and
 * text measures as zero. The look is driven by a table that pairs each variable name with a
 * setter: LoadImeSettings reads the entries in order, hands each value to its setter, and applies
 * the changes only once the last entry has been read.
 */
#include "Src/App/AppIMERender.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "math/ColourPack.h"
#include "math/LuaFloatArray.h"

#include <array>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kTriangleFan = 5;

// ---- the look

using ColourSetter = void (*)(const Plat::ImeColour&);
using ByteSetter = void (*)(uint8_t);

// LoadImeSettings tests colour first and otherwise calls byte, so an entry without a colour setter
// must have a byte setter.
struct LookVariable {
    const char* name;
    ColourSetter colour; // one of the two is set
    ByteSetter byte;
};

// In the order the file is read.
const LookVariable kLookVariables[] = {
    {"symbolcolor", &Plat::Ime::SetSymbolColor, nullptr},
    {"symbolcolortext", &Plat::Ime::SetSymbolColorText, nullptr},
    {"symbolheight", nullptr, &Plat::Ime::SetSymbolHeight},
    {"symboltranslucence", nullptr, &Plat::Ime::SetSymbolTranslucence},
    {"symbolplacement", nullptr, &Plat::Ime::SetSymbolPlacement},
    {"candcolorbase", &Plat::Ime::SetCandColorBase, nullptr},
    {"candcolorborder", &Plat::Ime::SetCandColorBorder, nullptr},
    {"candcolortext", &Plat::Ime::SetCandColorText, nullptr},
    {"compcolorinput", &Plat::Ime::SetCompColorInput, nullptr},
    {"compcolortargetconv", &Plat::Ime::SetCompColorTargetConv, nullptr},
    {"compcolorconverted", &Plat::Ime::SetCompColorConverted, nullptr},
    {"compcolortargetnotconv", &Plat::Ime::SetCompColorTargetNotConv, nullptr},
    {"compcolorinputerr", &Plat::Ime::SetCompColorInputErr, nullptr},
    {"comptranslucence", nullptr, &Plat::Ime::SetCompTranslucence},
    {"compcolortext", &Plat::Ime::SetCompColorText, nullptr},
};

// A channel of 0..255 as 0..1; anything outside (a NaN too) is clamped.
float ChannelFraction(float value)
{
    if (!(value > 0.0f)) return 0.0f;
    if (!(value < 255.0f)) return 1.0f;
    return value / 255.0f;
}

bool ReadColour(LuaConfig& config, const char* name, Plat::ImeColour& colour)
{
    float channels[4] = {};
    // All four channels are required, alpha included: a table of three numbers fails and leaves
    // colour untouched. The values {255, 51, 0, 255} become 1, 0.2, 0 and 1.
    if (ReadLuaFloatArray(config, name, channels, 4) != 4) return false;
    colour.red = ChannelFraction(channels[0]);
    colour.green = ChannelFraction(channels[1]);
    colour.blue = ChannelFraction(channels[2]);
    colour.alpha = ChannelFraction(channels[3]);
    return true;
}

bool ReadByte(const LuaConfig& config, const char* name, uint8_t& byte)
{
    int32_t value = 0;
    // Taken as unsigned, so a negative value fails like one above 255.
    if (!LCGetInt(config, name, value) || static_cast<uint32_t>(value) > 255u) return false;
    byte = static_cast<uint8_t>(value);
    return true;
}

} // namespace

// ---- AppIMERender

void AppIMERender::DrawText(const char16_t*, int32_t, int32_t, uint32_t, int32_t) {}

void AppIMERender::MeasureText(const char16_t*, int32_t, int32_t& width, int32_t& textHeight)
{
    // Both results are set to zero so that the caller does not go on with unset values.
    width = 0;
    textHeight = 0;
}

void AppIMERender::SetDrawArea(int32_t, int32_t) {}

void AppIMERender::DrawShape(const Plat::ShapePoint* points, int32_t count)
{
    if (points == nullptr || count <= 0) return;
    // The largest count that passes is 65535; 65540 would be cut to 4 by the cast in the draw
    // call.
    if (count > std::numeric_limits<uint16_t>::max()) {
        // The draw call counts in 16 bits: a cut count would draw a
        // different shape.
        dbTracef("APP -- IME shape of %d points is too large to draw", count);
        return;
    }
    // Shapes of up to kInlinePoints points use this array and need no allocation; larger ones move
    // to the vector, whose data pointer is taken only after the resize.
    std::array<vx::ImmediateVertex, kInlinePoints> inlineVertices;
    std::vector<vx::ImmediateVertex> heapVertices;
    vx::ImmediateVertex* vertices = inlineVertices.data();
    if (static_cast<size_t>(count) > kInlinePoints) {
        heapVertices.resize(static_cast<size_t>(count));
        vertices = heapVertices.data();
    }
    for (int32_t i = 0; i < count; ++i) {
        const Plat::ShapePoint& point = points[i];
        vx::ImmediateVertex& vertex = vertices[i];
        // Resets the whole vertex first, so fields not assigned below hold no leftovers.
        vertex = vx::ImmediateVertex{};
        vertex.x = point.x;
        vertex.y = point.y;
        vertex.z = 1.0f;
        PackColourARGB(vertex.diffuse, point.red, point.green, point.blue, point.alpha);
    }
    vxDrawPrimitives(nullptr, kTriangleFan, vertices, static_cast<uint16_t>(count));
}

// ---- the look

bool LoadImeSettings()
{
    LuaConfig config("");
    // A file that cannot be loaded returns false without the trace that a missing or malformed
    // variable gives.
    if (!LuaConfigSave::LoadLua(config, kImeSettingsFile)) return false;
    for (const LookVariable& variable : kLookVariables) {
        bool read = false;
        if (variable.colour != nullptr) {
            Plat::ImeColour colour;
            read = ReadColour(config, variable.name, colour);
            if (read) variable.colour(colour);
        } else {
            uint8_t byte = 0;
            read = ReadByte(config, variable.name, byte);
            if (read) variable.byte(byte);
        }
        // Every variable is required, and the first that cannot be read ends the load. Setters of
        // earlier entries have already been called by then, but ApplyChanges is not reached.
        if (!read) {
            dbTracef("GAME -- Unable to load %s", kImeSettingsFile);
            return false;
        }
    }
    Plat::Ime::ApplyChanges();
    return true;
}
