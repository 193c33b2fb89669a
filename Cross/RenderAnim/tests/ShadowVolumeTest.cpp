/*
 * Tests stencil shadow volumes without a graphics card, through a null device that notes the
 * device state at each draw. The fixture registers and opens that device, then makes the light
 * manager with a key light, then the shadow manager, and takes them down in reverse order. Drawing
 * a cube model hands its slices to their casters, which build their volumes; the shadow manager's
 * Render then counts the visible volumes in the stencil buffer and darkens the marked pixels.
 * Settings and recorded draws live in one static config, which the tests, the device and its
 * vertex sets reach through ShadowConfig().
 */
#include "Cross/RenderAnim/ShadowVolume.h"

#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/Vantix/Common/MemoryVertexSet.h"
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"
#include "math/Matrix44f.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// The device state every draw saw, read back through the device layer's
// cached state at the moment of the draw.
struct ShadowDraw {
    bool primSet = false; // else an immediate draw
    int32_t indexCount = 0;
    int32_t cullMode = 0;
    bool depthWrite = false;
    int32_t depthFunc = 0;
    bool stencil = false;
    uint32_t stencilMask = 0;
    // Function, reference value and mask, in that order.
    int32_t stencilFunc[3] = {};
    // In the argument order of vxGetStencilOps. The render test finds the counting operation at
    // index 1, the one for a failed depth test.
    int32_t stencilOps[3] = {};
    uint32_t colourMask = 0;
    int32_t blend[2] = {};
    // The constant colour of the shader's root; it stays 0 when the draw has no shader or the
    // shader has no root.
    uint32_t colour = 0;
    // Filled for immediate draws; a primitive set fills indexCount instead, and the other count
    // keeps its 0.
    int32_t vertexCount = 0;
};

// What the fake hardware reports and how it misbehaves, plus the log of draws. The default flags
// satisfy ShadowVolumeManager::Create, which needs bit 0x200 in the capabilities and bit 0x8 in
// the surface flags.
struct ShadowDeviceConfig {
    int32_t capabilities = 0x200;
    int32_t surfaceFlags = 0xF;
    int32_t failingLock = -1; // the vertex component whose lock fails
    std::vector<ShadowDraw> draws;
};

// The device is made by a plain factory function that has no parameter for a config, so the
// settings are shared through this static. It outlives each test, and SetUp therefore has to reset
// it.
ShadowDeviceConfig& ShadowConfig()
{
    static ShadowDeviceConfig s_config;
    return s_config;
}

// Has to be called from inside a draw callback: the state is global to the device layer, and the
// shadow manager puts the old values back once its passes are done.
ShadowDraw StateNow(vx::Shader* shader)
{
    ShadowDraw d;
    d.cullMode = vxGetCullMode();
    d.depthWrite = vxGetDepthWrite();
    d.depthFunc = vxGetDepthFunc();
    d.stencil = vxIsStencilEnabled();
    d.stencilMask = vxGetStencilWriteMask();
    // The mask is read through an unsigned local because the array that stores it holds signed
    // values.
    uint32_t mask = 0;
    vxGetStencilFunc(&d.stencilFunc[0], &d.stencilFunc[1], &mask);
    d.stencilFunc[2] = static_cast<int32_t>(mask);
    vxGetStencilOps(&d.stencilOps[0], &d.stencilOps[1], &d.stencilOps[2]);
    d.colourMask = vxGetColourWriteMask();
    // Without a shader the blend factors and the colour keep their zeroes from ShadowDraw.
    if (shader) {
        shader->GetBlendFactors(&d.blend[0], &d.blend[1]);
        if (shader->GetRoot()) shader->GetConstantColour(&d.colour, shader->GetRoot());
    }
    return d;
}

// Fails the lock of one chosen component. The setting is read at each Lock, so a test can switch
// the failure on after the shadow manager has already created its vertex set.
class LockFailingVertexSet : public vx::NullVertexSet {
public:
    void* Lock(int32_t component, int32_t* vertexSize, int32_t first, int32_t count) override
    {
        // The default of -1 matches no component index, so locks go through to the null set unless
        // a test asks otherwise.
        if (component == ShadowConfig().failingLock) {
            *vertexSize = 0;
            return nullptr;
        }
        return vx::NullVertexSet::Lock(component, vertexSize, first, count);
    }
};

