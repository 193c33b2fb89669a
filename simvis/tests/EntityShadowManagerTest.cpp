// Entity shadows: which kind an animator gets, the tiles and render targets
// of shadow maps on the null device, the receiver's clipping and the ground
// mapping's degenerate lights and boxes, and blobs following their entity.
#include "simvis/EntityShadowManager.h"

#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Sim/World.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/tests/DecalTestData.h"
#include "math/CameraDesc.h"
#include "simvis/SimVisHandler.h"
#include "simvis/tests/FrozenModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The null device takes the render-target calls.
class ShadowDeviceTest : public FrozenModelTest {
protected:
    // The null device is open before a test body makes its first entity, since a map shadow needs
    // a render target as soon as its animator exists. Blobs and maps are switched on later,
    // through Make.
    void SetUp() override
    {
        FrozenModelTest::SetUp();
        OpenNullDevice();
    }
    // Taken down in order of dependence: entities first, so their animators give up their shadows
    // while the manager still stands, then the manager with its shader and targets, then the
    // model's material, and the device after what was made on it. The base calls
    // ReleaseModelMaterial again, which returns at once because the material is already gone.
    void TearDown() override
    {
        m_entities.clear();
        EntityShadowManager::Destroy();
        ReleaseModelMaterial();
        CloseDevice();
        FrozenModelTest::TearDown();
    }
    // Replaces whatever manager exists, so a test can call it once per row. A reference from an
    // earlier call dangles afterwards. EXPECT_TRUE is used because a gtest ASSERT can only return
    // from a void function.
    EntityShadowManager& Make(bool blobs, bool maps)
    {
        EntityShadowManager::Destroy();
        EXPECT_TRUE(EntityShadowManager::Create(blobs, maps));
        return *EntityShadowManager::Instance();
    }
};

TEST_F(ShadowDeviceTest, TheBlueprintsKindAndTheTwoSwitchesDecideTheShadow)
{
    struct Row {
        const char* name;
        bool blobs, maps;
        float type;
        int32_t kind; // 0: none
    };
    // The fallback works in one direction: type 3 without maps turns into a blob if blobs are on,
    // but type 1 without blobs gets nothing. A type outside the known kinds gives no shadow even
    // with both switches on.
    const Row rows[] = {
        {"no shadow type", true, true, 0.0f, 0},
        {"blob", true, false, 1.0f, ShadowRecord::Kind_Blob},
        {"directional blob", true, false, 2.0f, ShadowRecord::Kind_DirectionalBlob},
        {"map without maps becomes a blob", true, false, 3.0f, ShadowRecord::Kind_Blob},
        {"map", false, true, 3.0f, ShadowRecord::Kind_Map},
        {"blob without blobs", false, true, 1.0f, 0},
        {"map without either", false, false, 3.0f, 0},
        {"unknown kind", true, true, 7.0f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EntityShadowManager& shadows = Make(row.blobs, row.maps);
        // The attributes go into the shared blueprint just before the animator is built, so the
        // shadow's kind is settled inside MakeEntity. There is no update between this call and the
        // check below.
        Entity& entity = MakeEntity(0.0f, 0.0f, {{"shadow_type", row.type}, {"shadow_scale", 2.0f}});
        const ShadowRecord* shadow = AnimatorOf(entity).GetShadow();
        EXPECT_EQ(shadow ? shadow->kind : 0, row.kind);
        EXPECT_EQ(shadows.GetShadows().size(), row.kind ? 1u : 0u);
        if (shadow && shadow->kind != ShadowRecord::Kind_Map) {
            EXPECT_EQ(shadow->scale, 2.0f);
            EXPECT_EQ(shadow->texture, row.kind == 1 ? "Shadows/shadow_blob.tga" : "Shadows/shadow_dir_blob.tga");
        }
        // The animator takes its shadow with it.
        m_entities.clear();
        EXPECT_TRUE(shadows.GetShadows().empty());
        // The map row opened a target for its single tile, which must close with it. The other
        // rows never needed one.
        EXPECT_EQ(shadows.GetTargetCount(), 0u);
    }
}

// The caster graph (texture and flat colour under a modulate) and a map's
// receiver graph (atlas times mask) are made of the device's node kinds: a
// device that draws reads a node of another kind as something else (a
// light node over the receiver lit a pale square under every unit).
TEST_F(ShadowDeviceTest, TheCasterAndReceiverGraphsAreMadeOfTheDevicesNodeKinds)
{
    EntityShadowManager& shadows = Make(false, true);
    vx::Shader* caster = shadows.GetCasterShader();
    ASSERT_NE(caster, nullptr);
    vx::ShaderNode* root = caster->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, vx::NODE_OPERATION);
    // Both children are checked before their kinds are read, as an ASSERT ends the test here
    // instead of letting a null pointer be followed below.
    ASSERT_NE(caster->GetChild(root, 0), nullptr);
    ASSERT_NE(caster->GetChild(root, 1), nullptr);
    EXPECT_EQ(caster->GetChild(root, 0)->kind, vx::NODE_TEXTURE);
    EXPECT_EQ(caster->GetChild(root, 1)->kind, vx::NODE_COLOUR);

    const ShadowRecord& shadow = *AnimatorOf(MakeEntity(0.0f, 0.0f, {{"shadow_type", 3.0f}})).GetShadow();
    ASSERT_NE(shadow.shader, nullptr);
    vx::ShaderNode* receiver = shadow.shader->GetRoot();
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->kind, vx::NODE_OPERATION);
    EXPECT_EQ(receiver->operation, vx::OP_MULT);
    // The order of the children counts as well as their kinds: the record's own atlas and mask
    // pointers must be the very nodes in the graph, so that what is set on them reaches what is
    // drawn.
    EXPECT_EQ(shadow.shader->GetChild(receiver, 0), shadow.atlasNode);
    EXPECT_EQ(shadow.shader->GetChild(receiver, 1), shadow.maskNode);
    EXPECT_EQ(shadow.atlasNode->kind, vx::NODE_TEXTURE);
    EXPECT_EQ(shadow.maskNode->kind, vx::NODE_TEXTURE);
}

