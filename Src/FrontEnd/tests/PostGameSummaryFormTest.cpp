// The post-game summary on its bundled screen file and texts, from a
// constructed score record: the score table's cells and highlights, the
// tabs, the game time, the buttons each game type shows, the medals, and
// the ways out (its buttons and Escape) back to the menus.
#include "Src/FrontEnd/UIFrontEnd/Forms/PostGameSummaryForm.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"

#if defined(GRAVETIDE_DATA_DIR)

namespace {

// A finished game as the rules would report it: tabs of columns, and per
// player a name, a result and each column's number or text.
struct SummaryColumn {
    std::u16string title;
    int32_t kind = PostGameScores::kNumber;
    int32_t rule = PostGameScores::kNoBest;
};
struct SummaryPlayer {
    int32_t id = 0;
    std::u16string name;
    int32_t result = 0;
    int32_t rank = 0;                        // the table's order: lower first
    // A player needs no entry for each column: a missing number reads as 0 and a missing text as
    // empty.
    std::map<int32_t, int32_t> numbers;      // tab * 10 + column
    std::map<int32_t, std::u16string> texts; // the same
    std::map<int32_t, std::u16string> secondTexts;
};
// Answers the form's questions from plain containers that a test fills directly. GetPlayerAt turns
// an index into a player id, and the other player getters take that id, so ids need not follow the
// order of the list.
struct SummaryRecord final : PostGameScores {
    float seconds = 0.0f;
    std::u16string winCondition;
    std::vector<std::u16string> tabs;
    std::map<int32_t, SummaryColumn> columns; // tab * 10 + column
    std::vector<SummaryPlayer> players;

    // Gives null for an unknown id. The getters below use the result at once, so they must be
    // asked only about ids that are in players.
    const SummaryPlayer* Find(int32_t id) const
    {
        for (const SummaryPlayer& p : players)
            if (p.id == id) return &p;
        return nullptr;
    }
    // Packs tab and column into one map key: tab 1, column 0 is 10. Columns must stay below 10, or
    // column 10 of tab 0 would land on the same key.
    static int32_t Key(int32_t tab, int32_t column) { return tab * 10 + column; }
    static std::u16string At(const std::map<int32_t, std::u16string>& m, int32_t key)
    {
        auto it = m.find(key);
        return it != m.end() ? it->second : std::u16string();
    }

    float GetGameTime() override { return seconds; }
    void GetWinCondition(LocString& out) override { out.text = winCondition; }
    int32_t GetPlayerCount() override { return static_cast<int32_t>(players.size()); }
    int32_t GetPlayerAt(int32_t index) override { return players.at(static_cast<size_t>(index)).id; }
    int32_t GetPlayerResult(int32_t player) override { return Find(player)->result; }
    void GetPlayerName(LocString& out, int32_t player) override { out.text = Find(player)->name; }
    // A strict comparison, as a sort needs: a player never comes before itself, and of two equal
    // ranks neither comes first.
    bool GetPlayerOrder(int32_t a, int32_t b) override { return Find(a)->rank < Find(b)->rank; }
    int32_t GetTabCount() override { return static_cast<int32_t>(tabs.size()); }
    void GetTabTitle(LocString& out, int32_t tab) override { out.text = tabs.at(static_cast<size_t>(tab)); }
    // Whether a column exists is decided by the map alone. The title, kind and rule getters use
    // at(), which throws for a column that is not there, so this has to be asked first.
    bool HasColumn(int32_t tab, int32_t column) override { return columns.count(Key(tab, column)) != 0; }
    void GetColumnTitle(LocString& out, int32_t tab, int32_t column) override
    {
        out.text = columns.at(Key(tab, column)).title;
    }
    int32_t GetColumnKind(int32_t tab, int32_t column) override { return columns.at(Key(tab, column)).kind; }
    int32_t GetBestRule(int32_t tab, int32_t column) override { return columns.at(Key(tab, column)).rule; }
    int32_t GetNumber(int32_t tab, int32_t column, int32_t player) override
    {
        const auto& n = Find(player)->numbers;
        auto it = n.find(Key(tab, column));
        return it != n.end() ? it->second : 0;
    }
    void GetText(LocString& out, int32_t tab, int32_t column, int32_t player) override
    {
        out.text = At(Find(player)->texts, Key(tab, column));
    }
    void GetSecondText(LocString& out, int32_t tab, int32_t column, int32_t player) override
    {
        out.text = At(Find(player)->secondTexts, Key(tab, column));
    }
};

// Hands the form a record it does not own and counts each handing out and each release, so a test
// can check that leaving the screen gives the scores back. Null medals mean there is no medal
// record.
struct SummarySource final : PostGameSummarySource {
    SummaryRecord* record = nullptr;
    const PostGameMedals* medals = nullptr;
    int handedOut = 0;
    int released = 0;
    PostGameScores* GetScores() override
    {
        ++handedOut;
        return record;
    }
    void ReleaseScores() override { ++released; }
    const PostGameMedals* GetMedals() override { return medals; }
};

// A lobby that keeps the codes of the requests it is handed.
class SummaryLobby final : public Lobby {
public:
    int32_t GetType() const override { return 0; }
    void HandleInputEvent(const LobbyInputEvent& event) override { posted.push_back(event.GetCode()); }
    std::vector<int32_t> posted;
};

// Gives the form the front end, game description and end state that the test controls. The two
// objects live in the application itself, so a test can change them between openings, or while the
// screen is open.
class SummaryApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    GameInfo* GetAppGameInfo() override { return &gameInfo; }
    GameEndState* GetAppGameEndState() override { return &endState; }
    FrontEnd* frontEnd = nullptr;
    GameInfo gameInfo;
    GameEndState endState;
};

