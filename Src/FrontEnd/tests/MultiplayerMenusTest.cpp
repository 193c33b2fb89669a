// The multiplayer menu and its entry boxes: the menu's roads (LAN, direct
// join and host, the online button while the online lobby is not built,
// back), the connecting popup's 3-second rule, the password box, the
// create-game box's checks and limits, and the direct-connection prompt's
// address check, join request and the lobby's answers.
#include "Src/FrontEnd/tests/MultiplayerFormsTestSupport.h"

#include "Src/FrontEnd/UIFrontEnd/Forms/CreateGameBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/DirectConnectPopupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/EnterPasswordBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameJoinForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameSetupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GamespyConnectingPopUpForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupNetwork.h"

#include "Src/Lobby/GSPeerSim.h"

#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Steam/steam_api.h"

namespace {

using mptest::MultiplayerFormsTest;
using MpScreens = std::vector<std::string>;

// Fixture for the tests of the menu and, through derived fixtures, of the boxes opened from it.
// Tests that loop over cases call OpenMenu at the head of each turn, so that every turn starts
// from the same screens and the same empty lobby records.
class MultiplayerMenuTest : public MultiplayerFormsTest {
protected:
    void OpenMenu()
    {
        // Screens left by an earlier case go first. The menus are then stacked as in play, the
        // main menu beneath, because the tests compare the whole list of active screens.
        DeactivateAllScreensAndFlush();
        Open("MainMenu");
        Open("MultiplayerMenu");
        // The records are emptied after the screens are opened, not before, so a lobby made on the
        // way here cannot be counted as one made by the button under test.
        app.lobbies.clear();
        app.lobby = nullptr;
        app.kinds.clear();
    }
};

TEST_F(MultiplayerMenuTest, EveryButtonLeadsSomewhere)
{
    // One row for each click: the exact screens expected in order, and the kinds of lobby the
    // click makes. An empty list of kinds is a claim as well: that button must not create a lobby.
    struct Case {
        const char* button;
        MpScreens active;             // afterwards
        std::vector<int32_t> lobbies; // kinds made
        uint32_t messageTitle;        // 0: no message
        bool platform = false;        // the platform's client runs
    };
    const Case cases[] = {
        {"btnLAN", {"LanJoinMenu"}, {Lobby::kLAN}, 0},
        {"btnDirectJoin", {"MainMenu", "MultiplayerMenu", "DirectConnectPopup"}, {Lobby::kDirectConnection}, 0},
        // Not logged on and no platform client: the connecting popup, on
        // the road to the log-on form.
        {"btnOnline", {"MainMenu", "GamespyConnectingPopUp"}, {Lobby::kGameSpy}, 0},
        // Not logged on with the platform's client running: its log-in
        // starts and the player is asked to wait for it.
        {"btnOnline", {"MainMenu", "MultiplayerMenu", "MessageBox"}, {}, 1908, true},
        {"btnBack", {"MainMenu"}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.platform ? " with the platform" : ""));
        // The platform's client has to be running before the menu opens and the button is clicked.
        // That is all that separates the two btnOnline rows: without it the connecting popup comes
        // up and one lobby is made, with it a message comes up and no lobby is made.
        if (c.platform) {
            SteamStandIn::SetRunning(SteamIdentity{76561197960265729ULL, "Walker", 0, "NZ", true});
            ASSERT_TRUE(SteamAPI_Init());
        }
        OpenMenu();
        // The roads to LAN and direct games are shown and usable.
        for (const char* shown : {"btnLAN", "btnDirectHost", "btnDirectJoin"}) {
            UI::Button button(Screen("MultiplayerMenu"), shown);
            EXPECT_TRUE(button.GetVisible() && button.GetEnabled()) << shown;
        }
        EXPECT_TRUE(MultiplayerMenu::IsActive());
        Click("MultiplayerMenu", c.button);
        EXPECT_EQ(ActiveScreens(), c.active);
        EXPECT_EQ(app.kinds, c.lobbies);
        // With no message expected the title must read as empty. The btnBack row follows the one
        // that raised a message, so it also needs OpenMenu to have taken that message down.
        EXPECT_EQ(BoxTitle(), c.messageTitle != 0 ? Loc(c.messageTitle) : u"");
        if (c.messageTitle != 0) {
            EXPECT_FALSE(BoxText().empty());
        }
        // Undone at the end of the turn, so the next row starts without the client again.
        if (c.platform) SteamStandIn::SetNotRunning();
    }
}

