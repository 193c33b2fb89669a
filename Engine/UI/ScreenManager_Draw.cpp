// The screen manager's drawing half: every shown widget of the active
// screens through the render proxy, then the library's own tooltip.
#include "Engine/Gfx/Movie.h"
#include "Engine/UI/RenderProxy.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"

#include <algorithm>
#include <cmath>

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
    style.horizontalAlignment = kTextAlignStart;
    style.verticalAlignment = kTextAlignStart;
    style.typeface = fontName.empty() ? nullptr : proxy.GetTypeface(fontName.c_str());
    style.value1 = colour;
    style.value2 = colour;
    style.value3 = colour;
    style.value4 = colour;
    return style;
}

// The library's own colours for what a screen file gives no art for.
// The selected row: a dark blue under the row, so that white text on it
// stays readable (a light grey fill washed it out).
constexpr uint32_t kSelectionFill = 0xC0305080u;
constexpr uint32_t kDisabledText = 0xFF808080u;
constexpr uint32_t kMarkBox = 0xFF404040u;
constexpr uint32_t kDropDownFill = 0xE0202020u;
constexpr uint32_t kLoadFaultFill = 0xE0400000u; // the band under a failed screen's notice
constexpr uint32_t kFailedScreenBackground = 0xFF101010u;

void DrawRowText(RenderProxy& proxy, const Widget& list, const ListItem& item, const Rect2f& row)
{
    // A combo box that cannot be opened shows its choice in grey.
    const bool greyed = item.disabled || (list.GetKind() == WidgetKind::TextComboBox && !list.IsUsable());
    const uint32_t colour = greyed ? kDisabledText : item.textColour != 0 ? item.textColour : list.textColour;
    RenderProxy::TextStyle style = StyleFor(proxy, list.fontName, colour);
    // A combo box is one line in a box, like a button's label: its choice,
    // and each row of its open list (as high as the box), sits in the
    // middle of its height unless the screen file says otherwise. A list's
    // rows read from the top.
    if (list.GetKind() == WidgetKind::TextComboBox) {
        style.horizontalAlignment = list.textAlignH == kTextAlignOwn ? kTextAlignStart : list.textAlignH;
        style.verticalAlignment = list.textAlignV == kTextAlignOwn ? kTextAlignCentre : list.textAlignV;
    }
    proxy.DrawText(style, row, row, item.text.c_str(), false, 0, 0, 0);
}

// The rows that fit in the list's rectangle, the selected one on a fill.
void DrawListRows(RenderProxy& proxy, const Widget& list, bool texts)
{
    const float height = list.rowHeight;
    if (!(height > 0.0f)) return;
    for (size_t i = 0; i < list.items.size(); ++i) {
        const float top = list.rect.top + height * static_cast<float>(i);
        if (top + height > list.rect.bottom + 1e-6f) break;
        const Rect2f row{list.rect.left, list.rect.right, top, top + height};
        if (static_cast<int32_t>(i) == list.selected) DrawTexturedRect(proxy, nullptr, row, kSelectionFill);
        if (texts && !list.items[i].text.empty()) DrawRowText(proxy, list, list.items[i], row);
    }
}

void DrawDropDown(RenderProxy& proxy, const Widget& combo)
{
    const Rect2f box = ComboDropDownRect(combo);
    const float height = combo.rect.bottom - combo.rect.top;
    DrawTexturedRect(proxy, nullptr, box, kDropDownFill);
    for (size_t i = 0; i < combo.items.size(); ++i) {
        const float top = box.top + height * static_cast<float>(i);
        const Rect2f row{box.left, box.right, top, top + height};
        if (static_cast<int32_t>(i) == combo.selected) DrawTexturedRect(proxy, nullptr, row, kSelectionFill);
        DrawRowText(proxy, combo, combo.items[i], row);
    }
}

// A check or radio button: a box as high as the widget at its left, the
// mark inside it while checked, the text to its right, from the top left
// unless the screen file aligns it (a tab's label in its middle).
void DrawMarkButton(RenderProxy& proxy, const Widget& widget)
{
    const Rect2f& r = widget.rect;
    // One that cannot be pressed shows it: its mark and label in grey.
    const uint32_t colour = widget.IsUsable() ? widget.textColour : kDisabledText;
    const float side = std::min(r.bottom - r.top, r.right - r.left);
    const Rect2f box{r.left, r.left + side, r.top, r.top + side};
    DrawTexturedRect(proxy, nullptr, box, kMarkBox);
    if (widget.checked) {
        const float inset = side * 0.25f;
        DrawTexturedRect(proxy, nullptr, {box.left + inset, box.right - inset, box.top + inset, box.bottom - inset},
                         colour);
    }
    if (!widget.text.empty()) {
        const Rect2f text{r.left + side * 1.25f, r.right, r.top, r.bottom};
        RenderProxy::TextStyle style = StyleFor(proxy, widget.fontName, colour);
        if (widget.textAlignH != kTextAlignOwn) style.horizontalAlignment = widget.textAlignH;
        if (widget.textAlignV != kTextAlignOwn) style.verticalAlignment = widget.textAlignV;
        proxy.DrawText(style, text, text, widget.text.c_str(), false, 0, 0, 0);
    }
}

