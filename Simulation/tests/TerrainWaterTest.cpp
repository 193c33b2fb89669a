// The render terrain's water and sky: the water set file (defaults,
// rejections, names that would leave the data roots), alpha by depth, the
// frame animation, the water patches drawn on the recording device, and
// the sky's set-up, radius, motion and draw.
#include "Simulation/Terrain.h"

#include "DecalTestData.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "TerrainDeviceFixture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/BoundVolume.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/TerrainEditor.h"
#include "Simulation/TerrainMesh.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace terrain_water_test {

// Relative to the test's data folder. Set and file names are appended directly, so the trailing
// slash has to stay.
constexpr const char* kSetFolder = "Art/Scenarios/Textures/Water/";

// A water set file with the given body, and 2 x 2 textures for every
// name it may use.
void WriteSet(const TempFolder& folder, const std::string& set, const std::string& body)
{
    folder.Write(std::string(kSetFolder) + set + "/water_set.lua", body);
    // All four frames are written whether or not the body names them, so a frame that comes back
    // empty was refused for its name and not because its file was absent.
    for (const char* name : {"w0.tga", "w1.tga", "w2.tga", "w3.tga"})
        folder.WriteBytes(std::string(kSetFolder) + set + "/" + name, decaltest::TgaBytes(2, 2, 255));
    // The faces are 4 x 4 where the frames are 2 x 2, so a size check can tell which textures were
    // read.
    for (int i = 0; i < 6; ++i)
        folder.WriteBytes(std::string(kSetFolder) + set + "/sky" + std::to_string(i) + ".tga",
                          decaltest::TgaBytes(4, 4, 255));
}

// Goes at the end of a set's body. A set needs exactly six faces, and lists of five and of seven
// are both refused further down, so tests about other keys add this line to keep the set valid.
const char* const kSixFaces =
    "reflect = { \"sky0.tga\", \"sky1.tga\", \"sky2.tga\", \"sky3.tga\", \"sky4.tga\", \"sky5.tga\" }\n";

class TerrainWater : public terraintest::TerrainDeviceTest {
protected:
    // Built anew for each test along with the fixture, so a set written by one test is not found
    // by the next.
    decaltest::DataFolder m_data{"terrainwater"};
};

