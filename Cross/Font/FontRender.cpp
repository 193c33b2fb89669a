#include "Cross/Font/FontRender.h"

#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/FontTypeface.h"
#include "Cross/Font/TextLayout.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstring>

namespace {
constexpr int32_t kProjectionStack = 0;
constexpr int32_t kModelViewStack = 1;

// Four lanes of a vertex, written with one 16-byte store: a rectangle's
// six vertices are 240 bytes, fifteen such stores instead of a store a
// field. Colours ride in float lanes bit for bit (moves only, no
// arithmetic).
using Lanes = float __attribute__((vector_size(16)));
static_assert(sizeof(vx::ImmediateVertex) == 40, "two vertices are five lane groups");
static_assert(offsetof(vx::ImmediateVertex, y) == 4 && offsetof(vx::ImmediateVertex, diffuse) == 24 &&
              offsetof(vx::ImmediateVertex, specular) == 28 && offsetof(vx::ImmediateVertex, u) == 32 &&
              offsetof(vx::ImmediateVertex, v) == 36);

void StoreLanes(unsigned char* at, Lanes lanes)
{
    std::memcpy(at, &lanes, sizeof(lanes));
}

// A batch of vertices written in place and handed to the device whole.
class VertexBatch {
public:
    VertexBatch(std::vector<vx::ImmediateVertex>& storage, size_t capacity, vx::Shader* shader)
        : m_capacity(capacity), m_shader(shader)
    {
        if (storage.size() < capacity) storage.resize(capacity);
        m_vertices = storage.data();
    }
    ~VertexBatch() { Flush(); }
    VertexBatch(const VertexBatch&) = delete;
    VertexBatch& operator=(const VertexBatch&) = delete;

    // Two triangles: (bottom-left, top-left, bottom-right) and (bottom-right,
    // top-left, top-right); top corners take the top colour and vMin. A full
    // batch goes to the device.
    void AppendRectangle(float x0, float x1, float y0, float y1, uint32_t top, uint32_t bottom, float uMin, float uMax,
                         float vMin, float vMax)
    {
        // Each vertex is x, y, z, the normal, diffuse, specular, u, v; all
        // but x, y, diffuse, u and v are zero. Every lane group is made
        // from the values: copying one just written would read back stores
        // the processor has not merged yet.
        const float t = std::bit_cast<float>(top);
        const float b = std::bit_cast<float>(bottom);
        auto* out = reinterpret_cast<unsigned char*>(m_vertices + m_used);
        const Lanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
        // (x0, y1, bottom, uMin, vMax), (x0, y0, top, uMin, vMin)
        StoreLanes(out + 0, Lanes{x0, y1, 0.0f, 0.0f});
        StoreLanes(out + 16, Lanes{0.0f, 0.0f, b, 0.0f});
        StoreLanes(out + 32, Lanes{uMin, vMax, x0, y0});
        StoreLanes(out + 48, zero);
        StoreLanes(out + 64, Lanes{t, 0.0f, uMin, vMin});
        // (x1, y1, bottom, uMax, vMax) twice
        StoreLanes(out + 80, Lanes{x1, y1, 0.0f, 0.0f});
        StoreLanes(out + 96, Lanes{0.0f, 0.0f, b, 0.0f});
        StoreLanes(out + 112, Lanes{uMax, vMax, x1, y1});
        StoreLanes(out + 128, zero);
        StoreLanes(out + 144, Lanes{b, 0.0f, uMax, vMax});
        // (x0, y0, top, uMin, vMin), (x1, y0, top, uMax, vMin)
        StoreLanes(out + 160, Lanes{x0, y0, 0.0f, 0.0f});
        StoreLanes(out + 176, Lanes{0.0f, 0.0f, t, 0.0f});
        StoreLanes(out + 192, Lanes{uMin, vMin, x1, y0});
        StoreLanes(out + 208, zero);
        StoreLanes(out + 224, Lanes{t, 0.0f, uMax, vMin});
        m_used += 6;
        if (m_used >= m_capacity) Flush();
    }

    void Flush()
    {
        if (m_used == 0) return;
        vxDrawPrimitives(m_shader, vx::PRIM_TRIANGLELIST, m_vertices, static_cast<uint16_t>(m_used));
        m_used = 0;
    }

private:
    vx::ImmediateVertex* m_vertices; // the renderer's storage, as large as the batch
    size_t m_capacity;
    vx::Shader* m_shader;
    size_t m_used = 0;
};
} // namespace

FontRenderImp::FontRenderImp()
    : m_modelView(Math::Matrix44f::MakeScale(Math::Vector3f(2.0f, -2.0f, 1.0f))
                      .Multiply(Math::Matrix44f::MakeTranslation(Math::Vector3f(-1.0f, 1.0f, 0.0f))))
{}

void FontRenderImp::DrawBoxes(const std::vector<ColourBox>& boxes)
{
    VertexBatch batch(m_boxVertices, kBoxVertices, nullptr);
    for (const ColourBox& box : boxes)
        batch.AppendRectangle(box.x0, box.x1, box.y0, box.y1, box.colourTop, box.colourBottom, 0.0f, 0.0f, 0.0f, 0.0f);
}

void FontRenderImp::DrawGlyphs(FontTypeface& typeface, const std::vector<GlyphQuad>& quads)
{
    auto* paged = dynamic_cast<FontTypefaceTexture*>(&typeface);
    std::bitset<kMaxPages> done;
    bool outOfRange = false;
    // Pages in the order their first quads come; each pass over the quads
    // notes where the next page not drawn yet starts.
    // Held apart from the vector: the vertices written could be taken for it.
    const GlyphQuad* const all = quads.data();
    const size_t count = quads.size();
    size_t first = 0;
    while (first < count) {
        const uint32_t page = all[first].page;
        if (page >= kMaxPages) {
            outOfRange = true;
            ++first;
            continue;
        }
        if (done.test(page)) {
            ++first;
            continue;
        }
        ShaderImp* pageShader = paged ? paged->GetPageShader(page) : nullptr;
        VertexBatch batch(m_glyphVertices, kGlyphVertices, pageShader ? pageShader->GetDeviceShader() : nullptr);
        size_t next = count;
        for (size_t i = first; i < count; ++i) {
            const GlyphQuad& q = all[i];
            const uint32_t quadPage = q.page;
            if (quadPage != page) {
                if (next == count && (quadPage >= kMaxPages || !done.test(quadPage))) next = i;
                continue;
            }
            batch.AppendRectangle(q.x0, q.x1, q.y0, q.y1, q.colourTop, q.colourBottom, q.uMin, q.uMax, q.vMin, q.vMax);
        }
        batch.Flush();
        done.set(page);
        first = next;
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
