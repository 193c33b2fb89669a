/*
 * Checks how the camera attribute tables take values from code and from Lua camera files, and what
 * becomes of values they refuse. The fixture writes a small Lua file to a temporary folder; some
 * tests load it straight into CameraAttributes, others build a CameraGamePan from its path, so
 * that the result also shows in its switches and projection. Where warnings matter, a log sink is
 * opened before the load to capture them. A refused value leaves the default in place, and a badly
 * ordered pair puts both members back.
 */
#include "Simulation/CameraAttributes.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraInputTarget.h"
#include "math/MathFunc.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

class CameraAttributesTest : public ::testing::Test {
protected:
    // Every call writes the same file name, so a later case replaces the text of the one before;
    // load a file before writing the next.
    std::string WriteFile(const std::string& text)
    {
        m_folder.Write("Camera_High.lua", text);
        return (m_folder.Path() / "Camera_High.lua").string();
    }
    TempFolder m_folder{"camattr"};
};

TEST_F(CameraAttributesTest, TablesStartAtTheirDefaults)
{
    const CameraAttributes game(kCameraGameAttributes, std::size(kCameraGameAttributes));
    EXPECT_FLOAT_EQ(game.Get(CamAttr_FieldOfView), 90.0f);
    EXPECT_FLOAT_EQ(game.Get(CamAttr_DistMin), 0.0f); // below its own minimum: defaults are not checked
    EXPECT_FLOAT_EQ(game.Get(CamAttr_SlideDeclThreshold), 4.0f);
    EXPECT_FLOAT_EQ(game.Get(CamAttr_TerrainClip), 1.0f);
    EXPECT_FLOAT_EQ(game.Get(39), 0.0f); // past the table
    // Row i holds id i, so a row inserted or moved without renumbering fails here.
    for (size_t i = 0; i < std::size(kCameraGameAttributes); ++i) EXPECT_EQ(kCameraGameAttributes[i].id, int32_t(i));

    const ra::CameraInputTarget target(KeyFromName("FrontEndOrbit"), "");
    const CameraAttributes& t = target.GetAttributes();
    EXPECT_FLOAT_EQ(t.Get(CamAttr_SlideTargetBase), 4.0f);
    EXPECT_EQ(t.FindByName("DefaultDistance"), nullptr); // the target table stops at 23
    // The lower-case spelling still finds the row. Its minimum is 60 here but 20 in the game
    // table, so limits belong to a table and not to the attribute's name.
    EXPECT_FLOAT_EQ(t.FindByName("fieldofview")->min, 60.0f);
    EXPECT_TRUE(t.GetPath().empty());
    // The table keeps degrees, the camera radians: 90 becomes about 1.571.
    EXPECT_FLOAT_EQ(target.GetCamera().fov, 90.0f * Math::kRadiansPerDegree);
    EXPECT_FLOAT_EQ(target.GetCamera().far, 100000.0f);
}

TEST_F(CameraAttributesTest, SetReportsRangeAndKeepsTheValue)
{
    CameraAttributes a(kCameraGameAttributes, std::size(kCameraGameAttributes));
    // 10 lies under the minimum of 20 and 121 over the maximum, so both are refused and the 90
    // stays; 120 itself is still in range.
    EXPECT_EQ(a.Set(CamAttr_FieldOfView, 10.0f), CameraAttributes::Set_BelowMin);
    EXPECT_EQ(a.Set(CamAttr_FieldOfView, 121.0f), CameraAttributes::Set_AboveMax);
    EXPECT_FLOAT_EQ(a.Get(CamAttr_FieldOfView), 90.0f);
    EXPECT_EQ(a.Set(CamAttr_FieldOfView, 120.0f), CameraAttributes::Set_Ok);
    EXPECT_FLOAT_EQ(a.Get(CamAttr_FieldOfView), 120.0f);
    EXPECT_EQ(a.Set(50, 7.0f), CameraAttributes::Set_Ok); // no row: stored untested
    EXPECT_FLOAT_EQ(a.Get(50), 7.0f);
}

