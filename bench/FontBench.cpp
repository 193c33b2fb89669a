// Text: laying out and drawing a 10 KiB paragraph through the font database
// (FreeType typeface, glyphs already cached, wrapped in a box as wide as
// the window, drawn through the font renderer on the null device), paired
// with a plain loop over a table of the same cached glyph metrics that
// makes the same line breaks and writes the same vertices (six a glyph,
// batches of 64 glyphs handed to the device) for the same paragraph: what
// any text drawn from a glyph cache has to do at the least. The paragraph is
// Latin, so the reference breaks lines only after white space; before
// timing it checks that its quads equal the game's, vertex for vertex.
//
//   vs_cached_glyphs = reference time / our time (0.5 is twice the
//   reference's time).
//
// The typeface is DejaVu Sans (fonts-dejavu-core) at size 12, found through
// fontconfig; the benchmark reports an error when it is missing.
#include "PairedBench.h"

#include "Cross/Font/FontDB.h"
#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/FontTypeface.h"
#include "Cross/Font/FontTypefaceFactory.h"
#include "Cross/Font/TextLayout.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/TextFormat.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Window.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Win/SystemFont.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr size_t kParagraphBytes = 10 * 1024;
constexpr int kTypefaceSize = 12;

std::u16string Paragraph()
{
    const std::u16string sentence = u"The quick brown fox jumps over the lazy dog, 0123456789 times (again)! ";
    std::u16string text;
    while (text.size() * sizeof(char16_t) < kParagraphBytes) text += sentence;
    text.resize(kParagraphBytes / sizeof(char16_t));
    return text;
}

std::string DejaVuSans()
{
    std::unique_ptr<Win::FontSurface> surface = Win::FontSurface::Create(100, 100);
    if (!surface) return {};
    std::unique_ptr<Win::Font> font = Win::Font::Create(*surface, "DejaVu Sans", 16, Win::Font::kWeightDontCare);
    return font ? font->GetFileName() : std::string();
}

// What the reference keeps of a cached glyph, in a table indexed by the
// character code.
struct CachedGlyph {
    int32_t advance = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    float width = 0.0f; // in target units
    float height = 0.0f;
    float uMin = 0.0f, uMax = 0.0f, vMin = 0.0f, vMax = 0.0f;
    bool breaksAfter = false; // white space
    bool present = false;
};

// Lays the paragraph out from the table and writes its vertices: greedy
// lines broken after the last white space that fits, glyphs on the pixel
// grid, one colour at the top and one at the bottom, batches of 64 glyphs.
class CachedGlyphText {
public:
    static constexpr size_t kBatchVertices = 384;

    CachedGlyphText(FontTypeface& typeface, const TextFormat& format, uint16_t targetWidth, uint16_t targetHeight,
                    vx::Shader* shader)
        : m_format(format), m_shader(shader), m_targetWidth(targetWidth), m_px(1.0f / float(targetWidth)),
          m_py(1.0f / float(targetHeight)),
          m_lineHeight(float(typeface.GetHeight()) * m_py + format.spaceAbove + format.spaceBelow)
    {
        for (uint16_t code = 0; code < m_table.size(); ++code) {
            const FontGlyph* glyph = typeface.GetGlyph(code);
            if (glyph == nullptr || glyph->page != 0) continue;
            CachedGlyph& cached = m_table[code];
            cached.advance = glyph->advance + typeface.GetSpacing();
            cached.xOffset = glyph->xOffset;
            cached.yOffset = glyph->yOffset;
            cached.width = float(glyph->width) * m_px;
            cached.height = float(glyph->height) * m_py;
            cached.uMin = glyph->uMin;
            cached.uMax = glyph->uMin + glyph->uSize;
            cached.vMin = glyph->vMin;
            cached.vMax = glyph->vMin + glyph->vSize;
            cached.breaksAfter = code == u' ' || code == u'\t';
            cached.present = true;
        }
    }

    // False for a character outside the table.
    bool Covers(const std::u16string& text) const
    {
        for (char16_t c : text)
            if (c >= m_table.size() || !m_table[c].present) return false;
        return true;
    }

