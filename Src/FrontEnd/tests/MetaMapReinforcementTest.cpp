// The reinforcement screen on the sample campaign, driven through its Flash
// movie: what the requisition shows per tab kind, the inventory buttons'
// rules, what each mode's commit changes in the campaign and the game
// description, and the tool tips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapHistoryForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapReinforcementForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/tests/CampaignScreensTestSupport.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"

namespace {

constexpr const char* kScreen = MetaMapReinforcement::kScreenName;
constexpr const char* kMapView = "MetaMapMapView";
// The sample campaign: the player's army 0 leads two warriors from the ford
// (0) with 100 requisition; the meadow (1) next to it is nobody's.
using campaigntest::sample::kFord;
using campaigntest::sample::kMeadow;
using campaigntest::sample::kRidge;
// Squad ids of the sample campaign. In the screen's lists the warrior also comes first and the
// scout second, so "Units0" and "Units1" in a button's name mean these two.
constexpr int32_t kWarrior = 0;
constexpr int32_t kScout = 1;
// Counted among a territory's entities, not its squads, so sharing the number 0 with the warrior
// is no clash; on the buildings tab "Units0" means the totem.
constexpr int32_t kTotem = 0;

// Gives the screen a front end and a game description to work with. An attack writes its battle
// into info, and the tests read it back from there; a requested game start is counted in
// gameStartRequests.
class ReinforcementApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    GameInfo* GetAppGameInfo() override { return &info; }
    FrontEnd* frontEnd = nullptr;
    GameInfo info;
};

// Each test opens the screen the way the map does, with a territory and a mode as its custom data,
// and then drives it only through movie commands. A click changes what the screen plans and shows;
// "Reinforce" and "Attack" carry the plan into the campaign; "OnSidebarExitEnd" finishes leaving.
// The tests look at each of these stages by itself, through the recorded movie calls, the campaign
// and the game description.
class MetaMapReinforcementTest : public SampleModFrontEndTest {
protected:
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        app.frontEnd = &frontEnd;
        Register<MetaMapReinforcement>();
        Register<MetaMapTerritoryHistory>();
        Register<MetaMapMessageBox>();
        // The map view stands in as an empty screen: what it is handed shows
        // in its custom data and activation.
        ASSERT_NE(LoadOrCreateScreen(kMapView), nullptr);
        ASSERT_NE(MetaMapCampaign(), nullptr);
        // The player leads army 0. Tests that loop over rows make the same call again to get back
        // to this state.
        ASSERT_TRUE(MetaMapCampaign()->StartCampaign(0, 1));
    }
    void TearDown() override
    {
        // The screens are ended while the application still names the front end, and they are
        // unloaded before the base takes down the sample mod they were opened on.
        campaigntest::EndCampaignScreens(frontEnd);
        app.frontEnd = nullptr;
        UI::ScreenManager::i().UnloadAllScreens();
        SampleModFrontEndTest::TearDown();
    }
    template <class Form>
    void Register()
    {
        campaigntest::RegisterForm<Form>(frontEnd);
    }
    // Needs the form registered, as SetUp does; the pointer is dereferenced unchecked.
    MetaMapReinforcement& Screen() { return *frontEnd.GetFormAs<MetaMapReinforcement>(); }
    CampaignInterface& Campaign() { return *MetaMapCampaign(); }
    // What the screen's commits may change of the campaign, as text.
    std::string Snapshot()
    {
        // One line of text makes a before and after comparison a single check that prints both
        // states when it fails. A fresh campaign begins "requisition 100 actions 0 squads 0 0",
        // the two zeros being the warriors' squad ids.
        CampaignInterface& c = Campaign();
        std::string out = "requisition " + std::to_string(c.GetArmyRequisition(0)) + " actions " +
                          std::to_string(c.GetPlayerActionsUsed()) + " squads";
        for (const CampaignSquad& squad : c.GetArmySquads(0)) out += " " + std::to_string(squad.squadId);
        // One group per territory: warriors, scouts, totems. All territories are listed, so a
        // purchase that landed on the wrong one would show as well.
        for (int32_t t = 0; t < c.GetTerritoryCount(); ++t) {
            out += " | " + std::to_string(c.GetTerritorySquadCount(t, kWarrior)) + " " +
                   std::to_string(c.GetTerritorySquadCount(t, kScout)) + " " +
                   std::to_string(c.GetTerritoryEntityCount(t, kTotem));
        }
        return out;
    }

    // As the map view opens the screen.
    void Open(int32_t territory, const char* mode)
    {
        // Activating a screen that is already active would not enter it anew, so it is closed
        // first. The calls are cleared after that, so the movie's list begins with this entry.
        DeactivateScreenByName(kScreen);
        Movie().ClearCalls();
        // Both values are set before the activation because entering already depends on them: the
        // number is the territory, the text is the mode.
        ASSERT_TRUE(SetScreenCustomData(kScreen, territory));
        ASSERT_TRUE(SetScreenCustomDataText(kScreen, mode));
        ActivateScreenByName(kScreen, 0);
    }
    static UI::SwfMovie& Movie() { return *UI::ScreenManager::i().FindSwfMovie(kScreen, "Swf"); }
    // The button travels as the command's argument, so clicks and roll-overs share this path and
    // differ only in the command.
    static bool Send(const char* command, const std::string& button)
    {
        return UI::ScreenManager::i().SendSwfCommand(kScreen, "Swf", command, button.c_str());
    }
    static bool Click(const std::string& button) { return Send(UI::SwfMovie::kButtonClicked, button); }
    static bool Event(const char* event) { return UI::ScreenManager::i().SendSwfCommand(kScreen, "Swf", event, ""); }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    static std::vector<UI::SwfCall> TakeCalls()
    {
        // The calls are copied before the list is emptied.
        std::vector<UI::SwfCall> calls = Movie().GetCalls();
        Movie().ClearCalls();
        return calls;
    }
    // Keeps the order of the calls and returns only their arguments, so front() is the first such
    // call, back() the latest, and the size tells how often it was made.
    static std::vector<std::string> CallsOf(const std::vector<UI::SwfCall>& calls, const std::string& method)
    {
        std::vector<std::string> out;
        for (const UI::SwfCall& call : calls) {
            if (call.method == method) out.push_back(call.arguments);
        }
        return out;
    }
    // The requisition the movie shows last.
    static std::string ShownRequisition()
    {
        // Looks at the calls without clearing them, so it can be asked repeatedly in one test. It
        // gives an empty text if no requisition was shown since the last clearing.
        const std::vector<std::string> shown = CallsOf(Movie().GetCalls(), "_root.SetRequisition");
        return shown.empty() ? "" : shown.back();
    }
    // Buys on the ford's garrison through the screen and commits them.
    void Reinforce(const std::vector<std::string>& clicks)
    {
        // Opening in this mode starts on the garrison tab, so the names in clicks mean squads
        // unless a "TabNext" is among them. The closing event brings the map back and has to
        // follow the button. A failed ASSERT leaves only this function.
        Open(kFord, "reinforce");
        for (const std::string& click : clicks) ASSERT_TRUE(Click(click));
        ASSERT_TRUE(Click("Reinforce"));
        ASSERT_TRUE(Event("OnSidebarExitEnd"));
    }

    ReinforcementApp app;
    UIFrontEnd frontEnd;
};

