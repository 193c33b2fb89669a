// The join form's game list and game details over descriptions of the
// test's own: rows as games appear, change and vanish (games are told apart
// by all 64 bits of their identity), the order by name either way, what
// the selection reports, and the rows' and details' texts.
#include "Src/FrontEnd/UIFrontEnd/Groups/GameListGroups.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Src/FrontEnd/tests/GroupsTestSupport.h"

namespace {

// The fields are plain and public so that a test's edit function can set them before the body is
// wrapped. The defaults describe a game with one of four places taken, no observers, no ping and
// no password, which is the first case of RowTexts.
struct FakeGame final : LobbyGameDescription::Body {
    std::u16string name;
    uint64_t id = 0;
    std::u16string map = u"Hills";
    int32_t maxPlaces = 4, taken = 1, observerPlaces = 0, observers = 0, ping = 0;
    bool locked = false;
    std::vector<GameOption> options;
    std::vector<std::pair<int32_t, LocString>> winConditions;

    std::u16string GetGameName() const override { return name; }
    std::u16string GetScenarioName() const override { return map; }
    LocString GetVersionText() const override { return LocString(u"1.2"); }
    LocString GetModName() const override { return LocString(u"zubr"); }
    LocString GetModVersion() const override { return LocString(u"3"); }
    int32_t GetMaxPlaces() const override { return maxPlaces; }
    int32_t GetPlacesTaken() const override { return taken; }
    int32_t GetObserverPlaces() const override { return observerPlaces; }
    int32_t GetObserversPresent() const override { return observers; }
    int32_t GetHostValue() const override { return ping; }
    bool HasPassword() const override { return locked; }
    uint64_t GetId() const override { return id; }
    // Assigns rather than appends, so whatever the caller's vector held is replaced.
    // GetWinConditions does the same.
    void GetOptions(std::vector<GameOption>& out) const override { out = options; }
    void GetWinConditions(std::vector<std::pair<int32_t, LocString>>& out) const override { out = winConditions; }
};

// The edit runs after name and id are set, so it may overwrite them too. It is a plain function
// pointer: a lambda passed here cannot capture anything.
LobbyGameDescription Game(const std::u16string& name, uint64_t id, void (*edit)(FakeGame&) = nullptr)
{
    auto body = std::make_shared<FakeGame>();
    body->name = name;
    body->id = id;
    if (edit) edit(*body);
    return LobbyGameDescription(body);
}

// The sub-widget names in gameRow are the ones Part asks for, so a name changed here must change
// in the tests as well.
constexpr const char* kGameListScreen =
    R"({ name = "lstBoxGames", kind = "customlist", rect = { 0.1, 0.9, 0.1, 0.9 },
         rows = { gameRow = {
           { name = "lblGameName", kind = "text", rect = { 0.0, 0.3, 0.0, 1.0 } },
           { name = "lblMapNameGame", kind = "text", rect = { 0.3, 0.6, 0.0, 1.0 } },
           { name = "txtNumPlayers", kind = "text", rect = { 0.6, 0.8, 0.0, 1.0 } },
           { name = "lblLockedGame", kind = "art", rect = { 0.8, 0.9, 0.0, 1.0 } },
           { name = "lblPing", kind = "text", rect = { 0.9, 1.0, 0.0, 1.0 } } } } },)";

