#pragma once
// System typefaces ("Windows"): a font installed in the system, chosen by
// face name, cell height and weight (Engine/Win's system fonts). Each
// character is measured by its advance and drawn at the origin of the
// factory's shared surface; the block of its advance by the line height is
// copied into the glyph pages, so a glyph is drawn as the whole cell, at
// the pen and the line top.
//
// Characters wider than the surface, or a font taller than it, are
// refused; the layout then draws the missing character. A typeface draws on
// the surface it shares with its factory. Main thread only.
#include "Cross/Font/TextureTypeface.h"

#include <cstdint>
#include <memory>

namespace Win {
class Font;
class FontSurface;
} // namespace Win

class FontTypefaceWin final : public TextureTypeface {
public:
    // The surface is shared with the factory.
    FontTypefaceWin(const char* name, const char* path, std::shared_ptr<Win::FontSurface> surface,
                    std::unique_ptr<Win::Font> font);
    ~FontTypefaceWin() override;

    // The font's line height (tmHeight).
    uint16_t GetHeight() const override { return m_lineHeight; }
    const Win::Font& GetFont() const { return *m_font; }

protected:
    bool RasteriseGlyph(uint16_t character, FontGlyph& glyph) override;
    bool CopyGlyph(GlyphPage& page, int32_t x, int32_t y) override;

private:
    std::shared_ptr<Win::FontSurface> m_surface;
    std::unique_ptr<Win::Font> m_font;
    uint16_t m_lineHeight;
    uint16_t m_character = 0; // last measured
    int32_t m_width = 0;
};
