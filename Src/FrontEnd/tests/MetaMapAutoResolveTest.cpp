// The auto-resolve and victory screens on the sample campaign (the player's
// herd at the ford, the computer's column at ashfall, meadow and ridge free
// between them), driven through their Flash movies.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapAutoResolveForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapVictoryScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapWarGearSelectionForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/tests/CampaignScreensTestSupport.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "math/StringHash.h"

namespace auto_resolve_test {

using campaigntest::sample::kAshfall;
using campaigntest::sample::kColumn;
using campaigntest::sample::kFord;
using campaigntest::sample::kHerd;
using campaigntest::sample::kMeadow;
using campaigntest::sample::kRidge;
// Plays computer attacks and recorded battle outcomes through the auto-resolve and victory
// screens, sending the commands their movies would send and reading the calls the forms make back
// to the movies. The fixture registers the forms and starts a campaign for the herd; the
// application object holds the battle description and the end-of-battle record that the screens
// fill or read. A button click starts an exit animation, and the action follows when the test
// sends the event for its end or lets the time-out pass. State has to be in place before a screen
// is activated, because the calls are made on entry.
constexpr const char* kAutoResolve = MetaMapAutoResolve::kScreenName;
constexpr const char* kVictory = MetaMapVictoryScreen::kScreenName;

// Hands the screens a front end, a battle description and an outcome record that belong to the
// test, so what a form writes can be read from info and end directly.
class AutoResolveApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    GameInfo* GetAppGameInfo() override { return &info; }
    GameEndState* GetAppGameEndState() override { return &end; }
    FrontEnd* frontEnd = nullptr;
    GameInfo info;
    GameEndState end;
};

