/*
 * Checks how a mesh draws its materials, how a projected texture and a fog fade are grafted onto a
 * shader's node tree, and how a group places its slices by pose and bone. Small helpers build
 * meshes, shaders and prim sets with just enough content to draw, and the tests read back what the
 * device recorded in Draws(). Projection works through a shared apply hook and a cache that holds
 * references to shaders, so InitProjectedFog comes before a projected draw and
 * ShutdownProjectedFog before the shaders are destroyed. Reference counts and node pool counts
 * show that ownership is given back.
 */
#include "Cross/RenderAnim/Mesh.h"

#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/NodeBox.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Util/Dictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using rendertest::Draws;

vx::VertexSet* MeshTestVertexSet()
{
    vx::VertexSet* set = vxCreateVertexSet();
    const uint32_t format = 1u | 4u | 8u; // position, normal, first texture coordinates
    EXPECT_TRUE(set->Create(&format, 3, 0));
    return set;
}

// A null vertices pointer is accepted: the prim set then has no vertex set of its own, and the one
// stored in the mesh is what reaches the device.
vx::PrimSet* MeshTestPrimSet(vx::VertexSet* vertices)
{
    vx::PrimSet* primSet = vxCreatePrimSet();
    EXPECT_TRUE(primSet->Create(vertices, nullptr, 0));
    primSet->SetIndexCount(3);
    return primSet;
}

// The resource belongs to the returned pointer and not to a warehouse, so it has to outlive the
// meshes and groups that refer to it. The name is what FindMaterial later matches by key.
std::unique_ptr<Inv::Resource> MeshTestShader(const char* name)
{
    auto shader = ShaderImp::CreateNew();
    shader->SetName(name);
    return std::make_unique<Inv::Resource>(std::move(shader));
}

// Dereferences without a check, so the holder must really contain a ShaderImp.
ShaderImp& ShaderOf(const Inv::Resource& holder)
{
    return *holder.GetDataAs<ShaderImp>();
}

// Array references fix the 4 x 3 shape at compile time, and the trace names the failing cell,
// which the two values alone would not reveal.
void ExpectMatrix43(const float (&actual)[4][3], const float (&expected)[4][3])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            EXPECT_NEAR(actual[r][c], expected[r][c], 1e-6f);
        }
}

class MeshTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test draws outside a scene.
        ASSERT_TRUE(vxBeginScene());
    }
    void TearDown() override
    {
        // The cache can still hold shader references, so it is emptied while the device exists.
        // This also runs after tests that never started the fog projection or have already shut it
        // down.
        ra::ShutdownProjectedFog();
        // The fog switch outlives a single test, so it is put back for the next one.
        vxEnableFog(false);
        rendertest::RenderDeviceTest::TearDown();
    }

    // A mesh whose materials use the shaders, each with a prim set over the
    // main vertex set.
    std::unique_ptr<ra::Mesh> MakeMesh(const std::vector<Inv::Resource*>& shaders)
    {
        auto mesh = std::make_unique<ra::Mesh>();
        mesh->ResizeMaterials(static_cast<int32_t>(shaders.size()));
        for (size_t i = 0; i < shaders.size(); ++i) {
            mesh->SetMaterialShader(static_cast<int32_t>(i), shaders[i]);
            // Index 1 stands for the main vertex set and 0 for the second one; the prim set and
            // the vertex set below must use the same index to be drawn together.
            mesh->SetMaterialPrimSet(static_cast<int32_t>(i), 1, MeshTestPrimSet(nullptr));
        }
        mesh->SetVertexSet(1, MeshTestVertexSet());
        return mesh;
    }
};

