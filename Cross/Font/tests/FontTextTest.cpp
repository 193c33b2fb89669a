/*
 * Tests text from the database's calls down to the triangles sent to the device. One group puts a
 * typeface of fixed-size glyphs straight into the warehouse and gives the database a renderer that
 * only notes how many boxes and quads it gets, so layout can be checked in pixels of a 256 x 256
 * window. Another drives the real renderer on a recording device and checks batches, page order
 * and vertices. The front ends for the render proxy and for debug text are run against the same
 * database, and again after it has been destroyed.
 */
#include "Cross/Font/FontDB.h"

#include "Cross/Font/FontProxyText.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/TextLayout.h"
#include "Cross/Font/tests/FontTestDevice.h"
#include "Cross/Font/tests/LayoutTestTypeface.h"
#include "Cross/RenderAnim/RenderProxyImp.h"
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using layouttest::kPixel;

// Notes each draw with its number of boxes or quads, so a test sees both the order of the draws
// and their size; a draw of nothing would show up as a call with 0.
class TextRecordingRender final : public FontRender {
public:
    explicit TextRecordingRender(std::vector<std::string>& calls) : m_calls(calls) {}
    void DrawBoxes(const std::vector<ColourBox>& boxes) override
    {
        m_calls.push_back("boxes " + std::to_string(boxes.size()));
    }
    void DrawGlyphs(FontTypeface&, const std::vector<GlyphQuad>& quads) override
    {
        m_calls.push_back("glyphs " + std::to_string(quads.size()));
    }
    void Begin() override { m_calls.push_back("begin"); }
    void End() override { m_calls.push_back("end"); }
    MathPrim::Rect2f GetViewport() const override { return {0, 1, 0, 1}; }

private:
    std::vector<std::string>& m_calls;
};

// A database on a 256 x 256 window with the layout typeface "Layout" in
// the warehouse.
class FontText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before Create, because the database takes its target size from the window and the
        // expected values below are pixels of this size.
        Plat::Window::SetWindowSize(0, 0, 256, 256);
        Inv::Warehouse::Setup();
        auto typeface = std::make_unique<layouttest::LayoutTypeface>();
        // Text finds the typeface by this name, so it is set before the warehouse takes the
        // object. No factory or definition file is involved, and the database has no default
        // typeface until a test sets one.
        typeface->SetName("Layout");
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(typeface), FontDB::GetTypefaceTypeInfo()), nullptr);
        ASSERT_TRUE(FontDB::Create());
        m_fonts = FontDB::Instance();
        m_fonts->SetRenderer(std::make_unique<TextRecordingRender>(m_calls));
    }
    void TearDown() override
    {
        FontDB::Destroy();
        Inv::Warehouse::Shutdown();
    }
    static TextFormat Format(float left, float right, float top, float bottom, const char* typeface = "LAYOUT")
    {
        TextFormat format;
        format.SetFontName(typeface);
        format.left = left;
        format.right = right;
        format.top = top;
        format.bottom = bottom;
        return format;
    }

    // Not cleared when a test destroys the database itself; from then on that test must go through
    // the proxy or the debug text.
    FontDB* m_fonts = nullptr;
    std::vector<std::string> m_calls;
};