class GameListGroups : public GroupsScreenTest {
protected:
    // The screen has to exist before the list group is built, because the group is given the
    // screen and widget by name.
    void SetUp() override
    {
        GroupsScreenTest::SetUp();
        MakeScreen(kGameListScreen);
        MakeList(true);
    }
    void TearDown() override
    {
        // The group goes first, while the screen it was built on has not yet been through the base
        // fixture's clean-up.
        list.reset();
        GroupsScreenTest::TearDown();
    }
    void MakeList(bool showPing)
    {
        // Without this reset the assignment below would build the new group while the old one
        // still lived, and two groups would share one list box for a moment.
        list.reset();
        list = std::make_unique<GameListGroup>(kScreen, "lstBoxGames", showPing);
        list->BindSelChanged(
            [this](const LobbyGameDescription* g) { reports.push_back(g ? g->GetGameName() : u"<none>"); });
        list->BindActivate([this](const LobbyGameDescription& g) { activated.push_back(g.GetGameName()); });
    }
    static UI::Widget* Part(int32_t row, const char* sub)
    {
        return W(UI::CustomListBox::SubItemName("lstBoxGames", row, sub));
    }
    // Reads the names back from the row widgets, top to bottom, so the tests compare what is
    // displayed and not what the group believes it holds.
    static std::vector<std::u16string> RowNames()
    {
        std::vector<std::u16string> names;
        for (size_t i = 0; i < W("lstBoxGames")->items.size(); ++i) {
            names.push_back(Part(static_cast<int32_t>(i), "lblGameName")->text);
        }
        return names;
    }
    static int32_t Selected() { return W("lstBoxGames")->selected; }

    std::unique_ptr<GameListGroup> list;
    std::vector<std::u16string> reports;
    std::vector<std::u16string> activated;
};

// Adding this to an id leaves its low 32 bits alone: 2^32 + 7 and 7 are equal once cut to 32 bits,
// and differ only in the high half.
constexpr uint64_t kGameIdHighHalf = uint64_t(1) << 32;

TEST_F(GameListGroups, IdentitiesEqualInTheirLowHalvesAreTwoGames)
{
    // Added against name order, so the row check below also shows that "high" was sorted in ahead
    // of "low".
    list->AddOrUpdateGame(Game(u"low", 7));
    list->AddOrUpdateGame(Game(u"high", kGameIdHighHalf + 7));
    EXPECT_EQ(list->GetGameCount(), 2u);
    EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"high", u"low"}));

    // The game with a high half updates its own row and reports as the
    // selected one.
    EXPECT_TRUE(W("lstBoxGames")->PickRow(0));
    // Drops the reports caused by the two additions and the pick, leaving just what the update
    // causes.
    reports.clear();
    list->AddOrUpdateGame(Game(u"high2", kGameIdHighHalf + 7));
    EXPECT_EQ(list->GetGameCount(), 2u);
    EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"high2", u"low"}));
    EXPECT_EQ(reports, std::vector<std::u16string>{u"high2"});

    // Each leaves alone.
    list->RemoveGame(kGameIdHighHalf + 7);
    EXPECT_EQ(RowNames(), std::vector<std::u16string>{u"low"});
    // A second removal of the same id must find nothing. A comparison of low halves would take
    // away the game with id 7 here.
    list->RemoveGame(kGameIdHighHalf + 7);
    EXPECT_EQ(RowNames(), std::vector<std::u16string>{u"low"});
    list->RemoveGame(7);
    EXPECT_TRUE(RowNames().empty());
}

TEST_F(GameListGroups, TheFirstGameIsSelectedAndUpdatesReportOnlyTheSelectedOne)
{
    list->AddOrUpdateGame(Game(u"beta", 2));
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(reports, std::vector<std::u16string>{u"beta"});
    reports.clear();
    // "alpha" sorts ahead of "beta", so beta moves from row 0 to row 1. The selection follows the
    // game and not the row number, and since the selected game is the same one, nothing is
    // reported.
    list->AddOrUpdateGame(Game(u"alpha", 1));
    ASSERT_NE(list->GetSelectedGame(), nullptr);
    EXPECT_EQ(list->GetSelectedGame()->GetGameName(), u"beta");
    EXPECT_TRUE(reports.empty());

    list->AddOrUpdateGame(Game(u"alpha", 1, [](FakeGame& g) { g.taken = 3; }));
    EXPECT_TRUE(reports.empty());
    // The selected game is reported again although its name is unchanged, so a listener can
    // refresh what it shows about the game.
    list->AddOrUpdateGame(Game(u"beta", 2, [](FakeGame& g) { g.map = u"Dunes"; }));
    EXPECT_EQ(reports, std::vector<std::u16string>{u"beta"});
    EXPECT_EQ(Part(Selected(), "lblMapNameGame")->text, u"Dunes");

    // Activation goes by the row it is given: row 0 is alpha while beta, in row 1, stays selected.
    W("lstBoxGames")->FireItemActivated(0);
    EXPECT_EQ(activated, std::vector<std::u16string>{u"alpha"});
}

