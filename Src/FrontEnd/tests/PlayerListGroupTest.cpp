// The player list group on the skirmish set-up screen file: the rows'
// combos, which widgets each kind of seat shows under each display mode,
// and every edit reported with the row's own copy of the seat.
#include "Src/FrontEnd/UIFrontEnd/Groups/PlayerListGroup.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Src/GameSetup/tests/NullRaces.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/UnitCustomizationManager.h"

namespace {

// These two names have to agree with the screen file, because the widget lookups below are built
// from them.
constexpr const char* kListScreen = "SkirmishGameSetup";
constexpr const char* kListName = "lstBoxPlayers";

// A fixed rule set of three races. ids and names run in parallel, and a race's position in them is
// also its position in the race combo, with the random entry following at index 3.
class ListRaces final : public NullRaces {
public:
    std::vector<std::string> ids{"zubr_herd", "iron_march", "ash_court"};
    std::vector<std::u16string> names{u"Herd", u"March", u"Court"};

    int32_t GetRaceCount() override { return static_cast<int32_t>(ids.size()); }
    void GetRaceDisplayName(int32_t position, LocString& out) override
    {
        out = LocString(names.at(static_cast<size_t>(position)));
    }
    int32_t FindRaceByName(const char* name) override
    {
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == name) return static_cast<int32_t>(i);
        }
        // -1 stands for a race the rules do not have; the "lost_race" seat further down relies on
        // it.
        return -1;
    }
    // The pointer refers to the string inside ids, so it holds only as long as ids is not changed.
    const char* GetRaceName(int32_t position) override { return ids.at(static_cast<size_t>(position)).c_str(); }
};

// One callback of the group, flattened so that the order and number of calls can be checked in a
// single list. player is set for the "player" and "colours" kinds only, and mode keeps -1 except
// for "mode".
struct Report {
    std::string kind;
    uint32_t slot = 0;
    std::optional<GameInfoPlayer> player;
    int32_t mode = -1;
};

using Flags = PlayerListGroup::DisplayFlags;

