// The team name, invite and load boxes against a lobby that writes down its
// requests: the name kept from the last confirmation, the friends offered
// for an invitation, the saved teams of the player, and the screen files.
#include "Src/FrontEnd/tests/MultiplayerFormsTestSupport.h"

#include "Src/FrontEnd/UIFrontEnd/Forms/TeamBoxes.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TeamSetupForm.h"

namespace {

using BoxPosts = std::vector<std::string>;
using Friends = std::vector<std::pair<std::u16string, std::u16string>>;

// Drives the team boxes as a player would: a test opens a box, types, clicks or presses Escape,
// and compares the strings Posted() has gathered with the requests it expects. Report() plays the
// lobby's answers back into the open box, which fills its rows from them. Posted requests pile up
// until ClearPosted(), so a test clears them before the step it wants to judge alone.
class TeamBoxesTest : public mptest::MultiplayerFormsTest {
protected:
    std::vector<const char*> ExtraScreens() const override
    {
        // The names are string literals, so the returned pointers outlive the vector that carries
        // them.
        return {"GamespyLobby", "GameSpyTeamSetup", "GameSpyTeamPopup", "GameSpyTeamInviteBox", "GameSpyTeamLoadBox"};
    }
    void SetUp() override
    {
        MultiplayerFormsTest::SetUp();
        app.CreateLobby(Lobby::kGameSpy);
        // Done last so that a test starts with no box open, and its Active() checks speak only of
        // what it opened itself.
        DeactivateAllScreensAndFlush();
    }
    static UI::Widget* Row(const char* screen, int32_t row, const char* part)
    {
        // Finds the part by its composed name. Callers dereference the result, so they assert the
        // row count first.
        return UI::ScreenManager::i().FindWidget(screen,
                                                 UI::CustomListBox::SubItemName("listBoxStats", row, part).c_str());
    }
    static int32_t RowCount(const char* screen)
    {
        return UI::CustomListBox(Screen(screen), "listBoxStats").GetItemCount();
    }
    static void SelectRow(const char* screen, int32_t row)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(UI::ScreenManager::i().SelectItem(screen, "listBoxStats", row));
    }
};

TEST_F(TeamBoxesTest, TheNameBoxShowsTheLastConfirmedName)
{
    Open("GameSpyTeamPopup");
    UI::ScreenManager::i().Flush();
    UI::EditText name(Screen("GameSpyTeamPopup"), "txtTeamName");
    name.SetText(u"Wolves");
    ClearPosted();
    Click("GameSpyTeamPopup", "btnOK");
    EXPECT_EQ(Posted(), BoxPosts{"SetTeamName Wolves"});
    EXPECT_FALSE(Active("GameSpyTeamPopup"));
    Open("GameSpyTeamPopup");
    UI::ScreenManager::i().Flush();
    name.SetText(u"Bears");
    Click("GameSpyTeamPopup", "btnCancel");
    Open("GameSpyTeamPopup");
    UI::ScreenManager::i().Flush();
    // "Bears" was typed later but cancelled, so only a confirmed name may come back when the box
    // reopens.
    EXPECT_EQ(name.GetText(), u"Wolves");
}

TEST_F(TeamBoxesTest, OnlyFriendsWhoAreNeitherOfflineNorPlayingAreOffered)
{
    const std::u16string offline = Loc(23234);
    const std::u16string playing = Loc(23235);
    const std::vector<std::u16string> names = {u"Ann", u"Bo", u"Cy", u"D\x07i", u"Ed"};
    // Statuses pair with names by index. Ed's is the playing text plus "!", which shows that the
    // whole text must match, not just its start. The bell character in Di's name is dropped.
    const std::vector<std::u16string> statuses = {offline, playing, u"Online", u"In lobby", playing + u"!"};
    EXPECT_EQ(GameSpyTeamInviteBox::InvitableFriends(names, statuses),
              (Friends{{u"Cy", u"Online"}, {u"Di", u"In lobby"}, {u"Ed", playing + u"!"}}));
}

TEST_F(TeamBoxesTest, ChoosingAFriendInvitesThemIntoTheRememberedPlace)
{
    Open("GameSpyTeamInviteBox");
    UI::ScreenManager::i().Flush();
    EXPECT_EQ(Posted(), BoxPosts{"49"});
    LobbyOutputEvent_Friend_List list;
    list.names = {u"Ann", u"Cy"};
    list.statuses = {Loc(23234), u"Online"};
    Report(list);
    ASSERT_EQ(RowCount("GameSpyTeamInviteBox"), 1);
    EXPECT_EQ(Row("GameSpyTeamInviteBox", 0, "lblStatName")->text, u"Cy");
    EXPECT_EQ(Row("GameSpyTeamInviteBox", 0, "lblStat")->text, u"Online");
    ClearPosted();
    // Ann has no row, being offline, yet a change to her status still sends the list request.
    Report(LobbyOutputEvent_Friend_StatusChange(u"Ann", true));
    EXPECT_EQ(Posted(), BoxPosts{"49"}) << "the list asked for again";
    SelectRow("GameSpyTeamInviteBox", 0);
    ClearPosted();
    // With a row selected, Escape confirms the choice and sends the invitation instead of
    // cancelling.
    Escape();
    EXPECT_FALSE(Active("GameSpyTeamInviteBox"));
    // The slot is read from the set-up form, not written as a number, so the test follows whatever
    // place the form remembers.
    EXPECT_EQ(Posted(), (BoxPosts{"Invite Cy 1 " + std::to_string(GetTeamSetupForm()->GetInviteSlot()), "54"}));
}

