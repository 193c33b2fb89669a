// The front end's 3D content on the sample mod's scene models
// (Art/UI/3D_Models, tools/MakeSampleModels) and model lists, drawn on the
// render tests' recording device: what loads, where the models stand, how
// the sides react, how the camera path follows the model's animated camera
// and that a draw leaves the device as it found it.
#include "Src/FrontEnd/CampaignFrontEndScene.h"
#include "Src/FrontEnd/FrontEndScene.h"
#include "Src/FrontEnd/FrontEndSceneSupport.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/UnitCustomizationPreviewWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/ModelWidget.h"
#include "Src/FrontEnd/tests/SceneTestSupport.h"

#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/VariableList.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/File/FilePath.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/MathBox/MathBox.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Simulation/CameraInputTarget.h"
#include "Simulation/CameraManager.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/TeamColour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using scenetest::BoolVariable;
using scenetest::DeviceStates;

// Gives each test a recording device, the sample data and the global managers that scenes and
// widgets register with. Scenes and widgets are locals of the test bodies, so they are gone before
// TearDown destroys those managers.
class FrontEndScenes : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        // A failed assertion in SetUp skips the test body, so no test runs against missing sample
        // data.
        ASSERT_TRUE(FilePath::AddAlias("data", "scene tests", 100,
                                       FilePathHD::Create(GRAVETIDE_DATA_DIR "/Zubr/Data", FilePath::Mode_Read)));
        // The team colours paint through the processor math library.
        MathBox::Initialize(true, MathBox::kVersion);
        Inv::Warehouse::Setup();
        ra::CameraManager::Create();
        LightManager::Create(4);
    }
    // Undoes SetUp step by step in reverse order; the device goes last because the managers and
    // the warehouse were set up on top of it.
    void TearDown() override
    {
        LightManager::Destroy();
        ra::CameraManager::Destroy();
        Inv::Warehouse::Shutdown();
        MathBox::Shutdown();
        FilePath::RemoveAlias("data", "scene tests");
        RenderDeviceTest::TearDown();
    }
    // Returns how many draws the callback recorded. The record is shared, so it is cleared first
    // and earlier drawing does not count. The begin check is an EXPECT because gtest's fatal
    // assertions cannot be used in a function that returns a value.
    static size_t DrawsOf(const std::function<void()>& draw)
    {
        rendertest::Draws().clear();
        // The screen's drawing runs inside the device's scene.
        EXPECT_TRUE(vxBeginScene());
        draw();
        vxEndScene();
        return rendertest::Draws().size();
    }
};

TEST_F(FrontEndScenes, TheMainSceneShowsTheRaceOfTheProfile)
{
    std::unique_ptr<FrontEndScene> scene = FrontEndScene::Create(FrontEndScene::kModelName, true);
    ASSERT_NE(scene->GetMainModel(), nullptr);
    std::vector<std::string> races;
    for (const FrontEndScene::SceneRaceModel& race : scene->GetRaceModels()) races.push_back(race.race);
    EXPECT_EQ(races, (std::vector<std::string>{"zubr_herd", "iron_march", "ash_court"})) << "the default model last";
    // Creating the scene registers exactly one camera input, its camera path, which stays inactive
    // until it is switched on.
    ASSERT_EQ(ra::CameraManager::Instance()->GetInputCount(), 1u);
    EXPECT_FALSE(scene->GetCameraPath()->IsActive());
    EXPECT_EQ(scene->DefaultRaceIndex(), 2) << "no veylin_race: the last race model";

    struct Case {
        const char* race;
        int32_t selected;
    };
    // The rows run on one scene, so each starts from the race the row before left. "IRON_MARCH"
    // finds index 1 although the model is called "iron_march"; "nobody's" has no model and falls
    // back to the default at index 2.
    const Case cases[] = {{"IRON_MARCH", 1}, {"nobody's", 2}, {"zubr_herd", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.race);
        scene->SetRace(c.race);
        EXPECT_EQ(scene->GetSelectedRace(), c.selected);
        EXPECT_EQ(scene->GetCurrentRace(), c.race) << "kept as given, even without a model of its own";
        EXPECT_FALSE(scene->RaceDiffers(c.race));
    }
    // The loop ended on "zubr_herd", so that is the race these two comparisons are made against.
    EXPECT_TRUE(scene->RaceDiffers("Iron_March"));
    EXPECT_FALSE(scene->RaceDiffers("ZUBR_HERD")) << "case is ignored";

    scene->GetCameraPath()->SetActive(true);
    scene->Update(0.1f);
    // Unusual states are set before the draw, so a draw that put back fixed defaults instead of
    // the states it found would fail the comparison.
    DeviceStates::SetOdd();
    const DeviceStates before = DeviceStates::Read();
    EXPECT_EQ(DrawsOf([&] { scene->Render(); }), 2u) << "the stage and the race model";
    DeviceStates::Read().ExpectEqual(before);

    // The scene goes with its camera path.
    scene.reset();
    EXPECT_EQ(ra::CameraManager::Instance()->GetInputCount(), 0u);
}

