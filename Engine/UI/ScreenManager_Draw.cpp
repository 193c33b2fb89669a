// The screen manager's drawing half: every shown widget of the active
// screens through the render proxy, then the library's own tooltip.
#include "Engine/UI/RenderProxy.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"

namespace UI {

namespace {

bool SlotHasArt(const Widget& widget, int32_t slot)
{
    return !widget.textures[slot].empty() || (widget.fills[slot] >> 24) != 0;
}

// The slot a widget shows now: disabled, then hover, then normal, each only
// when it has a texture or a fill.
int32_t ShownTextureSlot(const Widget& widget)
{
    if (!widget.IsUsable() && SlotHasArt(widget, kTextureDisabled)) return kTextureDisabled;
    if (widget.hovered && SlotHasArt(widget, kTextureHover)) return kTextureHover;
    return kTextureNormal;
}

void DrawTexturedRect(RenderProxy& proxy, Inv::Resource* texture, const Rect2f& r, uint32_t colour)
{
    // Round the rectangle from the top left corner, the texture upright.
    const RenderProxy::TexturedPoint c1{r.left, r.top, colour, 0.0f, 0.0f};
    const RenderProxy::TexturedPoint c2{r.right, r.top, colour, 1.0f, 0.0f};
    const RenderProxy::TexturedPoint c3{r.right, r.bottom, colour, 1.0f, 1.0f};
    const RenderProxy::TexturedPoint c4{r.left, r.bottom, colour, 0.0f, 1.0f};
    proxy.DrawQuad(texture, c1, c2, c3, c4, nullptr);
}

RenderProxy::TextStyle StyleFor(RenderProxy& proxy, const std::string& fontName, uint32_t colour)
{
    RenderProxy::TextStyle style;
    style.typeface = fontName.empty() ? nullptr : proxy.GetTypeface(fontName.c_str());
    style.value1 = colour;
    style.value2 = colour;
    style.value3 = colour;
    style.value4 = colour;
    return style;
}

void DrawWidget(RenderProxy& proxy, Widget& widget)
{
    if (widget.GetKind() == WidgetKind::Custom) {
        widget.FireRender();
        return;
    }
    const int32_t slot = ShownTextureSlot(widget);
    if ((widget.fills[slot] >> 24) != 0) DrawTexturedRect(proxy, nullptr, widget.rect, widget.fills[slot]);
    const std::string& textureName = widget.textures[slot];
    if (!textureName.empty()) {
        // A texture the proxy does not hold yet is asked to be loaded; one
        // that cannot be is not drawn (no white box in its place).
        Inv::Resource* texture = proxy.GetTexture(textureName.c_str());
        if (!texture) texture = proxy.LoadTexture(textureName.c_str());
        if (texture) DrawTexturedRect(proxy, texture, widget.rect, widget.textureColours[slot].ToARGB());
    }
    if (!widget.text.empty()) {
        const RenderProxy::TextStyle style = StyleFor(proxy, widget.fontName, widget.textColour);
        proxy.DrawText(style, widget.rect, widget.rect, widget.text.c_str(), false, 0, 0, 0);
    }
}

} // namespace

void Screen::Draw(RenderProxy& proxy)
{
    // By index and name: a render handler may bind new widgets (appended
    // behind) or unload the screen.
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (m_manager && !m_manager->IsLoaded(this)) return;
        Widget* widget = m_order[i];
        if (widget->IsShown()) DrawWidget(proxy, *widget);
    }
}

void ScreenManager::DrawToolTip(RenderProxy& proxy)
{
    if (!m_toolTip.shown || m_toolTip.shownByScreen || m_toolTip.text.empty()) return;
    // Below and right of the pointer, pulled back inside the window.
    constexpr float kWidth = 0.3f, kHeight = 0.04f, kGap = 0.02f;
    const Point2f at = GetPointer();
    const float left = at.x + kWidth > 1.0f ? 1.0f - kWidth : at.x;
    const float top = at.y + kGap + kHeight > 1.0f ? at.y - kGap - kHeight : at.y + kGap;
    const Rect2f box{left, left + kWidth, top, top + kHeight};
    const RenderProxy::TextStyle style = StyleFor(proxy, std::string(), 0xFFFFFFFFu);
    proxy.DrawText(style, box, box, m_toolTip.text.c_str(), false, 0, 0, 0);
}

void ScreenManager::Draw()
{
    if (!m_initialized || !m_renderProxy) return;
    const BusyScope busy(*this);
    m_renderProxy->BeginRender();
    // By index: a screen's drawing may not change the active list, but a
    // stale iterator must not be possible either way.
    for (size_t i = 0; i < m_active.size(); ++i) m_active[i].screen->Draw(*m_renderProxy);
    DrawToolTip(*m_renderProxy);
    m_renderProxy->EndRender();
    ++m_drawCount;
}

} // namespace UI