// Runs the real form on the shipped screen files, with the record, the source and the application
// under the test's control. A test fills record or app first and then calls Open, because the form
// reads them as its screen opens.
class PostGameSummary : public ::testing::Test {
protected:
    // The data folder and the texts are set up once for all tests of the suite, since no test
    // changes them. The alias is removed by the same name it was added under, and s_loc keeps the
    // handle needed to unload the texts.
    static void SetUpTestSuite()
    {
        FilePath::AddAlias("data", "summarybundled", 100, FilePathHD::Create(GRAVETIDE_DATA_DIR "/Engine/Data", 1));
        s_loc = Localizer::ResLoadFolder(GRAVETIDE_DATA_DIR "/Engine/Locale/english");
    }
    static void TearDownTestSuite()
    {
        Localizer::ResUnload(s_loc);
        FilePath::RemoveAlias("data", "summarybundled");
    }

    void SetUp() override
    {
        // The application must know its front end before the screens load and the form is made.
        app.frontEnd = &frontEnd;
        app.gameInfo.SetGameType(GameType::Skirmish);
        ASSERT_NE(LoadOrCreateScreen(PostGameSummaryForm::kScreenName), nullptr);
        // The main menu is loaded as well because the ways out of the summary lead there.
        ASSERT_NE(LoadOrCreateScreen("MainMenu"), nullptr);
        auto owned = std::make_unique<SummarySource>();
        // The form takes ownership of the source. The raw pointer kept here lets tests read its
        // counters and is good only until TearDown destroys the form.
        source = owned.get();
        source->record = &record;
        form = std::make_unique<PostGameSummaryForm>(std::move(owned));
    }
    void TearDown() override
    {
        // The form goes first, while the front end and the screens it works on still exist.
        form.reset();
        app.frontEnd = nullptr;
        UI::ScreenManager::i().UnloadAllScreens();
    }

    // The result is dereferenced unchecked, so this and the helpers built on it need the screen
    // that SetUp loads.
    static UI::Screen& Screen() { return *UI::ScreenManager::i().FindScreen(PostGameSummaryForm::kScreenName); }
    static UI::Widget& W(const std::string& name) { return *Screen().FindWidget(name.c_str()); }
    static bool Shown(const std::string& name) { return Screen().FindWidget(name.c_str())->IsShown(); }
    static std::u16string Text(const std::string& name) { return W(name).text; }
    // The cell's text goes through the localizer, so tests compare what the player reads and not a
    // raw text reference.
    static std::string Cell(int32_t row, const char* part)
    {
        return Localizer::LocString2String(LocString(Text(UI::CustomListBox::SubItemName("lstBox_stats", row, part))));
    }
    static bool CellShown(int32_t row, const char* part)
    {
        return Shown(UI::CustomListBox::SubItemName("lstBox_stats", row, part));
    }
    // Closing everything first makes a second call a true reopening, so a test can change the
    // record and have the form fill itself again.
    static void Open()
    {
        UI::ScreenManager::i().DeactivateAllScreens();
        ActivateScreenByName(PostGameSummaryForm::kScreenName, 0);
    }
    static bool SummaryActive() { return UI::ScreenManager::i().IsScreenActive(PostGameSummaryForm::kScreenName); }
    static bool MainMenuActive() { return UI::ScreenManager::i().IsScreenActive("MainMenu"); }
    // The key goes straight to the summary screen, even when another screen lies on top. The
    // result tells whether the summary took it.
    static bool Escape()
    {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.key = Plat::InputKey::Escape;
        return Screen().NotifyInput(event);
    }