// Runs the group against the real screen file and rule data, with each of its callbacks writing to
// reports. The game is held apart from the group, so a test can change it and decide when the rows
// are redrawn.
class PlayerListGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string data = GRAVETIDE_DATA_DIR;
        // Both folders are mounted under the same alias, "data", but with names of their own, by
        // which TearDown removes them again.
        ASSERT_TRUE(FilePath::AddAlias("data", "playerlistengine", 100,
                                       FilePathHD::Create((data + "/Engine/Data").c_str(), 1)));
        ASSERT_TRUE(
            FilePath::AddAlias("data", "playerlistrules", 101, FilePathHD::Create((data + "/Zubr/Data").c_str(), 1)));
        // The handle is kept because TearDown needs it to unload the same strings.
        m_loc = Localizer::ResLoadFolder((data + "/Engine/Locale/english").c_str());
        CreateUnitCustomizationManager()->ReloadSchemes();
        group = std::make_unique<PlayerListGroup>(kListScreen, "grpPlayerList", kListName);
        // The seat arrives by reference, and the report takes a copy, so later edits to the row do
        // not change what was recorded.
        group->BindPlayerChanged([this](uint32_t slot, const GameInfoPlayer& p) {
            reports.push_back({"player", slot, p, -1});
        });
        group->BindTeamColourToggled([this](uint32_t slot, const GameInfoPlayer& p) {
            reports.push_back({"colours", slot, p, -1});
        });
        group->BindSlotModeChanged([this](uint32_t slot, int32_t mode) {
            reports.push_back({"mode", slot, std::nullopt, mode});
        });
        group->BindEditCustomization([this](uint32_t slot) { reports.push_back({"edit", slot, std::nullopt, -1}); });
        group->BindShowStats([this](uint32_t slot) { reports.push_back({"stats", slot, std::nullopt, -1}); });
        group->BindKick([this](uint32_t slot) { reports.push_back({"kick", slot, std::nullopt, -1}); });
        // Comes after the customization manager is created, because the seats fetch their colour
        // schemes from it.
        MakeGame();
    }
    void TearDown() override
    {
        // The group goes before the screens it works on are unloaded, and the strings and data
        // folders go last.
        group.reset();
        UI::ScreenManager::i().UnloadAllScreens();
        DestroyUnitCustomizationManager();
        Localizer::ResUnload(m_loc);
        FilePath::RemoveAlias("data", "playerlistengine");
        FilePath::RemoveAlias("data", "playerlistrules");
    }

    static GameInfoPlayer Seat(PlayerType type, const char16_t* name = u"", const char* race = "")
    {
        GameInfoPlayer p;
        p.type = type;
        p.name = name;
        p.race = race;
        return p;
    }
    // The shared pointer takes over the object that the manager returns and deletes it with the
    // last seat that shares it. Copies of a seat therefore share one scheme object.
    static std::shared_ptr<TeamColour::UserChoice> Scheme(const char16_t* force)
    {
        return std::shared_ptr<TeamColour::UserChoice>(GetUnitCustomizationManager()->GetTeamColourForForce(force));
    }
    // A six-seat scenario holding one seat of every kind.
    void MakeGame()
    {
        ScenarioInfo scenario;
        // Eight seats follow for a limit of six, so rows 6 and 7 lie beyond the scenario. The
        // slot-mode checks depend on that, since those rows are offered neither a computer nor an
        // open seat.
        scenario.SetMaxPlayers(6);
        game.CopyScenarioInfo(scenario);
        // Matches the user id of seat 0, which makes that seat the local player. The seats with 41
        // and 42 belong to other machines.
        game.SetLocalUserId(40);
        std::vector<GameInfoPlayer> seats;
        seats.push_back(Seat(PlayerType::Human, u"Ada", "zubr_herd"));
        seats.back().team = 1;
        seats.back().userId = 40;
        seats.back().teamColour = Scheme(u"Bison Guard");
        seats.push_back(Seat(PlayerType::AI, u"Computer", "iron_march"));
        // The seat also names a race; the flag has to win, so that the combo shows the random
        // entry and not March.
        seats.back().randomRace = true;
        seats.back().ready = true;
        seats.push_back(Seat(PlayerType::Remote, u"Bo", "iron_march"));
        seats.back().team = 2;
        seats.back().ready = true;
        seats.back().userId = 41;
        seats.back().teamColour = Scheme(u"Iron Legion");
        seats.push_back(Seat(PlayerType::Observer, u"Cy"));
        seats.back().userId = 42;
        seats.push_back(Seat(PlayerType::Missing));
        seats.push_back(Seat(PlayerType::Closed));
        seats.push_back(Seat(PlayerType::MissingObserver));
        seats.push_back(Seat(PlayerType::RemoteAI, u"Far", "ash_court"));
        // This name marks standard colours. It is combined with a real scheme to show that the row
        // then hides the scheme although the seat has one.
        seats.back().armyName = PlayerListGroup::kStandardColours;
        seats.back().teamColour = Scheme(u"Cinder Host");
        // The count is set first, so that the seats exist when the loop assigns to them.
        game.SetPlayerCount(static_cast<uint32_t>(seats.size()));
        for (uint32_t i = 0; i < seats.size(); ++i) game.GetPlayer(i) = seats[i];
    }

    // Gives the full name of a widget inside one list row; screen lookups and simulated clicks
    // both go through it.
    static std::string Part(uint32_t row, const char* name)
    {
        return UI::CustomListBox::SubItemName(kListName, static_cast<int32_t>(row), name);
    }
    // Gives null when the row has no item in the list, which the test with fewer seats checks
    // directly. Other callers dereference the result and need a row that is shown.
    static UI::Widget* Find(uint32_t row, const char* name)
    {
        return UI::ScreenManager::i().FindWidget(kListScreen, Part(row, name).c_str());
    }
    // The row's sub-widgets whose own flags show (or enable) them.
    std::set<std::string> Shown(uint32_t row, bool enabledToo = false) const
    {
        std::set<std::string> out;
        // The names come from the row itself and not from a list in the test, so a widget that
        // appears unexpectedly ends up in the set and breaks the comparison.
        for (const auto& [name, proxy] : group->GetRow(row)->GetProxies()) {
            const UI::Widget* w = Find(row, name.c_str());
            // Only the widget's own flags are read; a hidden parent would not be noticed here.
            if (w && w->visible && (!enabledToo || w->enabled)) out.insert(name);
        }
        return out;
    }
    int32_t ListItems() const
    {
        UI::CustomListBox list(UI::ScreenManager::i().FindScreen(kListScreen), kListName);
        return list.GetItemCount();
    }
    // Collects the values carried by the combo's items in display order. These can differ from the
    // positions, as in the slot-mode combo, whose full list is 0, 2, 3, 1.
    std::vector<int32_t> ItemData(uint32_t row, const char* combo) const
    {
        std::vector<int32_t> out;
        for (const UI::ListItem& item : Find(row, combo)->items) out.push_back(item.data);
        return out;
    }
    UI::Screen* ListScreen() const { return UI::ScreenManager::i().FindScreen(kListScreen); }
    // The index is the position in the combo, not the value of the item: position 3 of a full
    // slot-mode combo is the item with value 1, closed.
    bool Pick(uint32_t row, const char* combo, int32_t index)
    {
        return ListScreen()->SelectListItem(Part(row, combo).c_str(), index);
    }
    // Redraws the whole list from the game, so seat changes made directly on the game show only
    // after this call or RefreshPlayer.
    void Show(const Flags& flags) { group->Refresh(game, &races, flags); }

    Localizer::ResourceList m_loc;
    ListRaces races;
    GameInfo game;
    std::unique_ptr<PlayerListGroup> group;
    std::vector<Report> reports;
};

