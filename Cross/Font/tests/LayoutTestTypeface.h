#pragma once
// A typeface for layout tests: every character but U+2603 has a glyph,
// made on first use: 8 pixels of advance, a 6 x 12 bitmap one pixel right
// of the pen and two below the line top, on page 0 ("p" and "q" on page
// 1), in a typeface 16 pixels high. A 256 x 256 target makes a pixel
// exactly 1/256.
#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/FontTypeface.h"

#include <map>
#include <string>

namespace layouttest {

constexpr float kPixel = 1.0f / 256.0f;
constexpr uint16_t kTarget = 256;
constexpr uint16_t kUnknown = 0x2603;

class LayoutTypeface final : public FontTypeface {
public:
    const FontGlyph* GetGlyph(uint16_t code) override
    {
        if (code == kUnknown) return nullptr;
        auto [it, made] = m_glyphs.try_emplace(code);
        FontGlyph& g = it->second;
        if (made) {
            g.character = code;
            g.page = (code == u'p' || code == u'q') ? 1 : 0;
            g.uMin = float(code % 16) / 16.0f;
            g.vMin = float(code / 16 % 16) / 16.0f;
            g.uSize = 6.0f / 256.0f;
            g.vSize = 12.0f / 256.0f;
            g.typefaceHeight = 16;
            g.advance = 8;
            g.xOffset = 1;
            g.yOffset = 2;
            g.width = 6;
            g.height = 12;
        }
        return &g;
    }
    uint16_t GetSpacing() const override { return spacing; }
    uint16_t GetHeight() const override { return 16; }
    const char* GetFileName() const override { return "Data:Font/Layout.fnt"; }
    void GetBlankGlyph(FontGlyph& out) override
    {
        out = FontGlyph();
        out.advance = 8;
        out.typefaceHeight = 16;
        out.height = 16;
    }
    uint16_t GetSpecialChar(int index) const override { return index == Special_Missing ? u'?' : u' '; }
    void SetSpecialChar(int, uint16_t) override {}

    uint16_t spacing = 0;

private:
    std::map<uint16_t, FontGlyph> m_glyphs;
};

} // namespace layouttest