// The army paints the race model: its body texture (team-colourable, with
// its default pattern beside it) gets eight variant slots and the painted
// texture in slot 0; the same army again is no change, another one is.
TEST_F(FrontEndScenes, TheArmyPaintsTheRaceModel)
{
    // Every army is known, in colours of its own name's length.
    class Armies final : public GameInfoServices {
    public:
        std::shared_ptr<TeamColour::UserChoice> GetTeamColourForForce(std::u16string_view force) override
        {
            // The name's length goes into every colour, so two armies with names of different
            // length get different colours. Colour 2 of "Red Herd" (8 characters) is 0xFF480000,
            // that of "Blue Herd" (9) is 0xFF490000. The largest sum, 0x80 + 9, still fits in its
            // byte.
            auto choice = std::make_shared<TeamColour::UserChoice>();
            choice->GetUnitCustomization().SetForceName(std::u16string(force).c_str());
            for (uint32_t i = 0; i < 5; ++i)
                choice->GetUnitCustomization().SetColour(i, 0xFF000000u | ((0x20u * i + force.size()) << 16));
            return choice;
        }
    } services;
    GameInfoServices::Set(&services);
    std::unique_ptr<FrontEndScene> scene = FrontEndScene::Create(FrontEndScene::kModelName, true);
    scene->SetRace("zubr_herd");
    scene->SetForce(u"Red Herd");
    EXPECT_EQ(scene->GetForceName(), u"Red Herd");
    EXPECT_FALSE(scene->ForceDiffers(u"Red Herd"));
    EXPECT_TRUE(scene->ForceDiffers(u"Blue Herd"));

    // The shader belongs to the model of the scene, so body may be used only until scene.reset()
    // below.
    const RenderModel& warrior = *scene->GetRaceModels()[0].model->Instance().GetModel();
    auto* body = dynamic_cast<ShaderImp*>(warrior.GetMeshGroup()->GetMaterial(0).shader->GetData());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetVariantCount(), 8);
    Inv::Resource* painted = nullptr;
    // A swap is the way to look into a slot: it hands out the texture together with the slot's
    // reference and leaves the slot empty. The texture must therefore go back before the next
    // draw, and the reference must be released once.
    body->SwapVariantTexture(&painted, 0, nullptr);
    ASSERT_NE(painted, nullptr);
    EXPECT_NE(painted, body->GetChannelTexture(0)) << "painted, not the exported texture";
    Inv::Resource* emptied = nullptr;
    body->SwapVariantTexture(&emptied, 0, painted); // put back (referenced again by the slot)
    painted->Release();                             // the reference the first swap handed over

    // A second army replaces the painted texture: the old one leaves the
    // warehouse, so the shader must build its diffuse channel afresh rather
    // than draw on with the freed texture.
    ASSERT_TRUE(vxBeginScene());
    // The draw builds the dirty channels. Without it the diffuse bit could still be set from the
    // first painting, and the check after the second army would prove nothing.
    scene->Render();
    vxEndScene();
    EXPECT_EQ(body->GetDirtyChannels() & 1u, 0u) << "drawn: nothing left to build";
    scene->SetForce(u"Blue Herd");
    EXPECT_NE(body->GetDirtyChannels() & 1u, 0u) << "the diffuse channel is built again at the next draw";
    // The scene goes first, while the services are still registered; then the registration is
    // cleared, since the services object is a local of this test.
    scene.reset();
    GameInfoServices::Set(nullptr);
}

