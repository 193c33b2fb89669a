#pragma once
// Text layout: a wide string and a TextFormat become glyphs of a typeface,
// lines (at line breaks, and wrapped at the box width when the format asks,
// breaking after white space or between East Asian ideographs), glyph quads
// on the pixel grid of the target clipped to the box, coloured with a
// vertical gradient, and the drop shadow, selection boxes and caret.
//
// Positions are normalised target units, x right and y down; px and py are
// the sizes of one target pixel. The font database lays out into one
// PreparedText for every text operation. Main thread only.
#include <cstdint>
#include <vector>

#include "Cross/RenderAnim/TextFormat.h"
#include "math/MathPrim.h"

class FontRender;
class FontTypeface;
struct FontGlyph;

struct TextLine {
    uint32_t start = 0; // index of the first glyph
    uint32_t count = 0; // glyphs, the line break not among them
};

struct GlyphQuad {
    float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f;
    float uMin = 0.0f, uMax = 0.0f, vMin = 0.0f, vMax = 0.0f;
    float lineY = 0.0f; // the top of its line
    uint32_t page = 0;  // the glyph's texture page, beside the quad for drawing
    const FontGlyph* glyph = nullptr;
    // Before colouring their alpha bytes hold the gradient positions at the
    // quad's top and bottom (0 and 255 unless clipped).
    uint32_t colourTop = 0;
    uint32_t colourBottom = 0;
};

struct QuadSource {
    uint32_t glyph = 0; // index in the glyph list
    uint32_t line = 0;  // index in the line list
};

struct ColourBox {
    float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f;
    uint32_t colourTop = 0;
    uint32_t colourBottom = 0;
};

class PreparedText {
public:
    // Forgets everything of the last text.
    void Reset();
    // Glyphs and lines of the text on a target of that many pixels (an
    // empty target lays out nothing).
    void Layout(FontTypeface& typeface, const char16_t* text, const TextFormat& format, uint16_t targetWidth,
                uint16_t targetHeight);
    // The quads, shadow quads, selection boxes and caret of the laid-out
    // text, coloured.
    void Build();
    // The bounding rectangle of the quads (x0, x1, y0, y1), its height
    // rounded up to whole typeface heights; zero without quads.
    MathPrim::Rect2f Extent() const;
    // The glyph index of the first quad nearest to the point; false without
    // quads.
    bool HitTest(float x, float y, uint32_t* index) const;
    // Selection boxes, caret, shadow, then text.
    void Draw(FontRender& render) const;

    const std::vector<const FontGlyph*>& GetGlyphs() const { return m_glyphs; }
    const std::vector<TextLine>& GetLines() const { return m_lines; }
    const std::vector<GlyphQuad>& GetQuads() const { return m_quads; }
    const std::vector<QuadSource>& GetSources() const { return m_sources; }
    const std::vector<GlyphQuad>& GetShadowQuads() const { return m_shadowQuads; }
    const std::vector<ColourBox>& GetSelectionBoxes() const { return m_selectionBoxes; }
    const std::vector<ColourBox>& GetCaret() const { return m_caret; } // none or one
    // The height of a line: typeface height plus the format's spaces.
    float GetLineHeight() const;

private:
    // Quads of the glyphs by line. With `gradient` (top and bottom colour)
    // each quad is coloured as it is made; without, it keeps its gradient
    // positions for the selection and caret to read.
    void BuildQuads(const std::vector<const FontGlyph*>& glyphs, const std::vector<TextLine>& lines, float shiftX,
                    float shiftY, std::vector<GlyphQuad>& quads, std::vector<QuadSource>& sources,
                    const uint32_t* gradient) const;
    void BuildSelection();
    void BuildCaret();

    FontTypeface* m_typeface = nullptr;
    TextFormat m_format;
    uint16_t m_targetWidth = 0;
    float m_px = 0.0f;
    float m_py = 0.0f;
    std::vector<const FontGlyph*> m_glyphs;
    std::vector<TextLine> m_lines;
    std::vector<GlyphQuad> m_quads;
    std::vector<QuadSource> m_sources;
    std::vector<GlyphQuad> m_shadowQuads;
    std::vector<QuadSource> m_shadowSources;
    std::vector<ColourBox> m_selectionBoxes;
    std::vector<ColourBox> m_caret;
};
