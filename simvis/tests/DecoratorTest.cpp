// Entity decorators: the settings file (good and broken), the power bar's
// and the bonus icons' drawing on the recording device, and the animator's
// decorator slots.
#include "simvis/Decorator.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/Entity.h"
#include "Engine/TestSupport/TempFolder.h"
#include "simvis/SimVisAnimator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rendertest::ImmediateDraws;

// Primitive type numbers as ImmediateDraw::type records them: 4 marks bar fills and icon quads, 2
// marks the outline around a bar or segment.
constexpr int32_t kStrip = 4;
constexpr int32_t kLines = 2;

// Gives each test an open scene, a camera, an 800 by 600 view, default settings and a temporary
// data folder. What gets drawn collects in the list behind ImmediateDraws(), so a test that draws
// more than once has to clear that list in between.
class DecoratorTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        // A failed ASSERT here makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(vxBeginScene());
        // The ground centre (the origin without an animator) ten units ahead.
        camera.SetViewMatrix(Math::Matrix43f({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 10}));
        // The view only points at the camera, so a later SetViewMatrix on the member takes effect
        // without touching the view again.
        view.camera = &camera;
        // The expected positions below rest on this size. Screen coordinates span two units each
        // way, so one pixel is 2 / 800 wide and 2 / 600 high. A test that changes the window has
        // to work out its own pixel size.
        view.windowWidth = 800.0f;
        view.windowHeight = 600.0f;
        // Texture names are relative to the data folder.
        ASSERT_TRUE(FilePath::AddAlias("data", "decorator test", 100, FilePathHD::Create(folder.Path().c_str(), 3)));
    }
    void TearDown() override
    {
        // The name and label must match those given to AddAlias. The alias goes while the
        // temporary folder still exists, since members are destroyed only after TearDown, and a
        // later test then finds no mapping to a deleted folder.
        FilePath::RemoveAlias("data", "decorator test");
        rendertest::RenderDeviceTest::TearDown();
    }
    // Returns the full path by value. Callers take c_str() of the temporary inside the call to
    // LoadDecoratorSettings, which is valid because the string lives until the end of that full
    // expression.
    std::string Write(const char* name, const std::string& text) const
    {
        folder.Write(name, text);
        return (folder.Path() / name).string();
    }
    // A 8 x 4 picture as a texture file of the data folder; its name.
    std::string WriteIcon(const char* name) const
    {
        ImageRGB888 image;
        // The bonus icon test counts on this size: it expects quads 8 pixels wide and 4 high.
        image.Create(8, 4, true);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a string.
        EXPECT_TRUE(SaveImageFile((folder.Path() / name).string().c_str(), image));
        return name;
    }
    // The fills (triangle strips) and outlines (line strips) drawn so far.
    static std::vector<rendertest::ImmediateDraw> OfType(int32_t type)
    {
        // Holds copies, so the result stays valid after ImmediateDraws() is cleared.
        std::vector<rendertest::ImmediateDraw> out;
        for (const auto& draw : ImmediateDraws())
            if (draw.type == type) out.push_back(draw);
        return out;
    }

    // Declared first and therefore destroyed last, after the settings whose textures were read
    // from it.
    TempFolder folder{"decorators"};
    CameraDesc camera;
    DecoratorView view;
    DecoratorSettings settings;
};

// --- Settings ---