// A stage that cannot be loaded still yields a scene object, so callers need no null check on the
// scene itself. Its update and draw must cope with having no main model and no race models.
TEST_F(FrontEndScenes, WithoutTheStageTheMainSceneIsEmpty)
{
    std::unique_ptr<FrontEndScene> scene = FrontEndScene::Create("Art/UI/3D_Models/No_Such_Stage", true);
    EXPECT_EQ(scene->GetMainModel(), nullptr);
    EXPECT_TRUE(scene->GetRaceModels().empty());
    // SetRace was not called here, and the empty name must not count as a change of race.
    EXPECT_FALSE(scene->RaceDiffers(""));
    scene->Update(0.1f);
    EXPECT_EQ(DrawsOf([&] { scene->Render(); }), 0u);
}

TEST_F(FrontEndScenes, TheCampaignSceneStandsEachSideOnItsMarkers)
{
    std::unique_ptr<CampaignFrontEndScene> scene =
        CampaignFrontEndScene::Create(CampaignFrontEndScene::kModelName, true);
    ASSERT_NE(scene->GetMainModel(), nullptr);
    const auto& markers = scene->GetMarkerModels();
    ASSERT_EQ(markers.size(), 4u);
    // Side 1 is order and side 2 disorder, as in the steps further down; 0 stands there for
    // neither.
    const int32_t sides[4] = {1, 1, 2, 2};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(markers[i].side, sides[i]) << i;
    EXPECT_EQ(markers[0].clickMotionTime, 2.0f);
    EXPECT_EQ(markers[1].clickMotionTime, 3.0f) << "the default";
    // No team colour texture of the sample's: slot 1 shows the body's own.
    const RenderModel& warrior = *markers[0].model->Instance().GetModel();
    auto* body = dynamic_cast<ShaderImp*>(warrior.GetMeshGroup()->GetMaterial(0).shader->GetData());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetVariantCount(), 8);
    Inv::Resource* slot = nullptr;
    // The same look into a slot as for the army's texture, here for slot 1: swap out, compare,
    // swap back, release once. The slot must be filled again because the scene is drawn
    // afterwards.
    body->SwapVariantTexture(&slot, 1, nullptr);
    EXPECT_EQ(slot, body->GetChannelTexture(0));
    Inv::Resource* emptied = nullptr;
    body->SwapVariantTexture(&emptied, 1, slot);
    if (slot) slot->Release();

    // The pose is read only after an update, which is what puts the models on their markers;
    // transformPending is false from then on.
    scene->GetCameraPath()->SetActive(true);
    scene->Update(0.1f);
    // The warrior's spine (1 above its origin) on the marker "order_1".
    const Math::Vector3f at = markers[0].model->Instance().GetPose()->GetBoneTransform(1).GetTranslation();
    EXPECT_NEAR(at.x, -3.0f, 1e-4f);
    EXPECT_NEAR(at.y, 1.0f, 1e-4f);
    EXPECT_NEAR(at.z, -1.0f, 1e-4f);
    EXPECT_FALSE(markers[0].transformPending);

    DeviceStates::SetOdd();
    const DeviceStates before = DeviceStates::Read();
    EXPECT_EQ(DrawsOf([&] { scene->Render(); }), 5u) << "four marker models and the stage";
    DeviceStates::Read().ExpectEqual(before);

    // One row per call: the hover and click variables of an order model
    // (0) and a disorder model (2, click motion 2 s) after it.
    struct Step {
        // The steps build on one another: highlights and running clicks carry over from row to
        // row. A side of -1 makes no Highlight call and an update of 0 no Update call, so a row
        // can test either one alone.
        const char* what;
        int32_t side;
        bool hover;
        float update;
        bool orderOver, orderClick, disorderOver, disorderClick;
    };
    // Highlight with hover sets only the "over" variable of that side; without hover it also
    // starts the click. A side whose click is running keeps both variables whatever is pointed at.
    // The click lasts 2 s: after 1.0 s it is still on, after 1.0 + 1.5 = 2.5 s it is off, while
    // "over" stays set.
    const Step steps[] = {
        {"point at order", 1, true, 0.0f, true, false, false, false},
        {"leave", 0, false, 0.0f, false, false, false, false},
        {"choose disorder", 2, false, 0.0f, false, false, true, true},
        {"a second of its click", -1, false, 1.0f, false, false, true, true},
        {"leaving does not cut it short", 0, false, 0.0f, false, false, true, true},
        {"pointing elsewhere neither", 1, true, 0.0f, true, false, true, true},
        {"the click ends after 2 s", -1, false, 1.5f, true, false, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.side >= 0) scene->Highlight(step.side, step.hover);
        if (step.update > 0.0f) scene->Update(step.update);
        // One model stands for each side: markers 0 and 1 are order, 2 and 3 disorder.
        RenderModelInstance& order = markers[0].model->Instance();
        RenderModelInstance& disorder = markers[2].model->Instance();
        EXPECT_EQ(BoolVariable(order, "Frontend_Mouse_Over"), step.orderOver);
        EXPECT_EQ(BoolVariable(order, "Frontend_Mouse_Click"), step.orderClick);
        EXPECT_EQ(BoolVariable(disorder, "Frontend_Mouse_Over"), step.disorderOver);
        EXPECT_EQ(BoolVariable(disorder, "Frontend_Mouse_Click"), step.disorderClick);
    }
}

