// The campaign map view on the sample campaign (the player's herd at the
// ford, the computer's column at ashfall, meadow and ridge free between
// them), driven through its Flash movie, its input handler and frames of a
// test-chosen length.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CustomWidgets/MetaMapMapViewWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapViewForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/tests/FakeMoviePlayer.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/tests/RecordingApplication.h"

namespace map_view_test {

constexpr int32_t kFord = 0;
constexpr int32_t kMeadow = 1;
constexpr int32_t kRidge = 2;
constexpr int32_t kAshfall = 3;
constexpr int32_t kHerd = 0;
constexpr int32_t kColumn = 1;
constexpr const char* kMapView = MetaMapMapView::kScreenName;

class MapViewApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    FrontEnd* frontEnd = nullptr;
};

class MetaMapMapViewTest : public SampleModFrontEndTest {
protected:
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        app.frontEnd = &frontEnd;
        // Movies that cannot open complete on their first frame.
        movies.opens = false;
        MovieWidget::SetPlayerFactory([this] { return std::make_unique<FakeMoviePlayer>(movies, 1.0f); });
        Register<MetaMapTutorialMessageBox>();
        Register<MetaMapMovie>();
        ASSERT_NE(MetaMapCampaign(), nullptr);
        ASSERT_TRUE(MetaMapCampaign()->StartCampaign(kHerd, 1));
        Register<MetaMapMapView>();
        // Screens the map opens that are built elsewhere: empty ones here.
        for (const char* name : {"MetaMapReinforcement", "MetaMapAutoResolve", "MetaMapMapHistory"}) {
            ASSERT_NE(LoadOrCreateScreen(name), nullptr);
        }
    }
    void TearDown() override
    {
        DeactivateAllScreensAndFlush();
        MetaMapBase::StopMusicPlaylist();
        if (CampaignInterface* c = MetaMapCampaign()) c->EndCampaign();
        for (int entry = 0; entry < UIFrontEnd::kFormCount; ++entry) frontEnd.GetScreenTable()[entry].reset();
        app.frontEnd = nullptr;
        MovieWidget::SetPlayerFactory({});
        UI::ScreenManager::i().UnloadAllScreens();
        SampleModFrontEndTest::TearDown();
    }
    template <class Form>
    void Register()
    {
        auto form = std::make_unique<Form>();
        ASSERT_NE(UI::ScreenManager::i().CreateScreen(Form::kScreenName, form.get()), nullptr);
        frontEnd.GetScreenTable()[Form::kEntry] = std::move(form);
    }
    MetaMapMapView& View() { return *frontEnd.GetFormAs<MetaMapMapView>(MetaMapMapView::kEntry); }
    CampaignInterface& Campaign() { return *MetaMapCampaign(); }
    static void Frame(float dt) { UI::ScreenManager::i().Update(dt); }
    static UI::SwfMovie& Movie() { return *UI::ScreenManager::i().FindSwfMovie(kMapView, "Swf"); }
    static bool Click(const char* button)
    {
        return UI::ScreenManager::i().SendSwfCommand(kMapView, "Swf", UI::SwfMovie::kButtonClicked, button);
    }
    static bool Event(const char* event) { return UI::ScreenManager::i().SendSwfCommand(kMapView, "Swf", event, ""); }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    static bool Press(int32_t key, uint32_t modifiers = 0, int32_t kind = Plat::InputEventKind::Press)
    {
        Plat::InputEvent event;
        event.kind = kind;
        event.key = key;
        event.modifiers = modifiers;
        const bool consumed = UI::ScreenManager::i().FindScreen(kMapView)->NotifyInput(event);
        UI::ScreenManager::i().Flush();
        return consumed;
    }
    // The calls since the last look whose method begins with the prefix.
    static std::vector<std::string> Calls(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const UI::SwfCall& call : Movie().GetCalls()) {
            if (call.method.rfind(prefix, 0) != 0) continue;
            out.push_back(call.arguments.empty() ? call.method : call.method + " " + call.arguments);
        }
        Movie().ClearCalls();
        return out;
    }
    static bool Sent(const std::vector<std::string>& calls, const std::string& call)
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Enters the map for the player's turn, with the arrival over.
    void EnterMap()
    {
        ActivateScreenByName(kMapView, 0);
        Frame(0.01f);
        Movie().ClearCalls();
    }
    // Ends the player's turn through the sidebar's exit animation.
    void EndTurn()
    {
        ASSERT_TRUE(Click("EndTurn"));
        ASSERT_TRUE(Event("OnSidebarExitEnd"));
        ASSERT_FALSE(Campaign().IsPlayerTurn());
    }

    MapViewApp app;
    UIFrontEnd frontEnd;
    MovieLog movies;
};

