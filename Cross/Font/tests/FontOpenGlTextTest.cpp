// Text drawn through the font database on the OpenGL driver and read back
// with the frame grab: a system typeface's glyph pages, the text layout,
// the renderer's matrices and the driver's textures together must put each
// glyph's ink where the layout puts its cell, the right way up.
#include "Cross/Font/FontDB.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/FontTypefaceFactory.h"
#include "Cross/Font/TextLayout.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Win/SystemFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 64;
constexpr int32_t kCell = 32; // the typeface's line height in pixels
constexpr int32_t kSmallCell = 16;

// The OpenGL device at 256 x 64, the window of that size, a data folder
// with the typeface "Sans" (the system's DejaVu Sans, 32 pixels a line) and
// a font database with the system typefaces' factory and the game's
// renderer.
class FontOpenGlText : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clean();
        int32_t status = 0;
        vxEnumerateDrivers(&status, VX_DRIVER_DIR);
        vx::DriverDesc desc;
        for (const vx::DriverDesc& d : vxGetDriverList())
            if (d.name == "OpenGL") desc = d;
        ASSERT_EQ(desc.name, "OpenGL") << "the OpenGL driver was not listed";
        ASSERT_TRUE(vxOpenDevice(&desc));
        vx::DisplayMode mode;
        mode.width = kWidth;
        mode.height = kHeight;
        mode.bitsPerPixel = 32;
        mode.modeFlags = vx::MODE_NOVSYNC;
        ASSERT_EQ(vxSetMode(&mode), 2);
        vxSetCullMode(0);
        Plat::Window::SetWindowSize(0, 0, kWidth, kHeight);

        m_folder.MakeFolder("Font");
        m_folder.Write("Font/Sans.fnt", "font = { type = 'Windows', name = 'DejaVu Sans', sizeDefault = 32 }");
        m_folder.Write("Font/Small.fnt", "font = { type = 'Windows', name = 'DejaVu Sans', sizeDefault = 16 }");
        ASSERT_TRUE(FilePath::AddAlias("data", "opengltext", 100, FilePathHD::Create(m_folder.Path().c_str(), 1)));
        Inv::Warehouse::Setup();
        ASSERT_TRUE(FontDB::Create());
        FontDB::Instance()->RegisterFactory(std::make_unique<FontTypefaceFactoryWin>());
        FontDB::Instance()->SetRenderer(std::make_unique<FontRenderImp>());
        ASSERT_TRUE(FontDB::Instance()->LoadTypefaceFile("Data:Font/Sans.fnt"));
        ASSERT_TRUE(FontDB::Instance()->LoadTypefaceFile("Data:Font/Small.fnt"));
    }
    void TearDown() override
    {
        FontDB::Destroy();
        Inv::Warehouse::Shutdown();
        FilePath::RemoveAlias("data", "opengltext");
        Clean();
    }
    static void Clean()
    {
        while (vxEndScene()) {}
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
    }

    // Draws the text in white on black with its cell's top left corner at
    // (left, top) pixels and keeps the picture, rows from the top. A text
    // scrolled up by some rows starts that far above its box's top, which
    // cuts it.
    void DrawText(const char16_t* text, int32_t left, int32_t top, const char* typeface = "Sans", int32_t scrolled = 0)
    {
        ASSERT_TRUE(vxBeginScene());
        static constexpr float kWhole[4] = {0, 1, 0, 1};
        vxSetViewport(kWhole);
        vxSetClipRect(kWhole);
        vxClear(vx::CLEAR_COLOUR | vx::CLEAR_DEPTH | vx::CLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        TextFormat format;
        format.SetFontName(typeface);
        format.left = float(left) / kWidth;
        format.right = 1.0f;
        format.top = float(top) / kHeight;
        format.offsetY = -float(scrolled) / kHeight;
        format.bottom = 1.0f;
        format.textColourTop = format.textColourBottom = 0xFFFFFFFFu;
        FontDB::Instance()->BeginRender();
        FontDB::Instance()->RenderText(text, format);
        FontDB::Instance()->EndRender();
        ASSERT_TRUE(vxEndScene());
        vxPresent();
        const auto* grab = reinterpret_cast<const vx::FrameGrab*>(vxControl(vx::CONTROL_GRAB_FRAME, nullptr));
        ASSERT_NE(grab, nullptr);
        ASSERT_EQ(grab->width, kWidth);
        ASSERT_EQ(grab->height, kHeight);
        // The grab's first row is the picture's bottom.
        const size_t row = size_t(kWidth) * 4;
        m_pixels.resize(row * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(&m_pixels[size_t(y) * row], grab->pixels + size_t(kHeight - 1 - y) * row, row);
        vxControl(vx::CONTROL_RELEASE_GRAB, nullptr);
    }
    bool Ink(int32_t x, int32_t y) const { return m_pixels[(size_t(y) * kWidth + x) * 4 + 2] > 128; }
    // Inked pixels of row y between columns x0 and x1.
    int32_t RowInk(int32_t y, int32_t x0, int32_t x1) const
    {
        int32_t n = 0;
        for (int32_t x = x0; x < x1; ++x) n += Ink(x, y) ? 1 : 0;
        return n;
    }

    // The picture a line of the system face at that cell height should
    // give, one coverage byte a pixel: each character's cell (its advance
    // by the line height, as the system typeface copies it) side by side
    // from (left, top), black elsewhere.
    static std::vector<uint8_t> ExpectedCoverage(const char16_t* text, int32_t cellHeight, int32_t left, int32_t top)
    {
        std::vector<uint8_t> expected(size_t(kWidth) * kHeight, 0);
        std::unique_ptr<Win::FontSurface> surface = Win::FontSurface::Create(100, 100);
        if (!surface) return expected;
        std::unique_ptr<Win::Font> font =
            Win::Font::Create(*surface, "DejaVu Sans", cellHeight, Win::Font::kWeightDontCare);
        if (!font) return expected;
        int32_t pen = left;
        for (const char16_t* c = text; *c; ++c) {
            int32_t advance = 0;
            if (!font->GetCharWidth(*c, advance) || !font->TextOut(*surface, *c)) return expected;
            for (int32_t y = 0; y < font->GetHeight() && top + y < kHeight; ++y)
                for (int32_t x = 0; x < advance && pen + x < kWidth; ++x)
                    expected[size_t(top + y) * kWidth + size_t(pen + x)] = uint8_t(surface->GetPixel(x, y) & 0xFF);
            pen += advance;
        }
        return expected;
    }
    // Pixels of the last picture whose red differs from the expected
    // coverage by more than blending rounds; the first of them in `first`.
    int32_t Mismatches(const std::vector<uint8_t>& expected, std::string& first) const
    {
        int32_t count = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const int32_t drawn = m_pixels[(size_t(y) * kWidth + x) * 4 + 2];
                const int32_t wanted = expected[size_t(y) * kWidth + x];
                if (std::abs(drawn - wanted) <= 2) continue;
                if (count++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): drawn " + std::to_string(drawn) +
                            ", bitmap " + std::to_string(wanted);
            }
        }
        return count;
    }

    TempFolder m_folder{"opengltext"};
    std::vector<uint8_t> m_pixels;
};

