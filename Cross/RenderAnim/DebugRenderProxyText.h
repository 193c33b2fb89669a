#pragma once
// How debug drawing reaches the font database. The font library sits above
// the render resources, so the debug render proxy draws and measures text
// through this interface; the font side fills it in by forwarding to
// FontDB's BeginRender, EndRender, RenderText, MeasureText and
// GetTypefaceHeight, copying DebugTextFormat field for field into its
// TextFormat.
#include <cstddef>
#include <cstdint>

// The text-format fields debug drawing sets, in the font database's order.
// Rectangles are fractions of the render target: left, right, top, bottom.
struct DebugTextFormat {
    static constexpr size_t kFontNameSize = 36; // 32 characters and a terminator, padded

    char fontName[kFontNameSize] = {};
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    int32_t wrapMode = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int32_t horizontalAlignment = 0; // 0 to 2
    int32_t paragraphFormat = 0;     // 0 top, 1 bottom, 2 centre
    float spaceAbove = 0.0f;
    float spaceBelow = 0.0f;
    uint32_t colours[8] = {}; // text, selected text, selection, caret: top and bottom each
    uint8_t dropShadow = 0;
    uint8_t editing = 0; // the highlight flag
    uint32_t selectionStart = 0;
    uint32_t selectionEnd = 0;
    uint32_t caretIndex = 0;
};

class DebugTextRenderer {
public:
    virtual ~DebugTextRenderer() = default;
    // Bracket a text pass (text matrices pushed and popped, target size set
    // and reset). Passes do not nest.
    virtual void BeginRender() = 0;
    virtual void EndRender() = 0;
    // Lays the text out in the format's rectangle and draws it.
    virtual void RenderText(const char16_t* text, const DebugTextFormat& format) = 0;
    // Lays the text out without drawing; extent is left, right, top, bottom
    // in normalised screen units.
    virtual void MeasureText(float extent[4], const char16_t* text, const DebugTextFormat& format) = 0;
    // 0 when there is no typeface of that name.
    virtual float GetTypefaceHeight(const char* typeface) = 0;
};
