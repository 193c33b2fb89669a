/*
 * Tests the font database from registering typeface factories, through loading definition files,
 * to drawing text, with stub typefaces and renderers where a test needs them. Definitions are
 * written into a temporary folder behind the Data alias; the database picks a factory by a
 * definition's type and keeps the typeface it gets in the resource warehouse. The fixture sets up
 * alias, warehouse and database in that order and takes them down in reverse. Two tests stand
 * outside it: the choice of a size key for a window, and the renderer's model view matrix.
 */
#include "Cross/Font/FontDB.h"

#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/FontTypeface.h"
#include "Cross/Font/FontTypefaceFactory.h"
#include "Cross/Font/TextureTypeface.h"
#include "Cross/RenderAnim/TextFormat.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// A typeface that produces glyphs only for the characters it was given.
class TestTypeface final : public FontTypeface {
public:
    TestTypeface(std::string path, bool hasGlyphs) : m_path(std::move(path)), m_hasGlyphs(hasGlyphs) {}
    // The code asked for is ignored: either each code gets the same glyph or each gets null. Null
    // covers the missing character too, and that is why the database refuses a broken definition.
    const FontGlyph* GetGlyph(uint16_t) override { return m_hasGlyphs ? &m_glyph : nullptr; }
    uint16_t GetSpacing() const override { return 0; }
    uint16_t GetHeight() const override { return 16; }
    const char* GetFileName() const override { return m_path.c_str(); }
    void GetBlankGlyph(FontGlyph& out) override { out = m_glyph; }
    uint16_t GetSpecialChar(int index) const override { return index == Special_Missing ? u'?' : u' '; }
    void SetSpecialChar(int, uint16_t) override {}

private:
    std::string m_path;
    bool m_hasGlyphs;
    FontGlyph m_glyph;
};

// Builds a typeface unless the table says `broken = true` (a typeface
// without glyphs) or `fail = true` (no typeface).
class TestFactory final : public FontTypefaceFactory {
public:
    explicit TestFactory(const char* name = "Test") : m_name(name) {}
    const char* GetName() const override { return m_name.c_str(); }
    std::unique_ptr<FontTypeface> CreateTypeface(const char* name, const char* path, LuaConfig& table) override
    {
        // The name is noted before the table is looked at, so attempts that end in a refusal are
        // listed as well. The tests use this to tell a definition that reached the factory from
        // one turned away earlier.
        names.push_back(name);
        if (table.GetBoolean("fail")) return nullptr;
        return std::make_unique<TestTypeface>(path, !table.GetBoolean("broken"));
    }
    std::vector<std::string> names;

private:
    std::string m_name;
};

class RecordingRender final : public FontRender {
public:
    // The vector is the test's own, held by reference, so the calls can still be read once the
    // renderer has been moved into the database.
    explicit RecordingRender(std::vector<std::string>& calls) : m_calls(calls) {}
    void DrawBoxes(const std::vector<ColourBox>&) override { m_calls.push_back("boxes"); }
    void DrawGlyphs(FontTypeface&, const std::vector<GlyphQuad>&) override { m_calls.push_back("glyphs"); }
    void Begin() override { m_calls.push_back("begin"); }
    void End() override { m_calls.push_back("end"); }
    // Left, right, top, bottom as fractions of the window: half its width and half its height, so
    // a pass over 1024 x 768 has a target of 512 x 384.
    MathPrim::Rect2f GetViewport() const override { return {0.25f, 0.75f, 0.0f, 0.5f}; }

private:
    std::vector<std::string>& m_calls;
};

class FontDBTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.MakeFolder("Font/sub");
        m_folder.MakeFolder("Other");
        ASSERT_TRUE(FilePath::AddAlias("data", "test-data", 100, FilePathHD::Create(m_dir.c_str(), 1)));
        Inv::Warehouse::Setup();
        ASSERT_TRUE(FontDB::Create());
    }
    void TearDown() override
    {
        // The database goes first because it holds typeface references that must be given back
        // while the warehouse exists. A test may have destroyed it already; a second Destroy does
        // nothing.
        FontDB::Destroy();
        Inv::Warehouse::Shutdown();
        FilePath::RemoveAlias("data", "test-data");
    }
    void Write(const char* relative, const char* text) const { m_folder.Write(relative, text); }

    // Must stay declared before m_dir, whose initialiser asks it for the path.
    TempFolder m_folder{"fontdb"};
    const stdfs::path m_dir = m_folder.Path();
};

