// The two kinds of typeface over a font that ships with Debian (DejaVu
// Sans from fonts-dejavu-core, found through fontconfig); the tests skip
// when it is not installed.
#include "Cross/Font/FontDB.h"
#include "Cross/Font/FontTypefaceFT2.h"
#include "Cross/Font/FontTypefaceFactory.h"
#include "Cross/Font/FontTypefaceWin.h"
#include "Cross/Font/GlyphPage.h"
#include "Cross/Font/tests/FontTestDevice.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Win/SystemFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace stdfs = std::filesystem;

// The length test comes first because the subtraction is unsigned: for a text shorter than the
// tail, text.size() - n would wrap to a huge position and compare would throw std::out_of_range. A
// text equal to the tail matches.
bool EndsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The installed DejaVu Sans as fontconfig finds it; empty when absent.
std::string DejaVuSansFile()
{
    // The font is made against a surface, so a machine that cannot give one counts as having no
    // DejaVu Sans and the tests skip.
    std::unique_ptr<Win::FontSurface> surface = Win::FontSurface::Create(100, 100);
    if (!surface) return {};
    std::unique_ptr<Win::Font> font = Win::Font::Create(*surface, "DejaVu Sans", 16, Win::Font::kWeightDontCare);
    return font && EndsWith(font->GetFileName(), "DejaVuSans.ttf") ? font->GetFileName() : std::string();
}

// A data folder ("Data:" is a temporary folder holding Font/, with a link
// to DejaVu Sans as Font/sans.ttf), the warehouse and a font database with
// both factories, on the font tests' device and a 1024 x 768 window.
class Typefaces : public fonttest::DeviceTest {
protected:
    // m_font is set before anything else because TearDown reads it to learn whether the rest was
    // set up. Googletest calls TearDown after a skip in SetUp too.
    void SetUp() override
    {
        m_font = DejaVuSansFile();
        if (m_font.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
        // The device comes after the skip, so a skipped test has nothing to undo.
        fonttest::DeviceTest::SetUp();
        Plat::Window::SetWindowSize(0, 0, 1024, 768);
        m_folder.MakeFolder("Font");
        // The link gives the test folder a real font file under a fixed name, wherever fontconfig
        // found the installed one.
        stdfs::create_symlink(m_font, m_folder.Path() / "Font" / "sans.ttf");
        // The alias must exist before a test calls Load, since each definition is opened through
        // "Data:Font/".
        ASSERT_TRUE(FilePath::AddAlias("data", "typefaces", 100, FilePathHD::Create(m_folder.Path().c_str(), 1)));
        Inv::Warehouse::Setup();
        ASSERT_TRUE(FontDB::Create());
        // Ownership of both factories passes to the database. Each test file's type key, 'Windows'
        // or 'FreeType2', selects between the two kinds.
        FontDB::Instance()->RegisterFactory(std::make_unique<FontTypefaceFactoryWin>());
        FontDB::Instance()->RegisterFactory(std::make_unique<FontTypefaceFactoryFT2>());
    }
    void TearDown() override
    {
        // An empty name means that SetUp skipped before it made the device, the database or the
        // alias.
        if (m_font.empty()) return;
        // What SetUp made is taken down in reverse order: the database, the warehouse that holds
        // its typeface resources, the alias, and the device last.
        FontDB::Destroy();
        Inv::Warehouse::Shutdown();
        FilePath::RemoveAlias("data", "typefaces");
        fonttest::DeviceTest::TearDown();
    }
    // Writes Font/<name>.fnt and loads it; the typeface or null.
    template <class T>
    T* Load(const char* name, const std::string& definition)
    {
        // The file's base name is also the name the typeface is looked up by, so a test that loads
        // several typefaces gives each its own name.
        m_folder.Write((std::string("Font/") + name + ".fnt").c_str(), definition.c_str());
        if (!FontDB::Instance()->LoadTypefaceFile((std::string("Data:Font/") + name + ".fnt").c_str())) return nullptr;
        // FindTypeface hands out a counted reference, which has to be released here or the
        // resource would outlive the test.
        Inv::Resource* resource = FontDB::Instance()->FindTypeface(name);
        if (resource == nullptr) return nullptr;
        resource->Release(); // the database holds it
        // The cast gives null when the typeface is of another kind, so a non-null result also
        // shows that the right factory answered. The pointer is borrowed and good only while the
        // database keeps the typeface.
        return dynamic_cast<T*>(resource->GetDataAs<FontTypeface>());
    }

    // Full path of the installed font, compared later with the file a system typeface reports;
    // empty marks a skipped test.
    std::string m_font;
    TempFolder m_folder{"typefaces"};
};

// --- FreeType ---------------------------------------------------------------------------

// Size 10 on the 96-dot screen: a character height of 480 in 26.6, 7.5
// pixels, so the baseline lies 7 pixels below the line top. A window that
// reaches 1024 x 768 takes `size1024` instead.
TEST_F(Typefaces, FreeTypeSizesForTheScreenAndItsWindowClass)
{
    struct Case {
        const char* name;
        const char* sizes;
        int32_t ascent;
    };
    // The ascent is size x 48 / 64: size 20 gives 960, or 15 pixels, and size 16 gives 768, or 12.
    // In "Larger" the 1280 entry is passed over although it is written first, because the window
    // is only 1024 wide, and size800 is the class that applies.
    const Case cases[] = {
        {"Default", "sizeDefault = 10", 7},               // 10 x 4608 / 96 = 480
        {"Class", "size1024 = 20, sizeDefault = 10", 15}, // 960
        {"Larger", "size1280 = 20, size800 = 16", 12},    // 1024 x 768 skips 1280: 768
        {"None", "", 7},                                  // 10 by default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For "None" the list of sizes is empty and the definition ends in a comma before the
        // brace, which Lua accepts in a table.
        auto* typeface = Load<FontTypefaceFT2>(c.name, std::string("font = { type = 'FreeType2', file = 'sans.ttf', ") +
                                                           c.sizes + " }");
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->GetAscent(), c.ascent);
        // The line height is in 26.6 fixed point; the shift by six drops the fraction, so the
        // height is whole pixels rounded down.
        EXPECT_EQ(typeface->GetHeight(), typeface->GetLineHeight26_6() >> 6);
        // DejaVu's line is about 1.16 of its size.
        EXPECT_GE(typeface->GetHeight(), c.ascent);
        // The bound is loose, to allow for rounding at small sizes: an ascent of 7 allows up to 12
        // pixels, and 15 allows up to 24.
        EXPECT_LE(typeface->GetHeight(), c.ascent * 3 / 2 + 2);
        EXPECT_STREQ(typeface->GetFileName(), (std::string("Data:Font/") + c.name + ".fnt").c_str());
    }
}