    // Four players over one tab: kills (highest best, a tie at the top),
    // losses (lowest best), a plain number, a text and a second text;
    // columns 5 and 6 unused. Given out of the table's order.
    void FillFourPlayers()
    {
        record.tabs = {u"Combat", u"Economy"};
        record.columns = {{0, {u"Kills", PostGameScores::kNumber, PostGameScores::kHighestBest}},
                          {1, {u"Losses", PostGameScores::kNumber, PostGameScores::kLowestBest}},
                          {2, {u"Built", PostGameScores::kNumber, PostGameScores::kNoBest}},
                          {3, {u"Race", PostGameScores::kText, PostGameScores::kNoBest}},
                          {4, {u"Team", PostGameScores::kSecondText, PostGameScores::kNoBest}},
                          {10, {u"Gold", PostGameScores::kNumber, PostGameScores::kHighestBest}}};
        // Each row gives id, name, result, rank, numbers, texts and second texts. The ranks 3, 1,
        // 2, 4 put the table in the order Ada, Bo, Cid, Dee. Ada and Dee carry result 5 and are
        // the ones expected to show the win mark.
        record.players = {
            {7, u"Cid", 0, 3, {{0, 12}, {1, 3}, {2, 40}, {10, 5}}, {{3, u"Veylin"}}, {{4, u"Blue"}}},
            {4, u"Ada", 5, 1, {{0, 12}, {1, 9}, {2, 40}, {10, 900}}, {{3, u"Zubr"}}, {{4, u"Red"}}},
            {9, u"Bo", 0, 2, {{0, -4}, {1, 2}, {2, 41}, {10, 7}}, {{3, u"Zubr"}}, {{4, u"Red"}}},
            {2, u"Dee", 5, 4, {{0, 0}, {1, 2}, {2, 0}, {10, 7}}, {{3, u"Tolm"}}, {{4, u"Blue"}}},
        };
    }

    inline static Localizer::ResourceList s_loc;
    SummaryApp app;
    UIFrontEnd frontEnd;
    SummaryRecord record;
    SummarySource* source = nullptr;
    std::unique_ptr<PostGameSummaryForm> form;
};

