// The game option groups against rules of the test's own: which options and
// win conditions the read group shows, what the edit group fills, checks
// and selects from a game description, what accept reports, and set
// default without accept.
#include "Src/FrontEnd/UIFrontEnd/Groups/GameOptionGroups.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Src/FrontEnd/tests/GroupsTestSupport.h"

namespace {

// Only the popup and its list with the check-box row are described here. The option labels, combos
// and buttons the groups name are made when the groups bind them.
constexpr const char* kOptionsPopupScreen =
    R"({ name = "grpOptionsPopup", kind = "group" },
       { name = "lstWinConditions", kind = "customlist", parent = "grpOptionsPopup", rect = { 0.1, 0.9, 0.1, 0.9 },
         rows = { winConditionRow = { { name = "chkWinCondition", kind = "check", rect = { 0, 1, 0, 1 } } } } },)";

class GameOptionGroups : public GroupsScreenTest {
protected:
    void SetUp() override
    {
        GroupsScreenTest::SetUp();
        MakeScreen(kOptionsPopupScreen);
        // Id, name, choices and the index of the default choice. The defaults 1, 1, 0 differ from
        // what the tests put in their games, so the set-default button has a visible effect.
        services.rules.options = {{11, u"Speed", {u"Slow", u"Normal", u"Fast"}, 1},
                                  {12, u"Fog", {u"Off", u"On"}, 1},
                                  {13, u"Start", {u"Camp", u"Town"}, 0}};
        // Id, text, whether the condition is forced, and whether it is on by default. Id 0 and the
        // forced entry are the special cases the edit group's checks cover.
        services.rules.winConditions = {{5, u"Annihilate", false, true},
                                        {0, u"Nameless", false, false},
                                        {6, u"Forced", true, false},
                                        {7, u"Hold", false, false}};
    }
    static UI::Widget* Check(int32_t row)
    {
        return W(UI::CustomListBox::SubItemName("lstWinConditions", row, "chkWinCondition"));
    }
    // The callback writes to the fixture, so the returned group must not outlive it. The tests
    // keep it in a local variable.
    std::unique_ptr<GameOptionsEditGroup> MakeEdit()
    {
        auto edit = std::make_unique<GameOptionsEditGroup>(kScreen, "grpOptionsPopup", "lblOption_", "cmdOption_",
                                                           "tooltip", "lstWinConditions", "chkWinCondition", "tooltip",
                                                           "btnOptionsAccept", "btnSetDefault");
        edit->BindAccept([this](const std::vector<GameOption>& o, const std::vector<int32_t>& w) {
            // The two lists grow together, so entry i of each belongs to the same accept.
            acceptedOptions.push_back(o);
            acceptedWins.push_back(w);
        });
        return edit;
    }

    std::vector<std::vector<GameOption>> acceptedOptions;
    std::vector<std::vector<int32_t>> acceptedWins;
};

TEST_F(GameOptionGroups, ReadGroupShowsTheGamesOptionsAndWinConditionsInTheRulesOrder)
{
    GameOptionsReadGroup read(kScreen, "grpGameOptionsText", "lblOptionRead_", "lblOptionReadValue_", "tooltip",
                              "lstWinConditionsRead", "tooltip");
    GameInfo game;
    // Held in the reverse of the rules' order, while the rows come out in the rules' order: option
    // 11, choice 2 is "Speed: Fast" in row 1, and option 13, choice 1 is "Start: Town" in row 2.
    game.SetOptions({{13, 1}, {11, 2}});
    game.SetWinConditions({7, 5});
    read.Refresh(game, services.rules);

    struct Row {
        std::u16string name, value;
        bool shown;
    };
    // The option the game lacks (12) is skipped; rows after the last are
    // emptied and hidden.
    const Row rows[] = {{u"Speed", u"Fast", true}, {u"Start", u"Town", true}, {u"", u"", false}, {u"", u"", false}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // Widget numbers start at 1, so entry 0 of the table is checked against lblOptionRead_1.
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(W("lblOptionRead_" + n)->text, rows[i].name);
        EXPECT_EQ(W("lblOptionReadValue_" + n)->text, rows[i].value);
        EXPECT_EQ(W("lblOptionRead_" + n)->visible, rows[i].shown);
        EXPECT_EQ(W("lblOptionReadValue_" + n)->visible, rows[i].shown);
    }
    EXPECT_FALSE(W("lblOptionRead_10")->visible);
    const auto& wins = W("lstWinConditionsRead")->items;
    // The game description always holds the forced condition.
    ASSERT_EQ(wins.size(), 3u);
    // Joins the three item names so that one comparison shows each is "wc".
    EXPECT_EQ(wins[0].name + wins[1].name + wins[2].name, "wcwcwc");
    EXPECT_EQ(wins[0].text, u"Annihilate");
    EXPECT_EQ(wins[1].text, u"Forced");
    EXPECT_EQ(wins[2].text, u"Hold");
}