TEST_F(FontText, MeasureReachesOverEmptyLines)
{
    struct Case {
        const char* name;
        std::u16string text;
        const char* typeface;
        MathPrim::Rect2f want; // pixels
    };
    const Case cases[] = {
        {"one glyph: one line high", u"a", "Layout", {1, 7, 2, 18}},
        {"a break before", u"\na", "Layout", {1, 7, 2, 34}},
        {"two breaks after", u"a\n\n", "Layout", {1, 7, 2, 34}},
        {"a break alone", u"\n", "Layout", {0, 0, -16, 0}},
        {"nothing", u"", "Layout", {0, 0, 0, 0}},
        {"no such typeface", u"a", "Missing", {0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TextFormat format = Format(0, 1, 0, 1, k.typeface);
        format.dropShadow = 1; // measuring leaves shadow and editing out
        format.editing = 1;
        const MathPrim::Rect2f extent = m_fonts->MeasureText(k.text.c_str(), format);
        EXPECT_FLOAT_EQ(extent.x0, k.want.x0 * kPixel);
        EXPECT_FLOAT_EQ(extent.x1, k.want.x1 * kPixel);
        EXPECT_FLOAT_EQ(extent.y0, k.want.y0 * kPixel);
        EXPECT_FLOAT_EQ(extent.y1, k.want.y1 * kPixel);
        EXPECT_TRUE(m_fonts->GetPreparedText().GetShadowQuads().empty());
    }
    EXPECT_FLOAT_EQ(m_fonts->GetTypefaceHeight("layout"), 16 * kPixel);
    EXPECT_FLOAT_EQ(m_fonts->GetTypefaceHeight("Missing"), 0.0f);
}

TEST_F(FontText, CaretScrollKeepsTheCaretInTheBox)
{
    // A box 64 pixels wide at 64; ten glyphs of 8 pixels.
    struct Case {
        const char* name;
        uint32_t caret;
        int offset; // pixels
        float want; // pixels
    };
    // The offset is the scroll so far and the result the new one. Ten glyphs of 8 pixels, the last
    // one's ink ending at 72 + 7 = 79, overrun the box of 64 by 15, hence -15. Caret 2 scrolled by
    // -10 sits at 16 - 10 = 6, still inside, so nothing moves. Caret 0 at -40 is left of the box
    // and goes back to 0.
    const Case cases[] = {
        {"beyond the right edge: onto it", 10, 0, -15},
        {"an index past the text is its end", 50, 0, -15},
        {"inside: unchanged", 2, 0, 0},
        {"inside with a scroll: unchanged", 2, -10, -10},
        {"before the left edge: onto it", 0, -40, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TextFormat format = Format(0.25f, 0.5f, 0, 1);
        format.caretIndex = k.caret;
        format.offsetX = float(k.offset) * kPixel;
        EXPECT_FLOAT_EQ(m_fonts->GetCaretScroll(u"abcdefghij", format), k.want * kPixel);
    }
}

TEST_F(FontText, RenderAndHitTestNeedTheTypeface)
{
    TextFormat format = Format(0, 1, 0, 1);
    format.editing = 1;
    format.selectionEnd = 1;
    m_fonts->RenderText(u"ab", format);
    // One selected glyph and a caret make two draws of one box each, both before the glyphs, so
    // the text ends up on top of them.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"boxes 1", "boxes 1", "glyphs 2"}));
    m_calls.clear();
    m_fonts->RenderText(u"ab", Format(0, 1, 0, 1, "Missing"));
    EXPECT_TRUE(m_calls.empty());

    uint32_t index = 0;
    // Glyphs advance by 8 pixels, so 12 falls in the second one, from 8 to 16, which has index 1.
    EXPECT_TRUE(m_fonts->HitTest(u"ab", format, 12 * kPixel, 8 * kPixel, &index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(m_fonts->HitTest(u"ab", Format(0, 1, 0, 1, "Missing"), 0, 0, &index));
    EXPECT_FALSE(m_fonts->HitTest(u"", format, 0, 0, &index));
}

TEST_F(FontText, TheRenderProxysTextReachesTheDatabase)
{
    RenderProxyImp proxy;
    proxy.SetTextRenderer(&FontProxyText::Instance());
    RenderProxy::TextStyle style;
    style.typeface = proxy.GetTypeface("Layout");
    style.horizontalAlignment = 2; // right
    const RenderProxy::Size2f size = proxy.MeasureText(style, u"ab");
    // From the first glyph's ink at 1 to the end of the second's at 8 + 7 = 15 makes 14 pixels;
    // right alignment does not change the measured width.
    EXPECT_FLOAT_EQ(size.width, 14 * kPixel);
    EXPECT_FLOAT_EQ(size.height, 16 * kPixel);

    const RenderProxy::Rect2f rect{0.25f, 0.5f, 0.0f, 1.0f};
    // The box ends at 0.5, which is pixel 128. Right aligned, three glyphs of 8 pixels fill 104 to
    // 128, so the point at the edge goes to the third. Left aligned they would end at 64 + 24 =
    // 88.
    EXPECT_EQ(proxy.HitTestText(style, rect, rect, u"abc", 0.5f, 0.0f), 2) << "right aligned: c is at the right";
    style.horizontalAlignment = 0;
    // With the same rectangle twice the scroll starts from 0, so the result matches the first case
    // of the caret test.
    EXPECT_FLOAT_EQ(proxy.GetCaretScroll(style, rect, rect, u"abcdefghij", 10), -15 * kPixel);

    proxy.DrawText(style, rect, rect, u"abc", true, 1, 0, 1);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"boxes 1", "boxes 1", "glyphs 3"}));
    proxy.BeginRender();
    proxy.EndRender();
    EXPECT_EQ(m_calls.back(), "end");

    // Without a database the proxy's text is nothing.
    FontDB::Destroy();
    EXPECT_FLOAT_EQ(proxy.MeasureText(style, u"ab").width, 0.0f);
    EXPECT_EQ(proxy.HitTestText(style, rect, rect, u"abc", 0.5f, 0.0f), 0);
    // With no database the starting scroll comes back unchanged: the second rectangle's left edge
    // less the first's, 0.125 - 0.25 = -0.125.
    EXPECT_FLOAT_EQ(proxy.GetCaretScroll(style, rect, {0.125f, 0.5f, 0, 1}, u"abc", 3), -0.125f);
}

TEST(FontProxyTextTest, CopiesTheFormatFieldForField)
{
    TextFormat in;
    // The name fills its whole array, so the copy may not count on finding a terminator. It must
    // come out as 32 characters with a terminator of its own, or the string built from it below
    // would read on past the name.
    std::fill(std::begin(in.fontName), std::end(in.fontName), 'n'); // unterminated
    // The floats run from 1 to 8 and the colours and indices from 11 to 21, so one of these values
    // landing in another's field is noticed.
    in.left = 1, in.right = 2, in.top = 3, in.bottom = 4;
    in.wrapMode = 1, in.offsetX = 5, in.offsetY = 6, in.horizontalAlignment = 2, in.paragraphFormat = 1;
    in.spaceAbove = 7, in.spaceBelow = 8;
    in.textColourTop = 11, in.textColourBottom = 12, in.selectedTextColourTop = 13, in.selectedTextColourBottom = 14;
    in.selectionColourTop = 15, in.selectionColourBottom = 16, in.caretColourTop = 17, in.caretColourBottom = 18;
    in.dropShadow = 1, in.editing = 1, in.selectionStart = 19, in.selectionEnd = 20, in.caretIndex = 21;
    const TextFormat out = FontProxyText::ToTextFormat(in);
    EXPECT_EQ(std::string(out.fontName), std::string(32, 'n'));
    const float floats[] = {out.left,    out.right,   out.top,        out.bottom,
                            out.offsetX, out.offsetY, out.spaceAbove, out.spaceBelow};
    const float wantFloats[] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(floats[i], wantFloats[i]) << i;
    // Same order as wantWords: a field added here needs its value at the same place there, and a
    // higher loop bound.
    const uint32_t words[] = {uint32_t(out.wrapMode),
                              uint32_t(out.horizontalAlignment),
                              uint32_t(out.paragraphFormat),
                              out.textColourTop,
                              out.textColourBottom,
                              out.selectedTextColourTop,
                              out.selectedTextColourBottom,
                              out.selectionColourTop,
                              out.selectionColourBottom,
                              out.caretColourTop,
                              out.caretColourBottom,
                              out.dropShadow,
                              out.editing,
                              out.selectionStart,
                              out.selectionEnd,
                              out.caretIndex};
    const uint32_t wantWords[] = {1, 2, 1, 11, 12, 13, 14, 15, 16, 17, 18, 1, 1, 19, 20, 21};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(words[i], wantWords[i]) << i;
}

TEST_F(FontText, DebugTextReachesTheDatabase)
{
    FontDebugText& text = FontDebugText::Instance();
    TextFormat format;
    format.SetFontName("Layout");
    format.right = format.bottom = 1.0f;

    float extent[4] = {};
    text.MeasureText(extent, u"ab", format);
    EXPECT_FLOAT_EQ(extent[1] - extent[0], 14 * kPixel);
    EXPECT_FLOAT_EQ(text.GetTypefaceHeight("Layout"), 16 * kPixel);
    text.BeginRender();
    text.RenderText(u"ab", format);
    text.EndRender();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"begin", "glyphs 2", "end"}));

    FontDB::Destroy();
    // extent still holds the earlier result, so reading 0 afterwards shows that the call writes it
    // even without a database.
    text.MeasureText(extent, u"ab", format);
    EXPECT_FLOAT_EQ(extent[1], 0.0f);
    EXPECT_FLOAT_EQ(text.GetTypefaceHeight("Layout"), 0.0f);
}