TEST_F(ShadowDeviceTest, SeventeenMapsOpenASecondTargetWhichGoesWithItsLastShadow)
{
    EntityShadowManager& shadows = Make(false, true);
    // These pointers stay good while m_entities grows, because the vector holds unique_ptrs and
    // only those move. They go stale once an entity is erased, so the list isn't used after the
    // first removal.
    std::vector<Entity*> casters;
    for (int i = 0; i < 17; ++i) casters.push_back(&MakeEntity(static_cast<float>(i), 0.0f, {{"shadow_type", 3.0f}}));
    ASSERT_EQ(shadows.GetShadows().size(), 17u);
    EXPECT_EQ(shadows.GetTargetCount(), 2u);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        const ShadowRecord& shadow = *AnimatorOf(*casters[static_cast<size_t>(i)]).GetShadow();
        // Sixteen tiles fit one target and are handed out in order: shadow 15 gets target 0, tile
        // 15, and shadow 16 gets target 1, tile 0.
        EXPECT_EQ(shadow.targetId, i / 16);
        EXPECT_EQ(shadows.GetTileIndex(shadow), i % 16);
    }
    const Texture* first = shadows.GetTargetTexture(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "Shadow Map Texture 0");
    EXPECT_EQ(first->GetDeviceTexture()->GetWidth(), 256);
    EXPECT_TRUE(first->GetDeviceTexture()->IsRenderable());
    // The 17th shadow's target goes with it; a freed tile is used again.
    m_entities.pop_back();
    EXPECT_EQ(shadows.GetTargetCount(), 1u);
    // Index 3 is the entity on target 0, tile 3. Removing it leaves 15 shadows and exactly one
    // free tile, so the next map has to land there and must not open a second target.
    m_entities.erase(m_entities.begin() + 3);
    const ShadowRecord& again = *AnimatorOf(MakeEntity(0.0f, 0.0f, {{"shadow_type", 3.0f}})).GetShadow();
    EXPECT_EQ(again.targetId, 0);
    EXPECT_EQ(shadows.GetTileIndex(again), 3);
    EXPECT_EQ(shadows.GetTargetCount(), 1u);
}

