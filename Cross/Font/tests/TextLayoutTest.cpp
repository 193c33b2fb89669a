/*
 * Lays out short texts with a typeface of fixed metrics and compares the results with positions
 * worked out by hand. Layout turns characters into glyphs and lines, Build then makes the quads,
 * shadows, selection boxes and caret from them, and Draw hands these to a FontRender. Tests that
 * look only at glyphs or lines stop after Layout; the others must call Build first. Coordinates
 * are fractions of the target, so expected values are written in pixels times kPixel. One
 * PreparedText often serves several cases, which also requires each Layout to replace what the
 * last one left.
 */
#include "Cross/Font/TextLayout.h"

#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/tests/LayoutTestTypeface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using layouttest::kPixel;
using layouttest::kTarget;

// The arguments run left, right, top, bottom, as fractions of the target and not as two corners.
// Fields not set here keep the record's defaults, among them no wrapping.
TextFormat BoxFormat(float left, float right, float top, float bottom)
{
    TextFormat format;
    format.SetFontName("layout");
    format.left = left;
    format.right = right;
    format.top = top;
    format.bottom = bottom;
    return format;
}

// Reads the characters back from the glyphs, not from the input, so that replacements made by the
// layout become visible.
std::u16string Codes(const PreparedText& text)
{
    std::u16string codes;
    for (const FontGlyph* glyph : text.GetGlyphs()) codes.push_back(char16_t(glyph->character));
    return codes;
}

// Gives start and count of each line as glyph indices. A line break has a glyph but belongs to no
// line, so a start can skip one index.
std::vector<std::pair<uint32_t, uint32_t>> Lines(const PreparedText& text)
{
    std::vector<std::pair<uint32_t, uint32_t>> lines;
    for (const TextLine& line : text.GetLines()) lines.emplace_back(line.start, line.count);
    return lines;
}

using LineList = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(TextLayout, CharactersBecomeGlyphsAndLinesWithoutWrapping)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string glyphs;
        LineList lines;
    };
    // In the first case the glyphs are a, b, break, c: the first line has glyphs 0 and 1, the
    // break is glyph 2, and the second line starts at 3. An empty line between two breaks is kept
    // with a count of 0.
    const Case cases[] = {
        {"CR LF is one break", u"ab\r\nc", u"ab\nc", {{0, 2}, {3, 1}}},
        {"LF CR is two", u"ab\n\rc", u"ab\n\nc", {{0, 2}, {3, 0}, {4, 1}}},
        {"a final break opens no line", u"ab\n", u"ab\n", {{0, 2}}},
        {"a second one does", u"ab\n\n", u"ab\n\n", {{0, 2}, {3, 0}}},
        {"empty", u"", u"", {}},
        {"a tab is the space character", u"a\tb", u"a b", {{0, 3}}},
        {"unknown characters are the missing one", u"a\u2603", u"a?", {{0, 2}}},
    };
    layouttest::LayoutTypeface typeface;
    PreparedText text;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        text.Layout(typeface, k.text.c_str(), BoxFormat(0, 1, 0, 1), kTarget, kTarget);
        EXPECT_EQ(Codes(text), k.glyphs);
        EXPECT_EQ(Lines(text), k.lines);
    }
}

TEST(TextLayout, WrapsAfterSpacesBetweenIdeographsOrInTheWord)
{
    struct Case {
        const char* name;
        std::u16string text;
        int pixels; // the box width
        LineList lines;
    };
    // Each glyph advances 8 pixels. At 30 pixels three glyphs take 24 and a fourth would need 32,
    // so the word is cut after three. At 36 pixels "ab c" takes 32 and d would need 40, so the
    // line goes back to the break after the space. At 4 pixels not even one glyph fits and there
    // are no lines at all.
    const Case cases[] = {
        {"a long word is cut at the last glyph that fits", u"abcdefgh", 30, {{0, 3}, {3, 3}, {6, 2}}},
        {"the space stays at the end of the first line", u"ab cd", 36, {{0, 3}, {3, 2}}},
        {"narrower than the first glyph: no lines", u"abc", 4, {}},
        {"one glyph a line", u"abc", 12, {{0, 1}, {1, 1}, {2, 1}}},
        {"between ideographs", u"\u4e00\u4e8c\u4e09\u56db", 20, {{0, 2}, {2, 2}}},
        {"not after an opening bracket", u"\u4e00\u4e8c(\u4e09\u56db", 36, {{0, 2}, {2, 3}}},
        {"not after an ideographic full stop", u"\u4e00\u4e8c\u3002\u4e09", 28, {{0, 2}, {2, 2}}},
        {"line breaks still break", u"ab\ncd", 100, {{0, 2}, {3, 2}}},
    };
    layouttest::LayoutTypeface typeface;
    PreparedText text;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The box starts 64 pixels in, so a width measured from the target's edge instead of the
        // box's would give other lines.
        TextFormat format = BoxFormat(0.25f, 0.25f + float(k.pixels) * kPixel, 0, 1);
        format.wrapMode = 1;
        text.Layout(typeface, k.text.c_str(), format, kTarget, kTarget);
        EXPECT_EQ(Lines(text), k.lines);
        // Mode 2 wraps at its own width, whatever the box.
        format.wrapMode = 2;
        format.wrapWidth = float(k.pixels) * kPixel;
        // The box is now 192 pixels wide, more than the widest case of 100, so only the wrap width
        // can account for the breaks.
        format.right = 1.0f;
        text.Layout(typeface, k.text.c_str(), format, kTarget, kTarget);
        EXPECT_EQ(Lines(text), k.lines) << "wrap width";
    }
}