std::vector<rendertest::ImmediateDraw>& FontImmediateDraws()
{
    // The device's own list, not a copy: clear() on it drops the draws of an earlier case, which
    // would otherwise be counted with the next.
    return rendertest::ImmediateDraws();
}

// The real renderer without database or warehouse: a test hands it quads directly and reads back
// the immediate draws they turned into.
class FontRenderImpDrawing : public fonttest::DeviceTest {
protected:
    // Quads of the glyphs of `codes`, one pixel-square each. Read as
    // floats, both colours are NaNs (one signalling): the vertices must
    // still carry their bits unchanged.
    std::vector<GlyphQuad> Quads(const std::u16string& codes)
    {
        std::vector<GlyphQuad> quads;
        for (char16_t c : codes) {
            GlyphQuad q;
            q.glyph = m_typeface.GetGlyph(c);
            q.page = q.glyph->page;
            // The corners are the same for each quad; a test that has to tell quads apart changes
            // x0 or page afterwards.
            q.x0 = 0.25f, q.x1 = 0.5f, q.y0 = 0.125f, q.y1 = 0.75f;
            q.uMin = 0.1f, q.uMax = 0.2f, q.vMin = 0.3f, q.vMax = 0.4f;
            q.colourTop = 0xFF0000FFu, q.colourBottom = 0xFFFF0000u;
            quads.push_back(q);
        }
        return quads;
    }