// The view of a player who does not run the game: seat kinds are fixed and the kick button is
// gone. The default flags are the host's view.
Flags Guest()
{
    Flags f;
    f.host = false;
    f.showKick = false;
    return f;
}

// Still the host's flags, but with editing turned off, which leaves the widgets visible and
// disables most of them.
Flags Locked()
{
    Flags f;
    f.editable = false;
    return f;
}

// Takes away the optional columns while the player stays host and may still edit.
Flags Bare()
{
    Flags f;
    f.showTeams = f.showReady = f.showStats = f.showKick = false;
    return f;
}

TEST_F(PlayerListGroupTest, CombosAreFilledPerRowFromTheRulesAndTheScenario)
{
    Show(Flags{});
    // The list follows the number of seats in the game, eight, and not the scenario's limit of
    // six.
    EXPECT_EQ(ListItems(), 8);
    const UI::Widget* teams = Find(0, "cmbTeam");
    ASSERT_EQ(teams->items.size(), 8u);
    // Labels count from one and values from zero, so value 0 reads "Team 1". The same shift makes
    // a seat with team 1 show "Team 2" later on.
    EXPECT_EQ(teams->items[0].text, u"Team 1");
    EXPECT_EQ(teams->items[7].text, u"Team 8");
    EXPECT_EQ(ItemData(0, "cmbTeam"), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    const UI::Widget* racesCombo = Find(3, "cmbRace");
    // Three races from the rules plus the random entry, which is placed last.
    ASSERT_EQ(racesCombo->items.size(), 4u);
    EXPECT_EQ(racesCombo->items[1].name, "iron_march");
    EXPECT_EQ(racesCombo->items[1].text, u"March");
    EXPECT_EQ(racesCombo->items[3].name, PlayerListGroup::kRandomRaceName);

    // Slot-mode items: computer and open seats only below the scenario's
    // seat count, observers only where allowed, closing always.
    struct Case {
        // The values are 0 for a computer, 1 for closed, 2 for an open seat and 3 for an open
        // observer seat. Row 5 is the last one inside the limit of six and still gets all four,
        // while row 6 gets only 3 and 1. Without open seats row 0 loses just the 2, and row 7 with
        // both flags off keeps only closing.
        bool open, observers;
        uint32_t row;
        std::vector<int32_t> values;
    } const cases[] = {
        {true, true, 0, {0, 2, 3, 1}}, {true, true, 5, {0, 2, 3, 1}}, {true, true, 6, {3, 1}},
        {false, true, 0, {0, 3, 1}},   {true, false, 4, {0, 2, 1}},   {false, false, 7, {1}},
    };
    for (const Case& c : cases) {
        Flags f;
        f.allowOpenSlots = c.open;
        f.allowObserverSlots = c.observers;
        Show(f);
        EXPECT_EQ(ItemData(c.row, "cmbSlotModeName"), c.values) << "row " << c.row << " open " << c.open;
    }
}

TEST_F(PlayerListGroupTest, EachSeatShowsTheWidgetsOfItsKindAndTheDisplayMode)
{
    using S = std::set<std::string>;
    // The local player has combos to edit with, but no slot-mode combo and no kick button: nobody
    // closes or kicks their own seat from here.
    const S localHuman{"lblPlayerName",      "cmbTeam",  "cmbRace", "cmbColour", "btnEditCustomization", "artTeamColor",
                       "chkTeamColorToggle", "chkReady", "btnStats"};
    const S computer{"cmbSlotModeName", "cmbTeam", "cmbRace", "chkTeamColorToggle", "chkReady"};
    // Team, race and scheme appear as labels where the local row has combos, because those choices
    // belong to the other machine.
    const S remote{"lblPlayerName",      "lblTeam",  "lblRaceName", "lblColorScheme", "artTeamColor",
                   "chkTeamColorToggle", "chkReady", "btnStats",    "btnKick"};
    // An observer has no team, race, colours or ready box, whatever the seat holds.
    const S observer{"lblPlayerName", "btnStats", "btnKick", "lblObserver"};
    const S empty{"cmbSlotModeName"};
    // Chooses its seat kind like a local computer, but team and race are read-only labels.
    const S remoteComputer{"cmbSlotModeName", "lblTeam", "lblRaceName", "chkTeamColorToggle", "chkReady"};
    // shown and usable are compared separately, so a widget that is visible but disabled, such as
    // a computer's ready box, is told apart from a hidden one.
    struct Case {
        const char* mode;
        Flags flags;
        uint32_t row;
        S shown;
        S usable; // shown and enabled
    } const cases[] = {
        {"host", Flags{}, 0, localHuman, localHuman},
        {"host", Flags{}, 1, computer, S{"cmbSlotModeName", "cmbTeam", "cmbRace", "chkTeamColorToggle"}},
        {"host", Flags{}, 2, remote,
         S{"lblPlayerName", "lblTeam", "lblRaceName", "lblColorScheme", "artTeamColor", "chkTeamColorToggle",
           "btnStats", "btnKick"}},
        {"host", Flags{}, 3, observer, observer},
        {"host", Flags{}, 4, empty, empty},
        {"host", Flags{}, 5, empty, empty},
        {"host", Flags{}, 6, empty, empty},
        {"host", Flags{}, 7, remoteComputer, S{"cmbSlotModeName", "lblTeam", "lblRaceName", "chkTeamColorToggle"}},
        // A guest cannot change seat kinds and is offered no kick.
        {"guest", Guest(), 1, computer, S{"cmbTeam", "cmbRace", "chkTeamColorToggle"}},
        {"guest", Guest(), 2,
         S{"lblPlayerName", "lblTeam", "lblRaceName", "lblColorScheme", "artTeamColor", "chkTeamColorToggle",
           "chkReady", "btnStats"},
         S{"lblPlayerName", "lblTeam", "lblRaceName", "lblColorScheme", "artTeamColor", "chkTeamColorToggle",
           "btnStats"}},
        {"guest", Guest(), 4, empty, S{}},
        // A ready player who is locked keeps only the ready box to undo it.
        {"locked", Locked(), 0, localHuman, S{"lblPlayerName", "artTeamColor", "chkReady", "btnStats"}},
        // Without teams, ready, statistics and kick.
        {"bare", Bare(), 0,
         S{"lblPlayerName", "cmbRace", "cmbColour", "btnEditCustomization", "artTeamColor", "chkTeamColorToggle"},
         S{"lblPlayerName", "cmbRace", "cmbColour", "btnEditCustomization", "artTeamColor", "chkTeamColorToggle"}},
        {"bare", Bare(), 2, S{"lblPlayerName", "lblRaceName", "lblColorScheme", "artTeamColor", "chkTeamColorToggle"},
         S{"lblPlayerName", "lblRaceName", "lblColorScheme", "artTeamColor", "chkTeamColorToggle"}},
        {"bare", Bare(), 3, S{"lblPlayerName", "lblObserver"}, S{"lblPlayerName", "lblObserver"}},
    };
    for (const Case& c : cases) {
        // The same group is redrawn for each case, so a mode also has to undo what the one before
        // it hid or disabled.
        Show(c.flags);
        EXPECT_EQ(Shown(c.row), c.shown) << c.mode << " row " << c.row;
        EXPECT_EQ(Shown(c.row, true), c.usable) << c.mode << " row " << c.row;
    }
}

TEST_F(PlayerListGroupTest, RowsShowTheSeatsValues)
{
    Show(Flags{});
    // The guard is needed because a combo without a choice has selected at -1, which would turn
    // into a huge index.
    auto selectedText = [](const UI::Widget* combo) {
        return combo->selected < 0 ? std::u16string(u"<none>")
                                   : combo->items[static_cast<size_t>(combo->selected)].text;
    };
    EXPECT_EQ(Find(0, "lblPlayerName")->text, u"Ada");
    EXPECT_EQ(selectedText(Find(0, "cmbTeam")), u"Team 2");
    EXPECT_EQ(selectedText(Find(0, "cmbRace")), u"Herd");
    EXPECT_EQ(selectedText(Find(0, "cmbColour")), u"Bison Guard");
    // The label is filled even though the local row hides it and shows the combo in its place.
    EXPECT_EQ(Find(0, "lblColorScheme")->text, u"Bison Guard");
    EXPECT_TRUE(Find(0, "chkTeamColorToggle")->checked);
    EXPECT_FALSE(Find(0, "chkReady")->checked);
    // The computer's random race, its ready flag shown but not its own.
    EXPECT_EQ(Find(1, "cmbRace")->items[static_cast<size_t>(Find(1, "cmbRace")->selected)].name,
              PlayerListGroup::kRandomRaceName);
    // A computer's box is disabled in every mode tested above, yet it still has to display the
    // seat's flag.
    EXPECT_TRUE(Find(1, "chkReady")->checked);
    EXPECT_EQ(Find(2, "lblTeam")->text, u"Team 3");
    EXPECT_EQ(Find(2, "lblRaceName")->text, u"March");
    EXPECT_EQ(Find(2, "lblColorScheme")->text, u"Iron Legion");
    // Standard colours: unchecked, no colours shown.
    EXPECT_FALSE(Find(7, "chkTeamColorToggle")->checked);
    EXPECT_EQ(Find(7, "lblRaceName")->text, u"Court");
    // Each empty or computer seat selects its kind.
    const std::pair<uint32_t, int32_t> modes[] = {{1, 0}, {4, 2}, {5, 1}, {6, 3}};
    // Pairs a row with the value of its expected item: 1 is the computer, 4 the open seat, 5 the
    // closed one and 6 the open observer seat.
    for (const auto& [row, value] : modes) {
        const UI::Widget* combo = Find(row, "cmbSlotModeName");
        // Stops before the next line would index the items with -1.
        ASSERT_GE(combo->selected, 0) << row;
        EXPECT_EQ(combo->items[static_cast<size_t>(combo->selected)].data, value) << row;
    }
    // A computer beyond the scenario's seats has no item of its kind.
    EXPECT_EQ(Find(7, "cmbSlotModeName")->selected, -1);
    // A race the rules do not know reads as unknown, not as another race.
    game.GetPlayer(2).race = "lost_race";
    // Redraws this single row from the changed seat. FindRaceByName gives -1 for it, which must
    // not be used as a position; the label falls back to the random race text.
    group->RefreshPlayer(&game.GetPlayerConst(2), 2, &races);
    EXPECT_EQ(Find(2, "lblRaceName")->text, Localizer::GetString(PlayerListGroup::kTextRandomRace).text);
}

TEST_F(PlayerListGroupTest, EditsReportTheRowsCopyAndLeaveTheGameAlone)
{
    // A scheme of another race: the colour combo starts with none chosen.
    game.GetPlayer(0).teamColour = Scheme(u"Iron Legion");
    // The preset scheme belongs to another race, so picking entry 0 of the colour combo below is a
    // real change and not a repeat of the current choice.
    Show(Flags{});
    // Edits are reported only while the group is active, so this has to come before the first one.
    group->SetActive(true);
    // Reference for the comparison at the end. Seats copied this way still share their scheme
    // objects, so plain fields are compared there.
    const GameInfo before = game;
    // act performs one edit through the screen, as a user would. kind and slot name the single
    // report it must cause, and check looks at the contents of that report.
    struct Case {
        const char* what;
        std::function<bool()> act;
        const char* kind;
        uint32_t slot;
        std::function<bool(const Report&)> check;
    } const cases[] = {
        {"team", [&] { return Pick(0, "cmbTeam", 5); }, "player", 0,
         [](const Report& r) { return r.player->team == 5u && r.player->name == u"Ada"; }},
        {"race", [&] { return Pick(1, "cmbRace", 2); }, "player", 1,
         [](const Report& r) { return r.player->race == "ash_court"; }},
        {"random race", [&] { return Pick(0, "cmbRace", 3); }, "player", 0,
         [](const Report& r) { return r.player->race == PlayerListGroup::kRandomRaceName; }},
        {"scheme", [&] { return Pick(0, "cmbColour", 0); }, "player", 0,
         [](const Report& r) {
             // The pointer is tested first because a seat may have no scheme. The force name then
             // shows that entry 0 of the combo was turned into the matching scheme.
             return r.player->teamColour &&
                    std::u16string(r.player->teamColour->GetUnitCustomization().GetForceName()) == u"Bison Guard";
         }},
        {"ready", [&] { return ListScreen()->ClickCheckButton(Part(0, "chkReady").c_str()); }, "player", 0,
         [](const Report& r) { return r.player->ready; }},
        {"standard colours", [&] { return ListScreen()->ClickCheckButton(Part(0, "chkTeamColorToggle").c_str()); },
         "colours", 0, [](const Report& r) { return r.player->armyName == PlayerListGroup::kStandardColours; }},
        {"own colours", [&] { return ListScreen()->ClickCheckButton(Part(7, "chkTeamColorToggle").c_str()); },
         "colours", 7, [](const Report& r) { return r.player->armyName.empty(); }},
        {"close seat", [&] { return Pick(4, "cmbSlotModeName", 3); }, "mode", 4,
         [](const Report& r) { return r.mode == PlayerListGroup::kSlotModeClosed; }},
        {"edit colours", [&] { return ListScreen()->ClickButton(Part(0, "btnEditCustomization").c_str()); }, "edit", 0,
         [](const Report&) { return true; }},
        {"stats", [&] { return ListScreen()->ClickButton(Part(2, "btnStats").c_str()); }, "stats", 2,
         [](const Report&) { return true; }},
        {"kick", [&] { return ListScreen()->ClickButton(Part(3, "btnKick").c_str()); }, "kick", 3,
         [](const Report&) { return true; }},
    };
    // The cases run in order on the same rows and build on each other. Seat 0 ends up with team 5,
    // a random race and the ready flag set, and the check after the loop depends on that.
    for (const Case& c : cases) {
        reports.clear();
        ASSERT_TRUE(c.act()) << c.what;
        // Exactly one report: a second one would mean that setting a widget from code was taken
        // for another edit. The lines below also need an element 0.
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].kind, c.kind) << c.what;
        EXPECT_EQ(reports[0].slot, c.slot) << c.what;
        EXPECT_TRUE(c.check(reports[0])) << c.what;
    }
    // The group only proposes changes. Applying them to the game is left to whoever receives the
    // reports, so the seats must be as they were.
    for (uint32_t i = 0; i < game.GetPlayerCount(); ++i) {
        EXPECT_EQ(game.GetPlayerConst(i).team, before.GetPlayerConst(i).team);
        EXPECT_EQ(game.GetPlayerConst(i).race, before.GetPlayerConst(i).race);
        EXPECT_EQ(game.GetPlayerConst(i).armyName, before.GetPlayerConst(i).armyName);
        EXPECT_EQ(game.GetPlayerConst(i).ready, before.GetPlayerConst(i).ready);
    }
    // Edits build on the row's copy until the form redraws the row.
    reports.clear();
    ASSERT_TRUE(Pick(0, "cmbTeam", 6));
    ASSERT_EQ(reports.size(), 1u);
    // The game still holds the old race and an unset ready flag, so both values can only come from
    // the edits kept in the row.
    EXPECT_EQ(reports[0].player->race, PlayerListGroup::kRandomRaceName);
    EXPECT_TRUE(reports[0].player->ready);
}