TEST_F(MultiplayerMenuTest, EscapeGoesBackUnlessTheMessageBoxIsUp)
{
    OpenMenu();
    // The message opens on top of the menu. The flush after it carries out the pending screen
    // switch, so that the first Escape meets the message already up.
    ShowMessageBoxLoc(23340, 23341, UIMessageBox::Button_Ok);
    UI::ScreenManager::i().Flush();
    Escape();
    EXPECT_TRUE(Active("MultiplayerMenu"));
    // Once the message is gone the same key closes the menu, which shows that the message, and not
    // some state of the menu, held the first Escape back.
    HideMessageBox();
    UI::ScreenManager::i().Flush();
    Escape();
    EXPECT_EQ(ActiveScreens(), MpScreens{"MainMenu"});
    EXPECT_FALSE(MultiplayerMenu::IsActive());
}

// A LAN or direct game started from the multiplayer menu ends on the main
// menu (its summary's Main Menu button): there is no lobby screen of its
// road to come back to.
TEST_F(MultiplayerMenuTest, AfterALanOrDirectGameTheMenusComeBackToTheMainMenu)
{
    for (const int32_t kind : {Lobby::kLAN, Lobby::kDirectConnection}) {
        SCOPED_TRACE(kind);
        OpenMenu();
        // The menu is entered through the main menu's own button here, not just opened by the
        // fixture, so whatever that button records about the player's road is in place before the
        // game ends.
        Click("MainMenu", "btnMultiplayer");
        // The button may put a question first. Answering No must still lead on to the multiplayer
        // menu, as the next line insists.
        if (Active("MessageBox")) AnswerBox("btnNo");
        ASSERT_TRUE(Active("MultiplayerMenu"));
        // A lobby of the given kind stands for the game played. Closing all the screens and
        // calling ActivateMainMenuOrLobby then acts out the return from it.
        app.CreateLobby(kind);
        DeactivateAllScreensAndFlush();
        ActivateMainMenuOrLobby();
        UI::ScreenManager::i().Flush();
        EXPECT_EQ(ActiveScreens(), MpScreens{"MainMenu"});
    }
    // The front-end mode is set through a free function and not held by the fixture, so it is put
    // back for the tests that follow.
    SetFrontEndMode(FEM_None);
}

// The online road passes the main menu (beneath the connecting popup): a
// game played from the online lobby still comes back there, and the
// summary's button says so.
TEST_F(MultiplayerMenuTest, AfterAnOnlineGameTheMenusComeBackToTheOnlineLobby)
{
    OpenMenu();
    Click("MainMenu", "btnMultiplayer");
    if (Active("MessageBox")) AnswerBox("btnNo");
    Click("MultiplayerMenu", "btnOnline");
    ASSERT_EQ(ActiveScreens(), (MpScreens{"MainMenu", "GamespyConnectingPopUp"}));
    ASSERT_EQ(app.kinds, std::vector<int32_t>{Lobby::kGameSpy});
    // The state already reads as being in the online lobby while the connecting popup is still up
    // and no result has come. ActivateMainMenuOrLobby below must therefore bring up GamespyLobby,
    // where the LAN and direct roads end on MainMenu.
    EXPECT_EQ(GSPeerSim::GetOnlineLobbyState(), GSPeerSim::kInOnlineLobby);
    DeactivateAllScreensAndFlush();
    ActivateMainMenuOrLobby();
    UI::ScreenManager::i().Flush();
    EXPECT_EQ(ActiveScreens(), MpScreens{"GamespyLobby"});
    // Back on the main menu the player has left that road.
    DeactivateAllScreensAndFlush();
    Open("MainMenu");
    // Opening the main menu directly has to clear the state. If it stayed, a later LAN or direct
    // game would be sent back to the online lobby.
    EXPECT_NE(GSPeerSim::GetOnlineLobbyState(), GSPeerSim::kInOnlineLobby);
    SetFrontEndMode(FEM_None);
}

