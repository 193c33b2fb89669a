/*
 * Checks how CursorManager loads, names, selects, hides and draws mouse cursors. The fixtures
 * write small TGA images into a temporary folder, map it as "data" and set up the platform's
 * input; a test then calls Create with the mode it needs and reads the outcome from the manager or
 * from Plat::Input. The manager, the alias and the input are global, so each TearDown destroys the
 * manager first and then removes what it relied on. The mask tests need none of this, as they pass
 * pixels straight to a static function. The last fixture adds a recording render device to look at
 * the drawn cursor itself.
 */
#include "Src/GameObj/GUI/CursorManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"

namespace {

// A data folder with cursor images, mapped as "data:" for the test.
class Cursors : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.MakeFolder("art/cursor/bw");
        // "test" is the name this mapping is removed by in TearDown; the images are then found as
        // "data:art/cursor/" plus the name.
        ASSERT_TRUE(FilePath::AddAlias("data", "test", 100, FilePathHD::Create(m_root.string().c_str(), 1)));
        Plat::Input::Setup(false, 0);
    }
    void TearDown() override
    {
        // Comes before the input's shutdown because the manager gives its platform cursors back
        // and shows the platform's cursor again. It also runs after tests that destroyed the
        // manager themselves or never made one, so Destroy must accept that.
        CursorManager::Destroy();
        FilePath::RemoveAlias("data", "test");
        Plat::Input::Shutdown();
    }
    // A 32-bit TGA of one colour.
    void WriteCursor(const std::string& relative, uint16_t width, uint16_t height, uint32_t argb)
    {
        std::vector<uint8_t> bytes = {0,
                                      0,
                                      2,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      uint8_t(width),
                                      uint8_t(width >> 8),
                                      uint8_t(height),
                                      uint8_t(height >> 8),
                                      32,
                                      0};
        // The cast keeps the product unsigned: two uint16_t values would be multiplied as int,
        // which large sizes can overflow.
        for (uint32_t i = 0; i < uint32_t(width) * height; ++i) {
            for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(argb >> (8 * b)));
        }
        m_folder.WriteBytes(relative, bytes);
    }
    void WriteFile(const std::string& relative, const std::string& text) { m_folder.Write(relative, text); }

    TempFolder m_folder{"cursors"};
    // Initialised from m_folder, so it must stay declared after it.
    const std::filesystem::path m_root = m_folder.Path();
};

// A failed Create must leave nothing behind: after no image and after one of the wrong size the
// same call succeeds once the image is right. A second Create fails while a manager exists, and
// the first one stays in use.
TEST_F(Cursors, CreateNeedsADefaultCursorOf32By32)
{
    EXPECT_FALSE(CursorManager::Create(CursorManager::kSoftware)); // no image
    EXPECT_FALSE(CursorManager::IsCreated());
    WriteCursor("art/cursor/default.tga", 16, 16, 0xFFFFFFFF);
    EXPECT_FALSE(CursorManager::Create(CursorManager::kSoftware)); // wrong size
    WriteCursor("art/cursor/default.tga", 32, 32, 0xFFFFFFFF);
    ASSERT_TRUE(CursorManager::Create(CursorManager::kSoftware));
    EXPECT_FALSE(CursorManager::Create(CursorManager::kSoftware)); // one exists
    EXPECT_STREQ(CursorManager::Instance()->GetCurrentCursorName(), "default");
    EXPECT_FALSE(Plat::Input::IsCursorVisible()); // the program draws its own
    CursorManager::Destroy();
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
}

// Of the five list entries only the first two are taken: "missing" has no image, the second "move"
// has no hot spot and 7 is not a table. A bad entry is skipped without failing the list, and
// "default" is there without being listed.
TEST_F(Cursors, ListLoadsSortedAndSelectsByExactName)
{
    WriteCursor("art/cursor/default.tga", 32, 32, 0xFFFFFFFF);
    WriteCursor("art/cursor/Attack.tga", 32, 32, 0xFF000000);
    WriteCursor("art/cursor/move.tga", 32, 32, 0xFF000000);
    WriteFile("art/cursor/cursorlist.lua", "cursorlist = {\n"
                                           "  { TGAName = 'move', XHotspot = 3, YHotspot = 4 },\n"
                                           "  { TGAName = 'Attack', XHotspot = 1, YHotspot = 2 },\n"
                                           "  { TGAName = 'missing', XHotspot = 0, YHotspot = 0 },\n"
                                           "  { TGAName = 'move' },\n"
                                           "  7,\n"
                                           "}\n");
    ASSERT_TRUE(CursorManager::Create(CursorManager::kSoftware));
    CursorManager& cursors = *CursorManager::Instance();
    ASSERT_TRUE(cursors.LoadCursorList("data:art/cursor/cursorlist.lua"));
    std::vector<std::string> names;
    for (const auto& entry : cursors.GetCursors()) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Attack", "default", "move"}));
    EXPECT_STREQ(cursors.GetCurrentCursorName(), "default"); // still the current one

    EXPECT_FALSE(cursors.SetCursor("attack")); // case matters when matching
    EXPECT_TRUE(cursors.SetCursor("Attack"));
    EXPECT_STREQ(cursors.GetCurrentCursorName(), "Attack");

    // Drops the listed cursors and leaves only the default. "Attack" was the current one, so the
    // current cursor has to fall back as well.
    cursors.UnloadCursorList();
    ASSERT_EQ(cursors.GetCursors().size(), 1u);
    EXPECT_STREQ(cursors.GetCurrentCursorName(), "default");
    EXPECT_FALSE(cursors.LoadCursorList("data:art/cursor/none.lua"));
}

