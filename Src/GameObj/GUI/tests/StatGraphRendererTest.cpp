/*
 * Checks how a stat graph becomes axis and line vertices, labels and device calls, with a null
 * device in place of a real one. Channels are built by hand and passed to the renderer as a range
 * of pointers, or in one test submitted through StatGraph with the renderer registered there. The
 * results are read back from the renderer, from the device's state or, for the drawn labels, from
 * a recording font renderer. Device, stat graph and font database are shared by the process, so
 * each test has to leave them as it found them.
 */
#include "Src/GameObj/GUI/StatGraphRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Cross/Font/FontDB.h"
#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/FontTypeface.h"
#include "Cross/Font/TextLayout.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Plat/Window.h"
#include "Engine/Util/Inventory.h"

namespace {

// The mean and the full scale are given rather than worked out from the samples, so a case can
// choose them freely. The oldest value is an index into the sample ring: drawing starts there and
// wraps round.
StatGraph::Channel MakeChannel(const char* name, bool enabled, uint32_t colour, std::vector<float> samples,
                               size_t oldest, float mean, float fullScale)
{
    StatGraph::Channel c;
    c.name = name;
    c.enabled = enabled;
    c.colour = colour;
    c.samples = std::move(samples);
    c.oldest = oldest;
    c.summary[0] = mean;
    c.summary[1] = fullScale;
    return c;
}

// Draws on the null device, which keeps the matrices and states it is given.
class StatGraphRendererTest : public ::testing::Test {
protected:
    // Cleans up first as well, so that a device left open by another test cannot get in the way of
    // opening this one.
    void SetUp() override
    {
        Clean();
        vx::DriverDesc desc;
        desc.name = "Null";
        ASSERT_TRUE(vxOpenDevice(&desc));
    }
    void TearDown() override { Clean(); }
    static void Clean()
    {
        // Only an open device is destroyed, so this works both before the first test and after a
        // device that failed to open.
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
    }

    void Draw(const std::vector<StatGraph::Channel>& channels, bool visible = true)
    {
        // The renderer takes pointers, which point into the caller's channels and are needed only
        // for the length of this call.
        std::vector<const StatGraph::Channel*> pointers;
        for (const StatGraph::Channel& c : channels) pointers.push_back(&c);
        renderer.Draw(pointers.data(), pointers.data() + pointers.size(), visible);
    }

    // Constructed with the fixture, before SetUp() opens the device, and destroyed after
    // TearDown() has closed it. Building the axes therefore cannot depend on a device.
    StatGraphRenderer renderer;
};

struct Point {
    float x, y;
};

// Looks at a renderer that has drawn nothing yet: axes, view matrix and text format are ready from
// construction.
TEST_F(StatGraphRendererTest, BuildsAxesAndMapsTheGraphIntoTheUpperRightCorner)
{
    // Pairs of end points: the vertical axis, the horizontal axis, then six ticks at heights 0 to
    // 1 in steps of 0.2, each reaching 0.025 to the left. That makes 8 lines or 16 vertices.
    const std::vector<Point> axes = {{0, 0},    {0, 1},          {0, 0},    {1, 0},          {0, 0},    {-0.025f, 0},
                                     {0, 0.2f}, {-0.025f, 0.2f}, {0, 0.4f}, {-0.025f, 0.4f}, {0, 0.6f}, {-0.025f, 0.6f},
                                     {0, 0.8f}, {-0.025f, 0.8f}, {0, 1},    {-0.025f, 1}};
    const std::vector<vx::ImmediateVertex>& v = renderer.GetAxisVertices();
    ASSERT_EQ(v.size(), axes.size());
    for (size_t i = 0; i < axes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, axes[i].x);
        EXPECT_FLOAT_EQ(v[i].y, axes[i].y);
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
    }
    // The line buffer has its full size from the start, so the later tests may read its first
    // vertices even when nothing was drawn.
    EXPECT_EQ(renderer.GetLineVertices().size(), StatGraphRenderer::kLineVertexCount);

