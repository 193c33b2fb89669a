// Input-method support of the application: the look read from
// "Data:Ime.lua", the shape drawing through the device layer and the
// start-up step "IME".
#include "Src/App/AppIMERender.h"

#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Ime.h"
#include "Engine/Script/LuaConfig.h"
#include "Src/App/AppInit.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/App/tests/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// ---- the look from Data:Ime.lua

const char* const kValidLook = "symbolcolor = {255, 0, 0, 255}\n"
                               "symbolcolortext = {300, -5, 51, 0}\n"
                               "symbolheight = 18\n"
                               "symboltranslucence = 255\n"
                               "symbolplacement = 0\n"
                               "candcolorbase = {0, 255, 0, 255, 77}\n"
                               "candcolorborder = {1, 2, 3, 4}\n"
                               "candcolortext = {5, 6, 7, 8}\n"
                               "compcolorinput = {9, 10, 11, 12}\n"
                               "compcolortargetconv = {13, 14, 15, 16}\n"
                               "compcolorconverted = {17, 18, 19, 20}\n"
                               "compcolortargetnotconv = {21, 22, 23, 24}\n"
                               "compcolorinputerr = {25, 26, 27, 28}\n"
                               "comptranslucence = 200\n"
                               "compcolortext = {0, 0, 255, 255}\n";

// The valid look with one line replaced (an empty replacement removes it).
std::string LookWith(const std::string& variable, const std::string& line)
{
    // The search includes the " = " after the name, so symbolcolor does not match the
    // symbolcolortext line. The name must be in the valid look, because otherwise the position is
    // npos and replace throws.
    std::string text = kValidLook;
    const size_t at = text.find(variable + " = ");
    // The range stops before the newline, which stays in place. Replacing with nothing therefore
    // leaves a blank line and still removes the variable.
    const size_t end = text.find('\n', at);
    text.replace(at, end - at, line);
    return text;
}

class NullRenderer final : public Plat::Render2DInterface {
public:
    void DrawText(const char16_t*, int32_t, int32_t, uint32_t, int32_t) override {}
    void MeasureText(const char16_t*, int32_t, int32_t& w, int32_t& h) override { w = h = 0; }
    void SetDrawArea(int32_t, int32_t) override {}
    void DrawShape(const Plat::ShapePoint*, int32_t) override {}
};

class AppIMELookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FilePath::AddAlias("data", "appime", 100, FilePathHD::Create(root.string().c_str(), 1)));
    }
    void TearDown() override
    {
        // Shutdown comes before the members are destroyed, since the service holds a pointer to
        // the fixture's renderer. It also covers tests that stop early at a failed ASSERT.
        Plat::Ime::Shutdown();
        FilePath::RemoveAlias("data", "appime");
    }
    void WriteLook(const std::string& text) { m_rootFolder.Write("Ime.lua", text); }

    TempFolder m_rootFolder{"appime"};
    // Initialised from the folder above, so it must stay declared after it; members are built in
    // declaration order.
    const stdfs::path root = m_rootFolder.Path();
    NullRenderer renderer;
};