TEST_F(PostGameSummary, TheScoreTableShowsEachCellAndHighlightsEveryBestValue)
{
    FillFourPlayers();
    Open();
    // One header row and four players.
    ASSERT_EQ(UI::CustomListBox(&Screen(), "lstBox_stats").GetItemCount(), 5);
    // Header row: the titles in the plain cells, nothing highlighted, no mark.
    struct HeaderCase {
        const char* cell;
        const char* text;
    };
    const HeaderCase header[] = {{"txt_column_1", "Kills"}, {"txt_column_2", "Losses"}, {"txt_column_3", "Built"},
                                 {"txt_column_4", "Race"},  {"txt_column_5", "Team"},   {"txt_column_6", ""},
                                 {"txt_column_7", ""}};
    for (const HeaderCase& c : header) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(Cell(0, c.cell), c.text);
    }
    EXPECT_EQ(Cell(0, "txt_playerName"), "");
    EXPECT_FALSE(CellShown(0, "lblWin"));
    for (int c = 1; c <= 7; ++c) EXPECT_FALSE(CellShown(0, ("htxt_column_" + std::to_string(c)).c_str())) << c;

    // Rows in the rules' order; a best number shows in the highlighted cell
    // in place of the plain one.
    struct RowCase {
        const char* name;
        bool winner;
        std::vector<std::string> cells; // the shown text of columns 1..7
        std::vector<bool> best;         // columns 1..7 highlighted
    };
    // Ada and Cid tie at 12 kills, so both are highlighted; Bo and Dee likewise share the fewest
    // losses, 2. Bo's 41 is the highest in Built but stays plain, because that column has no best
    // rule.
    const RowCase rows[] = {
        {"Ada", true, {"12", "9", "40", "Zubr", "Red", "", ""}, {true, false, false, false, false, false, false}},
        {"Bo", false, {"-4", "2", "41", "Zubr", "Red", "", ""}, {false, true, false, false, false, false, false}},
        {"Cid", false, {"12", "3", "40", "Veylin", "Blue", "", ""}, {true, false, false, false, false, false, false}},
        {"Dee", true, {"0", "2", "0", "Tolm", "Blue", "", ""}, {false, true, false, false, false, false, false}},
    };
    for (int32_t r = 0; r < 4; ++r) {
        const RowCase& c = rows[r];
        SCOPED_TRACE(c.name);
        // Row 0 is the header, so the first player is in row 1.
        const int32_t row = r + 1;
        EXPECT_EQ(Cell(row, "txt_playerName"), c.name);
        EXPECT_EQ(CellShown(row, "lblWin"), c.winner);
        for (int col = 0; col < 7; ++col) {
            SCOPED_TRACE(col + 1);
            const std::string plain = "txt_column_" + std::to_string(col + 1);
            const std::string high = "htxt_column_" + std::to_string(col + 1);
            // Exactly one of the two cells is visible, and the text is read from that one.
            EXPECT_EQ(CellShown(row, high.c_str()), c.best[col]);
            EXPECT_EQ(CellShown(row, plain.c_str()), !c.best[col]);
            EXPECT_EQ(Cell(row, c.best[col] ? high.c_str() : plain.c_str()), c.cells[col]);
        }
    }
}

TEST_F(PostGameSummary, TabsShowUpToTheRecordsCountAndAClickFillsThatTab)
{
    FillFourPlayers();
    Open();
    struct TabCase {
        const char* button;
        bool shown;
        const char* title;
    };
    // The record has two tabs, so the other two buttons must be hidden.
    const TabCase tabs[] = {{"btn_tab_1", true, "Combat"},
                            {"btn_tab_2", true, "Economy"},
                            {"btn_tab_3", false, ""},
                            {"btn_tab_4", false, ""}};
    for (const TabCase& c : tabs) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(Shown(c.button), c.shown);
        if (c.shown) {
            EXPECT_EQ(Localizer::LocString2String(LocString(Text(c.button))), c.title);
        }
    }
    EXPECT_TRUE(UI::RadioButton(&Screen(), "btn_tab_1").GetChecked());

    ASSERT_TRUE(Screen().ClickRadioButton("btn_tab_2"));
    // Tabs count from 0 while the button names count from 1.
    EXPECT_EQ(form->GetSelectedTab(), 1);
    EXPECT_EQ(Cell(0, "txt_column_1"), "Gold");
    // The second tab has one column, so the titles and numbers left over from the first tab must
    // be cleared.
    EXPECT_EQ(Cell(0, "txt_column_2"), "");
    EXPECT_EQ(Cell(1, "htxt_column_1"), "900"); // Ada, the most gold
    EXPECT_TRUE(CellShown(1, "htxt_column_1"));
    // Row 2 is Bo, whose 7 gold is far from the best and so stays in the plain cell.
    EXPECT_EQ(Cell(2, "txt_column_1"), "7");
    EXPECT_FALSE(CellShown(2, "htxt_column_1"));
    EXPECT_EQ(Cell(2, "txt_column_2"), "");

    // A tab button whose data does not name its own tab is ignored.
    UI::RadioButton(&Screen(), "btn_tab_1").SetCustomData(5);
    // The button still takes the click, but 5 is not its tab, so the second tab stays selected.
    ASSERT_TRUE(Screen().ClickRadioButton("btn_tab_1"));
    EXPECT_EQ(form->GetSelectedTab(), 1);
}