TEST_F(Cursors, ListHotspotsOutsideTheIntegerRangeAreSkipped)
{
    WriteCursor("art/cursor/default.tga", 32, 32, 0xFFFFFFFF);
    WriteCursor("art/cursor/move.tga", 32, 32, 0xFF000000);
    // Each line: hot spot x, y; "read" lines are listed, the others skipped.
    struct Case {
        const char* x;
        const char* y;
        bool read;
        int32_t hotX;
        int32_t hotY;
    };
    // The texts are pasted into the list as Lua expressions, so 0/0 is NaN and 1/0 infinity. The
    // range must be checked before the value is converted, since converting a double that does not
    // fit an int32_t is undefined in C++. Both ends of the range are still read, one past the top
    // is not, and the string '7' is not taken as a number.
    const Case kCases[] = {
        {"3", "4", true, 3, 4},
        {"5.9", "-0.5", true, 5, 0}, // cut toward zero
        {"2147483647", "-2147483648", true, 2147483647, -2147483648},
        {"0/0", "1", false, 0, 0},
        {"1", "1/0", false, 0, 0},
        {"-1/0", "1", false, 0, 0},
        {"2147483648", "1", false, 0, 0},
        {"1", "-1e300", false, 0, 0},
        {"'7'", "1", false, 0, 0}, // not a number
    };
    std::string list = "cursorlist = {\n";
    for (const Case& c : kCases) {
        // All entries share one name, so a single image serves them and the hot spot alone decides
        // whether an entry is read.
        list += std::string("  { TGAName = 'move', XHotspot = ") + c.x + ", YHotspot = " + c.y + " },\n";
    }
    WriteFile("art/cursor/cursorlist.lua", list + "}\n");
    ASSERT_TRUE(CursorManager::Create(CursorManager::kSoftware));
    ASSERT_TRUE(CursorManager::Instance()->LoadCursorList("data:art/cursor/cursorlist.lua"));
    // Entries of one name are kept newest first.
    std::vector<std::pair<int32_t, int32_t>> expected, got;
    for (const Case& c : kCases) {
        // Inserting at the front gives newest first: the two limits, then (5, 0), then (3, 4).
        if (c.read) expected.insert(expected.begin(), {c.hotX, c.hotY});
    }
    for (const auto& entry : CursorManager::Instance()->GetCursors()) {
        if (entry.name == "move") got.emplace_back(entry.hotX, entry.hotY);
    }
    EXPECT_EQ(got, expected);
}

// The count runs 1, 2, 1, 0, -1, 0 through the calls below, and the cursor is hidden only while it
// is above zero. The platform mode is used because there the platform's own cursor shows the
// effect; in software mode it is hidden anyway.
TEST_F(Cursors, HideAndShowAreCounted)
{
    WriteCursor("art/cursor/default.tga", 32, 32, 0xFFFFFFFF);
    ASSERT_TRUE(CursorManager::Create(CursorManager::kPlatform));
    CursorManager& cursors = *CursorManager::Instance();
    cursors.HideCursor();
    cursors.HideCursor();
    cursors.ShowCursor();
    EXPECT_FALSE(Plat::Input::IsCursorVisible()); // two hides need two shows
    cursors.ShowCursor();
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
    cursors.ShowCursor(); // below zero: the next hide does not hide
    cursors.HideCursor();
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
    EXPECT_EQ(cursors.GetHideCount(), 0);
}