TEST_F(Typefaces, FreeTypeGlyphsAreRenderedIntoThePage)
{
    auto* typeface = Load<FontTypefaceFT2>("Sans", "font = { type = 'FreeType2', file = 'sans.ttf', sizeDefault = "
                                                   "20, missingChar = '#' }");
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->GetSpecialChar(FontTypeface::Special_Missing), u'#');
    const size_t before = typeface->GetCachedGlyphCount(); // the missing character's, made on loading
    const FontGlyph* h = typeface->GetGlyph(u'H');
    ASSERT_NE(h, nullptr);
    // The same pointer from a second request shows that the glyph comes from the cache; the count
    // below rises by one for the two calls.
    EXPECT_EQ(typeface->GetGlyph(u'H'), h);
    EXPECT_EQ(typeface->GetCachedGlyphCount(), before + 1);
    // A capital stands on the baseline: its bitmap ends there.
    EXPECT_GT(h->width, 4);
    EXPECT_GT(h->height, 8);
    // yOffset counts down from the line top to the bitmap's first row, so adding the height gives
    // its bottom edge. For a letter without a descender that is the baseline, and topBearing,
    // measured up from the baseline, equals the height.
    EXPECT_EQ(h->yOffset + h->height, typeface->GetAscent());
    EXPECT_EQ(h->topBearing, h->height);
    EXPECT_GT(h->advance, h->width);
    EXPECT_EQ(h->typefaceHeight, typeface->GetHeight());
    EXPECT_EQ(h->width, h->bitmapWidth);

    // The bitmap's corner, one texel in from the cell's: uMin = (x + 1) / 256.
    const auto [x, y] = fonttest::BitmapCorner(*h);
    GlyphPage& page = *typeface->GetPage(h->page);
    // The two start at the opposite ends of the range, so the first texel read replaces both
    // unless it is itself 0 or 255.
    uint32_t lowest = 255, highest = 0;
    for (int32_t i = 0; i < h->height; ++i) {
        for (int32_t j = 0; j < h->width; ++j) {
            const uint32_t texel = fonttest::PageTexel(page, x + j, y + i);
            // Colour stays white even where coverage is 0; only the top byte, the alpha, carries
            // the glyph's shape.
            EXPECT_EQ(texel & 0x00FFFFFFu, 0x00FFFFFFu);
            lowest = std::min(lowest, texel >> 24);
            highest = std::max(highest, texel >> 24);
        }
    }
    EXPECT_EQ(highest, 255u) << "the stems are solid";
    EXPECT_EQ(lowest, 0u) << "between the stems is clear";
    // The loop runs from -1 to width inclusive, so the row above the bitmap is checked with both
    // of its corner texels. All must be white with alpha 0.
    for (int32_t j = -1; j <= h->width; ++j)
        EXPECT_EQ(fonttest::PageTexel(page, x + j, y - 1), 0x00FFFFFFu) << "border " << j;

    // A space has no bitmap but an advance.
    const FontGlyph* space = typeface->GetGlyph(u' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->width, 0);
    EXPECT_GT(space->advance, 0);
}