TEST_F(AppIMELookTest, AValidFileSetsAndAppliesEveryValue)
{
    WriteLook(kValidLook);
    ASSERT_TRUE(Plat::Ime::Initialize(&renderer));
    ASSERT_TRUE(LoadImeSettings());
    const Plat::ImeLook& look = Plat::Ime::GetAppliedLook();
    // Pending holds the values handed over and applied the ones in force. After a successful load
    // the two must be equal.
    EXPECT_EQ(look, Plat::Ime::GetPendingLook());
    EXPECT_EQ(look.symbolColor, (Plat::ImeColour{1.0f, 0.0f, 0.0f, 1.0f}));
    // Components are clamped to 0..255 before they become fractions.
    EXPECT_EQ(look.symbolColorText, (Plat::ImeColour{1.0f, 0.0f, 0.2f, 0.0f}));
    EXPECT_EQ(look.candColorBase, (Plat::ImeColour{0.0f, 1.0f, 0.0f, 1.0f})) << "a fifth number is ignored";
    EXPECT_FLOAT_EQ(look.compColorInputErr.alpha, 28.0f / 255.0f);
    EXPECT_EQ(look.compColorText, (Plat::ImeColour{0.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(look.symbolHeight, 18);
    EXPECT_EQ(look.symbolTranslucence, 255);
    EXPECT_EQ(look.symbolPlacement, 0);
    EXPECT_EQ(look.compTranslucence, 200);
}

TEST_F(AppIMELookTest, TheFirstBadValueFailsTheLoad)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // Each case spoils one line and keeps the rest valid. The two numeric heights sit just outside
    // 0..255, and the others cover a wrong type, too few numbers and a missing variable.
    const Case cases[] = {
        {"height 256", LookWith("symbolheight", "symbolheight = 256")},
        {"height -1", LookWith("symbolheight", "symbolheight = -1")},
        {"height text", LookWith("symbolheight", "symbolheight = 'tall'")},
        {"three numbers", LookWith("candcolorborder", "candcolorborder = {1, 2, 3}")},
        {"colour not a table", LookWith("candcolorborder", "candcolorborder = 5")},
        {"missing", LookWith("candcolorborder", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLook(c.text);
        // The service is started and shut down for each case, so values handed over in one case
        // cannot satisfy the checks of the next.
        ASSERT_TRUE(Plat::Ime::Initialize(&renderer));
        // A new sink for each case means the message must be logged again every time.
        db::CaptureSink capture;
        EXPECT_FALSE(LoadImeSettings());
        EXPECT_TRUE(capture.Contains("GAME -- Unable to load Data:Ime.lua"));
        // Values read before the bad one were handed over; nothing applied.
        EXPECT_EQ(Plat::Ime::GetPendingLook().symbolColor, (Plat::ImeColour{1.0f, 0.0f, 0.0f, 1.0f}));
        // Every case text still sets comptranslucence to 200, so 0 shows that reading stopped at
        // the bad value.
        EXPECT_EQ(Plat::Ime::GetPendingLook().compTranslucence, 0) << "nothing after the bad value";
        EXPECT_EQ(Plat::Ime::GetAppliedLook(), Plat::ImeLook{});
        Plat::Ime::Shutdown();
    }
}

TEST_F(AppIMELookTest, AFileThatCannotBeLoadedFailsWithoutTheMessage)
{
    ASSERT_TRUE(Plat::Ime::Initialize(&renderer));
    // One sink covers both failures. The message belongs to files that load but hold a bad value,
    // so neither a missing file nor a syntax error may produce it.
    db::CaptureSink capture;
    EXPECT_FALSE(LoadImeSettings()); // no file
    WriteLook("symbolcolor = {");    // not Lua
    EXPECT_FALSE(LoadImeSettings());
    EXPECT_FALSE(capture.Contains("GAME -- Unable to load Data:Ime.lua"));
}

TEST_F(AppIMELookTest, TheShippedLookLoads)
{
    // The alias made by SetUp points at the empty temporary folder and has to go first. The new
    // one uses the same two names, so TearDown removes it without extra work.
    FilePath::RemoveAlias("data", "appime");
    const stdfs::path shipped = stdfs::path(GRAVETIDE_DATA_DIR) / "Engine" / "Data";
    ASSERT_TRUE(FilePath::AddAlias("data", "appime", 100, FilePathHD::Create(shipped.string().c_str(), 1)));
    ASSERT_TRUE(Plat::Ime::Initialize(&renderer));
    EXPECT_TRUE(LoadImeSettings());
}

TEST_F(AppIMELookTest, TheStepHandsOverARendererAndTakesItBack)
{
    // The same step object is used for a failed load, a good load and a load over a foreign
    // service, so a failure must not leave it unable to load later.
    auto step = AppInit::InitIME();
    WriteLook(LookWith("symbolheight", "symbolheight = 999"));
    EXPECT_FALSE(step->Load());
    EXPECT_FALSE(Plat::Ime::IsInitialized()) << "a failed look stops the service again";

    WriteLook(kValidLook);
    ASSERT_TRUE(step->Load());
    EXPECT_TRUE(Plat::Ime::IsInitialized());
    // The cast gives null both for a missing renderer and for one of another type, so this checks
    // that the step supplied its own.
    EXPECT_NE(dynamic_cast<AppIMERender*>(Plat::Ime::GetRenderer()), nullptr);
    EXPECT_EQ(Plat::Ime::GetAppliedLook().compTranslucence, 200);
    step->Unload();
    EXPECT_FALSE(Plat::Ime::IsInitialized());

    // A service someone else started is left alone.
    ASSERT_TRUE(Plat::Ime::Initialize(&renderer));
    // The load is refused because the service is already running. Unload after that refusal must
    // not shut it down, which the unchanged renderer pointer confirms.
    EXPECT_FALSE(step->Load());
    step->Unload();
    EXPECT_EQ(Plat::Ime::GetRenderer(), &renderer);
}

// ---- the shape drawing

using apptest::RecordingDevice;

// Opens a recording device and begins a scene, so that what DrawShape sends through the device
// layer can be read back from the device. The fixture keeps only a plain pointer to it, and
// TearDown closes it through CloseAll.
class AppIMEShapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = RecordingDevice::Open(folder);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(vxBeginScene());
    }
    void TearDown() override { RecordingDevice::CloseAll(); }

    static std::vector<Plat::ShapePoint> Points(int32_t count)
    {
        std::vector<Plat::ShapePoint> points;
        for (int32_t i = 0; i < count; ++i) {
            // Position comes first, then red, green, blue and alpha. Position changes with the
            // index and alpha alternates between 0 and 1, so swapped or repeated points show up in
            // the comparison.
            points.push_back(
                {static_cast<float>(i), 0.5f * static_cast<float>(i), 1.0f, 0.5f, 0.0f, i % 2 ? 1.0f : 0.0f});
        }
        return points;
    }

    TempFolder folder{"appime_drivers"};
    RecordingDevice* device = nullptr;
    AppIMERender render;
};

TEST_F(AppIMEShapeTest, EveryPointBecomesOneVertexOfAFan)
{
    // The counts run from a single point to 100, with 64 and 65 next to each other. Every count
    // must arrive as one batch with all its vertices.
    for (int32_t count : {1, 3, 64, 65, 100}) {
        SCOPED_TRACE(count);
        const std::vector<Plat::ShapePoint> points = Points(count);
        render.DrawShape(points.data(), count);
        EXPECT_EQ(device->lastType, 5);
        EXPECT_EQ(device->lastShader, nullptr);
        ASSERT_EQ(device->lastVertices.size(), static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const vx::ImmediateVertex& v = device->lastVertices[static_cast<size_t>(i)];
            EXPECT_EQ(v.x, points[static_cast<size_t>(i)].x);
            EXPECT_EQ(v.y, points[static_cast<size_t>(i)].y);
            EXPECT_EQ(v.z, 1.0f);
            // All the unused components are expected to be zero; they are checked together through
            // their sum.
            EXPECT_EQ(v.nx + v.ny + v.nz + v.u + v.v, 0.0f);
            EXPECT_EQ(v.specular, 0u);
            // The colour is packed as alpha, red, green, blue. Red 1.0 gives FF, green 0.5 gives
            // 127.5, which is cut to 7F, and blue gives 00. Odd points have alpha FF and even ones
            // 00.
            EXPECT_EQ(v.diffuse, i % 2 ? 0xFFFF7F00u : 0x00FF7F00u);
        }
    }
}

TEST_F(AppIMEShapeTest, NothingIsDrawnForNoPointsOrTooMany)
{
    const std::vector<Plat::ShapePoint> points = Points(3);
    // Zero, a negative count and a null pointer are each ignored without a draw; the counter at
    // the end covers all of them together.
    render.DrawShape(points.data(), 0);
    render.DrawShape(points.data(), -4);
    render.DrawShape(nullptr, 3);
    db::CaptureSink capture;
    // The array holds only three points, so the size check has to come before any point is read.
    // 70000 is above 65535, the largest 16-bit count.
    render.DrawShape(points.data(), 70000); // beyond a 16-bit count; never read
    EXPECT_TRUE(capture.Contains("APP -- IME shape of 70000 points is too large to draw"));
    EXPECT_EQ(device->draws, 0);

    // Starting from 5 and 6 shows that MeasureText really writes zeros and does not leave the
    // caller's values alone.
    int32_t width = 5, height = 6;
    render.MeasureText(u"abc", 12, width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

} // namespace
