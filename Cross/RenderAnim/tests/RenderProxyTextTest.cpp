/*
 * Checks what the widget renderer passes to the font side and what it makes of the answers: how a
 * style becomes a text format, how scroll, highlight and caret are worked out, and what happens
 * without a text renderer or without text. A recording renderer takes the place of the font code;
 * it keeps a copy of each call and answers with values the test set beforehand. The last tests run
 * on the test device and follow the order of calls in a pass and the reference counts of the
 * renderer that displays movies.
 */
#include "Cross/RenderAnim/RenderProxyImp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Cross/RenderAnim/RenderProxyText.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Debug/Debug.h"
#include "Engine/UI/MovieView.h"
#include "Engine/UI/UIRenderer.h"
#include "Engine/Util/Inventory.h"

namespace {

using Rect = RenderProxy::Rect2f;
using Style = RenderProxy::TextStyle;

// Every call the proxy makes on the font side, with a copy of the format,
// answered with the results a test sets.
struct ProxyTextCall {
    std::string op;
    std::u16string text;
    TextFormat format;
    float x = 0.0f, y = 0.0f;
};

// A test sets extent, scroll, hit and hitIndex before calling the proxy, and reads calls
// afterwards. The list keeps the order across all operations, so it also shows what was called
// first.
class RecordingProxyText final : public ProxyTextRenderer {
public:
    void BeginRender() override { Record("begin", u"", {}); }
    void EndRender() override { Record("end", u"", {}); }
    void RenderText(const char16_t* text, const TextFormat& format) override { Record("render", text, format); }
    void MeasureText(float out[4], const char16_t* text, const TextFormat& format) override
    {
        Record("measure", text, format);
        // The size is taken from the member array, four floats; out is only a pointer here, and
        // its sizeof would be that of an address.
        std::memcpy(out, extent, sizeof(extent));
    }
    float GetCaretScroll(const char16_t* text, const TextFormat& format) override
    {
        Record("scroll", text, format);
        return scroll;
    }
    bool HitTest(const char16_t* text, const TextFormat& format, float x, float y, uint32_t* index) override
    {
        // Record returns the entry it has just added, so the point can be stored without widening
        // its parameters for this one operation.
        Record("hit", text, format).x = x;
        calls.back().y = y;
        *index = hitIndex;
        // The index is written on a miss as well, so the proxy has to look at this result before
        // it uses the index.
        return hit;
    }
    // The returned reference holds only until the next call, since adding to the vector may move
    // its entries.
    ProxyTextCall& Record(const char* op, const char16_t* text, const TextFormat& format)
    {
        ProxyTextCall call;
        call.op = op;
        // Building a string from a null pointer is not allowed, so the proxy must filter out null
        // text before it gets here.
        call.text = text;
        call.format = format;
        calls.push_back(call);
        return calls.back();
    }

    std::vector<ProxyTextCall> calls;
    float extent[4] = {};
    float scroll = 0.0f;
    bool hit = false;
    uint32_t hitIndex = 0;
};

// A warehouse for typeface proxies, and a proxy with the recording hook.
class RenderProxyText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Needed before MakeStyle, as typefaces are fetched through the warehouse.
        Inv::Warehouse::Setup();
        m_proxy.SetTextRenderer(&m_text);
    }
    void TearDown() override { Inv::Warehouse::Shutdown(); }

    // The four values differ, so a test can see which colour field of the format each one ends up
    // in. A null name leaves the style without a typeface.
    Style MakeStyle(const char* typeface)
    {
        Style style;
        style.typeface = typeface ? m_proxy.GetTypeface(typeface) : nullptr;
        style.value1 = 0x11111111u;
        style.value2 = 0x22222222u;
        style.value3 = 0x33333333u;
        style.value4 = 0x44444444u;
        return style;
    }

    // Declared before the proxy, which keeps a plain pointer to it, so it is destroyed after the
    // proxy.
    RecordingProxyText m_text;
    RenderProxyImp m_proxy;
};