TEST_F(TerrainWater, WaterSetFileIsReadWithItsDefaults)
{
    // Gives every key a value that differs from its default, so a key that was not read would show
    // up as the default.
    WriteSet(m_data, "Lake",
             "speed = 0.5\ncolour = { 10, 20, 30, 40 }\nrepeats = 0.5\n"
             "files = { \"w0.tga\", \"w1.tga\" }\n" +
                 std::string(kSixFaces));
    // Leaves out speed and repeats and gives three colour numbers instead of four, which are the
    // cases the defaults cover.
    WriteSet(m_data, "Plain", "colour = { 10, 20, 30 }\nfiles = { \"w0.tga\" }\n" + std::string(kSixFaces));
    Terrain terrain;
    ASSERT_TRUE(terrain.SetWaterSet("Lake"));
    EXPECT_EQ(terrain.GetWaterSetName(), "Lake");
    EXPECT_FLOAT_EQ(terrain.GetWaterFramePeriod(), 0.5f);
    // The file lists red, green, blue, alpha, and the packed value puts alpha first: 40, 10, 20,
    // 30 become 0x28, 0x0A, 0x14, 0x1E.
    EXPECT_EQ(terrain.GetWaterColour(), 0x280A141Eu);
    EXPECT_FLOAT_EQ(terrain.GetWaterRepeats(), 0.5f);
    ASSERT_EQ(terrain.GetWaterTextureCount(), 2u);
    // The number in the name is the frame's index, counted from 0.
    EXPECT_STREQ(terrain.GetWaterTexture(1)->GetName(), "TERRAIN WATER TEXTURE 1");
    // The six 4 x 4 faces one below the other.
    ASSERT_NE(terrain.GetReflectionCube(), nullptr);
    EXPECT_EQ(terrain.GetReflectionCube()->GetWidth(), 4);
    // Six faces of 4 rows each: 6 x 4 = 24.
    EXPECT_EQ(terrain.GetReflectionCube()->GetHeight(), 24);

    // Three colour numbers give opaque white; speed and repeats default.
    ASSERT_TRUE(terrain.SetWaterSet("plain"));
    EXPECT_EQ(terrain.GetWaterColour(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(terrain.GetWaterFramePeriod(), 0.0625f);
    EXPECT_FLOAT_EQ(terrain.GetWaterRepeats(), 0.025f);
    // The same name in another case changes nothing.
    terrain.SetWaterColour(0x12345678u);
    // The colour set by hand works as a marker: reading the file again would put 0xFFFFFFFF back.
    // A true result therefore means that the set is in force, not that it was loaded by this call.
    EXPECT_TRUE(terrain.SetWaterSet("PLAIN"));
    EXPECT_EQ(terrain.GetWaterColour(), 0x12345678u);
}

// Each number is cut to a whole number and then to its low byte. 256.9 becomes 256, or 0x100, and
// gives 0x00; -1 gives 0xFF; 511, or 0x1FF, gives 0xFF; and 1 gives 0x01. With alpha in front that
// is 0x0100FFFF. Numbers too large for an integer are held at the range's ends first, since
// converting them directly is undefined in C++.
TEST_F(TerrainWater, ColourNumbersKeepTheirLowByteWhateverTheirSize)
{
    struct Case {
        const char* colour;
        uint32_t argb;
    };
    const Case cases[] = {
        {"{ 256.9, -1, 511, 1 }", 0x0100FFFFu},
        // Past the 64-bit range: held at its ends, whose low bytes are 0xFF
        // and 0x00.
        {"{ 1e30, -1e30, 3e38, -3e38 }", 0x00FF00FFu},
    };
    Terrain terrain;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].colour);
        // Each case needs a set name of its own. Asking for the name already in force changes
        // nothing, so a shared name would leave the first case's colour in place for the second.
        const std::string set = "Colour" + std::to_string(i);
        WriteSet(m_data, set, std::string("colour = ") + cases[i].colour + "\nfiles = { \"w0.tga\" }\n" + kSixFaces);
        ASSERT_TRUE(terrain.SetWaterSet(set.c_str()));
        EXPECT_EQ(terrain.GetWaterColour(), cases[i].argb);
    }
}

// Setting a water set is all or nothing: a refused set returns false and leaves name, period and
// frames as they were. The names cover a wrong face count, a missing frame list, a folder that
// does not exist, and three forms of path that are not plain set names.
TEST_F(TerrainWater, ABrokenOrHostileSetLeavesThePreviousOne)
{
    // The speed differs from the default 0.0625, so a refusal that reset the terrain to defaults
    // would be noticed as well as one that took over the new set.
    WriteSet(m_data, "Good", "speed = 0.25\nfiles = { \"w0.tga\" }\n" + std::string(kSixFaces));
    WriteSet(m_data, "Five",
             "files = { \"w0.tga\" }\nreflect = { \"sky0.tga\", \"sky1.tga\", \"sky2.tga\", \"sky3.tga\", "
             "\"sky4.tga\" }\n");
    WriteSet(m_data, "Seven",
             "files = { \"w0.tga\" }\nreflect = { \"sky0.tga\", \"sky1.tga\", \"sky2.tga\", \"sky3.tga\", "
             "\"sky4.tga\", \"sky5.tga\", \"sky0.tga\" }\n");
    WriteSet(m_data, "NoFiles", std::string(kSixFaces));
    // A set one folder up, which only a climbing name would reach.
    m_data.Write("Art/Scenarios/Textures/Outside/water_set.lua", "files = { \"x.tga\" }\n" + std::string(kSixFaces));
    Terrain terrain;
    ASSERT_TRUE(terrain.SetWaterSet("Good"));
    for (const char* name : {"Five", "Seven", "NoFiles", "Missing", "../Outside", "DATA:Art/Outside", "/etc"}) {
        SCOPED_TRACE(name);
        // The previous set is checked again after every name, so the case that damaged it is the
        // one the trace reports.
        EXPECT_FALSE(terrain.SetWaterSet(name));
        EXPECT_EQ(terrain.GetWaterSetName(), "Good");
        EXPECT_FLOAT_EQ(terrain.GetWaterFramePeriod(), 0.25f);
        EXPECT_EQ(terrain.GetWaterTextureCount(), 1u);
    }
}