class MetaMapAutoResolveTest : public SampleModFrontEndTest {
protected:
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        app.frontEnd = &frontEnd;
        // Scenarios are accepted for the sample mod alone. The acceptor is set on the shared world
        // manager, so TearDown takes it off again.
        GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
        Register<MetaMapMessageBox>();
        Register<MetaMapAutoResolve>();
        Register<MetaMapVictoryScreen>();
        Register<MetaMapWarGearSelection>();
        ASSERT_NE(MetaMapCampaign(), nullptr);
        ASSERT_TRUE(MetaMapCampaign()->StartCampaign(kHerd, 1));
        // The screens these two leave to, built elsewhere: empty ones here.
        for (const char* name : {"MetaMapMapView", "MetaMapMainMenu", "MainMenu"}) {
            ASSERT_NE(LoadOrCreateScreen(name), nullptr);
        }
    }
    void TearDown() override
    {
        // The campaign screens end while the application still names the front end. The pointer is
        // cleared next, because frontEnd is a member of this fixture and is destroyed with it,
        // before app.
        campaigntest::EndCampaignScreens(frontEnd);
        app.frontEnd = nullptr;
        GetWorldManager().SetScenarioAcceptor(nullptr);
        UI::ScreenManager::i().UnloadAllScreens();
        SampleModFrontEndTest::TearDown();
    }
    template <class Form>
    void Register()
    {
        campaigntest::RegisterForm<Form>(frontEnd);
    }
    CampaignInterface& Campaign() { return *MetaMapCampaign(); }
    // Dereferenced without a check, so the form must have been registered in SetUp.
    MetaMapAutoResolve& AutoResolve() { return *frontEnd.GetFormAs<MetaMapAutoResolve>(); }
    MetaMapVictoryScreen& Victory() { return *frontEnd.GetFormAs<MetaMapVictoryScreen>(); }
    static void Frame(float dt) { UI::ScreenManager::i().Update(dt); }
    static UI::SwfMovie& Movie(const char* screen) { return *UI::ScreenManager::i().FindSwfMovie(screen, "Swf"); }
    static bool Click(const char* screen, const char* button)
    {
        // The button's name travels as the argument of the movie's click command, as if the player
        // had pressed it there.
        return UI::ScreenManager::i().SendSwfCommand(screen, "Swf", UI::SwfMovie::kButtonClicked, button);
    }
    static bool Event(const char* screen, const char* event)
    {
        // Used for the movie's own notices, such as the end of an exit animation, which carry no
        // argument.
        return UI::ScreenManager::i().SendSwfCommand(screen, "Swf", event, "");
    }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    // The calls since the last look whose method begins with the prefix.
    static std::vector<std::string> Calls(const char* screen, const std::string& prefix = "_root.")
    {
        std::vector<std::string> out;
        for (const UI::SwfCall& call : Movie(screen).GetCalls()) {
            // Searching backwards from position 0 can match at the start only, so this is a test
            // for the prefix.
            if (call.method.rfind(prefix, 0) != 0) continue;
            // A call with arguments becomes "method arguments" with one space between; one without
            // stays the bare method name. Expected strings in the tests follow this form.
            out.push_back(call.arguments.empty() ? call.method : call.method + " " + call.arguments);
        }
        // All calls are cleared, including those the prefix left out, so a second look with
        // another prefix finds nothing old. Tests also call this just to discard what has been
        // sent so far.
        Movie(screen).ClearCalls();
        return out;
    }
    static bool Sent(const std::vector<std::string>& calls, const std::string& call)
    {
        // Compares the whole string, arguments included, so a call with other arguments does not
        // count.
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The computer's column attacks the territory, which the herd holds.
    void ComputerAttacks(int32_t territory)
    {
        // The herd must own the territory first, and the player's turn must end, before the
        // computer can attack it.
        Campaign().ApplyTerritoryResult(territory, kHerd);
        Campaign().EndPlayerTurn();
        // False comes back with the defending territory set: the attack is pending and is settled
        // through the screen opened below.
        ASSERT_FALSE(Campaign().NextComputerAction());
        ASSERT_EQ(Campaign().GetDefendingTerritory(), territory);
        ActivateScreenByName(kAutoResolve, 0);
    }
    // The herd takes the column's stronghold, which awards war gear.
    void TakeAshfall()
    {
        // Adds the entity until the campaign refuses another, so the herd goes into the battle
        // with as many as it can get.
        while (Campaign().AddAttackEntity(0)) {}
        Campaign().SetBattleTerritory(kAshfall);
        ASSERT_EQ(Campaign().ResolveBattle(0, 0), kHerd);
        // The war gear test counts on exactly one item here.
        ASSERT_EQ(Campaign().GetAwardedWarGearCount(), 1);
    }
    static bool Press(int32_t key)
    {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.key = key;
        // The key goes straight to the victory screen, which must therefore exist; the flush then
        // carries out screen changes the key may have queued.
        const bool consumed = UI::ScreenManager::i().FindScreen(kVictory)->NotifyInput(event);
        UI::ScreenManager::i().Flush();
        return consumed;
    }
    // Shows the victory screen for an outcome written into the record.
    void ShowOutcome(bool won, int32_t winner, int32_t loser, int32_t territory)
    {
        // Just the record is written, and before the activation, since the screen reads it on
        // entry. The campaign's territories keep their owners, so a test that needs a changed
        // owner has to apply that itself.
        app.end.SetPlayerWon(won);
        app.end.SetWinner(winner);
        app.end.SetLoser(loser);
        app.end.SetDefendingTerritory(territory);
        ActivateScreenByName(kVictory, 0);
    }

    AutoResolveApp app;
    UIFrontEnd frontEnd;
};