    layouttest::LayoutTypeface m_typeface;
    FontRenderImp m_render;
};

TEST_F(FontRenderImpDrawing, GlyphsGoPageByPageInBatchesOf64)
{
    struct Case {
        const char* name;
        std::u16string codes;
        std::vector<size_t> wantVertices;
    };
    // A glyph takes two triangles, so 6 vertices. The letters a and b share page 0, which gives
    // one draw of 12, and p on page 1 a draw of 6. Of 65 glyphs on one page, 64 fill a batch of 64
    // * 6 = 384 and the last goes out alone.
    const Case cases[] = {
        {"pages 0, 1, 0: page 0 first with both", u"apb", {12, 6}},
        {"65 glyphs of a page", std::u16string(65, u'a'), {384, 6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FontImmediateDraws().clear();
        m_render.DrawGlyphs(m_typeface, Quads(k.codes));
        std::vector<size_t> counts;
        for (const rendertest::ImmediateDraw& draw : FontImmediateDraws()) {
            counts.push_back(draw.vertices.size());
            EXPECT_EQ(draw.type, vx::PRIM_TRIANGLELIST);
        }
        EXPECT_EQ(counts, k.wantVertices);
    }
    // The third glyph (page 0) is drawn with the first.
    EXPECT_FLOAT_EQ(FontImmediateDraws().empty() ? 0.0f : FontImmediateDraws()[0].vertices[0].x, 0.25f);
}

TEST_F(FontRenderImpDrawing, BoxesGoFourADrawAndCornersTakeTheirColours)
{
    // Five boxes are one more than a draw holds: 4 * 6 = 24 vertices, then 6.
    std::vector<ColourBox> boxes(5, ColourBox{0.25f, 0.5f, 0.125f, 0.75f, 0xFF0000FFu, 0xFFFF0000u});
    m_render.DrawBoxes(boxes);
    ASSERT_EQ(FontImmediateDraws().size(), 2u);
    EXPECT_EQ(FontImmediateDraws()[0].vertices.size(), 24u);
    EXPECT_EQ(FontImmediateDraws()[1].vertices.size(), 6u);
    EXPECT_EQ(FontImmediateDraws()[0].shader, nullptr);

    FontImmediateDraws().clear();
    m_render.DrawGlyphs(m_typeface, Quads(u"a"));
    ASSERT_EQ(FontImmediateDraws().size(), 1u);
    const std::vector<vx::ImmediateVertex>& v = FontImmediateDraws()[0].vertices;
    // bottom-left, top-left, bottom-right, bottom-right, top-left, top-right
    const float xs[] = {0.25f, 0.25f, 0.5f, 0.5f, 0.25f, 0.5f};
    // y grows downwards, so the bottom corners take y1 = 0.75, vMax = 0.4 and colourBottom, and
    // the top ones y0 = 0.125, vMin = 0.3 and colourTop. The two triangles share the bottom-right
    // and top-left corners.
    const float ys[] = {0.75f, 0.125f, 0.75f, 0.75f, 0.125f, 0.125f};
    const float us[] = {0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.2f};
    const float vs[] = {0.4f, 0.3f, 0.4f, 0.4f, 0.3f, 0.3f};
    const uint32_t colours[] = {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu};
    ASSERT_EQ(v.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, xs[i]);
        EXPECT_FLOAT_EQ(v[i].y, ys[i]);
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].nx, 0.0f);
        EXPECT_EQ(v[i].ny, 0.0f);
        EXPECT_EQ(v[i].nz, 0.0f);
        EXPECT_EQ(v[i].specular, 0u);
        EXPECT_FLOAT_EQ(v[i].u, us[i]);
        EXPECT_FLOAT_EQ(v[i].v, vs[i]);
        EXPECT_EQ(v[i].diffuse, colours[i]);
    }
}

} // namespace

