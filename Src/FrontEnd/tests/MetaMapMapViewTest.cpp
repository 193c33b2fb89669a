// The campaign map view on the sample campaign (the player's herd at the
// ford, the computer's column at ashfall, meadow and ridge free between
// them), driven through its Flash movie, its input handler and frames of a
// test-chosen length.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Gfx/Movie.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/MetaMapMapViewWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapViewForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapTutorialMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/tests/FakeMoviePlayer.h"
#include "Src/FrontEnd/tests/CampaignScreensTestSupport.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/tests/RecordingApplication.h"

namespace map_view_test {

using campaigntest::sample::kAshfall;
using campaigntest::sample::kColumn;
using campaigntest::sample::kFord;
using campaigntest::sample::kHerd;
using campaigntest::sample::kMeadow;
using campaigntest::sample::kRidge;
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
        campaigntest::EndCampaignScreens(frontEnd);
        app.frontEnd = nullptr;
        MovieWidget::SetPlayerFactory({});
        UI::ScreenManager::i().UnloadAllScreens();
        SampleModFrontEndTest::TearDown();
    }
    template <class Form>
    void Register()
    {
        campaigntest::RegisterForm<Form>(frontEnd);
    }
    MetaMapMapView& View() { return *frontEnd.GetFormAs<MetaMapMapView>(); }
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

TEST_F(MetaMapMapViewTest, TheArrivalLocksInputAndRedrawsTheMapOnlyAfterFiveSeconds)
{
    ASSERT_TRUE(SetScreenCustomData(kMapView, 1));
    ActivateScreenByName(kMapView, 0);
    EXPECT_EQ(UI::ScreenManager::i().FindScreen(kMapView)->GetCustomDataInt(), 0);
    EXPECT_TRUE(View().IsInputLocked());
    EXPECT_TRUE(Press(Plat::InputKey::Escape, 0, Plat::InputEventKind::Release)); // every event
    Movie().ClearCalls();
    // The sidebar's animation does not end the wait early.
    ASSERT_TRUE(Event("OnSidebarEnterEnd"));
    Frame(4.9f);
    EXPECT_TRUE(View().IsInputLocked());
    EXPECT_FALSE(Sent(Calls("_root.SetOverlayEnabled"), "_root.SetOverlayEnabled 1, 1"));
    Frame(0.2f);
    EXPECT_FALSE(View().IsInputLocked());
    EXPECT_FALSE(View().IsArrivalWaiting());
    EXPECT_TRUE(Sent(Calls("_root.SetOverlayEnabled"), "_root.SetOverlayEnabled 1, 1"));
    EXPECT_FALSE(Press(Plat::InputKey::Escape));

    // A plain entry finishes at once.
    DeactivateScreenByName(kMapView);
    ActivateScreenByName(kMapView, 0);
    EXPECT_FALSE(View().IsInputLocked());
}