// In the display's enhanced (antialias) mode a small glyph's faint pixels
// are strengthened: no coverage from 17 to 143 is left; outside it they are.
TEST_F(Typefaces, FreeTypeStrengthensSmallGlyphsInEnhancedMode)
{
    // Each call needs a new typeface name: glyphs are cached once drawn, so a typeface used before
    // the mode change would hand back its old texels.
    auto coverageSpread = [this](const char* name) {
        auto* typeface =
            Load<FontTypefaceFT2>(name, "font = { type = 'FreeType2', file = 'sans.ttf', sizeDefault = 10 }");
        // An ASSERT macro returns without a value and so cannot stand in a lambda that returns a
        // count. The check only records the failure, and the null test in the loop keeps the
        // pointer from being used.
        EXPECT_NE(typeface, nullptr);
        size_t faint = 0;
        // The string object leaves out the literal's terminating null, which a loop over the bare
        // array would visit as a fifth character.
        for (char16_t c : std::u16string(u"agWe")) {
            const FontGlyph* g = typeface ? typeface->GetGlyph(c) : nullptr;
            if (g == nullptr) continue;
            // Strengthening applies to bitmaps of at most 14 rows, so a taller glyph here would
            // make the count of faint pixels meaningless.
            EXPECT_LE(g->height, 14);
            const auto [x, y] = fonttest::BitmapCorner(*g);
            for (int32_t i = 0; i < g->height; ++i)
                for (int32_t j = 0; j < g->width; ++j) {
                    const uint32_t alpha = fonttest::PageTexel(*typeface->GetPage(g->page), x + j, y + i) >> 24;
                    if (alpha >= 17 && alpha <= 143) ++faint;
                }
        }
        return faint;
    };
    // Faint pixels must be present in the plain mode first; without them the zero expected after
    // the switch would prove nothing.
    EXPECT_GT(coverageSpread("Plain"), 0u);
    vx::DisplayMode mode;
    mode.width = 1024;
    mode.height = 768;
    // MODE_ANTIALIAS is the flag that turns the strengthening on. The size stays that of the
    // window, so the same size entry applies in both runs.
    mode.modeFlags = vx::MODE_WINDOWED | vx::MODE_ANTIALIAS | vx::MODE_NOVSYNC;
    ASSERT_NE(vxSetMode(&mode), 0);
    EXPECT_EQ(coverageSpread("Enhanced"), 0u);
}

