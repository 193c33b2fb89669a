#pragma once
// FreeType typefaces ("FreeType2"): a font file beside its ".fnt"
// definition, opened as a byte stream through the file library (the face
// owns the stream), sized for the screen's 96 dots per inch: the character
// height in 26.6 is size x 4608 / 96, so size 10 draws glyphs 7.5 pixels
// tall.
//
// Glyphs are rendered anti-aliased; in the display's enhanced mode (the
// antialias mode flag) with light hinting, and faint pixels of glyphs of
// at most 14 rows are strengthened (FT2Coverage).
//
// FreeType is reached only from FontTypefaceFT2.cpp. A typeface needs the
// factory's library until it goes (the font database deletes typefaces
// first). Main thread only.
#include "Cross/Font/TextureTypeface.h"

#include <cstdint>
#include <memory>
#include <string>

class FontTypefaceFT2 final : public TextureTypeface {
public:
    struct Face; // the FreeType face, owned

    FontTypefaceFT2(const char* name, const char* path, std::unique_ptr<Face> face, uint16_t lineHeight26_6,
                    int32_t ascent);
    ~FontTypefaceFT2() override;

    // The face's line height in pixels (its 26.6 height shifted down).
    uint16_t GetHeight() const override { return static_cast<uint16_t>(m_lineHeight26_6 >> 6); }
    uint16_t GetLineHeight26_6() const { return m_lineHeight26_6; }
    // The character height in whole pixels: where the baseline lies below
    // the line top.
    int32_t GetAscent() const { return m_ascent; }

protected:
    bool RasteriseGlyph(uint16_t character, FontGlyph& glyph) override;
    bool CopyGlyph(GlyphPage& page, int32_t x, int32_t y) override;

private:
    std::unique_ptr<Face> m_face;
    uint16_t m_lineHeight26_6;
    int32_t m_ascent;
    bool m_enhanced = false; // of the glyph last rendered
};

// The coverage written for a grey pixel c of a glyph of `rows` rows: in
// enhanced mode a small glyph's faint pixels (17 to 143) become 144.
uint8_t FT2Coverage(uint8_t c, int32_t rows, bool enhanced);

// The font file of a definition: `file` in the definition's folder. False
// for a name that could leave that folder (an alias, an absolute path, a
// ".." component), an empty one, or a result longer than a path buffer.
bool MakeFontFilePath(const char* definitionPath, const char* file, std::string& out);