TEST_F(TerrainWater, TextureNamesThatLeaveTheSetsFolderAreNotLoaded)
{
    // The frame file one folder up exists, but a set's files stay in its
    // own folder: the frame is left empty, the rest of the set applies.
    WriteSet(m_data, "Sly", "files = { \"w0.tga\", \"../Good/w0.tga\", \"DATA:w1.tga\" }\n" + std::string(kSixFaces));
    WriteSet(m_data, "Good", "files = { \"w0.tga\" }\n" + std::string(kSixFaces));
    // Puts a real file at the top of the data folder for the third name to point at, so that its
    // empty frame comes from the refusal and not from a missing file.
    m_data.WriteBytes("w1.tga", decaltest::TgaBytes(2, 2, 255));
    Terrain terrain;
    ASSERT_TRUE(terrain.SetWaterSet("Sly"));
    // Refused names still count as frames, which keeps the indices of the others in step with the
    // list in the file. Whoever asks for a frame's texture must therefore expect null.
    ASSERT_EQ(terrain.GetWaterTextureCount(), 3u);
    EXPECT_NE(terrain.GetWaterTexture(0), nullptr);
    EXPECT_EQ(terrain.GetWaterTexture(1), nullptr);
    EXPECT_EQ(terrain.GetWaterTexture(2), nullptr);
}

// The alpha is depth / surface height x 510 + base, with the depth held at 0 or more, the result
// held at 255 and the fraction dropped. For surface 4.1 and ground 3 that is 1.1 / 4.1 x 510 =
// 136.8, plus 32 = 168.8, so 168. With base 0 the water is opaque from half the surface height
// down. A surface height of 0 cannot be divided by and is decided by whether the ground lies below
// it.
TEST(TerrainWaterAlpha, DeeperWaterIsMoreOpaque)
{
    struct Case {
        const char* why;
        float surface;
        float ground;
        // The alpha at depth 0, which is also the least the water can have.
        float base;
        uint8_t alpha;
    };
    const Case cases[] = {
        {"4.1 deep: saturated", 4.1f, 0.0f, 32.0f, 255},
        {"1.1 deep: 1.1 / 4.1 x 510 + 32", 4.1f, 3.0f, 32.0f, 168},
        {"at the shore: the base", 4.1f, 4.1f, 32.0f, 32},
        {"ground above the water: the base", 4.1f, 9.0f, 32.0f, 32},
        {"another base", 4.1f, 3.0f, 0.0f, 136},
        {"surface at 0 over deeper ground: deep, no division", 0.0f, -1.0f, 32.0f, 255},
        {"surface at 0 on the ground: the base", 0.0f, 0.0f, 32.0f, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Terrain::WaterAlpha(c.surface, c.ground, c.base), c.alpha);
    }
}