TEST_F(MetaMapMapViewTest, TheComputersAttackIsShownForItsTimesThenTheTurnComesBack)
{
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipped with Escape" : "watched");
        ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
        EnterMap();
        EndTurn();
        // The column attacks the free meadow (its first free neighbour).
        Frame(0.01f);
        EXPECT_FLOAT_EQ(View().GetActionTimer(), Campaign().GetAttackShowTime());
        EXPECT_TRUE(View().IsStrikePending());
        const std::vector<std::string> shown = Calls("_root.");
        EXPECT_TRUE(Sent(shown, "_root.ShowAttackArrow " + std::to_string(kMeadow)));
        EXPECT_FALSE(Sent(shown, "_root.SetAIRace none, none, none"));
        if (skip) {
            EXPECT_TRUE(Press(Plat::InputKey::Escape));
        }
        Frame(1.0f);
        if (!skip) {
            EXPECT_FLOAT_EQ(View().GetActionTimer(), Campaign().GetAttackShowTime() - 1.0f);
            EXPECT_EQ(Campaign().GetTerritoryOwner(kMeadow), -1);
            Frame(1.0f);
        }
        // The time is over: no strike for an army without the gun, the result.
        EXPECT_FALSE(View().IsStrikePending());
        EXPECT_EQ(View().GetStrikeTimer(), 0.0f);
        EXPECT_EQ(Campaign().GetTerritoryOwner(kMeadow), kColumn);
        EXPECT_EQ(View().GetTerritoryOwners()[kMeadow], -1); // recoloured next frame
        const std::vector<std::string> result = Calls("_root.Show");
        EXPECT_EQ(Sent(result, "_root.ShowWinArrow " + std::to_string(kMeadow)), !skip);
        EXPECT_FLOAT_EQ(View().GetActionTimer(), skip ? 0.0f : Campaign().GetAttackWonShowTime());
        if (!skip) {
            EXPECT_FALSE(Press(Plat::InputKey::Escape, 0, Plat::InputEventKind::Release));
            Frame(Campaign().GetAttackWonShowTime());
        }
        // Next idle frame: the owner is recoloured, the computer is done and
        // the player's turn begins.
        Frame(0.01f);
        EXPECT_EQ(View().GetTerritoryOwners()[kMeadow], kColumn);
        EXPECT_TRUE(Campaign().IsPlayerTurn());
        EXPECT_FALSE(View().IsSkippingAnimations());
        const std::vector<std::string> turn = Calls("_root.");
        EXPECT_TRUE(Sent(turn, "_root.SidebarShow"));
        EXPECT_TRUE(Sent(turn, "_root.SetAIRace none, none, none"));
        // The column's icon follows it onto the meadow on the map.
        Frame(0.01f);
        ASSERT_GT(View().GetMapWidget()->GetIconTerritories().size(), static_cast<size_t>(kColumn));
        EXPECT_EQ(View().GetMapWidget()->GetIconTerritories()[kColumn], kMeadow);
        DeactivateScreenByName(kMapView);
    }
}

TEST_F(MetaMapMapViewTest, AnAttackOnThePlayerZoomsInAndOpensTheAutoResolveAtOnce)
{
    Campaign().ApplyTerritoryResult(kRidge, kHerd);
    EnterMap();
    EndTurn();
    Frame(0.01f);
    UI::ScreenManager::i().Flush();
    EXPECT_TRUE(Active("MetaMapAutoResolve"));
    EXPECT_TRUE(View().IsZoomedIn());
    EXPECT_EQ(View().GetZoomTerritory(), kRidge);
    EXPECT_EQ(View().GetActionTimer(), 0.0f);
    EXPECT_TRUE(View().GetMapWidget()->IsZoomedIn());
    // Zoomed in: no further computer action while the other screen is up.
    Frame(0.01f);
    EXPECT_EQ(Campaign().GetDefendingTerritory(), kRidge);
    // Back on top, the map zooms out after the campaign's zoom time.
    DeactivateScreenByName("MetaMapAutoResolve");
    Frame(0.01f);
    EXPECT_TRUE(View().IsZoomedIn());
    EXPECT_TRUE(View().IsPendingActionArmed());
    ASSERT_TRUE(Event("OnSidebarExitEnd")); // does not cut the camera move short
    EXPECT_TRUE(View().IsZoomedIn());
    Frame(Campaign().GetZoomOutTime(kRidge));
    EXPECT_FALSE(View().IsZoomedIn());
    EXPECT_EQ(View().GetZoomTerritory(), -1);
}

TEST_F(MetaMapMapViewTest, TakingTheLastRivalHomePlaysTheEndOnceAndRestartsTheFrontEnd)
{
    EnterMap();
    Campaign().ApplyTerritoryResult(kAshfall, kHerd);
    Frame(0.01f);
    EXPECT_TRUE(View().IsBlackedOut());
    EXPECT_EQ(Calls("_root.BlackOutScreen").size(), 1u);
    EXPECT_TRUE(Active(MetaMapMovie::kScreenName));
    // The army's end movie, then (without credits here) the campaign's.
    for (int i = 0; i < 4 && Campaign().HasCampaign(); ++i) Frame(0.01f);
    EXPECT_FALSE(Campaign().HasCampaign());
    EXPECT_EQ(app.restartRequests, std::vector<int32_t>{1});
    EXPECT_EQ(movies.opened.size(), 2u);
    EXPECT_TRUE(Calls("_root.BlackOutScreen").empty());
}