TEST_F(FontDBTest, OneDatabaseBetweenCreateAndDestroy)
{
    FontDB* first = FontDB::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(FontDB::Create());
    EXPECT_EQ(FontDB::Instance(), first);
    EXPECT_EQ(first->GetTargetWidth(), Plat::Window::GetWidth());
    EXPECT_EQ(first->GetTargetHeight(), Plat::Window::GetHeight());
    FontDB::Destroy();
    EXPECT_EQ(FontDB::Instance(), nullptr);
    // Destroying with no database is allowed, and TearDown depends on it: it calls Destroy once
    // more after this test.
    FontDB::Destroy();
}

TEST_F(FontDBTest, FactoriesAreFoundByNameAndRegisteredOnce)
{
    FontDB& db = *FontDB::Instance();
    db.RegisterFactory(std::make_unique<FontTypefaceFactoryWin>());
    db.RegisterFactory(std::make_unique<FontTypefaceFactoryFT2>());
    EXPECT_EQ(db.GetFactoryCount(), 2u);
    ASSERT_NE(db.FindFactory("freetype2"), nullptr);
    EXPECT_STREQ(db.FindFactory("freetype2")->GetName(), "FreeType2");
    EXPECT_STREQ(db.FindFactory("WINDOWS")->GetName(), "Windows");
    EXPECT_EQ(db.FindFactory("Bitmap"), nullptr);
    // Names that differ only in letter case are one name, so this registration throws and the
    // count stays at two.
    EXPECT_THROW(db.RegisterFactory(std::make_unique<TestFactory>("FREETYPE2")), db::FatalError);
    EXPECT_EQ(db.GetFactoryCount(), 2u);
}

// A folder of definitions: the good ones load (the first becomes the
// default), the others are refused each for its own reason, and a second
// definition of a name already held is refused with both paths named.
TEST_F(FontDBTest, LoadFolderLoadsGoodDefinitionsAndRefusesTheRest)
{
    // Arial, Bold, broken and failed get as far as the factory. notable has no table, notype no
    // type, unknown a type nobody registered, and syntax does not parse, so these stop earlier.
    // readme.txt has another extension, and sub/Deep.fnt is not reached because subfolders are
    // left out.
    Write("Font/Arial.fnt", "font = { type = 'test' }");
    Write("Font/Bold.fnt", "font = { type = 'TEST' }");
    Write("Font/notable.fnt", "font = 3");
    Write("Font/notype.fnt", "font = { size1024 = 12 }");
    Write("Font/unknown.fnt", "font = { type = 'Bitmap' }");
    Write("Font/broken.fnt", "font = { type = 'test', broken = true }");
    Write("Font/failed.fnt", "font = { type = 'test', fail = true }");
    Write("Font/syntax.fnt", "font = {");
    Write("Font/readme.txt", "font = { type = 'test' }");
    Write("Font/sub/Deep.fnt", "font = { type = 'test' }");
    Write("Other/arial.fnt", "font = { type = 'test' }");

    FontDB& db = *FontDB::Instance();
    auto factory = std::make_unique<TestFactory>();
    // Ownership moves to the database on the next line; the raw pointer is good only while the
    // database keeps the factory.
    TestFactory* test = factory.get();
    db.RegisterFactory(std::move(factory));

    db::CaptureSink capture;
    // Refused definitions do not fail the folder: the result is true with two of its eight .fnt
    // files loaded.
    EXPECT_TRUE(db.LoadFolder("Data:Font"));
    EXPECT_EQ(db.GetTypefaceCount(), 2u);
    EXPECT_STREQ(db.GetDefaultTypeface(), "Arial");
    // The comparison fixes the loading order too: Arial is the default because it is the first to
    // load.
    EXPECT_EQ(test->names, (std::vector<std::string>{"Arial", "Bold", "broken", "failed"}));
    EXPECT_EQ(capture.Count("Failed to load font (Data:Font/broken.fnt)"), 1u);
    EXPECT_EQ(capture.Count("Failed to load font (Data:Font/failed.fnt)"), 1u);

    EXPECT_FALSE(db.LoadTypefaceFile("Data:Other/arial.fnt"));
    EXPECT_TRUE(capture.Contains(
        "Duplicate typeface definition (arial) found in (Data:Other/arial.fnt), original in (Data:Font/Arial.fnt)"));
    EXPECT_EQ(db.GetTypefaceCount(), 2u);

    Inv::Resource* found = db.FindTypeface("ARIAL");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->GetDataAs<FontTypeface>()->GetFileName(), "Data:Font/Arial.fnt");
    // Given back here so that only the database's own references hold the typefaces when the
    // counts below are taken.
    found->Release();
    EXPECT_EQ(db.FindTypeface("Deep"), nullptr);

    // The database's references keep the typefaces through a flush; its
    // end lets them go.
    db.FlushTypefaces();
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(FontDB::GetTypefaceTypeInfo()), 2u);
    FontDB::Destroy();
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(FontDB::GetTypefaceTypeInfo()), 0u);
}