TEST_F(MeshTest, PlainDrawUsesTheMainSetAndSkipsInvisibleAndMissingMaterials)
{
    auto visible = MeshTestShader("visible");
    auto invisible = MeshTestShader("invisible");
    ShaderOf(*invisible).SetBlend(6, 7);
    // The top byte of the colour is zero, which together with the blend above leaves nothing to
    // see, so Draw is expected to pass this material over.
    ShaderOf(*invisible).SetChannelColour(0, 0x00FFFFFF);
    auto other = MeshTestShader("other");
    auto mesh = MakeMesh({visible.get(), invisible.get(), other.get()});
    // The third material has a prim set only over the absent second set.
    mesh->SetMaterialPrimSet(2, 1, nullptr);
    mesh->SetMaterialPrimSet(2, 0, MeshTestPrimSet(nullptr));
    // Remembered so that a later comparison can prove no overlay was put on top of the shader's
    // own tree.
    vx::ShaderNode* root = ShaderOf(*visible).GetDeviceShader()->GetRoot();

    mesh->Draw(0, nullptr, nullptr, 0.0f, 0.0f);
    // An assertion rather than an expectation, because the lines below index the first draw.
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].primSet, mesh->GetMaterialPrimSet(0, 1));
    EXPECT_EQ(Draws()[0].vertexSet, mesh->GetVertexSet(1));
    EXPECT_EQ(Draws()[0].shader, ShaderOf(*visible).GetDeviceShader());
    EXPECT_EQ(ShaderOf(*visible).GetDeviceShader()->GetRoot(), root);
    EXPECT_EQ(ra::GetProjectedFogCacheSize(), 0);
    // The invisible shader was never applied: its blending is still (6, 7).
    int32_t src = 0, dst = 0;
    ShaderOf(*invisible).GetBlend(&src, &dst);
    EXPECT_EQ(src, 6);

    // A projected texture without a view transform changes nothing either.
    ra::InitProjectedFog();
    std::unique_ptr<Texture> map = CreateSolidTexture(0xFF00FF00);
    mesh->Draw(1, nullptr, map.get(), 64.0f, 64.0f);
    EXPECT_EQ(ShaderOf(*visible).GetDeviceShader()->GetRoot(), root);
    EXPECT_EQ(ShaderImp::GetApplyHook(), nullptr);

    // The lookup goes by the shader's name and still finds material 2, although that material was
    // not drawn.
    EXPECT_EQ(mesh->FindMaterial(KeyFromName("other").value), 2);
    EXPECT_EQ(mesh->FindMaterial(KeyFromName("nothing").value), -1);
    mesh.reset();
    // Destroying the mesh drops its reference; the resource itself lives on in the test's own
    // pointer.
    EXPECT_EQ(visible->GetRefCount(), 0u);
}