TEST(CursorMasks, OpaqueWhiteAndTransparentPixels)
{
    // The transparent pixels are white on purpose. With AND and XOR masks, 1 and 0 leave the
    // screen as it is, while 1 and 1 invert it, so a transparent pixel must give XOR 0 whatever
    // its colour.
    std::vector<uint32_t> pixels(32 * 32, 0x00FFFFFF); // transparent
    // Bottom image row = top cursor row: opaque white at column 0, opaque
    // black at column 1.
    pixels[31 * 32 + 0] = 0xFFFFFFFF;
    pixels[31 * 32 + 1] = 0xFF000000;
    const CursorManager::PlatformMasks masks = CursorManager::MakePlatformMasks(pixels.data());
    // Row 0: and = NOT opaque = 0x3FFFFFFF, xor = white & opaque = 0x80000000,
    // each stored most significant byte first.
    EXPECT_EQ(masks.andMask[0], 0x3F);
    EXPECT_EQ(masks.andMask[1], 0xFF);
    EXPECT_EQ(masks.xorMask[0], 0x80);
    EXPECT_EQ(masks.xorMask[3], 0x00);
    // A row is 32 bits, or 4 bytes, so the 32 rows fill 128 bytes and everything from byte 4 on
    // belongs to the rows below the first.
    for (int i = 4; i < 128; ++i) {
        EXPECT_EQ(masks.andMask[i], 0xFF) << i; // all transparent
        EXPECT_EQ(masks.xorMask[i], 0x00) << i;
    }
}

} // namespace

namespace {

// The fixture opens no render device, so the mode asked for cannot be had. Create still succeeds,
// and callers must read GetMode to learn which mode they got.
TEST_F(Cursors, DeviceWithoutCursorsFallsBackToPlatformCursors)
{
    WriteCursor("art/cursor/default.tga", 32, 32, 0xFFFFFFFF);
    ASSERT_TRUE(CursorManager::Create(CursorManager::kDevice)); // no device open
    EXPECT_EQ(CursorManager::Instance()->GetMode(), CursorManager::kPlatform);
}

} // namespace

namespace {

// Alpha and the mean of the colours are both cut at 128: 127 counts as transparent or black, 128
// as opaque or white. The four corner pixels lie on both sides of each limit.
TEST(CursorMasks, TwoByTwoCornerGivesEachPixelKind)
{
    std::vector<uint32_t> pixels(32 * 32, 0x00000000); // transparent black
    // The top two cursor rows are the last two image rows (bottom-up).
    pixels[31 * 32 + 0] = 0xFFFFFFFF; // top-left: opaque white
    pixels[31 * 32 + 1] = 0xFF7F7F7F; // opaque, mean 127: black
    pixels[30 * 32 + 0] = 0x7FFFFFFF; // alpha 127: transparent, even though white
    pixels[30 * 32 + 1] = 0x80808080; // alpha 128, mean 128: opaque white
    const CursorManager::PlatformMasks masks = CursorManager::MakePlatformMasks(pixels.data());
    struct Row {
        int row;
        uint32_t andWord;
        uint32_t xorWord;
    };
    // Column 0 is the highest bit. In row 1 only column 1 is opaque, bit 0x40000000, so the AND
    // word is its inverse, 0xBFFFFFFF, and the XOR word has just that bit because the pixel is
    // white.
    const Row rows[] = {
        {0, 0x3FFFFFFF, 0x80000000}, // both opaque, only the first white
        {1, 0xBFFFFFFF, 0x40000000}, // the second opaque and white
        {2, 0xFFFFFFFF, 0x00000000}, // all transparent
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        uint32_t andWord = 0;
        uint32_t xorWord = 0;
        for (int b = 0; b < 4; ++b) { // most significant byte first
            // Bytes 3F, FF, FF, FF become 0x3FFFFFFF, so the words can be compared whichever byte
            // order the machine uses.
            andWord = (andWord << 8) | masks.andMask[r.row * 4 + b];
            xorWord = (xorWord << 8) | masks.xorMask[r.row * 4 + b];
        }
        EXPECT_EQ(andWord, r.andWord);
        EXPECT_EQ(xorWord, r.xorWord);
    }
}

TEST_F(Cursors, NamesThatDifferInCaseAreBothFoundExactly)
{
    WriteCursor("art/cursor/default.tga", 32, 32, 0xFFFFFFFF);
    WriteCursor("art/cursor/Attack.tga", 32, 32, 0xFF000000);
    // On a file system that ignores case this overwrites the file above. That does no harm, as the
    // two images are the same and only the names matter.
    WriteCursor("art/cursor/attack.tga", 32, 32, 0xFF000000);
    ASSERT_TRUE(CursorManager::Create(CursorManager::kSoftware));
    CursorManager& cursors = *CursorManager::Instance();
    ASSERT_TRUE(cursors.AddCursor("Attack", 0, 0));
    ASSERT_TRUE(cursors.AddCursor("attack", 0, 0)); // sorts in front of "Attack"
    struct Case {
        const char* name;
        bool found;
    };
    // "Attack" and "attack" lie next to each other in the list, so a search that ignores case and
    // stops at its first hit could return the wrong one. "ATTACK" and "Default" match only without
    // regard to case and must not be found.
    const Case cases[] = {{"Attack", true}, {"attack", true}, {"ATTACK", false}, {"default", true}, {"Default", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cursors.SelectCursor(c.name), c.found);
        if (c.found) {
            EXPECT_STREQ(cursors.GetCurrentCursorName(), c.name);
        }
    }
}

// Follows the platform's cursors from making to release. Each entry owns one, counted by
// Plat::Input: three after the two adds, one after the reset, none after Destroy.
TEST_F(Cursors, PlatformCursorsAreMadeSelectedAndReleased)
{
    WriteCursor("art/cursor/default.tga", 32, 32, 0xFFFFFFFF);
    WriteCursor("art/cursor/move.tga", 32, 32, 0xFF000000);
    // Differs from the colour image so that the mask shows which one was read: transparent pixels
    // give 0xFF in the AND mask, the opaque black of art/cursor/move.tga would give 0. "attack"
    // has no such image and is made from its colour one.
    WriteCursor("art/cursor/bw/move.tga", 32, 32, 0x00000000); // preferred: all transparent
    WriteCursor("art/cursor/attack.tga", 32, 32, 0xFF000000);
    ASSERT_TRUE(CursorManager::Create(CursorManager::kPlatform));
    CursorManager& cursors = *CursorManager::Instance();
    ASSERT_TRUE(cursors.AddCursor("move", 5, 6));
    ASSERT_TRUE(cursors.AddCursor("attack", 1, 1));
    EXPECT_EQ(Plat::Input::GetCursorCount(), 3u);

    ASSERT_TRUE(cursors.SetCursor("move"));
    const uint32_t moveId = Plat::Input::GetCursor();
    const Plat::Input::CursorImage* move = Plat::Input::FindCursor(moveId);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->hotX, 5);
    EXPECT_EQ(move->hotY, 6);
    EXPECT_EQ(move->andMask[0], 0xFF); // the black-and-white image was used