// A slot's fill, then its texture in its colour; the overlay slot without
// a texture shows its colour alone once one was given.
void DrawSlot(RenderProxy& proxy, const Widget& widget, int32_t slot)
{
    if ((widget.fills[slot] >> 24) != 0) DrawTexturedRect(proxy, nullptr, widget.rect, widget.fills[slot]);
    const std::string& textureName = widget.textures[slot];
    if (textureName.empty()) {
        if (slot == kTextureOverlay && widget.overlayColourSet) {
            DrawTexturedRect(proxy, nullptr, widget.rect, widget.textureColours[slot].ToARGB());
        }
        return;
    }
    // A texture the proxy does not hold yet is asked to be loaded; one that
    // cannot be is not drawn (no white box in its place).
    Inv::Resource* texture = proxy.GetTexture(textureName.c_str());
    if (!texture) texture = proxy.LoadTexture(textureName.c_str());
    if (texture) DrawTexturedRect(proxy, texture, widget.rect, widget.textureColours[slot].ToARGB());
}

// The fill a movie's element shows now: a disabled button its disabled
// fill, one under the pointer its hover fill, a selected one its selection
// fill, a flashing one its flash fill every other half second.
uint32_t MovieFill(const Gfx::Movie& movie, const Gfx::MovieElement& element)
{
    if (element.kind != Gfx::ElementKind::Button) return element.fill;
    if (!element.enabled) return element.disabledFill != 0 ? element.disabledFill : element.fill & 0x60FFFFFFu;
    if (movie.GetHovered() == element.name && element.hover != 0) return element.hover;
    if (element.selected && element.selectFill != 0) return element.selectFill;
    if (element.flashing && element.flashFill != 0 && std::fmod(movie.GetTime(), 1.0f) < 0.5f) return element.flashFill;
    return element.fill;
}

void DrawMovie(RenderProxy& proxy, const Rect2f& area, SwfMovie& swf)
{
    const Gfx::Movie& movie = *swf.GetPlayer();
    const float width = area.right - area.left, height = area.bottom - area.top;
    for (const Gfx::MovieElement& element : movie.GetElements()) {
        if (!movie.IsShown(element)) continue;
        const Rect2f r{area.left + element.rect.left * width, area.left + element.rect.right * width,
                       area.top + element.rect.top * height, area.top + element.rect.bottom * height};
        const uint32_t fill = MovieFill(movie, element);
        Inv::Resource* texture = nullptr;
        // Loaded, not looked up: a name the proxy has no file for must not
        // stand for a blank texture of that name.
        if (!element.image.empty() && !swf.IsImageMissing(element.image)) {
            texture = proxy.LoadTexture(element.image.c_str());
            if (!texture) swf.MarkImageMissing(element.image);
        }
        if (texture) {
            DrawTexturedRect(proxy, texture, r, 0xFFFFFFFFu);
        } else if ((fill >> 24) != 0) {
            DrawTexturedRect(proxy, nullptr, r, fill);
        }
        const bool button = element.kind == Gfx::ElementKind::Button;
        const uint32_t colour = button && !element.enabled ? kDisabledText : element.colour;
        if (element.kind == Gfx::ElementKind::List) {
            const float rowHeight = (r.bottom - r.top) / static_cast<float>(element.maxRows);
            RenderProxy::TextStyle style = StyleFor(proxy, element.font, colour);
            for (size_t i = 0; i < element.rows.size(); ++i) {
                const float top = r.top + rowHeight * static_cast<float>(i);
                const Rect2f row{r.left, r.right, top, top + rowHeight};
                proxy.DrawText(style, row, row, element.rows[i].c_str(), false, 0, 0, 0);
            }
            continue;
        }
        if (element.text.empty()) continue;
        RenderProxy::TextStyle style = StyleFor(proxy, element.font, colour);
        const int32_t own = button ? kTextAlignCentre : kTextAlignStart;
        style.horizontalAlignment = element.align < 0 ? own : element.align;
        style.verticalAlignment = element.valign < 0 ? own : element.valign;
        style.wrap = element.wrap;
        proxy.DrawText(style, r, r, element.text.c_str(), false, 0, 0, 0);
    }
}