TEST(TextLayout, LinesArePlacedByAlignmentAndParagraphFormat)
{
    // A box 128 pixels square at (64, 64); glyphs start one pixel right of
    // the pen and two below the line top.
    struct Case {
        const char* name;
        std::u16string text;
        int32_t horizontal, paragraph;
        // Index of the quad to check. The space has a quad too, so b in "a b" is quad 2.
        size_t quad;
        int wantX, wantY; // pixels
    };
    // Two glyphs are 16 pixels wide and leave 112 of the 128 free: right alignment moves them by
    // all of it, centring by 56. One line of 16 pixels leaves the same 112 below it. When "a b" is
    // justified, its 24 pixels leave 104, and the single space takes them all. Nine lines need 144
    // pixels, more than the box has, and start at its top.
    const Case cases[] = {
        {"left, top", u"ab", 0, 0, 0, 65, 66},
        {"right", u"ab", 1, 0, 0, 64 + 112 + 1, 66},
        {"centre", u"ab", 2, 0, 0, 64 + 56 + 1, 66},
        {"justified: the space takes the free width", u"a b", 3, 0, 2, 64 + 16 + 104 + 1, 66},
        {"justified without spaces is left", u"ab", 3, 0, 1, 64 + 8 + 1, 66},
        {"bottom", u"ab", 0, 1, 0, 65, 64 + 112 + 2},
        {"centred block", u"ab", 0, 2, 0, 65, 64 + 56 + 2},
        {"a block too tall for the box starts at the top", u"a\nb\nc\nd\ne\nf\ng\nh\ni", 0, 1, 0, 65, 66},
    };
    layouttest::LayoutTypeface typeface;
    PreparedText text;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TextFormat format = BoxFormat(0.25f, 0.75f, 0.25f, 0.75f);
        format.horizontalAlignment = k.horizontal;
        format.paragraphFormat = k.paragraph;
        text.Layout(typeface, k.text.c_str(), format, kTarget, kTarget);
        text.Build();
        // An ASSERT, because the next line indexes the quads.
        ASSERT_GT(text.GetQuads().size(), k.quad);
        const GlyphQuad& q = text.GetQuads()[k.quad];
        EXPECT_FLOAT_EQ(q.x0, float(k.wantX) * kPixel);
        EXPECT_FLOAT_EQ(q.y0, float(k.wantY) * kPixel);
        // Alignment moves the glyph but must not change its size of 6 x 12 pixels.
        EXPECT_FLOAT_EQ(q.x1 - q.x0, 6 * kPixel);
        EXPECT_FLOAT_EQ(q.y1 - q.y0, 12 * kPixel);
    }
}

TEST(TextLayout, OffsetsAndSpacingMoveThePen)
{
    layouttest::LayoutTypeface typeface;
    typeface.spacing = 2;
    TextFormat format = BoxFormat(0.25f, 0.75f, 0.25f, 0.75f);
    format.offsetX = 4 * kPixel;
    format.offsetY = 8 * kPixel;
    format.spaceAbove = 3 * kPixel;
    PreparedText text;
    text.Layout(typeface, u"ab", format, kTarget, kTarget);
    text.Build();
    ASSERT_EQ(text.GetQuads().size(), 2u);
    // The spacing of 2 is added to the advance of 8, so the second pen is 10 pixels on. The last 1
    // is the glyph's own offset.
    EXPECT_FLOAT_EQ(text.GetQuads()[1].x0, float(64 + 4 + 10 + 1) * kPixel);
    EXPECT_FLOAT_EQ(text.GetQuads()[1].y0, float(64 + 8 + 3 + 2) * kPixel);
    // The space above counts as part of the line: 16 + 3 = 19 pixels.
    EXPECT_FLOAT_EQ(text.GetLineHeight(), 19 * kPixel);

    // A pen left of the target's edge goes to the pixel toward zero: the
    // glyph at -2.5 pixels starts at -2 and ends at 4, cut to the box.
    format = BoxFormat(0.0f, 0.5f, 0.0f, 0.5f);
    // The pen is at -3.5 and the glyph starts one pixel right of it, at -2.5.
    format.offsetX = -3.5f * kPixel;
    text.Layout(typeface, u"a", format, kTarget, kTarget);
    text.Build();
    ASSERT_EQ(text.GetQuads().size(), 1u);
    EXPECT_FLOAT_EQ(text.GetQuads()[0].x1, 4 * kPixel);
}

