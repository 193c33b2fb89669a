// The campaign's 3D widgets on the sample mod's campaign (Mods/Zubr) and its
// map models (tools/MakeSampleModels), drawn on the render tests' recording
// device: the map view's overlay colours, pulse and blink, its shader-hook
// hand-overs between selection and highlight, the commander icons and
// arrows of its Flash overlay; and the race selection's models and flow.
#include "Src/FrontEnd/UIFrontEnd/Widgets/MetaMapMapViewWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/MetaMapRaceSelectionWidget.h"

#include "Cross/RenderAnim/EventList.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/VariableList.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/Util/Dictionary.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Simulation/CameraManager.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/FrontEnd/tests/SceneTestSupport.h"
#include "Src/GameObj/GameObjData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The packed colours carry full alpha in their top byte and the three colour channels below it,
// eight bits each. The pulse test splits them byte by byte, and its half-way value is the mean of
// the neutral and the selected colour.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kHerd = 0xFFB04020u;   // army 0, the player's
constexpr uint32_t kColumn = 0xFF4060B0u; // army 1
constexpr uint32_t kNeutral = 0xFF808080u;
constexpr uint32_t kSelected = 0xFFFFE040u;

// Sets up what both widgets need: the recording device, the camera and light managers, a started
// campaign, and a bare screen with one custom widget for the 3D view and one Flash widget for the
// overlay. The tests make their own map or race widget on that screen and unload it themselves,
// while the device and managers still exist.
class CampaignWidgets : public SampleModFrontEndTest {
protected:
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        // A failed assertion in the base class only leaves the base's SetUp, so this one has to
        // stop by itself before it builds on a half-made front end.
        if (HasFatalFailure()) return;
        m_device.Open();
        ra::CameraManager::Create();
        LightManager::Create(4);
        campaign = CurrentCampaign();
        ASSERT_NE(campaign, nullptr);
        ASSERT_TRUE(campaign->StartCampaign(0, 1));
        screen = UI::ScreenManager::i().LoadScreen("CampaignWidgetsTest");
        ASSERT_NE(screen, nullptr);
        // The screen is put together by hand, so these widget names must match the ones given to
        // the map and race widgets and to the Flash binding below.
        screen->CreateWidget("customMapView", UI::WidgetKind::Custom)->rect = {0.0f, 1.0f, 0.0f, 1.0f};
        screen->CreateWidget("Swf", UI::WidgetKind::Swf);
        ASSERT_TRUE(flash.Bind(screen, "Swf"));
    }
    // GoogleTest calls this even when SetUp stopped at a failed assertion. The steps run roughly
    // backwards through SetUp, so that whatever depends on something else goes first.
    void TearDown() override
    {
        // The Flash binding points into the screen, so it is dropped before the screen is
        // unloaded.
        flash.Unbind();
        UI::ScreenManager::i().UnloadScreen("CampaignWidgetsTest");
        // Still null if SetUp gave up before it fetched the campaign.
        if (campaign) campaign->EndCampaign();
        LightManager::Destroy();
        ra::CameraManager::Destroy();
        // The warehouse (stopped with the mod) frees its shaders through the device.
        SampleModFrontEndTest::TearDown();
        m_device.Close();
    }
    // Runs a drawing step between the begin and end of a scene and returns how many draws the
    // device recorded for it. The list is emptied first, so earlier scenes do not count. It uses
    // EXPECT because a fatal assertion cannot be used in a function that returns a value.
    static size_t DrawsOf(const std::function<void()>& draw)
    {
        rendertest::Draws().clear();
        EXPECT_TRUE(vxBeginScene());
        draw();
        vxEndScene();
        return rendertest::Draws().size();
    }
    // The Flash calls since the last look, as "method(arguments)".
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        for (const UI::SwfCall& call : flash.GetMovie()->GetCalls())
            calls.push_back(call.method + "(" + call.arguments + ")");
        // Emptying the movie's list makes each expectation cover only what happened since the
        // previous look. A test that wants to ignore setup calls therefore takes them and drops
        // the result.
        flash.GetMovie()->ClearCalls();
        return calls;
    }
    // A map that is ready to update and draw. It keeps a pointer to the fixture's Flash widget,
    // which outlives it because the map is a local of the test body.
    std::unique_ptr<MetaMapMapViewWidget> LoadedMap()
    {
        auto map = std::make_unique<MetaMapMapViewWidget>(screen, "customMapView", &flash);
        map->Load();
        map->Activate();
        return map;
    }
    ShaderImp::ApplyHook HookOf(const MetaMapMapViewWidget& map, int32_t territory)
    {
        // Territory ids count from 0, while model slots are shared with other models, so the id is
        // offset by the first territory's slot.
        return map.GetSlot(map.GetFirstTerritoryModel() + territory).shaderHook;
    }

    scenetest::RecordingDevice m_device;
    CampaignInterface* campaign = nullptr;
    UI::Screen* screen = nullptr;
    UI::SwfWidget flash;
};