TEST_F(TerrainWater, FramesAdvanceByTheElapsedTime)
{
    WriteSet(m_data, "Waves",
             "speed = 0.0625\nfiles = { \"w0.tga\", \"w1.tga\", \"w2.tga\", \"w3.tga\" }\n" + std::string(kSixFaces));
    Terrain terrain;
    ASSERT_TRUE(terrain.SetWaterSet("Waves"));
    vx::Shader& shader = *terrain.GetWaterShader();
    // The animated texture sits two levels down, in the first child of the root's first child. The
    // frame animation swaps the texture on this node, so the test watches the node as well as the
    // frame number.
    vx::ShaderNode* textured = shader.GetChild(shader.GetRoot(), 0);
    vx::ShaderNode* textureNode = shader.GetChild(textured, 0);
    // Frame 0 is on the shader as soon as the set is applied, before any update.
    EXPECT_EQ(shader.GetTexture(textureNode), terrain.GetWaterTexture(0)->GetDeviceTexture());

    // 0.2 s at 0.0625 s a frame: three frames, 0.0125 s left over.
    terrain.UpdateWater(0.2f);
    EXPECT_EQ(terrain.GetWaterFrame(), 3u);
    // Compared with a tolerance because 0.2 has no exact float form, although the period 0.0625
    // does.
    EXPECT_NEAR(terrain.GetWaterAccumulator(), 0.0125f, 1e-6f);
    EXPECT_EQ(shader.GetTexture(textureNode), terrain.GetWaterTexture(3)->GetDeviceTexture());
    // Less than a frame: nothing moves; then wrap around the four.
    terrain.UpdateWater(0.03f);
    // 0.0125 s left over plus 0.03 s is 0.0425 s, still short of 0.0625 s. The time is kept for
    // the next update.
    EXPECT_EQ(terrain.GetWaterFrame(), 3u);
    terrain.UpdateWater(0.05f);
    // 0.0425 s plus 0.05 s is 0.0925 s, enough for one frame, and the frame after 3 of four is 0.
    EXPECT_EQ(terrain.GetWaterFrame(), 0u);
    // Water off: the clock stops.
    terrain.SetWaterEnabled(false);
    terrain.UpdateWater(1.0f);
    EXPECT_EQ(terrain.GetWaterFrame(), 0u);
    // A period of 0 steps one frame an update instead of dividing by it.
    terrain.SetWaterEnabled(true);
    terrain.SetWaterFramePeriod(0.0f);
    terrain.UpdateWater(0.01f);
    EXPECT_EQ(terrain.GetWaterFrame(), 1u);
}

TEST_F(TerrainWater, PatchesCarryAlphaByDepthAndDrawWhenVisible)
{
    WriteSet(m_data, "Waves", "files = { \"w0.tga\" }\n" + std::string(kSixFaces));
    Terrain terrain;
    ASSERT_TRUE(terrain.SetWaterSet("Waves"));
    terrain.SetPatchSize(2);
    terrain.SetCellSize(1.0f);
    terrain.SetGridSize(5, 5); // 2 x 2 patches, x and z from -2 to 2
    terrain.CreateGrid();
    terrain.SetWaterAlphaBase(32.0f);
    // Ground 0 everywhere, vertex (1, 1) at 3: 1.1 under the surface 4.1.
    terrain.SetHeightAt(1, 1, 3.0f);
    const CameraDesc camera;
    Frustum everything;
    // All planes face up from a million units below, so the whole grid lies inside the frustum and
    // no patch is culled, wherever the camera stands.
    for (auto& plane : everything.planes) plane = {{0.0f, 1.0f, 0.0f}, 1.0e6f};
    terrain.UpdateVisibility(camera, everything);
    vx::PrimSet* water = terrain.GetWaterPrimSet(0, 0);
    ASSERT_NE(water, nullptr);
    // The patch refers to the terrain's own shader, so a frame change made there reaches the patch
    // without touching its geometry.
    EXPECT_EQ(water->GetShader(), terrain.GetWaterShader());
    // 2 x 2 cells of two triangles with three indices each: 4 x 6 = 24.
    EXPECT_EQ(water->GetIndexCount(), 24);
    vx::VertexSet* vertices = water->GetVertexSet();
    // A patch of 2 cells has 3 vertices along each side, edges included: 3 x 3 = 9.
    ASSERT_EQ(vertices->GetCount(), 9);
    std::vector<uint32_t> colours(9);
    // Attribute 3 holds one packed 32-bit colour a vertex; attribute 0, read below, holds three
    // floats. The buffers are sized for that: 9 colours and 27 floats.
    ASSERT_TRUE(vx::VertexSet::GetAttributeData(vertices, 3, colours.data(), 0, 9));
    EXPECT_EQ(colours[0], 0xFFFFFFFFu); // 4.1 deep
    // Vertices run row by row, three to a row, so (1, 1) is 1 x 3 + 1 = 4. 168 is 0xA8, placed
    // over the white of a set that gives no colour.
    EXPECT_EQ(colours[4], 0xA8FFFFFFu); // vertex (1, 1): 168
    std::vector<float> positions(27);
    ASSERT_TRUE(vx::VertexSet::GetAttributeData(vertices, 0, positions.data(), 0, 9));
    EXPECT_FLOAT_EQ(positions[0], -2.0f);
    // The water lies flat at the surface height, although the ground at this corner is at 0.
    EXPECT_FLOAT_EQ(positions[1], 4.1f);
    EXPECT_FLOAT_EQ(positions[2], -2.0f);

    // The recorded draws pile up until cleared, so each count starts from an empty list.
    rendertest::Draws().clear();
    terrain.DrawWater();
    // One draw for each of the 2 x 2 patches.
    EXPECT_EQ(rendertest::Draws().size(), 4u);
    terrain.SetWaterEnabled(false);
    rendertest::Draws().clear();
    terrain.DrawWater();
    EXPECT_TRUE(rendertest::Draws().empty());
}