TEST_F(MetaMapAutoResolveTest, EnteringShowsBothSidesTheFirstBonusAndWhetherResolvingIsAllowed)
{
    struct Case {
        int32_t territory;
        const char* bonus;   // the bonus command, up to its texts
        const char* resolve; // the button's state
    };
    // The two territories differ in what they offer: the meadow a squad, the ridge an ability.
    // Resolving is allowed in both cases.
    const Case cases[] = {
        // Bonus squads win over an ability; a territory with neither hides
        // the icon.
        {kMeadow, "_root.SetBonusIconSquad zubr_scout ", "_root.ButtonResolveEnable"},
        {kRidge, "_root.SetBonusIconAbility reduced_costs ", "_root.ButtonResolveEnable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.territory);
        // A new campaign for each case undoes the territory change and the pending attack of the
        // case before.
        ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
        ComputerAttacks(c.territory);
        const std::vector<std::string> calls = Calls(kAutoResolve);
        const std::string race = Localizer::LocString2String(Campaign().GetArmyRaceName(kColumn));
        // The checks below read up to index 10, so a shorter list has to stop the test here.
        ASSERT_GE(calls.size(), 11u);
        EXPECT_EQ(calls[0], std::string("_root.SetTerritoryIcon ") + Campaign().GetTerritoryName(c.territory));
        EXPECT_EQ(calls[1], std::string("_root.SetAttackerCommanderIcon ") + Campaign().GetArmyCommanderIcon(kColumn));
        EXPECT_EQ(calls[2], "_root.SetAttackerRace " + race);
        EXPECT_EQ(calls[3], "_root.SetAttackerProvinceName " + race);
        // The attacker's figure is the army's strength plus one, while the defender's at index 8
        // is the territory's strength unchanged.
        EXPECT_EQ(calls[4], "_root.SetAttackerMilitaryStrength " +
                                std::to_string(Campaign().GetArmyMilitaryStrength(kColumn) + 1));
        EXPECT_EQ(calls[5], std::string("_root.SetDefenderCommanderIcon ") + Campaign().GetArmyCommanderIcon(kHerd));
        // Compared as a prefix, because the bonus texts follow the icon's name.
        EXPECT_EQ(calls[7].rfind(c.bonus, 0), 0u) << calls[7];
        EXPECT_EQ(calls[8], "_root.SetDefenderMilitaryStrength " +
                                std::to_string(Campaign().GetTerritoryMilitaryStrength(c.territory)));
        EXPECT_EQ(calls[10], c.resolve);
        // The map overlay: both armies' icons (the herd's marked as the
        // player's), no arrows outside the player's turn, then the sidebar.
        EXPECT_TRUE(Sent(calls, "_root.SetTerritoryCommanderIcon " +
                                    std::to_string(Campaign().GetArmyTerritory(kHerd)) + ", " +
                                    Campaign().GetArmyRace(kHerd) + ", 1"));
        EXPECT_TRUE(Sent(calls, "_root.SetArmyStrongholdState 1, 1"));
        // Counts the arrow commands. "_root.SidebarShow" does not begin with "_root.Show" and so
        // is not counted.
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& s) { return s.rfind("_root.Show", 0) == 0; }),
                  0);
        EXPECT_EQ(calls.back(), "_root.SidebarShow");
        // No frame has run since the entry, so the timer still holds its full starting value.
        EXPECT_EQ(AutoResolve().GetStrikeTimer(), Campaign().GetAttackShowTime());
        DeactivateScreenByName(kAutoResolve);
    }
}

TEST_F(MetaMapAutoResolveTest, ResolvingRecordsTheOutcomeOpensTheVictoryScreenAndClosesAfterIt)
{
    ComputerAttacks(kMeadow);
    // The winner can be asked for before the battle is resolved. The test takes it as given and
    // works for either side winning.
    const int32_t winner = Campaign().GetComputerActionWinner();
    const bool won = winner == kHerd;
    // Throws away the calls made on entry, so that the next look holds just what the click caused.
    Calls(kAutoResolve);
    ASSERT_TRUE(Click(kAutoResolve, "Resolve"));
    EXPECT_EQ(Calls(kAutoResolve), std::vector<std::string>{"_root.SidebarHide"});
    // Nothing is decided before the sidebar's exit animation ends.
    EXPECT_EQ(app.end.GetDefendingTerritory(), -1);
    ASSERT_TRUE(Event(kAutoResolve, "OnSidebarExitEnd"));
    EXPECT_EQ(app.end.GetDefendingTerritory(), kMeadow);
    // The column attacks from its stronghold, so that is the attacking territory.
    EXPECT_EQ(app.end.GetAttackingTerritory(), kAshfall);
    EXPECT_EQ(app.end.GetPlayerWon(), won);
    EXPECT_EQ(app.end.GetWinner(), winner);
    // There are two armies, so the loser is the one that did not win.
    EXPECT_EQ(app.end.GetLoser(), won ? kColumn : kHerd);
    EXPECT_EQ(Campaign().GetTerritoryOwner(kMeadow), winner);
    EXPECT_TRUE(Active(kVictory));
    EXPECT_TRUE(AutoResolve().IsVictoryScreenOpened());

    // Under the victory screen it stays; once that is gone it closes.
    Frame(0.01f);
    EXPECT_TRUE(Active(kAutoResolve));
    ASSERT_TRUE(Click(kVictory, "Continue"));
    ASSERT_TRUE(Event(kVictory, "OnScreenExitEnd"));
    EXPECT_FALSE(Active(kVictory));
    EXPECT_TRUE(Active("MetaMapMapView"));
    // The closing is checked after one more update, and the map view that the victory screen
    // opened must outlast it.
    Frame(0.01f);
    EXPECT_FALSE(Active(kAutoResolve));
    EXPECT_TRUE(Active("MetaMapMapView"));
}