TEST_F(CampaignWidgets, TheMapLoadsItsModelsAndDrawsEveryOverlayOverTheMap)
{
    // Made without LoadedMap, because this test looks at the widget between construction, loading
    // and activation.
    auto map = std::make_unique<MetaMapMapViewWidget>(screen, "customMapView", &flash);
    // Before its models load, territories the campaign knows have no model to
    // hand a hook to: nothing is touched.
    map->MarkSelectedTerritory(0);
    map->HighlightTerritory(1);
    map->UnhighlightTerritory(1);
    // The selection is remembered even though there was no model to show it on.
    EXPECT_EQ(map->GetSelectedTerritory(), 0);
    map->Load();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"_root.ClearCommanderIcons()", "_root.ClearAttackArrows()"}));
    ASSERT_EQ(map->GetModelCount(), 6) << "four territories, the map, one planet";
    EXPECT_EQ(map->GetMapModel(), 4);
    EXPECT_EQ(map->GetExtraModels(), (std::map<std::string, int32_t>{{"zubr_plain", 5}}));
    const RenderModel& model = *map->GetModel(map->GetMapModel())->GetModel();
    EXPECT_GT(model.GetCameraCount(), 0);
    for (const char* name : {"ford", "meadow", "ridge", "ashfall"}) {
        EXPECT_GE(model.GetEvents().Find(KeyFromName((std::string("qelar_cannon_") + name).c_str())), 0) << name;
    }
    // Loaded again (the model is the warehouse's), the events are not doubled.
    const int32_t events = model.GetEvents().GetCount();
    // The count was copied before unloading, and the model is looked up again after the reload
    // instead of reusing the old reference.
    map->Unload();
    map->Load();
    EXPECT_EQ(map->GetModel(map->GetMapModel())->GetModel()->GetEvents().GetCount(), events);

    map->Activate();
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"_root.ClearCommanderIcons()", "_root.ClearAttackArrows()",
                                        "_root.SetArmyStrongholdState(0, 1)", "_root.SetArmyStrongholdState(1, 1)"}));
    // The four territories take slots 0 to 3 and the map slot 4, so here the territory id serves
    // directly as the slot index.
    for (int32_t t = 0; t < 4; ++t) {
        const ModelWidget::ModelSlot& slot = map->GetSlot(t);
        EXPECT_EQ(slot.depthFunc, 7) << t;
        EXPECT_EQ(slot.shaderHook, MetaMapMapViewWidget::OwnerColourHook()) << t;
    }
    CameraDesc camera;
    EXPECT_FLOAT_EQ(map->GetCamera(camera).windowAspect, 0.75f) << "the map frames a 4:3 picture";

    // The invalid id means that no territory is selected.
    map->UpdateMap(0.1f, campaign->GetInvalidId(), false);
    map->UpdateMap(0.1f, campaign->GetInvalidId(), false);
    // Drops the calls made by the updates, so that the check after Deactivate sees only its own.
    TakeCalls();
    // The snapshot is taken after the states are changed, so rendering must restore what it found
    // and not merely some default.
    scenetest::DeviceStates::SetOdd();
    const scenetest::DeviceStates before = scenetest::DeviceStates::Read();
    // One draw for each of the six models counted above.
    EXPECT_EQ(DrawsOf([&] { map->Render(map->GetWidget()); }), 6u);
    scenetest::DeviceStates::Read().ExpectEqual(before);
    EXPECT_EQ(ShaderImp::GetApplyHook(), nullptr) << "the overlays' hook is not left behind";

    // Deactivating clears the arrows but sends nothing for the icons.
    map->Deactivate();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"_root.ClearAttackArrows()"}));
    map->Unload();
}

