#pragma once
// How debug drawing reaches the font database. The font library sits above
// the render resources, so the debug render proxy draws and measures text
// through this interface; the font side fills it in by forwarding to
// FontDB's BeginRender, EndRender, RenderText, MeasureText and
// GetTypefaceHeight. Text is described with the font database's own
// TextFormat, as the widget render proxy's text is (RenderProxyText.h).
#include "Cross/RenderAnim/TextFormat.h"

class DebugTextRenderer {
public:
    virtual ~DebugTextRenderer() = default;
    // Bracket a text pass (text matrices pushed and popped, target size set
    // and reset). Passes do not nest.
    virtual void BeginRender() = 0;
    virtual void EndRender() = 0;
    // Lays the text out in the format's rectangle and draws it.
    virtual void RenderText(const char16_t* text, const TextFormat& format) = 0;
    // Lays the text out without drawing; extent is left, right, top, bottom
    // in normalised screen units.
    virtual void MeasureText(float extent[4], const char16_t* text, const TextFormat& format) = 0;
    // 0 when there is no typeface of that name.
    virtual float GetTypefaceHeight(const char* typeface) = 0;
};
