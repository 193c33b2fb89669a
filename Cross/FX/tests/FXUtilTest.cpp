/*
 * Checks the helpers that effects share: the ground plane for collisions, random draws, resource
 * paths, and the loading of textures, shaders and models. The plain tests need no device; the one
 * for random draws makes the global manager and destroys it again. The texture and model tests run
 * in a fixture that brings up a device, a resource warehouse and a "data" folder in that order,
 * and the files they load are written into that folder first. Handles are locals of each test, so
 * they are gone before the fixture tears these down.
 */
#include "Cross/FX/FXUtil.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelFile.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each case is one segment against the plane y = 0. Touching it with the end point counts as a
// hit, but a segment that lies in the plane does not, since it never crosses from one height to
// another. The normal is (0, 1, 0) from both sides.
TEST(FXCollisionTest, TheDefaultSurfaceIsTheGroundPlane)
{
    const FXCollisionSurf& ground = FXDefaultCollisionSurface();
    struct Case {
        const char* name;
        Math::Vector3f start, end;
        bool hits;
        Math::Vector3f hit;
    } cases[] = {
        {"down through it", {0, 5, 0}, {0, -5, 0}, true, {0, 0, 0}},
        {"up through it", {2, -1, 3}, {2, 3, 3}, true, {2, 0, 3}},
        {"stops above it", {0, 5, 0}, {0, 1, 0}, false, {}},
        {"horizontal", {0, 0, 0}, {5, 0, 0}, false, {}},
        {"ends on it", {0, 2, 0}, {0, 0, 0}, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The nines match no expected result, so a hit that fails to write its point or normal
        // shows up.
        Math::Vector3f hit{9, 9, 9}, normal{9, 9, 9};
        ASSERT_EQ(ground.IntersectSegment(c.start, c.end, hit, normal), c.hits);
        if (!c.hits) continue;
        EXPECT_EQ(hit, c.hit);
        EXPECT_EQ(normal, (Math::Vector3f{0, 1, 0}));
    }
    EXPECT_TRUE(ground.IsInFront({0, 0, 0}));
    EXPECT_FALSE(ground.IsInFront({0, -0.5f, 0}));

    FXCollisionSurfPlanar wall;
    // The four numbers are the factors of the plane equation, so the last is the negated distance:
    // 1 * 2 - 2 = 0 for a point with x = 2.
    wall.SetPlane(1, 0, 0, -2); // x = 2
    Math::Vector3f hit, normal;
    ASSERT_TRUE(wall.IntersectSegment({0, 0, 0}, {4, 0, 0}, hit, normal));
    EXPECT_EQ(hit, (Math::Vector3f{2, 0, 0}));
}

TEST(FXRandomTest, DrawsFromTheManagersGenerator)
{
    EXPECT_EQ(FXRandomUnit(), 0.0f); // no manager
    ASSERT_TRUE(FXManager::Create(false, false));
    // The manager's first draw must equal that of a fresh generator built with 4, so the test also
    // notices when creating a manager starts to use up draws.
    Random expected(4);
    const float a = FXRandomUnit();
    EXPECT_EQ(a, static_cast<float>(expected.GetUnitInclusive()));
    EXPECT_GE(a, 0.0f);
    EXPECT_LE(a, 1.0f);
    // The manager is global: left alive, it would still be there for the tests that run after this
    // one.
    FXManager::Destroy();
}

TEST(FXResourcePathTest, NamesWithoutAnAliasComeFromTheEffectFolder)
{
    std::string path;
    ASSERT_TRUE(FXResourcePath(path, "spark.tga"));
    EXPECT_EQ(path, "DATA:ART/FX/spark.tga");
    ASSERT_TRUE(FXResourcePath(path, "Data:Art/Other/spark.tga"));
    EXPECT_EQ(path, "Data:Art/Other/spark.tga");
    EXPECT_FALSE(FXResourcePath(path, std::string(300, 'x').c_str()));
    EXPECT_FALSE(FXResourcePath(path, nullptr));
}

} // namespace

