#include "Cross/Font/FontRender.h"

#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/FontTypeface.h"
#include "Cross/Font/TextLayout.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <bitset>

namespace {
constexpr int32_t kProjectionStack = 0;
constexpr int32_t kModelViewStack = 1;

vx::ImmediateVertex TextVertex(float x, float y, uint32_t colour, float u, float v)
{
    vx::ImmediateVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.diffuse = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Two triangles: (bottom-left, top-left, bottom-right) and (bottom-right,
// top-left, top-right); top corners take the top colour and vMin.
void AppendRectangle(std::vector<vx::ImmediateVertex>& out, float x0, float x1, float y0, float y1, uint32_t top,
                     uint32_t bottom, float uMin, float uMax, float vMin, float vMax)
{
    const vx::ImmediateVertex bottomLeft = TextVertex(x0, y1, bottom, uMin, vMax);
    const vx::ImmediateVertex topLeft = TextVertex(x0, y0, top, uMin, vMin);
    const vx::ImmediateVertex bottomRight = TextVertex(x1, y1, bottom, uMax, vMax);
    const vx::ImmediateVertex topRight = TextVertex(x1, y0, top, uMax, vMin);
    const vx::ImmediateVertex six[] = {bottomLeft, topLeft, bottomRight, bottomRight, topLeft, topRight};
    out.insert(out.end(), std::begin(six), std::end(six));
}

void Flush(std::vector<vx::ImmediateVertex>& vertices, vx::Shader* shader)
{
    if (vertices.empty()) return;
    vxDrawPrimitives(shader, vx::PRIM_TRIANGLELIST, vertices.data(), static_cast<uint16_t>(vertices.size()));
    vertices.clear();
}
} // namespace

FontRenderImp::FontRenderImp()
    : m_modelView(Math::Matrix44f::MakeScale(Math::Vector3f(2.0f, -2.0f, 1.0f))
                      .Multiply(Math::Matrix44f::MakeTranslation(Math::Vector3f(-1.0f, 1.0f, 0.0f))))
{}

void FontRenderImp::DrawBoxes(const std::vector<ColourBox>& boxes)
{
    m_boxVertices.reserve(kBoxVertices);
    for (const ColourBox& box : boxes) {
        AppendRectangle(m_boxVertices, box.x0, box.x1, box.y0, box.y1, box.colourTop, box.colourBottom, 0.0f, 0.0f,
                        0.0f, 0.0f);
        if (m_boxVertices.size() >= kBoxVertices) Flush(m_boxVertices, nullptr);
    }
    Flush(m_boxVertices, nullptr);
}

void FontRenderImp::DrawGlyphs(FontTypeface& typeface, const std::vector<GlyphQuad>& quads)
{
    m_glyphVertices.reserve(kGlyphVertices);
    auto* paged = dynamic_cast<FontTypefaceTexture*>(&typeface);
    std::bitset<kMaxPages> done;
    bool outOfRange = false;
    for (size_t first = 0; first < quads.size(); ++first) {
        const uint32_t page = quads[first].glyph->page;
        if (page >= kMaxPages) {
            outOfRange = true;
            continue;
        }
        if (done.test(page)) continue;
        ShaderImp* pageShader = paged ? paged->GetPageShader(page) : nullptr;
        vx::Shader* shader = pageShader ? pageShader->GetDeviceShader() : nullptr;
        for (size_t i = first; i < quads.size(); ++i) {
            const GlyphQuad& q = quads[i];
            if (q.glyph->page != page) continue;
            AppendRectangle(m_glyphVertices, q.x0, q.x1, q.y0, q.y1, q.colourTop, q.colourBottom, q.uMin, q.uMax,
                            q.vMin, q.vMax);
            if (m_glyphVertices.size() >= kGlyphVertices) Flush(m_glyphVertices, shader);
        }
        Flush(m_glyphVertices, shader);
        done.set(page);
    }
    // Said once a typeface: the same text comes back every frame.
    if (outOfRange &&
        std::find(m_pageWarnings.begin(), m_pageWarnings.end(), typeface.GetName()) == m_pageWarnings.end()) {
        m_pageWarnings.emplace_back(typeface.GetName());
        dbWarningf(DB_CODE("FONT"), "Glyphs on pages beyond %u of typeface (%s) are not drawn", kMaxPages,
                   typeface.GetName());
    }
}

void FontRenderImp::Begin()
{
    vxPushMatrix(kModelViewStack);
    vxPushMatrix(kProjectionStack);
    vxLoadMatrix(kProjectionStack, &m_projection.m[0][0]);
    vxLoadMatrix(kModelViewStack, &m_modelView.m[0][0]);
}

void FontRenderImp::End()
{
    vxPopMatrix(kModelViewStack);
    vxPopMatrix(kProjectionStack);
}

MathPrim::Rect2f FontRenderImp::GetViewport() const
{
    float rect[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    vxGetViewport(rect);
    return MathPrim::Rect2f(rect[0], rect[1], rect[2], rect[3]);
}