// Records draws instead of performing them and reports the capabilities the config asks for. Both
// draw callbacks append to the same list, so the list keeps the order of volume passes and
// darkening quads.
class ShadowRecordingDevice : public vx::NullDevice {
public:
    vx::VertexSet* CreateVertexSet() override { return new LockFailingVertexSet(); }
    void DrawPrimSet(vx::PrimSet* primSet) override
    {
        ShadowDraw d = StateNow(primSet->GetShader());
        d.primSet = true;
        // Only the number of indices is kept; the start of the range is needed just to make the
        // call.
        int32_t first = 0;
        primSet->GetIndexRange(&first, &d.indexCount);
        ShadowConfig().draws.push_back(d);
    }
    int32_t DrawPrimitives(vx::Shader* shader, int32_t, const vx::ImmediateVertex*, int32_t count) override
    {
        ShadowDraw d = StateNow(shader);
        d.vertexCount = count;
        ShadowConfig().draws.push_back(d);
        return 1;
    }
    // Refilled from the config at each call, so a test can change the capabilities of a device
    // that is already open and simply create the shadow manager again. The pointer refers to a
    // member and lives as long as the device.
    const vx::DriverDesc* GetDriverInfo() override
    {
        m_desc.name = "ShadowRecording";
        m_desc.capabilityFlags = ShadowConfig().capabilities;
        return &m_desc;
    }
    const vx::DisplayMode* GetMode() override
    {
        m_mode.surfaceFlags = ShadowConfig().surfaceFlags;
        return &m_mode;
    }

private:
    vx::DriverDesc m_desc;
    vx::DisplayMode m_mode;
};

// Tells the driver list about the one recording driver. The result is a half-open range of
// pointers, so the description has to be static to outlive the call. Its name must match the one
// SetUp searches for.
vx::DriverArray InspectShadowRecording(int32_t* version, int32_t* revision, int32_t*)
{
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "ShadowRecording";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    return {&s_desc, &s_desc + 1};
}

vx::Device* CreateShadowRecording(int32_t, const char*)
{
    return new ShadowRecordingDevice();
}

// The unit cube around the origin (corners at +-1), wound so that each
// face's cross product points out of the cube, with its silhouette data.
std::unique_ptr<ra::Mesh> MakeCubeMesh()
{
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetName("cube");
    std::vector<Math::Vector3f>& p = mesh->ShadowPositions();
    // The bits of the index choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
    // (binary 101) is therefore (1, -1, 1).
    for (int i = 0; i < 8; ++i) p.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    // The faces in the order +x, -x, +y, -y, +z, -z. For the first, corners 1, 3 and 7 give the
    // sides (0, 2, 0) and (0, 2, 2), whose cross product (4, 0, 0) points along +x. Reordering the
    // corners of a quad can turn its normal inwards and so swap lit and unlit.
    const int quads[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    for (const auto& q : quads) {
        // Splits the quad along the diagonal from its first to its third corner; both halves keep
        // the quad's winding and so get the same normal.
        for (const auto& tri : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
            ra::ShadowFace face;
            for (int k = 0; k < 3; ++k) face.vertices[k] = tri[static_cast<size_t>(k)];
            face.normal = (p[static_cast<size_t>(tri[1])] - p[static_cast<size_t>(tri[0])])
                              .Cross(p[static_cast<size_t>(tri[2])] - p[static_cast<size_t>(tri[0])])
                              .Normalised();
            mesh->ShadowFaces().push_back(face);
        }
    }
    // Neighbouring triangles run along their common edge in opposite directions, so the key holds
    // the smaller index first to bring both under one entry. The 12 triangles have 36 sides, which
    // pair up into 18 edges: 12 of the cube and 6 face diagonals.
    std::map<std::pair<int, int>, std::vector<int>> edgeFaces;
    for (size_t f = 0; f < mesh->ShadowFaces().size(); ++f) {
        const ra::ShadowFace& face = mesh->ShadowFaces()[f];
        for (int k = 0; k < 3; ++k) {
            const int a = face.vertices[k];
            const int b = face.vertices[(k + 1) % 3];
            edgeFaces[{std::min(a, b), std::max(a, b)}].push_back(static_cast<int>(f));
        }
    }
    for (const auto& [ends, faces] : edgeFaces) {
        ra::ShadowEdge edge;
        edge.vertex = ends.first;
        // The mesh must be closed, with two triangles on each edge; at() throws if a changed quad
        // table leaves an edge with only one.
        edge.faces[0] = faces.at(0);
        edge.faces[1] = faces.at(1);
        edge.ends[0] = p[static_cast<size_t>(ends.first)];
        edge.ends[1] = p[static_cast<size_t>(ends.second)];
        mesh->ShadowEdges().push_back(edge);
    }
    BoundVolume bounds;
    bounds.boxExtents[0] = bounds.boxExtents[1] = bounds.boxExtents[2] = 1.0f;
    // The distance from the centre to a corner, the square root of 3.
    bounds.sphereRadius = 1.7320508f;
    bounds.flags = BoundVolume::kHasVolume;
    mesh->SetBounds(bounds);
    return mesh;
}

// Opens the recording device, makes the light manager with one key light
// and a receiver, and the shadow manager; closes everything afterwards.
class ShadowVolumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears away whatever an earlier test left open before the recording device is
        // registered.
        Close();
        // Must come before the device is opened and the manager created, since both get their
        // answers from this config.
        ShadowConfig() = ShadowDeviceConfig{};
        m_drivers.Write("vxnone.so", "not a library");
        vxRegisterBuiltInDriver(&InspectShadowRecording, &CreateShadowRecording);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        // If the recording driver is not in the list nothing is opened, and the check for a device
        // below ends the set-up.
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == "ShadowRecording") {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        ASSERT_NE(vxGetDevice(), nullptr);
        LightManager::Create(4);
        vx::LightDesc sun;
        sun.type = vx::LightDesc::Directional;
        m_light = LightManager::Instance()->AddLight(sun, "sun");
        LightManager::Instance()->SetKeyLight(m_light, true);
        m_receiver = LightManager::Instance()->AddReceiver({0.0f, 0.0f, 0.0f}, 5.0f, "model");
        // The direction that CubeSilhouetteFromAKnownLight works through. Under it a cube yields 6
        // side and 6 cap triangles, which is where the 12 triangles, 36 vertices and 12 normals
        // expected by the other tests come from.
        SetLight({1.0f, -2.0f, 0.5f});
        ShadowVolumeManager::Create();
        ASSERT_NE(Shadows(), nullptr);
    }
    // The models are locals of the test bodies, so they are destroyed before this runs, while both
    // managers still exist.
    void TearDown() override
    {
        ShadowVolumeManager::Destroy();
        LightManager::Destroy();
        Close();
    }
    // Each step is guarded or works on global state, so this can run with nothing open. A scene is
    // ended before its device is destroyed; several tests begin one and leave the ending to this
    // function.
    static void Close()
    {
        if (vxIsInScene()) vxEndScene();
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

    static ShadowVolumeManager* Shadows() { return ShadowVolumeManager::Instance(); }
    void SetLight(const Math::Vector3f& direction) { LightManager::Instance()->SetLightDirection(m_light, direction); }

    // One model instance over a group of cube slices, each lifted by its
    // own translation; slices listed in `bare` have no silhouette data.
    struct Model {
        // Declared first so that it is destroyed last: the group is given raw pointers to these
        // resources.
        std::vector<std::unique_ptr<Inv::Resource>> meshes;
        MeshGroup group;
        RenderModelInstance instance;
    };
    // Returns the model on the heap because its casters point back to the instance as their owner,
    // so its address must not change.
    std::unique_ptr<Model> MakeModel(int slices, const std::set<int>& bare = {})
    {
        auto model = std::make_unique<Model>();
        model->group.ResizeSlices(slices);
        for (int i = 0; i < slices; ++i) {
            std::unique_ptr<ra::Mesh> mesh = MakeCubeMesh();
            // Only the edges are dropped and the faces stay. That is enough for the slice's caster
            // to end up in kStateNone.
            if (bare.count(i)) mesh->ShadowEdges().clear();
            model->meshes.push_back(std::make_unique<Inv::Resource>(std::move(mesh)));
            model->group.SetSliceMesh(i, model->meshes.back().get());
        }
        model->instance.ResetPose(0, slices, 0);
        model->instance.SetActive(true);
        model->instance.SetLightReceiver(m_receiver);
        model->group.CreateShadowCasters(model->instance);
        return model;
    }
    // Draws the model's casters the way the model instance does, under a
    // model-view matrix that places it at `at`.
    void Draw(Model& model, const Math::Vector3f& at)
    {
        const Math::Matrix44f modelView = Math::Matrix44f::MakeTranslation(at);
        vxLoadMatrix(1, &modelView.m[0][0]);
        Shadows()->SetReceiver(model.instance.GetLightReceiver());
        Shadows()->BeginModel(model.instance.GetCasterTree());
        model.group.Render(*model.instance.GetPose(), 1, nullptr, nullptr, 0.0f, 0.0f, true);
        Shadows()->BeginModel(nullptr);
    }
    // Relies on the root having one child per slice, in slice order. The reference is good only
    // until the caster tree is replaced or cleared.
    static const ShadowCaster& LeafCaster(const Model& model, int slice)
    {
        return *model.instance.GetCasterTree()->children.at(static_cast<size_t>(slice))->caster;
    }

    uint32_t m_light = LightManager::kInvalidId;
    uint32_t m_receiver = LightManager::kInvalidId;

private:
    TempFolder m_drivers{"vxdrivers"};
};