// Territory 0 is the player's home, 3 the rival's, 1 nobody's.
TEST_F(CampaignWidgets, EachOverlayModeShowsTheOwnersItNames)
{
    auto map = LoadedMap();
    struct Case {
        const char* mode;
        bool own, others;
        uint32_t home, rival, empty;
    };
    const Case cases[] = {
        {"OverlayOff", false, false, kBlack, kBlack, kBlack},
        {"OverlayPlayer", true, false, kHerd, kBlack, kBlack},
        {"OverlayAll", true, true, kHerd, kColumn, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        map->SetOverlay(c.own, c.others);
        // Indexed by territory id. Entry 2 only keeps the rival's colour at index 3; the loop does
        // not visit it.
        const uint32_t expected[4] = {c.home, c.empty, c.empty, c.rival};
        for (int32_t t : {0, 1, 3}) {
            ASSERT_TRUE(vxBeginScene());
            map->RenderModelSlot(map->GetFirstTerritoryModel() + t);
            vxEndScene();
            // The colour belongs to the class and not to a map, so each territory is rendered
            // alone and its colour read before the next one overwrites it.
            EXPECT_EQ(MetaMapMapViewWidget::GetOwnerColour(), expected[t]) << t;
        }
    }
    map->Unload();
}

// The selected territory pulses from its base colour (its owner's when the
// overlay shows it, else the neutral colour) to the selected colour over the
// campaign's 1.5 s period, or blinks once a second; the colour of an update
// is that of the pulse time before the update adds its time.
TEST_F(CampaignWidgets, TheSelectedTerritoryPulsesOrBlinks)
{
    auto map = LoadedMap();
    struct Step {
        const char* what;
        int32_t territory;
        bool blink;
        float dt;
        uint32_t colour;
    };
    // Each row's time takes effect in the row after it. Starting from 0.75, the rows see 0.75,
    // 1.5, 1.875, 1.875, 2.25 and 2.25 seconds. Blinking looks at the fraction of a second: 1.875
    // gives .875 and 2.25 gives .25.
    const Step steps[] = {
        {"selected: half a period, h = 0", 1, false, 0.75f, kNeutral},
        {"a period: the selected colour", 1, false, 0.375f, kSelected},
        {"three quarters: half way", 1, false, 0.0f, 0xFFBFB060u},
        {"blink at .875: the selected colour", 1, true, 0.375f, kSelected},
        {"blink at .25 of a second: the base", 1, true, 0.0f, kNeutral},
        {"the player's home shows its owner", 0, true, 0.0f, kHerd},
    };
    // Only the player's own territories show their owner, so territory 1 pulses from neutral and
    // territory 0 from the herd's colour.
    map->SetOverlay(true, false);
    map->MarkSelectedTerritory(1);
    // Marking starts half a period in, where the pulse is at its base colour, so a new selection
    // does not jump to the bright one.
    EXPECT_FLOAT_EQ(map->GetPulseTime(), 0.75f);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The colour follows the territory passed here: the last row gets territory 0's colour
        // although 1 is still the marked one.
        map->UpdateMap(s.dt, s.territory, s.blink);
        const uint32_t got = MetaMapMapViewWidget::GetPulseColour();
        // Compared channel by channel, because a tolerance of 1 on the whole number would cover
        // the lowest byte only. Half way between 0x80 and 0xFF is 191.5, which may come out as
        // 0xBF or 0xC0.
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            // A blend half way may land either side of a whole byte.
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFFu), static_cast<int>((s.colour >> shift) & 0xFFu), 1)
                << "byte " << shift / 8;
        }
    }
    map->Unload();
}