// Casters that go take their shadows out of the list in constant time: the
// last shadow takes the place of the one that goes, whichever place that
// is, and the rest keep their order; a map's tile is freed with it.
TEST_F(ShadowDeviceTest, AShadowThatGoesLeavesItsPlaceToTheLast)
{
    EntityShadowManager& shadows = Make(true, true);
    std::vector<ShadowRecord*> expected;
    for (int i = 0; i < 8; ++i) {
        // Numbers 0, 3 and 6 become maps and the other five blobs, so both kinds are mixed in one
        // list and removal has to cope with either.
        MakeEntity(static_cast<float>(i), 0.0f, {{"shadow_type", i % 3 == 0 ? 3.0f : 1.0f}});
        expected.push_back(AnimatorOf(*m_entities.back()).GetShadow());
    }
    ASSERT_EQ(shadows.GetShadows(), expected);
    // Does to the expected list what the manager should do to its own: the last entry overwrites
    // the one that goes, then the end is dropped. If the one that goes is the last, it overwrites
    // itself and the pop alone removes it.
    const auto goes = [&](ShadowRecord* shadow) {
        const auto at = std::find(expected.begin(), expected.end(), shadow);
        ASSERT_NE(at, expected.end());
        *at = expected.back();
        expected.pop_back();
    };
    // By the shadows' places at the time: the first, a middle one, the
    // last, then the rest from the front.
    for (size_t place : {size_t{0}, size_t{3}, size_t{5}, size_t{0}, size_t{0}, size_t{2}, size_t{1}, size_t{0}}) {
        SCOPED_TRACE(place);
        // Starting from 0 to 7, taking place 0 gives 7 1 2 3 4 5 6, then place 3 gives 7 1 2 6 4
        // 5, and place 5 is then the last and simply drops off. Each place must be smaller than
        // the list's size at that moment, which shrinks from 8 to 1.
        ShadowRecord* shadow = shadows.GetShadows()[place];
        // The entity is looked up by its shadow, not by the place, because m_entities closes its
        // gaps in order while the shadow list moves its last entry, so the two soon disagree.
        const auto owner = std::find_if(m_entities.begin(), m_entities.end(),
                                        [&](const auto& e) { return AnimatorOf(*e).GetShadow() == shadow; });
        ASSERT_NE(owner, m_entities.end());
        goes(shadow);
        m_entities.erase(owner);
        EXPECT_EQ(shadows.GetShadows(), expected);
    }
    EXPECT_EQ(shadows.GetTargetCount(), 0u) << "the maps' tiles went with them";
}

// A shadow destroyed by another hand than its animator's, or with the
// manager that held it, is forgotten by its animator, which then takes
// nothing of a later manager with it when it goes.
TEST_F(ShadowDeviceTest, AnAnimatorForgetsAShadowThatWentBeforeIt)
{
    EntityShadowManager& first = Make(true, false);
    Entity& early = MakeEntity(0.0f, 0.0f, {{"shadow_type", 1.0f}});
    Entity& direct = MakeEntity(1.0f, 0.0f, {{"shadow_type", 1.0f}});
    Entity& kept = MakeEntity(2.0f, 0.0f, {{"shadow_type", 1.0f}});
    // Destroys the middle shadow through the manager while its entity lives on. The animator must
    // then hold null and not a pointer to a freed record, which it would destroy a second time on
    // its own way out.
    first.DestroyShadow(AnimatorOf(direct).GetShadow());
    EXPECT_EQ(AnimatorOf(direct).GetShadow(), nullptr);
    // Null is accepted and changes nothing: the count checked next is still the two left by the
    // call before.
    first.DestroyShadow(nullptr);
    ASSERT_EQ(first.GetShadows().size(), 2u);
    EXPECT_EQ(first.GetShadows()[1], AnimatorOf(kept).GetShadow()) << "the last took the place that went";

    EntityShadowManager& second = Make(true, false); // the first goes with its shadows
    EXPECT_EQ(AnimatorOf(early).GetShadow(), nullptr);
    EXPECT_EQ(AnimatorOf(kept).GetShadow(), nullptr);
    MakeEntity(3.0f, 0.0f, {{"shadow_type", 1.0f}});
    MakeEntity(4.0f, 0.0f, {{"shadow_type", 1.0f}});
    // A copy, not a reference, so that it keeps the order and pointers from before the old casters
    // go and can be compared with the live list afterwards.
    const std::vector<ShadowRecord*> later = second.GetShadows();
    ASSERT_EQ(later.size(), 2u);
    // The old casters go; the later manager's shadows stay.
    m_entities.erase(m_entities.begin(), m_entities.begin() + 3);
    EXPECT_EQ(second.GetShadows(), later);
    m_entities.clear();
    EXPECT_TRUE(second.GetShadows().empty());
}

