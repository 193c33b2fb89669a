// The LAN join form against a lobby that writes down its requests: the
// sign-on and list requests (once on the first update, then every 5
// seconds of the clock, Refresh at once), the list (first game selected,
// the selection after a removal, received names cleaned before they are
// drawn), the join paths (button, row, observer, password box), the
// lobby's answers and the ways back.
#include "Src/FrontEnd/tests/MultiplayerFormsTestSupport.h"

#include "Src/FrontEnd/UIFrontEnd/Forms/EnterPasswordBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameJoinForm.h"
#include "Src/FrontEnd/UIFrontEnd/Groups/GameListGroups.h"

namespace {

using mptest::MakeMpGame;
using JoinPosts = std::vector<std::string>;
using JoinScreens = std::vector<std::string>;

class LanJoinTest : public mptest::MultiplayerFormsTest {
protected:
    void SetUp() override
    {
        MultiplayerFormsTest::SetUp();
        form = fe.GetFormAs<LanJoinForm>();
        ASSERT_NE(form, nullptr);
        DeactivateAllScreensAndFlush();
        Open("MainMenu");
        Open("MultiplayerMenu");
        Click("MultiplayerMenu", "btnLAN");
        ASSERT_TRUE(Active("LanJoinMenu"));
        Frame();
    }
    void Add(const LobbyGameDescription& game) { Report(LobbyOutputEvent_RoomGame(LOE_RoomGameAdded, &game)); }
    void Remove(uint64_t id) { Report(LobbyOutputEvent_RoomGameRemoved(id)); }
    static int32_t Selected() { return UI::CustomListBox(Screen("LanJoinMenu"), "lstBoxGames").GetSelectedIndex(); }
    static int32_t Rows() { return UI::CustomListBox(Screen("LanJoinMenu"), "lstBoxGames").GetItemCount(); }
    static std::u16string RowName(int32_t row)
    {
        return Text("LanJoinMenu", ("lstBoxGames/" + std::to_string(row) + "/lblGameName").c_str());
    }
    static bool JoinEnabled() { return UI::Button(Screen("LanJoinMenu"), "btnJoin").GetEnabled(); }