TEST_F(Typefaces, FreeTypeRefusesFilesItCannotUse)
{
    m_folder.Write("Font/notafont.ttf", "these bytes are no font");
    // This file really exists one level above Font/, so the "Climbs" case is refused for its path
    // and not because nothing is there.
    m_folder.Write("outside.ttf", "beside the data folder's font folder");
    struct Case {
        const char* name;
        const char* file;
        const char* trace;
    };
    // Where the path itself is refused, the trace quotes the file as the definition wrote it;
    // "Missing" shows it joined to the definition's folder, because there the path was fine and
    // only the opening failed. "Aliased" names the existing link and is still refused, since a
    // file may not carry an alias of its own.
    const Case cases[] = {
        {"Missing", "nosuch.ttf",
         "FT2 -- Failed to open font file, Missing:Data:Font/Missing.fnt (Data:Font/nosuch.ttf)"},
        {"Broken", "notafont.ttf",
         "FT2 -- Failed to create typeface, Broken:Data:Font/Broken.fnt (error 85)"}, // a short read,
        {"Climbs", "../outside.ttf", "FT2 -- Failed to open font file, Climbs:Data:Font/Climbs.fnt (../outside.ttf)"},
        {"Absolute", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         "FT2 -- Failed to open font file, Absolute:Data:Font/Absolute.fnt "
         "(/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)"},
        {"Aliased", "Data:Font/sans.ttf",
         "FT2 -- Failed to open font file, Aliased:Data:Font/Aliased.fnt (Data:Font/sans.ttf)"},
        {"NoFile", nullptr, "FT2 -- Failed to read font attributes, NoFile:Data:Font/NoFile.fnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case keeps the traces of earlier cases from satisfying this one.
        db::CaptureSink capture;
        const std::string file = c.file ? std::string("file = '") + c.file + "', " : std::string();
        // Asking for the base class means that null can only come from a failed load, not from a
        // typeface of the wrong kind.
        EXPECT_EQ(Load<FontTypeface>(c.name, "font = { type = 'FreeType2', " + file + "sizeDefault = 12 }"), nullptr);
        EXPECT_TRUE(capture.Contains(c.trace));
        EXPECT_TRUE(capture.Contains(std::string("Failed to load font (Data:Font/") + c.name + ".fnt)"));
    }
    // A refused definition leaves no entry behind in the database.
    EXPECT_EQ(FontDB::Instance()->GetTypefaceCount(), 0u);
}

// A size no 32-bit integer holds refuses the definition before anything
// is opened, for both kinds.
TEST_F(Typefaces, SizesNoIntegerHoldsAreRefused)
{
    struct Case {
        const char* type;
        const char* size;
        const char* trace;
    };
    // The sizes are Lua expressions pasted into the definition, so 1/0 arrives as infinity and 0/0
    // as not-a-number. The traces for 0/0 stop at the bracket because the printed form of
    // not-a-number, with or without a sign, varies.
    const Case cases[] = {
        {"FreeType2", "1e12", "FT2 -- Font size out of range, Sized:Data:Font/Sized.fnt (1e+12)"},
        {"FreeType2", "-1e12", "FT2 -- Font size out of range, Sized:Data:Font/Sized.fnt (-1e+12)"},
        {"FreeType2", "1/0", "FT2 -- Font size out of range, Sized:Data:Font/Sized.fnt (inf)"},
        {"FreeType2", "0/0", "FT2 -- Font size out of range, Sized:Data:Font/Sized.fnt ("},
        {"Windows", "1e12", "FONT -- Typeface size out of range, Sized:Data:Font/Sized.fnt (1e+12)"},
        {"Windows", "-1/0", "FONT -- Typeface size out of range, Sized:Data:Font/Sized.fnt (-inf)"},
        {"Windows", "0/0", "FONT -- Typeface size out of range, Sized:Data:Font/Sized.fnt ("},
        // Its magnitude is no 32-bit value either.
        {"Windows", "-2147483648", "FONT -- Typeface size out of range, Sized:Data:Font/Sized.fnt (-2.14748e+09)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.size);
        db::CaptureSink capture;
        // One definition serves both kinds: it has a name for 'Windows' and a file for
        // 'FreeType2', so the size is the only thing wrong with it. The name can be used again
        // because no refused typeface stays registered.
        EXPECT_EQ(Load<FontTypeface>("Sized",
                                     std::string("font = { type = '") + c.type +
                                         "', name = 'DejaVu Sans', file = 'sans.ttf', sizeDefault = " + c.size + " }"),
                  nullptr);
        EXPECT_TRUE(HasLineStarting(capture, c.trace));
        EXPECT_TRUE(capture.Contains("Failed to load font (Data:Font/Sized.fnt)"));
    }
    EXPECT_EQ(FontDB::Instance()->GetTypefaceCount(), 0u);
}

TEST(FontFilePath, StaysInTheDefinitionsFolderAndInItsBuffer)
{
    struct Case {
        const char* definition;
        std::string file;
        bool ok;
        const char* path;
    };
    // The file replaces what follows the last slash, backslash or colon of the definition's path.
    // A ".." that is a whole path component is refused wherever it stands, while "..sans.ttf" is
    // an ordinary name. The two long names mark the limit: 259 characters pass and 260 do not.
    const Case cases[] = {
        {"Data:Font/Sans.fnt", "sans.ttf", true, "Data:Font/sans.ttf"},
        {"Data:Font/Sans.fnt", "faces/sans.ttf", true, "Data:Font/faces/sans.ttf"},
        {"Data:Font\\Sans.fnt", "sans.ttf", true, "Data:Font\\sans.ttf"},
        {"Data:Sans.fnt", "sans.ttf", true, "Data:sans.ttf"},
        {"Sans.fnt", "sans.ttf", true, "sans.ttf"},
        {"Data:Font/Sans.fnt", "", false, ""},
        {"Data:Font/Sans.fnt", "../sans.ttf", false, ""},
        {"Data:Font/Sans.fnt", "faces/../../sans.ttf", false, ""},
        {"Data:Font/Sans.fnt", "faces\\..\\sans.ttf", false, ""},
        {"Data:Font/Sans.fnt", "/etc/fonts/sans.ttf", false, ""},
        {"Data:Font/Sans.fnt", "\\sans.ttf", false, ""},
        {"Data:Font/Sans.fnt", "C:sans.ttf", false, ""},
        {"Data:Font/Sans.fnt", std::string(249, 'a'), true, nullptr}, // 10 + 249 = 259 characters
        {"Data:Font/Sans.fnt", std::string(250, 'a'), false, ""},
        {"Data:Font/Sans.fnt", "..sans.ttf", true, "Data:Font/..sans.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 40));
        // A marker value shows that a refusal leaves the caller's string as it was.
        std::string out = "untouched";
        EXPECT_EQ(MakeFontFilePath(c.definition, c.file.c_str(), out), c.ok);
        if (!c.ok) {
            EXPECT_EQ(out, "untouched");
        }
        // The 259-character case has no expected path written out and is held to the length check
        // alone.
        if (c.ok && c.path) {
            EXPECT_EQ(out, c.path);
        }
        if (c.ok) {
            EXPECT_LT(out.size(), FilePath::kMaxPath);
        }
    }
}

TEST(FT2Coverage, SmallGlyphsAreStrengthenedInEnhancedMode)
{
    struct Case {
        uint8_t c;
        int32_t rows;
        bool enhanced;
        uint8_t want;
    };
    // The values sit on both sides of each edge: 16 stays and 17 becomes 144, 143 becomes 144 and
    // 144 stays, and 14 rows are strengthened while 15 are not. Full and zero coverage pass
    // through unchanged.
    const Case cases[] = {
        {100, 12, true, 144},  {10, 12, true, 10},   {200, 12, true, 200}, {100, 15, true, 100},
        {17, 14, true, 144},   {143, 14, true, 144}, {16, 14, true, 16},   {144, 14, true, 144},
        {100, 12, false, 100}, {0, 1, true, 0},      {255, 1, true, 255},
    };
    for (const Case& k : cases) {
        // Without the cast the uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << int(k.c) << " rows " << k.rows << (k.enhanced ? " enhanced" : ""));
        EXPECT_EQ(FT2Coverage(k.c, k.rows, k.enhanced), k.want);
    }
}

// --- System typefaces -------------------------------------------------------------------

TEST_F(Typefaces, SystemTypefacesTakeTheirHeightAndWeightFromTheDefinition)
{
    auto* plain =
        Load<FontTypefaceWin>("Plain", "font = { type = 'Windows', name = 'DejaVu Sans', sizeDefault = 12.9 }");
    ASSERT_NE(plain, nullptr);
    // The fraction is dropped, not rounded: 12.9 gives 12. "Heavy" below names no size and gets
    // 10.
    EXPECT_EQ(plain->GetHeight(), 12);
    EXPECT_EQ(plain->GetFont().GetFileName(), m_font);
    auto* bold = Load<FontTypefaceWin>("Heavy", "font = { type = 'Windows', name = 'DejaVu Sans', bold = true }");
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->GetHeight(), 10);
    // Bold is a separate font file, so the file name shows that the weight reached the font
    // request.
    EXPECT_TRUE(EndsWith(bold->GetFont().GetFileName(), "DejaVuSans-Bold.ttf"));

    // A font taller than the drawing surface cannot draw its missing
    // character: it is not loaded.
    db::CaptureSink capture;
    EXPECT_EQ(Load<FontTypeface>("Tall", "font = { type = 'Windows', name = 'DejaVu Sans', sizeDefault = 101 }"),
              nullptr);
    EXPECT_TRUE(capture.Contains("Failed to load font (Data:Font/Tall.fnt)"));
    // Height 100 still loads, which puts the limit exactly between 100 and 101.
    EXPECT_NE(Load<FontTypeface>("Tallest", "font = { type = 'Windows', name = 'DejaVu Sans', sizeDefault = 100 }"),
              nullptr);
}

// A character of a height-20 font is copied as its advance by 20 block:
// the red channel of its drawing becomes the texels' alpha.
// The system gives a face for any name; one that is not the face named
// says which face stands in, once, when the typeface is made.
TEST_F(Typefaces, ASystemFaceThatIsNotInstalledIsToldWithItsStandIn)
{
    db::CaptureSink capture;
    ASSERT_NE(Load<FontTypefaceWin>("Named", "font = { type = 'Windows', name = 'dejavu SANS' }"), nullptr);
    EXPECT_FALSE(HasLineStarting(capture, "FONT --"));
    ASSERT_NE(Load<FontTypefaceWin>("Other", "font = { type = 'Windows', name = 'No Such Face Gt' }"), nullptr);
    // Which face stands in depends on the machine, so only the text before and after its name is
    // checked.
    const std::vector<std::string> lines = LinesStarting(capture, "FONT -- Face 'No Such Face Gt' of typeface (Other) "
                                                                  "is not installed: using '");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], "' (Data:Font/Other.fnt)")) << lines[0];
    EXPECT_EQ(LinesStarting(capture, "FONT --").size(), 1u);
}