    // Row vectors: (x, y, 0, 1) times the view matrix.
    float m[16];
    renderer.GetView().GetViewMatrix(m);
    // With row vectors the translation sits in elements 12 and 13. The z terms are left out, as z
    // is 0 for the graph.
    const auto map = [&](float x, float y) { return Point{x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]}; };
    const Point lowerLeft = map(0, 0);
    const Point upperRight = map(1, 1);
    // Device coordinates run from -1 to 1, so 0.5 lies at (0.5 + 1) / 2 = 0.75 of the screen, and
    // 0.9 at 0.95.
    EXPECT_FLOAT_EQ(lowerLeft.x, 0.5f); // 0.75 in 0..1 screen units
    EXPECT_FLOAT_EQ(lowerLeft.y, 0.5f);
    EXPECT_FLOAT_EQ(upperRight.x, 0.9f); // 0.95
    EXPECT_FLOAT_EQ(upperRight.y, 0.9f);
    EXPECT_EQ(renderer.GetView().GetProjectionKind(), 0);

    // The labels' format: right-aligned in white, nothing else set.
    const TextFormat& format = renderer.GetTextFormat();
    // The label test below registers its typeface under this same name, or the labels would not
    // find it.
    EXPECT_STREQ(format.fontName, "GillSans_16");
    EXPECT_EQ(format.horizontalAlignment, 1);
    for (uint32_t colour :
         {format.textColourTop, format.textColourBottom, format.selectedTextColourTop, format.selectedTextColourBottom,
          format.selectionColourTop, format.selectionColourBottom, format.caretColourTop, format.caretColourBottom})
        EXPECT_EQ(colour, 0xFFFFFFFFu);
    for (float field : {format.left, format.right, format.top, format.bottom, format.offsetX, format.offsetY,
                        format.spaceAbove, format.spaceBelow, format.wrapWidth})
        EXPECT_EQ(field, 0.0f);
    // The fields have different integer types and are widened to one type so that a single loop
    // can check them.
    for (int64_t field : {int64_t{format.wrapMode}, int64_t{format.paragraphFormat}, int64_t{format.dropShadow},
                          int64_t{format.editing}, int64_t{format.selectionStart}, int64_t{format.selectionEnd},
                          int64_t{format.caretIndex}})
        EXPECT_EQ(field, 0);
}

// The one colour is expected of the line and of every label alike, so a case may have no more than
// one enabled channel.
struct DrawCase {
    const char* name;
    std::vector<StatGraph::Channel> channels;
    std::vector<Point> line; // of the last enabled channel; empty: untouched
    uint32_t lineColour;
    std::vector<std::u16string> labels;
};