    // Taken before the reset, to show that the default cursor survives it with the same id and is
    // not made anew.
    uint32_t defaultId = 0;
    for (const auto& entry : cursors.GetCursors())
        if (entry.name == "default") defaultId = entry.platformCursor;
    cursors.ResetToDefault();
    EXPECT_EQ(Plat::Input::GetCursorCount(), 1u); // the dropped ones are given back
    EXPECT_NE(Plat::Input::FindCursor(defaultId), nullptr);
    ASSERT_TRUE(cursors.SelectCursor("default"));
    EXPECT_EQ(Plat::Input::GetCursor(), defaultId);
    CursorManager::Destroy();
    EXPECT_EQ(Plat::Input::GetCursorCount(), 0u);
}

TEST_F(Cursors, NamesThatLeaveTheCursorFolderAreRefused)
{
    WriteCursor("art/cursor/default.tga", 32, 32, 0xFFFFFFFF);
    // Exists and has the right size, so the names below can fail only because of where they lead,
    // not because no image is there.
    WriteCursor("art/secret.tga", 32, 32, 0xFFFFFFFF);
    ASSERT_TRUE(CursorManager::Create(CursorManager::kSoftware));
    // The first goes up one folder, the second enters bw and then goes up two, the third names a
    // mapped path of its own, and the last uses the other kind of slash. The first two both lead
    // to art/secret.
    for (const char* name : {"../secret", "bw/../../secret", "data:art/secret", "..\\secret"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CursorManager::Instance()->AddCursor(name, 0, 0));
    }
    EXPECT_EQ(CursorManager::Instance()->GetCursors().size(), 1u);
}

