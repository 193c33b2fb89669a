#pragma once
// How the widget render proxy reaches the font database. The font library
// sits above the render resources, so the proxy lays out, draws and
// measures text through this interface and the font side registers an
// implementation (RenderProxyImp::SetTextRenderer) that forwards to
// FontDB. Both sides describe text with the font database's TextFormat.
#include <cstddef>
#include <cstdint>

#include "Cross/RenderAnim/TextFormat.h"

class ProxyTextRenderer {
public:
    virtual ~ProxyTextRenderer() = default;
    // Bracket a text pass (text matrices pushed and popped, target size set
    // and reset). Passes do not nest.
    virtual void BeginRender() = 0;
    virtual void EndRender() = 0;
    // Lays the text out in the format's rectangle and draws it.
    virtual void RenderText(const char16_t* text, const TextFormat& format) = 0;
    // Lays the text out without drawing; extent is left, right, top, bottom
    // in normalised screen units, all 0 when the typeface does not exist.
    virtual void MeasureText(float extent[4], const char16_t* text, const TextFormat& format) = 0;
    // The horizontal offset that keeps the caret (the format's caret index)
    // between the rectangle's left and right edges: the format's own offset
    // when it does, else the nearest one that does.
    virtual float GetCaretScroll(const char16_t* text, const TextFormat& format) = 0;
    // The index of the character laid out nearest to the point (x, y);
    // false when the text lays out no character.
    virtual bool HitTest(const char16_t* text, const TextFormat& format, float x, float y, uint32_t* index) = 0;
};