TEST_F(StatGraphRendererTest, DrawsEnabledChannelsFromTheirOldestSample)
{
    // In the first case the ring 1, 2, 3, 4 with its oldest at index 2 reads 3, 4, 1, 2 in time
    // order. Divided by the full scale of 4 that gives 0.75, 1, 0.25, 0.5, at x = index / 4. The
    // label shows mean and full scale as whole numbers, with a half rounded up: 2.5 becomes 3,
    // while 1.49 becomes 1. A full scale of zero or less is not divided by, and an index past the
    // ring counts as 0.
    const std::vector<DrawCase> cases = {
        {"ring order, scaled by the full-scale value",
         {MakeChannel("fps", true, 0xFF00FF00u, {1, 2, 3, 4}, 2, 2.5f, 4)},
         {{0, 0.75f}, {0.25f, 1}, {0.5f, 0.25f}, {0.75f, 0.5f}},
         0xFF00FF00u,
         {u"fps (3/4)"}},
        {"zero full scale draws unscaled",
         {MakeChannel("tris", true, 0xFFFF0000u, {3, 5}, 0, 4, 0)},
         {{0, 3}, {0.5f, 5}},
         0xFFFF0000u,
         {u"tris (4/0)"}},
        {"negative full scale draws unscaled",
         {MakeChannel("dt", true, 0xFF0000FFu, {-2}, 0, -2, -2)},
         {{0, -2}},
         0xFF0000FFu,
         {u"dt (-2/-2)"}},
        {"disabled channel takes neither line nor label row",
         {MakeChannel("off", false, 0xFF111111u, {9, 9}, 0, 9, 9),
          MakeChannel("on", true, 0xFF222222u, {1, 2}, 1, 1.49f, 2)},
         {{0, 1}, {0.5f, 0.5f}},
         0xFF222222u,
         {u"on (1/2)"}},
        {"no enabled channel: axes only", {MakeChannel("off", false, 0xFF111111u, {9}, 0, 9, 9)}, {}, 0, {}},
        {"ring index past the end starts at the front",
         {MakeChannel("bad", true, 0xFF333333u, {1, 2}, 7, 1, 2)},
         {{0, 0.5f}, {0.5f, 1}},
         0xFF333333u,
         {u"bad (1/2)"}},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new renderer for each case, since lines and labels stay in it after a draw and the
        // case without channels expects an untouched buffer.
        StatGraphRenderer fresh;
        std::vector<const StatGraph::Channel*> pointers;
        for (const StatGraph::Channel& ch : c.channels) pointers.push_back(&ch);
        fresh.Draw(pointers.data(), pointers.data() + pointers.size(), true);

        const std::vector<vx::ImmediateVertex>& v = fresh.GetLineVertices();
        // Only the vertices that the case names are compared; the rest of the buffer is not looked
        // at.
        for (size_t i = 0; i < c.line.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(v[i].x, c.line[i].x);
            EXPECT_FLOAT_EQ(v[i].y, c.line[i].y);
            EXPECT_EQ(v[i].diffuse, c.lineColour);
        }
        if (c.line.empty()) {
            // No channel in the cases has the colour 0, so a vertex of that colour was never
            // written.
            EXPECT_EQ(v[0].diffuse, 0u);
        }
        ASSERT_EQ(fresh.GetLabels().size(), c.labels.size());
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(fresh.GetLabels()[i].text, c.labels[i]);
            // Rows count labels, not channels: "on" is the second channel of its case but gets row
            // 0.
            EXPECT_EQ(fresh.GetLabels()[i].row, static_cast<int32_t>(i));
            EXPECT_EQ(fresh.GetLabels()[i].colour, c.lineColour);
        }
    }
}

TEST_F(StatGraphRendererTest, KeepsTheNewestSamplesOfALongerRing)
{
    std::vector<float> samples;
    // Each sample's value is its index in the ring, so a height tells which sample was drawn.
    for (int i = 0; i < 60; ++i) samples.push_back(static_cast<float>(i));
    // Oldest at 5: in time order the samples are 5..59, 0..4; the newest 50
    // start at 15 and end at 4.
    Draw({MakeChannel("long", true, 0xFFFFFFFFu, samples, 5, 0, 100)});
    const std::vector<vx::ImmediateVertex>& v = renderer.GetLineVertices();
    ASSERT_EQ(v.size(), StatGraphRenderer::kLineVertexCount);
    // Value 15 over the full scale of 100. It is the 11th sample in time order, and x is counted
    // over all 60, so the line begins at 10/60 and not at the left edge.
    EXPECT_FLOAT_EQ(v.front().y, 0.15f);
    EXPECT_FLOAT_EQ(v.front().x, 10.0f / 60.0f);
    EXPECT_FLOAT_EQ(v.back().y, 0.04f);
    EXPECT_FLOAT_EQ(v.back().x, 59.0f / 60.0f);
}

// The same kind of channel would give a label and a line if visible, so both staying empty comes
// from the flag alone.
TEST_F(StatGraphRendererTest, InvisibleDrawChangesNothing)
{
    Draw({MakeChannel("fps", true, 0xFF00FF00u, {1, 2}, 0, 1, 2)}, false);
    EXPECT_TRUE(renderer.GetLabels().empty());
    EXPECT_EQ(renderer.GetLineVertices()[0].diffuse, 0u);
}

