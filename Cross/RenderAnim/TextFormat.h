#pragma once
// The description of one text drawing, as the font database reads it. Text
// drawing code starts from these defaults and sets what it needs.
// Colours are 0xAARRGGBB.
#include <cstddef>
#include <cstdint>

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