TEST_F(PostGameSummary, TheGameTimeIsWholeMinutesAndTheSecondsLeft)
{
    struct Case {
        float seconds;
        const char* shown;
    };
    // Minutes run on past the hour: 3725 seconds are 62 minutes and 5 seconds, not 1:02:05.
    // Fractions are dropped, so 61.9 counts as 61, and a negative time shows as zero.
    const Case cases[] = {{59.0f, "Game time 00:59"}, {600.0f, "Game time 10:00"}, {3725.0f, "Game time 62:05"},
                          {0.0f, "Game time 00:00"},  {61.9f, "Game time 01:01"},  {-5.0f, "Game time 00:00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        record.seconds = c.seconds;
        Open();
        EXPECT_TRUE(Shown("txt_gameTime"));
        EXPECT_EQ(Localizer::LocString2String(LocString(Text("txt_gameTime"))), c.shown);
    }
}

TEST_F(PostGameSummary, EachGameTypeShowsItsButtonsAndWinCondition)
{
    struct Case {
        const char* name;
        GameType type;
        bool recording;
        const char16_t* winCondition;
        bool restartShown;
        const char* winShown;
        bool onlineLobby = false; // the player came from the online lobby
        const char* back = "Main Menu";
        const char* backTip = "Back to the main menu";
    };
    const Case cases[] = {
        {"skirmish", GameType::Skirmish, true, u"Annihilation", true, "Annihilation"},
        {"skirmish, no condition", GameType::Skirmish, false, u"", true, "No win condition"},
        {"network game", GameType::Multi, true, u"Annihilation", false, "Annihilation"},
        {"mission", GameType::SinglePlayer, false, u"Annihilation", false, "(as it was)"},
        {"network game from the online lobby", GameType::Multi, true, u"Annihilation", false, "Annihilation", true,
         "Online Lobby", "Back to the online lobby"},
    };
    // The online lobby state is static and would outlast this test, so the value found here is put
    // back after each opening.
    const int32_t lobbyState = GSPeerSim::GetOnlineLobbyState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.gameInfo.SetGameType(c.type);
        app.endState.SetRecordingAvailable(c.recording);
        record.winCondition = c.winCondition;
        // A marker text tells a label the form left alone from one it filled. The mission case
        // expects the marker to survive, while a skirmish with an empty condition must replace it
        // with a text of its own.
        UI::TextLabel(&Screen(), "lblWinCondition").SetText(std::u16string(u"(as it was)"));
        // Has to be set before Open, as the back button's text and tooltip are chosen during the
        // opening. They keep their wording after the state is put back.
        GSPeerSim::SetOnlineLobbyState(c.onlineLobby ? GSPeerSim::kInOnlineLobby : lobbyState);
        Open();
        GSPeerSim::SetOnlineLobbyState(lobbyState);
        EXPECT_EQ(Shown("btnRestart"), c.restartShown);
        EXPECT_TRUE(Shown("btn_saveReplay"));
        // Without a recording the replay button stays visible but cannot be used.
        EXPECT_EQ(W("btn_saveReplay").IsUsable(), c.recording);
        EXPECT_TRUE(Shown("btn_mainMenu"));
        EXPECT_EQ(Localizer::LocString2String(LocString(Text("btn_mainMenu"))), c.back);
        EXPECT_EQ(Localizer::LocString2String(LocString(UI::Button(&Screen(), "btn_mainMenu").GetToolTip())),
                  c.backTip);
        EXPECT_TRUE(Shown("lblWinCondition"));
        EXPECT_EQ(Localizer::LocString2String(LocString(Text("lblWinCondition"))), c.winShown);
        // Nothing has reported an upload here, so the statistics line stays hidden for every game
        // type.
        EXPECT_FALSE(Shown("txtGamespyStats"));
    }
}

TEST_F(PostGameSummary, EarnedMedalsGetARowEachAndNoRecordHidesTheList)
{
    // The source starts with null medals, so this first opening covers the hidden list.
    Open();
    EXPECT_FALSE(Shown("lstBox_medals"));

    // Bits 0 and 31 of the first mask, bit 4 of the second: the first, the
    // 32nd and the last medal.
    PostGameMedals medals;
    medals.masks = {0x80000001u, 0x10u};
    source->medals = &medals;
    Open();
    EXPECT_TRUE(Shown("lstBox_medals"));
    const UI::CustomListBox list(&Screen(), "lstBox_medals");
    ASSERT_EQ(list.GetItemCount(), 3);
    // The texture number is 4900002 plus the medal's index counted from 0 across both masks. Bit
    // 31 of the first mask gives 4900033; bit 4 of the second is index 32 + 4 = 36 and gives
    // 4900038.
    const char* textures[] = {"art/ui/textures/medal_4900002", "art/ui/textures/medal_4900033",
                              "art/ui/textures/medal_4900038"};
    for (int32_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(textures[r]);
        const UI::ArtLabel icon(&Screen(), UI::CustomListBox::SubItemName("lstBox_medals", r, "lblMedalIcon").c_str());
        EXPECT_EQ(icon.GetTexture(), textures[r]);
        EXPECT_TRUE(Shown(UI::CustomListBox::SubItemName("lstBox_medals", r, "lblMedalIcon")));
    }
}