TEST_F(GameListGroups, ARenamedGameKeepsItsRowUntilTheNextSort)
{
    list->AddOrUpdateGame(Game(u"b", 1));
    list->AddOrUpdateGame(Game(u"c", 2));
    // Id 1 is known, so this renames "b" in place. Row 0 now reads "z" above "c", out of order,
    // because an update does not sort.
    list->AddOrUpdateGame(Game(u"z", 1));
    EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"z", u"c"}));
    // A new id does sort, and that puts the renamed game in its place too: "z" drops from row 0 to
    // row 2.
    list->AddOrUpdateGame(Game(u"A", 3));
    EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"A", u"c", u"z"}));

    // Changing the direction reorders the existing rows at once, and later additions follow it:
    // "m" lands between "z" and "c".
    list->SetSortAscending(false);
    EXPECT_FALSE(list->IsSortAscending());
    EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"z", u"c", u"A"}));
    list->AddOrUpdateGame(Game(u"m", 4));
    EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"z", u"m", u"c", u"A"}));

    // Clear resets the sort direction as well as the rows, so a descending order does not survive
    // it.
    list->Clear();
    EXPECT_TRUE(list->IsSortAscending());
    EXPECT_EQ(list->GetGameCount(), 0u);
    EXPECT_TRUE(RowNames().empty());
    EXPECT_EQ(list->GetSelectedGame(), nullptr);
}

TEST_F(GameListGroups, RemovingTheSelectedRowSelectsItsSuccessor)
{
    struct Case {
        const char* what;
        int32_t pick;          // before the removal
        uint64_t remove;       // a, b, c are 1, 2, 3
        int32_t selected;      // after it
        std::u16string report; // "" : none
    };
    // Rows are a, b, c at 0, 1, 2. In the first case b is picked and removed, c slides into row 1
    // and is reported. In the third c is picked and a removed: the selected row number falls from
    // 2 to 1, but the game is still c, so there is no report.
    const Case cases[] = {
        {"middle selected: the next row moves up", 1, 2, 1, u"c"},
        {"last selected: the new last row", 2, 3, 1, u"b"},
        {"another row: the selection stays on its game", 2, 1, 1, u""},
        {"unknown game: nothing", 1, 99, 1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->Clear();
        // The first pair fixes the element type, which lets the others be written as bare braces.
        for (const auto& [name, id] : {std::pair{u"a", 1}, {u"b", 2}, {u"c", 3}}) list->AddOrUpdateGame(Game(name, id));
        ASSERT_TRUE(W("lstBoxGames")->PickRow(c.pick));
        // Copied before the removal, because the selected game's description may no longer be
        // there afterwards.
        const std::u16string before = list->GetSelectedGame()->GetGameName();
        reports.clear();
        list->RemoveGame(c.remove);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(reports, c.report.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.report});
        if (c.report.empty()) {
            EXPECT_EQ(list->GetSelectedGame()->GetGameName(), before);
        }
    }
    // The last game gone: nothing is selected, and the form hears so.
    list->Clear();
    list->AddOrUpdateGame(Game(u"a", 1));
    reports.clear();
    // With no successor and no new last row the selection becomes -1, and the callback is given
    // null.
    list->RemoveGame(1);
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(reports, std::vector<std::u16string>{u"<none>"});
}