TEST_F(MetaMapAutoResolveTest, PlayingFillsTheBattleDescriptionAndStartsTheGame)
{
    ComputerAttacks(kMeadow);
    ASSERT_TRUE(Click(kAutoResolve, "Play"));
    // The click alone starts nothing; the request comes with the sidebar's exit end.
    EXPECT_EQ(app.gameStartRequests, 0);
    ASSERT_TRUE(Event(kAutoResolve, "OnSidebarExitEnd"));
    EXPECT_EQ(app.gameStartRequests, 1);
    EXPECT_FALSE(Active(kAutoResolve));
    EXPECT_EQ(UI::ScreenManager::i().FindScreen("MetaMapMapView")->GetCustomDataInt(), 1);
    EXPECT_FALSE(MetaMapBase::IsMusicPlaylistPlaying());

    const GameInfo& info = app.info;
    EXPECT_EQ(info.GetGameType(), GameType::Skirmish);
    EXPECT_TRUE(info.IsCampaignBattle());
    EXPECT_EQ(info.GetCampaignValue(), static_cast<uint32_t>(kMeadow));
    // File names count as equal whatever their case.
    EXPECT_TRUE(StrEqualsNoCase(info.GetScenarioInfo().GetFileName(), Campaign().GetTerritoryMissionFile(kMeadow)));
    EXPECT_EQ(info.GetTeamType(), TeamType::ChosenTeams);
    EXPECT_FALSE(info.GetWinConditions().empty());
    // Seats 0 and 1 are needed below, one for the player and at least one for an enemy.
    ASSERT_GE(info.GetPlayerCount(), 2u);

    const GameInfoPlayer& human = info.GetPlayerConst(0);
    EXPECT_EQ(human.type, PlayerType::Human);
    EXPECT_EQ(human.name, Campaign().GetArmyPlayerName(kHerd));
    EXPECT_EQ(human.race, Campaign().GetPlayerRaceName());
    EXPECT_TRUE(human.campaignPlayer);
    EXPECT_EQ(human.armyName, Campaign().GetArmyPlayerText(kHerd));
    EXPECT_EQ(human.metaMapScale, Campaign().GetPlayerMapScale());

    // One computer per enemy of the territory, in a team of their own;
    // the scenario's further seats stay empty.
    const int32_t players = Campaign().GetTerritoryEnemyCount(kMeadow) + 1;
    for (uint32_t slot = 1; slot < info.GetPlayerCount(); ++slot) {
        SCOPED_TRACE(slot);
        const GameInfoPlayer& seat = info.GetPlayerConst(slot);
        if (static_cast<int32_t>(slot) >= players) {
            EXPECT_EQ(seat.type, PlayerType::Closed);
            continue;
        }
        EXPECT_EQ(seat.type, PlayerType::AI);
        EXPECT_EQ(seat.race, Campaign().GetTerritoryRaceName(kAshfall));
        // The enemies may share a team but must not share the player's.
        EXPECT_NE(seat.team, human.team);
        EXPECT_TRUE(seat.campaignPlayer);
        // Asked with the slot's own number and the full player count, as the form has to do for
        // the values to agree.
        EXPECT_EQ(seat.campaignValue,
                  Campaign().GetAiPlayerValue(kColumn, static_cast<int32_t>(slot), players, kMeadow, kAshfall, 1));
        EXPECT_EQ(seat.armyName, Campaign().GetArmyPlayerText(kColumn));
        EXPECT_FALSE(seat.name.empty());
    }
}

TEST_F(MetaMapAutoResolveTest, AnUnknownMissionFileShowsABoxAndLeavesTheScreenUsable)
{
    // No scenario of the mod is known: the territory's mission names none.
    GetWorldManager().SetScenarioAcceptor([](const char*) { return false; });
    ComputerAttacks(kMeadow);
    ASSERT_TRUE(Click(kAutoResolve, "Play"));
    ASSERT_TRUE(Event(kAutoResolve, "OnSidebarExitEnd"));
    // A failed start leaves the battle description as it was, so its game type is still None.
    EXPECT_EQ(app.gameStartRequests, 0);
    EXPECT_EQ(app.info.GetGameType(), GameType::None);
    EXPECT_TRUE(Active(kAutoResolve));
    ASSERT_TRUE(Active(MetaMapMessageBox::kScreenName));
    // After this a SidebarShow can come from the closing box alone, not from the screen's entry.
    Calls(kAutoResolve);
    ASSERT_TRUE(Click(MetaMapMessageBox::kScreenName, "Yes"));
    EXPECT_FALSE(Active(MetaMapMessageBox::kScreenName));
    EXPECT_TRUE(Sent(Calls(kAutoResolve), "_root.SidebarShow"));
    // The battle can still be resolved.
    ASSERT_TRUE(Click(kAutoResolve, "Resolve"));
    ASSERT_TRUE(Event(kAutoResolve, "OnSidebarExitEnd"));
    EXPECT_TRUE(Active(kVictory));
}