    // The vertices drawn, when `record` is given.
    void Draw(const std::u16string& text, std::vector<vx::ImmediateVertex>* record)
    {
        const auto wrapPixels = int32_t((m_format.right - m_format.left) * float(m_targetWidth));
        const size_t count = text.size();
        size_t start = 0;
        uint32_t line = 0;
        while (start < count) {
            // The line: glyphs while the running width stays below the box.
            int32_t used = 0;
            size_t end = start;
            size_t afterSpace = start;
            for (; end < count; ++end) {
                const CachedGlyph& glyph = m_table[text[end]];
                used += glyph.advance;
                if (used >= wrapPixels) break;
                if (glyph.breaksAfter && end > start) afterSpace = end + 1;
            }
            if (end < count && afterSpace > start) end = afterSpace;
            if (end == start) return;
            WriteLine(text, start, end, line++, record);
            start = end;
        }
        Flush(record);
    }

private:
    void WriteLine(const std::u16string& text, size_t start, size_t end, uint32_t line,
                   std::vector<vx::ImmediateVertex>* record)
    {
        const TextFormat& f = m_format;
        const float lineY = f.top + f.offsetY + f.spaceAbove + float(line) * m_lineHeight;
        const float lineRow = std::trunc(lineY / m_py);
        // The pen in whole pixels: the box's edge lies on the pixel grid.
        int32_t pen = int32_t(std::trunc((f.left + f.offsetX) / m_px));
        for (size_t i = start; i < end; ++i) {
            const CachedGlyph& glyph = m_table[text[i]];
            const float x0 = float(pen + glyph.xOffset) * m_px;
            const float y0 = (lineRow + float(glyph.yOffset)) * m_py;
            const float x1 = x0 + glyph.width;
            const float y1 = y0 + glyph.height;
            if (m_used + 6 > kBatchVertices) Flush(record);
            vx::ImmediateVertex* v = m_batch.data() + m_used;
            m_used += 6;
            Corner(v[0], x0, y1, f.textColourBottom, glyph.uMin, glyph.vMax);
            Corner(v[1], x0, y0, f.textColourTop, glyph.uMin, glyph.vMin);
            Corner(v[2], x1, y1, f.textColourBottom, glyph.uMax, glyph.vMax);
            Corner(v[3], x1, y1, f.textColourBottom, glyph.uMax, glyph.vMax);
            Corner(v[4], x0, y0, f.textColourTop, glyph.uMin, glyph.vMin);
            Corner(v[5], x1, y0, f.textColourTop, glyph.uMax, glyph.vMin);
            pen += glyph.advance;
        }
    }

    static void Corner(vx::ImmediateVertex& v, float x, float y, uint32_t colour, float u, float t)
    {
        v = vx::ImmediateVertex();
        v.x = x;
        v.y = y;
        v.diffuse = colour;
        v.u = u;
        v.v = t;
    }

    void Flush(std::vector<vx::ImmediateVertex>* record)
    {
        if (m_used == 0) return;
        vxDrawPrimitives(m_shader, vx::PRIM_TRIANGLELIST, m_batch.data(), static_cast<uint16_t>(m_used));
        if (record) record->insert(record->end(), m_batch.begin(), m_batch.begin() + m_used);
        m_used = 0;
    }

    std::array<CachedGlyph, 128> m_table{};
    TextFormat m_format;
    vx::Shader* m_shader;
    uint16_t m_targetWidth;
    float m_px;
    float m_py;
    float m_lineHeight;
    std::array<vx::ImmediateVertex, kBatchVertices> m_batch{};
    size_t m_used = 0;
};

bool SameVertex(const vx::ImmediateVertex& a, const vx::ImmediateVertex& b)
{
    return a.x == b.x && a.y == b.y && a.diffuse == b.diffuse && a.u == b.u && a.v == b.v;
}