TEST_F(Cursors, SoftwareCursorRectSnapsToPixelsAtTheHotSpot)
{
    WriteCursor("art/cursor/default.tga", 32, 32, 0xFFFFFFFF);
    WriteCursor("art/cursor/aim.tga", 32, 32, 0xFFFFFFFF);
    ASSERT_TRUE(CursorManager::Create(CursorManager::kSoftware));
    CursorManager& cursors = *CursorManager::Instance();
    ASSERT_TRUE(cursors.AddCursor("aim", 16, 8));
    ASSERT_TRUE(cursors.SetCursor("aim"));
    // Uneven sides show that each axis is scaled by its own size.
    Plat::Window::SetWindowSize(0, 0, 1000, 500);
    Plat::Input::SetCursorPos(0.5004f, 0.25f); // 500.4 pixels across, 125 down
    // The position is turned into pixels, the hot spot is taken off and the fraction is cut: 500.4
    // - 16 = 484.4 gives 484. Whole pixels keep the image from being blurred. The result is given
    // back as fractions of the window, 32 pixels on from each edge.
    const MathPrim::Rect2f rect = cursors.GetCursorRect();
    EXPECT_FLOAT_EQ(rect.x0, 484.0f / 1000.0f); // trunc(500.4 - 16)
    EXPECT_FLOAT_EQ(rect.y0, 117.0f / 500.0f);  // 125 - 8
    EXPECT_FLOAT_EQ(rect.x1, rect.x0 + 32.0f / 1000.0f);
    EXPECT_FLOAT_EQ(rect.y1, rect.y0 + 32.0f / 500.0f);
    cursors.Render(); // without a device nothing is drawn, nothing breaks
    // The window size is global, so it is set again for the tests that run after this one.
    Plat::Window::SetWindowSize(0, 0, 1024, 768);
}

} // namespace

namespace {

// The software cursor drawn on the recording device: one fan of four
// corners at the cursor's rectangle, image rows bottom-up, half-texel
// shifted texture coordinates.
class SoftwareCursorDraw : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        m_folder.MakeFolder("art/cursor");
        // Every byte after the 18 of the header stays 0xFF, which makes all 32 by 32 pixels opaque
        // white.
        std::vector<uint8_t> tga(18 + 32 * 32 * 4, 0xFF);
        const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 32, 0, 32, 0};
        std::copy(std::begin(header), std::end(header), tga.begin());
        m_folder.WriteBytes("art/cursor/default.tga", tga);
        ASSERT_TRUE(FilePath::AddAlias("data", "test", 100, FilePathHD::Create(m_folder.Path().string().c_str(), 1)));
        Plat::Input::Setup(false, 0);
    }
    void TearDown() override
    {
        // The manager goes while the render device is still open; the base class takes that down
        // last, as its SetUp ran first.
        CursorManager::Destroy();
        FilePath::RemoveAlias("data", "test");
        Plat::Input::Shutdown();
        rendertest::RenderDeviceTest::TearDown();
    }
    TempFolder m_folder{"swcursor"};
};

TEST_F(SoftwareCursorDraw, OneFanAtTheCursorWhileShown)
{
    ASSERT_TRUE(CursorManager::Create(CursorManager::kSoftware));
    CursorManager& cursors = *CursorManager::Instance();
    Plat::Input::SetCursorPos(0.5f, 0.5f);
    ASSERT_TRUE(vxBeginScene());
    cursors.Render();
    cursors.HideCursor();
    // Still inside the scene, so the single recorded draw shows that the hide count stopped this
    // one, not a closed scene.
    cursors.Render(); // hidden: nothing more
    vxEndScene();
    ASSERT_EQ(rendertest::ImmediateDraws().size(), 1u);
    const rendertest::ImmediateDraw& fan = rendertest::ImmediateDraws().front();
    EXPECT_EQ(fan.type, 5);
    EXPECT_NE(fan.shader, nullptr);
    ASSERT_EQ(fan.vertices.size(), 4u);
    const MathPrim::Rect2f r = cursors.GetCursorRect();
    // Half a texel of a 32-pixel image is 0.015625. It is added to u, which runs from 0.015625 to
    // 1.015625, and taken from v, which runs from 0.984375 at the top to -0.015625 at the bottom.
    // The top has the high v because the image rows are stored bottom-up.
    const float u0 = 0.5f / 32.0f;
    const float u1 = 1.0f + 0.5f / 32.0f;
    const float vTop = 1.0f - 0.5f / 32.0f;
    const float vBottom = -0.5f / 32.0f;
    // The corners go round from top left to top right, bottom right and bottom left; in another
    // order the fan would not cover the rectangle.
    const float expected[4][4] = {
        {r.x0, r.y0, u0, vTop}, {r.x1, r.y0, u1, vTop}, {r.x1, r.y1, u1, vBottom}, {r.x0, r.y1, u0, vBottom}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const vx::ImmediateVertex& v = fan.vertices[i];
        EXPECT_FLOAT_EQ(v.x, expected[i][0]);
        EXPECT_FLOAT_EQ(v.y, expected[i][1]);
        EXPECT_FLOAT_EQ(v.z, 0.0f);
        EXPECT_FLOAT_EQ(v.u, expected[i][2]);
        EXPECT_FLOAT_EQ(v.v, expected[i][3]);
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    }
}

} // namespace
