#pragma once
// The font renderer: the last step of drawing text, owned by the font
// database. `Begin` and `End` bracket every text pass (the matrices that
// map the normalised target square, x right and y down from 0 to 1, onto
// the device); `GetViewport` sizes the pass; the layout hands it coloured
// boxes and glyph quads to draw at once.
#include <string>
#include <vector>

#include "Cross/Vantix/Common/vxRecords.h"
#include "math/Matrix44f.h"
#include "math/MathPrim.h"

class FontTypeface;
struct ColourBox;
struct GlyphQuad;

class FontRender {
public:
    virtual ~FontRender() = default;
    // Untextured boxes with their vertical gradients.
    virtual void DrawBoxes(const std::vector<ColourBox>& boxes) = 0;
    // Glyph quads of the typeface's pages.
    virtual void DrawGlyphs(FontTypeface& typeface, const std::vector<GlyphQuad>& quads) = 0;
    virtual void Begin() = 0;
    virtual void End() = 0;
    // The device's current viewport (x0, x1, y0, y1) in normalised units.
    virtual MathPrim::Rect2f GetViewport() const = 0;
};

// Draws through the render device: glyphs page by page with the page's
// shader, at most 64 glyphs or 4 boxes a draw call.
class FontRenderImp final : public FontRender {
public:
    static constexpr size_t kGlyphVertices = 384; // 64 quads of 6
    static constexpr size_t kBoxVertices = 24;    // 4 boxes of 6
    static constexpr uint32_t kMaxPages = 128;

    FontRenderImp();
    void DrawBoxes(const std::vector<ColourBox>& boxes) override;
    // Quads on pages from kMaxPages on are not drawn (a warning says so,
    // once a typeface); the others are.
    void DrawGlyphs(FontTypeface& typeface, const std::vector<GlyphQuad>& quads) override;
    // Saves the device's projection and model-view matrices and loads the
    // text ones; End restores them.
    void Begin() override;
    void End() override;
    MathPrim::Rect2f GetViewport() const override;

    const Math::Matrix44f& GetProjection() const { return m_projection; }
    // x' = 2x - 1, y' = 1 - 2y.
    const Math::Matrix44f& GetModelView() const { return m_modelView; }

private:
    Math::Matrix44f m_projection;
    Math::Matrix44f m_modelView;
    std::vector<vx::ImmediateVertex> m_glyphVertices;
    std::vector<vx::ImmediateVertex> m_boxVertices;
    std::vector<std::string> m_pageWarnings; // typefaces told of pages beyond the set
};