// ---- requisition -----------------------------------------------------------------

TEST_F(MetaMapReinforcementTest, TheRequisitionShowsWhatTheChangesOfEachTabKindWouldLeave)
{
    // One row is one plan on the screen. Most start from 100: two warriors and a scout leave 100 -
    // 60 - 20 = 20, a totem leaves 50, and an attack's warrior and scout leave 100 - 40 - 25 = 35.
    struct Case {
        const char* name;
        bool reducedCosts;               // the player's army takes the ridge, which makes costs a quarter lower
        // Needed by the recall rows, since a fresh garrison has nothing to give back: one warrior
        // leaves 70, and recalling it returns 15, which makes 85.
        std::vector<std::string> before; // garrison buys committed first
        int32_t territory;
        const char* mode;
        std::vector<std::string> clicks;
        // What the screen shows after the clicks. With reduced costs a warrior is 22, leaving 78;
        // its recall returns 11, giving 89.
        int32_t requisition;
    };
    // Garrison warrior 30, scout 20; totem 50; a warrior of the attack 40.
    const Case cases[] = {
        {"garrison: two warriors and a scout",
         false,
         {},
         kFord,
         "reinforce",
         {"Add.Units0", "Add.Units0", "Add.Units1"},
         20},
        {"garrison: a buy taken back", false, {}, kFord, "reinforce", {"Add.Units1", "Remove.Units1"}, 100},
        {"garrison: a recall gives half back", false, {"Add.Units0"}, kFord, "reinforce", {"Recall.Units0"}, 85},
        {"buildings: a totem", false, {}, kFord, "reinforce", {"TabNext", "Add.Units0"}, 50},
        {"attack: a warrior and a scout", false, {}, kMeadow, "attack", {"Add.Units0", "Add.Units1"}, 35},
        {"attack: a recalled warrior gives nothing back", false, {}, kMeadow, "attack", {"Recall.Units0"}, 100},
        // 30 * 0.75 truncated, and half of that back.
        {"reduced costs: a garrison warrior", true, {}, kFord, "reinforce", {"Add.Units0"}, 78},
        {"reduced costs: the refund is half the reduced cost",
         true,
         {"Add.Units0"},
         kFord,
         "reinforce",
         {"Recall.Units0"},
         89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting over restores the 100 requisition and the garrison, so no row depends on the
        // one before.
        ASSERT_TRUE(Campaign().StartCampaign(0, 1));
        if (c.reducedCosts) {
            // Won battle by battle: the meadow, then the ridge from it.
            for (const int32_t territory : {kMeadow, kRidge}) {
                // The battle is resolved for the territory set just before, so the two calls
                // belong together. The meadow comes first because the ridge is reached from it.
                Campaign().SetBattleTerritory(territory);
                ASSERT_EQ(Campaign().ResolveBattle(0, 0), 0);
            }
            ASSERT_TRUE(Campaign().HasAbility(0, "reduced_costs"));
            // The expected 78 and 89 are counted from 100, so winning the two battles must not
            // have changed the requisition.
            ASSERT_EQ(Campaign().GetArmyRequisition(0), 100);
        }
        if (!c.before.empty()) Reinforce(c.before);
        // Read after the earlier purchases: 70, not 100, in the row that recalls a garrison
        // warrior at full cost.
        const int32_t start = Campaign().GetArmyRequisition(0);
        Open(c.territory, c.mode);
        EXPECT_EQ(ShownRequisition(), std::to_string(start));
        for (const std::string& click : c.clicks) ASSERT_TRUE(Click(click)) << click;
        // The form's own number and the one handed to the movie are checked separately, so a
        // change that is computed but not shown fails too.
        EXPECT_EQ(Screen().GetRequisition(), c.requisition);
        EXPECT_EQ(ShownRequisition(), std::to_string(c.requisition));
        // Nothing reaches the campaign before the commit.
        EXPECT_EQ(Campaign().GetArmyRequisition(0), start);
    }
}

// ---- the inventory buttons ---------------------------------------------------------

TEST_F(MetaMapReinforcementTest, TheButtonsFollowCountsMaximumAndRequisition)
{
    // The add, remove and recall states of button 0 (1 disabled, 0 enabled)
    // after the clicks, with the counts shown.
    struct Case {
        const char* name;
        const char* mode;
        int32_t territory;
        std::vector<std::string> clicks;
        // As the movie gets it: the button, the count after the clicks and the maximum. "0, 2, 3"
        // is button 0 with two of at most three.
        const char* counts;
        // Remove takes back a purchase of this visit, recall takes away a squad that was there at
        // entry. The two are therefore never enabled together: above the entry count only remove
        // is, below it or at it only recall, and at zero neither.
        std::vector<std::string> states;
    };
    // Some rows click once more than the rules allow. The third recall of two warriors leaves the
    // count at 0, and the fourth garrison warrior is refused with three of four in place, because
    // 10 requisition doesn't pay for another 30.
    const Case cases[] = {
        // The attack's warriors: two at entry, at most three.
        {"attack at entry",
         "attack",
         kMeadow,
         {},
         "0, 2, 3",
         {"0, 0, AddButton", "0, 1, RemoveButton", "0, 0, RecallButton"}},
        {"attack at its maximum",
         "attack",
         kMeadow,
         {"Add.Units0"},
         "0, 3, 3",
         {"0, 1, AddButton", "0, 0, RemoveButton", "0, 1, RecallButton"}},
        {"attack below entry",
         "attack",
         kMeadow,
         {"Recall.Units0"},
         "0, 1, 3",
         {"0, 0, AddButton", "0, 1, RemoveButton", "0, 0, RecallButton"}},
        {"attack at none",
         "attack",
         kMeadow,
         {"Recall.Units0", "Recall.Units0", "Recall.Units0"},
         "0, 0, 3",
         {"0, 0, AddButton", "0, 1, RemoveButton", "0, 1, RecallButton"}},
        // Garrison warriors at 30 each: three leave 10, too little for a fourth.
        {"garrison out of requisition",
         "reinforce",
         kFord,
         {"Add.Units0", "Add.Units0", "Add.Units0", "Add.Units0"},
         "0, 3, 4",
         {"0, 1, AddButton", "0, 0, RemoveButton", "0, 1, RecallButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.territory, c.mode);
        for (const std::string& click : c.clicks) ASSERT_TRUE(Click(click));
        // A click past the list's end changes nothing and shows nothing.
        const size_t shown = Movie().GetCalls().size();
        // Button 11 exists in the movie but has no item behind it. The click still counts as
        // handled, so the proof that nothing happened is the unchanged number of calls.
        ASSERT_TRUE(Click("Add.Units11"));
        EXPECT_EQ(Movie().GetCalls().size(), shown);
        // The last refresh of the inventory, from button 0 on.
        std::vector<UI::SwfCall> calls = Movie().GetCalls();
        // Stands for "not found" until the loop meets a match; the ASSERT after the loop relies on
        // that. The loop doesn't stop at the first match, so it ends on the latest refresh.
        size_t first = calls.size();
        for (size_t i = 0; i < calls.size(); ++i) {
            // rfind with position 0 tests only the beginning of the text. Searching anywhere would
            // also accept "10, ", which contains the same characters.
            if (calls[i].method == "_root.SetInventoryButtonDataCost" && calls[i].arguments.rfind("0, ", 0) == 0)
                first = i;
        }
        ASSERT_LT(first, calls.size());
        // Cuts off the refreshes of entering and of the earlier clicks; only the state after the
        // last click remains to be compared.
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(first));
        const std::vector<std::string> counts = CallsOf(calls, "_root.SetInventoryButtonDataCounts");
        EXPECT_EQ(counts.front(), c.counts);
        std::vector<std::string> states = CallsOf(calls, "_root.SetInventoryButtonStatus");
        // The refresh reports add, remove and recall for one button after another, so the first
        // three belong to button 0. The minimum keeps resize from padding a shorter list with
        // empty texts, which would blur a failure.
        states.resize(std::min<size_t>(states.size(), 3));
        EXPECT_EQ(states, c.states);
        // The buttons past the list are hidden.
        const std::vector<std::string> widgets = CallsOf(calls, "_root.SetInventoryWidgetStatus");
        // Button 11 is the last one reported, and it is reported as hidden even when the list has
        // just two items.
        EXPECT_EQ(widgets.back(), "11, 3");
    }
}

TEST_F(MetaMapReinforcementTest, TabsByModeAndTheirTitles)
{
    struct Case {
        const char* mode;
        int32_t territory;
        // In the order in which TabNext walks through them; empty where the mode offers nothing to
        // change.
        std::vector<int32_t> tabs;
        // Null for the mode without tabs, where the movie must not be told a tab status at all.
        const char* tabsStatus; // 1: the tab buttons are off
    };
    const Case cases[] = {
        {"reinforce", kFord, {MetaMapReinforcement::kGarrison, MetaMapReinforcement::kBuildings}, "0"},
        {"attack", kMeadow, {MetaMapReinforcement::kAttackSquads}, "1"},
        {"inspect", kMeadow, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Open(c.territory, c.mode);
        EXPECT_EQ(Screen().GetTabs(), c.tabs);
        const std::vector<UI::SwfCall> calls = Movie().GetCalls();
        if (c.tabsStatus == nullptr) {
            EXPECT_TRUE(CallsOf(calls, "_root.SetReinforceTabsStatus").empty());
            EXPECT_TRUE(CallsOf(calls, "_root.SetInventoryWidgetStatus").empty());
            // Without tabs there is nothing to step through, and the title check below would index
            // an empty list.
            continue;
        }
        EXPECT_EQ(CallsOf(calls, "_root.SetReinforceTabsStatus"), std::vector<std::string>{c.tabsStatus});
        // Forward and back, wrapping; with one tab nothing moves.
        ASSERT_TRUE(Click("TabNext"));
        // With two tabs the position runs 0, 1, then 0 by wrapping forward, then 1 by wrapping
        // back. With one tab it stays 0 throughout.
        EXPECT_EQ(Screen().GetCurrentTab(), c.tabs.size() > 1 ? 1 : 0);
        ASSERT_TRUE(Click("TabNext"));
        ASSERT_TRUE(Click("TabPrev"));
        EXPECT_EQ(Screen().GetCurrentTab(), c.tabs.size() > 1 ? 1 : 0);
        std::string problem;
        // The expected title passes through the same formatting as a movie argument, so the
        // comparison holds however that formatting treats the localized text.
        const std::string title = UI::FormatSwfArguments(
            "%ls",
            {Localizer::ConvertLocIDToString(std::string_view(
                MetaMapReinforcement::GetTabTitleId(c.tabs[static_cast<size_t>(Screen().GetCurrentTab())])))},
            problem);
        const std::vector<std::string> titles = CallsOf(Movie().GetCalls(), "_root.SetReinforceTabTitle");
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles.back(), title);
    }
    // The commander is never one of the attack's squads: warriors and scouts.
    Open(kMeadow, "attack");
    // The list is asked for by kind of tab, not by position. Its order is the order of the
    // buttons, which the clicks on "Units0" and "Units1" in this file count on.
    const std::vector<MetaMapReinforcement::Item>& force = Screen().GetItems(MetaMapReinforcement::kAttackSquads);
    ASSERT_EQ(force.size(), 2u);
    EXPECT_EQ(force[0].squad, kWarrior);
    EXPECT_EQ(force[1].squad, kScout);
}

// ---- commit and leave ----------------------------------------------------------------

TEST_F(MetaMapReinforcementTest, AReinforcementRecallsBeforeItBuysAndGoesBackToTheMap)
{
    // Four scouts bought (80), then traded for two warriors: the recalls
    // give back 40, which the warriors need.
    Reinforce({"Add.Units1", "Add.Units1", "Add.Units1", "Add.Units1"});
    // Confirms the starting point of the trade: four scouts at 20 each leave 20, which is less
    // than a single warrior costs.
    ASSERT_EQ(Campaign().GetTerritorySquadCount(kFord, kScout), 4);
    ASSERT_EQ(Campaign().GetArmyRequisition(0), 20);
    EXPECT_TRUE(Active(kMapView));
    EXPECT_FALSE(Active(kScreen));

    // A new visit, so the four scouts now count as present at entry and can be recalled. Each
    // returns 10: 20 + 40 = 60, exactly two warriors at 30. Buying first would fail with only 20
    // in hand.
    Open(kFord, "reinforce");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Click("Recall.Units1"));
    ASSERT_TRUE(Click("Add.Units0"));
    ASSERT_TRUE(Click("Add.Units0"));
    // The commit is pressed from the buildings tab on purpose. The requisition shown still
    // includes the garrison's changes, and the commit carries them out although their tab is not
    // the current one.
    ASSERT_TRUE(Click("TabNext"));
    EXPECT_EQ(ShownRequisition(), "0");
    ASSERT_TRUE(Click("Reinforce"));
    // The campaign changes at the press, before the exit animation.
    EXPECT_EQ(Campaign().GetTerritorySquadCount(kFord, kWarrior), 2);
    // Counts and requisition are read before the exit event, and the zero totems show that merely
    // visiting the other tab buys nothing.
    EXPECT_EQ(Campaign().GetTerritorySquadCount(kFord, kScout), 0);
    EXPECT_EQ(Campaign().GetArmyRequisition(0), 0);
    EXPECT_EQ(Campaign().GetTerritoryEntityCount(kFord, kTotem), 0);
    // Exactly one exit call: a second one would start the leaving animation again. The screen
    // stays active until the movie reports that the sidebar has gone.
    EXPECT_EQ(CallsOf(Movie().GetCalls(), "_root.OnScreenExit").size(), 1u);
    EXPECT_TRUE(Active(kScreen));
    ASSERT_TRUE(Event("OnSidebarExitEnd"));
    EXPECT_TRUE(Active(kMapView));
    EXPECT_FALSE(Active(kScreen));
    // Reinforcing never asks for a game to start.
    EXPECT_EQ(app.gameStartRequests, 0);
}

TEST_F(MetaMapReinforcementTest, LeavingWithoutCommitOrInspectingChangesNothing)
{
    struct Case {
        const char* mode;
        int32_t territory;
        const char* button;
        // History is the one button here that doesn't close the screen: the history is then active
        // instead of the map.
        bool toHistory;
    };
    const Case cases[] = {
        {"reinforce", kFord, "Quit", false},
        {"attack", kMeadow, "Back", false},
        {"inspect", kMeadow, "Attack", false},
        {"reinforce", kFord, "History", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.button);
        // The history row ends with two screens open and the others with the map, so each row
        // begins by closing everything.
        DeactivateAllScreensAndFlush();
        ASSERT_TRUE(Campaign().StartCampaign(0, 1));
        // Taken after the campaign is restarted and before the screen is opened, so it would also
        // reveal a change made by opening alone.
        const std::string before = Snapshot();
        Open(c.territory, c.mode);
        // A purchase is left pending where the mode allows one; without it, an unchanged campaign
        // would prove little. Inspecting has no tabs and so nothing to add.
        if (Screen().GetTabs().size() > 0) {
            ASSERT_TRUE(Click("Add.Units0"));
        }
        ASSERT_TRUE(Click(c.button));
        ASSERT_TRUE(Event("OnSidebarExitEnd"));
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(app.gameStartRequests, 0);
        EXPECT_EQ(Active(MetaMapTerritoryHistory::kScreenName), c.toHistory);
        // The history opens over the screen, which stays.
        EXPECT_EQ(Active(kScreen), c.toHistory);
        // Either the history covers the screen or the map is back, never both.
        EXPECT_EQ(Active(kMapView), !c.toHistory);
    }
}

TEST_F(MetaMapReinforcementTest, AnAttackBuysItsForceAndStartsABattleAgainstTheComputer)
{
    // The attack has its own prices: a scout is 25 here, against 20 in a garrison, so 75 of the
    // 100 remain.
    Open(kMeadow, "attack");
    ASSERT_TRUE(Click("Add.Units1"));    // a scout joins (25)
    ASSERT_TRUE(Click("Recall.Units0")); // a warrior left behind: the commit ignores it
    ASSERT_TRUE(Click("Attack"));
    std::vector<int32_t> squads;
    // Read before the exit event: the army has grown by the press alone. Both warriors are still
    // in it, in spite of the recall, and the scout joins at the end.
    for (const CampaignSquad& squad : Campaign().GetArmySquads(0)) squads.push_back(squad.squadId);
    EXPECT_EQ(squads, (std::vector<int32_t>{kWarrior, kWarrior, kScout}));
    EXPECT_EQ(Campaign().GetArmyRequisition(0), 75);
    // The purchase is done by now, but the game's start waits for the sidebar's exit.
    EXPECT_EQ(app.gameStartRequests, 0);

    ASSERT_TRUE(Event("OnSidebarExitEnd"));
    // One event does the rest: it requests the game, uses up one of the player's actions, names
    // the meadow as the defender and closes the screen without bringing the map back.
    EXPECT_EQ(app.gameStartRequests, 1);
    EXPECT_EQ(Campaign().GetPlayerActionsUsed(), 1);
    EXPECT_EQ(Campaign().GetDefendingTerritory(), kMeadow);
    // The map is not active at this point, but it has already been handed this value for when it
    // is.
    EXPECT_EQ(UI::ScreenManager::i().FindScreen(kMapView)->GetCustomDataInt(), 1);
    EXPECT_FALSE(Active(kScreen));
    EXPECT_FALSE(Active(kMapView));

    // From here on only the description of the battle is looked at. Expected values are mostly
    // asked from the campaign instead of being written out, so they follow the sample data.
    const GameInfo& info = app.info;
    EXPECT_EQ(info.GetGameType(), GameType::Skirmish);
    EXPECT_TRUE(info.IsCampaignBattle());
    // Compared without regard to case, as the two file names may be spelled differently.
    EXPECT_STRCASEEQ(info.GetScenarioInfo().GetFileName(), Campaign().GetTerritoryAttackMissionFile(kMeadow));
    EXPECT_EQ(info.GetTeamType(), TeamType::ChosenTeams);
    // An ASSERT because the seats 0 and 1 are read right below.
    ASSERT_GE(info.GetPlayerCount(), 2u);
    const GameInfoPlayer& local = info.GetPlayerConst(0);
    EXPECT_EQ(local.type, PlayerType::Human);
    EXPECT_EQ(local.name, std::u16string(Campaign().GetArmyPlayerName(0)));
    EXPECT_EQ(local.race, Campaign().GetPlayerRaceName());
    EXPECT_EQ(local.armyName, Campaign().GetArmyPlayerText(0));
    EXPECT_EQ(local.metaMapValues[0], Campaign().GetPlayerMapValue1());
    // The meadow has one enemy; further seats are closed.
    const GameInfoPlayer& computer = info.GetPlayerConst(1);
    EXPECT_EQ(computer.type, PlayerType::AI);
    EXPECT_EQ(computer.race, Campaign().GetTerritoryRaceName(kMeadow));
    // Chosen teams mean something only if the two sides differ; the numbers themselves are not
    // fixed by the test.
    EXPECT_NE(computer.team, local.team);
    EXPECT_TRUE(local.campaignPlayer);
    EXPECT_TRUE(computer.campaignPlayer);
    EXPECT_EQ(computer.campaignValue,
              Campaign().GetAiPlayerValue(Campaign().GetTerritoryOwner(kMeadow), 1, 2, kMeadow, -1, 0));
    for (uint32_t k = 2; k < info.GetPlayerCount(); ++k) EXPECT_EQ(info.GetPlayerConst(k).type, PlayerType::Closed);
}

TEST_F(MetaMapReinforcementTest, AnAttackOnAMissingMapStaysWithAWarningAndStartsNothing)
{
    // The name is copied into a string before the file is removed, since it is needed to build the
    // path.
    const std::string mission = Campaign().GetTerritoryAttackMissionFile(kMeadow);
    // Takes the scenario file out of this test's copy of the mod, so the campaign still names a
    // mission whose map can't be found.
    std::filesystem::remove(m_dir / "Zubr" / "Data" / "Scenarios" / "SP" / (mission + ".sgb"));
    Open(kMeadow, "attack");
    ASSERT_TRUE(Click("Attack"));
    ASSERT_TRUE(Event("OnSidebarExitEnd"));
    // The failure shows only after the exit event, when the battle would have begun. Neither a
    // game start nor a used action may remain from the attempt.
    EXPECT_EQ(app.gameStartRequests, 0);
    EXPECT_EQ(Campaign().GetPlayerActionsUsed(), 0);
    EXPECT_TRUE(Active(kScreen));
    // 1 is what a started attack hands to the map, so any other value shows that this step was not
    // reached.
    EXPECT_NE(UI::ScreenManager::i().FindScreen(kMapView)->GetCustomDataInt(), 1);
    // The player is told, and the screen comes back once the box is closed.
    ASSERT_TRUE(Active("MetaMapMessageBox"));
    // The result is dropped on purpose: it clears the calls so far, so the single
    // "_root.OnScreenEnter" counted below can only come from closing the box.
    TakeCalls();
    ASSERT_TRUE(UI::ScreenManager::i().SendSwfCommand("MetaMapMessageBox", "Swf", UI::SwfMovie::kButtonClicked, "Yes"));
    EXPECT_EQ(CallsOf(TakeCalls(), "_root.OnScreenEnter").size(), 1u);
}

// ---- entering -----------------------------------------------------------------------

TEST_F(MetaMapReinforcementTest, EnteringShowsTheModeTheMapAndTheTerritory)
{
    using Calls = std::vector<UI::SwfCall>;
    // Each row checks two stretches of the calls made on entering. Between the beginning and the
    // statistics lies the map around the territory, which is the same in all rows.
    struct Case {
        const char* mode;
        int32_t territory;
        Calls modeCalls;  // the first calls
        Calls statsCalls; // from the territory statistics to the bonus icons
    };
    // Shared by the attack and inspect rows, because both open the meadow and inspecting must show
    // the same facts. The first bonus place is filled and the other two are cleared, so nothing
    // stays from a territory shown earlier.
    const Calls attackStats = {
        {"_root.SetTerritoryStatsCommanderOwnerIcon", "neutral"},
        {"_root.SetTerritoryStatsDefenderStrengthText", "Strength 1"},
        {"_root.SetTerritoryStatsName", "Long Meadow"},
        {"_root.SetTerritoryStatsMilitaryStrength", "1"},
        {"_root.SetTerritoryStatsPlanetaryRequisition", "15"},
        // The meadow would give the player's army a scout.
        {"_root.SetTerritoryStatsBonusIcon", "0 zubr_scout Quick on the plain, and sees far. Scout"},
        {"_root.ClearTerritoryStatsBonusIcon", "1"},
        {"_root.ClearTerritoryStatsBonusIcon", "2"},
    };
    // Inspecting uses the movie's "attack" mode as well and differs by what is switched off around
    // it: the left sidebar, the attack button and cancel. The sidebar call comes before the mode.
    const Case cases[] = {
        {"attack",
         kMeadow,
         {{"_root.SetScreenMode", "attack"},
          {"_root.SetButtonAttackFlashing", ""},
          {"_root.SetButtonBackHidden", ""},
          {"_root.SetButtonCancelEnabled", ""}},
         attackStats},
        {"inspect",
         kMeadow,
         {{"_root.SetLeftSidebarEnabled", "0"},
          {"_root.SetScreenMode", "attack"},
          {"_root.SetButtonAttackHidden", ""},
          {"_root.SetButtonBackFlashing", ""},
          {"_root.SetButtonCancelHidden", ""}},
         attackStats},
        {"reinforce",
         kFord,
         {{"_root.SetScreenMode", "reinforce"}},
         {{"_root.SetTerritoryStatsIcon", "ford"}, {"_root.SetTerritoryStatsOwnerIcon", Campaign().GetArmyRace(0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Open(c.territory, c.mode);
        EXPECT_EQ(Screen().GetTerritory(), c.territory);
        const Calls calls = Movie().GetCalls();
        ASSERT_GT(calls.size(), c.modeCalls.size());
        // Compared from the very first call, so the mode must be set before anything else is
        // shown.
        EXPECT_EQ(Calls(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(c.modeCalls.size())), c.modeCalls);
        // The map around it: both armies at home, the player's attack arrow
        // to the meadow next to the ford.
        const Calls overlay(calls.begin() + static_cast<std::ptrdiff_t>(c.modeCalls.size()),
                            calls.begin() + static_cast<std::ptrdiff_t>(c.modeCalls.size()) + 8);
        // The order matters as much as the content: icons and arrows are cleared before the new
        // ones are set, otherwise the clearing would wipe them or old ones would stay.
        EXPECT_EQ(overlay, (Calls{{"_root.SetPlanet", "zubr_plain"},
                                  {"_root.ClearCommanderIcons", ""},
                                  {"_root.SetTerritoryCommanderIcon", "0, zubr_herd, 1"},
                                  {"_root.SetArmyStrongholdState", "0, 1"},
                                  {"_root.SetTerritoryCommanderIcon", "3, iron_march, 0"},
                                  {"_root.SetArmyStrongholdState", "1, 1"},
                                  {"_root.ClearArrows", ""},
                                  {"_root.ShowAttackArrow", "1"}}));
        // Only the start of this stretch is searched for; the calls after it have to follow
        // without a gap. The length is checked before the range is built, so the iterators stay
        // inside the list.
        auto first = std::find(calls.begin(), calls.end(), c.statsCalls.front());
        ASSERT_NE(first, calls.end());
        ASSERT_GE(calls.end() - first, static_cast<std::ptrdiff_t>(c.statsCalls.size()));
        EXPECT_EQ(Calls(first, first + static_cast<std::ptrdiff_t>(c.statsCalls.size())), c.statsCalls);
    }
    // The movie enters when the screen becomes top-most again.
    UI::ScreenManager::i().SetTopMost(false);
    // Cleared after the screen has lost its top place, so only what regaining it causes is left to
    // compare.
    Movie().ClearCalls();
    UI::ScreenManager::i().SetTopMost(true);
    EXPECT_EQ(TakeCalls(), (Calls{{"_root.OnScreenEnter", ""}}));
}

TEST_F(MetaMapReinforcementTest, AScriptedMissionIsTheTerritorysSinglePlayerMission)
{
    GameInfo& info = app.info;
    // Starts from another game type, so the later check proves that the preparation sets it.
    info.SetGameType(GameType::Multi);
    // The function is called directly with the campaign and the description; no screen is opened
    // for a scripted mission here.
    ASSERT_TRUE(PrepareCampaignScriptedMission(Campaign(), info, kMeadow));
    EXPECT_EQ(info.GetGameType(), GameType::SinglePlayer);
    EXPECT_TRUE(info.IsCampaignBattle());
    EXPECT_STRCASEEQ(info.GetScenarioInfo().GetFileName(), Campaign().GetTerritoryAttackMissionFile(kMeadow));
    const int32_t local = info.GetLocalPlayerIndex();
    // Checked before the cast below, which would turn a negative index into a huge unsigned one.
    ASSERT_GE(local, 0);
    const GameInfoPlayer& player = info.GetPlayerConst(static_cast<uint32_t>(local));
    // The player is found by the local index and not assumed to sit in seat 0, as in the battle
    // against the computer. The same army text and map value are expected there.
    EXPECT_EQ(player.armyName, Campaign().GetArmyPlayerText(0));
    EXPECT_EQ(player.metaMapValues[0], Campaign().GetPlayerMapValue1());
    // Compared as floats with a small tolerance, since the scale is a computed number and not a
    // count.
    EXPECT_FLOAT_EQ(player.metaMapScale, Campaign().GetPlayerMapScale());
}

// ---- tool tips -------------------------------------------------------------------------

TEST_F(MetaMapReinforcementTest, ToolTipsNameTheItemItsCostAndItsLargeIcon)
{
    // The mode decides the price in the tip: the scout shows 25, the attack's cost, where a
    // garrison's would be 20.
    Open(kMeadow, "attack");
    // Drops the calls of entering, so the list compared at the end holds only what the four
    // commands cause.
    Movie().ClearCalls();
    ASSERT_TRUE(Send(UI::SwfMovie::kButtonRollOver, "Icon.Units1"));
    ASSERT_TRUE(Send(UI::SwfMovie::kButtonRollOver, "Icon.Units5")); // past the list: no tip
    ASSERT_TRUE(Send(UI::SwfMovie::kButtonRollOut, "Icon.Units1"));
    // The commander is no item of the list, so this tip has neither a name nor a cost.
    ASSERT_TRUE(Send(UI::SwfMovie::kButtonRollOver, "CommanderIcon"));
    const std::string commander = Campaign().GetArmyCommanderIcon(0);
    // For the commander the empty name, cost and description still leave their separators, so the
    // text begins with ", , " and one more blank before the icon. Both icons get the ending
    // "_large".
    EXPECT_EQ(TakeCalls(), (std::vector<UI::SwfCall>{
                               {"_root.SetToolTip", "Scout, 25, Quick on the plain, and sees far. zubr_scout_large"},
                               {"_root.HideToolTip", ""},
                               {"_root.DeactivateToolTip", ""},
                               {"_root.SetToolTip", ", , " + std::string(" ") + commander + "_large"},
                           }));
}

} // namespace