TEST_F(CameraAttributesTest, FileValuesAreTakenOrRefusedWithTheirWarnings)
{
    struct Case {
        const char* name;
        const char* file;
        int32_t id;
        float expected;
        const char* warning; // after the path's "%s" is filled: a prefix of it
    };
    // In the last case the assignment runs, but the call on os fails the script; the expected 90
    // shows that values are taken only once the whole file has run. NaN needs its own case because
    // it compares false with both limits: 0/0 is neither below the minimum nor above the maximum.
    const Case cases[] = {
        {"in range", "FieldOfView = 60\n", CamAttr_FieldOfView, 60.0f, nullptr},
        {"below min", "FieldOfView = 10\n", CamAttr_FieldOfView, 90.0f, "Camera attribute FieldOfView from "},
        {"above max", "DeclMax = 95\n", CamAttr_DeclMax, 80.0f, "Camera attribute DeclMax from "},
        {"any case selects", "clipnear = 2\n", CamAttr_ClipNear, 0.1f, nullptr}, // read as "ClipNear": not found
        {"string ignored", "ClipNear = \"5\"\n", CamAttr_ClipNear, 0.1f, nullptr},
        {"NaN ignored", "ClipNear = 0/0\n", CamAttr_ClipNear, 0.1f, nullptr},
        {"other globals", "Speed = 3\nDistGroundHeight = 2\n", CamAttr_DistGroundHeight, 2.0f, nullptr},
        {"broken file", "FieldOfView = = 3\n", CamAttr_FieldOfView, 90.0f, "Failed to load camera file "},
        {"no library", "FieldOfView = 60\nos.exit(1)\n", CamAttr_FieldOfView, 90.0f, "Failed to load camera file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile(c.file);
        db::CaptureSink log;
        CameraAttributes a(kCameraGameAttributes, std::size(kCameraGameAttributes));
        a.Load(path.c_str());
        EXPECT_FLOAT_EQ(a.Get(c.id), c.expected);
        // The path is kept even when the load failed.
        EXPECT_EQ(a.GetPath(), path);
        const std::vector<std::string> lines = log.Texts();
        size_t warnings = 0;
        for (const std::string& line : lines) {
            // Only lines that start with one of the two warning texts count, so other log output
            // cannot disturb the total.
            if (line.rfind("Camera attribute", 0) == 0 || line.rfind("Failed to load camera file", 0) == 0) ++warnings;
        }
        if (c.warning == nullptr) {
            EXPECT_EQ(warnings, 0u);
        } else {
            EXPECT_EQ(warnings, 1u);
            bool seen = false;
            for (const std::string& line : lines) seen = seen || line.rfind(c.warning, 0) == 0;
            EXPECT_TRUE(seen);
        }
    }
    // The exact texts.
    const std::string path = WriteFile("FieldOfView = 10\nDeclMax = 95\n");
    db::CaptureSink log;
    CameraAttributes a(kCameraGameAttributes, std::size(kCameraGameAttributes));
    a.Load(path.c_str());
    EXPECT_TRUE(log.Contains("Camera attribute FieldOfView from " + path + " is below min 20.000"));
    EXPECT_TRUE(log.Contains("Camera attribute DeclMax from " + path + " is above max 90.000"));
}

TEST_F(CameraAttributesTest, OrderedPairsReturnToDefaults)
{
    struct Case {
        const char* name;
        const char* file;
        int32_t upper, lower;
        float upperValue, lowerValue;
        const char* upperName;
        const char* lowerName;
    };
    // A value from the file is also held against defaults: PanScaleKeyboardMinZ = 30 exceeds the
    // default 20 of PanScaleKeyboardDefZ, so the pair returns to 10 and 20. Being in order is not
    // enough for each pair: clip distances of 14.5 and 15 are refused, and so are two equal
    // distances of 20.
    const Case cases[] = {
        {"distance", "DistMin = 50\nDistMax = 40\n", CamAttr_DistMax, CamAttr_DistMin, 25000.0f, 0.0f, "DistMax",
         "DistMin"},
        {"clip", "ClipNear = 14.5\nClipFar = 15\n", CamAttr_ClipFar, CamAttr_ClipNear, 100000.0f, 0.1f, "ClipFar",
         "ClipNear"},
        {"default distance at the minimum", "DistMin = 20\nDefaultDistance = 20\n", CamAttr_DefaultDistance,
         CamAttr_DistMin, 30.0f, 0.0f, "DefaultDistance", "DistMin"},
        {"keyboard pan", "PanScaleKeyboardMinZ = 30\n", CamAttr_PanScaleKeyboardDefZ, CamAttr_PanScaleKeyboardMinZ,
         20.0f, 10.0f, "PanScaleKeyboardDefZ", "PanScaleKeyboardMinZ"},
        {"screen pan", "PanScaleScreenDefZ = 5\n", CamAttr_PanScaleScreenDefZ, CamAttr_PanScaleScreenMinZ, 20.0f, 10.0f,
         "PanScaleScreenDefZ", "PanScaleScreenMinZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile(c.file);
        db::CaptureSink log;
        // The constructor itself loads the file and logs, so the sink has to exist before it.
        const CameraGamePan pan(path.c_str());
        EXPECT_FLOAT_EQ(pan.GetAttributes().Get(c.upper), c.upperValue);
        EXPECT_FLOAT_EQ(pan.GetAttributes().Get(c.lower), c.lowerValue);
        EXPECT_EQ(log.Count("Camera attribute file '" + path + "': '" + c.upperName +
                            "' must be greater or equal to attribute '" + c.lowerName + "'"),
                  1u);
    }
}

TEST_F(CameraAttributesTest, SwitchesAndProjectionOfTheGameCamera)
{
    // Switches are numbers in the file, with 0 for off. The declination switch is not named here
    // and stays on by default.
    const std::string path = WriteFile("FieldOfView = 60\nClipNear = 2\nOrbitEnabled = 0\nTerrainClip = 0\n");
    const CameraGamePan pan(path.c_str());
    EXPECT_FALSE(pan.IsOrbitEnabled());
    EXPECT_FALSE(pan.IsTerrainClipEnabled());
    EXPECT_TRUE(pan.IsDeclinationEnabled());
    EXPECT_FLOAT_EQ(pan.GetCamera().fov, 60.0f * Math::kRadiansPerDegree);
    EXPECT_FLOAT_EQ(pan.GetCamera().near, 2.0f);
}

} // namespace