TEST_F(MetaMapMapViewTest, TheSidebarButtonsFollowTheSelectedTerritoryAndTheActionsLeft)
{
    struct Case {
        const char* name;
        std::function<void(CampaignInterface&)> setUp;
        const char* select;
        std::vector<std::string> buttons;
        bool arrows;
    };
    const Case cases[] = {
        {"the army's own territory",
         {},
         "ford",
         {"_root.SetButtonAttackHidden", "_root.SetButtonInspectHidden", "_root.SetButtonMoveDisabled",
          "_root.SetButtonReinforceEnabled", "_root.SetButtonEndTurnEnabled"},
         true},
        {"a free neighbour",
         {},
         "meadow",
         {"_root.SetButtonMoveHidden", "_root.SetButtonInspectHidden", "_root.SetButtonAttackFlashing",
          "_root.SetButtonReinforceDisabled", "_root.SetButtonEndTurnEnabled"},
         true},
        {"an own neighbour",
         [](CampaignInterface& c) { c.ApplyTerritoryResult(kMeadow, kHerd); },
         "meadow",
         {"_root.SetButtonAttackHidden", "_root.SetButtonInspectHidden", "_root.SetButtonMoveFlashing",
          "_root.SetButtonReinforceEnabled", "_root.SetButtonEndTurnEnabled"},
         true},
        {"a rival out of reach",
         {},
         "ashfall",
         {"_root.SetButtonAttackHidden", "_root.SetButtonMoveHidden", "_root.SetButtonInspectFlashing",
          "_root.SetButtonReinforceDisabled", "_root.SetButtonEndTurnEnabled"},
         true},
        {"a free neighbour with no action left",
         [](CampaignInterface& c) { c.BeginArmyAction(kHerd); },
         "meadow",
         {"_root.SetButtonAttackHidden", "_root.SetButtonMoveHidden", "_root.SetButtonInspectFlashing",
          "_root.SetButtonReinforceDisabled", "_root.SetButtonEndTurnFlashing"},
         false},
        {"an own neighbour with no action left",
         [](CampaignInterface& c) {
             c.ApplyTerritoryResult(kMeadow, kHerd);
             c.BeginArmyAction(kHerd);
         },
         "meadow",
         {"_root.SetButtonAttackHidden", "_root.SetButtonInspectHidden", "_root.SetButtonMoveDisabled",
          "_root.SetButtonReinforceEnabled", "_root.SetButtonEndTurnFlashing"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
        if (c.setUp) c.setUp(Campaign());
        EnterMap();
        ASSERT_TRUE(Click(c.select));
        EXPECT_EQ(View().GetSelectedTerritory(), Campaign().FindTerritory(c.select));
        Movie().ClearCalls();
        Frame(0.01f);
        EXPECT_EQ(Calls("_root.SetButton"), c.buttons);
        // Selecting the army's territory redraws its arrows: to the one
        // neighbour, while an action is left.
        ASSERT_TRUE(Click("ford"));
        const std::vector<std::string> arrows = Calls("_root.Show");
        const bool ownMeadow = Campaign().GetTerritoryOwner(kMeadow) == kHerd;
        const std::string arrow =
            std::string(ownMeadow ? "_root.ShowMoveArrow " : "_root.ShowAttackArrow ") + std::to_string(kMeadow);
        EXPECT_EQ(Sent(arrows, arrow), c.arrows);
        DeactivateScreenByName(kMapView);
    }
}

} // namespace map_view_test
