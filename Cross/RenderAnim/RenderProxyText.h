#pragma once
// How the widget render proxy reaches the font database. The font library
// sits above the render resources, so the proxy lays out, draws and
// measures text through this interface and the font side registers an
// implementation (RenderProxyImp::SetTextRenderer) that forwards to
// FontDB, copying ProxyTextFormat field for field into its TextFormat.
#include <cstddef>
#include <cstdint>

// The text-format fields of the font database, in its order and with its
// defaults. Rectangles are fractions of the render target: left, right,
// top, bottom. Colours are 0xAARRGGBB.
struct ProxyTextFormat {
    static constexpr size_t kFontNameSize = 36; // 32 characters and a terminator, padded

    char fontName[kFontNameSize] = {};
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    int32_t wrapMode = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int32_t horizontalAlignment = 0; // 0 left, 1 right, 2 centre
    int32_t paragraphFormat = 0;     // 0 top, 1 bottom, 2 centre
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
    uint8_t editing = 0; // the highlight flag: selection and caret shown
    uint32_t selectionStart = 0;
    uint32_t selectionEnd = 0;
    uint32_t caretIndex = 0;
};

class ProxyTextRenderer {
public:
    virtual ~ProxyTextRenderer() = default;
    // Bracket a text pass (text matrices pushed and popped, target size set
    // and reset). Passes do not nest.
    virtual void BeginRender() = 0;
    virtual void EndRender() = 0;
    // Lays the text out in the format's rectangle and draws it.
    virtual void RenderText(const char16_t* text, const ProxyTextFormat& format) = 0;
    // Lays the text out without drawing; extent is left, right, top, bottom
    // in normalised screen units, all 0 when the typeface does not exist.
    virtual void MeasureText(float extent[4], const char16_t* text, const ProxyTextFormat& format) = 0;
    // The horizontal offset that keeps the caret (the format's caret index)
    // between the rectangle's left and right edges: the format's own offset
    // when it does, else the nearest one that does.
    virtual float GetCaretScroll(const char16_t* text, const ProxyTextFormat& format) = 0;
    // The index of the character laid out nearest to the point (x, y);
    // false when the text lays out no character.
    virtual bool HitTest(const char16_t* text, const ProxyTextFormat& format, float x, float y, uint32_t* index) = 0;
};