TEST_F(MetaMapMapViewTest, InputRules)
{
    EnterMap();
    // Tutorials wait for the first select press without modifiers.
    EXPECT_FALSE(Press(MetaMapMapView::kSelectCode, 1));
    EXPECT_FALSE(View().AreTutorialsEnabled());
    EXPECT_TRUE(Press(MetaMapMapView::kSelectCode));
    EXPECT_TRUE(View().AreTutorialsEnabled());
    EXPECT_TRUE(View().IsTutorialShowing());
    EXPECT_TRUE(Active(MetaMapTutorialMessageBox::kScreenName));
    DeactivateScreenByName(MetaMapTutorialMessageBox::kScreenName);
    // Escape only while a computer action is on show.
    EXPECT_FALSE(Press(MetaMapMapView::kSkipCode));
    EXPECT_FALSE(View().IsSkippingAnimations());

    // The computer's turn: select presses are swallowed and territory
    // clicks change nothing.
    EndTurn();
    EXPECT_TRUE(Press(MetaMapMapView::kSelectCode));
    const int32_t selected = View().GetSelectedTerritory();
    ASSERT_TRUE(Click("ashfall"));
    EXPECT_EQ(View().GetSelectedTerritory(), selected);
}

} // namespace map_view_test

namespace map_view_test {

// The map view as a player plays it with the mouse on its movie: the first
// press shows a tutorial, whose "No more hints" ends them; then a territory
// clicked on the map lights the sidebar's Attack, whose click leaves through
// the movie's own exit animation for the reinforcement screen.
TEST_F(MetaMapMapViewTest, APlayerSelectsAndAttacksWithThePointerOnTheMovie)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    ASSERT_NE(Movie().GetPlayer(), nullptr) << "the sample movie plays";
    EnterMap();
    const auto click = [&](const char* screen, const char* name) {
        std::optional<UI::Point2f> at = screens.GetMovieElementCentre(screen, name);
        if (!at) at = screens.GetWidgetCentre(screen, name);
        if (!at) return false;
        for (int32_t kind : {Plat::InputEventKind::Press, Plat::InputEventKind::Release}) {
            Plat::InputEvent event;
            event.kind = kind;
            event.key = Plat::InputKey::MouseLeft;
            event.x = at->x;
            event.y = at->y;
            screens.HandleInput(event);
        }
        Frame(0.01f);
        return true;
    };
    EXPECT_FALSE(screens.GetMovieElementCentre(kMapView, "Attack").has_value()) << "nothing selected yet";

    ASSERT_TRUE(click(kMapView, "meadow"));
    ASSERT_TRUE(Active(MetaMapTutorialMessageBox::kScreenName)) << "the first press enables the tutorials";
    ASSERT_TRUE(click(MetaMapTutorialMessageBox::kScreenName, "No"));
    EXPECT_FALSE(Active(MetaMapTutorialMessageBox::kScreenName));

    ASSERT_TRUE(click(kMapView, "meadow"));
    EXPECT_FALSE(Active(MetaMapTutorialMessageBox::kScreenName)) << "no more hints";
    ASSERT_TRUE(screens.GetMovieElementCentre(kMapView, "Attack").has_value());
    const UI::Widget* swf = screens.FindWidget(kMapView, "Swf");
    const Gfx::Movie& movie = *swf->GetSwfMovie()->GetPlayer();
    EXPECT_EQ(movie.Find("txtTerritoryName")->text, u"Long Meadow");
    EXPECT_TRUE(movie.Find("Attack")->flashing);

    ASSERT_TRUE(click(kMapView, "Attack"));
    EXPECT_FALSE(Active("MetaMapReinforcement")) << "the sidebar's exit animation runs first";
    EXPECT_FALSE(movie.IsShown(*movie.Find("Attack")));
    Frame(0.5f);
    Frame(0.01f);
    EXPECT_TRUE(Active("MetaMapReinforcement"));
}

} // namespace map_view_test