TEST_F(ShadowDeviceTest, NoNewMapsAtStrengthZero)
{
    EntityShadowManager& shadows = Make(true, true);
    Entity& before = MakeEntity(0.0f, 0.0f, {{"shadow_type", 3.0f}});
    // Strength zero acts differently from the maps switch being off. With the switch off and blobs
    // on, type 3 falls back to a blob; at strength zero it gets no shadow, although blobs are on
    // here.
    shadows.SetShadowStrength(0);
    Entity& after = MakeEntity(1.0f, 0.0f, {{"shadow_type", 3.0f}});
    EXPECT_NE(AnimatorOf(before).GetShadow(), nullptr) << "existing ones remain";
    EXPECT_EQ(AnimatorOf(after).GetShadow(), nullptr) << "and no blob in its place";
}

// A flat 9 x 9 terrain (x and z from -4.5 to 4.5) in a world, and the
// frame record the shadow pass gets.
class ShadowTerrainTest : public ShadowDeviceTest {
protected:
    void SetUp() override
    {
        ShadowDeviceTest::SetUp();
        // The terrain's decals need this fallback image, and the blob's own texture is written
        // next to it, so both are in place before an update makes the first blob decal.
        m_folder.WriteBytes("art/decals/baddecal.tga", decaltest::TgaBytes(4, 4, 0xFF));
        m_folder.WriteBytes("shadows/shadow_blob.tga", decaltest::TgaBytes(4, 4, 0x80));
        terrain = MakeFlatTerrain();
        world.SetTerrain(terrain.get());
        context.world = &world;
        context.camera = &camera;
        context.frustum = &frustum;
    }
    // Entities and manager go while the terrain still exists, because blob shadows hold decals
    // that lie on it. The world has only a raw pointer to the terrain, so that is cleared before
    // the terrain is freed. The base then repeats the first two steps on nothing.
    void TearDown() override
    {
        m_entities.clear();
        EntityShadowManager::Destroy();
        world.SetTerrain(nullptr);
        terrain.reset();
        ShadowDeviceTest::TearDown();
    }
    // The entity at (0, height, 0), in view.
    Entity& Raise(Entity& entity, float height)
    {
        // The first nine numbers are the identity rotation and the last three the position. The
        // animator is reset after the entity has moved, so that it starts from the new place and
        // not the old one.
        entity.SetTransform({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, height, 0});
        AnimatorOf(entity).ResetTransform();
        AnimatorOf(entity).SetInView(true);
        return entity;
    }

    decaltest::DataFolder m_folder{"shadowdecals"};
    std::unique_ptr<Terrain> terrain;
    World world;
    CameraDesc camera;
    // A strip two million units wide, so the frustum never culls anything in these tests and
    // visibility hangs on SetInView alone.
    Frustum frustum = XStrip(-1e6f, 1e6f);
    SimVisFrameContext context;
};

TEST_F(ShadowTerrainTest, AHoveringEntityThrowsItsBlobAwayFainterAndLarger)
{
    EntityShadowManager& shadows = Make(true, false);
    terrain->SetSunDirection({0.6f, -0.8f, 0.0f});
    // Read back from the terrain, so the expected positions use the direction as the terrain holds
    // it and not the literal passed in.
    const Math::Vector3f light = terrain->GetSunDirection();
    Entity& entity = Raise(MakeEntity(0.0f, 0.0f, {{"shadow_type", 1.0f}, {"shadow_scale", 2.0f}}), 0.5f);
    const ShadowRecord& shadow = *AnimatorOf(entity).GetShadow();
    // The first update after creation: the entity may still be falling
    // into place, so the blob starts invisible.
    shadows.Update(context, true, true);
    ASSERT_NE(shadow.decal, nullptr);
    EXPECT_EQ(shadow.decal->alpha, 0);
    EXPECT_EQ(AnimatorOf(entity).GetCreationMark(), 0);
    struct Row {
        float height;
        uint8_t alpha;
        float scale;
    };
    // The scales fit 2 * (1 + height / 16), held at double from 16 up: height 0.5 gives 2 *
    // 1.03125 = 2.0625, and 40 gives the same 4 as 16. The alpha is already halved at 0.5, 127 of
    // 255, and is zero by 8.
    const Row rows[] = {{0.0f, 255, 2.0f}, {0.5f, 127, 2.0625f}, {8.0f, 0, 3.0f}, {16.0f, 0, 4.0f}, {40.0f, 0, 4.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.height);
        Raise(entity, row.height);
        shadows.Update(context, true, true);
        EXPECT_EQ(shadow.decal->alpha, row.alpha);
        EXPECT_FLOAT_EQ(shadow.decal->scale, row.scale);
        // The offset is the light's direction times the height, without dividing by the light's
        // slope. With a light x of 0.6, height 0.5 moves the blob to 0.3 and height 8 to 4.8, past
        // the terrain's edge at 4.5. It still counts as visible there, even at alpha 0.
        EXPECT_FLOAT_EQ(shadow.decal->x, light.x * row.height);
        EXPECT_FLOAT_EQ(shadow.decal->z, light.z * row.height);
        EXPECT_TRUE(shadow.decal->visible);
    }
    // Out of view the blob hides; with blobs not drawn it stays hidden.
    AnimatorOf(entity).SetInView(false);
    shadows.Update(context, true, true);
    EXPECT_FALSE(shadow.decal->visible);
    AnimatorOf(entity).SetInView(true);
    // The entity is in view again, so only the last argument can be what keeps the blob hidden.
    shadows.Update(context, true, false);
    EXPECT_FALSE(shadow.decal->visible);
}