// A render model whose one slice is the mesh.
std::unique_ptr<RenderModel> SkyModel(Inv::Resource& meshHolder)
{
    auto model = std::make_unique<RenderModel>();
    model->SetName("art/ebps/environment/skies/test");
    auto group = std::make_unique<MeshGroup>();
    group->ResizeSlices(1);
    // The slice is given the address of the caller's resource, so the holder must outlive the
    // model. The tests declare the mesh holder before the sky for this reason, since locals are
    // destroyed in reverse order.
    group->SetSliceMesh(0, &meshHolder);
    model->SetMeshGroup(std::move(group));
    return model;
}

// A volume given by its half extents. The sphere reaches the box's corners: for (50, 20, 80) its
// radius is about 96.4, clearly different from the 80 the sky's scale is worked out from.
BoundVolume Box(float hx, float hy, float hz)
{
    BoundVolume volume;
    volume.boxExtents[0] = hx;
    volume.boxExtents[1] = hy;
    volume.boxExtents[2] = hz;
    volume.sphereRadius = std::sqrt(hx * hx + hy * hy + hz * hz);
    // Marks the volume as present; the extents alone do not say so.
    volume.flags = BoundVolume::kHasVolume;
    return volume;
}

TEST_F(TerrainWater, SkyScaleAndRadiusFollowTheModelsBox)
{
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetBounds(Box(50.0f, 20.0f, 80.0f));
    Inv::Resource meshHolder(std::move(mesh));
    Inv::Resource sky(SkyModel(meshHolder));
    Inv::Resource bare(std::make_unique<RenderModel>());
    {
        // The inner scope ends the terrain before the last check, which looks at what its
        // destruction does to the reference count.
        Terrain terrain;
        EXPECT_FLOAT_EQ(terrain.GetSkyRadius(), 96.0f);
        // Radius 200 over half extents (50, 20, 80): the larger of x and z.
        terrain.SetSky(&sky, 0, 200.0f);
        ASSERT_NE(terrain.GetSkyInstance(), nullptr);
        EXPECT_FLOAT_EQ(terrain.GetSkyRadius(), 200.0f);
        // 200 / 80 = 2.5. Dividing by the x extent would give 4, and by the sphere's radius about
        // 2.07.
        EXPECT_FLOAT_EQ(terrain.GetSkyScale(), 2.5f);
        EXPECT_FLOAT_EQ(terrain.GetSkyMatrix()[0], 2.5f);
        EXPECT_FLOAT_EQ(terrain.GetSkyMatrix()[10], 2.5f);
        // A scale gives the radius.
        terrain.SetSky(&sky, 1, 3.0f);
        EXPECT_FLOAT_EQ(terrain.GetSkyScale(), 3.0f);
        // 3 x 80 = 240: in mode 1 the number is the scale and the radius follows from it, the
        // reverse of mode 0.
        EXPECT_FLOAT_EQ(terrain.GetSkyRadius(), 240.0f);
        // A model without a mesh keeps the defaults either way.
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode);
            // Without a box there is nothing to measure, so the 200 is ignored both as a radius
            // and as a scale, and the values left by the previous sky are replaced too.
            terrain.SetSky(&bare, mode, 200.0f);
            EXPECT_FLOAT_EQ(terrain.GetSkyRadius(), 96.0f);
            EXPECT_FLOAT_EQ(terrain.GetSkyScale(), 1.0f);
            EXPECT_FLOAT_EQ(terrain.GetSkyMatrix()[0], 1.0f);
        }
        // The same resource again is held throughout.
        terrain.SetSky(&sky, 0, 100.0f);
        terrain.SetSky(&sky, 0, 100.0f);
        EXPECT_EQ(terrain.GetSkyModel(), &sky);
        // One reference after several changes of sky: each replaced sky is let go, and setting the
        // one already held neither drops it nor counts it twice.
        EXPECT_EQ(sky.GetRefCount(), 1u);
    }
    EXPECT_EQ(sky.GetRefCount(), 0u);
}