// The menu's direct buttons obey SetDirectButtonEnabled while the menu is up. A call made
// beforehand must leave no trace when it opens.
TEST_F(MultiplayerMenuTest, DirectButtonsFollowTheApplicationOnlyWhileShown)
{
    MultiplayerMenu* menu = fe.GetFormAs<MultiplayerMenu>();
    ASSERT_NE(menu, nullptr);
    DeactivateAllScreensAndFlush();
    menu->SetDirectButtonEnabled(true, false); // not shown: nothing
    OpenMenu();
    EXPECT_TRUE(UI::Button(Screen("MultiplayerMenu"), "btnDirectJoin").GetEnabled());
    // The two calls differ in their first argument alone, and between them they switch off both
    // Join and Host.
    menu->SetDirectButtonEnabled(true, false);
    menu->SetDirectButtonEnabled(false, false);
    EXPECT_FALSE(UI::Button(Screen("MultiplayerMenu"), "btnDirectJoin").GetEnabled());
    EXPECT_FALSE(UI::Button(Screen("MultiplayerMenu"), "btnDirectHost").GetEnabled());
}

TEST_F(MultiplayerMenuTest, DirectHostNamesTheGameForTheDirectSetup)
{
    // Checked first because the comparison of form pointers below would also hold if both sides
    // were null.
    ASSERT_NE(fe.GetFormAs<DirectConnectionSetupForm>(), nullptr);
    OpenMenu();
    Click("MultiplayerMenu", "btnDirectHost");
    EXPECT_EQ(app.kinds, std::vector<int32_t>{Lobby::kDirectConnection});
    ASSERT_TRUE(Active("CreateGameBox"));
    EXPECT_EQ(fe.GetFormAs<CreateGameBox>()->GetSetupForm(), fe.GetFormAs<DirectConnectionSetupForm>());
    // No name is typed: the box opens with one already filled in, and that is enough to pass its
    // check for a blank name.
    Click("CreateGameBox", "btnOK");
    EXPECT_EQ(ActiveScreens(), MpScreens{"DirectConnectionGameSetup"});
    EXPECT_TRUE(fe.GetFormAs<DirectConnectionSetupForm>()->GetStrategy().IsHost());
}

// ---- the connecting popup

