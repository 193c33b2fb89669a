#pragma once
// Small drawing utilities used across the program: packing a colour into 32
// bits, reading a row of numbers from a Lua data table, and the record that
// describes one text drawing to the font database.
#include <cstddef>
#include <cstdint>

class LuaConfig;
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

// Reads the numbers at keys "1", "2", ... of the table `name` (resolved in
// the config's current table) into out, at most count of them, stopping at
// the first missing one. Returns how many were read: 0 when name is not a
// table. The config's current table is the same afterwards.
int32_t ReadLuaFloatArray(LuaConfig& config, const char* name, float* out, int32_t count);

// The description of one text drawing, as the font database reads it. Text
// drawing code starts from these defaults and sets what it needs.
// Colours are 0xAARRGGBB.
struct TextFormat {
    static constexpr size_t kFontNameSize = 36; // 32 characters and a terminator, padded

    char fontName[kFontNameSize] = {};
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    int32_t wrapMode = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int32_t horizontalAlignment = 0;
    int32_t paragraphFormat = 0;
    float spaceAbove = 0.0f;
    float spaceBelow = 0.0f;
    uint32_t textColourTop = 0xFFFFFFFFu;
    uint32_t textColourBottom = 0xFFFFFFFFu;
    uint32_t selectedTextColourTop = 0xFF000000u;
    uint32_t selectedTextColourBottom = 0xFF000000u;
    uint32_t selectionColourTop = 0xFFFFFFFFu;
    uint32_t selectionColourBottom = 0xFFFFFFFFu;
    uint32_t caretColourTop = 0xFF808080u;
    uint32_t caretColourBottom = 0xFF808080u;
    uint8_t dropShadow = 0;
    uint8_t editing = 0;
    uint32_t selectionStart = 0;
    uint32_t selectionEnd = 0;
    uint32_t caretIndex = 0;
    float wrapWidth = 0.0f;

    // Copies at most 32 characters of name (null: empty), terminated.
    void SetFontName(const char* name);
};