// The system kinds need a device for their glyph pages: without one no
// typeface can draw its missing character, and none is loaded.
TEST_F(FontDBTest, WithoutADeviceTheSystemFactoriesLoadNothing)
{
    Write("Font/Sans.fnt", "font = { type = 'FreeType2', file = 'sans.ttf', sizeDefault = 12 }");
    Write("Font/Sys.fnt", "font = { type = 'Windows', name = 'DejaVu Sans' }");
    FontDB& db = *FontDB::Instance();
    db.RegisterFactory(std::make_unique<FontTypefaceFactoryWin>());
    db.RegisterFactory(std::make_unique<FontTypefaceFactoryFT2>());
    db::CaptureSink capture;
    EXPECT_TRUE(db.LoadFolder("Data:Font"));
    EXPECT_EQ(db.GetTypefaceCount(), 0u);
    EXPECT_STREQ(db.GetDefaultTypeface(), "");
    EXPECT_TRUE(capture.Contains("Failed to load font (Data:Font/Sans.fnt)"));
    EXPECT_TRUE(capture.Contains("Failed to load font (Data:Font/Sys.fnt)"));
}

// A reload reads the definition files again instead of reusing what was read before, so a file
// changed since the first load decides the outcome. Here Arial turns bad and is lost, while Bold
// is made anew.
TEST_F(FontDBTest, ReloadLoadsEveryDefinitionAgain)
{
    Write("Font/Arial.fnt", "font = { type = 'test' }");
    Write("Font/Bold.fnt", "font = { type = 'test' }");
    FontDB& db = *FontDB::Instance();
    auto factory = std::make_unique<TestFactory>();
    TestFactory* test = factory.get();
    db.RegisterFactory(std::move(factory));
    ASSERT_TRUE(db.LoadFolder("Data:Font"));
    ASSERT_EQ(db.GetTypefaceCount(), 2u);

    Write("Font/Arial.fnt", "font = { type = 'test', fail = true }"); // changed since
    db::CaptureSink capture;
    db.ReloadTypefaces();
    EXPECT_EQ(test->names, (std::vector<std::string>{"Arial", "Bold", "Arial", "Bold"}));
    EXPECT_TRUE(capture.Contains("Failed to load font (Data:Font/Arial.fnt)"));
    EXPECT_EQ(db.GetTypefaceCount(), 1u);
    // The failed Arial does not fall back on its old typeface, and the old Bold does not linger
    // beside the new one; either would raise this count.
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(FontDB::GetTypefaceTypeInfo()), 1u) << "the old ones are gone";
    Inv::Resource* bold = db.FindTypeface("bold");
    ASSERT_NE(bold, nullptr);
    bold->Release();
}