TEST_F(PlayerListGroupTest, NothingIsReportedWhileInactiveOrRedrawing)
{
    group->SetActive(true);
    // Filling the combos and setting the selections runs through the same widgets as a user's
    // edit, with the group active. None of it may come back as a report.
    Show(Flags{});
    group->RefreshPlayer(&game.GetPlayerConst(0), 0, &races);
    EXPECT_TRUE(reports.empty());
    // The updating state has to be released after a redraw, or later edits would be swallowed.
    EXPECT_FALSE(group->IsUpdating());

    group->SetActive(false);
    // The screen accepts the pick and returns true; it is the group that holds the report back.
    EXPECT_TRUE(Pick(0, "cmbTeam", 3));
    EXPECT_TRUE(ListScreen()->ClickButton(Part(2, "btnKick").c_str()));
    EXPECT_TRUE(reports.empty());
    // Being inactive silences the group but does not hide it.
    EXPECT_TRUE(UI::ScreenManager::i().FindWidget(kListScreen, "grpPlayerList")->visible);

    // An empty callback makes the edit a no-op for the form.
    group->SetActive(true);
    // Clears the handler, so the click has nothing to call. The button itself must still respond.
    group->BindKick(nullptr);
    EXPECT_TRUE(ListScreen()->ClickButton(Part(2, "btnKick").c_str()));
    EXPECT_TRUE(reports.empty());
}