TEST_F(StatGraphRendererTest, LeavesTheDeviceStateAsItFoundIt)
{
    // The state is set to chosen values before the draw, because the graph needs its own matrices
    // and modes while it draws and has to put these back.
    vxSetFillMode(1);
    vxSetDepthFunc(2);
    vxSetDepthWrite(true);
    const float viewport[4] = {0.1f, 0.9f, 0.2f, 0.8f};
    vxSetViewport(viewport);
    float projection[16] = {};
    // The numbers 1 to 16 make a matrix that no reset to identity or zero could bring back by
    // chance.
    for (int i = 0; i < 16; ++i) projection[i] = static_cast<float>(i + 1);
    vxLoadMatrix(0, projection);
    float modelView[16];
    // Not loaded here, only read, so whatever the fixture's reset left is what must be there after
    // the draw.
    vxGetMatrix(1, modelView);

    Draw({MakeChannel("fps", true, 0xFF00FF00u, {1, 2}, 0, 1, 2)});

    EXPECT_EQ(vxGetFillMode(), 1);
    EXPECT_EQ(vxGetDepthFunc(), 2);
    EXPECT_TRUE(vxGetDepthWrite());
    float after[16];
    vxGetMatrix(0, after);
    // Compared byte for byte: the old matrix must come back as a saved copy, not as a result
    // recalculated with rounding.
    EXPECT_EQ(std::memcmp(after, projection, sizeof after), 0);
    vxGetMatrix(1, after);
    EXPECT_EQ(std::memcmp(after, modelView, sizeof after), 0);
    float rect[4];
    vxGetViewport(rect);
    EXPECT_EQ(std::memcmp(rect, viewport, sizeof rect), 0);
}

// Runs the whole path from submitted samples through StatGraph::Update() to the registered
// renderer.
TEST_F(StatGraphRendererTest, ReceivesTheChannelsOfTheStatGraph)
{
    const StatGraph::Handle frame = StatGraph::ChannelCreate("frameTotal");
    const StatGraph::Handle hidden = StatGraph::ChannelCreate("hiddenChannel");
    StatGraph::ChannelEnable(frame, true);
    StatGraph::ChannelSubmit(frame, 10.0f);
    StatGraph::ChannelSubmit(frame, 20.0f);
    // Gets a sample but is never enabled, so it must not appear among the labels.
    StatGraph::ChannelSubmit(hidden, 5.0f);
    StatGraph::Register(&renderer);

    StatGraph::SetVisible(false);
    // The renderer is registered and the channel has samples, yet an update while hidden must
    // leave no label.
    StatGraph::Update();
    EXPECT_TRUE(renderer.GetLabels().empty());

    StatGraph::SetVisible(true);
    StatGraph::Update();
    std::vector<std::u16string> texts;
    for (const StatGraphRenderer::Label& l : renderer.GetLabels()) texts.push_back(l.text);
    // The mean is (10 + 20) / 2 = 15 and the full scale is the largest sample, 20. The heights are
    // then 10/20 = 0.5 and 20/20 = 1, and the second point lies at x = 1/2.
    EXPECT_EQ(texts, std::vector<std::u16string>{u"frameTotal (15/20)"});
    // Two samples spread over the width, scaled by the largest.
    EXPECT_FLOAT_EQ(renderer.GetLineVertices()[0].y, 0.5f);
    EXPECT_FLOAT_EQ(renderer.GetLineVertices()[1].x, 0.5f);
    EXPECT_FLOAT_EQ(renderer.GetLineVertices()[1].y, 1.0f);

    // The stat graph was given a pointer to the fixture's renderer, so it has to be taken out
    // before the fixture is destroyed. The channels and the visible flag are shared state as well
    // and are put back.
    StatGraph::Unregister(&renderer);
    StatGraph::SetVisible(false);
    StatGraph::ChannelDestroy(frame);
    StatGraph::ChannelDestroy(hidden);
}

// Every character 8 pixels wide in a typeface 16 pixels high.
class LabelTypeface final : public FontTypeface {
public:
    LabelTypeface()
    {
        m_glyph.advance = 8;
        m_glyph.width = 6;
        m_glyph.height = 12;
        m_glyph.typefaceHeight = 16;
    }
    // The same glyph for any character, spaces included, so the number of quads drawn equals the
    // length of the text.
    const FontGlyph* GetGlyph(uint16_t) override { return &m_glyph; }
    uint16_t GetSpacing() const override { return 0; }
    uint16_t GetHeight() const override { return 16; }
    const char* GetFileName() const override { return "Data:Font/GillSans_16.fnt"; }
    void GetBlankGlyph(FontGlyph& out) override { out = m_glyph; }
    uint16_t GetSpecialChar(int index) const override { return index == Special_Missing ? u'?' : u' '; }
    void SetSpecialChar(int, uint16_t) override {}

private:
    FontGlyph m_glyph;
};