// MakeTextFormat writes over a format the caller already has, so each case first fills the fields
// with junk and then checks which ones were replaced, which reset and which kept.
TEST_F(RenderProxyText, TextFormatMapping)
{
    const std::string longName(40, 'g');
    struct Case {
        const char* name;
        const char* typeface; // null: no typeface
        int32_t horizontal, vertical;
        int32_t before;         // both alignment fields before the mapping
        const char* fontBefore; // the format's name before the mapping
        bool wrap;
        uint8_t shadow;
        int32_t wantHorizontal, wantParagraph;
        std::string wantFont;
    };
    // Style alignments 0, 1 and 2 become 0, 2 and 1 in the format, since the font side numbers
    // centre and far edge the other way round. Other values change nothing: with both fields at 2
    // beforehand, 3 and -1 leave 2 and 2.
    const Case cases[] = {
        {"left, top", "Arial_12", 0, 0, 1, "", false, 0, 0, 0, "Arial_12"},
        {"centre: the font database's 2", "Arial_12", 1, 1, 0, "", true, 1, 2, 2, "Arial_12"},
        {"right/bottom: the font database's 1", "Arial_12", 2, 2, 0, "", false, 0, 1, 1, "Arial_12"},
        {"unknown alignments keep the field", "Arial_12", 3, -1, 2, "", false, 0, 2, 2, "Arial_12"},
        {"a long name is cut to 32", longName.c_str(), 0, 0, 0, "", false, 0, 0, 0, std::string(32, 'g')},
        {"no typeface keeps the name", nullptr, 0, 0, 0, "Kept", false, 0, 0, 0, "Kept"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TextFormat format;
        std::strcpy(format.fontName, k.fontBefore);
        // Written past the terminator, so the old name still reads correctly while the bytes
        // behind it are dirty. For an empty name they land at positions 1 and 2.
        std::memset(format.fontName + std::strlen(k.fontBefore) + 1, 'x', 2); // stale bytes after the name
        format.horizontalAlignment = k.before;
        format.paragraphFormat = k.before;
        // Nines stand for leftovers of an earlier use; the offsets, spacing and selection must all
        // come back as 0.
        format.offsetX = format.offsetY = 9.0f;
        format.spaceAbove = format.spaceBelow = 9.0f;
        format.editing = 1;
        format.selectionStart = format.selectionEnd = format.caretIndex = 9;
        Style style = MakeStyle(k.typeface);
        style.wrap = k.wrap;
        style.horizontalAlignment = k.horizontal;
        style.verticalAlignment = k.vertical;
        style.dropShadow = k.shadow;
        RenderProxyImp::MakeTextFormat(format, style, Rect{0.1f, 0.9f, 0.2f, 0.8f});

        EXPECT_EQ(std::string(format.fontName), k.wantFont);
        if (k.typeface) {
            // Runs from the end of the name to the end of the field. The name cut to 32 letters is
            // still followed by a zero byte, so it stays a proper string.
            for (size_t i = k.wantFont.size(); i < TextFormat::kFontNameSize; ++i)
                EXPECT_EQ(format.fontName[i], '\0') << "terminated and cleared at " << i;
        }
        EXPECT_FLOAT_EQ(format.left, 0.1f);
        EXPECT_FLOAT_EQ(format.right, 0.9f);
        EXPECT_FLOAT_EQ(format.top, 0.2f);
        EXPECT_FLOAT_EQ(format.bottom, 0.8f);
        // The rectangle is passed on unchanged, and the wrap flag becomes 1 or 0.
        EXPECT_EQ(format.wrapMode, k.wrap ? 1 : 0);
        EXPECT_EQ(format.horizontalAlignment, k.wantHorizontal);
        EXPECT_EQ(format.paragraphFormat, k.wantParagraph);
        EXPECT_FLOAT_EQ(format.offsetX, 0.0f);
        EXPECT_FLOAT_EQ(format.offsetY, 0.0f);
        EXPECT_FLOAT_EQ(format.spaceAbove, 0.0f);
        EXPECT_FLOAT_EQ(format.spaceBelow, 0.0f);
        // The first two style values colour the text, top and bottom, and the last two the caret.
        // The selection colours checked in between are fixed and do not depend on the style.
        EXPECT_EQ(format.textColourTop, 0x11111111u);
        EXPECT_EQ(format.textColourBottom, 0x22222222u);
        EXPECT_EQ(format.selectedTextColourTop, 0xFFFFFFFFu);
        EXPECT_EQ(format.selectedTextColourBottom, 0xFFFFFFFFu);
        EXPECT_EQ(format.selectionColourTop, 0xFF008080u) << "opaque teal";
        EXPECT_EQ(format.selectionColourBottom, 0xFF008080u);
        EXPECT_EQ(format.caretColourTop, 0x33333333u);
        EXPECT_EQ(format.caretColourBottom, 0x44444444u);
        EXPECT_EQ(format.dropShadow, k.shadow);
        EXPECT_EQ(format.editing, 0);
        EXPECT_EQ(format.selectionStart, 0u);
        EXPECT_EQ(format.selectionEnd, 0u);
        EXPECT_EQ(format.caretIndex, 0u);
    }
}

// DrawText keeps one format and reuses it, so an unknown alignment falls back on the previous
// call's, while the highlight is worked out anew each time.
TEST_F(RenderProxyText, DrawTextScrollsHighlightsOnceAndReusesItsFormat)
{
    Style style = MakeStyle("Body");
    style.horizontalAlignment = 1;
    // With the order left, right, top, bottom, the expected offsets are 0.125 - 0.25 = -0.125
    // across and 0.25 - 0.5 = -0.25 down.
    const Rect rect{0.25f, 0.75f, 0.5f, 0.625f};
    const Rect textRect{0.125f, 0.875f, 0.25f, 0.75f};
    // The highlight starts at 3 and is 4 long, so it ends at 3 + 4 = 7 and the caret sits at its
    // start. The 99 shows up nowhere in the expected format.
    m_proxy.DrawText(style, rect, textRect, u"Hello world", true, 3, 99, 4);
    style.horizontalAlignment = 7; // unknown: the kept format stays centred
    m_proxy.DrawText(style, rect, textRect, u"Again", false, 3, 99, 4);

    ASSERT_EQ(m_text.calls.size(), 2u);
    const ProxyTextCall& first = m_text.calls[0];
    EXPECT_EQ(first.op, "render");
    EXPECT_EQ(first.text, u"Hello world");
    EXPECT_STREQ(first.format.fontName, "Body");
    EXPECT_FLOAT_EQ(first.format.left, 0.25f);
    EXPECT_FLOAT_EQ(first.format.bottom, 0.625f);
    EXPECT_FLOAT_EQ(first.format.offsetX, -0.125f) << "text rectangle left minus rectangle left";
    EXPECT_FLOAT_EQ(first.format.offsetY, -0.25f);
    EXPECT_EQ(first.format.editing, 1);
    EXPECT_EQ(first.format.selectionStart, 3u);
    EXPECT_EQ(first.format.selectionEnd, 7u);
    EXPECT_EQ(first.format.caretIndex, 3u);
    EXPECT_EQ(first.format.textColourTop, 0x11111111u);
    EXPECT_EQ(first.format.caretColourBottom, 0x44444444u);

    const ProxyTextCall& second = m_text.calls[1];
    EXPECT_EQ(second.text, u"Again");
    EXPECT_EQ(second.format.editing, 0) << "every call rebuilds the highlight";
    EXPECT_EQ(second.format.selectionStart, 0u);
    EXPECT_EQ(second.format.selectionEnd, 0u);
    EXPECT_EQ(second.format.caretIndex, 0u);
    // The 2 was left by the first call, where style alignment 1 mapped to it; alignment 7 did not
    // touch it.
    EXPECT_EQ(second.format.horizontalAlignment, 2);

    // A fresh format each time for the other operations.
    m_proxy.MeasureText(style, u"x");
    // The style still asks for alignment 7, but a new format starts at 0, so nothing of the
    // centred text carries over.
    EXPECT_EQ(m_text.calls.back().format.horizontalAlignment, 0);
}

TEST_F(RenderProxyText, DrawTextTreatsNegativeIndicesAsZero)
{
    // Start and length are each raised to 0 before they are added, giving an empty highlight at 0.
    // Stored as it is in an unsigned 32-bit field, -5 would read as 4294967291.
    m_proxy.DrawText(MakeStyle("Body"), Rect{}, Rect{}, u"abc", true, -5, 0, -2);
    ASSERT_EQ(m_text.calls.size(), 1u);
    EXPECT_EQ(m_text.calls[0].format.selectionStart, 0u);
    EXPECT_EQ(m_text.calls[0].format.selectionEnd, 0u);
    EXPECT_EQ(m_text.calls[0].format.caretIndex, 0u);
}

// The size is the difference between the edges the font side returns: 0.5 - 0.125 = 0.375 wide and
// 0.5 - (-0.25) = 0.75 high. The top edge is negative on purpose, so taking the bottom edge alone
// as the height would fail.
TEST_F(RenderProxyText, MeasuresInTheirWidthFromTheExtent)
{
    m_text.extent[0] = 0.125f; // left, right, top, bottom
    m_text.extent[1] = 0.5f;
    m_text.extent[2] = -0.25f;
    m_text.extent[3] = 0.5f;
    Style style = MakeStyle("Body");
    style.wrap = true;
    struct Case {
        const char* name;
        bool inWidth;
        float width;
        float wantRight;
    };
    // Without a width the text is laid out in a box from 0 to 1; with one, only the right edge
    // changes.
    const Case cases[] = {{"in a width", true, 0.3f, 0.3f}, {"in the unit box", false, 0.0f, 1.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        m_text.calls.clear();
        const RenderProxy::Size2f size = k.inWidth ? m_proxy.MeasureTextInWidth(style, u"Wrapped text", k.width)
                                                   : m_proxy.MeasureText(style, u"Wrapped text");
        EXPECT_FLOAT_EQ(size.width, 0.375f);
        EXPECT_FLOAT_EQ(size.height, 0.75f);
        ASSERT_EQ(m_text.calls.size(), 1u);
        const ProxyTextCall& call = m_text.calls[0];
        EXPECT_EQ(call.op, "measure");
        EXPECT_EQ(call.text, u"Wrapped text");
        EXPECT_STREQ(call.format.fontName, "Body");
        EXPECT_FLOAT_EQ(call.format.left, 0.0f);
        EXPECT_FLOAT_EQ(call.format.right, k.wantRight);
        EXPECT_FLOAT_EQ(call.format.top, 0.0f);
        EXPECT_FLOAT_EQ(call.format.bottom, 1.0f);
        EXPECT_EQ(call.format.wrapMode, 1);
        EXPECT_FLOAT_EQ(call.format.offsetX, 0.0f);
    }
}

// Both operations need the same rectangle and scroll offset as the drawn text, otherwise a click
// or the caret would land on a different letter than the one shown. Here the offsets are 0.25 -
// 0.5 = -0.25 and 0.125 - 0.25 = -0.125.
TEST_F(RenderProxyText, CaretScrollAndHitTestLayOutAsDrawTextDoes)
{
    const Rect rect{0.5f, 0.75f, 0.25f, 0.5f};
    const Rect textRect{0.25f, 1.0f, 0.125f, 0.5f};
    const Style style = MakeStyle("Edit");

    m_text.scroll = -0.375f;
    EXPECT_FLOAT_EQ(m_proxy.GetCaretScroll(style, rect, textRect, u"typed text", 6), -0.375f);
    // A caret index of -1 is passed on as 0, as the second entry of wantCaret shows.
    EXPECT_FLOAT_EQ(m_proxy.GetCaretScroll(style, rect, textRect, u"typed text", -1), -0.375f);

    m_text.hit = true;
    m_text.hitIndex = 4;
    EXPECT_EQ(m_proxy.HitTestText(style, rect, textRect, u"typed text", 0.625f, 0.375f), 4);
    // hitIndex is still 4, so the 0 has to come from the proxy and not from the font side.
    m_text.hit = false;
    EXPECT_EQ(m_proxy.HitTestText(style, rect, textRect, u"typed text", 2.0f, 2.0f), 0) << "nothing under the point";

    ASSERT_EQ(m_text.calls.size(), 4u);
    const uint32_t wantCaret[] = {6, 0, 0, 0};
    const char* wantOp[] = {"scroll", "scroll", "hit", "hit"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ProxyTextCall& call = m_text.calls[i];
        EXPECT_EQ(call.op, wantOp[i]);
        EXPECT_EQ(call.text, u"typed text");
        EXPECT_STREQ(call.format.fontName, "Edit");
        EXPECT_FLOAT_EQ(call.format.left, 0.5f);
        EXPECT_FLOAT_EQ(call.format.right, 0.75f);
        EXPECT_FLOAT_EQ(call.format.offsetX, -0.25f);
        EXPECT_FLOAT_EQ(call.format.offsetY, -0.125f);
        EXPECT_EQ(call.format.caretIndex, wantCaret[i]);
        // The caret index is handed over without turning on editing, so no highlight is involved.
        EXPECT_EQ(call.format.editing, 0);
    }
    EXPECT_FLOAT_EQ(m_text.calls[2].x, 0.625f);
    EXPECT_FLOAT_EQ(m_text.calls[2].y, 0.375f);
}

TEST_F(RenderProxyText, WithoutATextRendererTextIsNothingAndSaysSoOnce)
{
    m_proxy.SetTextRenderer(nullptr);
    // In place before the first text call, so that the single warning is caught.
    db::CaptureSink capture;
    const Style style = MakeStyle("Body");
    const Rect rect{0.5f, 1.0f, 0.0f, 1.0f};
    const Rect textRect{0.25f, 1.0f, 0.0f, 1.0f};
    m_proxy.DrawText(style, rect, textRect, u"text", true, 0, 0, 1);
    const RenderProxy::Size2f size = m_proxy.MeasureTextInWidth(style, u"text", 0.5f);
    EXPECT_FLOAT_EQ(size.width, 0.0f);
    EXPECT_FLOAT_EQ(size.height, 0.0f);
    EXPECT_FLOAT_EQ(m_proxy.MeasureText(style, u"text").width, 0.0f);
    // With nobody to ask, the current offset is the answer: 0.25 - 0.5 = -0.25. Returning 0 would
    // make the text jump back to its start.
    EXPECT_FLOAT_EQ(m_proxy.GetCaretScroll(style, rect, textRect, u"text", 2), -0.25f) << "the scroll stays";
    EXPECT_EQ(m_proxy.HitTestText(style, rect, textRect, u"text", 0.5f, 0.5f), 0);
    // Five text calls were made by now, through all the text operations, and they share one
    // warning.
    EXPECT_EQ(capture.Count("RenderProxy -- No text renderer: widget text is not drawn and measures 0"), 1u);
    EXPECT_TRUE(m_text.calls.empty());

    // A null text is no text, with a renderer too.
    m_proxy.SetTextRenderer(&m_text);
    // The renderer is back, so the empty list of calls shows that null text is stopped by the
    // proxy itself.
    m_proxy.DrawText(style, rect, textRect, nullptr, false, 0, 0, 0);
    EXPECT_FLOAT_EQ(m_proxy.MeasureText(style, nullptr).height, 0.0f);
    EXPECT_EQ(m_proxy.HitTestText(style, rect, textRect, nullptr, 0.5f, 0.5f), 0);
    EXPECT_TRUE(m_text.calls.empty());
}

// The proxy's pass brackets a text pass inside its depth state, and movies
// display through the device's kit renderer, held from the widget shader's
// creation to its release.
class RenderProxyPass : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        m_renderer = UI::UIRenderer::Create(0x5A5Au);
        // The slot from which the test device hands out its kit renderer; the proxy picks it up
        // when it creates its widget shader.
        rendertest::DeviceUIRenderer() = m_renderer;
    }
    void TearDown() override
    {
        // Emptied before the base class closes the device, so the slot does not keep a pointer to
        // a renderer that is about to be released.
        rendertest::DeviceUIRenderer() = nullptr;
        rendertest::RenderDeviceTest::TearDown();
    }
    // The test's own reference is dropped in the destructor, which runs after TearDown, so the
    // renderer outlives the device's closing.
    ~RenderProxyPass() override { m_renderer->Release(); }

    UI::UIRenderer* m_renderer = nullptr;
};