// A "default" action is started if there is one. The only motion is the fallback, but just for a
// model with no actions at all: with a lone "spin" action nothing starts, and two motions leave no
// clear choice.
TEST_F(TerrainWater, SkyMotionStartsFromTheDefaultActionOrTheOnlyMotion)
{
    struct Case {
        const char* name;
        const char* action; // null: no actions
        int motions;
        // Entries expected on the motion controller's stack: 1 if something was started, 0 if not.
        size_t stack;
    };
    const Case cases[] = {
        {"a \"default\" action", "default", 1, 1},
        {"actions, none \"default\"", "spin", 1, 0},
        {"no actions, one motion", nullptr, 1, 1},
        {"no actions, two motions", nullptr, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_unique<RenderModel>();
        model->SetName("sky with motion");
        // The motions get the keys "a" and "b". Two different keys are needed, because GetOrCreate
        // with a repeated key would leave a single motion.
        for (int m = 0; m < c.motions; ++m) model->GetMotionTree().GetOrCreate(KeyFromName(m ? "b" : "a"));
        if (c.action) {
            ActionSlot& action = model->GetActionList().AddNew();
            action.SetName(KeyFromName(c.action));
        }
        Inv::Resource sky(std::move(model));
        Terrain terrain;
        terrain.SetSky(&sky, 0, 100.0f);
        ASSERT_NE(terrain.GetSkyInstance(), nullptr);
        EXPECT_EQ(terrain.GetSkyInstance()->GetMotionController()->GetStackSize(), c.stack);
    }
}

// Both ways of drawing the sky change device state that the rest of the frame depends on. The test
// sets recognisable values, draws, and expects each of them back.
TEST_F(TerrainWater, SkyDrawsAroundTheEyeAndPutsEveryStateBack)
{
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetBounds(Box(10.0f, 10.0f, 10.0f));
    Inv::Resource meshHolder(std::move(mesh));
    Inv::Resource sky(SkyModel(meshHolder));
    Terrain terrain;
    terrain.SetSky(&sky, 0, 50.0f);
    CameraDesc camera;
    camera.eye = {3.0f, 4.0f, 5.0f};

    vxSetLightMask(0x5);
    const float ambient[4] = {0.2f, 0.3f, 0.4f, 1.0f};
    vxSetAmbientColour(ambient);
    vxEnableFog(true);
    vxSetDepthWrite(true);
    float before[16];
    // Read once before both draws, so a matrix left changed by the first would fail the second as
    // well.
    vxGetMatrix(1, before);
    for (bool stencil : {false, true}) {
        SCOPED_TRACE(stencil ? "stencil" : "plain");
        if (stencil)
            terrain.DrawSkyStencil(camera, 0.1f);
        else
            terrain.DrawSky(camera);
        // Elements 12 to 14 hold the translation. The sky is centred on the eye in all three axes,
        // so the camera never gets nearer to its edge.
        EXPECT_FLOAT_EQ(terrain.GetSkyMatrix()[12], 3.0f);
        EXPECT_FLOAT_EQ(terrain.GetSkyMatrix()[13], 4.0f);
        EXPECT_FLOAT_EQ(terrain.GetSkyMatrix()[14], 5.0f);
        EXPECT_EQ(vxGetLightMask(), 0x5u);
        EXPECT_FLOAT_EQ(vxGetAmbientColour()[1], 0.3f);
        EXPECT_TRUE(vxIsFogEnabled());
        EXPECT_TRUE(vxGetDepthWrite());
        float after[16];
        vxGetMatrix(1, after);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], before[i]) << i;
    }
}