// The stage's first camera moves in by 1.5 over 4 s and back over the next
// 4 s; the path's eye follows the animated camera, keys interpolated.
TEST_F(FrontEndScenes, TheCameraPathFollowsTheModelsAnimatedCamera)
{
    std::unique_ptr<SceneModel> stage = LoadSceneModel(FrontEndScene::kModelName, FrontEndScene::kStartAction);
    ASSERT_NE(stage, nullptr);
    CampaignFrontEndCameraPath path;
    // An update without a source must neither fail nor move the camera, since a path exists before
    // its model is known.
    path.Update(0.0f);
    EXPECT_EQ(path.GetCamera().GetPosition().z, 0.0f) << "no source: the identity view";
    path.SetSource(&stage->Instance(), 0);

    struct Sample {
        float time; // since the start action began
        float z;
    };
    // The eye starts at z = 11 and moves 1.5 in 4 s. After 1 s it is at 11 - 1.5 / 4 = 10.625,
    // after 4 s at 9.5, and after 6 s, halfway back, at 10.25. At 8 s the loop is closed.
    const Sample samples[] = {{0.0f, 11.0f}, {1.0f, 10.625f}, {4.0f, 9.5f}, {6.0f, 10.25f}, {8.0f, 11.0f}};
    float now = 0.0f;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.time);
        RenderModelInstance& instance = stage->Instance();
        // UpdateMotions takes the time passed, not the time reached, hence the difference to the
        // last sample. The path is updated after the instance because it reads the camera from the
        // instance's current pose; the other way round it would lag one sample behind.
        instance.UpdateMotions(s.time - now);
        instance.UpdatePoseEvents();
        now = s.time;
        path.Update(0.0f);
        const Math::Vector3f eye = path.GetCamera().GetPosition();
        EXPECT_NEAR(eye.x, 0.0f, 1e-3f);
        EXPECT_NEAR(eye.y, 3.2f, 1e-3f);
        EXPECT_NEAR(eye.z, s.z, 1e-3f);
    }
    // The path keeps a pointer to the instance, so the source is taken away when the model is no
    // longer to be followed; the camera index then reads -1.
    path.SetSource(nullptr, 0);
    EXPECT_EQ(path.GetSourceCamera(), -1);
}

TEST(FrontEndSceneFrames, LongAndBrokenFrameTimesAreCut)
{
    struct Case {
        float in, out;
    };
    // The upper limit of 0.125 s is itself allowed, and 0.5 s is cut down to it. Negative times
    // become 0, and so does NAN, which needs care because every ordered comparison with it is
    // false.
    const Case cases[] = {{0.05f, 0.05f}, {0.125f, 0.125f}, {0.5f, 0.125f}, {-1.0f, 0.0f}, {NAN, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ClampSceneFrameTime(c.in), c.out);
    }
}

// A model widget kind with nothing of its own to load.
class PlainModelWidget final : public ModelWidget {
public:
    using ModelWidget::ModelWidget;
    void Load() override {}
    // The camera path may be following one of the models (see UseModelCamera), so it is removed
    // before they are released.
    void Unload() override
    {
        RemoveCameraPath();
        ReleaseModels();
    }
};