TEST_F(Typefaces, SystemGlyphsAreTheirWholeCell)
{
    auto* typeface =
        Load<FontTypefaceWin>("Cell", "font = { type = 'Windows', name = 'DejaVu Sans', sizeDefault = 20 }");
    ASSERT_NE(typeface, nullptr);
    const FontGlyph* w = typeface->GetGlyph(u'W');
    ASSERT_NE(w, nullptr);
    int32_t advance = 0;
    ASSERT_TRUE(typeface->GetFont().GetCharWidth(u'W', advance));
    // Unlike a FreeType glyph, whose bitmap is cut to its ink, this one spans the full advance and
    // line height, and so its offsets are zero.
    EXPECT_EQ(w->width, advance);
    EXPECT_EQ(w->height, 20);
    EXPECT_EQ(w->advance, advance);
    EXPECT_EQ(w->bitmapRows, 20);
    EXPECT_EQ(w->xOffset, 0);
    EXPECT_EQ(w->yOffset, 0);
    EXPECT_FLOAT_EQ(w->vSize, 20.0f / 256.0f);

    std::unique_ptr<Win::FontSurface> surface = Win::FontSurface::Create(100, 100);
    // The same character drawn on a separate surface serves as the reference for the texels in the
    // page.
    ASSERT_TRUE(typeface->GetFont().TextOut(*surface, u'W'));
    const auto [x, y] = fonttest::BitmapCorner(*w);
    GlyphPage& page = *typeface->GetPage(w->page);
    // The low byte of a surface pixel is its red: a red of 0x80 must appear as the texel
    // 0x80FFFFFF. ASSERT stops at the first mismatch instead of reporting up to 20 rows of them.
    for (int32_t i = 0; i < 20; ++i)
        for (int32_t j = 0; j < advance; ++j)
            ASSERT_EQ(fonttest::PageTexel(page, x + j, y + i), ((surface->GetPixel(j, i) & 0xFF) << 24) | 0x00FFFFFFu)
                << j << ", " << i;
}