    LanJoinForm* form = nullptr;
};

TEST_F(LanJoinTest, SignsOnAndListsOnceOnTheFirstUpdateThenEveryFiveSeconds)
{
    EXPECT_EQ(Posted(), (JoinPosts{"Initialise Tester", "ListGames 0"}));
    for (int i = 0; i < 10; ++i) Frame(0.1f);
    EXPECT_EQ(Posted().size(), 2u);
    ClearPosted();
    Frame(4.0f); // 5 seconds after the first request: not more than 5
    EXPECT_TRUE(Posted().empty());
    Frame(1.0f);
    EXPECT_EQ(Posted(), JoinPosts{"ListGames 0"});
    Frame(1.0f);
    EXPECT_EQ(Posted(), JoinPosts{"ListGames 0"});
    ClearPosted();
    Click("LanJoinMenu", "btnRefresh");
    EXPECT_EQ(Posted(), JoinPosts{"ListGames 1"});
}

TEST_F(LanJoinTest, TheFirstGameIsSelectedAndShown)
{
    EXPECT_FALSE(JoinEnabled());
    ClearPosted();
    Add(MakeMpGame(7, u"Bravo"));
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(JoinEnabled());
    EXPECT_EQ(Posted(), JoinPosts{"RequestGameUpdate 7"});
    // Its map is no installed scenario: the map view is cleared.
    EXPECT_EQ(Text("LanJoinMenu", "lblMapName"), Loc(23004));
    Add(MakeMpGame(8, u"Alpha"));
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(RowName(0), u"Alpha");
}

TEST_F(LanJoinTest, TheSelectionAfterARemoval)
{
    struct Case {
        const char* why;
        int32_t select;  // row selected before
        uint64_t remove; // game removed
        int32_t after;   // row selected after, LBI_Null none
        bool join;       // Join usable after
    };
    // Rows in name order: Alpha (1), Bravo (2), Charlie (3).
    const Case cases[] = {
        {"a middle row keeps its index", 1, 2, 1, true},
        {"the last row moves up", 2, 3, 1, true},
        {"another row keeps the selection", 0, 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Open("LanJoinMenu"); // no-op when active; rows are replaced below
        for (uint64_t id : {1, 2, 3}) Remove(id);
        Add(MakeMpGame(3, u"Charlie"));
        Add(MakeMpGame(1, u"Alpha"));
        Add(MakeMpGame(2, u"Bravo"));
        ASSERT_TRUE(Screen("LanJoinMenu")->SelectListItem("lstBoxGames", c.select));
        Remove(c.remove);
        EXPECT_EQ(Selected(), c.after);
        EXPECT_EQ(JoinEnabled(), c.join);
    }
    for (uint64_t id : {1, 2}) Remove(id);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Selected(), UI::CustomListBox::LBI_Null);
    EXPECT_FALSE(JoinEnabled());
}

TEST_F(LanJoinTest, ReceivedNamesAreCleanedBeforeTheyAreDrawn)
{
    Add(MakeMpGame(5, u"Ev\nil\x1b[31m Game with a name far too long", false, u"Map\r\n"));
    EXPECT_EQ(RowName(0), u"Evil[31m Game with a name");
    EXPECT_EQ(Text("LanJoinMenu", "lstBoxGames/0/lblMapNameGame"), u"Map");
    // The join goes to the game as it was received.
    ClearPosted();
    Click("LanJoinMenu", "btnJoin");
    EXPECT_EQ(Posted(), JoinPosts{"JoinGame 5 10.0.0.5:6112 '' 0"});
}

TEST_F(LanJoinTest, JoinPaths)
{
    struct Case {
        const char* why;
        bool password;
        bool observe;
        bool byRow;         // a double click on the row instead of Join
        const char* answer; // the password box's button, or null
        JoinPosts posted;
    };
    const Case cases[] = {
        {"open game by Join", false, false, false, nullptr, {"JoinGame 4 10.0.0.4:6112 '' 0"}},
        {"open game by its row", false, false, true, nullptr, {"JoinGame 4 10.0.0.4:6112 '' 0"}},
        {"as an observer", false, true, false, nullptr, {"JoinGame 4 10.0.0.4:6112 '' 1"}},
        {"password given", true, false, false, "btnOK", {"JoinGame 4 10.0.0.4:6112 'sesame' 0"}},
        {"password given by its row", true, true, true, "btnOK", {"JoinGame 4 10.0.0.4:6112 'sesame' 1"}},
        {"password box cancelled", true, false, false, "btnCancel", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HideMessageBox();
        Remove(4);
        Add(MakeMpGame(4, u"Delta", c.password));
        UI::CheckButton(Screen("LanJoinMenu"), "chkObserver").SetChecked(c.observe);
        ClearPosted();
        if (c.byRow) {
            ASSERT_TRUE(Screen("LanJoinMenu")->ActivateListItem("lstBoxGames", 0));
        } else {
            Click("LanJoinMenu", "btnJoin");
        }
        UI::ScreenManager::i().Flush();
        if (c.password) {
            ASSERT_TRUE(Active("EnterPasswordBox"));
            EXPECT_TRUE(Posted().empty());
            UI::EditText(Screen("EnterPasswordBox"), "editTxtPass").SetText(u"sesame");
            Click("EnterPasswordBox", c.answer);
            EXPECT_FALSE(Active("EnterPasswordBox"));
        }
        EXPECT_EQ(Posted(), c.posted);
        // The joining message waits for the lobby; its Cancel leaves again.
        EXPECT_EQ(BoxTitle(), c.posted.empty() ? u"" : Loc(22007));
        if (!c.posted.empty()) {
            AnswerBox("btnCancel");
            EXPECT_EQ(Posted().back(), "QuitGame");
        }
    }
}

TEST_F(LanJoinTest, AnswersTheLobby)
{
    Add(MakeMpGame(4, u"Delta"));
    Click("LanJoinMenu", "btnJoin");
    ClearPosted();
    Report(LobbyOutputEvent_JoinHostResult(3, 2, u"Delta"));
    EXPECT_EQ(BoxTitle(), Loc(22006));
    EXPECT_EQ(BoxText(), Loc(22191));
    EXPECT_EQ(Posted(), JoinPosts{"ListGames 0"});
    AnswerBox("btnOk");
    ClearPosted();
    Report(LobbyOutputEvent_GamePlayerDestroyed(1, false, false, 3)); // someone else
    EXPECT_EQ(BoxTitle(), u"");
    Report(LobbyOutputEvent_GamePlayerDestroyed(1, false, true, 3));
    EXPECT_EQ(BoxTitle(), Loc(22040));
    EXPECT_EQ(BoxText(), Loc(22044));
    EXPECT_EQ(Posted(), JoinPosts{"QuitGame"});
    AnswerBox("btnOk");
    ClearPosted();
    Report(LobbyOutputEvent_GameUpdate(0));
    EXPECT_EQ(ActiveScreens(), JoinScreens{"LanGameSetup"});
    EXPECT_EQ(Posted(), JoinPosts{"StopListGames"});
    // The one listener left is the set-up screen's own strategy.
    EXPECT_EQ(app.lobby->GetListenerCount(), 1u);
}

TEST_F(LanJoinTest, BackAndEscapeReturnToTheMultiplayerMenu)
{
    Add(MakeMpGame(4, u"Delta"));
    app.info.SetPlayerCount(2);
    ClearPosted();
    Click("LanJoinMenu", "btnBack");
    EXPECT_EQ(ActiveScreens(), (JoinScreens{"MainMenu", "MultiplayerMenu"}));
    EXPECT_EQ(Posted(), JoinPosts{"StopListGames"});
    EXPECT_EQ(app.info.GetPlayerCount(), 0u);
    Click("MultiplayerMenu", "btnLAN");
    EXPECT_EQ(Rows(), 0); // a new visit starts with an empty list
    ShowMessageBoxLoc(22006, 22001, UIMessageBox::Button_Ok);
    UI::ScreenManager::i().Flush();
    Escape();
    EXPECT_TRUE(Active("LanJoinMenu"));
    HideMessageBox();
    UI::ScreenManager::i().Flush();
    // While the player types a chat line the entry holds the keyboard.
    Escape("LanJoinMenu", "txtChatEntry");
    EXPECT_EQ(ActiveScreens(), (JoinScreens{"MainMenu", "MultiplayerMenu"}));
}

TEST_F(LanJoinTest, CreateOpensTheCreateGameBoxAndADisconnectTheMainMenu)
{
    Click("LanJoinMenu", "btnCreate");
    EXPECT_TRUE(Active("CreateGameBox"));
    Escape("CreateGameBox", "editTxtGameName");
    EXPECT_EQ(ActiveScreens(), JoinScreens{"LanJoinMenu"});
    Report(LobbyOutputEvent_Disconnected(1));
    UI::ScreenManager::i().Flush();
    EXPECT_TRUE(Active("MainMenu"));
    EXPECT_FALSE(Active("LanJoinMenu"));
}

} // namespace

namespace {

// The online join form is reached only from the online lobby, and its way
// back lands there.
TEST_F(LanJoinTest, TheOnlineJoinFormGoesBackToTheOnlineLobby)
{
    DeactivateAllScreensAndFlush();
    Open("GameSpyJoinMenu");
    EXPECT_FALSE(UI::ArtLabel(Screen("GameSpyJoinMenu"), "artGameSpyLogo").GetVisible());
    Click("GameSpyJoinMenu", "btnBack");
    EXPECT_EQ(ActiveScreens(), (JoinScreens{"GamespyLobby"}));
    EXPECT_EQ(BoxTitle(), u"");
}

} // namespace
