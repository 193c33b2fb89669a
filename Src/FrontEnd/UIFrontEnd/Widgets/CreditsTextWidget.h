#pragma once
// The credits' scrolling text: a range of localised strings laid out as
// centred lines in three styles (title, subtitle, normal) that move up
// through the widget's rectangle at kScrollSpeed screen units a second,
// starting below its bottom edge.
//
// A string that starts with "%1title%" is a title line, one that starts with
// "%2subtitle%" a subtitle line (markers in any letter case, removed from
// the line; a string no longer than its marker is a normal line); ids
// without a string are skipped. The scroll stops once the first line at or
// below the rectangle's top is one of the last four (or no line is left
// there, or there are no lines at all), so the last lines stay readable;
// UpdateScroll reports the end kEndPause seconds later.
//
// Each style's line height is its typeface's height in the font database;
// without the database or the typeface a line is kFallbackLineHeight high,
// so the text still scrolls and ends. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/UI/Widget.h"

class CreditsTextWidget : public UI::CustomWidget {
public:
    static constexpr float kScrollSpeed = 0.05f;
    static constexpr float kEndPause = 4.0f;
    static constexpr float kFallbackLineHeight = 0.03f;
    enum Style : int32_t { kTitle = 0, kSubtitle = 1, kNormal = 2 };

    struct TextStyle {
        std::string fontName;
        uint32_t colour = 0xFFFFFFFFu; // 0xAARRGGBB
        bool dropShadow = false;
    };
    struct Line {
        int32_t style = kNormal;
        float left = 0.0f;
        std::u16string text;
    };

    // Binds the widget and its render handler; the rectangle is the
    // widget's as it is now.
    CreditsTextWidget(UI::Screen* screen, const char* widgetName, const TextStyle& title, const TextStyle& subtitle,
                      const TextStyle& normal);

    // Lays out the strings first..last (both included) and restarts. At most
    // kMaxIds ids are looked up (a range from data could otherwise hold the
    // frame for minutes); the rest is left out with a trace line.
    static constexpr uint32_t kMaxIds = 65536;
    void SetText(uint32_t first, uint32_t last);
    // Back to the start: scrolling, the first line at the bottom edge.
    void Restart();
    // Scrolls by dt seconds; true once the scroll has stopped and kEndPause
    // seconds have passed since.
    bool UpdateScroll(float dt);

    const std::vector<Line>& GetLines() const { return m_lines; }
    bool IsScrolling() const { return m_scrolling; }
    // The top of the first line (screen units).
    float GetPosition() const { return m_position; }
    float GetLineHeight(int32_t style) const;

private:
    // Whether the scroll has reached its end at the current position.
    bool ReachedEnd() const;
    void Render();

    struct StyleState {
        TextStyle style;
        float lineHeight = kFallbackLineHeight;
    };
    StyleState m_styles[3];
    std::vector<Line> m_lines;
    UI::Rect2f m_rect;
    bool m_scrolling = true;
    float m_position = 0.0f;
    float m_endTimer = 0.0f;
};