TEST_F(PlayerListGroupTest, FewerSeatsShowFewerItemsAndRedrawingOneRowKeepsTheOthers)
{
    Show(Flags{});
    // Shrinks the game after eight rows were made, which separates the items in the list from the
    // rows kept by the group.
    game.SetPlayerCount(3);
    Show(Flags{});
    EXPECT_EQ(ListItems(), 3);
    // With its list item gone, the widget of row 3 no longer exists either.
    EXPECT_EQ(Find(3, "lblPlayerName"), nullptr);
    // The rows after the game's seats are still rows of the group.
    ASSERT_NE(group->GetRow(7), nullptr);
    // The row still holds its copy of the seat from the first redraw, although the game has only
    // three seats now.
    EXPECT_EQ(group->GetRow(7)->player.name, u"Far");
    // Eight seats were the most ever shown, so 7 is the last row.
    EXPECT_EQ(group->GetRow(8), nullptr);

    group->SetActive(true);
    game.GetPlayer(2).name = u"Bea";
    group->RefreshPlayer(&game.GetPlayerConst(2), 2, &races);
    // Neither a missing seat nor a row number without a row may do anything. The checks that
    // follow show that rows 0 and 1 are unchanged after both calls.
    group->RefreshPlayer(nullptr, 1, &races);
    group->RefreshPlayer(&game.GetPlayerConst(0), 9, &races);
    EXPECT_EQ(Find(2, "lblPlayerName")->text, u"Bea");
    EXPECT_EQ(Find(1, "cmbSlotModeName")->visible, true);
    EXPECT_EQ(Find(0, "lblPlayerName")->text, u"Ada");

    // After a new list the rows still report their edits.
    reports.clear();
    // The smaller list has new items, so this pick works only if row 0 is connected to its new
    // widgets.
    ASSERT_TRUE(Pick(0, "cmbTeam", 4));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].player->team, 4u);
    group->ClearRows();
    EXPECT_EQ(ListItems(), 0);
}