// A typeface held past the database (and so past its factory) still draws
// and goes cleanly: it keeps the font libraries its face needs.
TEST_F(Typefaces, ATypefaceHeldPastItsFactoryStillWorks)
{
    ASSERT_NE(Load<FontTypeface>("Free", "font = { type = 'FreeType2', file = 'sans.ttf' }"), nullptr);
    ASSERT_NE(Load<FontTypeface>("System", "font = { type = 'Windows', name = 'DejaVu Sans' }"), nullptr);
    // These references are kept, unlike those in Load, and they alone carry the typefaces past the
    // end of the database.
    Inv::Resource* held[] = {FontDB::Instance()->FindTypeface("Free"), FontDB::Instance()->FindTypeface("System")};
    // TearDown calls Destroy a second time after this test, so Destroy has to accept that there is
    // no database left.
    FontDB::Destroy();
    for (Inv::Resource* resource : held) {
        ASSERT_NE(resource, nullptr);
        SCOPED_TRACE(resource->GetData()->GetName());
        // Nothing has asked for 'g' yet, so it must be drawn now, with the factories already gone.
        EXPECT_NE(resource->GetDataAs<FontTypeface>()->GetGlyph(u'g'), nullptr);
        resource->Release();
    }
    // With the last references released, the flush can drop both typefaces; a count of zero shows
    // that neither is still held.
    Inv::Warehouse::Instance().Flush(FontDB::GetTypefaceTypeInfo());
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(FontDB::GetTypefaceTypeInfo()), 0u);
}

} // namespace