// ---- the victory screen -----------------------------------------------------

TEST_F(MetaMapAutoResolveTest, TheVictoryScreenTellsTheOutcomeAndNumbersTheRewards)
{
    struct Case {
        const char* name;
        bool won;
        int32_t territory;
        const char* state;       // the state text's id placeholder
        const char* description; // the id placeholder, or null: the battle's
        // The rewards' icon names in their order.
        std::vector<std::string> icons;
    };
    // The races' names are part of the reward icon names, so they are read from the campaign
    // before the table is built.
    const std::string herdRace = Campaign().GetArmyRace(kHerd);
    const std::string columnRace = Campaign().GetArmyRace(kColumn);
    const Case cases[] = {
        {"a squad", true, kMeadow, "$1665000", nullptr, {"zubr_scout"}},
        {"ability and race power",
         true,
         kRidge,
         "$1665000",
         nullptr,
         {"ability_icon_reduced_costs", "ability_icon_stones"}},
        {"a rival's stronghold", true, kAshfall, "$1665000", nullptr, {"race_icon_small_" + columnRace}},
        // The player's own home lost: no battle description.
        {"the home lost", false, kFord, "$1665001", "$3900050", {"race_icon_small_" + herdRace}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Between the two armies the flag settles both sides: the herd wins and the column loses,
        // or the reverse.
        const int32_t winner = c.won ? kHerd : kColumn;
        const int32_t loser = c.won ? kColumn : kHerd;
        ShowOutcome(c.won, winner, loser, c.territory);
        const std::vector<std::string> calls = Calls(kVictory);
        EXPECT_TRUE(Sent(calls, std::string("_root.SetTextState ") + c.state));
        EXPECT_TRUE(Sent(calls, std::string("_root.SetBackground ") +
                                    (c.won ? "background_victory_" : "background_loss_") +
                                    Campaign().GetPlayerRaceName()));
        // Without a placeholder in the case the text must be the campaign's own description for
        // this winner, loser and territory. The lost home has a fixed text instead.
        const std::string description =
            c.description != nullptr
                ? std::string(c.description)
                : Localizer::LocString2String(Campaign().GetBattleDescription(winner, loser, c.territory));
        EXPECT_TRUE(Sent(calls, "_root.SetTextDescription " + description));
        EXPECT_TRUE(Sent(calls, "_root.SetRewardsNumber " + std::to_string(c.icons.size())));
        std::vector<std::string> rewards;
        for (const std::string& call : calls) {
            // "_root.SetRewardsNumber" also begins with "_root.SetReward", so it has to be left
            // out or the list would be one entry too long.
            if (call.rfind("_root.SetReward", 0) == 0 && call.rfind("_root.SetRewardsNumber", 0) != 0)
                rewards.push_back(call);
        }
        // Both lists are indexed together below, so their sizes must agree first.
        ASSERT_EQ(rewards.size(), c.icons.size());
        for (size_t k = 0; k < rewards.size(); ++k) {
            // Rewards are numbered from 1: the first is "_root.SetReward1 ". The space after the
            // number keeps 1 from matching 10.
            EXPECT_EQ(rewards[k].rfind("_root.SetReward" + std::to_string(k + 1) + " ", 0), 0u) << rewards[k];
            // The spaces around the name demand the whole icon name, not a part of a longer one.
            EXPECT_NE(rewards[k].find(" " + c.icons[k] + " "), std::string::npos) << rewards[k];
        }
        // No battle was fought in the campaign here, so taking the stronghold in the record alone
        // awards no war gear.
        EXPECT_FALSE(Victory().IsWarGearAwarded());
        DeactivateScreenByName(kVictory);
    }
}

TEST_F(MetaMapAutoResolveTest, WarGearCountsAlwaysButIsListedAndShownOnlyAfterAVictory)
{
    // The stronghold is taken once, and its award stands for both passes. In the second pass the
    // record alone says that the battle was lost.
    TakeAshfall();
    const std::string columnRace = Campaign().GetArmyRace(kColumn);
    for (const bool won : {true, false}) {
        SCOPED_TRACE(won);
        ShowOutcome(won, won ? kHerd : kColumn, won ? kColumn : kHerd, kAshfall);
        const std::vector<std::string> calls = Calls(kVictory);
        // The stronghold and the war gear item.
        EXPECT_TRUE(Sent(calls, "_root.SetRewardsNumber 2"));
        const auto warGear = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("_root.SetReward2 ", 0) == 0;
        });
        EXPECT_EQ(warGear != calls.end(), won);
        if (warGear != calls.end()) {
            // The item's text is expected as three text placeholders with line breaks between
            // them, an empty line after the first.
            EXPECT_NE(warGear->find("$3003015\n\n$3003000\n$3003001"), std::string::npos) << *warGear;
            EXPECT_NE(warGear->find(std::string(" wargear_awarded_") + Campaign().GetPlayerRaceName() + " $3002600"),
                      std::string::npos)
                << *warGear;
        }
        EXPECT_EQ(Victory().IsWarGearAwarded(), won);

        // Leaving: to the war gear screen only when war gear was awarded.
        ASSERT_TRUE(Click(kVictory, "Continue"));
        // The click starts the exit animation and the screen stays until its end is reported.
        EXPECT_TRUE(Active(kVictory));
        ASSERT_TRUE(Event(kVictory, "OnScreenExitEnd"));
        EXPECT_FALSE(Active(kVictory));
        EXPECT_EQ(Active(MetaMapVictoryScreen::kWarGearScreen), won);
        EXPECT_EQ(Active("MetaMapMapView"), !won);
        // Leaving resets the flag, after a victory too, so it cannot carry over to the next
        // showing.
        EXPECT_FALSE(Victory().IsWarGearAwarded());
        if (won) {
            // The war gear screen goes on to the map when it closes.
            ASSERT_TRUE(Click(MetaMapVictoryScreen::kWarGearScreen, "Continue"));
            ASSERT_TRUE(Event(MetaMapVictoryScreen::kWarGearScreen, "OnScreenExitEnd"));
            EXPECT_FALSE(Active(MetaMapVictoryScreen::kWarGearScreen));
            EXPECT_TRUE(Active("MetaMapMapView"));
        }
        // The second pass has to start with no screen active, or its checks for the map view and
        // the war gear screen would see the first pass's.
        DeactivateAllScreensAndFlush();
    }
}

