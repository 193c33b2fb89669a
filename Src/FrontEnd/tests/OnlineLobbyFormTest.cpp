// The online lobby form against a lobby that writes down its requests: the
// automatic room choice, the news split into list items, the search state
// through its buttons and the lobby's reports, the team invitation from any
// screen, and the screen file's widgets.
#include "Src/FrontEnd/tests/MultiplayerFormsTestSupport.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "Engine/Script/LuaConfigHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/OnlineLobbyForm.h"
#include "Src/Lobby/Presence.h"

namespace {

using LobbyPosts = std::vector<std::string>;

// ChooseRoomIndex is called directly, with no screen or lobby: it takes the room list, the
// remembered name and two flags, and returns a position in the list, or -1 when the list is empty.
// The expected numbers are therefore positions counted from 0, not room ids. In openAndFull the
// fullest room, Alpha, is at its maximum, so Gamma at position 2 wins with 7 of 10. Delta has the
// same 7 but comes later.
TEST(OnlineLobbyRoomChoice, TheRememberedFullestOpenOrFirstRoomIsTaken)
{
    // name, id, players, maximum
    const std::vector<RoomRecord> openAndFull = {
        {u"Alpha", 1, 10, 10}, {u"Beta", 2, 4, 10}, {u"Gamma", 3, 7, 10}, {u"Delta", 4, 7, 10}};
    const std::vector<RoomRecord> allFull = {{u"Alpha", 1, 10, 10}, {u"Beta", 2, 5, 5}};
    // The fullest open room here is Other with 9 players, so an expected position of 2 shows that
    // a remembered name outranks the player count. It also shows that the last match wins, since
    // "main" fits both position 0 and position 2.
    const std::vector<RoomRecord> twice = {{u"Main", 1, 1, 10}, {u"Other", 2, 9, 10}, {u"MAIN", 3, 2, 10}};
    // A case points at its room list instead of holding one, so the lists have to be declared
    // before the table and outlive it.
    struct Case {
        const char* why;
        const std::vector<RoomRecord>* rooms;
        std::u16string remembered;
        bool firstChoice;
        bool preferOpen;
        int32_t expected;
    };
    const std::vector<RoomRecord> none;
    const Case cases[] = {
        {"no rooms", &none, u"", true, false, -1},
        {"nothing remembered: the fullest open room", &openAndFull, u"", false, false, 2},
        {"equal open rooms: the earlier one", &openAndFull, u"", true, false, 2},
        {"the remembered room, any letter case", &openAndFull, u"bEtA", true, false, 1},
        {"a remembered full room on the first choice", &openAndFull, u"alpha", true, false, 2},
        {"a remembered full room later in the run", &openAndFull, u"alpha", false, false, 0},
        {"a remembered room that is not listed", &openAndFull, u"Omega", false, false, 2},
        {"after a failed join the fullest open room", &openAndFull, u"Beta", false, true, 2},
        {"all full and nothing remembered: the first", &allFull, u"", true, false, 0},
        {"all full after a failed join: the first", &allFull, u"Beta", false, true, 0},
        {"two rooms of the remembered name: the later", &twice, u"main", false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(GameSpyLobbyForm::ChooseRoomIndex(*c.rooms, c.remembered, c.firstChoice, c.preferOpen), c.expected);
    }
}

// Each break closes one item, "\r\n" counts as a single break, and one empty item follows the last
// text whether or not the news ended in a break. So "a\rb\n" gives a, b and an empty item, just as
// it would without the final "\n", while "a\n\r\nb" holds two breaks and keeps the empty line
// between them.
TEST(OnlineLobbyNews, LinesEndAtEitherBreakAndLongLinesAreCutWithoutLoss)
{
    // An item holds at most 511 characters, so 1030 splits into 511 + 511 + 8. The lengths add up
    // to the whole line again, which is what shows that nothing is lost at a cut.
    const std::u16string longLine(1030, u'x');
    struct Case {
        std::u16string news;
        std::vector<std::u16string> items;
    };
    const Case cases[] = {
        {u"", {u""}},
        {u"a\r\nb", {u"a", u"b", u""}},
        {u"a\n\nb", {u"a", u"", u"b", u""}},
        {u"a\rb\n", {u"a", u"b", u""}},
        {u"a\n\r\nb", {u"a", u"", u"b", u""}},
        {u"\r\r", {u"", u"", u""}},
        {longLine, {std::u16string(511, u'x'), std::u16string(511, u'x'), std::u16string(8, u'x'), u""}},
    };
    for (const Case& c : cases) {
        // Eight characters are enough to tell the cases apart and keep the 1030-character line out
        // of the failure message.
        SCOPED_TRACE(mptest::Narrow(c.news.substr(0, 8).c_str()));
        EXPECT_EQ(GameSpyLobbyForm::NewsItems(c.news), c.items);
    }
}

// The fixture drives the form from both sides: clicks and screen changes come in through the
// screen manager, lobby events through Report, and the outcome is read from the recorded requests
// and the widgets. Requests pile up until ClearPosted, so a test clears them before the step whose
// requests it wants to compare exactly.
class OnlineLobbyFormTest : public mptest::MultiplayerFormsTest {
protected:
    std::vector<const char*> ExtraScreens() const override { return {"GamespyLobby"}; }
    void SetUp() override
    {
        MultiplayerFormsTest::SetUp();
        app.CreateLobby(Lobby::kGameSpy);
        DeactivateAllScreensAndFlush();
    }
    // This is the front end's own form, not a new one for each opening. What it remembers, such as
    // having made the run's first choice, carries over from one OpenLobby to the next within a
    // test.
    GameSpyLobbyForm& Form() { return *fe.GetFormAs<GameSpyLobbyForm>(); }
    // Opens the lobby screen and runs its first update.
    void OpenLobby()
    {
        // Closing everything first turns a repeated call into a real leaving and re-entering. The
        // tests count on that to get a new automatic room choice, which is made only once per
        // entry.
        DeactivateAllScreensAndFlush();
        Open("GamespyLobby");
        UI::ScreenManager::i().Flush();
        Frame();
    }
    // The room is only stored here; the form hears of it at the next ReportRooms. The fifth value
    // is the room's count of games, left at 0.
    void AddRoom(const std::u16string& name, int32_t id, int32_t players, int32_t maximum)
    {
        rooms.push_back({name, id, players, maximum, 0, 0});
    }
    void ReportRooms()
    {
        // The form chooses a room when the list is finished, not as rooms arrive, so the closing
        // event has to come last. Every call reports all rooms gathered so far in the test,
        // including those already reported.
        for (const LobbyRoomRecord& room : rooms) Report(LobbyOutputEvent_RoomAdded(&room.name, &room));
        Report(LobbyOutputEvent(LOE_RoomListFinished));
    }
    void SetLastRoom(const std::u16string& room)
    {
        // The name belongs inside the player_info table. The push and the pop have to stay paired,
        // or later reads and writes on the profile would start from the wrong table.
        profile.PushTable("player_info");
        LCSetWString(profile, "last_room", room);
        profile.PopTable();
    }
    std::u16string LastRoom()
    {
        std::u16string room;
        profile.PushTable("player_info");
        LCGetWString(profile, "last_room", room);
        profile.PopTable();
        return room;
    }
    // This looks at the widget group, while IsSearching asks the form. The search test checks
    // both, since a form could change its state and leave the screen behind.
    bool SearchShown() { return UI::WidgetProxy(Screen("GamespyLobby"), "grpAutoSearch").GetVisible(); }
    std::vector<std::u16string> News()
    {
        UI::TextListBox list(Screen("GamespyLobby"), "lstNews");
        std::vector<std::u16string> items;
        for (int32_t i = 0; i < list.GetItemCount(); ++i) items.push_back(list.GetItemText(i));
        return items;
    }

    std::vector<LobbyRoomRecord> rooms;
};

TEST_F(OnlineLobbyFormTest, EnteringListsRoomsJoinsOneAndRemembersIt)
{
    // With no remembered name the first choice falls to the fullest open room. Of the three rooms
    // added below, Full is at 20 of 20 and drops out, and Busy with 12 players beats Quiet with 2,
    // hence room 8.
    SetLastRoom(u"");
    OpenLobby();
    EXPECT_EQ(Posted(), (LobbyPosts{"Invitable 1", "3", "37"})) << "invitable, the rooms, the news";
    ClearPosted();
    // The finished but empty list must not use up the automatic choice: the same entry still joins
    // a room when the filled list arrives a few lines further down.
    Report(LobbyOutputEvent(LOE_RoomListFinished));
    EXPECT_EQ(Posted(), LobbyPosts{}) << "an empty list chooses nothing";
    AddRoom(u"Full", 7, 20, 20);
    AddRoom(u"Busy", 8, 12, 20);
    AddRoom(u"Quiet", 9, 2, 20);
    ReportRooms();
    EXPECT_EQ(Posted(), LobbyPosts{"JoinRoom 8"});
    ClearPosted();
    ReportRooms();
    EXPECT_EQ(Posted(), LobbyPosts{}) << "one automatic choice per room list";

    const std::u16string joined = u"Busy";
    // Result 0 is a successful join. It stores the room's name in the profile, puts a welcome of
    // two parts, joined by "|" in the record, into the chat and updates the presence.
    Report(LobbyOutputEvent_RoomJoinResult(&joined, 0));
    EXPECT_EQ(LastRoom(), u"Busy");
    EXPECT_EQ(Posted(), LobbyPosts{"ChatInfo " + mptest::Narrow(Loc(23001).c_str()) + "|" +
                                   mptest::Narrow(Localizer::FormatText(23002, u"Busy").text.c_str())});
    EXPECT_EQ(GetLastPresenceUpdate().values, std::vector<std::string>{"In Online Lobby"});

    // A later entry goes back to the remembered room even when it is full,
    // once the run's first choice is past.
    SetLastRoom(u"full");
    // The remembered "full" differs from the room's "Full" in letter case and still matches. Room
    // 7 is taken at 20 of 20 players, where the first choice of a run would have passed it over.
    OpenLobby();
    ClearPosted();
    ReportRooms();
    EXPECT_EQ(Posted(), LobbyPosts{"JoinRoom 7"});
    // A failed join takes effect at the next room list: the fullest open room.
    ClearPosted();
    // Any result other than 0 stands for a failed join; 3 is used here. Nothing is posted at once,
    // and the form keeps the failure until the next entry. There it outweighs the remembered name,
    // so Busy is chosen although "full" was stored.
    Report(LobbyOutputEvent_RoomJoinResult(&joined, 3));
    EXPECT_EQ(Posted(), LobbyPosts{});
    OpenLobby();
    ClearPosted();
    ReportRooms();
    EXPECT_EQ(Posted(), LobbyPosts{"JoinRoom 8"});
}

// The info button's totals sum the rooms' counts as the service gave them;
// counts too large to add up are shown at the most the text can hold.
TEST_F(OnlineLobbyFormTest, TheInfoButtonTotalsTheRoomsCountsWithoutOverflow)
{
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> rooms; // players, games
        int32_t players, games;
    };
    // In the second case the players would add up to 4294967284, far past the 2147483647 an
    // int32_t can hold. The games show a further rule: 2147483647 + 5 - 9 is 2147483643 and would
    // fit, yet the most is expected, so a negative count adds nothing and cannot pull the total
    // back down.
    const Case cases[] = {
        {"small counts add up", {{3, 1}, {4, 2}}, 7, 3},
        {"large counts stop at the most", {{kMost, kMost}, {kMost - 1, 5}, {-9, -9}}, kMost, kMost},
    };
    // The expected line runs the number through the same localisation as the game, so the test
    // does not depend on how a language writes large numbers. Sixteen units hold the ten digits of
    // the largest value with three separators and the terminator.
    auto infoLine = [](uint32_t id, int32_t value) {
        char16_t number[16] = {};
        Localizer::ConvertNumber2Localized("%d", value, number);
        return "ChatInfo |" + mptest::Narrow(Localizer::FormatText(id, number).text.c_str());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenLobby();
        int32_t id = 1;
        for (const auto& [players, games] : c.rooms) {
            // The record lives only for this pass of the loop and is gone before the button is
            // clicked, so the totals have to come from what the form kept for itself.
            const LobbyRoomRecord room{u"Room", id++, players, kMost, games, 0};
            Report(LobbyOutputEvent_RoomAdded(&room.name, &room));
        }
        ClearPosted();
        ASSERT_TRUE(UI::ScreenManager::i().ClickButton("GamespyLobby", "btnInfo"));
        const LobbyPosts posted = Posted();
        // The totals are the last two requests, players before games; other lines may come before
        // them. The check also keeps size() - 2 from wrapping round when too little was posted.
        ASSERT_GE(posted.size(), 2u);
        EXPECT_EQ(posted[posted.size() - 2], infoLine(23021, c.players));
        EXPECT_EQ(posted.back(), infoLine(23022, c.games));
    }
}

// Had the second report been appended, the list would hold five items instead of the two that
// belong to "last".
TEST_F(OnlineLobbyFormTest, EachNewsReportReplacesTheList)
{
    OpenLobby();
    Report(LobbyOutputEvent_News(u"first\r\nsecond"));
    EXPECT_EQ(News(), (std::vector<std::u16string>{u"first", u"second", u""}));
    Report(LobbyOutputEvent_News(u"last"));
    EXPECT_EQ(News(), (std::vector<std::u16string>{u"last", u""}));
}

// A lobby made anew where the old one lay looks like the old one but does
// not know the form: entering the screen registers it all the same.
TEST_F(OnlineLobbyFormTest, EnteringRegistersWithALobbyThatDoesNotKnowTheForm)
{
    OpenLobby();
    // Taking the form off the listeners gives the state of a new lobby without making one. If
    // entering did not register the form again, the news reported below would never reach the
    // list.
    app.Current()->RemoveListener(&Form());
    OpenLobby();
    Report(LobbyOutputEvent_News(u"heard"));
    EXPECT_EQ(News(), (std::vector<std::u16string>{u"heard", u""}));
}

TEST_F(OnlineLobbyFormTest, TheSearchRunsFromQuickStartUntilStoppedOrEnded)
{
    OpenLobby();
    EXPECT_FALSE(SearchShown());
    EXPECT_EQ(Text("GamespyLobby", "txtTitle"), Loc(23015));
    // Each case supplies one way to end a search and the requests it must cause, in order. All of
    // them share the stop message and "39"; what differs is what comes before, such as QuitGame
    // for the map, or after, such as the options or the join.
    struct Case {
        const char* why;
        std::function<void()> stop;
        LobbyPosts posted; // after the start's own requests
    };
    const std::string stopped = "ChatInfo |" + mptest::Narrow(Loc(23014).c_str());
    const Case cases[] = {
        {"cancel", [] { Click("GamespyLobby", "btnCancelSearch"); }, {stopped, "39"}},
        {"the lobby's stop status", [this] { Report(LobbyOutputEvent_AutoMatchStatus(4)); }, {stopped, "39"}},
        {"a map that cannot be had", [this] { Report(LobbyOutputEvent_MapStatus(2)); }, {"QuitGame", stopped, "39"}},
        {"the options form", [] { Click("GamespyLobby", "btnPlayGame"); }, {stopped, "39", "40"}},
        {"a room picked from the drop-down",
         [this] {
             // This is the only room reported in the test, so it is item 0 of the drop-down. The
             // expected order matters: the search is stopped before the join goes out. A failing
             // ASSERT_TRUE leaves only this lambda, and the checks after c.stop() still run.
             const LobbyRoomRecord room{u"Quiet", 9, 2, 20, 0, 0};
             Report(LobbyOutputEvent_RoomAdded(&room.name, &room));
             ASSERT_TRUE(UI::ScreenManager::i().SelectItem("GamespyLobby", "lstRoomsDropdown", 0));
         },
         {stopped, "39", "JoinRoom 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        OpenLobby();
        ClearPosted();
        Click("GamespyLobby", "btnQuickStart");
        EXPECT_EQ(Posted(), (LobbyPosts{"40", "38"})) << "the stored options, then the search";
        EXPECT_TRUE(Form().IsSearching());
        EXPECT_TRUE(SearchShown());
        EXPECT_EQ(Text("GamespyLobby", "txtTitle"), Loc(23016));
        ClearPosted();
        Click("GamespyLobby", "btnQuickStart");
        EXPECT_EQ(Posted(), LobbyPosts{}) << "a second quick start while searching";
        // The bell character U+0007 has to vanish from the title. The blank after \x07 also ends
        // the escape, which would otherwise swallow any following hex digits.
        Report(LobbyOutputEvent_AutoMatchInfo(u"Found 1\x07 of 2"));
        EXPECT_EQ(Text("GamespyLobby", "txtTitle"), u"Found 1 of 2");
        Report(LobbyOutputEvent_AutoMatchStatus(3));
        EXPECT_TRUE(Form().IsSearching()) << "only status 4 ends it";
        c.stop();
        // The second quick start, the match text and status 3 post nothing, so everything recorded
        // since the last ClearPosted comes from the stop itself.
        EXPECT_EQ(Posted(), c.posted);
        EXPECT_FALSE(Form().IsSearching());
        EXPECT_FALSE(SearchShown());
        EXPECT_EQ(Text("GamespyLobby", "txtTitle"), Loc(23015));
    }
}

TEST_F(OnlineLobbyFormTest, AGameThatCannotStartEndsTheSearch)
{
    OpenLobby();
    Click("GamespyLobby", "btnQuickStart");
    ClearPosted();
    // The empty game description cannot start.
    Report(LobbyOutputEvent_GameStart());
    // The game is left first, then the search is ended with its message and "39". The lobby screen
    // stays active, so the player can start another search.
    EXPECT_EQ(Posted(), (LobbyPosts{"QuitGame", "ChatInfo |" + mptest::Narrow(Loc(23014).c_str()), "39"}));
    EXPECT_FALSE(Form().IsGameLaunched());
    EXPECT_TRUE(Active("GamespyLobby"));
}

// A team's member comes back to the lobby from its team set-up when its
// leader's search finds the match, searching nothing itself: the game start
// of that match still reaches the form (here a game that cannot start).
TEST_F(OnlineLobbyFormTest, AGameStartOutsideASearchIsTheFollowedMatchsGame)
{
    OpenLobby();
    ClearPosted();
    Report(LobbyOutputEvent_GameStart());
    // The same refusal as during a search, but without the chat message, because no search was
    // running that could be reported as stopped.
    EXPECT_EQ(Posted(), (LobbyPosts{"QuitGame", "39"}));
    EXPECT_TRUE(Active("GamespyLobby"));
}

TEST_F(OnlineLobbyFormTest, AnInvitationSwitchesToTheTeamSetUpFromAnyScreen)
{
    OpenLobby();
    // The statistics screen is opened over the lobby, so the invitation arrives while another
    // screen is in front, and it must take the lobby screen down as well.
    Open("PlayerStats");
    Report(LobbyOutputEvent_TA_Invited(u"Kim", 2, true));
    UI::ScreenManager::i().Flush();
    EXPECT_TRUE(Active("GameSpyTeamSetup"));
    EXPECT_FALSE(Active("GamespyLobby"));
    // Inactive, the form still hears invitations, and nothing else.
    DeactivateAllScreensAndFlush();
    Open("MainMenu");
    ClearPosted();
    AddRoom(u"Main", 1, 1, 10);
    // A finished list with an open room would post a JoinRoom if the lobby screen were active, so
    // the empty record shows that the inactive form lets it pass.
    ReportRooms();
    Report(LobbyOutputEvent_News(u"ignored"));
    EXPECT_EQ(Posted(), LobbyPosts{});
    Report(LobbyOutputEvent_TA_Invited(u"Kim", 2, true));
    UI::ScreenManager::i().Flush();
    EXPECT_TRUE(Active("GameSpyTeamSetup"));
    EXPECT_FALSE(Active("MainMenu"));
}

TEST_F(OnlineLobbyFormTest, ThePlayersStatisticsAreAskedForByName)
{
    OpenLobby();
    ClearPosted();
    UI::CustomListBox list(Screen("GamespyLobby"), "lstPlayers");
    // The handler is called directly with a name, without a row in the list. The test after next
    // reaches the same request, "35", through the row's own button.
    Form().OnPlayerActivated(list, u"Kim");
    UI::ScreenManager::i().Flush();
    EXPECT_TRUE(Active("PlayerStats"));
    EXPECT_EQ(Posted(), LobbyPosts{"35"});
}

// A player's row is the screen's row: its parts lie in the row, so that the
// pointer on the row's stats button reaches that button and opens the form.
TEST_F(OnlineLobbyFormTest, APlayersRowIsLaidOutAndItsStatsButtonOpensTheForm)
{
    OpenLobby();
    const std::u16string joined = u"Busy";
    Report(LobbyOutputEvent_RoomJoinResult(&joined, 0));
    // Two players are needed because the layout is judged by comparing row 0 with row 1. A row's
    // part is found by the path list/row/part, with rows counted from 0.
    Report(LobbyOutputEvent_RoomPlayerConnected(u"Kim", u"Kim"));
    Report(LobbyOutputEvent_RoomPlayerConnected(u"Lee", u"Lee"));
    UI::ScreenManager& screens = UI::ScreenManager::i();
    const UI::Widget* list = screens.FindWidget("GamespyLobby", "lstPlayers");
    ASSERT_NE(list, nullptr);
    for (const char* part : {"lblPlayerName", "btnPlayerStats"}) {
        SCOPED_TRACE(part);
        const UI::Widget* first = screens.FindWidget("GamespyLobby", ("lstPlayers/0/" + std::string(part)).c_str());
        const UI::Widget* second = screens.FindWidget("GamespyLobby", ("lstPlayers/1/" + std::string(part)).c_str());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(list->rect.Contains(first->rect.left, first->rect.top) &&
                    list->rect.Contains(first->rect.right, first->rect.bottom));
        // A row lower than half the list's height means that at least two fit. Together with the
        // next check it rules out rows stretched over the whole list or lying on top of each
        // other.
        EXPECT_LT(first->rect.bottom - first->rect.top, (list->rect.bottom - list->rect.top) / 2);
        EXPECT_LE(first->rect.bottom, second->rect.top) << "the second row below the first";
    }
    const UI::Widget* button = screens.FindWidget("GamespyLobby", "lstPlayers/0/btnPlayerStats");
    Plat::InputEvent pointer;
    pointer.kind = Plat::InputEventKind::PointerMove;
    pointer.x = (button->rect.left + button->rect.right) / 2;
    pointer.y = (button->rect.top + button->rect.bottom) / 2;
    // ClickButton goes by name and says nothing about where the button lies. Asking for the target
    // under the button's centre shows that neither the row nor the list catches the pointer before
    // it.
    EXPECT_EQ(screens.GetInputTarget(pointer), button);
    ClearPosted();
    ASSERT_TRUE(screens.ClickButton("GamespyLobby", "lstPlayers/0/btnPlayerStats"));
    screens.Flush();
    EXPECT_TRUE(Active("PlayerStats"));
    EXPECT_EQ(Posted(), LobbyPosts{"35"});
}

// Names and statuses other machines chose are drawn in the player list
// without control characters and bounded, in the room's view and in the
// friends' view.
TEST_F(OnlineLobbyFormTest, ARemoteNameIsCleanedBeforeTheListDrawsIt)
{
    OpenLobby();
    const std::u16string joined = u"Busy";
    Report(LobbyOutputEvent_RoomJoinResult(&joined, 0));
    const std::u16string hostile = u"Ev\x1b[2Jil\u0085" + std::u16string(40, u'x');
    // The escape character U+001B and the control character U+0085 are dropped, and the rest is
    // cut to 20 characters: "Ev[2Jil" is 7, plus 13 x. The order shows in the number, for cutting
    // to 20 first and cleaning afterwards would leave only 18.
    const std::u16string shown = u"Ev[2Jil" + std::u16string(13, u'x');
    Report(LobbyOutputEvent_RoomPlayerConnected(hostile.c_str(), hostile.c_str()));
    auto rowText = [](const char* part) {
        const UI::Widget* w =
            UI::ScreenManager::i().FindWidget("GamespyLobby", ("lstPlayers/0/" + std::string(part)).c_str());
        return w != nullptr ? w->text : std::u16string(u"(none)");
    };
    EXPECT_EQ(rowText("lblPlayerName"), shown);

    ASSERT_TRUE(UI::ScreenManager::i().ClickRadioButton("GamespyLobby", "btnFriends"));
    LobbyOutputEvent_Friend_List friends;
    // Names and statuses are parallel lists: the status at a position belongs to the name at the
    // same position.
    friends.names = {hostile};
    friends.statuses = {u"On\nline" + std::u16string(100, u'!')};
    Report(friends);
    EXPECT_EQ(rowText("lblPlayerName"), shown);
    // A status has its own, longer bound of 64 characters, 6 for "Online" and 58 exclamation
    // marks. The line break inside it is removed, not turned into a blank.
    EXPECT_EQ(rowText("lblFriendStatus"), u"Online" + std::u16string(58, u'!'));
}

TEST_F(OnlineLobbyFormTest, TheScreenFileHoldsEveryWidgetTheFormBinds)
{
    for (const char* widget :
         {"btnJoinGame",   "btnCreateGame",    "btnExit",        "btnQuickStart", "btnPlayGame",   "btnInfo",
          "btnReportBug",  "lstNews",          "artGameSpyLogo", "txtTitle",      "grpAutoSearch", "btnCancelSearch",
          "artAutoSearch", "lstRoomsDropdown", "txtChatEntry",   "lstChat",       "comboChatMode", "lstPlayers",
          "btnIgnore",     "btnWhisper",       "btnSend",        "btnSortName",   "btnSortRank",   "btnStats"}) {
        // EXPECT_NE lets the loop go on, so one run names every missing widget instead of stopping
        // at the first.
        EXPECT_NE(UI::ScreenManager::i().FindWidget("GamespyLobby", widget), nullptr) << widget;
    }
    // These two have to exist because the form binds them, but the player is not to see them.
    EXPECT_FALSE(UI::ScreenManager::i().FindWidget("GamespyLobby", "btnReportBug")->visible);
    EXPECT_FALSE(UI::ScreenManager::i().FindWidget("GamespyLobby", "artGameSpyLogo")->visible);
}

} // namespace