// The game's quads as the font renderer writes them, against the
// reference's vertices.
bool SameQuads(const std::vector<GlyphQuad>& quads, const std::vector<vx::ImmediateVertex>& vertices)
{
    if (vertices.size() != quads.size() * 6) return false;
    for (size_t i = 0; i < quads.size(); ++i) {
        const GlyphQuad& q = quads[i];
        const vx::ImmediateVertex* v = &vertices[i * 6];
        vx::ImmediateVertex bottomLeft, topLeft, bottomRight, topRight;
        bottomLeft.x = topLeft.x = q.x0;
        bottomRight.x = topRight.x = q.x1;
        bottomLeft.y = bottomRight.y = q.y1;
        topLeft.y = topRight.y = q.y0;
        bottomLeft.diffuse = bottomRight.diffuse = q.colourBottom;
        topLeft.diffuse = topRight.diffuse = q.colourTop;
        bottomLeft.u = topLeft.u = q.uMin;
        bottomRight.u = topRight.u = q.uMax;
        bottomLeft.v = bottomRight.v = q.vMax;
        topLeft.v = topRight.v = q.vMin;
        const vx::ImmediateVertex six[] = {bottomLeft, topLeft, bottomRight, bottomRight, topLeft, topRight};
        for (int k = 0; k < 6; ++k)
            if (!SameVertex(v[k], six[k])) return false;
    }
    return true;
}

void BM_FontParagraph(benchmark::State& state)
{
    const std::string fontFile = DejaVuSans();
    if (fontFile.empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gravetide-fontbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Font");
    std::filesystem::remove(folder / "Font" / "sans.ttf");
    std::filesystem::create_symlink(fontFile, folder / "Font" / "sans.ttf");
    std::ofstream(folder / "Font" / "Bench.fnt")
        << "font = { type = 'FreeType2', file = 'sans.ttf', sizeDefault = " << kTypefaceSize << " }\n";

    vx::DriverDesc nullDriver;
    nullDriver.name = "Null";
    vxOpenDevice(&nullDriver);
    vxBeginScene();
    Plat::Window::SetWindowSize(0, 0, 1024, 768);
    FilePath::AddAlias("data", "fontbench", 100, FilePathHD::Create(folder.c_str(), 1));
    Inv::Warehouse::Setup();
    FontDB::Create();
    FontDB& fonts = *FontDB::Instance();
    fonts.SetRenderer(std::make_unique<FontRenderImp>());
    fonts.RegisterFactory(std::make_unique<FontTypefaceFactoryFT2>());
    const bool loaded = fonts.LoadTypefaceFile("Data:Font/Bench.fnt");

    const std::u16string text = Paragraph();
    TextFormat format;
    format.SetFontName("Bench");
    format.right = 1.0f;
    format.bottom = 1000.0f; // every line inside the box: every glyph drawn
    format.wrapMode = 1;
    auto ours = [&] {
        fonts.BeginRender();
        fonts.RenderText(text.c_str(), format);
        fonts.EndRender();
    };

    Inv::Resource* held = loaded ? fonts.FindTypeface("Bench") : nullptr;
    auto* typeface = held ? held->GetDataAs<FontTypefaceTexture>() : nullptr;
    if (typeface == nullptr) {
        state.SkipWithError("the typeface did not load");
    } else {
        ours(); // every glyph rasterised and cached before timing
        ShaderImp* pageShader = typeface->GetPageShader(0);
        fonts.BeginRender();
        CachedGlyphText cached(*typeface, format, fonts.GetTargetWidth(), fonts.GetTargetHeight(),
                               pageShader ? pageShader->GetDeviceShader() : nullptr);
        std::vector<vx::ImmediateVertex> vertices;
        cached.Draw(text, &vertices);
        fonts.EndRender();
        auto reference = [&] {
            fonts.BeginRender();
            cached.Draw(text, nullptr);
            fonts.EndRender();
        };
        ours();
        if (!cached.Covers(text) || typeface->GetPageShader(1) != nullptr) {
            state.SkipWithError("the paragraph's glyphs are not all on the first page");
        } else if (!SameQuads(fonts.GetPreparedText().GetQuads(), vertices)) {
            state.SkipWithError("the reference's quads differ from the game's");
        } else {
            benchpair::RunPaired(state, "vs_cached_glyphs", static_cast<int64_t>(kParagraphBytes), ours, reference);
            state.counters["lines"] = fonts.GetPreparedText().GetLines().size();
            state.counters["quads"] = fonts.GetPreparedText().GetQuads().size();
        }
    }
    if (held) held->Release();

    FontDB::Destroy();
    Inv::Warehouse::Shutdown();
    FilePath::RemoveAlias("data", "fontbench");
    vxEndScene();
    vxDestroyDevice();
    vxResetState();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FontParagraph)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