TEST_F(DecoratorTest, SettingsReadTheirPairsAndTextStyleAndSkipIncompleteEntries)
{
    // The pictures must be on disk before the settings load: a texture pair counts only if both of
    // its files can be read, as the entry with missing.tga shows.
    const std::string first = WriteIcon("rank.tga");
    const std::string second = WriteIcon("demoted.tga");
    // The names stand in Lua long brackets, which take text literally without escape sequences.
    // Colours are written as red, green, blue, alpha.
    std::string text = "DecoratorSettings = {\n"
                       "  Colours = {\n"
                       "    { {255, 0, 0, 255}, {0, 0, 255, 128} },\n" // pair 0
                       "    { {1, 2, 3}, {0, 0, 0, 255} },\n"          // three numbers: skipped
                       "    { {10, 20, 30, 40}, {50, 60, 70, 80} },\n" // pair 1
                       "    { {1, 2, 3, 4, 5}, {0, 0, 0, 0} },\n"      // five: skipped
                       "    { {1, 2, 3, 4} },\n"                       // one colour: skipped
                       "    nil,\n"
                       "    { {9, 9, 9, 9}, {9, 9, 9, 9} },\n" // after the gap: not read
                       "  },\n"
                       "  Textures = {\n"
                       "    { [[" +
                       first + "]], [[" + second +
                       "]] },\n"
                       "    { [[" +
                       first +
                       "]], 'missing.tga' },\n" // second fails: skipped
                       "  },\n"
                       "  ControlGroup = { Font = 'small', ColourTop = {255, 255, 0, 255},\n"
                       "                   ColourBottom = {0, 255, 0, 255}, DropShadow = true, HeightOffset = 0.25 },\n"
                       "}\n";
    ASSERT_TRUE(LoadDecoratorSettings(settings, Write("ui.lua", text).c_str()));

    // Of the entries before the nil, only the first and the third are complete. Skipped entries
    // take no number, so the third entry becomes pair 1, and anything that refers to pairs by
    // index has to count only the valid ones.
    ASSERT_EQ(settings.GetColourCount(), 2u);
    DecoratorSettings::ColourPair pair;
    ASSERT_TRUE(settings.GetColours(0, pair));
    // The file's order of red, green, blue, alpha is packed with alpha in the top byte: {255, 0,
    // 0, 255} becomes 0xffff0000, and {0, 0, 255, 128} becomes 0x800000ff.
    EXPECT_EQ(pair.first, 0xffff0000u);
    EXPECT_EQ(pair.second, 0x800000ffu);
    ASSERT_TRUE(settings.GetColours(1, pair));
    // In hex 10, 20, 30 are 0a, 14, 1e and the alpha 40 is 28, which gives 0x280a141e. Four
    // different values show up any swapped channel.
    EXPECT_EQ(pair.first, 0x280a141eu);
    EXPECT_EQ(pair.second, 0x50323c46u);
    // A failed lookup still writes its output. The pair held the colours of pair 1 and now has to
    // read opaque white and opaque black, so a caller that ignores the result never works with
    // stale colours.
    EXPECT_FALSE(settings.GetColours(2, pair));
    EXPECT_EQ(pair.first, 0xffffffffu);
    EXPECT_EQ(pair.second, 0xff000000u);
    EXPECT_FALSE(settings.GetColours(-1, pair));

    ASSERT_EQ(settings.GetTextureCount(), 1u);
    const Texture* a = nullptr;
    const Texture* b = nullptr;
    ASSERT_TRUE(settings.GetTextures(0, a, b));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->GetDeviceTexture(), nullptr);
    EXPECT_EQ(a->GetDeviceTexture()->GetWidth(), 8);
    // A failed lookup also resets both pointers, which still held the textures of pair 0.
    EXPECT_FALSE(settings.GetTextures(1, a, b));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);

    const DecoratorSettings::TextStyle& style = settings.GetTextStyle();
    EXPECT_EQ(style.font, "small");
    EXPECT_EQ(style.colourTop, 0xffffff00u);
    EXPECT_EQ(style.colourBottom, 0xff00ff00u);
    EXPECT_TRUE(style.dropShadow);
    EXPECT_FLOAT_EQ(style.heightOffset, 0.25f);
}