TEST_F(TerrainWater, SkyIsDrawnAtTheFarEndOfTheDepthRangeBehindTheGround)
{
    // Nearer than the ground a raised camera sees, the sky must still
    // never cover it: both forms draw it at the far end of the depth range
    // and put the range back.
    Inv::Resource shader(ShaderImp::CreateNew());
    // Unlike the empty meshes of the other sky tests, this one makes the device record draws, and
    // the depth range in force is read from those records.
    std::unique_ptr<Inv::Resource> meshHolder = rendertest::MakeDrawnMesh(&shader);
    meshHolder->GetDataAs<ra::Mesh>()->SetBounds(Box(10.0f, 10.0f, 10.0f));
    Inv::Resource sky(SkyModel(*meshHolder));
    Terrain terrain;
    terrain.SetSky(&sky, 0, 50.0f);
    CameraDesc camera;
    // A range other than the usual 0 to 1, so putting back a fixed default instead of the caller's
    // range would fail.
    vxSetDepthRange(0.0f, 0.5f);
    for (bool stencil : {false, true}) {
        SCOPED_TRACE(stencil ? "stencil" : "plain");
        rendertest::Draws().clear();
        if (stencil)
            terrain.DrawSkyStencil(camera, 0.1f);
        else
            terrain.DrawSky(camera);
        // Without this the loop below would pass when nothing was drawn.
        ASSERT_FALSE(rendertest::Draws().empty());
        for (const rendertest::DrawRecord& draw : rendertest::Draws()) {
            // Both ends at 1 put every pixel of the sky at depth 1, whatever its distance, so
            // ground at any smaller depth wins.
            EXPECT_FLOAT_EQ(draw.depthRange[0], 1.0f);
            EXPECT_FLOAT_EQ(draw.depthRange[1], 1.0f);
        }
        float range[2] = {};
        vxGetDepthRange(&range[0], &range[1]);
        EXPECT_FLOAT_EQ(range[0], 0.0f);
        EXPECT_FLOAT_EQ(range[1], 0.5f);
    }
}

TEST_F(TerrainWater, ASkyNameFromTheScenarioNeverNamesAPathOfItsOwn)
{
    // The scenario's sky name is a model under the skies' folder; one that
    // climbs out of it, carries an alias or starts at a root is refused
    // before anything is looked up.
    struct Case {
        const char* name;
        bool looked;
    };
    const Case cases[] = {{"zubr_sky", true}, {"../Outside/sky", false}, {"DATA:Art/sky", false}, {"/etc/sky", false}};
    // The warehouse must be running while the editor looks up models. The terrain and editor live
    // in the inner block so that both are gone before it shuts down.
    Inv::Warehouse::Setup();
    {
        Terrain terrain;
        TerrainEditorImp editor(terrain);
        editor.SetGridSize(9, 9);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // One capture for each case, so a line logged for an earlier name cannot count for
            // this one.
            db::CaptureSink capture;
            editor.SetSky(c.name, 100.0f, true);
            editor.BuildTerrain();
            const std::vector<std::string> lines = capture.Texts();
            // A lookup is recognised by the skies' folder turning up in the log. The refusal
            // message does not contain that folder, so it is not mistaken for one.
            const bool looked = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("art/ebps/environment/skies/") != std::string::npos;
            });
            EXPECT_EQ(looked, c.looked);
            if (!c.looked) {
                EXPECT_TRUE(capture.Contains(std::string("TERRAIN -- Sky name '") + c.name +
                                             "' does not name a model under the data roots: no sky."));
                EXPECT_EQ(terrain.GetSkyModel(), nullptr);
            }
        }
    }
    Inv::Warehouse::Shutdown();
}

} // namespace terrain_water_test