TEST(InvSqrtFast, MatchesTheReciprocalSquareRoot)
{
    for (float x : {1e-4f, 0.25f, 1.0f, 2.0f, 1000.0f, 2.8e14f}) {
        SCOPED_TRACE(x);
        // Multiplying by the true root turns the check into one of relative error, so a single
        // tolerance serves inputs some eighteen powers of ten apart.
        EXPECT_NEAR(InvSqrtFast(x) * std::sqrt(x), 1.0f, 1e-5f);
    }
}

TEST_F(ShadowVolumeTest, CreateNeedsColourWriteMasksAndAStencilBuffer)
{
    const char* noMasks = "SVOL -- Shadow volumes can only be used when colour write masks are supported.";
    const char* noStencil =
        "SVOL -- Shadow volumes can only be used when there is a stencil buffer (and in 32bit mode).";
    struct Case {
        int32_t capabilities;
        int32_t surfaceFlags;
        bool made;
        bool tracesMasks;
        bool tracesStencil;
    };
    // The first row has just the two needed bits. The second and third each lack one of them while
    // having others set, and the last lacks both and expects both messages, so the first failed
    // check must not cut the second short.
    const Case cases[] = {
        {0x200, 0x8, true, false, false},
        {0x010, 0xF, false, true, false},
        {0x200, 0x7, false, false, true},
        {0x000, 0x3, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capabilities << " " << c.surfaceFlags);
        // Also runs when the previous case made no manager, so Destroy has to accept that there is
        // none.
        ShadowVolumeManager::Destroy();
        ShadowConfig().capabilities = c.capabilities;
        ShadowConfig().surfaceFlags = c.surfaceFlags;
        db::CaptureSink log;
        ShadowVolumeManager::Create();
        EXPECT_EQ(Shadows() != nullptr, c.made);
        EXPECT_EQ(log.Contains(noMasks), c.tracesMasks);
        EXPECT_EQ(log.Contains(noStencil), c.tracesStencil);
    }
}