// One entry for each DrawGlyphs() call. Line and colour are taken from its first quad, which is
// enough for a label of one line in one colour.
struct LabelDraw {
    size_t glyphs = 0;
    float lineY = 0.0f;
    uint32_t colour = 0;
};

// The font database takes ownership of this renderer, so it writes into vectors that belong to the
// test, which can read them without reaching into the database. They must outlive it.
class LabelRender final : public FontRender {
public:
    explicit LabelRender(std::vector<std::string>& calls, std::vector<LabelDraw>& draws)
        : m_calls(calls), m_draws(draws)
    {}
    void DrawBoxes(const std::vector<ColourBox>&) override { m_calls.push_back("boxes"); }
    void DrawGlyphs(FontTypeface&, const std::vector<GlyphQuad>& quads) override
    {
        m_calls.push_back("glyphs");
        // A call without quads is still recorded, with zeros, instead of reading a first quad that
        // is not there.
        m_draws.push_back(
            {quads.size(), quads.empty() ? 0.0f : quads[0].lineY, quads.empty() ? 0u : quads[0].colourTop});
    }
    void Begin() override { m_calls.push_back("begin"); }
    void End() override { m_calls.push_back("end"); }
    // The whole screen as 0 to 1, so the line positions checked below are fractions of its height.
    MathPrim::Rect2f GetViewport() const override { return {0.0f, 1.0f, 0.0f, 1.0f}; }

private:
    std::vector<std::string>& m_calls;
    std::vector<LabelDraw>& m_draws;
};

// The labels go through the font database in one text pass, one line
// height a row below a quarter of the screen, each in its channel's colour;
// a disabled channel takes no row.
TEST_F(StatGraphRendererTest, LabelsAreDrawnThroughTheFontDatabase)
{
    // The height matters: the row step expected below is the typeface's 16 pixels over 768.
    Plat::Window::SetWindowSize(0, 0, 1024, 768);
    Inv::Warehouse::Setup();
    auto typeface = std::make_unique<LabelTypeface>();
    // The database finds the typeface in the warehouse by this name, which is the one in the
    // renderer's text format. It is therefore named and added before the database is created.
    typeface->SetName("GillSans_16");
    ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(typeface), FontDB::GetTypefaceTypeInfo()), nullptr);
    ASSERT_TRUE(FontDB::Create());
    std::vector<std::string> calls;
    std::vector<LabelDraw> draws;
    FontDB::Instance()->SetRenderer(std::make_unique<LabelRender>(calls, draws));

    Draw({MakeChannel("fps", true, 0xFF00FF00u, {1, 2}, 0, 1.5f, 2),
          MakeChannel("off", false, 0xFF111111u, {9}, 0, 9, 9), MakeChannel("tris", true, 0xFFFF0000u, {3}, 0, 3, 3)});
    // A single begin and end enclose both labels, and no boxes are drawn, as the format has
    // neither a selection nor a caret.
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "glyphs", "glyphs", "end"}));
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].glyphs, std::u16string(u"fps (2/2)").size());
    EXPECT_FLOAT_EQ(draws[0].lineY, 0.25f);
    EXPECT_EQ(draws[0].colour, 0xFF00FF00u);
    EXPECT_EQ(draws[1].glyphs, std::u16string(u"tris (3/3)").size());
    // One row down is 0.25 + 16/768, about 0.271. The disabled channel between the two would have
    // pushed this label a further row down if it were counted.
    EXPECT_FLOAT_EQ(draws[1].lineY, 0.25f + 16.0f / 768.0f);
    EXPECT_EQ(draws[1].colour, 0xFFFF0000u);
    EXPECT_EQ(FontDB::Instance()->GetTargetHeight(), 768) << "the pass is over";

    // The database goes before the warehouse that holds its typeface, and its renderer goes with
    // it while the recording vectors still exist.
    FontDB::Destroy();
    Inv::Warehouse::Shutdown();
}

} // namespace