TEST(TextLayout, GlyphColumnsAreThePenTruncatedTowardZero)
{
    // Glyphs start one pixel right of the pen; the columns of a line are
    // worked out a few glyphs at a time, so the long line checks every
    // glyph against its own pen.
    struct Case {
        const char* name;
        float left;    // the box's left edge, in pixels
        float offsetX; // in pixels
        size_t glyphs;
        float wantFirst; // pixels
    };
    // In the second case the pen of -1.5 plus the glyph's offset of 1 is -0.5, which truncates to
    // negative zero. In the last, 16777216 + 1 rounds back to 16777216 in a float, so the offset
    // leaves no trace in the result.
    const Case cases[] = {
        {"a long line", 0, 0, 70, 1},
        {"a pen half a pixel left of zero gives -0", 0, -1.5f, 1, -0.0f},
        {"from 2^23 pixels on the pen is whole already", 16777216.0f, 0, 1, 16777216.0f},
    };
    layouttest::LayoutTypeface typeface;
    PreparedText text;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A width of 3.0 is 768 pixels. The long line needs 70 * 8 = 560, so no glyph is clipped
        // and each quad keeps its own left edge.
        TextFormat format = BoxFormat(k.left * kPixel, k.left * kPixel + 3.0f, 0, 1);
        format.offsetX = k.offsetX * kPixel;
        text.Layout(typeface, std::u16string(k.glyphs, u'a').c_str(), format, kTarget, kTarget);
        text.Build();
        ASSERT_EQ(text.GetQuads().size(), k.glyphs);
        for (size_t i = 0; i < k.glyphs; ++i) {
            const float x0 = text.GetQuads()[i].x0;
            // An exact comparison is possible because the columns are whole pixels and a pixel is
            // 1/256, a power of two.
            EXPECT_EQ(x0, (k.wantFirst + float(8 * i)) * kPixel) << i;
            // -0.0f == 0.0f holds, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(x0), std::signbit(k.wantFirst)) << i;
        }
    }
}

TEST(TextLayout, QuadsCarryTheirGlyphsPages)
{
    // "p" and "q" lie on page 1: the renderer takes each quad's page from
    // the quad, shadows included.
    layouttest::LayoutTypeface typeface;
    TextFormat format = BoxFormat(0, 1, 0, 1);
    format.dropShadow = 1;
    PreparedText text;
    text.Layout(typeface, u"apb\nq", format, kTarget, kTarget);
    text.Build();
    for (const std::vector<GlyphQuad>* quads : {&text.GetQuads(), &text.GetShadowQuads()}) {
        std::vector<uint32_t> pages;
        for (const GlyphQuad& q : *quads) pages.push_back(q.page);
        // The quads are a, p, b and q, as the line break makes none. Quad indices therefore fall
        // behind glyph indices after each break.
        EXPECT_EQ(pages, (std::vector<uint32_t>{0, 1, 0, 1}));
    }
}