TEST_F(ShadowTerrainTest, ALightThatDoesNotShineDownLeavesTheShadowsAsTheyWere)
{
    EntityShadowManager& shadows = Make(true, true);
    Entity& blob = Raise(MakeEntity(0.0f, 0.0f, {{"shadow_type", 1.0f}}), 0.0f);
    Entity& map = Raise(MakeEntity(0.0f, 0.0f, {{"shadow_type", 3.0f}}), 0.0f);
    // One level light and one pointing up. Neither has a downward part, so there is no ground
    // point to throw a shadow to. No valid light comes first, so a decal or a draw count found
    // here could only come from these updates.
    for (const Math::Vector3f sun : {Math::Vector3f{1.0f, 0.0f, 0.0f}, Math::Vector3f{0.0f, 1.0f, 0.0f}}) {
        terrain->SetSunDirection(sun);
        shadows.Update(context, true, true);
        EXPECT_TRUE(shadows.GetVisibleMaps().empty());
        EXPECT_EQ(AnimatorOf(blob).GetShadow()->decal, nullptr) << "not even made";
        EXPECT_EQ(AnimatorOf(map).GetShadow()->drawCount, 0);
    }
}

TEST_F(ShadowTerrainTest, AShadowMapFillsItsReceiverAndDrawsIntoItsTile)
{
    EntityShadowManager& shadows = Make(false, true);
    Entity& entity = Raise(MakeEntity(0.0f, 0.0f, {{"shadow_type", 3.0f}}), 0.0f);
    const ShadowRecord& shadow = *AnimatorOf(entity).GetShadow();
    // The second sun has no horizontal part, which leaves the ground mapping without a direction
    // to turn the tile by. The coordinates must stay finite all the same.
    for (const Math::Vector3f sun : {Math::Vector3f{0.3f, -0.9f, 0.2f}, Math::Vector3f{0.0f, -1.0f, 0.0f}}) {
        SCOPED_TRACE(sun.x);
        terrain->SetSunDirection(sun);
        shadows.Update(context, true, true);
        ASSERT_EQ(shadows.GetVisibleMaps().size(), 1u);
        // A box without extent covers the one cell under it.
        EXPECT_EQ(shadow.drawCount, 6);
        // Six vertices of two coordinates each, the two triangles of the single cell.
        std::array<float, 12> uvs{};
        ASSERT_TRUE(vx::VertexSet::GetAttributeData(shadow.vertexSet, 5, uvs.data(), 0, 6));
        for (float value : uvs) EXPECT_TRUE(std::isfinite(value));
        // Render draws and so runs inside a scene. Update has already run outside one here, while
        // the material test below calls it inside, so it must work both ways.
        ASSERT_TRUE(vxBeginScene());
        shadows.Render(context, true, true);
        vxEndScene();
        EXPECT_EQ(vxGetRenderTarget(), nullptr) << "the screen is the target again";
    }
}