TEST_F(GameOptionGroups, ReadGroupShowsOnlyTheFirstTenOptionsTheGameHolds)
{
    services.rules.options.clear();
    std::vector<GameOption> held;
    // The letter is 'a' plus the id: option 1 is "ob" and option 12 is "om". Leaving out option 2
    // makes eleven held options for ten rows, so row 2 holds option 3 ("od"), row 10 holds option
    // 11 ("ol"), and option 12 finds no room.
    for (int32_t id = 1; id <= 12; ++id) {
        services.rules.options.push_back({id, u"o" + std::u16string(1, char16_t(u'a' + id)), {u"x"}});
        if (id != 2) held.push_back({id, 0});
    }
    GameOptionsReadGroup read(kScreen, "grpGameOptionsText", "lblOptionRead_", "lblOptionReadValue_", "tooltip",
                              "lstWinConditionsRead", "tooltip");
    GameInfo game;
    game.SetOptions(held);
    read.Refresh(game, services.rules);
    EXPECT_EQ(W("lblOptionRead_1")->text, u"ob");
    EXPECT_EQ(W("lblOptionRead_2")->text, u"od"); // option 2 is not in the game
    EXPECT_EQ(W("lblOptionRead_10")->text, u"ol");
    // The group bound ten rows and no more, so there is no widget of this name at all, hidden or
    // otherwise.
    EXPECT_EQ(W("lblOptionRead_11"), nullptr);
}

TEST_F(GameOptionGroups, EditGroupOpensWithTheGamesChoicesAndWinConditions)
{
    auto edit = MakeEdit();
    EXPECT_FALSE(edit->IsOpen());
    // Building the group is enough to hide the popup; no Close is needed first.
    EXPECT_FALSE(W("grpOptionsPopup")->visible);

    GameInfo game;
    // A choice beyond the combo's items is not selected (the first stays).
    game.SetOptions({{11, 2}, {12, 7}});
    game.SetWinConditions({7});
    edit->Open(game, services.rules);
    EXPECT_TRUE(edit->IsOpen());
    EXPECT_TRUE(W("grpOptionsPopup")->visible);

    struct Row {
        int32_t optionId;
        std::u16string name;
        size_t choices;
        int32_t selected;
        bool shown;
    };
    // Fog's choice 7 is past its two items, and the combo shows item 0 and not the rules' default
    // of 1. Start is absent from the game and also shows item 0. The unused fourth row has no
    // items, so its selection is -1, and its customData is 0 where a used row carries the option's
    // id.
    const Row rows[] = {
        {11, u"Speed", 3, 2, true}, {12, u"Fog", 2, 0, true}, {13, u"Start", 2, 0, true}, {0, u"", 0, -1, false}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(W("cmdOption_" + n)->customData, rows[i].optionId);
        EXPECT_EQ(W("lblOption_" + n)->text, rows[i].name);
        EXPECT_EQ(W("cmdOption_" + n)->items.size(), rows[i].choices);
        EXPECT_EQ(W("cmdOption_" + n)->selected, rows[i].selected);
        EXPECT_EQ(W("cmdOption_" + n)->visible, rows[i].shown);
        EXPECT_EQ(W("lblOption_" + n)->visible, rows[i].shown);
    }
    EXPECT_EQ(W("cmdOption_1")->items[2].text, u"Fast");

    struct Win {
        std::u16string text;
        bool checked;
        bool enabled;
    };
    // The nameless condition has id 0: the game description never checks
    // it. The forced one is always in the game and cannot be cleared.
    const Win wins[] = {
        {u"Annihilate", false, true}, {u"Nameless", false, true}, {u"Forced", true, false}, {u"Hold", true, true}};
    // Stops here on a wrong count, because the loop below would look up check boxes for rows that
    // do not exist.
    ASSERT_EQ(W("lstWinConditions")->items.size(), std::size(wins));
    for (size_t i = 0; i < std::size(wins); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Check(int32_t(i))->text, wins[i].text);
        EXPECT_EQ(Check(int32_t(i))->checked, wins[i].checked);
        EXPECT_EQ(Check(int32_t(i))->enabled, wins[i].enabled);
    }

    // Closing also empties the win-condition list and hides the option rows, and the next Open
    // fills them again.
    edit->Close();
    EXPECT_FALSE(edit->IsOpen());
    EXPECT_FALSE(W("grpOptionsPopup")->visible);
    EXPECT_TRUE(W("lstWinConditions")->items.empty());
    EXPECT_FALSE(W("cmdOption_1")->visible);
}