namespace {

// A typeface whose glyphs reach past the renderer's set of 128 pages: the
// quads of those pages are left out, the others still draw, and the
// warning comes once however often the text is drawn.
TEST_F(FontRenderImpDrawing, PagesGoInTheOrderTheirFirstQuadsCome)
{
    // Pages 2, beyond the set, 0, 2, 1, 0 and 1: each page's quads in one
    // draw, the pages in the order they first appear.
    const uint32_t pages[] = {2, FontRenderImp::kMaxPages, 0, 2, 1, 0, 1};
    std::vector<GlyphQuad> quads = Quads(std::u16string(std::size(pages), u'a'));
    for (size_t i = 0; i < quads.size(); ++i) {
        quads[i].page = pages[i];
        // The quad's index becomes its left edge, and a quad's first vertex is its bottom-left
        // corner, so the first x of a draw tells which quad opened it.
        quads[i].x0 = float(i);
    }
    db::CaptureSink capture; // the page beyond the set is told of
    FontImmediateDraws().clear();
    m_render.DrawGlyphs(m_typeface, quads);
    std::vector<std::pair<size_t, float>> draws; // vertices, x of the first
    for (const rendertest::ImmediateDraw& draw : FontImmediateDraws())
        draws.emplace_back(draw.vertices.size(), draw.vertices.empty() ? -1.0f : draw.vertices[0].x);
    // Page 2 takes quads 0 and 3, page 0 quads 2 and 5, page 1 quads 4 and 6, and quad 1 is left
    // out. Each draw therefore has 2 * 6 = 12 vertices, and they open at 0, 2 and 4.
    EXPECT_EQ(draws, (std::vector<std::pair<size_t, float>>{{12, 0.0f}, {12, 2.0f}, {12, 4.0f}}));
}

TEST_F(FontRenderImpDrawing, PagesBeyondThePageSetAreLeftOutAndToldOnce)
{
    m_typeface.SetName("Layout");
    std::vector<GlyphQuad> quads = Quads(u"apa");
    quads[0].page = FontRenderImp::kMaxPages + 2; // the first quad lies on a page beyond the set
    db::CaptureSink capture;
    // The draws must come out the same in both passes, while the message counted below may come
    // from only one of them.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        FontImmediateDraws().clear();
        m_render.DrawGlyphs(m_typeface, quads);
        std::vector<size_t> counts;
        for (const rendertest::ImmediateDraw& draw : FontImmediateDraws()) counts.push_back(draw.vertices.size());
        // Of pages 130, 1 and 0 the first is skipped and the others give one quad each; a skipped
        // page at the front must not end the drawing.
        EXPECT_EQ(counts, (std::vector<size_t>{6, 6}));
    }
    EXPECT_EQ(capture.Count("Glyphs on pages beyond 128 of typeface (Layout) are not drawn"), 1u);
}

} // namespace