// A territory's slot holds one hook at a time: the highlight while it is pointed at, otherwise the
// pulse if it is selected, otherwise its owner's colour.
TEST_F(CampaignWidgets, SelectionAndHighlightHandTheHooksOver)
{
    auto map = LoadedMap();
    const ShaderImp::ApplyHook owner = MetaMapMapViewWidget::OwnerColourHook();
    const ShaderImp::ApplyHook pulse = MetaMapMapViewWidget::PulseHook();
    const ShaderImp::ApplyHook highlight = MetaMapMapViewWidget::HighlightHook();
    const int32_t invalid = campaign->GetInvalidId();
    enum Op { Mark, Highlight, Unhighlight };
    struct Step {
        const char* what;
        Op op;
        int32_t territory;
        ShaderImp::ApplyHook first, second; // of territories 0 and 1
        float pulseTime;                    // -1: not looked at
    };
    // The rows build on each other, so their order matters. Both territories are checked after
    // each row, which also catches a hook changed on the wrong one. Marking sets the pulse time to
    // 0.75, the base colour, while leaving a selected territory sets it to 0, the selected colour.
    const Step steps[] = {
        {"select 0", Mark, 0, pulse, owner, 0.75f},
        {"point at 0", Highlight, 0, highlight, owner, -1.0f},
        {"leave 0: the pulse again, from the top", Unhighlight, 0, pulse, owner, 0.0f},
        {"point at 1", Highlight, 1, pulse, highlight, -1.0f},
        {"leaving another one does nothing", Unhighlight, 0, pulse, highlight, -1.0f},
        {"select the one pointed at: its highlight stays", Mark, 1, owner, highlight, -1.0f},
        {"leave 1: it pulses", Unhighlight, 1, owner, pulse, 0.0f},
        {"an invalid id is ignored", Highlight, 99, owner, pulse, -1.0f},
        {"selecting nothing gives 1 its owner's hook", Mark, invalid, owner, owner, -1.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        switch (s.op) {
        case Mark: map->MarkSelectedTerritory(s.territory); break;
        case Highlight: map->HighlightTerritory(s.territory); break;
        case Unhighlight: map->UnhighlightTerritory(s.territory); break;
        }
        EXPECT_EQ(HookOf(*map, 0), s.first);
        EXPECT_EQ(HookOf(*map, 1), s.second);
        if (s.pulseTime >= 0.0f) {
            EXPECT_FLOAT_EQ(map->GetPulseTime(), s.pulseTime);
        }
    }
    map->Unload();
}

TEST_F(CampaignWidgets, CommanderIconsFollowTheirArmiesOneUpdateLate)
{
    auto map = LoadedMap();
    const int32_t invalid = campaign->GetInvalidId();
    // Drops the calls from loading and activating the map.
    TakeCalls();
    map->UpdateMap(0.1f, invalid, false);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"_root.SetCommanderIcon(0, zubr_herd, 1)",
                                                     "_root.SetCommanderIcon(3, iron_march, 0)"}))
        << "placed at once the first time";
    campaign->ApplyTerritoryResult(1, 0); // the herd may move only on its own ground
    ASSERT_TRUE(campaign->MoveArmy(0, 1));
    map->UpdateMap(0.1f, invalid, false);
    EXPECT_TRUE(TakeCalls().empty()) << "the move waits for the next update";
    map->UpdateMap(0.1f, invalid, false);
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"_root.ClearCommanderIcon(0)", "_root.SetCommanderIcon(1, zubr_herd, 1)"}));
    // Indexed by army: the herd now stands on 1 and the rival is still on 3.
    EXPECT_EQ(map->GetIconTerritories(), (std::vector<int32_t>{1, 3}));

    // A named action on every model holds the icons until the overlay is refreshed.
    map->PlayActionOnAll("default");
    EXPECT_FALSE(map->AreIconsActive());
    ASSERT_TRUE(campaign->MoveArmy(0, 0));
    // Two updates would be enough to show the move if the icons were active, so silence here
    // proves that they are held.
    map->UpdateMap(0.1f, invalid, false);
    map->UpdateMap(0.1f, invalid, false);
    EXPECT_TRUE(TakeCalls().empty());
    map->RefreshOverlay();
    const std::vector<std::string> refreshed = TakeCalls();
    // Fatal, because the lines below index up to entry 3.
    ASSERT_GE(refreshed.size(), 4u);
    EXPECT_EQ(refreshed[0], "_root.ClearCommanderIcons()");
    EXPECT_EQ(refreshed[1], "_root.ClearAttackArrows()");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the icon's arguments open.
    EXPECT_EQ(refreshed[3].rfind("_root.SetCommanderIcon(", 0), 0u) << refreshed[3];
    EXPECT_TRUE(map->AreIconsActive());

    // The battle arrow is drawn once per change of its ids.
    map->ShowBattleArrow(3, 2, invalid);
    map->ShowBattleArrow(3, 2, invalid);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"_root.ClearAttackArrows()", "_root.ShowAttackArrow(2)"}));
    // Invalid ids take the arrow away, and repeating them sends nothing more.
    map->ShowBattleArrow(invalid, invalid, invalid);
    map->ShowBattleArrow(invalid, invalid, invalid);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"_root.ClearAttackArrows()"}));

    // Zooming views through the planet's camera.
    map->ZoomPlanet(0, true);
    EXPECT_TRUE(map->IsZoomedIn());
    // The planet's model is found by name, since its index depends on how many models were loaded
    // before it.
    EXPECT_EQ(map->GetCameraPath()->GetSourceInstance(), map->GetModel(map->GetExtraModels().at("zubr_plain")));
    map->ZoomPlanet(0, false);
    EXPECT_FALSE(map->IsZoomedIn());
    map->Unload();
}