TEST_F(ShadowVolumeTest, CubeSilhouetteFromAKnownLight)
{
    // The light travels along +x, -y and +z: the cube's -x, +y and -z faces
    // see it, and the six edges between those and the other three faces
    // form the silhouette (a hexagon); face diagonals never do.
    const std::unique_ptr<ra::Mesh> cube = MakeCubeMesh();
    const Math::Vector3f light = Math::Vector3f{1.0f, -2.0f, 0.5f}.Normalised();
    const Math::Matrix43f world = Math::Matrix43f::MakeTranslation({10.0f, 5.0f, 0.0f});
    std::vector<Math::Vector3f> vertices;
    std::vector<Math::Vector3f> normals;
    // The six side triangles come first, one per silhouette edge, followed by the six caps; 12
    // triangles of 3 vertices make 36.
    const uint32_t triangles = ExtractShadowVolume(*cube, world, light, vertices, normals);
    ASSERT_EQ(triangles, 12u);
    ASSERT_EQ(vertices.size(), 36u);
    ASSERT_EQ(normals.size(), 12u);

    const Math::Vector3f centre{10.0f, 5.0f, 0.0f};
    // The sides meet in this single point, which is why each edge needs one triangle rather than a
    // quad. The cube's translation is not added to it.
    const Math::Vector3f far = light * 16777215.0f;
    using Corner = std::array<int, 3>;
    // Brings a vertex back to cube space and rounds it, so that corners compare exactly as
    // integers: (11, 4, 1) becomes (1, -1, 1).
    auto corner = [&](const Math::Vector3f& v) {
        return Corner{int(std::lround(v.x - centre.x)), int(std::lround(v.y - centre.y)),
                      int(std::lround(v.z - centre.z))};
    };
    std::set<std::pair<Corner, Corner>> silhouette;
    for (size_t t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        const Math::Vector3f& p0 = vertices[3 * t];
        const Math::Vector3f& p1 = vertices[3 * t + 1];
        EXPECT_EQ(vertices[3 * t + 2], far);
        // Sorting the two ends makes the edge independent of the winding. minmax returns
        // references to the temporary corners, so its result has to be copied into the set within
        // this same statement.
        silhouette.insert(std::minmax(corner(p0), corner(p1)));
        // Wound to face out of the cube, at unit length.
        EXPECT_GT(normals[t].Dot(p0 - centre), 0.0f);
        EXPECT_NEAR(normals[t].Length(), 1.0f, 1e-4f);
    }
    const std::set<std::pair<Corner, Corner>> expected = {
        {Corner{-1, -1, -1}, Corner{-1, -1, 1}}, // -x / -y
        {Corner{-1, -1, 1}, Corner{-1, 1, 1}},   // -x / +z
        {Corner{-1, 1, 1}, Corner{1, 1, 1}},     // +y / +z
        {Corner{1, 1, -1}, Corner{1, 1, 1}},     // +y / +x
        {Corner{1, -1, -1}, Corner{1, 1, -1}},   // -z / +x
        {Corner{-1, -1, -1}, Corner{1, -1, -1}}, // -z / -y
    };
    EXPECT_EQ(silhouette, expected);
    // The caps: the two triangles of each lit face, normal as the face's.
    std::multiset<Corner> capNormals;
    for (size_t t = 6; t < 12; ++t) {
        SCOPED_TRACE(t);
        // Lit faces look against the light: before scaling to unit length, -x gives -1, +y gives
        // -2 and -z gives -0.5.
        EXPECT_LE(normals[t].Dot(light), 0.0f);
        capNormals.insert(
            Corner{int(std::lround(normals[t].x)), int(std::lround(normals[t].y)), int(std::lround(normals[t].z))});
    }
    EXPECT_EQ(capNormals,
              (std::multiset<Corner>{{-1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, -1}}));
}