TEST_F(MetaMapAutoResolveTest, EnterAndSpaceLeaveLikeContinueAndALostCampaignEndsInTheMainMenu)
{
    struct Case {
        const char* name;
        int32_t key;
        bool homeLost;
        const char* next;
    };
    // All three cases show the same lost battle at the ford. What decides the next screen is
    // whether the campaign has really given the herd's home to the column.
    const Case cases[] = {
        {"enter", Plat::InputKey::Enter, false, "MetaMapMapView"},
        {"space", Plat::InputKey::Space, false, "MetaMapMapView"},
        {"the herd defeated", Plat::InputKey::Enter, true, "MainMenu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case ends the campaign, and the others may leave theirs changed, so each begins
        // with a new one.
        ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
        if (c.homeLost) Campaign().ApplyTerritoryResult(kFord, kColumn);
        ShowOutcome(false, kColumn, kHerd, kFord);
        // Escape is not taken by the screen and must not start the exit.
        EXPECT_FALSE(Press(Plat::InputKey::Escape));
        EXPECT_TRUE(Press(c.key));
        EXPECT_TRUE(Sent(Calls(kVictory), "_root.OnScreenExit"));
        // The exit animation's time-out leaves too.
        Frame(MetaMapBase::kPendingActionSeconds + 0.1f);
        EXPECT_FALSE(Active(kVictory));
        EXPECT_TRUE(Active(c.next));
        // Losing the home ends the campaign itself; a lost battle elsewhere in the table lets it
        // go on.
        EXPECT_EQ(Campaign().HasCampaign(), !c.homeLost);
        DeactivateAllScreensAndFlush();
    }
}

} // namespace auto_resolve_test