// Text in a typeface that is not loaded is not drawn; the first text of
// each name (letter case aside) says so, and so does the first after a
// reload that lost the typeface.
TEST_F(FontDBTest, TextInATypefaceThatIsNotThereIsToldOncePerName)
{
    Write("Font/Arial.fnt", "font = { type = 'test' }");
    FontDB& db = *FontDB::Instance();
    db.RegisterFactory(std::make_unique<TestFactory>());
    std::vector<std::string> calls;
    db.SetRenderer(std::make_unique<RecordingRender>(calls));
    ASSERT_TRUE(db.LoadFolder("Data:Font"));
    const char* const missing =
        "FONT -- Typeface (Serif) is not loaded: text in it is not drawn (no Data:Font/Serif.fnt)";

    db::CaptureSink capture;
    TextFormat format;
    format.SetFontName("Serif");
    format.right = 1.0f;
    for (int frame = 0; frame < 3; ++frame) db.RenderText(u"abc", format);
    // Measuring and line height give zero for a missing typeface and add no message of their own.
    EXPECT_EQ(db.MeasureText(u"abc", format).x1, 0.0f);
    EXPECT_EQ(db.GetLineHeight(format, 1.0f), 0.0f);
    format.SetFontName("SERIF");
    db.RenderText(u"abc", format);
    EXPECT_TRUE(calls.empty());
    // Four draws, a measure and a line height have gone by, and the message still stands once, in
    // the spelling that came first.
    EXPECT_EQ(capture.Count(missing), 1u);
    EXPECT_EQ(HasLineStarting(capture, "FONT -- Typeface (SERIF)"), false);
    format.SetFontName("");
    db.RenderText(u"abc", format);
    db.RenderText(u"abc", format);
    EXPECT_EQ(capture.Count("FONT -- Text names no typeface: it is not drawn"), 1u);
    format.SetFontName("arial");
    db.RenderText(u"abc", format);
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(LinesStarting(capture, "FONT --").size(), 2u);

    // Loaded later, it draws; lost again by a reload, it is told again.
    Write("Font/Serif.fnt", "font = { type = 'test' }");
    ASSERT_TRUE(db.LoadTypefaceFile("Data:Font/Serif.fnt"));
    Write("Font/Serif.fnt", "font = { type = 'test', fail = true }");
    db.ReloadTypefaces();
    // Drops what was logged so far, so the count below sees only the two draws. The reload has to
    // forget that Serif was told of, or the first of them would be silent.
    capture.Clear();
    format.SetFontName("Serif");
    db.RenderText(u"abc", format);
    db.RenderText(u"abc", format);
    EXPECT_EQ(capture.Count(missing), 1u);
}