namespace {

// DrawText: one colour, the box, the shadow and wrapping as asked; an empty
// name means the default typeface, and a long name is cut to 32
// characters.
TEST_F(FontText, DrawTextBuildsItsFormat)
{
    const MathPrim::Rect2f box(0.0f, 24 * kPixel, 0.0f, 1.0f); // three glyphs wide
    m_fonts->DrawText(box, u"abcd", "", 0xFF112233u, true, 1);
    EXPECT_TRUE(m_calls.empty()) << "no default typeface yet";

    m_fonts->SetDefaultTypeface("Layout");
    m_fonts->DrawText(box, u"abcd", "", 0xFF112233u, true, 1);
    // The shadow first, then the text, four quads each: wrapping moves a glyph to the next line
    // but drops none.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"glyphs 4", "glyphs 4"}));
    // A reference to the database's shared layout, which the next text call fills anew, so the
    // checks on this text come before the second DrawText.
    const PreparedText& prepared = m_fonts->GetPreparedText();
    EXPECT_EQ(prepared.GetLines().size(), 2u) << "wrapped at the box";
    ASSERT_FALSE(prepared.GetQuads().empty());
    EXPECT_EQ(prepared.GetQuads()[0].colourTop, 0xFF112233u);
    EXPECT_EQ(prepared.GetQuads()[0].colourBottom, 0xFF112233u);
    EXPECT_EQ(prepared.GetShadowQuads()[0].colourTop, 0xFF000000u);

    m_calls.clear();
    m_fonts->DrawText(box, u"abcd", "", 0xFF112233u, false, 0);
    // Without wrapping, the fourth glyph runs past the box of three and is drawn all the same.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"glyphs 4"}));
    EXPECT_EQ(m_fonts->GetPreparedText().GetLines().size(), 1u);

    // A typeface named with 32 characters is found by a 40-character name
    // that starts with them.
    const char* name32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    auto typeface = std::make_unique<layouttest::LayoutTypeface>();
    typeface->SetName(name32);
    ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(typeface), FontDB::GetTypefaceTypeInfo()), nullptr);
    m_calls.clear();
    // 40 characters, cut to the 32 that name the typeface. Uncut, the name would match nothing and
    // no call would be recorded.
    m_fonts->DrawText(box, u"a", (std::string(name32) + "6789ABCD").c_str(), 0xFFFFFFFFu, false, 0);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"glyphs 1"}));
}