TEST_F(PlayerListGroupTest, AnObserverOnThisMachineIsLocalAndNeverKickedOrReadied)
{
    // Moves the local player from seat 0 to the observer in seat 3, whose user id is 42.
    game.SetLocalUserId(42);
    Show(Flags{});
    EXPECT_TRUE(group->IsLocalPlayerSlot(game.GetPlayerConst(3)));
    // Compared with the observer of another machine, the kick button is missing.
    EXPECT_EQ(Shown(3), (std::set<std::string>{"lblPlayerName", "btnStats", "lblObserver"}));
    // Another machine's human may be kicked now; the local human may not.
    EXPECT_TRUE(Find(0, "btnKick")->visible == false);
    // Both sides now carry the value for no user. Equal ids must not be enough here, or each seat
    // without a user would count as local.
    game.SetLocalUserId(GameInfo::kNoUserId);
    game.GetPlayer(3).userId = GameInfo::kNoUserId;
    Show(Flags{});
    EXPECT_FALSE(group->IsLocalPlayerSlot(game.GetPlayerConst(3)));
}

} // namespace

namespace {

TEST(TeamColourRectangleIdsTest, NamesTheFillOfEachColourOfTheKnownArtLabels)
{
    // The ids do not follow the colour number: for artTeamColor colour 3 gives 246082 and colour 4
    // gives 246081. They therefore have to be looked up and cannot be computed from a first id.
    // Colour 5, an unknown label and a null label must all be refused.
    struct Case {
        const char* art;
        uint32_t colour;
        bool found;
        int32_t id;
    } const cases[] = {
        {"artTeamColor", 0, true, 246078},
        {"artTeamColor", 3, true, 246082},
        {"artTeamColor", 4, true, 246081},
        {"artPlayerTeamColor1", 2, true, 344057},
        {"artPlayerTeamColor2", 3, true, 344072},
        {"artTeamColor", 5, false, -1},
        {"artBadge", 0, false, -1},
        {nullptr, 0, false, -1},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a failed lookup has to write -1 itself and
        // cannot pass by leaving the variable alone.
        int32_t id = 7;
        // The message replaces a null label with text, because a null character pointer must not
        // be streamed.
        EXPECT_EQ(TeamColourRectangleIds(c.art, c.colour, id), c.found) << (c.art ? c.art : "null") << c.colour;
        EXPECT_EQ(id, c.id) << (c.art ? c.art : "null") << c.colour;
    }
}

} // namespace