TEST_F(MeshTest, ProjectionAndFadeMatricesHaveTheirExactValues)
{
    Math::Matrix43f view;
    view.SetTranslation({8.0f, 0.0f, 0.0f});
    // World x and z onto 0..1 over a 4 x 4 map centred on the origin; y and
    // the view's translation drop out.
    const float projection[4][3] = {{0.25f, 0, 0}, {0, 0, 0}, {0, 0.25f, 1}, {-1.5f, 0.5f, 0}};
    // The input is a view-space point, so the view's shift of 8 has to be undone: u = 0.25 * x -
    // 1.5. World x = -2 is view x = 6 and gives 0, world x = 2 is view x = 10 and gives 1. For v,
    // world z = -2 gives 0 and z = 2 gives 1.
    const Math::Matrix44f p = ra::MakeProjectionTextureMatrix(view, 4.0f, 4.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.m[r][c], projection[r][c], 1e-6f) << r << "," << c;

    struct Case {
        const char* name;
        float start, end;
        float scale, offset;
    };
    // In the first three rows the fade coordinate is 0.25 at the start of the fog and 0.75 at its
    // end, the texel centres of a texture two texels wide. For 55..65 the scale is 0.5 / 10 = 0.05
    // and the offset 0.25 - 55 * 0.05 = -2.5. The last row expects a finite, very steep step
    // instead of a negative scale.
    const Case cases[] = {
        {"near fog is pushed out to 55..65", 20.0f, 30.0f, 0.05f, -2.5f},
        {"short fog is widened to 10", 60.0f, 62.0f, 0.05f, -2.75f},
        {"long fog", 100.0f, 300.0f, 0.0025f, 0.0f},
        {"end before start", 100.0f, 50.0f, 1e8f, -1e8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Math::Matrix44f f = ra::MakeFogFadeTextureMatrix(c.start, c.end);
        EXPECT_EQ(f.m[0][0], 0.0f);
        EXPECT_EQ(f.m[1][0], 0.0f);
        EXPECT_NEAR(f.m[2][0], c.scale, 1e-6f);
        EXPECT_NEAR(f.m[3][0], c.offset, 1e-5f);
        EXPECT_EQ(f.m[1][1], 1.0f); // the rest is the identity
        EXPECT_EQ(f.m[3][3], 1.0f);
    }
}

TEST_F(MeshTest, ProjectedDrawGraftsTheOverlayOnceAndFollowsTheFog)
{
    // Both counts are taken before the first shader exists, so that its own nodes and the grafted
    // ones are covered by the comparison at the end.
    const size_t freeBefore = vx::NodeBox::FreeCount();
    const size_t blocksBefore = vx::NodeBox::BlockCount();
    ra::InitProjectedFog();
    auto holder = MeshTestShader("lit");
    std::unique_ptr<Texture> map = CreateSolidTexture(0xFF00FF00);
    {
        // The inner scope ends the mesh's life before the reference counts are checked.
        auto mesh = MakeMesh({holder.get()});
        vx::Shader* device = ShaderOf(*holder).GetDeviceShader();
        vx::ShaderNode* ownRoot = device->GetRoot();
        Math::Matrix43f view;
        view.SetTranslation({8.0f, 0.0f, 0.0f});

        mesh->Draw(1, &view, map.get(), 4.0f, 4.0f);
        // The hook is in place just for the duration of the draw, so shaders applied elsewhere do
        // not pick up the projection.
        EXPECT_EQ(ShaderImp::GetApplyHook(), nullptr);
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(Draws()[0].shader, device);
        vx::ShaderNode* root = device->GetRoot();
        ASSERT_NE(root, ownRoot);
        EXPECT_EQ(root->operation, vx::OP_MULT);
        // The shader's own tree survives intact as the left operand; the overlay hangs on the
        // right as a combine node with the projection on its left and the fade on its right.
        EXPECT_EQ(root->left, ownRoot);
        vx::ShaderNode* combine = root->right;
        ASSERT_NE(combine, nullptr);
        vx::ShaderNode* projection = combine->left;
        vx::ShaderNode* fade = combine->right;
        // Fog off: the projected texture alone.
        EXPECT_EQ(combine->operation, vx::OP_SELECTA);
        EXPECT_EQ(projection->texture, map->GetDeviceTexture());
        EXPECT_EQ(projection->texCoordSource, vx::TEXCOORD_VERTEX);
        EXPECT_EQ(projection->addressMode, vx::ADDRESS_CLAMP);
        EXPECT_EQ(fade->texture, nullptr);
        const float wantProjection[4][3] = {{0.25f, 0, 0}, {0, 0, 0}, {0, 0.25f, 1}, {-1.5f, 0.5f, 0}};
        ExpectMatrix43(projection->texMatrix, wantProjection);
        EXPECT_EQ(ra::GetProjectedFogCacheSize(), 1);

        // Fog on, map size 0: the old projection stays, the fade joins in,
        // and the overlay is not grafted twice.
        vx::FogDesc fog;
        fog.start = 20.0f;
        fog.end = 30.0f;
        vxSetFog(&fog);
        vxEnableFog(true);
        // The view moves so that a recomputed matrix would show: for a 4 x 4 map the origin gives
        // 0.5 in the first cell of the last row, where the kept matrix has -1.5.
        view.SetTranslation({0.0f, 0.0f, 0.0f});
        mesh->Draw(1, &view, map.get(), 0.0f, 0.0f);
        // An unchanged root together with a cache size of 1 shows that the shader was found in the
        // cache and its overlay nodes were reused.
        EXPECT_EQ(device->GetRoot(), root);
        EXPECT_EQ(ra::GetProjectedFogCacheSize(), 1);
        EXPECT_EQ(combine->operation, vx::OP_MULT);
        EXPECT_EQ(projection->texture, map->GetDeviceTexture());
        ExpectMatrix43(projection->texMatrix, wantProjection);
        ASSERT_NE(fade->texture, nullptr);
        EXPECT_EQ(fade->texture->GetWidth(), 2);
        EXPECT_EQ(fade->texture->GetHeight(), 1);
        // Fog from 20 to 30 is treated as 55 to 65, which gives the 0.05 and -2.5 of the matrix
        // test above; the remaining cells are the identity.
        const float wantFade[4][3] = {{0, 0, 0}, {0, 1, 0}, {0.05f, 0, 1}, {-2.5f, 0, 0}};
        ExpectMatrix43(fade->texMatrix, wantFade);

        // A plain draw leaves the combine as the last projected draw set it.
        mesh->Draw(1, nullptr, nullptr, 0.0f, 0.0f);
        EXPECT_EQ(combine->operation, vx::OP_MULT);
        EXPECT_EQ(Draws().size(), 3u);
    }
    EXPECT_EQ(holder->GetRefCount(), 1u); // the cache's
    // The cache has to let go before the holder is destroyed, since it still counts as a user of
    // the shader.
    ra::ShutdownProjectedFog();
    EXPECT_EQ(holder->GetRefCount(), 0u);
    // The grafted nodes go with the shader.
    holder.reset();
    // Free counts can be compared only while the pool has the same number of blocks; a new block
    // would add free nodes of its own.
    ASSERT_EQ(vx::NodeBox::BlockCount(), blocksBefore);
    EXPECT_EQ(vx::NodeBox::FreeCount(), freeBefore);
}

TEST_F(MeshTest, AnotherApplyHookKeepsTheProjectionOut)
{
    ra::InitProjectedFog();
    auto holder = MeshTestShader("hooked");
    auto mesh = MakeMesh({holder.get()});
    std::unique_ptr<Texture> map = CreateSolidTexture(0xFF00FF00);
    // The hook returns null, yet the mesh is still drawn once, as the last check shows.
    ShaderImp::SetApplyHook([](ShaderImp&) -> vx::Shader* { return nullptr; });
    Math::Matrix43f view;
    mesh->Draw(1, &view, map.get(), 4.0f, 4.0f);
    EXPECT_EQ(ra::GetProjectedFogCacheSize(), 0);
    EXPECT_NE(ShaderImp::GetApplyHook(), nullptr);
    // The hook is static and TearDown does not clear it, so it is removed here to keep it from
    // reaching later tests.
    ShaderImp::SetApplyHook(nullptr);
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(MeshTest, GroupCollectsDistinctShadersAndTotals)
{
    auto a = MeshTestShader("a");
    auto b = MeshTestShader("b");
    auto first = std::make_unique<Inv::Resource>(MakeMesh({a.get(), b.get()}));
    auto second = std::make_unique<Inv::Resource>(MakeMesh({b.get()}));
    first->GetDataAs<ra::Mesh>()->SetGeometryValue(1, 5);
    second->GetDataAs<ra::Mesh>()->SetGeometryValue(1, 7);
    // Links on just one of the two meshes are enough for HasBoneLinks to be true for the group.
    second->GetDataAs<ra::Mesh>()->ResizeBoneLinks(2);
    {
        MeshGroup group;
        EXPECT_EQ(group.FindMaterial(KeyFromName("a").value), -1);
        EXPECT_EQ(group.FindSlice(KeyFromName("hull").value), -1);
        group.ResizeSlices(2);
        group.SetSliceName(0, KeyFromName("hull").value);
        group.SetSliceValue(0, 12);
        group.SetSliceValue(1, Dictionary::Key::INVALID.value);
        EXPECT_EQ(group.SetSliceMesh(0, first.get()), 0);
        // The results match the number of distinct shaders held before each call: 0 at first, then
        // 2 for a and b. The second mesh adds none, because b is already there.
        EXPECT_EQ(group.SetSliceMesh(1, second.get()), 2);
        // The sum of the meshes' geometry values, 5 + 7; the slice value 12 set above plays no
        // part.
        EXPECT_EQ(group.GetPolygonTotal(1), 12);
        ASSERT_EQ(group.GetMaterialCount(), 2);
        EXPECT_EQ(group.FindMaterial(KeyFromName("b").value), 1);
        EXPECT_FALSE(group.GetMaterialFlag(0));
        EXPECT_TRUE(group.GetMaterialFlag(1)); // also used by the unnamed slice
        EXPECT_TRUE(group.HasBoneLinks());
        EXPECT_EQ(group.FindSlice(KeyFromName("hull").value), 0);
        EXPECT_EQ(first->GetRefCount(), 1u);
        EXPECT_EQ(b->GetRefCount(), 3u); // two meshes and the group
    }
    EXPECT_EQ(first->GetRefCount(), 0u);
    // The two meshes still hold b; the reference that went away was the group's.
    EXPECT_EQ(b->GetRefCount(), 2u);
}

TEST_F(MeshTest, GroupRenderPlacesSlicesByPoseAndBones)
{
    auto shader = MeshTestShader("s");
    std::vector<std::unique_ptr<Inv::Resource>> meshes;
    // The meshes share a shader, so a recorded draw is traced back to its slice through the prim
    // set.
    for (int i = 0; i < 4; ++i) meshes.push_back(std::make_unique<Inv::Resource>(MakeMesh({shader.get()})));
    BoneList bones(1); // bound at x = -1: its inverse bind transform moves by +1
    bones.SetPosition(0, {-1.0f, 0.0f, 0.0f});
    bones.ComputeBindTransforms();
    // Declared after the shader, meshes and bones, so it is destroyed first, while the things it
    // points to still exist.
    MeshGroup group;
    group.SetSkeleton(&bones);
    group.ResizeSlices(4);
    for (int i = 0; i < 4; ++i) group.SetSliceMesh(i, meshes[static_cast<size_t>(i)].get());
    group.SetSliceBone(1, 0);    // linked
    group.ResizeSkinPairs(3, 1); // skinned: palette slot 1 from bone 0
    group.SetSkinPair(3, 0, 1, 0);
    AnimPose pose(1, 4, 1);
    pose.SetSliceVisibility(2, 0.0f); // hidden
    Math::Matrix43f posed;
    posed.SetTranslation({0.0f, 2.0f, 0.0f});
    pose.SetBoneTransform(0, posed);
    EXPECT_TRUE(pose.IsBoneSet(0));
    Math::Matrix44f modelView = Math::Matrix44f::MakeTranslation({0.0f, 0.0f, 10.0f});
    vxLoadMatrix(1, &modelView.m[0][0]);

    group.Render(pose, 1, nullptr, nullptr, 0.0f, 0.0f, false);
    ASSERT_EQ(Draws().size(), 3u);
    auto meshOf = [&](int i) { return meshes[static_cast<size_t>(i)]->GetDataAs<ra::Mesh>(); };
    struct Want {
        int slice;
        float translation[3];
    };
    // Slice 1 follows its bone: the inverse bind adds 1 to x, the pose adds 2 to y and the model
    // view adds 10 to z, giving (1, 2, 10). Slice 0 has no bone, and slice 3 is drawn with the
    // plain model view because its bone movement sits in the palette. Slice 2 is hidden and leaves
    // no draw.
    const Want wants[] = {{0, {0, 0, 10}}, {1, {1, 2, 10}}, {3, {0, 0, 10}}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(wants[i].slice);
        EXPECT_EQ(Draws()[i].primSet, meshOf(wants[i].slice)->GetMaterialPrimSet(0, 1));
        // Elements 12 to 14 are the first three of the fourth row, where these matrices keep their
        // translation.
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(Draws()[i].modelView[12 + c], wants[i].translation[c]);
    }
    // The skinned slice's palette slot: bone, then pose, then the model view.
    float palette[16];
    // Palette slot 1 is read back as matrix 3, while matrix 1 is the model view.
    vxGetMatrix(3, palette);
    EXPECT_FLOAT_EQ(palette[12], 1.0f);
    EXPECT_FLOAT_EQ(palette[13], 2.0f);
    EXPECT_FLOAT_EQ(palette[14], 10.0f);
    float after[16];
    vxGetMatrix(1, after);
    EXPECT_FLOAT_EQ(after[14], 10.0f); // every push was popped

    // The record grows across calls, so it is emptied before checking that the same render with a
    // true last argument draws nothing.
    Draws().clear();
    group.Render(pose, 1, nullptr, nullptr, 0.0f, 0.0f, true);
    EXPECT_TRUE(Draws().empty());
}

TEST(MeshTypeInfo, LowerCasesNamesAndLoadsNothing)
{
    char name[Inv::kMaxResourceName];
    // Only the case changes: backslashes and the extension stay. The buffer is the caller's and
    // has the full kMaxResourceName size.
    MeshTypeInfo::Instance().TranslateName(name, "Art\\Units\\HULL.Mesh");
    EXPECT_STREQ(name, "art\\units\\hull.mesh");
    EXPECT_STREQ(MeshTypeInfo::Instance().GetTypeName(), "Mesh");
    EXPECT_EQ(MeshTypeInfo::Instance().LoadByName("art/units/hull"), nullptr);
    EXPECT_EQ(MeshTypeInfo::Instance().CreateSubstitute("art/units/hull"), nullptr);
}

} // namespace