// An art label's colour bands, each an equal part of the rectangle's width
// from the left, over the shown slot; bands without a fill are skipped.
void DrawBands(RenderProxy& proxy, const Widget& widget)
{
    const size_t count = std::min(widget.bandIds.size(), widget.bandFills.size());
    if (count == 0) return;
    const Rect2f& r = widget.rect;
    const float width = (r.right - r.left) / static_cast<float>(count);
    for (size_t band = 0; band < count; ++band) {
        if ((widget.bandFills[band] >> 24) == 0) continue;
        const float left = r.left + width * static_cast<float>(band);
        const float right = band + 1 == count ? r.right : left + width;
        DrawTexturedRect(proxy, nullptr, {left, right, r.top, r.bottom}, widget.bandFills[band]);
    }
}

void DrawWidget(RenderProxy& proxy, Widget& widget)
{
    DrawSlot(proxy, widget, ShownTextureSlot(widget));
    DrawBands(proxy, widget);
    DrawSlot(proxy, widget, kTextureOverlay);
    if (widget.GetKind() == WidgetKind::Custom) {
        // Its art (a picture its screen file names, a fill) lies under what
        // its owner draws.
        widget.FireRender();
        return;
    }
    switch (widget.GetKind()) {
    case WidgetKind::CheckButton:
    case WidgetKind::RadioButton: DrawMarkButton(proxy, widget); return;
    case WidgetKind::TextListBox: DrawListRows(proxy, widget, true); return;
    case WidgetKind::CustomListBox: DrawListRows(proxy, widget, false); return;
    case WidgetKind::TextComboBox:
        if (widget.selected >= 0 && static_cast<size_t>(widget.selected) < widget.items.size()) {
            DrawRowText(proxy, widget, widget.items[static_cast<size_t>(widget.selected)], widget.rect);
        }
        return;
    case WidgetKind::Swf:
        if (SwfMovie* swf = widget.GetSwfMovie(); swf && swf->GetPlayer()) DrawMovie(proxy, widget.rect, *swf);
        return;
    case WidgetKind::ProgressBar:
        if (widget.progress > 0.0f) {
            const Rect2f& r = widget.rect;
            DrawTexturedRect(proxy, nullptr, {r.left, r.left + (r.right - r.left) * widget.progress, r.top, r.bottom},
                             widget.textColour);
        }
        return;
    default: break;
    }
    if (!widget.text.empty()) {
        // A button that cannot be pressed shows it: its label in grey.
        const bool greyed = widget.GetKind() == WidgetKind::Button && !widget.IsUsable();
        RenderProxy::TextStyle style = StyleFor(proxy, widget.fontName, greyed ? kDisabledText : widget.textColour);
        // A button's label sits in its middle unless its screen file says
        // otherwise; other texts read from the top left.
        const int32_t own = widget.GetKind() == WidgetKind::Button ? kTextAlignCentre : kTextAlignStart;
        style.horizontalAlignment = widget.textAlignH == kTextAlignOwn ? own : widget.textAlignH;
        style.verticalAlignment = widget.textAlignV == kTextAlignOwn ? own : widget.textAlignV;
        // A multi-line text breaks its lines at the rectangle's width instead
        // of running past its right edge.
        style.wrap = widget.multiline;
        // A password is never drawn: one '*' stands for each character.
        if (widget.password && widget.GetKind() == WidgetKind::EditText) {
            const std::u16string masked(widget.text.size(), u'*');
            proxy.DrawText(style, widget.rect, widget.rect, masked.c_str(), false, 0, 0, 0);
            return;
        }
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
    // An open drop-down lies above everything else of its screen.
    if (m_manager && !m_manager->IsLoaded(this)) return;
    for (Widget* widget : m_order) {
        if (widget->GetKind() == WidgetKind::TextComboBox && widget->dropOpen && widget->IsShown()) {
            DrawDropDown(proxy, *widget);
        }
    }
    // Last, so that no widget a form made (a scene drawn across the window)
    // hides it.
    if (!m_loadFault.empty()) {
        const Rect2f band{0.0f, 1.0f, 0.46f, 0.54f};
        DrawTexturedRect(proxy, nullptr, band, kLoadFaultFill);
        const Rect2f line{0.05f, 0.95f, 0.48f, 0.52f};
        const RenderProxy::TextStyle style = StyleFor(proxy, std::string(), 0xFFFFFFFFu);
        proxy.DrawText(style, line, line, GetLoadFaultNotice().c_str(), false, 0, 0, 0);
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
    for (size_t i = 0; i < m_active.size(); ++i) {
        Screen* screen = m_active[i].screen;
        // A failed screen at the bottom has no art of its own to cover the
        // window, and the program may not clear it (the front end leaves
        // that to its scene): the last frame's picture, a menu that takes
        // no clicks, would stand there instead.
        if (i == 0 && !screen->GetLoadFault().empty()) {
            DrawTexturedRect(*m_renderProxy, nullptr, {0.0f, 1.0f, 0.0f, 1.0f}, kFailedScreenBackground);
        }
        screen->Draw(*m_renderProxy);
    }
    DrawToolTip(*m_renderProxy);
    m_renderProxy->EndRender();
    ++m_drawCount;
}

} // namespace UI