TEST_F(ShadowVolumeTest, CastersFollowTheInstanceTree)
{
    auto model = MakeModel(3, {1});
    const ShadowCasterNode* root = model->instance.GetCasterTree();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, ShadowCasterNode::kRoot);
    ASSERT_EQ(root->children.size(), 3u);
    EXPECT_EQ(Shadows()->GetCasters().size(), 3u);
    // The bare slice still gets a leaf and a caster, so that child index and slice index stay
    // equal; only its state differs.
    const int32_t states[] = {ShadowCaster::kStateVolume, ShadowCaster::kStateNone, ShadowCaster::kStateVolume};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ShadowCasterNode* leaf = root->children[static_cast<size_t>(i)];
        EXPECT_EQ(leaf->kind, ShadowCasterNode::kLeaf);
        ASSERT_NE(leaf->caster, nullptr);
        EXPECT_EQ(leaf->caster->slice, i);
        EXPECT_EQ(leaf->caster->owner, &model->instance);
        EXPECT_EQ(leaf->caster->state, states[i]);
        EXPECT_FLOAT_EQ(leaf->caster->bounds.extents.x, 1.0f);
        // The world matrix stays at identity until the slice is first drawn.
        EXPECT_EQ(leaf->caster->world, Math::Matrix43f::Identity());
    }

    // A second tree replaces the first without leaving casters behind, and
    // another instance's casters survive this one's Clear.
    model->group.CreateShadowCasters(model->instance);
    EXPECT_EQ(Shadows()->GetCasters().size(), 3u);
    auto other = MakeModel(2);
    EXPECT_EQ(Shadows()->GetCasters().size(), 5u);
    model->instance.Clear();
    EXPECT_EQ(model->instance.GetCasterTree(), nullptr);
    ASSERT_EQ(Shadows()->GetCasters().size(), 2u);
    for (const ShadowCaster* caster : Shadows()->GetCasters()) EXPECT_EQ(caster->owner, &other->instance);

    // Removing an unknown caster or twice is harmless.
    ShadowCaster* loose = Shadows()->AddCaster(nullptr, 0);
    Shadows()->RemoveCaster(loose);
    Shadows()->RemoveCaster(nullptr);
    EXPECT_EQ(Shadows()->GetCasters().size(), 2u);
}

// A model instance set up over a render model casts through the model's
// mesh group while it is lit; an unlit one casts nothing.
TEST_F(ShadowVolumeTest, AModelInstanceCastsThroughItsModel)
{
    // Declared before the model and the instance so that the meshes outlive the group that points
    // to them.
    std::vector<std::unique_ptr<Inv::Resource>> meshes;
    auto group = std::make_unique<MeshGroup>();
    group->ResizeSlices(2);
    for (int i = 0; i < 2; ++i) {
        meshes.push_back(std::make_unique<Inv::Resource>(MakeCubeMesh()));
        group->SetSliceMesh(i, meshes.back().get());
    }
    RenderModel model;
    model.SetMeshGroup(std::move(group));
    RenderModelInstance instance;
    instance.Init(model);
    // Casters are made by Init even without a light receiver; the receiver only decides whether
    // Render uses them.
    ASSERT_NE(instance.GetCasterTree(), nullptr);
    ASSERT_EQ(instance.GetCasterTree()->children.size(), 2u);
    instance.SetActive(true);

    const Math::Matrix44f modelView = Math::Matrix44f::MakeTranslation({0.0f, 3.0f, 0.0f});
    vxLoadMatrix(1, &modelView.m[0][0]);
    instance.Render(1, nullptr, nullptr, 0.0f, 0.0f, true);
    EXPECT_EQ(Shadows()->GetTriangleCount(), 0u) << "unlit: no receiver, no casters handed over";

    instance.SetLightReceiver(m_receiver);
    instance.Render(1, nullptr, nullptr, 0.0f, 0.0f, true);
    // Two cubes of 12 triangles each.
    EXPECT_EQ(Shadows()->GetTriangleCount(), 24u);
    EXPECT_EQ(instance.GetCasterTree()->children[0]->caster->volumeVertices.size(), 36u);
    instance.Clear();
    EXPECT_TRUE(Shadows()->GetCasters().empty());
}

TEST_F(ShadowVolumeTest, VolumesAreRebuiltOnlyWhenTheSliceMoves)
{
    auto model = MakeModel(2, {1});
    Draw(*model, {0.0f, 3.0f, 0.0f});
    const ShadowCaster& caster = LeafCaster(*model, 0);
    EXPECT_EQ(caster.volumeVertices.size(), 36u);
    EXPECT_EQ(caster.volumeNormals.size(), 12u);
    EXPECT_FLOAT_EQ(caster.world.m[3][1], 3.0f);
    EXPECT_TRUE(caster.visible);                               // the first cull volume holds y >= 0
    EXPECT_TRUE(LeafCaster(*model, 1).volumeVertices.empty()); // no silhouette data
    // The count is a running total. The bare second slice adds nothing, hence 12 and not 24.
    EXPECT_EQ(Shadows()->GetTriangleCount(), 12u);

    struct Step {
        float dy;
        bool rebuilt;
    };
    // Small shifts are tolerated: 0.0005 keeps the volume, 0.0011 replaces it. The reference
    // position is the one where the volume was last built, not the one last drawn.
    const Step steps[] = {{0.0f, false}, {0.0005f, false}, {0.0011f, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dy);
        const uint32_t before = Shadows()->GetTriangleCount();
        Draw(*model, {0.0f, 3.0f + s.dy, 0.0f});
        EXPECT_EQ(Shadows()->GetTriangleCount() - before, s.rebuilt ? 12u : 0u);
        // After the last step this is itself a rebuild, because the volume then stands at 3.0011.
        // The total is read afresh at the top of the loop, so those triangles are not charged to a
        // step.
        Draw(*model, {0.0f, 3.0f, 0.0f}); // back where the volume was built
    }

    // Without a key light nothing is rebuilt and the old volume stays.
    LightManager::Instance()->SetKeyLight(m_light, false);
    const uint32_t before = Shadows()->GetTriangleCount();
    Draw(*model, {5.0f, 3.0f, 0.0f});
    EXPECT_EQ(Shadows()->GetTriangleCount(), before);
    // The model was drawn at x = 5, yet the stored matrix still has x = 0: matrix and volume are
    // only replaced together.
    EXPECT_FLOAT_EQ(caster.world.m[3][0], 0.0f);
    EXPECT_EQ(caster.volumeVertices.size(), 36u);
}