// The size keys of a definition against the window: a class is skipped
// only when the window is both narrower and lower; a window wider than 4:3
// counts as the 4:3 window of its height.
TEST(FontSizeClass, TheFirstClassTheWindowReachesThatTheDefinitionHas)
{
    struct Case {
        const char* name;
        int32_t width, height;
        const char* keys;
        const char* want; // null: none, size 10
    };
    // Reaching either the width or the height of a class is enough. 1920 x 1080 is taken as 1440 x
    // 1080, since 1080 * 4 / 3 = 1440: below both 1600 and 1200, so size1600 is skipped, but 1440
    // reaches 1280. 1024 x 1200 is too narrow for 1600, yet its height suffices, so size1600 is
    // chosen.
    const Case cases[] = {
        {"wide 1080 counts as 1440: 1600 skipped", 1920, 1080, "size1600 = 1, size1280 = 2, sizeDefault = 3",
         "size1280"},
        {"wide 1080 without 1280", 1920, 1080, "size1600 = 1, sizeDefault = 3", "sizeDefault"},
        {"800 x 600 below 1024", 800, 600, "size1024 = 1, sizeDefault = 3", "sizeDefault"},
        {"800 x 600 with neither", 800, 600, "size1024 = 1", nullptr},
        {"exactly 1600 x 1200", 1600, 1200, "size1600 = 1, sizeDefault = 3", "size1600"},
        {"tall: as high as 1600 x 1200", 1024, 1200, "size1600 = 1, size1024 = 2", "size1600"},
        {"wide 720 counts as 960", 1280, 720, "size1024 = 1, size800 = 2", "size800"},
        {"640 x 480", 640, 480, "size800 = 1, size640 = 2, sizeDefault = 3", "size640"},
        {"a key that is not a number", 1024, 768, "size1024 = 'big', sizeDefault = 3", "sizeDefault"},
        {"no keys", 1024, 768, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuaConfig config;
        ASSERT_TRUE(config.RunString((std::string("font = { ") + c.keys + " }").c_str()));
        // Both choosers read their keys from the pushed table, so it stays pushed until they are
        // done.
        config.PushTable("font");
        const float aspect = float(c.height) / float(c.width);
        const char* key = ChooseSizeKey(config, c.width, c.height, aspect);
        if (c.want) {
            EXPECT_STREQ(key, c.want);
        } else {
            EXPECT_EQ(key, nullptr);
        }
        // ChooseTypefaceSize is not given a window size and goes by the window itself, so the
        // window must match the case first.
        Plat::Window::SetWindowSize(0, 0, c.width, c.height);
        EXPECT_EQ(ChooseTypefaceSize(config), c.want ? config.GetNumber(c.want) : 10.0);
        config.PopTable();
    }
}

// A text pass sizes the target to the renderer's viewport in window pixels
// and brackets the renderer's matrices; its end gives the window size back.
TEST_F(FontDBTest, TextPassFollowsTheViewport)
{
    Plat::Window::SetWindowSize(0, 0, 1024, 768);
    FontDB& db = *FontDB::Instance();
    std::vector<std::string> calls;
    db.BeginRender(); // no renderer: nothing happens
    db.SetRenderer(std::make_unique<RecordingRender>(calls));
    db.BeginRender();
    EXPECT_EQ(db.GetTargetWidth(), 512);
    EXPECT_EQ(db.GetTargetHeight(), 384);
    db.EndRender();
    EXPECT_EQ(db.GetTargetWidth(), 1024);
    EXPECT_EQ(db.GetTargetHeight(), 768);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "end"}));

    // Heights are of the target: twice as much inside a pass over a
    // half-height viewport.
    Write("Font/Arial.fnt", "font = { type = 'test' }");
    db.RegisterFactory(std::make_unique<TestFactory>());
    ASSERT_TRUE(db.LoadTypefaceFile("Data:Font/Arial.fnt"));
    TextFormat format;
    format.SetFontName("arial");
    format.spaceAbove = 0.01f;
    const float outside = db.GetTypefaceHeight("Arial");
    // Typeface heights are fractions of the target's height: 16 pixels of 768 outside a pass, 16
    // of 384 inside this one.
    EXPECT_FLOAT_EQ(outside, 16.0f / 768.0f);
    EXPECT_FLOAT_EQ(db.GetLineHeight(format, 2.0f), (outside + 0.01f) * 2.0f);
    db.BeginRender();
    EXPECT_FLOAT_EQ(db.GetTypefaceHeight("Arial"), 2.0f * outside);
    // spaceAbove is a fraction already and does not grow with the pass: (16 / 384 + 0.01) * 2 is
    // about 0.103, against about 0.062 outside.
    EXPECT_FLOAT_EQ(db.GetLineHeight(format, 2.0f), (2.0f * outside + 0.01f) * 2.0f);
    db.EndRender();
}

// The text matrices take the normalised target square, y down, onto clip
// space, y up.
TEST(FontRenderImpTest, ModelViewMapsTheTargetSquareOntoClipSpace)
{
    FontRenderImp render;
    EXPECT_EQ(render.GetProjection(), Math::Matrix44f::Identity());
    const Math::Matrix44f& m = render.GetModelView();
    auto map = [&m](float x, float y) {
        return std::pair<float, float>(x * m.m[0][0] + y * m.m[1][0] + m.m[3][0],
                                       x * m.m[0][1] + y * m.m[1][1] + m.m[3][1]);
    };
    EXPECT_EQ(map(0.0f, 0.0f), std::make_pair(-1.0f, 1.0f));
    EXPECT_EQ(map(1.0f, 1.0f), std::make_pair(1.0f, -1.0f));
    // A point off the diagonal, where a mix-up of the axes would show: 0.5 * 2 - 1 = 0 and 1 -
    // 0.25 * 2 = 0.5.
    EXPECT_EQ(map(0.5f, 0.25f), std::make_pair(0.0f, 0.5f));
}

} // namespace