// Each material of a caster sets the caster shader from its opacity
// channel: texture and sampling copied, the strength limited by the
// channel's alpha unless the texture alone gives it, the flat colour for a
// material without opacity.
TEST_F(ShadowTerrainTest, TheCasterShaderTakesEachMaterialsOpacity)
{
    ShaderImp& material = GiveModelAMaterial();
    EntityShadowManager& shadows = Make(false, true);
    shadows.SetShadowStrength(200);
    terrain->SetSunDirection({0.3f, -0.9f, 0.2f});
    Raise(MakeEntity(0.0f, 0.0f, {{"shadow_type", 3.0f}}), 0.0f);
    std::unique_ptr<Texture> made = Texture::Create(1, 8, 8, false, 0, false);
    ASSERT_NE(made, nullptr);
    // The device texture is fetched before the resource takes over the object, since the move
    // leaves `made` empty. The pointer stays good as long as `holder` lives.
    vx::Texture* opacityTexture = made->GetDeviceTexture();
    Inv::Resource holder(std::move(made));
    struct Row {
        const char* name;
        bool texture;
        int32_t mode;
        uint32_t colour;
        uint32_t alpha;
        int32_t operation;
    };
    // The expected alpha is the smaller of the strength, 200, and the colour's top byte: 0xFF
    // leaves 200, 0x80 gives 128, 0x10 gives 16. In mode 1 the colour's alpha is ignored, so 0x10
    // still leaves 200. The second row shows that a faint colour without a texture counts as
    // opacity too.
    const Row rows[] = {
        {"no opacity: flat colour", false, 0, 0xFFFFFFFFu, 200, 1},
        {"half alpha limits the strength", false, 0, 0x80FFFFFFu, 128, 3},
        {"a texture modulates", true, 3, 0xFFFFFFFFu, 200, 3},
        {"texture only: its alpha is the texture's", true, 1, 0x10FFFFFFu, 200, 3},
        {"a texture with a faint colour", true, 3, 0x10FFFFFFu, 16, 3},
    };
    vx::Shader* caster = shadows.GetCasterShader();
    ASSERT_NE(caster, nullptr);
    vx::ShaderNode* root = caster->GetRoot();
    vx::ShaderNode* textureNode = caster->GetChild(root, 0);
    vx::ShaderNode* colourNode = caster->GetChild(root, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        material.SetChannelTexture(4, row.texture ? &holder : nullptr);
        material.SetChannelMode(4, row.mode);
        material.SetChannelColour(4, row.colour);
        material.SetChannelAddressMode(4, 1);
        material.SetChannelFilter(4, 2);
        material.SetChannelTexCoordSource(4, 4);
        // The three textured rows share one texture, so without this a row could pass on what the
        // row before had left in the node.
        caster->SetTexture(textureNode, nullptr);
        ASSERT_TRUE(vxBeginScene());
        shadows.Update(context, true, true);
        shadows.Render(context, true, true);
        vxEndScene();
        uint32_t colour = 0;
        caster->GetConstantColour(&colour, colourNode);
        // The colour is alpha alone over black: 128 becomes 0x80000000. It can be read after the
        // scene because the model has a single material, so nothing has overwritten the caster
        // shader since.
        EXPECT_EQ(colour, row.alpha << 24);
        EXPECT_EQ(caster->GetOperation(root), row.operation);
        EXPECT_EQ(caster->GetTexture(textureNode), row.texture ? opacityTexture : nullptr);
        // The sampling values set above are looked for whenever the modulate is in use, also for
        // the row without a texture. The flat colour doesn't read the texture node, so its
        // sampling isn't checked.
        if (row.operation == 3) {
            EXPECT_EQ(caster->GetAddressMode(textureNode), 1);
            EXPECT_EQ(caster->GetFilter(textureNode), 2);
            EXPECT_EQ(caster->GetTexCoordSource(textureNode), 4);
        }
    }
    // `holder` is local and goes at the end of this test, while the material lives until TearDown,
    // so the channel must let go of it here.
    material.SetChannelTexture(4, nullptr);
}

// A device whose render targets may be at most g_largestTarget a side.
int32_t g_largestTarget = 0;

// Refuses render targets that are too wide and otherwise behaves as the null texture. Ordinary
// textures pass at any size, so a failure in the test can only come from a shadow target.
class SmallTargetTexture final : public vx::NullTexture {
public:
    bool Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable) override
    {
        if (renderable && width > g_largestTarget) return false;
        return vx::NullTexture::Create(format, width, height, mipmaps, dynamic, renderable);
    }
};

class SmallTargetDevice final : public vx::NullDevice {
public:
    vx::Texture* CreateTexture() override { return new SmallTargetTexture(); }
};

// Reports one driver as a begin and end pair of pointers. The description is static because those
// pointers are used after the function has returned.
vx::DriverArray InspectSmallTargets(int32_t* version, int32_t* revision, int32_t*)
{
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "SmallTargets";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    return {&s_desc, &s_desc + 1};
}

vx::Device* CreateSmallTargets(int32_t, const char*)
{
    return new SmallTargetDevice();
}