TEST_F(ShadowVolumeTest, SkinnedMeshesAndStrengthZeroBuildNothing)
{
    // The three draws below use the same position, so a draw that skips the build must leave the
    // caster due for one. Had the slice been noted as built at y = 3, the last draw would find it
    // unmoved and produce no volume.
    auto model = MakeModel(1);
    auto* mesh = model->meshes[0]->GetDataAs<ra::Mesh>();
    vx::VertexSet* skinned = vxCreateVertexSet();
    const uint32_t format = 1u | 2u | 4u; // position, weights, normal
    ASSERT_TRUE(skinned->Create(&format, 3, 0));
    mesh->SetVertexSet(ra::Mesh::kMainVertexSet, skinned);
    {
        db::CaptureSink log;
        Draw(*model, {0.0f, 3.0f, 0.0f});
        EXPECT_TRUE(log.Contains("SHADOWS -- Geometry with vertex weights found in stencil shadowed object cube!"));
        EXPECT_TRUE(LeafCaster(*model, 0).volumeVertices.empty());
    }
    mesh->SetVertexSet(ra::Mesh::kMainVertexSet, nullptr);
    Shadows()->SetShadowAlpha(0);
    Draw(*model, {0.0f, 3.0f, 0.0f});
    EXPECT_TRUE(LeafCaster(*model, 0).volumeVertices.empty());
    Shadows()->SetShadowAlpha(255);
    Draw(*model, {0.0f, 3.0f, 0.0f});
    EXPECT_EQ(LeafCaster(*model, 0).volumeVertices.size(), 36u);
}

TEST_F(ShadowVolumeTest, ShadowAlphaAndColour)
{
    struct Case {
        uint8_t alpha;
        uint32_t colour;
    };
    // The colour's alpha is capped at 0xA0 (160): 255 becomes 160, while 100 (0x64) and 0 pass
    // unchanged. The strength is reported without the cap.
    const Case cases[] = {{255, 0xA0000000u}, {100, 0x64000000u}, {0, 0x00000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alpha));
        Shadows()->SetShadowAlpha(c.alpha);
        EXPECT_EQ(Shadows()->GetShadowColour(), c.colour);
        EXPECT_EQ(Shadows()->GetStrength(), c.alpha);
    }
    Shadows()->SetShadowColour(0x00102030u);
    // An alpha of 0 in the colour is replaced by 0xA0, and any other is kept, as 0x40 is below.
    // The loop above leaves the strength at 0, so the 0xA0 does not come from there.
    EXPECT_EQ(Shadows()->GetShadowColour(), 0xA0102030u);
    Shadows()->SetShadowColour(0x40102030u);
    EXPECT_EQ(Shadows()->GetShadowColour(), 0x40102030u);
}

TEST_F(ShadowVolumeTest, CullShowsWhatTheOwnerShowsInsideTheVolume)
{
    auto model = MakeModel(2);
    ShadowCaster& caster = *Shadows()->GetCasters()[0];
    Frustum volume;
    // With the six planes alike the volume is a half-space. A caster at x = -50 with extent 1
    // reaches to -49, and -49 + 10 is negative, so it lies outside.
    for (MathPrim::Planef& plane : volume.planes) plane = {{1.0f, 0.0f, 0.0f}, 10.0f}; // x >= -10
    struct Case {
        bool displayed;
        bool active;
        float sliceVisibility;
        float x;
        bool visible;
    };
    // A displayed owner counts as shown whatever its active flag and slice visibility say;
    // otherwise both are needed. The last row shows that even a displayed owner does not help a
    // caster outside the volume.
    const Case cases[] = {
        {false, true, 1.0f, 0.0f, true}, {false, true, 0.0f, 0.0f, false},  {false, false, 1.0f, 0.0f, false},
        {true, false, 0.0f, 0.0f, true}, {true, true, 1.0f, -50.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.displayed << c.active << c.sliceVisibility << " " << c.x);
        model->instance.SetDisplayed(c.displayed);
        model->instance.SetActive(c.active);
        model->instance.GetPose()->SetSliceVisibility(0, c.sliceVisibility);
        // The model is not drawn here, so the test places the bounds itself.
        caster.bounds.centre = {c.x, 0.0f, 0.0f};
        Shadows()->Cull(volume);
        EXPECT_EQ(caster.visible, c.visible);
    }
}

