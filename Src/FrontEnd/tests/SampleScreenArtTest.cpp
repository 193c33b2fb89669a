// The sample front end's screen files and pictures (tools/MakeSampleUIArt)
// as a player sees them: the main menu's title banner carries the title,
// the army painter's spectrum and value bar show the colours their input
// picks, and the game's load screen covers the last frame and lays its
// texts apart.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Engine/UI/ScreenFile.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/UnitCustomizationForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kEngineData = GRAVETIDE_DATA_DIR "/Engine/Data/";

// The sample screen, built from its file as the screen manager builds it.
std::unique_ptr<UI::Screen> LoadSampleScreen(const char* name)
{
    const std::string path = kEngineData + "art/ui/screens/" + name + ".lua";
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    auto screen = std::make_unique<UI::Screen>(name);
    EXPECT_GT(UI::BuildScreenFromText(*screen, text.str(), path.c_str()), 0u) << path;
    return screen;
}

// A picture the widget library loads by that name (".tga" beside it), as
// the game's image reader gives it: row 0 is drawn at the top.
std::unique_ptr<ImageRGBA32> LoadSamplePicture(const std::string& name)
{
    int32_t hint = 0;
    std::unique_ptr<Image> image = ReadTGA(hint, (kEngineData + name + ".tga").c_str());
    if (!image || image->GetType() != IMAGETYPE_RGBA32) return nullptr;
    return std::unique_ptr<ImageRGBA32>(static_cast<ImageRGBA32*>(image.release()));
}

int ChannelGap(const MathPrim::Colour& got, const PainterRgb& want)
{
    return std::max({std::abs(got.r - want.red), std::abs(got.g - want.green), std::abs(got.b - want.blue)});
}

TEST(SampleScreenArt, TheTitleBannerCarriesTheTitle)
{
    // The main menu shows the game's title art on "artTitle" (no mod of the
    // sample data names its own).
    const auto title = LoadSamplePicture("art/ui/textures/title_emberfall");
    ASSERT_NE(title, nullptr);
    // Across the banner's middle row the letters' ink is bright and the band
    // between them dark red: a band alone is one colour there.
    const uint32_t middle = title->GetHeight() / 2;
    uint32_t ink = 0, band = 0, runs = 0;
    bool inInk = false;
    for (uint32_t x = 0; x < title->GetWidth(); ++x) {
        const MathPrim::Colour c = title->At(x, middle);
        const bool bright = c.r > 200 && c.g > 150;
        ink += bright ? 1 : 0;
        band += (c.r > 90 && c.g < 60) ? 1 : 0;
        if (bright && !inInk) ++runs;
        inInk = bright;
    }
    EXPECT_GT(ink, title->GetWidth() / 10) << "no letters across the banner";
    EXPECT_GT(band, title->GetWidth() / 4) << "no banner behind them";
    EXPECT_GE(runs, 15u) << "too few strokes for a title of 20 letters";
}

TEST(SampleScreenArt, ThePaintersSpectrumAndValueBarShowWhatTheirInputPicks)
{
    const auto screen = LoadSampleScreen("UnitCustomization");
    const UI::Widget* spectrumWidget = screen->FindWidget("CustomColourSpectrum");
    const UI::Widget* valueWidget = screen->FindWidget("CustomColourValue");
    ASSERT_NE(spectrumWidget, nullptr);
    ASSERT_NE(valueWidget, nullptr);
    const auto spectrum = LoadSamplePicture(spectrumWidget->textures[UI::kTextureNormal]);
    const auto value = LoadSamplePicture(valueWidget->textures[UI::kTextureNormal]);
    ASSERT_NE(spectrum, nullptr) << "the spectrum names no picture of the sample data";
    ASSERT_NE(value, nullptr) << "the value bar names no picture of the sample data";

    // A click at (fx, fy) across the spectrum picks hue fx x 1535 and
    // saturation 255 - fy x 255; the picture shows that colour at full
    // value there (the form tints it by the value).
    struct Point {
        float fx, fy;
    };
    const Point kPoints[] = {{0.0f, 0.0f},  {1.0f, 0.0f},   {0.5f, 0.0f},  {1.0f / 6, 0.0f},
                             {0.25f, 0.5f}, {0.75f, 0.25f}, {0.9f, 0.75f}, {0.3f, 1.0f}};
    for (const Point& p : kPoints) {
        SCOPED_TRACE(testing::Message() << "spectrum at " << p.fx << ", " << p.fy);
        const auto x = static_cast<uint32_t>(p.fx * float(spectrum->GetWidth() - 1) + 0.5f);
        const auto y = static_cast<uint32_t>(p.fy * float(spectrum->GetHeight() - 1) + 0.5f);
        const PainterRgb want =
            HsvToRgb(static_cast<int32_t>(p.fx * 1535.0f), static_cast<int32_t>(255.0f - p.fy * 255.0f), 255);
        EXPECT_LE(ChannelGap(spectrum->At(x, y), want), 8);
    }
    // The value bar: 255 at its top to 0 at its bottom, grey.
    for (const float fy : {0.0f, 0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "value bar at " << fy);
        const auto y = static_cast<uint32_t>(fy * float(value->GetHeight() - 1) + 0.5f);
        const int32_t grey = static_cast<int32_t>(255.0f - fy * 255.0f);
        EXPECT_LE(ChannelGap(value->At(value->GetWidth() / 2, y), {grey, grey, grey}), 3);
    }
}

bool Overlap(const UI::Rect2f& a, const UI::Rect2f& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(SampleScreenArt, TheGameLoadScreenCoversTheFrameAndLaysItsTextsApart)
{
    const auto screen = LoadSampleScreen("GameLoadScreen");
    // The form switches clearing off while it shows: what lies under it
    // first must cover the whole frame, opaque, or the menus it came from
    // stay in the picture.
    const std::vector<UI::Widget*>& order = screen->GetWidgetsInOrder();
    ASSERT_FALSE(order.empty());
    const UI::Widget& bottom = *order.front();
    EXPECT_TRUE(bottom.visible);
    EXPECT_EQ(bottom.fills[UI::kTextureNormal] >> 24, 0xFFu) << bottom.GetName();
    EXPECT_LE(bottom.rect.left, 0.0f);
    EXPECT_LE(bottom.rect.top, 0.0f);
    EXPECT_GE(bottom.rect.right, 1.0f);
    EXPECT_GE(bottom.rect.bottom, 1.0f);

    // The texts that show together: the map's name over the briefing or the
    // players, the loading message (or the start button in its place).
    const char* const kTexts[] = {"txtMapName", "Swf", "lstBoxPlayers1", "lstBoxPlayers2", "txtMessage", "btnStart"};
    for (const char* name : kTexts) {
        const UI::Widget* widget = screen->FindWidget(name);
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_TRUE(widget->placed) << name;
    }
    const auto rect = [&screen](const char* name) { return screen->FindWidget(name)->rect; };
    for (const char* other : {"Swf", "lstBoxPlayers1", "lstBoxPlayers2", "txtMessage", "btnStart"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(Overlap(rect("txtMapName"), rect(other)));
    }
    for (const char* other : {"Swf", "lstBoxPlayers1", "lstBoxPlayers2"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(Overlap(rect("txtMessage"), rect(other)));
    }
    EXPECT_FALSE(Overlap(rect("lstBoxPlayers1"), rect("lstBoxPlayers2")));
}

} // namespace