// Built on the plain model fixture because the shadow fixture would open the ordinary null device
// in SetUp. This test has to register, open and close its own device.
TEST_F(FrozenModelTest, ARefusedRenderTargetIsTriedAtHalfTheSizeDownTo16)
{
    TempFolder drivers{"shadowdrivers"};
    drivers.Write("vxnone.so", "not a library");
    // Any open device and the registered drivers are cleared first, then the scan is pointed at a
    // folder holding one file that is no library. That keeps real drivers out of the list.
    if (vxGetDevice()) vxDestroyDevice();
    vxResetState();
    vxClearBuiltInDrivers();
    vxRegisterBuiltInDriver(&InspectSmallTargets, &CreateSmallTargets);
    int32_t status = 0;
    vxEnumerateDrivers(&status, (drivers.Path().string() + "/").c_str());
    for (const vx::DriverDesc& d : vxGetDriverList())
        if (d.name == "SmallTargets") {
            ASSERT_TRUE(vxOpenDevice(&d));
        }
    // The ASSERT inside the loop runs only if the name turns up, so this one catches the case
    // where the driver was not listed at all.
    ASSERT_NE(vxGetDevice(), nullptr);

    struct Row {
        int32_t largest;
        std::vector<std::string> lines;
        uint32_t size; // 0: no target
    };
    const Row rows[] = {
        {256, {}, 256},
        {64,
         {"SMAP -- Creation of 256x256 render target failed, trying 128x128.",
          "SMAP -- Creation of 128x128 render target failed, trying 64x64."},
         64},
        {8,
         {"SMAP -- Creation of 256x256 render target failed, trying 128x128.",
          "SMAP -- Creation of 128x128 render target failed, trying 64x64.",
          "SMAP -- Creation of 64x64 render target failed, trying 32x32.",
          "SMAP -- Creation of 32x32 render target failed, trying 16x16."},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.largest);
        // Set before any entity is made, since targets are created on demand by the first map
        // shadow and not by the manager's creation.
        g_largestTarget = row.largest;
        ASSERT_TRUE(EntityShadowManager::Create(false, true));
        EntityShadowManager& shadows = *EntityShadowManager::Instance();
        db::CaptureSink log;
        std::vector<Entity*> casters;
        // Seventeen shadows need two targets, so the second one shows whether the reduced size is
        // remembered or the halving starts again at 256.
        for (int i = 0; i < 17; ++i) casters.push_back(&MakeEntity(0.0f, 0.0f, {{"shadow_type", 3.0f}}));
        std::vector<std::string> smap;
        for (const std::string& text : log.Texts())
            if (text.rfind("SMAP", 0) == 0) smap.push_back(text);
        // The halvings are said once: the size reached stays for later
        // targets. Without any size every shadow map asks again.
        std::vector<std::string> expected = row.lines;
        // For a limit of 8 this makes 4 + 17 = 21 lines: the four halvings once, then one failure
        // for each shadow.
        if (row.size == 0) expected.insert(expected.end(), 17, "SMAP -- Failed to create a render target of any size.");
        EXPECT_EQ(smap, expected);
        EXPECT_EQ(shadows.GetTargetCount(), row.size ? 2u : 0u);
        EXPECT_EQ(AnimatorOf(*casters[0]).GetShadow() != nullptr, row.size != 0);
        if (row.size) {
            EXPECT_EQ(shadows.GetTargetSize(), row.size);
            EXPECT_EQ(shadows.GetTargetTexture(1)->GetDeviceTexture()->GetWidth(), static_cast<int32_t>(row.size));
        }
        m_entities.clear();
        EntityShadowManager::Destroy();
    }
    // The base fixture closes only a device it opened for a material, so this one is closed here.
    // Its driver is then withdrawn so that later tests don't find it.
    CloseDevice();
    vxClearBuiltInDrivers();
}