TEST_F(ShadowVolumeTest, RenderCountsTheVolumesThenDarkens)
{
    auto model = MakeModel(2, {1});
    Draw(*model, {0.0f, 3.0f, 0.0f});
    ASSERT_TRUE(LeafCaster(*model, 0).visible);
    // Sets known values that differ from what the shadow passes use, so the checks at the end can
    // tell restored state from state that was left behind.
    vxSetCullMode(1);
    vxSetDepthWrite(true);
    vxSetDepthFunc(2);
    vxSetColourWriteMask(0xF);
    float projection[16];
    vxGetMatrix(0, projection);
    ASSERT_TRUE(vxBeginScene());
    CameraDesc camera;
    camera.SetViewMatrix(Math::Matrix43f::MakeTranslation({0.0f, 0.0f, 20.0f}));
    const ShadowStats& stats = Shadows()->Render(camera);
    EXPECT_EQ(stats.values[ShadowStats::kCasterCount], 1u); // the bare slice is not counted
    EXPECT_EQ(stats.values[ShadowStats::kVisibleCount], 1u);
    // Render clears the flag, so a caster has to be found visible again before the next Render
    // takes it.
    EXPECT_FALSE(LeafCaster(*model, 0).visible);

    const std::vector<ShadowDraw>& draws = ShadowConfig().draws;
    ASSERT_EQ(draws.size(), 4u);
    // Depth-fail counting: back faces increment, front faces decrement;
    // colour untouched, depth not written.
    const int32_t passes[2][2] = {{2, 6}, {1, 7}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ShadowDraw& d = draws[static_cast<size_t>(i)];
        EXPECT_TRUE(d.primSet);
        // The 12 triangles of the one cube. Both passes draw the whole volume and differ in cull
        // mode and stencil operation.
        EXPECT_EQ(d.indexCount, 36);
        EXPECT_EQ(d.cullMode, passes[i][0]);
        EXPECT_EQ(d.stencilOps[0], 0);
        EXPECT_EQ(d.stencilOps[1], passes[i][1]);
        EXPECT_EQ(d.stencilOps[2], 0);
        EXPECT_FALSE(d.depthWrite);
        EXPECT_TRUE(d.stencil);
        EXPECT_EQ(d.stencilMask, 0xFFFFFFFFu);
        EXPECT_EQ(d.stencilFunc[0], 7);
        EXPECT_EQ(d.stencilFunc[1], 1);
        EXPECT_EQ(d.blend[0], 0);
        EXPECT_EQ(d.blend[1], 1);
    }
    // Darkening: alpha first where the stencil is at least 1, then colour.
    const int32_t quads[2][2] = {{0, 6}, {8, 9}};
    const uint32_t masks[2] = {8u, 0xFu};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ShadowDraw& d = draws[static_cast<size_t>(2 + i)];
        EXPECT_FALSE(d.primSet);
        // Two triangles that form the quad.
        EXPECT_EQ(d.vertexCount, 6);
        EXPECT_EQ(d.colourMask, masks[i]);
        EXPECT_EQ(d.blend[0], quads[i][0]);
        EXPECT_EQ(d.blend[1], quads[i][1]);
        EXPECT_EQ(d.colour, 0xA0000000u);
        EXPECT_EQ(d.stencilFunc[0], 2);
        EXPECT_EQ(d.stencilFunc[1], 1);
        EXPECT_EQ(d.depthFunc, 7);
        EXPECT_EQ(d.cullMode, 0);
        EXPECT_FALSE(d.depthWrite);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(d.stencilOps[k], 0);
    }
    // Everything put back.
    EXPECT_EQ(vxGetCullMode(), 1);
    EXPECT_TRUE(vxGetDepthWrite());
    EXPECT_EQ(vxGetDepthFunc(), 2);
    EXPECT_FALSE(vxIsStencilEnabled());
    EXPECT_EQ(vxGetColourWriteMask(), 0xFu);
    int32_t func = 0, reference = 0;
    uint32_t mask = 0;
    vxGetStencilFunc(&func, &reference, &mask);
    EXPECT_EQ(func, 7);
    EXPECT_EQ(reference, 0);
    float projectionAfter[16];
    vxGetMatrix(0, projectionAfter);
    EXPECT_TRUE(std::equal(projection, projection + 16, projectionAfter));

    // Nothing visible: nothing drawn.
    ShadowConfig().draws.clear();
    // The first Render used up the visible flags and nothing was drawn since, so even the
    // darkening quads are left out.
    Shadows()->Render(camera);
    EXPECT_TRUE(ShadowConfig().draws.empty());
}

TEST_F(ShadowVolumeTest, HiddenSlicesKeepTheSliceIndexInStep)
{
    auto model = MakeModel(3);
    model->instance.GetPose()->SetSliceVisibility(1, 0.0f);
    Draw(*model, {0.0f, 3.0f, 0.0f});
    EXPECT_EQ(LeafCaster(*model, 0).volumeVertices.size(), 36u);
    EXPECT_TRUE(LeafCaster(*model, 1).volumeVertices.empty());
    // The hidden slice is passed over without touching its caster, but it still takes up its
    // index. If it did not, the third slice would build into the second caster and leave its own
    // empty.
    EXPECT_EQ(LeafCaster(*model, 1).world, Math::Matrix43f::Identity());
    EXPECT_EQ(LeafCaster(*model, 2).volumeVertices.size(), 36u);
}