TEST_F(FontText, CountLinesAndLineHeight)
{
    struct Case {
        const char* name;
        std::u16string text;
        const char* typeface;
        uint32_t lines;
    };
    const Case cases[] = {
        {"one line", u"ab", "Layout", 1},
        {"two lines", u"ab\ncd", "Layout", 2},
        {"a final break opens no line", u"ab\n", "Layout", 1},
        {"nothing", u"", "Layout", 0},
        {"no such typeface", u"ab\ncd", "Missing", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(m_fonts->CountLines(k.text.c_str(), Format(0, 1, 0, 1, k.typeface)), k.lines);
    }
    TextFormat format = Format(0, 1, 0, 1);
    format.spaceAbove = 2 * kPixel;
    format.spaceBelow = 1 * kPixel;
    // The spaces above and below are multiplied along with the height: (16 + 2 + 1) * 3 = 57
    // pixels.
    EXPECT_FLOAT_EQ(m_fonts->GetLineHeight(format, 3.0f), 3 * 19 * kPixel);
    EXPECT_FLOAT_EQ(m_fonts->GetLineHeight(Format(0, 1, 0, 1, "Missing"), 3.0f), 0.0f);
}

// A renderer that measures text while it draws (as a render hook or a
// typeface might): the text being drawn must still be the caller's.
class MeasuringRender final : public FontRender {
public:
    void DrawBoxes(const std::vector<ColourBox>&) override {}
    void DrawGlyphs(FontTypeface&, const std::vector<GlyphQuad>& quads) override
    {
        // The positions are copied before the nested measure. If that measure wrote over the outer
        // layout, the damage would show in the next call: the text's quads are drawn after the
        // shadow's, so the second entry is the telling one.
        std::vector<float> x;
        for (const GlyphQuad& q : quads) x.push_back(q.x0);
        drawn.push_back(x);
        TextFormat other;
        other.SetFontName("Layout");
        other.right = 1.0f;
        other.bottom = 1.0f;
        other.dropShadow = 1;
        measured = FontDB::Instance()->MeasureText(u"a longer text than the one drawn", other).x1;
    }
    void Begin() override {}
    void End() override {}
    MathPrim::Rect2f GetViewport() const override { return {0, 1, 0, 1}; }

    std::vector<std::vector<float>> drawn;
    float measured = 0.0f;
};

TEST_F(FontText, TextCalledFromInsideATextCallKeepsBothLayouts)
{
    auto render = std::make_unique<MeasuringRender>();
    // Kept to read the results, since the database owns the renderer from the next line on.
    MeasuringRender* recorder = render.get();
    m_fonts->SetRenderer(std::move(render));
    TextFormat format = Format(0, 1, 0, 1);
    format.dropShadow = 1;
    m_fonts->RenderText(u"ab", format);
    // Shadow, then text: both of "ab", the shadow one pixel to the right.
    ASSERT_EQ(recorder->drawn.size(), 2u);
    // Ink begins 1 pixel into each cell of 8, so the text's quads start at 1 and 9 and the
    // shadow's at 2 and 10.
    EXPECT_EQ(recorder->drawn[0], (std::vector<float>{2 * kPixel, 10 * kPixel}));
    EXPECT_EQ(recorder->drawn[1], (std::vector<float>{1 * kPixel, 9 * kPixel}));
    // The inner text has 32 characters: the last cell starts at 31 * 8 = 248 and its ink ends 7
    // further, at 255.
    EXPECT_FLOAT_EQ(recorder->measured, (31 * 8 + 7) * kPixel);
    // Had the nested measure been laid out in the shared object, the count here would be that of
    // the longer text.
    EXPECT_EQ(m_fonts->GetPreparedText().GetQuads().size(), 2u) << "the shared layout is the outer call's";
}

} // namespace