TEST_F(GameOptionGroups, AcceptReportsTheRowsAndCheckedConditionsAndSetDefaultReportsNothing)
{
    auto edit = MakeEdit();
    W("btnOptionsAccept")->FireClicked(); // closed: ignored
    EXPECT_TRUE(acceptedOptions.empty());

    GameInfo game;
    game.SetOptions({{11, 0}, {12, 0}, {13, 1}});
    game.SetWinConditions({7});
    edit->Open(game, services.rules);
    // Changes the combo only. The game description keeps {12, 0}, as the comparison after Close
    // shows; the new choice leaves the group through the accept callback.
    EXPECT_TRUE(W("cmdOption_2")->PickRow(1));
    Check(0)->ToggleCheck();
    W("btnOptionsAccept")->FireClicked();
    ASSERT_EQ(acceptedOptions.size(), 1u);
    // The choices are read from the combos: Fog was moved to 1, the other two are as the game had
    // them. The conditions come in the rules' order: 5 was ticked here, 6 is forced and 7 was in
    // the game.
    EXPECT_EQ(acceptedOptions[0], (std::vector<GameOption>{{11, 0}, {12, 1}, {13, 1}}));
    EXPECT_EQ(acceptedWins[0], (std::vector<int32_t>{5, 6, 7}));
    // Accept reports and leaves the popup open; closing it is up to whoever receives the report.
    EXPECT_TRUE(edit->IsOpen());

    // Set default shows the rules' defaults; nothing is reported and the
    // game description is left as it was.
    W("btnSetDefault")->FireClicked();
    EXPECT_EQ(acceptedOptions.size(), 1u);
    // The combos now show the rules' default indices 1, 1, 0 in place of the accepted 0, 1, 1.
    EXPECT_EQ(W("cmdOption_1")->selected, 1);
    EXPECT_EQ(W("cmdOption_2")->selected, 1);
    EXPECT_EQ(W("cmdOption_3")->selected, 0);
    // Annihilate is on by default and Forced stays checked as a forced condition, while Hold,
    // which the game had, is cleared because its default is off.
    EXPECT_TRUE(Check(0)->checked);
    EXPECT_TRUE(Check(2)->checked);
    EXPECT_FALSE(Check(3)->checked);
    edit->Close();
    EXPECT_EQ(game.GetOptions(), (std::vector<GameOption>{{11, 0}, {12, 0}, {13, 1}}));
    // The game was given {7}, and the forced condition 6 was added behind it. This is the stored
    // order, unlike the rules' order that accept reports.
    EXPECT_EQ(game.GetWinConditions(), (std::vector<int32_t>{7, 6}));

    // Without a callback accept does nothing.
    edit->BindAccept({});
    // An empty std::function throws when it is called, so the group has to test for one before
    // reporting.
    edit->Open(game, services.rules);
    W("btnOptionsAccept")->FireClicked();
    EXPECT_EQ(acceptedOptions.size(), 1u);
}

} // namespace