TEST(TextLayout, GlyphsAreClippedToTheBoxWithTheirGradient)
{
    layouttest::LayoutTypeface typeface;
    // The glyph spans pixels 2 to 14 of a box 10 high: it keeps its upper
    // part down to the clip one pixel below the box.
    TextFormat format = BoxFormat(0.0f, 0.5f, 0.0f, 10 * kPixel);
    format.textColourTop = 0xFFFFFFFFu;
    format.textColourBottom = 0xFF000000u;
    PreparedText text;
    text.Layout(typeface, u"a\nb", format, kTarget, kTarget);
    text.Build();
    // The second line's top is at pixel 16 and its glyph starts at 18, below the clip at 11.
    ASSERT_EQ(text.GetQuads().size(), 1u) << "the second line lies wholly below";
    const GlyphQuad& q = text.GetQuads()[0];
    const FontGlyph& glyph = *q.glyph;
    EXPECT_FLOAT_EQ(q.y0, 2 * kPixel);
    EXPECT_FLOAT_EQ(q.y1, 11 * kPixel);
    EXPECT_FLOAT_EQ(q.vMin, glyph.vMin);
    // Rows 2 to 11 are 9 of the glyph's 12, so the texture is cut at 9 / 12 = 0.75 of its height,
    // in step with the quad.
    EXPECT_FLOAT_EQ(q.vMax, glyph.vMin + 0.75f * glyph.vSize);
    EXPECT_FLOAT_EQ(q.uMax, glyph.uMin + glyph.uSize) << "not cut across";
    EXPECT_EQ(q.colourTop, 0xFFFFFFFFu);
    // The cut lies at 0.75 * 255, or 191, on the way from white to black: 255 - 191 = 64 = 0x40.
    // Without this the visible part would be squeezed into the whole gradient.
    EXPECT_EQ(q.colourBottom, 0xFF404040u) << "the gradient at the cut (position 191)";
}

TEST(TextLayout, ShadowSelectionAndCaret)
{
    layouttest::LayoutTypeface typeface;
    // Two lines of three glyphs; glyph 3 is the line break.
    TextFormat format = BoxFormat(0.0f, 0.5f, 0.0f, 0.5f);
    // The alpha of 0x80 is there for the shadow check below.
    format.textColourTop = format.textColourBottom = 0x80FFFFFFu;
    format.selectedTextColourTop = format.selectedTextColourBottom = 0xFF0000FFu;
    format.selectionColourTop = format.selectionColourBottom = 0xFF008080u;
    format.caretColourTop = format.caretColourBottom = 0xFF123456u;
    format.dropShadow = 1;
    format.editing = 1;
    // The end is exclusive: glyphs 1 to 4 are selected, that is b, c, the break and d, but not e
    // at 5.
    format.selectionStart = 1;
    format.selectionEnd = 5;
    format.caretIndex = 7; // after the last glyph
    PreparedText text;
    text.Layout(typeface, u"abc\ndef", format, kTarget, kTarget);
    text.Build();

    ASSERT_EQ(text.GetQuads().size(), 6u);
    ASSERT_EQ(text.GetShadowQuads().size(), 6u);
    const GlyphQuad& shadow = text.GetShadowQuads()[0];
    EXPECT_FLOAT_EQ(shadow.x0, text.GetQuads()[0].x0 + kPixel);
    EXPECT_FLOAT_EQ(shadow.y0, text.GetQuads()[0].y0 + kPixel);
    // The shadow takes its alpha from the text colour and is black otherwise.
    EXPECT_EQ(shadow.colourTop, 0x80000000u) << "half transparent black";

    // Selected: b, c on the first line, d on the second.
    const uint32_t want[] = {0x80FFFFFFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0x80FFFFFFu, 0x80FFFFFFu};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(text.GetQuads()[i].colourTop, want[i]) << i;
    ASSERT_EQ(text.GetSelectionBoxes().size(), 2u) << "one box a line";
    const ColourBox& first = text.GetSelectionBoxes()[0];
    // The box runs from the left edge of b's bitmap to the right edge of c's, and a selection
    // across a break gets a separate box on the next line.
    EXPECT_FLOAT_EQ(first.x0, text.GetQuads()[1].x0);
    EXPECT_FLOAT_EQ(first.x1, text.GetQuads()[2].x1);
    EXPECT_EQ(first.colourTop, 0xFF008080u);
    EXPECT_FLOAT_EQ(text.GetSelectionBoxes()[1].x0, text.GetQuads()[3].x0);

    ASSERT_EQ(text.GetCaret().size(), 1u);
    const ColourBox& caret = text.GetCaret()[0];
    // There is no glyph after f to measure from, so the place is f's quad moved on by one advance:
    // 17 + 8 = 25. The caret covers one pixel on either side, 24 to 26, over the full height of
    // the second line.
    const float x = text.GetQuads()[5].x0 + 8 * kPixel;
    EXPECT_FLOAT_EQ(caret.x0, x - kPixel);
    EXPECT_FLOAT_EQ(caret.x1, x + kPixel);
    EXPECT_FLOAT_EQ(caret.y0, 16 * kPixel);
    EXPECT_FLOAT_EQ(caret.y1, 32 * kPixel);
    EXPECT_EQ(caret.colourBottom, 0xFF123456u);
}