TEST_F(RenderProxyPass, TextPassIsBracketedByTheProxysPass)
{
    RecordingProxyText text;
    RenderProxyImp proxy;
    proxy.SetTextRenderer(&text);
    vxSetDepthFunc(3);
    // No widget shader has been created here: the depth state and the text pass work without one.
    proxy.BeginRender();
    EXPECT_EQ(vxGetDepthFunc(), 7);
    proxy.EndRender();
    EXPECT_EQ(vxGetDepthFunc(), 3);
    ASSERT_EQ(text.calls.size(), 2u);
    EXPECT_EQ(text.calls[0].op, "begin");
    EXPECT_EQ(text.calls[1].op, "end");
}

TEST_F(RenderProxyPass, DisplayMovieThroughTheKitRenderer)
{
    // Declared outside the inner block so that it outlives the proxy, which lets the test see
    // which references remain afterwards.
    UI::MovieView movie;
    // The destructor leaves the widget and colour shaders to ReleaseUIShader.
    vx::Shader* leftShader = nullptr;
    vx::Shader* leftColourShader = nullptr;
    {
        RenderProxyImp proxy;
        // Before the front end there is no renderer: the movie still displays.
        proxy.DisplayMovie(movie, Rect{0.0f, 1.0f, 0.0f, 1.0f});
        EXPECT_EQ(movie.GetDisplayCount(), 1);
        // With no renderer to give, the proxy leaves the movie's configuration empty and still
        // displays it.
        EXPECT_EQ(movie.GetRenderConfig().renderer, nullptr);
        EXPECT_EQ(movie.GetRenderConfig().rendererCapabilities, 0u);

        proxy.CreateUIShader();
        ASSERT_EQ(proxy.GetUIRenderer(), m_renderer);
        EXPECT_EQ(m_renderer->GetRefCount(), 2) << "the test's and the proxy's";
        proxy.CreateUIShader(); // again: the reference is replaced, not added
        EXPECT_EQ(m_renderer->GetRefCount(), 2);

        proxy.DisplayMovie(movie, Rect{0.125f, 0.875f, 0.25f, 0.75f});
        EXPECT_EQ(movie.GetDisplayCount(), 2);
        // Only the second display reached the renderer. Its rectangle runs left, top, right,
        // bottom, while the proxy's runs left, right, top, bottom, so the two middle values have
        // to change places.
        ASSERT_EQ(m_renderer->GetDisplayRects().size(), 1u);
        const UI::UIRenderer::DisplayRect& shown = m_renderer->GetDisplayRects()[0];
        EXPECT_FLOAT_EQ(shown.left, 0.125f);
        EXPECT_FLOAT_EQ(shown.top, 0.25f);
        EXPECT_FLOAT_EQ(shown.right, 0.875f);
        EXPECT_FLOAT_EQ(shown.bottom, 0.75f);
        EXPECT_EQ(movie.GetRenderConfig().renderer, m_renderer);
        // The value the renderer was created with travels along in the movie's configuration.
        EXPECT_EQ(movie.GetRenderConfig().rendererCapabilities, 0x5A5Au);
        EXPECT_EQ(m_renderer->GetRefCount(), 3) << "the movie holds its renderer";
        EXPECT_TRUE(rendertest::Draws().empty()) << "the kit draws, not the proxy";

        proxy.ReleaseUIShader();
        EXPECT_EQ(proxy.GetUIRenderer(), nullptr);
        // Releasing the widget shader gives up the proxy's reference; the test's and the movie's
        // remain.
        EXPECT_EQ(m_renderer->GetRefCount(), 2);
        proxy.CreateUIShader(); // the proxy's destructor releases it too
        // Both pointers are saved before the proxy goes, as the test has to release these shaders
        // itself.
        leftShader = proxy.GetUIShader();
        leftColourShader = proxy.GetColourShader();
    }
    leftShader->Release();
    leftColourShader->Release();
    // The count was 3 again after the last creation, so 2 here shows that the destructor gave the
    // proxy's reference back.
    EXPECT_EQ(m_renderer->GetRefCount(), 2);
    // An empty configuration makes the movie let go of the renderer, leaving the single reference
    // that the fixture's destructor releases.
    movie.SetRenderConfig({});
    EXPECT_EQ(m_renderer->GetRefCount(), 1);
}

} // namespace
