#pragma once
// The font side of the render proxies' text. FontProxyText, the widget
// render proxy's: registered with the
// proxy by the application (RenderProxyImp::SetTextRenderer), it copies the
// proxy's text format into a TextFormat and forwards to the font database.
// While there is no database, nothing is drawn, every measure is zero, the
// caret scroll is the format's own and hit tests find nothing.
#include "Cross/RenderAnim/TextFormat.h"
#include "Cross/RenderAnim/DebugRenderProxyText.h"
#include "Cross/RenderAnim/RenderProxyText.h"

class FontProxyText final : public ProxyTextRenderer {
public:
    // The one the application registers; it holds no state.
    static FontProxyText& Instance();

    void BeginRender() override;
    void EndRender() override;
    void RenderText(const char16_t* text, const TextFormat& format) override;
    void MeasureText(float extent[4], const char16_t* text, const TextFormat& format) override;
    float GetCaretScroll(const char16_t* text, const TextFormat& format) override;
    bool HitTest(const char16_t* text, const TextFormat& format, float x, float y, uint32_t* index) override;

    // A copy whose font name is terminated whatever the proxy's holds.
    static TextFormat ToTextFormat(const TextFormat& format);
};

// The debug render proxy's text (given to DebugRenderProxyImp when it is
// made), over the font database in the same way and through the same copy
// (FontProxyText::ToTextFormat); without a database typefaces have no
// height.
class FontDebugText final : public DebugTextRenderer {
public:
    static FontDebugText& Instance();

    void BeginRender() override;
    void EndRender() override;
    void RenderText(const char16_t* text, const TextFormat& format) override;
    void MeasureText(float extent[4], const char16_t* text, const TextFormat& format) override;
    float GetTypefaceHeight(const char* typeface) override;
};
