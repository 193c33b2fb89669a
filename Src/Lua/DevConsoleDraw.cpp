// The console's drawing: a dark pane sliding down from the top edge to half
// the screen, the prompt line at its bottom and the newest output lines
// above it, in a centred 4:3 column on wide windows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "Cross/Font/FontDB.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"
#include "Src/Lua/ConsoleOutput.h"
#include "Src/Lua/DevConsole.h"
#include "Src/Lua/DevConsoleData.h"

namespace {

constexpr uint32_t kPaneColour = 0xE1000000;
constexpr uint32_t kTextColour = 0xFFFFFFFF;
constexpr int32_t kTriangleList = 3;
constexpr float kBlinkInterval = 0.5f;

class FontDeviceTarget final : public DevConsole::DrawTarget {
public:
    void BeginText() override
    {
        if (FontDB* fonts = FontDB::Instance()) fonts->BeginRender();
    }
    void EndText() override
    {
        if (FontDB* fonts = FontDB::Instance()) fonts->EndRender();
    }
    float GetTypefaceHeight(const char* fontName) override
    {
        FontDB* fonts = FontDB::Instance();
        return fonts ? fonts->GetTypefaceHeight(fontName) : 0.0f;
    }
    void DrawText(const MathPrim::Rect2f& rect, std::u16string_view text, const char* fontName,
                  uint32_t colour) override
    {
        if (FontDB* fonts = FontDB::Instance())
            fonts->DrawText(rect, std::u16string(text).c_str(), fontName, colour, false, 0);
    }
    void DrawTriangles(const vx::ImmediateVertex* vertices, uint16_t count) override
    {
        vxDrawPrimitives(nullptr, kTriangleList, vertices, count);
    }
};

DevConsole::DrawTarget* g_drawTarget = nullptr;

// The output is copied here before it is drawn, so that lines printed while
// drawing (trace lines of the font code, say) do not disturb the loop. One
// for the program, allocated on first use.
ConsoleOutput& OutputSnapshot()
{
    static ConsoleOutput s_snapshot;
    return s_snapshot;
}

// The horizontal margin that keeps the console in a centred 4:3 column on
// windows wider than that.
float ColumnMargin()
{
    const float aspect = Plat::Window::GetAspectRatio();
    if (!(aspect > 0.0f) || !(1.0f / aspect > 1.3333334f)) return 0.0f;
    const double width = Plat::Window::GetWidth();
    const double height = Plat::Window::GetHeight();
    if (!(width > 0.0)) return 0.0f;
    return static_cast<float>((width - std::trunc(height * 1.3333333730697632)) * 0.5 / width);
}

} // namespace

void DevConsole::SetDrawTarget(DrawTarget* target)
{
    g_drawTarget = target;
}

DevConsole::DrawTarget* DevConsole::GetDrawTarget()
{
    static FontDeviceTarget s_fonts;
    return g_drawTarget ? g_drawTarget : &s_fonts;
}

void DevConsole::Render(float dt)
{
    if (!m_data) return;
    TakeQueuedTraces();
    DevConsoleData& d = *m_data;
    d.clock += dt;
    if (!d.visible) return;
    Slide(dt);
    const float h = d.dropHeight;
    if (h <= 0.0f && !d.open) {
        d.visible = false;
        return;
    }
    DrawTarget& target = *GetDrawTarget();
    const float margin = ColumnMargin();
    target.BeginText();
    DrawBackground(h, margin);
    const float f = h > 0.0f ? target.GetTypefaceHeight(d.fontName.c_str()) : 0.0f;
    // Without a line height no text shows.
    if (f > 0.0f) {
        const float n = std::floor(0.5f / f);
        const float c = 0.5f - n * f;
        int32_t line = 1;
        RenderInput(line, h - c, f, margin);
        RenderOutput(line, h - c, f, margin);
    }
    target.EndText();
}

void DevConsole::Slide(float dt)
{
    DevConsoleData& d = *m_data;
    d.dropHeight = d.open ? std::fmin(d.dropHeight + dt, 0.5f) : std::fmax(d.dropHeight - dt, 0.0f);
}

void DevConsole::DrawBackground(float h, float margin)
{
    const float corners[6][2] = {{margin, h},           {1.0f - margin, 0.0f}, {1.0f - margin, h},
                                 {1.0f - margin, 0.0f}, {margin, h},           {margin, 0.0f}};
    vx::ImmediateVertex vertices[6];
    for (int i = 0; i < 6; ++i) {
        vertices[i].x = corners[i][0];
        vertices[i].y = corners[i][1];
        vertices[i].diffuse = kPaneColour;
    }
    GetDrawTarget()->DrawTriangles(vertices, 6);
}

// Line k, counted from 1 at the bottom, has its top at `bottom` - k * f.
void DevConsole::RenderInput(int32_t& line, float bottom, float f, float margin)
{
    DevConsoleData& d = *m_data;
    std::u16string shown = u"]" + d.input.text + u" ";
    if (d.clock > d.blinkTime) {
        const auto at = static_cast<size_t>(std::max(d.input.cursor, 0)) + 1;
        if (at < shown.size()) shown[at] = u'_';
    }
    DrawTarget& target = *GetDrawTarget();
    const size_t pieces = shown.size() / kDrawPiece + 1;
    for (size_t i = pieces; i-- > 0;) {
        const float top = bottom - static_cast<float>(line) * f;
        if (!(top > -f)) break; // wholly above the screen
        const std::u16string_view piece = std::u16string_view(shown).substr(i * kDrawPiece, kDrawPiece);
        target.DrawText({margin, 1.0f - margin, top, top + f}, piece, d.fontName.c_str(), kTextColour);
        ++line;
    }
    if (d.clock >= d.blinkTime) d.blinkTime = d.clock + kBlinkInterval;
}

void DevConsole::RenderOutput(int32_t& line, float bottom, float f, float margin)
{
    DevConsoleData& d = *m_data;
    ConsoleOutput& snapshot = OutputSnapshot();
    snapshot.CopyFrom(d.output);
    DrawTarget& target = *GetDrawTarget();
    for (size_t index = d.scrollOffset; index < snapshot.GetLineCount(); ++index) {
        const std::u16string_view text = snapshot.GetLineFromNewest(index);
        const size_t pieces = text.size() / kDrawPiece + 1;
        for (size_t i = pieces; i-- > 0;) {
            const float top = bottom - static_cast<float>(line) * f;
            if (top < 0.0f) return; // the top edge would cut it
            target.DrawText({margin, 1.0f - margin, top, top + f}, text.substr(i * kDrawPiece, kDrawPiece),
                            d.fontName.c_str(), kTextColour);
            ++line;
        }
    }
}