TEST_F(MultiplayerMenuTest, ConnectingPopupActsOnItsResultAfterThreeSeconds)
{
    // The result codes tried, with what each brings up once the wait is over. Code 7 is neither a
    // success nor one of the two reported failures, so the popup must simply stay up without a
    // message.
    struct Case {
        int32_t result;
        MpScreens active; // after 3 seconds
        uint32_t text;    // the message, 0: none
    };
    const Case cases[] = {
        // Connected: the log-on popup, which listens to the lobby.
        {0, {"MainMenu", "MultiplayerMenu", "GamespyLoginPopup"}, 0},
        {1, {"MainMenu", "MultiplayerMenu", "MessageBox"}, 22221},
        {2, {"MainMenu", "MultiplayerMenu", "MessageBox"}, 22222},
        {7, {"MainMenu", "MultiplayerMenu", "GamespyConnectingPopUp"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        OpenMenu();
        // The rows for codes 1 and 2 end with a message showing, which must not be taken for the
        // next row's.
        HideMessageBox();
        Open("GamespyConnectingPopUp");
        // Opening the popup creates the online lobby by itself. The report and the listener count
        // further down both go to that lobby.
        ASSERT_EQ(app.kinds, std::vector<int32_t>{Lobby::kGameSpy});
        Frame(0.5f);
        // The result arrives half a second in, but the popup holds it until three seconds have
        // passed since opening: 0.5 + 4 x 0.6 = 2.9, so it must still be active after the loop.
        Report(LobbyOutputEvent_LobbySystemConnectionResult(c.result));
        for (int i = 0; i < 4; ++i) Frame(0.6f); // 2.9 seconds in all
        EXPECT_TRUE(Active("GamespyConnectingPopUp"));
        // This frame brings the sum to 3.0. The short one after it goes clearly past the limit, so
        // rounding in the added fractions cannot decide the test.
        Frame(0.1f);
        Frame(0.016f);
        EXPECT_EQ(ActiveScreens(), c.active);
        EXPECT_EQ(BoxText(), c.text != 0 ? Loc(c.text) : u"");
        // A popup that ends in a message must have stopped listening, leaving no listener. For
        // code 0 the one listener is the log-on popup, for code 7 the connecting popup that still
        // waits.
        EXPECT_EQ(app.lobby->GetListenerCount(), c.text != 0 ? 0u : 1u);
    }
}

TEST_F(MultiplayerMenuTest, ConnectingPopupRestartsItsWaitOnEveryOpening)
{
    OpenMenu();
    Open("GamespyConnectingPopUp");
    // A failure is reported and two of the three seconds are used up, then the popup is cancelled.
    // Neither the result nor the time may carry over to the next opening.
    Report(LobbyOutputEvent_LobbySystemConnectionResult(1));
    Frame(2.0f);
    Click("GamespyConnectingPopUp", "btnCancel");
    EXPECT_EQ(ActiveScreens(), (MpScreens{"MainMenu", "MultiplayerMenu"}));
    Open("GamespyConnectingPopUp");
    // If the elapsed time were kept, 2 + 2 seconds would pass the limit in this frame. If the old
    // result were kept, the next frame would act on it, at four seconds of this opening.
    Frame(2.0f);
    Frame(2.0f); // no result in this opening: it waits on
    EXPECT_TRUE(Active("GamespyConnectingPopUp"));
    Escape();
    EXPECT_EQ(ActiveScreens(), (MpScreens{"MainMenu", "MultiplayerMenu"}));
}

// ---- the password box

TEST_F(MultiplayerMenuTest, PasswordBoxIsEmptyOnEveryOpeningAndCancelSendsNothing)
{
    EnterPasswordBox* box = fe.GetFormAs<EnterPasswordBox>();
    LanJoinForm* join = fe.GetFormAs<LanJoinForm>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(join, nullptr);
    // The requests are written down by a lobby, so one must exist before the box can send anything
    // or be shown to send nothing.
    app.CreateLobby(Lobby::kLAN);
    box->SetJoinForm(join);
    for (const char* leave : {"btnCancel", "escape"}) {
        SCOPED_TRACE(leave);
        Open("EnterPasswordBox");
        UI::EditText edit(Screen("EnterPasswordBox"), "editTxtPass");
        EXPECT_EQ(edit.GetText(), u"");
        // The text is left in the field on purpose: the next opening, in the loop or after it,
        // would show it if the box did not clear itself.
        edit.SetText(u"secret");
        if (std::string(leave) == "escape") {
            Escape("EnterPasswordBox", "editTxtPass");
        } else {
            Click("EnterPasswordBox", leave);
        }
        EXPECT_FALSE(Active("EnterPasswordBox"));
        EXPECT_TRUE(Posted().empty());
    }
    Open("EnterPasswordBox");
    UI::EditText edit(Screen("EnterPasswordBox"), "editTxtPass");
    EXPECT_EQ(edit.GetText(), u"");
    // Sixty characters are cut to the box's limit of fifty as they are set, so the request carries
    // the cut password and not the whole one.
    edit.SetText(std::u16string(60, u'p'));
    EXPECT_EQ(edit.GetText().size(), EnterPasswordBox::kPasswordLength);
    Click("EnterPasswordBox", "btnOK");
    EXPECT_FALSE(Active("EnterPasswordBox"));
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(Posted()[0], "JoinGame 0  '" + std::string(50, 'p') + "' 0");
}

// ---- the create-game box

class CreateGameBoxTest : public MultiplayerMenuTest {
protected:
    // The box works for whichever set-up form it is given. The fixture gives it one of its own, so
    // that the tests can read the name and password that reach it, and starts each test with the
    // box open.
    void SetUp() override
    {
        MultiplayerMenuTest::SetUp();
        box = fe.GetFormAs<CreateGameBox>();
        ASSERT_NE(box, nullptr);
        LoadOrCreateScreen(DirectConnectionSetupForm::kScreenName);
        setup = std::make_unique<DirectConnectionSetupForm>();
        box->SetSetupForm(setup.get());
        OpenMenu();
        Open("CreateGameBox");
    }
    void TearDown() override
    {
        // The box belongs to the front end and holds only a plain pointer to the set-up form. The
        // pointer is taken back before the form is destroyed, otherwise the box would be left
        // pointing at freed memory.
        box->SetSetupForm(nullptr);
        setup.reset();
        MultiplayerMenuTest::TearDown();
    }
    UI::EditText Name() { return UI::EditText(Screen("CreateGameBox"), "editTxtGameName"); }
    UI::EditText Password() { return UI::EditText(Screen("CreateGameBox"), "editTxtPass"); }

    // Borrowed from the front end; the set-up form below is owned by the fixture.
    CreateGameBox* box = nullptr;
    std::unique_ptr<DirectConnectionSetupForm> setup;
};

TEST_F(CreateGameBoxTest, StartsWithThePlayersGameNameAndCutsLongTexts)
{
    EXPECT_EQ(Name().GetText(), Localizer::FormatText(1681, u"Tester").text);
    // The comparison above would also hold if the text were missing and both sides came out empty,
    // so the name is required to have content.
    EXPECT_FALSE(Name().GetText().empty());
    EXPECT_EQ(Password().GetText(), u"");
    // Both texts are longer than their fields allow: 30 characters are cut to 25 for the name, 60
    // to 50 for the password. The same cut strings must later arrive in the set-up form.
    Name().SetText(std::u16string(30, u'n'));
    Password().SetText(std::u16string(60, u'p'));
    EXPECT_EQ(Name().GetText(), std::u16string(25, u'n'));
    EXPECT_EQ(Password().GetText(), std::u16string(50, u'p'));
    // Enter in the name field is OK.
    ASSERT_TRUE(Screen("CreateGameBox")->CompleteEdit("editTxtGameName", false));
    UI::ScreenManager::i().Flush();
    EXPECT_EQ(ActiveScreens(), MpScreens{"DirectConnectionGameSetup"});
    EXPECT_EQ(setup->GetGameName(), std::u16string(25, u'n'));
    EXPECT_EQ(setup->GetGamePassword(), std::u16string(50, u'p'));
    EXPECT_TRUE(setup->GetStrategy().IsHost());
}

TEST_F(CreateGameBoxTest, RefusesABlankNameAndStays)
{
    // Blank means more than empty. The last name mixes a tab, a space and the wide space U+3000,
    // so a check that knew only the ASCII space would let it through.
    for (const char16_t* name : {u"", u"   ", u"\t \u3000"}) {
        SCOPED_TRACE(mptest::Narrow(name));
        HideMessageBox();
        Name().SetText(name);
        Click("CreateGameBox", "btnOK");
        EXPECT_EQ(BoxTitle(), Loc(22180));
        EXPECT_EQ(BoxText(), Loc(22181));
        EXPECT_TRUE(Active("CreateGameBox"));
        // Keys typed while the message shows are the message's, not the box's.
        Screen("CreateGameBox")->CompleteEdit("editTxtGameName", true);
        UI::ScreenManager::i().Flush();
        EXPECT_TRUE(Active("CreateGameBox"));
        // A refused name must not reach the set-up form, not even in part.
        EXPECT_EQ(setup->GetGameName(), u"");
    }
}

TEST_F(CreateGameBoxTest, CancelAndEscapeCloseTheBox)
{
    Click("CreateGameBox", "btnCancel");
    EXPECT_EQ(ActiveScreens(), (MpScreens{"MainMenu", "MultiplayerMenu"}));
    Open("CreateGameBox");
    // Escape is pressed in the name field here, so the key has to close the box from within an
    // edit too.
    Escape("CreateGameBox", "editTxtGameName");
    EXPECT_EQ(ActiveScreens(), (MpScreens{"MainMenu", "MultiplayerMenu"}));
    EXPECT_EQ(setup->GetGameName(), u"");
}

// ---- the direct-connection prompt

class DirectConnectTest : public MultiplayerMenuTest {
protected:
    // The prompt is opened by the menu's own button, because that click also creates the
    // direct-connection lobby whose requests the tests read.
    void SetUp() override
    {
        MultiplayerMenuTest::SetUp();
        OpenMenu();
        Click("MultiplayerMenu", "btnDirectJoin");
        ASSERT_TRUE(Active("DirectConnectPopup"));
    }
    void Type(const std::u16string& address, const std::u16string& password)
    {
        UI::EditText(Screen("DirectConnectPopup"), "editTxtIP").SetText(address);
        UI::EditText(Screen("DirectConnectPopup"), "editTxtPass").SetText(password);
    }
};

TEST_F(DirectConnectTest, JoinsTheTypedAddressOrRefusesIt)
{
    // Opening the prompt has already signed the player on to the lobby under the profile's name,
    // before any address is typed.
    EXPECT_EQ(Posted(), std::vector<std::string>{"Initialise Tester"});
    struct Case {
        const char16_t* address;
        const char* joined; // null: refused
    };
    const Case cases[] = {
        {u"192.168.1.20", "192.168.1.20:6112"},
        {u"010.0.0.1", "10.0.0.1:6112"},
        {u"255.255.255.255", "255.255.255.255:6112"},
        {u"", nullptr},
        {u"1.2.3", nullptr},
        {u"1.2.3.4.5", nullptr},
        {u"256.1.1.1", nullptr},
        {u"1..2.3", nullptr},
        {u" 1.2.3.4", nullptr},
        {u"1.2.3.4:80", nullptr},
        {u"host.lan", nullptr},
        {u"1.2.3.4\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(mptest::Narrow(c.address));
        HideMessageBox();
        // Cleared for each row, so that a refused address can be shown to send nothing at all and
        // an accepted one exactly one request.
        ClearPosted();
        Type(c.address, u"pw");
        Click("DirectConnectPopup", "btnOK");
        EXPECT_TRUE(Active("DirectConnectPopup"));
        if (c.joined == nullptr) {
            EXPECT_TRUE(Posted().empty());
            EXPECT_EQ(BoxTitle(), Loc(23342));
            EXPECT_EQ(BoxText(), Loc(23343));
            continue;
        }
        EXPECT_EQ(Posted(), std::vector<std::string>{"JoinGame 0 " + std::string(c.joined) + " 'pw' 0"});
        EXPECT_EQ(BoxTitle(), Loc(22007));
        // Cancelling the waiting message must withdraw the join already sent. It also takes the
        // message down, leaving the prompt ready for the next row.
        AnswerBox("btnCancel");
        EXPECT_EQ(Posted().back(), "QuitGame");
    }
}

TEST_F(DirectConnectTest, TheFieldsTakeAnAddressAndAPassword)
{
    // The address field limits only the length: 15 characters, just enough for 255.255.255.255.
    // These digits are no valid address, which is a matter for the check on OK.
    Type(u"1234567890123456789", std::u16string(60, u'p'));
    EXPECT_EQ(UI::EditText(Screen("DirectConnectPopup"), "editTxtIP").GetText(), u"123456789012345");
    EXPECT_EQ(UI::EditText(Screen("DirectConnectPopup"), "editTxtPass").GetText(), std::u16string(50, u'p'));
    // Each opening starts empty.
    Click("DirectConnectPopup", "btnCancel");
    Click("MultiplayerMenu", "btnDirectJoin");
    EXPECT_EQ(UI::EditText(Screen("DirectConnectPopup"), "editTxtIP").GetText(), u"");
    EXPECT_EQ(UI::EditText(Screen("DirectConnectPopup"), "editTxtPass").GetText(), u"");
}

TEST_F(DirectConnectTest, AnswersTheLobby)
{
    Type(u"127.0.0.1", u"");
    Click("DirectConnectPopup", "btnOK");
    // The answers come one after another to the same open prompt. It has to go on listening after
    // the refused join and again after the lost player, or the game update at the end would not
    // open the set-up screen.
    Report(LobbyOutputEvent_JoinHostResult(2, 0, u"game"));
    EXPECT_EQ(BoxTitle(), Loc(22006));
    EXPECT_EQ(BoxText(), Loc(static_cast<uint32_t>(22002)));
    AnswerBox("btnOk");
    Report(LobbyOutputEvent_GamePlayerDestroyed(1, false, true, 0));
    EXPECT_EQ(BoxTitle(), Loc(22040));
    AnswerBox("btnOk");
    Report(LobbyOutputEvent_GameUpdate(0));
    EXPECT_EQ(ActiveScreens(), MpScreens{"DirectConnectionGameSetup"});
    // The one listener left is the set-up screen's own strategy.
    EXPECT_EQ(app.lobby->GetListenerCount(), 1u);
}

TEST_F(DirectConnectTest, ALostLobbyReturnsToTheMainMenu)
{
    Report(LobbyOutputEvent_Disconnected(1));
    UI::ScreenManager::i().Flush();
    // Only these two screens are asked about, so a message shown on top of the main menu would not
    // fail the test.
    EXPECT_TRUE(Active("MainMenu"));
    EXPECT_FALSE(Active("DirectConnectPopup"));
}

TEST_F(DirectConnectTest, CancelAndEscapeCloseThePrompt)
{
    Click("DirectConnectPopup", "btnCancel");
    EXPECT_EQ(ActiveScreens(), (MpScreens{"MainMenu", "MultiplayerMenu"}));
    // Reopened from the menu, which shows that Cancel left the menu beneath usable.
    Click("MultiplayerMenu", "btnDirectJoin");
    Escape("DirectConnectPopup", "editTxtIP");
    EXPECT_EQ(ActiveScreens(), (MpScreens{"MainMenu", "MultiplayerMenu"}));
}

} // namespace