TEST_F(ShadowVolumeTest, AFailedLockDrawsNothing)
{
    struct Case {
        int32_t component;
        const char* trace;
    };
    const Case cases[] = {
        {0, "Could not lock shadow volume vertex positions, no stencil shadows will be displayed."},
        {2, "Could not lock shadow volume vertex normals, no stencil shadows will be displayed."},
    };
    auto model = MakeModel(1);
    ASSERT_TRUE(vxBeginScene());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        ShadowConfig().failingLock = c.component;
        ShadowConfig().draws.clear();
        // The height differs between the cases, 3 and then 5, so that the second one moves the
        // slice and builds a volume again. Drawing before the log is opened keeps its messages out
        // of the capture.
        Draw(*model, {0.0f, 3.0f + float(c.component), 0.0f});
        db::CaptureSink log;
        Shadows()->Render(CameraDesc{});
        EXPECT_TRUE(log.Contains(c.trace));
        EXPECT_TRUE(ShadowConfig().draws.empty());
        // An unchecked cast that depends on the recording device handing out sets derived from
        // MemoryVertexSet.
        auto* set = static_cast<vx::MemoryVertexSet*>(Shadows()->GetVertexSet());
        // Both components are checked in both cases, so a lock that succeeded must be released
        // when the other one fails.
        EXPECT_FALSE(set->IsLocked(0));
        EXPECT_FALSE(set->IsLocked(2));
    }
}

TEST_F(ShadowVolumeTest, AFullBufferKeepsTheNearestCasters)
{
    struct Queued {
        float distance;
        size_t vertices;
    };
    // 70,000 vertices queued; the middle one does not fit after the
    // nearest, the farthest still does.
    const Queued queued[] = {{30.0f, 30000}, {10.0f, 30000}, {20.0f, 40000}};
    for (const Queued& q : queued) {
        ShadowCaster* caster = Shadows()->AddCaster(nullptr, 0);
        Shadows()->SetCasterState(caster, ShadowCaster::kStateVolume);
        caster->world.SetTranslation({q.distance, 0.0f, 0.0f});
        caster->volumeVertices.assign(q.vertices, {1.0f, 2.0f, 3.0f});
        caster->volumeNormals.assign(q.vertices / 3, {0.0f, 1.0f, 0.0f});
        // These casters have no owner and were not drawn, so state, position, volume and
        // visibility are filled in by hand.
        caster->visible = true;
    }
    ASSERT_TRUE(vxBeginScene());
    CameraDesc camera;
    Shadows()->Render(camera);
    ASSERT_FALSE(ShadowConfig().draws.empty());
    EXPECT_EQ(ShadowConfig().draws[0].indexCount, 60000);
    const std::vector<ShadowCaster*>& order = Shadows()->GetDrawList();
    // The list keeps the caster that was passed over, sorted by squared distance from the camera
    // at the origin: 100, 400, 900.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_FLOAT_EQ(order[0]->distanceSq, 100.0f);
    EXPECT_FLOAT_EQ(order[2]->distanceSq, 900.0f);
}

TEST_F(ShadowVolumeTest, AHorizontalLightGivesBoundedVolumes)
{
    // A light level with the ground never reaches y = 0 along its own
    // direction; the volume is tilted down so that the shadow ends.
    auto model = MakeModel(1);
    for (const Math::Vector3f& direction :
         {Math::Vector3f{1.0f, 0.0f, 0.0f}, Math::Vector3f{0.0f, 0.0f, 1.0f}, Math::Vector3f{1.0f, 1e-7f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << direction.x << " " << direction.y << " " << direction.z);
        SetLight(direction);
        // A new light direction is given to a slice already standing at y = 3 from the previous
        // round. Moving it away and back makes sure the volume under test was built for this
        // light.
        Draw(*model, {0.0f, 5.0f, 0.0f});
        Draw(*model, {0.0f, 3.0f, 0.0f}); // moved: rebuilt for this light
        const ShadowCaster& caster = LeafCaster(*model, 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(caster.bounds.centre[k]));
            EXPECT_TRUE(std::isfinite(caster.bounds.extents[k]));
            EXPECT_LT(caster.bounds.extents[k], 200.0f);
        }
        // The lower edge of the bounds, centre minus half height, has to lie on y = 0 although the
        // cube itself spans only 2 to 4.
        EXPECT_NEAR(caster.bounds.centre.y - caster.bounds.extents.y, 0.0f, 1e-3f); // down to the ground
        // One infinite or undefined coordinate makes the sum non-finite, so a single check covers
        // all three.
        for (const Math::Vector3f& v : caster.volumeVertices) EXPECT_TRUE(std::isfinite(v.x + v.y + v.z));
        EXPECT_FALSE(caster.volumeVertices.empty());
        EXPECT_TRUE(caster.visible);
    }
}

} // namespace