TEST_F(PostGameSummary, TheButtonsAndEscapeLeadBackToTheMenus)
{
    enum Way { MainMenuButton, EscapeKey, Restart, RestartWithoutGame };
    struct Case {
        const char* name;
        Way way;
        bool mainMenu;  // the main menu is open afterwards
        int gameStarts; // requests to start the game again
    };
    const Case cases[] = {
        {"main menu button", MainMenuButton, true, 0},
        {"Escape", EscapeKey, true, 0},
        {"restart", Restart, false, 1},
        // The game description went meanwhile: the player is not left on
        // no screen.
        {"restart with no game to restart", RestartWithoutGame, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, because the case without a game leaves the type at None.
        app.gameInfo.SetGameType(GameType::Skirmish);
        Open();
        // Both counters run on through the whole test, so each case compares against its value
        // before leaving the screen.
        const int released = source->released;
        const int starts = app.gameStartRequests;
        ASSERT_TRUE(SummaryActive());
        if (c.way == MainMenuButton) {
            ASSERT_TRUE(Screen().ClickButton("btn_mainMenu"));
        }
        if (c.way == EscapeKey) {
            EXPECT_TRUE(Escape());
        }
        // The game type is cleared only after the screen has opened as a skirmish, so the restart
        // button is there to be clicked and finds no game.
        if (c.way == RestartWithoutGame) app.gameInfo.SetGameType(GameType::None);
        if (c.way == Restart || c.way == RestartWithoutGame) {
            ASSERT_TRUE(Screen().ClickButton("btnRestart"));
        }
        EXPECT_FALSE(SummaryActive());
        EXPECT_EQ(MainMenuActive(), c.mainMenu);
        EXPECT_EQ(app.gameStartRequests - starts, c.gameStarts);
        // Each way out must release the scores exactly once, a restart included.
        EXPECT_EQ(source->released, released + 1) << "leaving releases the scores";
    }
    // Each opening took the record afresh.
    EXPECT_EQ(source->handedOut, 4);
}

TEST_F(PostGameSummary, EscapeOverTheMessageBoxIsTheBoxsAnswer)
{
    ASSERT_NE(LoadOrCreateScreen("MessageBox"), nullptr);
    Open();
    ActivateScreenByName("MessageBox", 0);
    // With the message box on top the summary must refuse the key. Taking it would close the
    // summary underneath a box still waiting for its answer.
    EXPECT_FALSE(Escape());
    EXPECT_TRUE(SummaryActive());
}

TEST_F(PostGameSummary, WhileOpenItListensToTheLobbyAndShowsTheUploadedStatistics)
{
    SummaryLobby lobby;
    // The lobby must be in place before Open, which is when the form posts its request and starts
    // to listen.
    app.lobby = &lobby;
    Open();
    EXPECT_EQ(lobby.posted, std::vector<int32_t>{LIE_Back2FE});
    EXPECT_EQ(lobby.GetListenerCount(), 1u);
    EXPECT_FALSE(Shown("txtGamespyStats"));
    // The neighbouring event code checks that the form looks at the code and does not react to
    // just any event.
    lobby.PostOutputEvent(LobbyOutputEvent(LOE_GameDataUploaded - 1));
    EXPECT_FALSE(Shown("txtGamespyStats")) << "other events are ignored";
    lobby.PostOutputEvent(LobbyOutputEvent(LOE_GameDataUploaded));
    EXPECT_TRUE(Shown("txtGamespyStats"));
    EXPECT_FALSE(Text("txtGamespyStats").empty()) << "shown, it says so";

    ASSERT_TRUE(Screen().ClickButton("btn_mainMenu"));
    EXPECT_EQ(lobby.GetListenerCount(), 0u) << "it hears the lobby only while open";
    // The lobby is a local and is gone before TearDown destroys the form, so the application must
    // not keep pointing at it.
    app.lobby = nullptr;
}

} // namespace

#endif