TEST(ShadowReceiverTest, TheReceiverIsClippedAroundItsMiddleToTheVertexSet)
{
    struct Row {
        const char* name;
        int32_t c0, c1, r0, r1;
        ShadowReceiverRange expected;
    };
    // The limit is 32 * 32 = 1024 cells. A side of 32 or less stays whole and the other gets what
    // is left: 20 rows allow 1024 / 20 = 51 columns, starting at (100 - 51) / 2 = 24, so 24 to 74.
    // If both sides are longer, each is cut to 32 around its middle, as 40 becomes 4 to 35.
    const Row rows[] = {
        {"one cell", 5, 5, 7, 7, {5, 5, 7, 7}},
        {"exactly 32 x 32", 0, 31, 0, 31, {0, 31, 0, 31}},
        {"reversed corners", 9, 2, 4, 1, {2, 9, 1, 4}},
        {"40 x 40", 0, 39, 10, 49, {4, 35, 14, 45}},
        {"long and thin: 2000 x 1", 0, 1999, 3, 3, {488, 1511, 3, 3}},
        {"thin and long: 2 x 600", 10, 11, 0, 599, {10, 11, 44, 555}},
        {"100 x 20", 0, 99, 0, 19, {24, 74, 0, 19}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ShadowReceiverRange range = EntityShadowManager::ClipReceiver(row.c0, row.c1, row.r0, row.r1);
        EXPECT_EQ(range.firstColumn, row.expected.firstColumn);
        EXPECT_EQ(range.lastColumn, row.expected.lastColumn);
        EXPECT_EQ(range.firstRow, row.expected.firstRow);
        EXPECT_EQ(range.lastRow, row.expected.lastRow);
        EXPECT_LE(range.GetCellCount(), EntityShadowManager::kMaxReceiverCells);
    }
}

TEST(ShadowReceiverTest, TheGroundMappingIsFiniteForEveryLightAndBox)
{
    struct Row {
        const char* name;
        Math::Vector3f light;
        float minX, maxX, minZ, maxZ;
    };
    // A light straight down has a horizontal part of length zero, and a flat box has an extent of
    // zero; dividing by either would give infinity or NaN. The rows try these cases singly and the
    // last one together.
    const Row rows[] = {
        {"slanted", {0.5f, -0.7f, 0.5f}, 0.0f, 2.0f, 0.0f, 3.0f},
        {"straight down", {0.0f, -1.0f, 0.0f}, 0.0f, 2.0f, 0.0f, 3.0f},
        {"no x extent", {0.3f, -0.9f, 0.1f}, 1.0f, 1.0f, 0.0f, 3.0f},
        {"no z extent", {0.3f, -0.9f, 0.1f}, 0.0f, 2.0f, 4.0f, 4.0f},
        {"a point straight down", {0.0f, -1.0f, 0.0f}, 1.0f, 1.0f, 4.0f, 4.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        float m[4];
        EntityShadowManager::GroundMapping(row.light, row.minX, row.maxX, row.minZ, row.maxZ, 256.0f, 256.0f, m);
        for (float value : m) EXPECT_TRUE(std::isfinite(value));
    }
}

TEST(ShadowReceiverTest, TilesAreAFourByFourGridAndTheMappingUndoesTheLightsFrame)
{
    // Tiles count along the rows: the column is tile % 4, the row tile / 4, and the centre lies at
    // (index + 0.5) / 4. Tile 5 is column 1, row 1, so 1.5 / 4 = 0.375 both ways.
    const int32_t tiles[] = {0, 3, 5, 15};
    const float centres[][2] = {{0.125f, 0.125f}, {0.875f, 0.125f}, {0.375f, 0.375f}, {0.875f, 0.875f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(tiles[i]);
        float centre[2];
        EntityShadowManager::TileCentre(tiles[i], centre);
        EXPECT_FLOAT_EQ(centre[0], centres[i][0]);
        EXPECT_FLOAT_EQ(centre[1], centres[i][1]);
    }
    // With (Lx, Lz) = (0, 1): u = (1, 0), v = (0, -1); a point one unit
    // along x maps to 1 / (dz * 4 * (2 / 256 + 1)) along the first
    // coordinate.
    float m[4];
    EntityShadowManager::GroundMapping({0.0f, -0.5f, 0.5f}, 0.0f, 2.0f, 0.0f, 3.0f, 256.0f, 256.0f, m);
    // The factor 4 shrinks the mapping to one tile of the four along a side. With a z extent of 3
    // this is 12 * 1.0078125 = 12.09375, so m[0] is about 0.0827; the x extent of 2 gives 8.0625
    // below and m[3] about -0.124.
    const float a = 3.0f * 4.0f * (2.0f / 256.0f + 1.0f);
    const float b = 2.0f * 4.0f * (2.0f / 256.0f + 1.0f);
    EXPECT_FLOAT_EQ(m[0], 1.0f / a);
    // Compared with a fixed tolerance because EXPECT_FLOAT_EQ allows only a few units in the last
    // place, which around zero is next to nothing.
    EXPECT_NEAR(m[1], 0.0f, 1e-7f);
    EXPECT_NEAR(m[2], 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(m[3], -1.0f / b);
}

} // namespace