TEST(TeamLoadBoxTeams, ATeamIsListedWhenThePlayerIsAMemberInAnyLetterCase)
{
    // A team is its name, then one member per line. "Solo" has no members and "Anna" is not "Ann",
    // so neither is listed for Ann. The last name keeps 8 characters without its escape character,
    // plus 22 of the 40 x's, making 30.
    const std::vector<std::u16string> teams = {
        u"Wolves\nann\nbo", u"Bears\nBo\n",
        u"Owls\nANN",       u"Solo",
        u"Ants\nAnna",      u"Fe\x1b[2Jral" + std::u16string(40, u'x') + u"\nCy"};
    EXPECT_EQ(GameSpyTeamLoadBox::TeamsOfPlayer(teams, u"Ann"), (std::vector<std::u16string>{u"Wolves", u"Owls"}));
    // The newline that ends the Bears entry does not hide its last member.
    EXPECT_EQ(GameSpyTeamLoadBox::TeamsOfPlayer(teams, u"bo"), (std::vector<std::u16string>{u"Wolves", u"Bears"}));
    // Another machine's team name is drawn without its control characters
    // and no longer than a team name may be.
    EXPECT_EQ(GameSpyTeamLoadBox::TeamsOfPlayer(teams, u"cy"),
              (std::vector<std::u16string>{u"Fe[2Jral" + std::u16string(22, u'x')}));
}

TEST_F(TeamBoxesTest, TheLoadBoxLoadsOrDeletesTheChosenTeam)
{
    Open("GameSpyTeamLoadBox");
    UI::ScreenManager::i().Flush();
    EXPECT_EQ(Posted(), BoxPosts{"50"});
    const std::vector<std::u16string> teams = {u"Wolves\nAnn", u"Bears\nBo"};
    // The event takes the vector's address, so teams is a named local that outlives the report.
    // Only Wolves has Ann, hence one row.
    Report(LobbyOutputEvent_TA_TeamList(u"ann", &teams));
    ASSERT_EQ(RowCount("GameSpyTeamLoadBox"), 1);
    EXPECT_EQ(Row("GameSpyTeamLoadBox", 0, "lblName")->text, u"Wolves");
    ClearPosted();
    Escape();
    EXPECT_TRUE(Active("GameSpyTeamLoadBox")) << "no team chosen: nothing loads";
    EXPECT_EQ(Posted(), BoxPosts{});
    SelectRow("GameSpyTeamLoadBox", 0);
    Click("GameSpyTeamLoadBox", "btnDelete");
    EXPECT_EQ(Posted(), (BoxPosts{"DeleteTeam Wolves", "50"}));
    ClearPosted();
    // No new list was reported after the delete, so the Wolves row is still there and still
    // selected for loading.
    Click("GameSpyTeamLoadBox", "btnOK");
    EXPECT_EQ(Posted(), (BoxPosts{"LoadTeam Wolves", "54"})) << "loaded, then the team set-up asks for it";
    EXPECT_TRUE(Active("GameSpyTeamSetup"));
    EXPECT_FALSE(Active("GameSpyTeamLoadBox"));
}

TEST_F(TeamBoxesTest, TheScreenFilesHoldEveryWidgetTheBoxesBind)
{
    struct Case {
        const char* screen;
        std::vector<const char*> widgets;
    };
    const Case cases[] = {
        {"GameSpyTeamPopup", {"btnOK", "btnCancel", "txtTeamName"}},
        {"GameSpyTeamInviteBox", {"btnOK", "btnCancel", "listBoxStats"}},
        {"GameSpyTeamLoadBox", {"btnOK", "btnCancel", "btnDelete", "listBoxStats"}},
    };
    for (const Case& c : cases) {
        for (const char* widget : c.widgets) {
            // EXPECT lets the loop go on, so one run names every missing widget.
            EXPECT_NE(UI::ScreenManager::i().FindWidget(c.screen, widget), nullptr) << c.screen << "/" << widget;
        }
    }
}

// The online road is whole: every screen of the table has a form.
TEST_F(TeamBoxesTest, NoFormOfTheTableIsAStandIn)
{
    size_t count = 0;
    const UIFrontEnd::FormMaker* makers = UIFrontEnd::GetFormTable(count);
    for (size_t i = 0; i < count; ++i) {
        // Forms are looked up by the table's own screen names, without opening them.
        FrontEndForm* form = fe.FindForm(makers[i].screenName);
        EXPECT_NE(form, nullptr) << makers[i].screenName;
    }
}

} // namespace