TEST_F(FrontEndScenes, AModelWidgetDrawsItsModelsOnlyFromTheSecondUpdateOn)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.LoadScreen("ModelWidgetTest");
    ASSERT_NE(screen, nullptr);
    screen->CreateWidget("customModels", UI::WidgetKind::Custom)->rect = {0.0f, 1.0f, 0.0f, 1.0f};
    {
        // The inner block ends the widget's life before its screen is unloaded, as the widget was
        // built on that screen.
        PlainModelWidget widget(screen, "customModels");
        widget.CreateCameraPath("ModelWidgetTestCamera");
        widget.Activate();
        // Three updates without a model: there is still nothing to draw, and they do not count for
        // the model added afterwards, which needs two updates of its own.
        for (int i = 0; i < 3; ++i) widget.Update(0.1f);
        EXPECT_EQ(DrawsOf([&] { widget.Render(widget.GetWidget()); }), 0u) << "no model, nothing drawn";

        widget.Deactivate();
        const int32_t scout = widget.AddModel("Art/EBPs/zubr_scout");
        widget.UseModelCamera(scout); // the scout has no camera: logged, the view stays
        widget.Activate();
        EXPECT_TRUE(widget.GetModel(scout)->GetLightLevel());
        // Each round draws first and updates after, so the draws come after 0, 1 and 2 updates,
        // and the third is the first to show the scout.
        const size_t drawn[3] = {0, 0, 1};
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(DrawsOf([&] { widget.Render(widget.GetWidget()); }), drawn[frame]);
            widget.Update(0.1f);
        }
        DeviceStates::SetOdd();
        const DeviceStates before = DeviceStates::Read();
        EXPECT_EQ(DrawsOf([&] { widget.Render(widget.GetWidget()); }), 1u);
        DeviceStates::Read().ExpectEqual(before);

        EXPECT_EQ(widget.StartEvent(widget.GetModel(scout), "no_such_event"), 0) << "nothing started";
        // A null model is accepted and also answers 0, so the result of a failed lookup can be
        // passed straight on.
        EXPECT_EQ(widget.StartEvent(nullptr, "scout_footstep"), 0);
        // Deleted while loaded: the widget's models and camera path go with it.
    }
    EXPECT_EQ(ra::CameraManager::Instance()->GetInputCount(), 0u);
    screens.UnloadScreen("ModelWidgetTest");
}

TEST(TeamColourSwatches, EachArtLabelNamesItsFiveColourRectangles)
{
    struct Case {
        const char* label;
        int32_t colour;
        bool found;
        int32_t id;
    };
    // The ids do not run in colour order: "artTeamColor" has 246078 for colour 0, but 246082 for
    // colour 3 and 246081 for colour 4, so an id cannot be had by adding the colour to the first
    // one. Labels must match in case, and colours run from 0 to 4.
    const Case cases[] = {
        {"artTeamColor", 0, true, 246078},
        {"artTeamColor", 3, true, 246082},
        {"artTeamColor", 4, true, 246081},
        {"artPlayerTeamColor1", 2, true, 344057},
        {"artPlayerTeamColor2", 3, true, 344072},
        {"artteamcolor", 0, false, -1},
        {"artTeamColor", 5, false, -1},
        {"artTeamColor", -1, false, -1},
        {nullptr, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label ? c.label : "(null)");
        SCOPED_TRACE(c.colour);
        // Starts at a value that is no expected result, so the -1 after a failed lookup shows that
        // the function wrote it.
        int32_t id = 7;
        EXPECT_EQ(GetTeamColourSwatchId(c.label, c.colour, id), c.found);
        EXPECT_EQ(id, c.id);
    }
}

