// The animator pass: level of detail and translucency values, the occlusion
// map, and what a frame draws on the recording device, in which order and
// with which materials, as the occlusion switches and the animators'
// opacity say.
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/tests/DebugRenderRecorder.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Simulation/CameraManager.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/AnimatorHandlerRelations.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

#include "simvis/tests/EyeCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace animator_handler_test {

// Both inputs are squared, so no square root is needed: 225 is the square of a distance of 15 and
// 100 of 10. Mode 1 needs a distance strictly below the limit, because the case at exactly 225
// expects 0. The two force flags override the distance, and high is considered before low.
TEST(AnimatorHandlerValuesTest, LevelOfDetailFollowsTheDistanceUnlessForced)
{
    struct Case {
        const char* what;
        bool forceHigh, forceLow;
        float lodSq, distanceSq;
        int32_t renderMode;
    };
    const Case cases[] = {
        {"inside the mesh distance", false, false, 225.0f, 100.0f, 1},
        {"exactly at it", false, false, 225.0f, 225.0f, 0},
        {"beyond it", false, false, 225.0f, 400.0f, 0},
        {"forced high, far away", true, false, 225.0f, 1.0e6f, 1},
        {"forced low, close", false, true, 225.0f, 1.0f, 0},
        {"both forced: high wins", true, true, 225.0f, 1.0e6f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new handler for each case keeps the force flags of one case out of the next.
        AnimatorHandler handler;
        handler.SetForceDetail(c.forceHigh, c.forceLow);
        // The flags go in through SetForceDetail and are read back through the getters, so the
        // case covers the stored switches as well as the choice itself.
        EXPECT_EQ(
            AnimatorHandler::ChooseRenderMode(handler.IsForcedHigh(), handler.IsForcedLow(), c.lodSq, c.distanceSq),
            c.renderMode);
    }
    // The overlay from the skinning distance on, that distance included.
    EXPECT_EQ(AnimatorHandler::ChooseOverlayMode(225.0f, 224.9f), 0);
    // The limit belongs to the overlay side here and to mode 0 in ChooseRenderMode. With equal
    // distances for both, an animator at exactly 15 therefore changes both modes together, with no
    // gap or overlap.
    EXPECT_EQ(AnimatorHandler::ChooseOverlayMode(225.0f, 225.0f), 1);
    EXPECT_EQ(AnimatorHandler::ChooseOverlayMode(225.0f, 900.0f), 1);
}

TEST(AnimatorHandlerValuesTest, TranslucentAlphaIsTheTruncatedOpacityHeldToAByte)
{
    // The values pin down the scale as well as the truncation. A factor of 255 would turn 0.999
    // into 254, and a factor of 256 would turn 0.5 into 128, so the factor has to lie between
    // about 255.3 and just under 256. The last entry is a NaN, which fails ordinary range
    // comparisons and has no defined conversion to an integer, so it needs an explicit result of
    // 0.
    const struct {
        float opacity;
        uint32_t alpha;
    } cases[] = {{1.0f, 255u}, {0.999f, 255u}, {0.5f, 127u}, {0.25f, 63u},
                 {0.0f, 0u},   {-0.5f, 0u},    {2.0f, 255u}, {std::bit_cast<float>(0x7FC00000u), 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        EXPECT_EQ(AnimatorHandler::OpacityAlpha(c.opacity), c.alpha);
    }
}

// The default camera: the eye at the origin looking along +z.
MathPrim::OBBf Box(float x, float y, float z, float half)
{
    // Just the centre and half sizes are set. The tests below count on the default orientation
    // being aligned with the axes: Box(0, 0, 10, 2) must have its near face at z 8.
    MathPrim::OBBf box;
    box.centre = {x, y, z};
    box.extents = {half, half, half};
    return box;
}

// Covers the map from its parts upwards: the choice of outline corners, writing an occluder,
// testing boxes against it, and the two awkward cases of an eye inside the box and a projection
// outside the screen.
TEST(OcclusionMapTest, BoxesCoverTheirScreenAreaAtTheirMeanDepth)
{
    const CameraDesc camera;
    OcclusionMap map;
    EXPECT_EQ(map.GetCell(0, 0), OcclusionMap::kClearCell);
    // The eye in front of a face sees that face alone; beside an edge, two.
    const int8_t* corners = nullptr;
    // The box spans -1 to 1 in x and y and 9 to 11 in z, so an eye at the origin is outside it
    // along z alone and sees one face.
    EXPECT_EQ(OcclusionMap::OutlineCorners(Box(0, 0, 10, 1), {0, 0, 0}, corners), 4);
    EXPECT_EQ(std::vector<int>(corners, corners + 4), (std::vector<int>{6, 5, 1, 2}));
    // At x 5 the eye is also outside the x range, so two faces show and their joint outline has
    // six corners.
    EXPECT_EQ(OcclusionMap::OutlineCorners(Box(0, 0, 10, 1), {5, 0, 0}, corners), 6);
    // This eye lies within all three ranges, so there is no outline and the count is 0. Write has
    // to treat that case separately, as the enclosing box further down shows.
    EXPECT_EQ(OcclusionMap::OutlineCorners(Box(0, 0, 10, 1), {0.5f, 0, 10}, corners), 0);

    map.Write(Box(0, 0, 10, 2), camera);
    Math::Vector3f face;
    CameraDesc::ProjectPoint(face, camera, {0, 0, 8});
    // The four outline corners all lie at z 8, so their mean depth equals that of the projected
    // face centre. The middle cell is compared with that depth, not with the depth of the box's
    // centre at z 10.
    EXPECT_EQ(map.GetDepth(64, 32), face.z); // the near face's depth
    EXPECT_EQ(map.GetCell(0, 0), OcclusionMap::kClearCell);
    EXPECT_EQ(map.GetCell(127, 63), OcclusionMap::kClearCell);

    // Behind the box: hidden; in front of it, or beside it: not.
    EXPECT_TRUE(map.IsHidden(Box(0, 0, 30, 1), camera));
    // This box spans z 3 to 5, nearer than the stored face at z 8, although it covers the same
    // middle cells.
    EXPECT_FALSE(map.IsHidden(Box(0, 0, 4, 1), camera));
    // The depth is behind the occluder, but the cells at this side of the screen are still clear,
    // and a clear cell hides nothing.
    EXPECT_FALSE(map.IsHidden(Box(20, 0, 30, 1), camera));

    // The eye inside an occluder: the whole map takes its centre's depth.
    map.Clear();
    // The box reaches from z -2 to 4 and so contains the eye at the origin.
    map.Write(Box(0, 0, 1, 3), camera);
    Math::Vector3f centre;
    CameraDesc::ProjectPoint(centre, camera, {0, 0, 1});
    // Nine samples, taken at the corners, the edges and the middle, stand for the whole 128 by 64
    // map.
    for (int32_t row : {0, 31, 63}) {
        for (int32_t column : {0, 64, 127}) EXPECT_EQ(map.GetDepth(column, row), centre.z);
    }
    // A box that projects far off screen is clamped, not overflowed.
    map.Clear();
    map.Write(Box(0, 0, 0.2f, 0.1f), camera);
    // The box spans z -1.5 to -0.5, behind the eye, and lies far to the side. Its projected
    // coordinates must be limited before they are used as cell indices, and the answer must be
    // that it is visible.
    EXPECT_FALSE(map.IsHidden(Box(1000, 1000, -1, 0.5f), camera));
}

using simvistest::EyeCamera;

// Sees each material as it is applied, after the pass's hook changed it.
struct AppliedMaterial {
    // The field order matters, since NotingHook fills the struct by position.
    ShaderImp* shader;
    int32_t mode0;
    uint32_t colour0;
    int32_t blendSource, blendDestination;
    int32_t variant;
};
// The apply hook is a plain function with no user data, so its notes have to go through shared
// storage. The list grows with every applied material and is not emptied by Frame, so a test
// clears it before the frame it wants to measure.
std::vector<AppliedMaterial>& Applied()
{
    static std::vector<AppliedMaterial> s_applied;
    return s_applied;
}
vx::Shader* NotingHook(ShaderImp& shader)
{
    AppliedMaterial seen{&shader, shader.GetChannelMode(0),     shader.GetChannelColour(0), 0,
                         0,       ShaderImp::GetActiveVariant()};
    // The two blend factors come back through pointers, so the initializer above leaves zeros in
    // their places until this call.
    shader.GetBlend(&seen.blendSource, &seen.blendDestination);
    Applied().push_back(seen);
    return nullptr;
}

// Two models on the recording device, each one slice with its own
// material: a wall (half size 3) and a unit (half size 0.5). The camera
// stands at (0, 1, -10) looking along +z; the pass is in SimVis.
class AnimatorPassTest : public rendertest::RenderDeviceTest {
protected:
    // The order matters: the device must exist before the meshes and materials are made, and
    // SimVis before its bounds are set or the pass is added to it.
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        ASSERT_TRUE(vxBeginScene());
        MakeModel(m_wall, 3.0f);
        MakeModel(m_unit, 0.5f);
        ASSERT_TRUE(SimVis::Create(false));
        ra::CameraManager::Create();
        ra::CameraManager::Instance()->AddInput(std::make_unique<EyeCamera>(Math::Vector3f(0.0f, 1.0f, -10.0f)), 100);
        SimVis::Instance()->SetWorldBounds(-50.0f, -50.0f, 50.0f, 50.0f, 10, 10);
        m_pass = std::make_unique<AnimatorHandler>();
        // SimVis gets a raw pointer while the fixture keeps ownership, so the pass must be removed
        // from SimVis before it is deleted.
        SimVis::Instance()->AddHandler(m_pass.get());
        // The hook is static state shared by all tests, so each one starts with none installed.
        ShaderImp::SetApplyHook(nullptr);
        Applied().clear();
    }
    // Takes things down from user to used: the pass leaves SimVis, the entities go while SimVis
    // still exists because a deleted animator takes itself out of it, and the models follow once
    // no animator refers to them. The device goes last.
    void TearDown() override
    {
        ShaderImp::SetApplyHook(nullptr);
        // Both occlusion switches are static and would outlive the fixture. Setting them back to
        // true gives the next test the state it counts on.
        AnimatorHandler::SetOcclusionOption(true);
        AnimatorHandler::SetOcclusionShown(true);
        SimVis::Instance()->RemoveHandler(m_pass.get());
        m_entities.clear();
        m_pass.reset();
        ra::CameraManager::Destroy();
        SimVis::Destroy();
        for (Model* model : {&m_wall, &m_unit}) {
            // The mesh group holds a raw pointer to the mesh, and the mesh was built from a raw
            // pointer to the shader, so they are released in that order.
            model->model.SetMeshGroup(nullptr);
            model->mesh.reset();
            model->shader.reset();
        }
        rendertest::RenderDeviceTest::TearDown();
    }

    struct Model {
        RenderModel model;
        std::unique_ptr<Inv::Resource> shader;
        std::unique_ptr<Inv::Resource> mesh;
        // The material belongs to the model and is shared by every animator made from it, so a
        // change that is not undone shows up in all of them.
        ShaderImp& Material() { return *shader->GetDataAs<ShaderImp>(); }
    };
    static void MakeModel(Model& out, float half)
    {
        out.shader = std::make_unique<Inv::Resource>(ShaderImp::CreateNew());
        out.mesh = rendertest::MakeDrawnMesh(out.shader.get());
        auto group = std::make_unique<MeshGroup>();
        group->ResizeSlices(1);
        group->SetSliceMesh(0, out.mesh.get());
        BoundVolume bounds;
        for (float& e : bounds.boxExtents) e = half;
        // The sphere has to enclose the box, whose corners lie at half times the square root of 3,
        // about 1.732. With 1.8 the wall gets 5.4 against 5.196 and the unit 0.9 against 0.866.
        bounds.sphereRadius = half * 1.8f;
        bounds.flags = BoundVolume::kHasVolume;
        group->SetBounds(bounds);
        out.model.SetMeshGroup(std::move(group));
    }

    // Makes an entity on the ground plane, gives it an animator with the model and flags, and
    // hands it to SimVis. The returned reference survives later calls: when m_entities grows, it
    // moves the owning pointers and not the entities.
    SimVisAnimator& Add(Model& model, float x, float z, uint32_t flags = 0)
    {
        // The id is computed before the vector grows, so the first entity gets 100, the second 101
        // and so on.
        m_entities.push_back(std::make_unique<Entity>(100 + static_cast<uint32_t>(m_entities.size()), &m_blueprint));
        Entity& entity = *m_entities.back();
        entity.SetPosition(x, 0.0f, z);
        entity.SetAnimator(std::make_unique<SimVisAnimator>(entity, nullptr));
        auto& animator = static_cast<SimVisAnimator&>(*entity.GetAnimator());
        animator.GetModelInstance().Init(model.model);
        animator.ChangeVisualFlags(flags, 0);
        SimVis::Instance()->AddAnimator(entity, true, true, false);
        return animator;
    }
    // Update builds the pass's lists and Render draws from them, so both run, in this order and
    // with the same local player. The draw records are emptied first, which makes Drawn describe
    // this frame alone.
    void Frame(Player* local = nullptr)
    {
        rendertest::Draws().clear();
        SimVis::Instance()->Update(&m_world, local, 0.125f, 8.0f);
        SimVis::Instance()->Render(&m_world, local);
    }
    // The drawn x positions, 'S' marking a silhouette draw.
    std::vector<std::pair<char, float>> Drawn() const
    {
        std::vector<std::pair<char, float>> drawn;
        for (const rendertest::DrawRecord& d : rendertest::Draws()) {
            // Element 12 is the x translation of the model-view matrix. It equals the entity's
            // world x because the eye stands at x 0 and looks straight along +z, which lets the
            // tests recognise animators by their x.
            drawn.emplace_back(d.shader == m_pass->GetSilhouetteShader() ? 'S' : 'M', d.modelView[12]);
        }
        return drawn;
    }

    // Drawn() with each run of the given lengths sorted: the pass draws its
    // lists (ordinary, silhouettes, occludees) one after the other, each in
    // the scene's collection order, which follows the animators' addresses.
    std::vector<std::pair<char, float>> DrawnByList(std::initializer_list<size_t> lengths) const
    {
        std::vector<std::pair<char, float>> drawn = Drawn();
        size_t first = 0;
        for (size_t length : lengths) {
            // A run that would pass the end stops the sorting. Too few draws then end in a failed
            // comparison and not in a read beyond the vector.
            if (first + length > drawn.size()) break;
            // With lengths {2, 1, 3} the sorted ranges are 0 to 1, 2 alone, and 3 to 5. Nothing
            // moves from one run to another, so a draw in the wrong list still shows as a
            // mismatch.
            std::sort(drawn.begin() + static_cast<std::ptrdiff_t>(first),
                      drawn.begin() + static_cast<std::ptrdiff_t>(first + length));
            first += length;
        }
        return drawn;
    }

    Model m_wall;
    Model m_unit;
    std::unique_ptr<AnimatorHandler> m_pass;
    World m_world;
    EntityBlueprint m_blueprint{7, "unit"};
    std::vector<std::unique_ptr<Entity>> m_entities;
};

TEST_F(AnimatorPassTest, LevelOfDetailIsSetForEveryAnimatorInView)
{
    // The defaults: mesh LOD 15, skinning LOD 15; the camera is about 10
    // away from the near unit and 20 from the far one.
    SimVisAnimator& near = Add(m_unit, 0.0f, 0.0f);
    // Squared distances from the eye at (0, 1, -10): 0 + 1 + 100 = 101 for the near unit, below
    // 225, and 9 + 1 + 400 = 410 for the far one, above it.
    SimVisAnimator& far = Add(m_unit, 3.0f, 10.0f);
    Frame();
    EXPECT_EQ(near.GetRenderMode(), 1);
    EXPECT_EQ(near.GetOverlayMode(), 0);
    EXPECT_EQ(far.GetRenderMode(), 0);
    EXPECT_EQ(far.GetOverlayMode(), 1);
    m_pass->SetForceDetail(true, false);
    Frame();
    EXPECT_EQ(far.GetRenderMode(), 1);
    // The call replaces both flags, so the forced high detail set before is gone.
    m_pass->SetForceDetail(false, true);
    Frame();
    EXPECT_EQ(near.GetRenderMode(), 0);
    // The count is that of the last frame. Summed over the three frames it would be 6.
    EXPECT_EQ(m_pass->GetDrawnCount(), 2u);
}

TEST_F(AnimatorPassTest, HiddenOccludeesAreDrawnAsSilhouettesOnlyWithOcclusionActive)
{
    // Ordinary at x -2 in front; the wall at z 0; occludees behind it
    // (x 1, and x 0.5 wholly transparent) and in front of it (x -1).
    Add(m_unit, -2.0f, -5.0f);
    Add(m_wall, 0.0f, 0.0f, SimVisAnimator::Flag_Occluder);
    Add(m_unit, 1.0f, 10.0f, SimVisAnimator::Flag_Occludee);
    Add(m_unit, -1.0f, -5.0f, SimVisAnimator::Flag_Occludee);
    // Its position alone would make it hidden like the unit at x 1. Zero opacity takes away its
    // silhouette but not its ordinary draw, which is why {'M', 0.5f} is expected in all three
    // cases.
    Add(m_unit, 0.5f, 10.0f, SimVisAnimator::Flag_Occludee).SetOpacity(0.0f);

    struct Case {
        const char* what;
        bool option, shown;
        std::vector<std::pair<char, float>> drawn;
    };
    // Each list sorted (see DrawnByList).
    const std::vector<std::pair<char, float>> ordinaryThenOccludees = {
        {'M', -2.0f}, {'M', 0.0f}, {'M', -1.0f}, {'M', 0.5f}, {'M', 1.0f}};
    std::vector<std::pair<char, float>> withSilhouette = ordinaryThenOccludees;
    // Index 2 is just after the two ordinary animators, the unit at x -2 and the wall. The hidden
    // unit at x 1 thus appears twice, first as a silhouette and later with its own material among
    // the occludees.
    withSilhouette.insert(withSilhouette.begin() + 2, {'S', 1.0f});
    const Case cases[] = {
        {"active", true, true, withSilhouette},
        {"option off", false, true, ordinaryThenOccludees},
        {"not shown", true, false, ordinaryThenOccludees},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimatorHandler::SetOcclusionOption(c.option);
        AnimatorHandler::SetOcclusionShown(c.shown);
        // Gives the depth state known values before the frame, so that the checks after it can
        // tell whether the pass restored them.
        vxSetDepthFunc(2);
        vxSetDepthWrite(true);
        Frame();
        const bool silhouettes = c.option && c.shown;
        EXPECT_EQ(silhouettes ? DrawnByList({2, 1, 3}) : DrawnByList({2, 3}), c.drawn);
        // The occludees are collected whatever the switches say. The switches decide about
        // silhouettes alone.
        EXPECT_EQ(m_pass->GetOccludeeList().size(), 3u);
        EXPECT_EQ(m_pass->GetSilhouetteCount(), c.option && c.shown ? 1u : 0u);
        // The depth states and the hook are back as they were.
        EXPECT_EQ(vxGetDepthFunc(), 2);
        EXPECT_TRUE(vxGetDepthWrite());
        EXPECT_EQ(ShaderImp::GetApplyHook(), nullptr);
    }
}

TEST_F(AnimatorPassTest, AnOccludeeLeftUncoveredIsDrawnOnceAfterTheOrdinaryAnimators)
{
    // Added first but expected last, so the result depends on the list an animator is in and not
    // on the order of adding. The wall, although an occluder, is drawn with the ordinary ones.
    Add(m_unit, 4.0f, 5.0f, SimVisAnimator::Flag_Occludee);
    Add(m_unit, -2.0f, 0.0f);
    Add(m_wall, -3.0f, 20.0f, SimVisAnimator::Flag_Occluder); // behind, not covering
    Frame();
    EXPECT_EQ(DrawnByList({2, 1}), (std::vector<std::pair<char, float>>{{'M', -3.0f}, {'M', -2.0f}, {'M', 4.0f}}));
    EXPECT_TRUE(m_pass->GetOccludedList().empty());
}

TEST_F(AnimatorPassTest, TranslucentAnimatorsChangeTheirMaterialsOnlyWhileDrawn)
{
    // The base state is a colour with alpha 0xC0, channel 1 in mode 1 and blend factors 1 and 0.
    // Each case changes mode 0 alone, so the later cases also rely on the pass having put the
    // colour and blend back.
    ShaderImp& material = m_unit.Material();
    material.SetChannelMode(0, 0);
    material.SetChannelColour(0, 0xC0102030u);
    material.SetChannelMode(1, 1);
    material.SetBlend(1, 0);
    struct Case {
        const char* what;
        int32_t mode0;
        float opacity;
        int32_t seenMode0;
        uint32_t seenColour0;
        int32_t seenBlendSource;
    };
    const Case cases[] = {
        {"opaque: unchanged", 0, 1.0f, 0, 0xC0102030u, 1},
        {"mode 0: alpha scaled", 0, 0.5f, 0, 0x5F102030u, 6}, // 0xC0 x 127 / 255
        {"mode 3: alpha scaled", 3, 0.5f, 3, 0x5F102030u, 6},
        {"mode 1: white at the opacity", 1, 0.5f, 3, 0x7FFFFFFFu, 6},
        {"mode 2: unchanged", 2, 0.5f, 2, 0xC0102030u, 1},
    };
    SimVisAnimator& unit = Add(m_unit, 0.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        material.SetChannelMode(0, c.mode0);
        unit.SetOpacity(c.opacity);
        // The pass keeps an installed hook and calls it from its own.
        ShaderImp::SetApplyHook(&NotingHook);
        Applied().clear();
        Frame();
        // One animator with one slice applies one material. The assertion also guards the
        // Applied()[0] reads below against an empty list.
        ASSERT_EQ(Applied().size(), 1u);
        EXPECT_EQ(Applied()[0].mode0, c.seenMode0);
        EXPECT_EQ(Applied()[0].colour0, c.seenColour0);
        EXPECT_EQ(Applied()[0].blendSource, c.seenBlendSource);
        // What comes back must be the hook that was installed before the frame, not a null one.
        EXPECT_EQ(ShaderImp::GetApplyHook(), &NotingHook);
        // Put back for the entities that share the material.
        EXPECT_EQ(material.GetChannelMode(0), c.mode0);
        EXPECT_EQ(material.GetChannelColour(0), 0xC0102030u);
        EXPECT_EQ(material.GetChannelMode(1), 1);
        int32_t source = 0, destination = 0;
        material.GetBlend(&source, &destination);
        EXPECT_EQ(source, 1);
        EXPECT_EQ(destination, 0);
    }
}

TEST_F(AnimatorPassTest, AnAnimatorWhoseEntityWentBeforeRenderIsNotDrawn)
{
    Add(m_unit, 0.0f, 0.0f);
    Add(m_unit, 2.0f, 0.0f);
    // Update and Render are called separately here, because the entity has to go between the two.
    SimVis::Instance()->Update(&m_world, nullptr, 0.125f, 8.0f);
    ASSERT_EQ(m_pass->GetOrdinaryList().size(), 2u);
    // Deleting an animator takes it out of SimVis, which empties the
    // render list for the rest of the frame: the pass draws none of the
    // animators it listed (and touches none).
    m_entities.pop_back();
    rendertest::Draws().clear();
    SimVis::Instance()->Render(&m_world, nullptr);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(m_pass->GetDrawnCount(), 0u);
}

// Players 1 and 2 are related when `allied`; key 5 is team-colour entry 2.
class FixedRelations final : public SimVisPlayerRelations {
public:
    bool AreRelated(const Player&, const Player&) const override { return allied; }
    // A key that is not found gives false and also sets the index to -1.
    bool FindTeamColour(const World*, int32_t key, int32_t& index) const override
    {
        index = key == 5 ? 2 : -1;
        return key == 5;
    }
    // Green for a viewer looking at its own unit, red for anyone else's. The answer does not
    // depend on `allied`.
    uint32_t GetRelationColour(const Player* owner, const Player* viewer, int32_t) const override
    {
        return owner == viewer ? 0xFF00FF00u : 0xFFFF0000u;
    }
    bool allied = false;
};

TEST_F(AnimatorPassTest, TintVariantAndSilhouetteColourComeFromTheOwnersRelation)
{
    FixedRelations relations;
    // The pass keeps a pointer to this local object, so it is reset to null at the end of the
    // test.
    m_pass->SetPlayerRelations(&relations);
    Player owner(1);
    Player viewer(2);
    ShaderImp& material = m_unit.Material();
    material.SetChannelMode(0, 1);
    material.SetChannelColour(0, 0xFF808080u);
    material.SetBlend(1, 0);
    SimVisAnimator& unit = Add(m_unit, 0.0f, 0.0f);
    m_entities.back()->SetOwner(&owner);
    unit.SetPlayerTint(0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFFFF0000u, 0.0f);
    // The ally case shows which value is taken: A is 0.5 there, yet the material is seen with its
    // unblended factor 1, so the opacity came from B.
    unit.SetOpacityPair(0.5f, 1.0f); // A for others, B for related viewers
    // Key 5 leads through FindTeamColour to entry 2, the variant expected in every case, for
    // enemies and allies alike.
    unit.SetStoredInt(5);
    struct Case {
        const char* what;
        bool allied;
        float opacity;
        uint32_t seenColour0;
        int32_t seenMode0;
        int32_t seenBlendSource;
    };
    const Case cases[] = {
        {"enemy, opaque: the tint, drawn opaque", false, 1.0f, 0xFFFF0000u, 2, 1},
        {"enemy, translucent: the tint at the opacity, blended", false, 0.5f, 0x7FFF0000u, 0, 6},
        {"ally: no tint, its own opacity", true, 0.5f, 0xFF808080u, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        relations.allied = c.allied;
        unit.SetOpacityPair(c.opacity, 1.0f);
        ShaderImp::SetApplyHook(&NotingHook);
        Applied().clear();
        Frame(&viewer);
        ASSERT_EQ(Applied().size(), 1u);
        EXPECT_EQ(Applied()[0].colour0, c.seenColour0);
        EXPECT_EQ(Applied()[0].mode0, c.seenMode0);
        EXPECT_EQ(Applied()[0].blendSource, c.seenBlendSource);
        EXPECT_EQ(Applied()[0].variant, 2);
        EXPECT_EQ(ShaderImp::GetActiveVariant(), -1); // cleared after the pass
        EXPECT_EQ(material.GetChannelColour(0), 0xFF808080u);
        EXPECT_EQ(material.GetChannelMode(0), 1);
    }

    // Hidden behind a wall, the silhouette takes the relation colour.
    ShaderImp::SetApplyHook(nullptr);
    // Done after the cases, so that until now the unit was drawn as an ordinary animator.
    unit.SetOccludee(true);
    // The wall spans z -8 to -2, between the eye at z -10 and the unit at z 0.
    Add(m_wall, 0.0f, -5.0f, SimVisAnimator::Flag_Occluder);
    Frame(&viewer);
    ASSERT_EQ(m_pass->GetSilhouetteCount(), 1u);
    vx::Shader* silhouette = m_pass->GetSilhouetteShader();
    uint32_t colour = 0;
    silhouette->GetConstantColour(&colour, silhouette->GetRoot());
    // `allied` is still true from the last case, yet red is expected, since GetRelationColour
    // compares owner and viewer and they differ.
    EXPECT_EQ(colour, 0xFFFF0000u);
    m_pass->SetPlayerRelations(nullptr);
}

TEST_F(AnimatorPassTest, TheDistanceTextShowsForTheAnimatorUnderTheCursorWhileSwitchedOn)
{
    rendertest::DebugRenderRecorder recorder;
    m_pass->SetDebugRender(&recorder);
    Add(m_unit, 0.0f, 0.0f, SimVisAnimator::Flag_Hovered);
    Add(m_unit, 2.0f, 0.0f);
    Frame();
    EXPECT_TRUE(recorder.worldTexts.empty()); // switched off
    m_pass->SetDrawDistance(true);
    Frame();
    ASSERT_EQ(recorder.worldTexts.size(), 1u);
    // The square root of 0 + 1 + 100 is 10.0499, shown with three decimals. The second unit has no
    // hover flag and adds no text.
    EXPECT_EQ(recorder.worldTexts[0].record, "Distance: 10.050"); // from (0, 1, -10)
    EXPECT_EQ(recorder.worldTexts[0].display, AnimatorHandler::kDebugDisplay);
    m_pass->SetDebugRender(nullptr);
}

TEST_F(AnimatorPassTest, TheAnimatorStateShowsForTheAnimatorUnderTheCursorWhileSwitchedOn)
{
    // Both units share this model and so its name. Finding the title once therefore means that one
    // of the two was reported.
    m_unit.model.SetName("art/ebps/stateunit");
    rendertest::DebugRenderRecorder recorder;
    m_pass->SetDebugRender(&recorder);
    Add(m_unit, 0.0f, 0.0f, SimVisAnimator::Flag_Hovered);
    Add(m_unit, 2.0f, 0.0f);
    const std::string title = "****** 'art/ebps/stateunit' ******";
    {
        // The inner scope ends this capture before the switch goes on, so the second sink starts
        // with an empty log.
        db::CaptureSink log;
        Frame();
        EXPECT_EQ(log.Count(title), 0u); // switched off
        EXPECT_TRUE(recorder.texts.empty());
    }
    m_pass->SetDrawAnimatorState(true);
    db::CaptureSink log;
    Frame();
    std::vector<std::string> lines;
    for (const db::CapturedLine& line : log.Lines())
        if (line.level == db::Level::Warning && line.code == DB_CODE("ANST")) lines.push_back(line.text);
    // The title, the actions heading and the two closing blank lines make at least four. Checking
    // the size first also keeps the reads from the end within the vector.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), title) << "only the animator under the cursor";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), title), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "~~ Playing Actions ~~"), 1);
    EXPECT_EQ(lines[lines.size() - 1], " ");
    EXPECT_EQ(lines[lines.size() - 2], " ");
    ASSERT_FALSE(recorder.texts.empty());
    // The on-screen text begins with the actions heading, whereas the log begins with the title.
    EXPECT_STREQ(recorder.texts[0].record.text, "~~ Playing Actions ~~");
    EXPECT_EQ(recorder.texts[0].record.x, 0.2f);
    EXPECT_EQ(recorder.texts[0].record.y, 0.1f);
    EXPECT_EQ(recorder.texts[0].display, AnimatorHandler::kDebugDisplay);
    m_pass->SetDebugRender(nullptr);
}

} // namespace animator_handler_test
