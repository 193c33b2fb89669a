/*
 * Turns a range of localised strings into centred, styled lines and scrolls them up through the
 * widget's rectangle. SetText builds the lines, UpdateScroll moves the shared position, and Render
 * draws from that position, stepping by the same line heights that ReachedEnd uses. The two walks
 * must stay in step, or scrolling would stop at a different place from what is drawn. The
 * rectangle is read once, in the constructor.
 */
#include "Src/FrontEnd/UIFrontEnd/Widgets/CreditsTextWidget.h"

#include <string_view>

#include "Cross/Font/FontDB.h"
#include "Cross/RenderAnim/TextFormat.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"

namespace {

constexpr std::u16string_view kTitleMarker = u"%1title%";
constexpr std::u16string_view kSubtitleMarker = u"%2subtitle%";

char16_t LowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The text begins with the marker (any letter case) and goes on after it.
bool StartsWithMarker(const std::u16string& text, std::u16string_view marker)
{
    // A text that is nothing but the marker does not match, so erasing a matched marker leaves at
    // least one character.
    if (text.size() <= marker.size()) return false;
    for (size_t i = 0; i < marker.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(marker[i])) return false;
    }
    return true;
}

} // namespace

CreditsTextWidget::CreditsTextWidget(UI::Screen* screen, const char* widgetName, const TextStyle& title,
                                     const TextStyle& subtitle, const TextStyle& normal)
{
    const TextStyle* styles[3] = {&title, &subtitle, &normal};
    FontDB* fonts = FontDB::Instance();
    for (int i = 0; i < 3; ++i) {
        m_styles[i].style = *styles[i];
        const float height = fonts != nullptr ? fonts->GetTypefaceHeight(styles[i]->fontName.c_str()) : 0.0f;
        // Without a font database, or with a height of zero, the style keeps its initial line
        // height.
        if (height > 0.0f) m_styles[i].lineHeight = height;
    }
    if (Bind(screen, widgetName)) BindRender([this] { Render(); });
    // Must come before Restart, which takes the starting position from the bottom of this
    // rectangle.
    m_rect = GetRect();
    Restart();
}

float CreditsTextWidget::GetLineHeight(int32_t style) const
{
    return (style >= 0 && style < 3) ? m_styles[style].lineHeight : 0.0f;
}

void CreditsTextWidget::SetText(uint32_t first, uint32_t last)
{
    Restart();
    m_lines.clear();
    FontDB* fonts = FontDB::Instance();
    // Testing the order first keeps the unsigned subtraction from wrapping, and comparing the
    // difference avoids a count that would overflow for the full id range. With a limit of 100,
    // ids 1 to 100 differ by 99 and pass, while 1 to 101 are cut to 100.
    if (first <= last && last - first >= kMaxIds) {
        dbTracef("FE -- credits: strings %u to %u are too many, showing %u", first, last, kMaxIds);
        last = first + (kMaxIds - 1);
    }
    for (uint32_t id = first; id <= last; ++id) {
        LocString string;
        // An id without a string adds no line, not even a blank one.
        if (Localizer::GetString(id, string)) {
            Line line;
            line.text = std::move(string.text);
            if (StartsWithMarker(line.text, kTitleMarker)) {
                line.style = kTitle;
                line.text.erase(0, kTitleMarker.size());
            } else if (StartsWithMarker(line.text, kSubtitleMarker)) {
                line.style = kSubtitle;
                line.text.erase(0, kSubtitleMarker.size());
            }
            float width = 0.0f;
            if (fonts != nullptr) {
                TextFormat format;
                format.SetFontName(m_styles[line.style].style.fontName.c_str());
                format.left = m_rect.left;
                format.right = m_rect.right;
                format.top = m_rect.top;
                format.bottom = m_rect.bottom;
                const MathPrim::Rect2f extent = fonts->MeasureText(line.text.c_str(), format);
                width = extent.x1 - extent.x0;
            }
            line.left = m_rect.left + ((m_rect.right - m_rect.left) - width) * 0.5f;
            m_lines.push_back(std::move(line));
        }
        if (id == UINT32_MAX) break; // the range ends at the last id
    }
}

void CreditsTextWidget::Restart()
{
    m_scrolling = true;
    m_position = m_rect.bottom;
    m_endTimer = 0.0f;
}

bool CreditsTextWidget::ReachedEnd() const
{
    if (m_lines.empty()) return true; // nothing to wait for
    const size_t count = m_lines.size();
    float y = m_position;
    for (size_t i = 0; i < count; ++i) {
        // Line i is the first whose top has not passed the rectangle's top. The end is reached
        // once it is among the last four: with 10 lines, when i is 6.
        if (y >= m_rect.top) return i + 4 >= count;
        y += m_styles[m_lines[i].style].lineHeight;
        if (y > m_rect.bottom) return false;
    }
    // Every line has gone past the top (a long frame): the end is behind us.
    return true;
}

bool CreditsTextWidget::UpdateScroll(float dt)
{
    if (m_scrolling) {
        m_position -= dt * kScrollSpeed;
        // Decided here rather than while drawing, so the text also ends in a
        // run that draws nothing.
        if (ReachedEnd()) m_scrolling = false;
        // Also returned by the update that stops the scrolling, so the end pause starts counting
        // with the next one.
        return false;
    }
    m_endTimer += dt;
    return m_endTimer >= kEndPause;
}

void CreditsTextWidget::Render()
{
    FontDB* fonts = FontDB::Instance();
    if (fonts == nullptr || m_lines.empty()) return;
    float y = m_position;
    for (const Line& line : m_lines) {
        const StyleState& style = m_styles[line.style];
        // A line whose top has passed the upper edge is dropped whole, while one that starts
        // inside the lower edge is drawn even if it extends below.
        if (y >= m_rect.top) {
            const MathPrim::Rect2f box(line.left, m_rect.right, y, y + style.lineHeight);
            fonts->DrawText(box, line.text.c_str(), style.style.fontName.c_str(), style.style.colour,
                            style.style.dropShadow, 0);
        }
        y += style.lineHeight;
        if (y > m_rect.bottom) break;
    }
}