TEST(TextLayout, EmptyTextStillShowsItsCaret)
{
    layouttest::LayoutTypeface typeface;
    TextFormat format = BoxFormat(0.25f, 0.75f, 0.25f, 0.75f);
    format.horizontalAlignment = 2;
    format.editing = 1;
    PreparedText text;
    text.Layout(typeface, u"", format, kTarget, kTarget);
    text.Build();
    ASSERT_EQ(text.GetCaret().size(), 1u);
    // Where a centred blank of 8 pixels starts.
    EXPECT_FLOAT_EQ(text.GetCaret()[0].x0, float(64 + 60 - 1) * kPixel);
    EXPECT_FLOAT_EQ(text.GetCaret()[0].y0, 0.25f);

    // An empty text has no position 2, so no caret is made for it.
    format.caretIndex = 2;
    text.Layout(typeface, u"", format, kTarget, kTarget);
    text.Build();
    EXPECT_TRUE(text.GetCaret().empty());
}

TEST(TextLayout, ExtentAndHitTest)
{
    layouttest::LayoutTypeface typeface;
    PreparedText text;
    uint32_t index = 99;
    text.Layout(typeface, u"", BoxFormat(0, 1, 0, 1), kTarget, kTarget);
    text.Build();
    EXPECT_FALSE(text.HitTest(0.5f, 0.5f, &index));
    // Without glyphs the extent is an empty rectangle at the origin.
    EXPECT_EQ(text.Extent(), MathPrim::Rect2f(0, 0, 0, 0));

    text.Layout(typeface, u"abc\nd", BoxFormat(0, 1, 0, 1), kTarget, kTarget);
    text.Build();
    const MathPrim::Rect2f extent = text.Extent();
    // The extent goes by the bitmaps, not the pens: a starts at pixel 1, and c, whose pen is at
    // 16, ends at 16 + 1 + 6 = 23.
    EXPECT_FLOAT_EQ(extent.x0, 1 * kPixel);
    EXPECT_FLOAT_EQ(extent.x1, 23 * kPixel);
    EXPECT_FLOAT_EQ(extent.y0, 2 * kPixel);
    // Vertically the glyphs span 2 to 30. Those 28 pixels become two lines of 16, and 2 + 32 = 34.
    EXPECT_FLOAT_EQ(extent.y1, 34 * kPixel) << "28 pixels of glyphs round up to two lines";

    struct Case {
        float x, y;
        uint32_t want;
    };
    // A point outside every glyph still hits the nearest one. At x = 8 the distance is one pixel
    // both to a, which ends at 7, and to b, which starts at 9, and the lower index wins. The
    // result is a glyph index, so d is 4 with the break counted.
    const Case cases[] = {
        {10 * kPixel, 5 * kPixel, 1},  // inside b
        {200 * kPixel, 5 * kPixel, 2}, // right of c
        {2 * kPixel, 40 * kPixel, 4},  // below d (the break is glyph 3)
        {8 * kPixel, 5 * kPixel, 0},   // between a and b: the first of equals
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(text.HitTest(k.x, k.y, &index));
        EXPECT_EQ(index, k.want) << k.x << ", " << k.y;
    }
}

// Draws are handed over selection, caret, shadow, then text.
class LayoutRecordingRender final : public FontRender {
public:
    // Notes only the kind of call and how many items came with it, so the test can compare the
    // whole sequence as strings.
    void DrawBoxes(const std::vector<ColourBox>& boxes) override
    {
        calls.push_back("boxes " + std::to_string(boxes.size()));
    }
    void DrawGlyphs(FontTypeface&, const std::vector<GlyphQuad>& quads) override
    {
        calls.push_back("glyphs " + std::to_string(quads.size()));
    }
    void Begin() override {}
    void End() override {}
    MathPrim::Rect2f GetViewport() const override { return {0, 1, 0, 1}; }
    std::vector<std::string> calls;
};

TEST(TextLayout, DrawsSelectionCaretShadowThenText)
{
    layouttest::LayoutTypeface typeface;
    TextFormat format = BoxFormat(0, 1, 0, 1);
    format.dropShadow = 1;
    format.editing = 1;
    // Makes the selection non-empty; without it there would be no selection box to draw.
    format.selectionEnd = 2;
    PreparedText text;
    text.Layout(typeface, u"abc", format, kTarget, kTarget);
    text.Build();
    LayoutRecordingRender render;
    text.Draw(render);
    // One selection box, one caret box, three shadow quads and three text quads. The text has to
    // come last so that nothing covers it.
    EXPECT_EQ(render.calls, (std::vector<std::string>{"boxes 1", "boxes 1", "glyphs 3", "glyphs 3"}));
}

} // namespace