TEST_F(CampaignWidgets, TheRaceSelectionShowsThePointedRaceAndItsExit)
{
    MetaMapRaceSelectionWidget races(screen, "customMapView");
    races.Load();
    ASSERT_EQ(races.GetModelCount(), campaign->GetArmyCount());
    races.Activate();
    races.Update(0.1f);
    races.Update(0.1f);
    // With no race selected both armies' models are drawn; once one is selected, only that one is.
    EXPECT_EQ(DrawsOf([&] { races.Render(races.GetWidget()); }), 2u) << "before a choice: every race";

    struct Step {
        const char* what;
        int32_t select, exit;
        bool exitFlag;
    };
    // A -1 skips that call. Starting does not change the selection, so model 1 stays selected
    // through all three rows, and pointing at it again resets the exit flag that the second row
    // set.
    const Step steps[] = {
        {"point at the column", 1, -1, false},
        {"start", -1, 1, true},
        {"point at it again: the exit is called off", 1, -1, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.select >= 0) races.SelectRace(s.select);
        if (s.exit >= 0) races.ExitRace(s.exit);
        EXPECT_EQ(races.GetSelectedModel(), 1);
        EXPECT_EQ(scenetest::BoolVariable(*races.GetModel(1), "Screen_Exit"), s.exitFlag);
    }
    EXPECT_FLOAT_EQ(races.GetAmbientColour()[0], static_cast<float>(0x50) / 255.0f) << "the column's ambient";
    EXPECT_EQ(DrawsOf([&] { races.Render(races.GetWidget()); }), 1u);
    // Selecting the other race also moves the camera path to that race's model.
    races.SelectRace(0);
    EXPECT_EQ(races.GetCameraPath()->GetSourceInstance(), races.GetModel(0)) << "the warrior's own camera";
    races.Deactivate();
    races.Unload();
}

} // namespace