TEST_F(FontOpenGlText, GlyphsAreInkedInTheirCellsTheRightWayUp)
{
    // "T": a bar across the top of its ink, a stem below it.
    DrawText(u"T", 64, 16);
    int32_t top = -1;
    int32_t bottom = -1;
    int32_t left = kWidth;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            if (!Ink(x, y)) continue;
            if (top < 0) top = y;
            bottom = y;
            left = std::min(left, x);
        }
    }
    ASSERT_GE(top, 0) << "no ink at all";
    // The ink lies inside the cell the layout gave it.
    EXPECT_GE(top, 16);
    EXPECT_LE(bottom, 16 + kCell);
    EXPECT_GE(left, 64);
    EXPECT_LE(left, 64 + 4);
    // Upright: the widest rows are the top ones (the bar), the bottom row
    // is the stem's few pixels.
    const int32_t barWidth = RowInk(top + 1, 64, kWidth);
    const int32_t stemWidth = RowInk(bottom - 1, 64, kWidth);
    EXPECT_GT(barWidth, 3 * stemWidth) << "bar " << barWidth << " px, stem " << stemWidth << " px";
    EXPECT_GT(stemWidth, 0);
    // The cap height lies in the upper part of the cell, the descent below.
    EXPECT_LT(top - 16, kCell / 3);

    // Two glyphs: each in its own place along the line, "_" on the line's
    // bottom and "T" reaching its top.
    DrawText(u"_T", 64, 16);
    int32_t underscoreTop = kHeight;
    int32_t tTop = kHeight;
    for (int32_t y = 0; y < kHeight; ++y) {
        if (RowInk(y, 64, 72) > 0) underscoreTop = std::min(underscoreTop, y);
        if (RowInk(y, 84, kWidth) > 0) tTop = std::min(tTop, y);
    }
    EXPECT_EQ(tTop, top) << "the second glyph sits on the same line";
    EXPECT_GT(underscoreTop, top + kCell / 2) << "the underscore is low in its cell";
}

TEST_F(FontOpenGlText, DrawnGlyphsAreTheirBitmapsPixelForPixel)
{
    // Two typefaces of one face at two sizes fill their pages in turns, a
    // few characters a frame, as a screen's labels do: each page must keep
    // what was written to it, and each glyph be drawn 1:1 from its cell,
    // neither losing nor repeating a row or column of its bitmap.
    struct Line {
        const char* typeface;
        int32_t cell;
        int32_t left;
        int32_t top;
    };
    const Line lines[] = {{"Sans", kCell, 8, 16}, {"Small", kSmallCell, 5, 23}};
    for (const char16_t* part : {u"Game", u" siz", u"e nw", u"ladder", u"moon"}) {
        for (const Line& line : lines) {
            DrawText(part, line.left, line.top, line.typeface);
            if (HasFatalFailure()) return;
        }
    }
    for (const char16_t* text : {u"Game size", u"ladder", u"at new moon"}) {
        for (const Line& line : lines) {
            DrawText(text, line.left, line.top, line.typeface);
            if (HasFatalFailure()) return;
            std::string first;
            std::string shown;
            for (const char16_t* c = text; *c; ++c) shown += char(*c);
            EXPECT_EQ(Mismatches(ExpectedCoverage(text, line.cell, line.left, line.top), first), 0)
                << line.typeface << " \"" << shown << "\", first at " << first;
        }
    }
}

TEST_F(FontOpenGlText, TextCutAtItsBoxKeepsTheRestOfEachGlyph1To1)
{
    // Scrolled up 10 rows in a box whose top is row 20: what is drawn of
    // the line starts a row above the box (the layout's one pixel of
    // slack) and shows the glyphs' rows from their eleventh on, each where
    // it lies uncut.
    const char16_t* text = u"Game size";
    constexpr int32_t kTop = 20;
    constexpr int32_t kScrolled = 10;
    DrawText(text, 8, kTop, "Sans", kScrolled);
    if (HasFatalFailure()) return;
    std::vector<uint8_t> expected = ExpectedCoverage(text, kCell, 8, kTop - kScrolled);
    std::fill(expected.begin(), expected.begin() + ptrdiff_t(kTop - 1) * kWidth, uint8_t(0));
    std::string first;
    EXPECT_EQ(Mismatches(expected, first), 0) << "first at " << first;
}

} // namespace