// A window wider than 4:3 narrows the campaign scene's camera to the
// centred 4:3 column; a 4:3 or narrower one leaves it whole.
TEST(FrontEndSceneFrames, WideWindowsDrawTheCampaignSceneInACentredColumn)
{
    // The window size is global to the process, so it is kept here and put back at the end. The
    // checks in the loop are all EXPECTs, so a failure does not skip that last step.
    const int32_t width = Plat::Window::GetWidth();
    const int32_t height = Plat::Window::GetHeight();
    struct Case {
        int32_t width, height;
        float left, right;
    };
    // 720 x 1.3333333 rounds down to a column of 959 pixels.
    const Case cases[] = {
        {1280, 720, 160.5f / 1280.0f, 1.0f - 160.5f / 1280.0f}, {1024, 768, 0.0f, 1.0f}, {800, 800, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Plat::Window::SetWindowSize(0, 0, c.width, c.height);
        CameraDesc camera;
        // Aspects here are height over width: 720 / 1280 = 0.5625 for the wide window, and 0.75
        // for a 4:3 one.
        camera.windowAspect = static_cast<float>(c.height) / static_cast<float>(c.width);
        camera.SetViewport({0.0f, 1.0f, 0.0f, 1.0f});
        // At 1280 x 720 the column of 959 pixels leaves (1280 - 959) / 2 = 160.5 pixels on each
        // side. Its aspect is 720 / 959 = 0.7508, which is why the 4:3 check allows 1e-3.
        NarrowToFourByThree(camera);
        EXPECT_FLOAT_EQ(camera.viewport.x0, c.left);
        EXPECT_FLOAT_EQ(camera.viewport.x1, c.right);
        EXPECT_FLOAT_EQ(camera.viewport.y0, 0.0f);
        EXPECT_FLOAT_EQ(camera.viewport.y1, 1.0f);
        if (c.width == 1280) {
            EXPECT_NEAR(camera.aspect, 0.75f, 1e-3f) << "the column is 4:3";
        }
    }
    Plat::Window::SetWindowSize(0, 0, width, height);
}

// The army painter's preview views the warrior through its
// "army_painter_camera" (4 in front, turned half round, level) and frames
// the scout, which has none, by its bounds at fixed angles.
TEST_F(FrontEndScenes, ThePreviewPlacesItsCameraFromTheModelOrItsBounds)
{
    struct Case {
        const char* model;
        float yaw, pitch, fov;
        // True when the model has no camera of its own, so that distance and target come from its
        // bounds.
        bool framed;
    };
    const Case cases[] = {{"zubr_warrior", -3.14159265f, 0.0f, 0.8f, false},
                          {"zubr_scout", -2.7258f, 0.237776f, 0.7f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        UnitCustomizationPreviewWidget preview;
        EXPECT_FALSE(preview.IsRunning());
        // The preview does not run until its light is set up; Stop ends both again, and the light
        // id goes back to kNone.
        preview.SetupLight();
        EXPECT_TRUE(preview.IsRunning());
        EXPECT_NE(preview.GetLightId(), SceneBackgroundLight::kNone);
        preview.SetModel(c.model);
        preview.Refresh();
        ASSERT_NE(preview.GetInstance(), nullptr);
        ra::CameraInputTarget& camera = *preview.GetCameraInput();
        EXPECT_NEAR(preview.GetYaw(), c.yaw, 1e-4f);
        EXPECT_NEAR(preview.GetPitch(), c.pitch, 1e-4f);
        EXPECT_NEAR(camera.GetCamera().fov, c.fov, 1e-6f);
        const BoundVolume& bounds = preview.GetInstance()->GetModel()->GetBoundVolume();
        // Framing takes four times the larger of the first two box extents and ignores the third:
        // extents of 0.5 and 0.9 would put the camera 3.6 away. The warrior's own camera stands at
        // a fixed 4.
        const float distance = c.framed ? 4.0f * std::max(bounds.boxExtents[0], bounds.boxExtents[1]) : 4.0f;
        EXPECT_NEAR(camera.GetDistance(), distance, 1e-4f);
        if (c.framed) {
            EXPECT_NEAR(camera.GetTarget().y, bounds.boxCentre[1], 1e-5f) << "aimed at the middle of its bounds";
        } else {
            EXPECT_NEAR(camera.GetTarget().y, 1.0f, 1e-5f) << "aimed where the camera looks";
        }

        preview.Stop();
        EXPECT_FALSE(preview.IsRunning());
        EXPECT_EQ(preview.GetInstance(), nullptr);
        EXPECT_EQ(preview.GetLightId(), SceneBackgroundLight::kNone);
    }
    EXPECT_EQ(ra::CameraManager::Instance()->GetInputCount(), 0u) << "each preview takes its camera input with it";
}

// The colours paint the unit once per change: the same colours again keep
// the painted texture, other colours replace it.
TEST_F(FrontEndScenes, ThePreviewPaintsItsUnitInTheArmysColours)
{
    UnitCustomizationPreviewWidget preview;
    preview.SetupLight();
    preview.SetModel("zubr_warrior");
    TeamColour::UnitCustomization red;
    for (uint32_t i = 0; i < 5; ++i) red.SetColour(i, 0xFFC02010u + i);
    // Blue differs from red in colour 0 alone, so a single changed colour out of five must be
    // enough to paint again.
    TeamColour::UnitCustomization blue = red;
    blue.SetColour(0, 0xFF1020C0u);

    // Looks at the texture in slot 0 and leaves the shader as it was. The pointer returned carries
    // no reference: the slot's own keeps the texture alive, and only until the unit is painted
    // again. Null means that the shader does not have its eight slots or that slot 0 is empty.
    const auto painted = [&]() -> Inv::Resource* {
        const RenderModel& model = *preview.GetInstance()->GetModel();
        auto* body = dynamic_cast<ShaderImp*>(model.GetMeshGroup()->GetMaterial(0).shader->GetData());
        if (body == nullptr || body->GetVariantCount() != 8) return nullptr;
        Inv::Resource* texture = nullptr;
        body->SwapVariantTexture(&texture, 0, nullptr);
        Inv::Resource* emptied = nullptr;
        body->SwapVariantTexture(&emptied, 0, texture); // put back
        if (texture) texture->Release();                // the reference the first swap handed over
        return texture;
    };
    preview.SetCustomization(red);
    ASSERT_NE(preview.GetInstance(), nullptr);
    Inv::Resource* first = painted();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(preview.IsShaderVariantOn());
    preview.SetCustomization(red);
    EXPECT_EQ(painted(), first) << "the same colours paint nothing";
    preview.SetCustomization(blue);
    // The first texture may be gone by now, so its address is compared but not followed.
    EXPECT_NE(painted(), first);
    // The count goes up with each SetCustomization call, including the repeated red one that
    // painted nothing: red, red, blue make 3.
    EXPECT_EQ(preview.GetCustomizationCount(), 3u);
    EXPECT_TRUE(preview.GetCustomization().Equals(blue));
}

TEST_F(FrontEndScenes, ThePreviewDrawsItsUnitAndPutsTheDeviceBack)
{
    UnitCustomizationPreviewWidget preview;
    preview.SetupLight();
    EXPECT_EQ(DrawsOf([&] { preview.Render(); }), 0u) << "no model, nothing drawn";
    preview.SetModel("zubr_warrior");
    preview.Refresh();
    preview.Update(0.1f);
    const RenderModel& model = *preview.GetInstance()->GetModel();
    Shader& body = *dynamic_cast<Shader*>(model.GetMeshGroup()->GetMaterial(0).shader->GetData());
    // The material's values are read before the first draw, so both rounds compare with the
    // untouched state and not with what the round before left.
    int32_t source = 0, destination = 0;
    body.GetBlend(&source, &destination);
    const int32_t mode = body.GetChannelMode(0);
    const uint32_t colour = body.GetChannelColour(0);
    // Half opacity has to change how the body blends while it is drawn; the checks after the draw
    // see to it that none of this stays in the shader. Both opacities take a single draw.
    for (float opacity : {1.0f, 0.5f}) {
        SCOPED_TRACE(opacity);
        preview.SetOpacity(opacity);
        DeviceStates::SetOdd();
        const DeviceStates before = DeviceStates::Read();
        EXPECT_EQ(DrawsOf([&] { preview.Render(); }), 1u);
        DeviceStates::Read().ExpectEqual(before);
        int32_t s = -1, d = -1;
        body.GetBlend(&s, &d);
        EXPECT_EQ(s, source);
        EXPECT_EQ(d, destination);
        EXPECT_EQ(body.GetChannelMode(0), mode);
        EXPECT_EQ(body.GetChannelColour(0), colour) << "a see-through draw leaves the material as it was";
    }
    // Stop drops the unit and also resets the opacity, which the loop left at 0.5, so the next
    // unit does not start half transparent.
    preview.Stop();
    EXPECT_EQ(preview.GetOpacity(), 1.0f);
    EXPECT_EQ(DrawsOf([&] { preview.Render(); }), 0u);
}

// Dragging turns the camera only with a mouse button held and only past a
// threshold; the drag is the preview's own (consumed) once a button is held.
TEST_F(FrontEndScenes, DraggingWithAButtonHeldTurnsThePreview)
{
    UnitCustomizationPreviewWidget preview;
    preview.SetupLight();
    preview.SetModel("zubr_warrior");
    preview.Refresh();
    // The event given to OnInput says nothing about held buttons, so a press has to pass through
    // the platform input: pushed, then polled. The queue is drained afterwards so that no event is
    // left for a later reader.
    const auto hold = [](int32_t key, bool down) {
        Plat::InputEvent event;
        event.kind = down ? Plat::InputEventKind::Press : Plat::InputEventKind::Release;
        event.key = key;
        event.state = down ? 1 : 0;
        Plat::Input::PushEvent(event);
        Plat::Input::Poll();
        for (Plat::InputEvent drained; Plat::Input::PopEvent(drained);) {}
    };
    // Radians turned per unit of drag: 5 x 1.57079633 = 7.854. A drag of 0.1 across thus turns the
    // yaw by -0.785, an eighth of a circle, and 0.01 down raises the pitch by 0.0785.
    constexpr float kRate = 5.0f * 1.57079633f;
    struct Case {
        const char* what;
        int32_t key; // held, -1: none
        int32_t kind;
        float dx, dy;
        bool consumed;
        float yaw, pitch; // changes
    };
    const Case cases[] = {
        {"no button", -1, Plat::InputEventKind::PointerMove, 0.1f, 0.01f, false, 0.0f, 0.0f},
        {"left button, across", Plat::InputKey::MouseLeft, Plat::InputEventKind::PointerMove, 0.1f, 0.0f, true,
         -kRate * 0.1f, 0.0f},
        {"right button, down", Plat::InputKey::MouseRight, Plat::InputEventKind::PointerMove, 0.0f, 0.01f, true, 0.0f,
         kRate * 0.01f},
        {"too small to turn", Plat::InputKey::MouseLeft, Plat::InputEventKind::PointerMove, 0.0001f, -0.0001f, true,
         0.0f, 0.0f},
        {"not a move", Plat::InputKey::MouseLeft, Plat::InputEventKind::Press, 0.1f, 0.1f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.key >= 0) hold(c.key, true);
        // The angles add up from case to case, so each case compares the change and not the angle
        // itself.
        const float yaw = preview.GetYaw();
        const float pitch = preview.GetPitch();
        Plat::InputEvent event;
        event.kind = c.kind;
        event.dx = c.dx;
        event.dy = c.dy;
        EXPECT_EQ(preview.OnInput(event), c.consumed);
        EXPECT_NEAR(preview.GetYaw() - yaw, c.yaw, 1e-5f);
        EXPECT_NEAR(preview.GetPitch() - pitch, c.pitch, 1e-5f);
        // The button is released again, otherwise it would still count as held in the next case.
        if (c.key >= 0) hold(c.key, false);
    }
}

} // namespace

// A scene file's light: components within 0 to 16 are taken, the others
// (negative, infinite, not a number, beyond) keep their defaults with a line.
TEST(FrontEndSceneLight, ComponentsOutsideTheirRangeKeepTheirDefaults)
{
    LuaConfig config("FrontendModels");
    // In Lua 1/0 gives infinity and 0/0 a NaN, not errors, so both reach the range check as
    // numbers.
    ASSERT_TRUE(config.RunString("light = { diffuse_r = 0.5, diffuse_g = 1/0, diffuse_b = 0/0, ambient_r = -1, "
                                 "ambient_g = 16, specular_r = 17 }"));
    const SceneLightSettings defaults;
    SceneLightSettings light;
    db::CaptureSink sink;
    light.Read(config);
    EXPECT_EQ(light.diffuse[0], 0.5f);
    EXPECT_EQ(light.diffuse[1], defaults.diffuse[1]);
    EXPECT_EQ(light.diffuse[2], defaults.diffuse[2]);
    EXPECT_EQ(light.ambient[0], defaults.ambient[0]);
    // The upper bound belongs to the range: 16 is taken while 17 is refused.
    EXPECT_EQ(light.ambient[1], 16.0f);
    EXPECT_EQ(light.specular[0], defaults.specular[0]);
    size_t refused = 0;
    // Counts the lines that begin with the prefix. There are four, for diffuse_g, diffuse_b,
    // ambient_r and specular_r; components missing from the table, such as ambient_b, keep their
    // defaults without a line.
    for (const std::string& line : sink.Texts()) refused += line.rfind("FRONT END -- '", 0) == 0;
    EXPECT_EQ(refused, 4u);
}