namespace {

// A 2 x 2 uncompressed 24-bit TGA of one colour.
std::vector<uint8_t> SmallTga()
{
    return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0, 10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
}

// Effect textures on the recording device, from a data folder of the
// test's own, into a warehouse of the test's own.
class FXTextureTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        Inv::Warehouse::Setup();
        ASSERT_TRUE(FilePath::AddAlias("data", "fxtex", 100, FilePathHD::Create(m_folder.Path().string().c_str(), 3)));
        m_folder.WriteBytes("ART/FX/glow.tga", SmallTga());
    }
    void TearDown() override
    {
        FilePath::RemoveAllAliases();
        // Shut down while the device still exists, because the textures in the warehouse were made
        // on that device.
        Inv::Warehouse::Shutdown();
        rendertest::RenderDeviceTest::TearDown();
    }
    static std::string NameOf(const FXResource& handle)
    {
        // Empty for a handle without a texture, so a failed load ends in a failed comparison and
        // not in a null access.
        return handle.GetTexture() ? handle.GetTexture()->GetName() : "";
    }

    TempFolder m_folder{"fxtex"};
};

TEST_F(FXTextureTest, TexturesLoadOnceAndMissingOnesFallBack)
{
    db::CaptureSink log;
    FXResource glow;
    FXLoadTexture("glow.tga", glow);
    ASSERT_TRUE(glow);
    EXPECT_EQ(NameOf(glow), "DATA:ART/FX/glow"); // the path without its extension
    FXResource again;
    FXLoadTexture("glow", again);
    EXPECT_EQ(again.Get(), glow.Get());
    EXPECT_TRUE(LinesStarting(log, "FX -- Texture").empty());

    // No fallback texture: told at start-up, and a missing texture then
    // draws in magenta instead of stopping the game.
    EXPECT_FALSE(FXCheckFallbackTexture());
    FXResource missing;
    FXLoadTexture("nothere.tga", missing);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(log.Contains("FX -- Texture 'DATA:ART/FX/nothere.tga' is missing, using default!"));
    EXPECT_TRUE(log.Contains("FX -- Missing bad fx texture 'Data:Art/FX/BadTextureFx'"));

    // With the fallback there, it stands in under the requested name.
    m_folder.WriteBytes("Art/FX/BadTextureFx.tga", SmallTga());
    EXPECT_TRUE(FXCheckFallbackTexture());
    FXResource other;
    FXLoadTexture("other.dds", other);
    ASSERT_TRUE(other);
    EXPECT_EQ(NameOf(other), "DATA:ART/FX/other");
    EXPECT_NE(other.Get(), missing.Get());
}

// The last case, 9, is none of the named modes and must get the same factors as FXBlend_None.
TEST_F(FXTextureTest, TheEffectShaderFollowsItsBlending)
{
    struct Case {
        int blending;
        int32_t source, destination;
    } cases[] = {
        {FXBlend_None, 1, 0}, {FXBlend_Alpha, 6, 7}, {FXBlend_Additive, 1, 1}, {FXBlend_Multiply, 4, 0}, {9, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blending);
        FXResource texture;
        vx::Shader* shader = nullptr;
        // False is not a failure here: the shader and the texture are both set afterwards.
        EXPECT_FALSE(FXMakeTextureShader("glow.tga", c.blending, true, texture, shader));
        ASSERT_NE(shader, nullptr);
        ASSERT_TRUE(texture);
        int32_t source = -1, destination = -1;
        shader->GetBlendFactors(&source, &destination);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(destination, c.destination);
        // The texture modulated by the vertex colour.
        vx::ShaderNode* root = shader->GetRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(shader->GetOperation(root), vx::OP_MULT);
        EXPECT_EQ(shader->GetTexture(shader->GetChild(root, 0)), texture.GetTexture()->GetDeviceTexture());
        EXPECT_EQ(shader->GetAddressMode(shader->GetChild(root, 0)), vx::ADDRESS_CLAMP);
        // The shader comes with a reference that the caller gives back, one for each round of the
        // loop.
        shader->Release();
    }
}

// Effect models come in the current form even while the program loads the
// legacy one, and the program's switch is left as it was.
TEST_F(FXTextureTest, ModelsLoadInTheCurrentFormWhateverTheSwitch)
{
    RenderModel flare;
    flare.SetName("data:art/fx/flare");
    flare.SetMeshGroup(std::make_unique<MeshGroup>());
    ASSERT_TRUE(SaveRenderModel("DATA:ART/FX/flare.ghm", flare, false));
    // Switched on only after the file is saved, so that just the loading runs under it.
    SetModelBlueprintLoading(true);
    FXResource handle;
    EXPECT_TRUE(FXLoadModel("flare", handle));
    ASSERT_NE(handle.Get(), nullptr);
    EXPECT_STREQ(handle.Get()->GetData()->GetName(), "data:art/fx/flare");
    EXPECT_TRUE(GetModelBlueprintLoading());
    // The switch is global and would otherwise stay on for later tests.
    SetModelBlueprintLoading(false);
}

} // namespace