TEST_F(GameListGroups, RowTexts)
{
    struct Case {
        const char* what;
        bool showPing;
        void (*edit)(FakeGame&);
        std::u16string players;
        std::u16string ping; // "<hidden>" when the column is off
        bool locked;
    };
    // Observers are taken out of both player numbers. With 6 places, 4 taken, 2 for observers and
    // 1 observer present, the row shows 4 - 1 = 3 players of 6 - 2 = 4 places, and +1 for the
    // observer place still open. A ping of 0 reads "n/a".
    const Case cases[] = {
        {"no observer places, no ping", true, [](FakeGame&) {}, u"1/4", u"n/a", false},
        {"open observer places, a ping", true,
         [](FakeGame& g) { g.maxPlaces = 6, g.taken = 4, g.observerPlaces = 2, g.observers = 1, g.ping = 85; },
         u"3/4 +1", u"85", false},
        {"locked, ping column off", false, [](FakeGame& g) { g.locked = true, g.ping = 40; }, u"1/4", u"<hidden>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whether the ping column shows is fixed when the group is built, so each case needs a
        // group of its own.
        MakeList(c.showPing);
        list->AddOrUpdateGame(Game(u"g", 5, c.edit));
        EXPECT_EQ(Part(0, "lblGameName")->text, u"g");
        EXPECT_EQ(Part(0, "lblMapNameGame")->text, u"Hills");
        EXPECT_EQ(Part(0, "txtNumPlayers")->text, c.players);
        // A hidden label is compared as "<hidden>", so a single check covers both visibility and
        // text, and text left in a hidden label does not matter.
        EXPECT_EQ(Part(0, "lblPing")->visible ? Part(0, "lblPing")->text : u"<hidden>", c.ping);
        EXPECT_EQ(Part(0, "lblLockedGame")->visible, c.locked);
        list->Clear();
    }
}

TEST_F(GameListGroups, DetailsShowTheGameAndClear)
{
    services.rules.options = {{3, u"Speed", {u"Slow", u"Fast"}}, {9, u"Fog", {u"Off", u"On"}}};
    GameDetailsGroup details(kScreen, "lstWinConditionsRead", "lstGameInfo", "lblOption", "lblOptionValue");
    const LobbyGameDescription game = Game(u"g", 1, [](FakeGame& g) {
        // Pairs of option id and choice index, in the reverse of the rules' order. The labels
        // follow the game here: option 9, choice 1 gives "Fog:On" in the first pair of labels, and
        // option 3, choice 0 gives "Speed:Slow" in the second.
        g.options = {{9, 1}, {3, 0}};
        g.winConditions = {{7, LocString(u"Annihilate")}, {8, LocString(u"Hold")}};
    });
    details.Show(&game, services.rules);
    ASSERT_EQ(W("lstWinConditionsRead")->items.size(), 2u);
    EXPECT_EQ(W("lstWinConditionsRead")->items[1].text, u"Hold");
    // A reference to the widget's own items and not a copy, so it is read before the next Show
    // changes them.
    const auto& info = W("lstGameInfo")->items;
    ASSERT_EQ(info.size(), 3u);
    // The item's name is the key and its text the value; both are joined into one narrow string to
    // be compared together.
    EXPECT_EQ(info[0].name + "=" + Localizer::LocString2String(LocString(info[0].text)), "version=1.2");
    EXPECT_EQ(info[1].name + "=" + Localizer::LocString2String(LocString(info[1].text)), "modname=zubr");
    EXPECT_EQ(info[2].name + "=" + Localizer::LocString2String(LocString(info[2].text)), "modversion=3");
    EXPECT_EQ(W("lblOption1")->text + u":" + W("lblOptionValue1")->text, u"Fog:On");
    EXPECT_EQ(W("lblOption2")->text + u":" + W("lblOptionValue2")->text, u"Speed:Slow");
    EXPECT_EQ(W("lblOption3")->text, u"");

    // A null game empties both lists and the option labels that were filled before, so nothing of
    // the last game stays on view.
    details.Show(nullptr, services.rules);
    EXPECT_TRUE(W("lstWinConditionsRead")->items.empty());
    EXPECT_TRUE(W("lstGameInfo")->items.empty());
    EXPECT_EQ(W("lblOption1")->text, u"");
    EXPECT_EQ(W("lblOptionValue2")->text, u"");
}

} // namespace