// Channels are held to a byte before they become one: NaN gives 0, the
// infinities and numbers past any integer their end of the range.
TEST_F(DecoratorTest, ColourChannelsThatAreNoBytesAreHeldToOne)
{
    // The clamp has to come before the conversion, since converting a NaN or an out-of-range
    // floating point number to an integer is undefined in C++. 256 and 4294967296 (2 to the 32nd)
    // are chosen because plain wrapping would turn both into 0 instead of 255, while 12.9 loses
    // its fraction and becomes 12, or 0x0c.
    ASSERT_TRUE(LoadDecoratorSettings(settings, Write("channels.lua",
                                                      "DecoratorSettings = { Colours = {\n"
                                                      "  { {0/0, 1/0, -1/0, 1e300}, {-5, 256, 4294967296, 12.9} },\n"
                                                      "} }")
                                                    .c_str()));
    DecoratorSettings::ColourPair pair;
    ASSERT_TRUE(settings.GetColours(0, pair));
    EXPECT_EQ(pair.first, 0xff00ff00u);  // red NaN, green inf, blue -inf, alpha huge
    EXPECT_EQ(pair.second, 0x0c00ffffu); // red below, green and blue above, alpha truncated
}

// Loading is all or nothing where it fails: the result is false and the earlier settings stay.
// Where it succeeds, each list is replaced or kept on its own.
TEST_F(DecoratorTest, BrokenSettingsFilesFailAndLeaveTheSettingsAsTheyWere)
{
    // One pair is loaded first so that untouched settings (count 1) can be told from settings that
    // were reset (count 0).
    ASSERT_TRUE(LoadDecoratorSettings(
        settings, Write("good.lua", "DecoratorSettings = { Colours = { { {1,1,1,1}, {2,2,2,2} } } }").c_str()));
    struct Case {
        const char* name;
        const char* text;
    };
    // The last case calls os.exit(), which would end the whole test process if the script could
    // really run it. The load has to fail instead.
    const Case cases[] = {
        {"syntax error", "DecoratorSettings = { Colours = "},
        {"no settings table", "Something = { Colours = {} }"},
        {"settings not a table", "DecoratorSettings = 5"},
        {"reaches for a library", "DecoratorSettings = { Colours = os.exit() }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadDecoratorSettings(settings, Write("bad.lua", c.text).c_str()));
        EXPECT_EQ(settings.GetColourCount(), 1u);
    }
    // A missing file and a null path are reported by the return value as well, and again leave the
    // one pair in place.
    EXPECT_FALSE(LoadDecoratorSettings(settings, (folder.Path() / "absent.lua").string().c_str()));
    EXPECT_FALSE(LoadDecoratorSettings(settings, nullptr));
    EXPECT_EQ(settings.GetColourCount(), 1u);

    // A present list replaces the old one, even when nothing in it counts;
    // an absent one keeps it.
    ASSERT_TRUE(LoadDecoratorSettings(settings, Write("other.lua", "DecoratorSettings = { Textures = {} }").c_str()));
    EXPECT_EQ(settings.GetColourCount(), 1u);
    // The 7 is no colour pair, so the list is present but yields nothing, and the count drops from
    // 1 to 0.
    ASSERT_TRUE(LoadDecoratorSettings(settings, Write("empty.lua", "DecoratorSettings = { Colours = { 7 } }").c_str()));
    EXPECT_EQ(settings.GetColourCount(), 0u);
    // None of the files loaded here has a ControlGroup table, so the text style still holds its
    // default font.
    EXPECT_EQ(settings.GetTextStyle().font, "default");
}

TEST_F(DecoratorTest, TheSampleModsSettingsLoad)
{
    const std::string data = std::string(GRAVETIDE_DATA_DIR) + "/Zubr/Data";
    // A second folder under the same alias name, with a label of its own, so texture names in the
    // sample settings can be found in the mod's data folder.
    ASSERT_TRUE(FilePath::AddAlias("data", "sample mod", 200, FilePathHD::Create(data.c_str(), 3)));
    // EXPECT rather than ASSERT, so that the alias is removed even when the load fails.
    EXPECT_TRUE(LoadDecoratorSettings(settings, (data + "/Art/UI/InGameUI.lua").c_str()));
    FilePath::RemoveAlias("data", "sample mod");
    EXPECT_EQ(settings.GetColourCount(), 3u);
    EXPECT_EQ(settings.GetTextureCount(), 1u);
    EXPECT_TRUE(settings.GetTextStyle().dropShadow);
}

// --- Power bars ---

TEST_F(DecoratorTest, PlacementKeepsAMinimumHalfWidthAndClampsTheHeightOffset)
{
    // The half width is not the size passed in: 0.2 is raised to the minimum of 0.65, while 2.0
    // further down gives 1.5. A bar's height offset is held between 0 and 10, so 25 becomes 10 and
    // -3 becomes 0.
    PowerBarDecorator small(nullptr, 0.2f, 0.3f, 25.0f, 0, PowerBarDecorator::kContinuous);
    EXPECT_FLOAT_EQ(small.GetHalfWidth(), 0.65f);
    EXPECT_FLOAT_EQ(small.GetOuterHalfSize(), 0.3f);
    EXPECT_FLOAT_EQ(small.GetHeightOffset(), 10.0f);
    PowerBarDecorator low(nullptr, 2.0f, 1.0f, -3.0f, 0, PowerBarDecorator::kContinuous);
    EXPECT_FLOAT_EQ(low.GetHalfWidth(), 1.5f);
    EXPECT_FLOAT_EQ(low.GetHeightOffset(), 0.0f);
    // Unlike a bar, a bonus decorator may sit below its anchor: its offset is held between -10 and
    // 10.
    BonusDecorator bonus(nullptr, 1.0f, 1.0f, -25.0f, 0, 0);
    EXPECT_FLOAT_EQ(bonus.GetHeightOffset(), -10.0f);
    BonusDecorator high(nullptr, 1.0f, 1.0f, 25.0f, 0, 0);
    EXPECT_FLOAT_EQ(high.GetHeightOffset(), 10.0f);
}

// With colour index 0 the fraction picks the fill, and pair 0, if loaded, replaces only the green
// and the back colour, so a low bar still warns in red. Any other index tested ignores the
// fraction: index 1 shows its pair even at 0.1, and index 4, which has no pair, gets a fixed grey
// on olive.
TEST_F(DecoratorTest, ContinuousBarColoursFollowTheFractionOrTheColourIndex)
{
    struct Case {
        const char* name;
        // Despite its name this loads pairs 0 and 1 together; without it the settings have no
        // pairs at all.
        bool pairZero;
        int32_t colourIndex;
        float value;
        uint32_t fill, back;
    };
    const Case cases[] = {
        {"a fifth: red", false, 0, 0.2f, 0xffff0000u, 0xff005f00u},
        {"below half: yellow", false, 0, 0.3f, 0xffffff00u, 0xff005f00u},
        {"above half: green", false, 0, 0.6f, 0xff00ff00u, 0xff005f00u},
        {"above half: pair 0", true, 0, 0.6f, 0xff0a0b0cu, 0xff0d0e0fu},
        {"low stays red with pair 0", true, 0, 0.1f, 0xffff0000u, 0xff0d0e0fu},
        {"index beyond the pairs: grey on olive", true, 4, 0.6f, 0xffcdcdcdu, 0xff5f5f00u},
        {"index 1", true, 1, 0.1f, 0xff010203u, 0xff040506u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for each case, so pairs loaded by an earlier one cannot leak into a case
        // that expects none.
        DecoratorSettings colours;
        if (c.pairZero) {
            ASSERT_TRUE(LoadDecoratorSettings(
                colours, Write("c.lua", "DecoratorSettings = { Colours = { { {10,11,12,255}, {13,14,15,255} },"
                                        " { {1,2,3,255}, {4,5,6,255} } } }")
                             .c_str()));
        }
        PowerBarDecorator bar(nullptr, 1.0f, 1.0f, 0.0f, c.colourIndex, PowerBarDecorator::kContinuous);
        bar.SetValue(c.value);
        uint32_t fill = 0, back = 0;
        bar.GetColours(colours, fill, back);
        EXPECT_EQ(fill, c.fill);
        EXPECT_EQ(back, c.back);
    }
}

TEST_F(DecoratorTest, AContinuousBarFillsItsFractionWithShadingBackAndOutline)
{
    PowerBarDecorator bar(nullptr, 1.0f, 1.0f, 0.0f, 0, PowerBarDecorator::kContinuous);
    // No range is set, so the value itself is the filled fraction of the bar.
    bar.SetValue(0.2f);
    bar.Draw(settings, view, false, false);
    // Fill and back share one strip, and the outline is the second draw.
    ASSERT_EQ(ImmediateDraws().size(), 2u);
    const auto& fill = ImmediateDraws()[0];
    EXPECT_EQ(fill.type, kStrip);
    EXPECT_EQ(fill.shader, nullptr);
    // The vertices come in pairs, top before bottom. Vertex 0 starts the fill, 2 lies where the
    // fill ends, 4 already has the back colour and 7 is the right end of the bar.
    ASSERT_EQ(fill.vertices.size(), 8u);
    const float left = fill.vertices[0].x;
    const float right = fill.vertices[7].x;
    EXPECT_LT(left, 0.0f);
    EXPECT_NEAR(fill.vertices[2].x, left + 0.2f * (right - left), 1e-5f);
    EXPECT_EQ(fill.vertices[0].diffuse, 0xffff0000u);
    // A quarter of 255 is 63.75, which rounds to 64, or 0x40.
    EXPECT_EQ(fill.vertices[1].diffuse, 0xff400000u); // 75% towards black, alpha kept
    EXPECT_EQ(fill.vertices[4].diffuse, 0xff005f00u);
    // Two pixels high; the outline one pixel outside every side.
    const float pixelY = 2.0f / 600.0f;
    EXPECT_NEAR(fill.vertices[0].y - fill.vertices[1].y, 2.0f * pixelY, 1e-6f);
    const auto& outline = ImmediateDraws()[1];
    EXPECT_EQ(outline.type, kLines);
    // Four corners plus the first one again, which closes the rectangle. It starts at the bottom
    // left, so its first point is compared with the bar's lower vertex 1.
    ASSERT_EQ(outline.vertices.size(), 5u);
    EXPECT_EQ(outline.vertices[0].diffuse, 0xff000000u);
    EXPECT_NEAR(outline.vertices[0].x, left - 2.0f / 800.0f, 1e-6f);
    EXPECT_NEAR(outline.vertices[0].y, fill.vertices[1].y - pixelY, 1e-6f);
    EXPECT_EQ(outline.vertices[4].x, outline.vertices[0].x);

    // Raised by six pixels per step of the height offset.
    const float bottom = fill.vertices[1].y;
    // The references fill and outline point into this list and must not be used after the clear;
    // that is why bottom was copied out beforehand.
    ImmediateDraws().clear();
    PowerBarDecorator raised(nullptr, 1.0f, 1.0f, 2.0f, 0, PowerBarDecorator::kContinuous);
    raised.Draw(settings, view, false, false);
    ASSERT_FALSE(ImmediateDraws().empty());
    // An offset of 2 times six pixels gives the 12 pixels expected here.
    EXPECT_NEAR(ImmediateDraws()[0].vertices[1].y - bottom, 12.0f * pixelY, 1e-5f);
}

TEST_F(DecoratorTest, SegmentedBarsDrawFullAndEmptySegmentsOrNothingForRangesNoBarCanShow)
{
    struct Case {
        const char* name;
        float start, length, value;
        size_t full, empty; // segments drawn (each a strip and an outline)
    };
    // A second range value equal to the start or below it (5 and 5, 5 and 2) draws nothing. The
    // enormous numbers and the NaN check that such input ends in no drawing rather than in an
    // endless run of segments.
    const Case cases[] = {
        {"three of ten", 0.0f, 10.0f, 3.0f, 3, 7},
        {"all ten", 0.0f, 10.0f, 10.0f, 10, 0},
        {"none of ten", 0.0f, 10.0f, 0.0f, 0, 10},
        {"a fraction truncated", 0.0f, 4.0f, 2.7f, 2, 1},
        {"range length equals its start", 5.0f, 5.0f, 3.0f, 0, 0},
        {"reversed range", 5.0f, 2.0f, 1.0f, 0, 0},
        {"value beyond the end (negative empty count)", 0.0f, 10.0f, 12.0f, 0, 0},
        {"huge empty count", 0.0f, 10.0f, -1.0e9f, 0, 0},
        {"huge range", 0.0f, 1.0e9f, 3.0f, 0, 0},
        {"not a number", 0.0f, 10.0f, std::nanf(""), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImmediateDraws().clear();
        PowerBarDecorator bar(nullptr, 1.0f, 1.0f, 0.0f, 0, PowerBarDecorator::kSegmented);
        bar.SetRange(c.start, c.length);
        bar.SetValue(c.value);
        bar.Draw(settings, view, false, false);
        uint32_t fill = 0, back = 0;
        // The expected colours come from the bar itself; the choice of colours has its own test
        // above.
        bar.GetColours(settings, fill, back);
        const auto fills = OfType(kStrip);
        // Must stop the test on a mismatch, since the loop below takes the first c.full strips as
        // the full segments and the rest as empty.
        ASSERT_EQ(fills.size(), c.full + c.empty);
        EXPECT_EQ(OfType(kLines).size(), c.full + c.empty);
        for (size_t i = 0; i < fills.size(); ++i) {
            ASSERT_EQ(fills[i].vertices.size(), 4u); // no back
            const bool full = i < c.full;
            EXPECT_EQ(fills[i].vertices[0].diffuse, full ? fill : back) << i;
            // Shading only on the full segments.
            EXPECT_EQ(fills[i].vertices[1].diffuse == fills[i].vertices[0].diffuse, !full) << i;
        }
    }
}

TEST_F(DecoratorTest, SegmentsNarrowerThanAPixelBecomeOneShadedBar)
{
    // At 40 pixels across, 200 segments cannot each have a pixel of their own, so the bar falls
    // back to a single strip.
    view.windowWidth = 40.0f; // a bar of a few pixels
    PowerBarDecorator bar(nullptr, 1.0f, 1.0f, 0.0f, 0, PowerBarDecorator::kSegmented);
    bar.SetRange(0.0f, 200.0f);
    bar.SetValue(150.0f);
    bar.Draw(settings, view, false, false);
    ASSERT_EQ(OfType(kStrip).size(), 1u);
    // Four vertices mean one quad, without the separate back part that gives a continuous bar its
    // eight.
    EXPECT_EQ(OfType(kStrip)[0].vertices.size(), 4u);

    ImmediateDraws().clear();
    PowerBarDecorator other(nullptr, 1.0f, 1.0f, 0.0f, 0, 7); // an unknown mode
    other.Draw(settings, view, false, false);
    EXPECT_TRUE(ImmediateDraws().empty());
}

// --- Bonus icons ---

TEST_F(DecoratorTest, BonusIconsDrawOneQuadPerCountWithTheTextureOfItsSign)
{
    DecoratorIconShader shader;
    ASSERT_NE(shader.GetShader(), nullptr);
    // The settings get the shader by address, so it has to stay alive for all the draws below.
    settings.SetIconShader(&shader);
    const std::string first = WriteIcon("up.tga");
    const std::string second = WriteIcon("down.tga");
    ASSERT_TRUE(LoadDecoratorSettings(
        settings, Write("icons.lua", "DecoratorSettings = { Textures = { { [[" + first + "]], [[" + second + "]] } } }")
                      .c_str()));
    const Texture* up = nullptr;
    const Texture* down = nullptr;
    ASSERT_TRUE(settings.GetTextures(0, up, down));

    struct Case {
        const char* name;
        float value;
        int32_t layout, textureIndex;
        size_t icons;
        const Texture* texture;
    };
    // The value is truncated and its size gives the number of icons, so 2.9 draws two. Its sign
    // picks the texture of the pair: the first for positive values, the second for negative ones.
    // The cap of 64 keeps a runaway value from flooding the device with quads.
    const Case cases[] = {
        {"two to the right", 2.9f, 0, 0, 2, up},  {"minus two: the second texture", -2.0f, 0, 0, 2, down},
        {"three to the left", 3.0f, 1, 0, 3, up}, {"zero draws nothing", 0.0f, 0, 0, 0, nullptr},
        {"no such pair", 2.0f, 0, 5, 0, nullptr}, {"a huge count is capped", 1.0e9f, 0, 0, 64, up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImmediateDraws().clear();
        BonusDecorator bonus(nullptr, 1.0f, 1.0f, 0.0f, c.textureIndex, c.layout);
        bonus.SetValue(c.value);
        bonus.Draw(settings, view, false, false);
        ASSERT_EQ(ImmediateDraws().size(), c.icons);
        // Leaves before the checks that need an icon: the texture in these rows is null, the draw
        // list is empty, and 1 % c.icons would divide by zero.
        if (c.icons == 0) continue;
        vx::Shader* device = shader.GetShader();
        EXPECT_EQ(device->GetTexture(device->GetRoot()), c.texture->GetDeviceTexture());
        // The picture's 8 pixels in screen units: 8 * 2 / 800 = 0.02. Icons are drawn at their
        // pixel size, and the height follows in the same way from 4 rows of 600.
        const float iconWidth = 8.0f * 2.0f / 800.0f;
        for (size_t i = 0; i < c.icons; ++i) {
            const auto& quad = ImmediateDraws()[i];
            EXPECT_EQ(quad.shader, device);
            EXPECT_EQ(quad.type, kStrip);
            ASSERT_EQ(quad.vertices.size(), 4u);
            EXPECT_EQ(quad.vertices[0].diffuse, 0xffffffffu);
            EXPECT_NEAR(quad.vertices[2].x - quad.vertices[0].x, iconWidth, 1e-6f);
            EXPECT_NEAR(quad.vertices[0].y - quad.vertices[1].y, 4.0f * 2.0f / 600.0f, 1e-6f);
        }
        // Layout 0 runs right from the left point, layout 1 left from the
        // right point.
        const float step = ImmediateDraws()[1 % c.icons].vertices[0].x - ImmediateDraws()[0].vertices[0].x;
        // The modulo above keeps the index in bounds for a single icon, where the step would
        // compare the icon with itself. It says something only from two icons on.
        if (c.icons > 1) {
            EXPECT_NEAR(step, c.layout == 0 ? iconWidth : -iconWidth, 1e-6f);
        }
    }
}

// --- The animator's decorators ---

TEST_F(DecoratorTest, TheAnimatorMakesDecoratorsByKindAndDrawsThemByTheirShownStyle)
{
    Entity entity{1, nullptr};
    SimVisAnimator animator(entity, nullptr);
    // The same object seen through its base class. Decorators are created and changed through this
    // interface, while the checks read them back from the concrete animator.
    EntityAnimator& slots = animator;
    // The first argument is the kind and the result is the slot, handed out in order from 0. The
    // last argument becomes the texture index of a bonus decorator or the colour index of a bar.
    // Kind 9 is none of the known ones, yet it still takes a slot and yields a power bar.
    EXPECT_EQ(slots.CreateDecorator(0, 1.0f, 0), 0);
    EXPECT_EQ(slots.CreateDecorator(1, 1.0f, 0), 1);
    EXPECT_EQ(slots.CreateDecorator(2, 1.0f, 3), 2);
    EXPECT_EQ(slots.CreateDecorator(3, 1.0f, 3), 3);
    EXPECT_EQ(slots.CreateDecorator(9, 1.0f, 2), 4);
    ASSERT_EQ(animator.GetDecoratorCount(), 5u);
    auto* continuous = dynamic_cast<PowerBarDecorator*>(animator.GetDecorator(0));
    auto* segmented = dynamic_cast<PowerBarDecorator*>(animator.GetDecorator(1));
    auto* right = dynamic_cast<BonusDecorator*>(animator.GetDecorator(2));
    auto* left = dynamic_cast<BonusDecorator*>(animator.GetDecorator(3));
    auto* other = dynamic_cast<PowerBarDecorator*>(animator.GetDecorator(4));
    // A cast gives null if a slot holds the other class, so this has to stop the test before the
    // pointers are used.
    ASSERT_TRUE(continuous && segmented && right && left && other);
    EXPECT_EQ(continuous->GetMode(), PowerBarDecorator::kContinuous);
    EXPECT_EQ(segmented->GetMode(), PowerBarDecorator::kSegmented);
    EXPECT_EQ(right->GetLayout(), 0);
    EXPECT_EQ(right->GetTextureIndex(), 3);
    EXPECT_EQ(left->GetLayout(), 1);
    EXPECT_EQ(other->GetColourIndex(), 2);
    EXPECT_FLOAT_EQ(continuous->GetHalfWidth(), 0.65f); // no model: no footprint

    slots.SetDecoratorValue(2, -3.5f);
    slots.SetDecoratorRange(1, 2.0f, 8.0f);
    slots.SetDecoratorStyle(0, 2);
    // Truncated towards zero, so -3.5 counts as -3 and not -4. The sign is kept for the choice of
    // texture.
    EXPECT_EQ(right->GetIconCount(), -3);
    EXPECT_FLOAT_EQ(segmented->GetRangeStart(), 2.0f);
    EXPECT_FLOAT_EQ(segmented->GetRangeLength(), 8.0f);
    EXPECT_EQ(continuous->GetStyle(), 2);
    // Indices out of range change nothing.
    slots.SetDecoratorValue(5, 1.0f);
    slots.SetDecoratorRange(-1, 1.0f, 2.0f);
    slots.SetDecoratorStyle(99, 1);
    // Five slots mean indices 0 to 4; one past the end gives null here, just as the setters above
    // ignore it.
    EXPECT_EQ(animator.GetDecorator(5), nullptr);

    // Only the continuous bar (index 0) is drawn, as its style allows.
    struct Case {
        const char* name;
        int32_t style;
        bool selected, hovered, drawn;
    };
    // Style 2 needs either flag and style 3 only the hover. The rows for styles 0 and 4 set both
    // flags, to show that no state brings those decorators up.
    const Case cases[] = {
        {"always", 1, false, false, true},
        {"selected or hovered: neither", 2, false, false, false},
        {"selected or hovered: selected", 2, true, false, true},
        {"selected or hovered: hovered", 2, false, true, true},
        {"hovered only: selected", 3, true, false, false},
        {"hovered only: hovered", 3, false, true, true},
        {"style 0: never", 0, true, true, false},
        {"style 4: never", 4, true, true, false},
    };
    camera.SetViewMatrix(Math::Matrix43f({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 10}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImmediateDraws().clear();
        slots.SetDecoratorStyle(0, c.style);
        // The first argument sets flags and the second clears them. Each case names both flags in
        // one or the other, because the animator is shared and would otherwise keep the state of
        // the case before.
        animator.ChangeVisualFlags(
            (c.selected ? SimVisAnimator::Flag_Selected : 0u) | (c.hovered ? SimVisAnimator::Flag_Hovered : 0u),
            (c.selected ? 0u : SimVisAnimator::Flag_Selected) | (c.hovered ? 0u : SimVisAnimator::Flag_Hovered));
        animator.DrawDecorators(settings, view);
        // The whole list is checked, so the rows that expect nothing would also fail if one of the
        // other four decorators drew.
        EXPECT_EQ(!ImmediateDraws().empty(), c.drawn);
    }
}

} // namespace
