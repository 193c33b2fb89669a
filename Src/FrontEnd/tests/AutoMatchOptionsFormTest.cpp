// The automatch options form against a lobby that writes down its requests:
// the game sizes and races shown from the lobby's options, the two modes
// and their groups, the team name check, starting, cancelling (the ban
// list left alone) and creating a team.
#include "Src/FrontEnd/tests/MultiplayerFormsTestSupport.h"

#include <array>
#include <functional>
#include <utility>

#include "Engine/GameSpy/GSPeer.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/AutoMatchOptionsForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/OnlineLobbyForm.h"

namespace {

using OptionPosts = std::vector<std::string>;

// A static check called without the fixture, so it needs no screen or lobby.
TEST(AutoMatchTeamName, OnlyANameWithAnAsciiLetterCreatesATeam)
{
    // Accented letters do not count, and digits or spaces do no harm beside a letter: "2 Fast"
    // passes on its F, while "1234" has nothing to pass on.
    const std::pair<std::u16string, bool> cases[] = {
        {u"", false},      {u"   ", false}, {u"1234", false}, {u"\u00e9\u00e8", false},
        {u"2 Fast", true}, {u"z", true},    {u"Q", true},
    };
    for (const auto& [name, usable] : cases) {
        EXPECT_EQ(GameSpyAutoMatchOptionsForm::IsTeamNameUsable(name), usable) << mptest::Narrow(name.c_str());
    }
}

// Drives the real form through its widgets and compares the whole list of lobby requests in order,
// so an extra request fails a test just as a missing one does.
class AutoMatchOptionsFormTest : public mptest::MultiplayerFormsTest {
protected:
    std::vector<const char*> ExtraScreens() const override { return {"GamespyLobby", "GameSpyAutoMatchOptions"}; }
    void SetUp() override
    {
        MultiplayerFormsTest::SetUp();
        // The order matters: Iron is the first scheme, the one the form falls back to when the
        // stored name matches none. The tests reach "march" as race row 1.
        services.presets["march"] = {u"Iron", u"Ash"};
        app.CreateLobby(Lobby::kGameSpy);
        DeactivateAllScreensAndFlush();
    }
    GameSpyAutoMatchOptionsForm& Form() { return *fe.GetFormAs<GameSpyAutoMatchOptionsForm>(); }
    // The lobby and, over it, the options with the lobby's answer.
    void OpenOptions(int32_t players = 2, int32_t race = 0, const std::u16string& force = u"Iron")
    {
        DeactivateAllScreensAndFlush();
        Open("GamespyLobby");
        Open("GameSpyAutoMatchOptions");
        UI::ScreenManager::i().Flush();
        stored.players = players;
        stored.race = race;
        stored.forceName = force;
        Report(LobbyOutputEvent_AutoMatchGetOptions(&stored));
        // Drops whatever opening the screens posted, so a test sees only the requests its own
        // steps cause.
        ClearPosted();
    }
    static UI::Screen* Options() { return Screen("GameSpyAutoMatchOptions"); }
    // A missing widget reads as hidden, so an expected false does not prove that the widget
    // exists; the last test looks the names up for that.
    static bool Visible(const char* widget) { return Find(widget) != nullptr && Find(widget)->visible; }
    static bool Enabled(const char* widget) { return Find(widget) != nullptr && Find(widget)->enabled; }
    static UI::Widget* Find(const char* widget)
    {
        return UI::ScreenManager::i().FindWidget("GameSpyAutoMatchOptions", widget);
    }
    // The assertion leaves only this helper when it fails, and the calling test runs on.
    static void Pick(const char* combo, int32_t index)
    {
        ASSERT_TRUE(UI::ScreenManager::i().SelectItem("GameSpyAutoMatchOptions", combo, index)) << combo;
    }

    GSAutoMatchOptions stored;
};

TEST_F(AutoMatchOptionsFormTest, TheListsShowTheStoredOptions)
{
    // The lobby's answer comes after the lists are filled at activation, so
    // the size follows a second opening (as the lobby answers at once there).
    OpenOptions(4);
    DeactivateScreenByName("GameSpyAutoMatchOptions");
    Open("GameSpyAutoMatchOptions");
    UI::ScreenManager::i().Flush();
    UI::TextComboBox players(Options(), "cmbPlayers");
    ASSERT_EQ(players.GetItemCount(), 4);
    EXPECT_EQ(players.GetItemText(3), Loc(23043));
    // Row i stands for 2 * (i + 1) players: the stored 4 selects row 1, and picking row 3 below
    // gives 8.
    EXPECT_EQ(players.GetSelectedIndex(), 1);
    Pick("cmbPlayers", 3);
    EXPECT_EQ(Form().GetOptions().players, 8);
    UI::TextComboBox races(Options(), "cmdRace");
    ASSERT_EQ(races.GetItemCount(), 4) << "three races and random";
    EXPECT_EQ(races.GetItemName(1), "race_1");
    EXPECT_EQ(races.GetItemName(3), "random_item");
    EXPECT_EQ(races.GetItemText(3), Loc(23108));
    UI::TextComboBox teamSizes(Options(), "cmbTeamPlayers");
    ASSERT_EQ(teamSizes.GetItemCount(), 3);
    // Here row i stands for i + 2 players, so row 2 reads 4.
    EXPECT_EQ(teamSizes.GetItemText(2), u"4");
}

TEST_F(AutoMatchOptionsFormTest, TheAutomatchGroupIsUsableExactlyWhileShown)
{
    OpenOptions();
    struct Step {
        const char* button;
        bool team;
    };
    // The steps build on each other: the first has no button and checks the state after opening,
    // the second goes to team mode, and the third can click btnAutomatch only because team mode
    // enabled it. The button of the current mode is the disabled one.
    for (const Step& step : {Step{nullptr, false}, Step{"btnTeam", true}, Step{"btnAutomatch", false}}) {
        SCOPED_TRACE(step.button != nullptr ? step.button : "opened");
        if (step.button != nullptr) {
            Click("GameSpyAutoMatchOptions", step.button);
        }
        EXPECT_EQ(Form().IsTeamMode(), step.team);
        EXPECT_EQ(Visible("grpAutomatch"), !step.team);
        EXPECT_EQ(Enabled("grpAutomatch"), !step.team);
        EXPECT_EQ(Visible("grpTeam"), step.team);
        EXPECT_EQ(Enabled("btnAutomatch"), step.team);
        EXPECT_EQ(Enabled("btnTeam"), !step.team);
    }
}

TEST_F(AutoMatchOptionsFormTest, ARaceChoiceTakesTheStoredOrFirstSchemeAndRandomHidesTheColours)
{
    OpenOptions(2, 0, u"");
    profile.PushTable("automatch_info");
    // Ash is the second scheme, so getting it shows that the stored name was looked up and the
    // first scheme was not simply taken.
    LCSetWString(profile, "force", u"Ash");
    profile.PopTable();
    Pick("cmdRace", 1);
    EXPECT_EQ(Form().GetOptions().race, 1);
    EXPECT_EQ(Form().GetOptions().forceName, u"Ash");
    profile.PushTable("player_preferences");
    std::string race;
    LCGetString(profile, "race", race);
    profile.PopTable();
    // The preference keeps the race by its name, while the options keep its row, 1.
    EXPECT_EQ(race, "march");
    EXPECT_TRUE(Enabled("btnUnitCustomization"));

    profile.PushTable("automatch_info");
    LCSetWString(profile, "force", u"Nobody's");
    profile.PopTable();
    // Race 1 is still selected, so the way through race 0 makes the next pick a real change that
    // looks the scheme up again.
    Pick("cmdRace", 0);
    Pick("cmdRace", 1);
    EXPECT_EQ(Form().GetOptions().forceName, u"Iron") << "no scheme of the stored name: the first";

    // Row 3 follows the three races and is the random entry; it has no scheme to paint or show.
    Pick("cmdRace", 3);
    EXPECT_EQ(Form().GetOptions().race, 3);
    EXPECT_FALSE(Enabled("btnUnitCustomization"));
    EXPECT_FALSE(Visible("artTeamColor"));
}

// The swatch shows the force's five colours, each in the band of its own
// index (weapons and eyes take theirs in the other order).
TEST_F(AutoMatchOptionsFormTest, TheSwatchShowsEachColourAtItsIndex)
{
    // Written before the race is picked, since that pick loads the scheme whose colours the swatch
    // shows.
    const std::array<uint32_t, 5> colours = WriteColourScheme("march", "Iron");
    OpenOptions(2, 0, u"");
    Pick("cmdRace", 1);
    ASSERT_EQ(Form().GetOptions().forceName, u"Iron");
    ASSERT_TRUE(Visible("artTeamColor"));
    UI::ArtLabel swatch(Options(), "artTeamColor");
    // Counting up from 0x46CC3 would be wrong for the last two: 0x46CC6 is 3 further on but shows
    // colour 4, and 0x46CC7 shows colour 3.
    const std::pair<int32_t, size_t> bands[] = {{0x46CC3, 0}, {0x46CC4, 1}, {0x46CC5, 2}, {0x46CC6, 4}, {0x46CC7, 3}};
    for (const auto& [index, colour] : bands) {
        EXPECT_EQ(swatch.GetRectangleFill(index), colours[colour]) << std::hex << index;
    }
}

TEST_F(AutoMatchOptionsFormTest, StartSearchesAndCancelClosesLeavingTheBanListAlone)
{
    OpenOptions();
    Click("GameSpyAutoMatchOptions", "btnStart");
    EXPECT_EQ(Posted(), (OptionPosts{"41", "38"})) << "the options, then the lobby's search";
    EXPECT_FALSE(Active("GameSpyAutoMatchOptions"));
    EXPECT_TRUE(fe.GetFormAs<GameSpyLobbyForm>()->IsSearching());
    // Ends the search just started, so that the cases below do not open the options over a
    // searching lobby.
    fe.GetFormAs<GameSpyLobbyForm>()->StopAutoMatch();

    struct Case {
        const char* why;
        std::function<void()> close;
        bool closed;
    };
    const Case cases[] = {
        {"cancel", [] { Click("GameSpyAutoMatchOptions", "btnCancel"); }, true},
        {"escape", [] { Escape(); }, true},
        {"escape over the message box",
         [] {
             // With the box on top, Escape must not reach the options: they stay open and post
             // nothing.
             ShowMessageBoxLoc(1908, 22023, 4);
             UI::ScreenManager::i().Flush();
             Escape();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Closes and reopens both screens and clears the requests, so no case depends on the one
        // before.
        OpenOptions();
        c.close();
        EXPECT_EQ(Active("GameSpyAutoMatchOptions"), !c.closed);
        if (c.closed) {
            // Leaving by either way still hands over the options, but without the "38" that
            // starting adds.
            EXPECT_EQ(Posted(), OptionPosts{"41"}) << "the options kept, no ban list cleared";
            EXPECT_TRUE(Active("GamespyLobby"));
        } else {
            EXPECT_EQ(Posted(), OptionPosts{});
        }
        HideMessageBox();
    }
}

TEST_F(AutoMatchOptionsFormTest, CreatingATeamNeedsALetterAndOpensTheTeamSetUp)
{
    OpenOptions();
    Click("GameSpyAutoMatchOptions", "btnTeam");
    EXPECT_EQ(UI::EditText(Options(), "txtTeamName").GetText(), u"TeamName");
    EXPECT_TRUE(Enabled("btnCreateTeam"));
    // Eight presses empty the eight letters of "TeamName"; the three further down remove "4 2".
    for (int i = 0; i < 8; ++i) Press(Plat::InputKey::Backspace, "GameSpyAutoMatchOptions", "txtTeamName");
    for (char c : std::string("4 2")) Press(c, "GameSpyAutoMatchOptions", "txtTeamName");
    EXPECT_FALSE(Enabled("btnCreateTeam"));
    // The disabled button refuses the click. Requests are not cleared afterwards, so a team
    // created here would also show up in the final comparison.
    EXPECT_FALSE(Screen("GameSpyAutoMatchOptions")->ClickButton("btnCreateTeam"));
    for (int i = 0; i < 3; ++i) Press(Plat::InputKey::Backspace, "GameSpyAutoMatchOptions", "txtTeamName");
    for (char c : std::string("wolves")) Press(c, "GameSpyAutoMatchOptions", "txtTeamName");
    EXPECT_TRUE(Enabled("btnCreateTeam"));
    // Row 1 is a team of 3, the number at the end of the CreateTeam request.
    Pick("cmbTeamPlayers", 1);
    Click("GameSpyAutoMatchOptions", "btnCreateTeam");
    EXPECT_EQ(Posted(), (OptionPosts{"CreateTeam wolves 3", "54"})) << "created, then the team set-up asks for it";
    EXPECT_TRUE(Active("GameSpyTeamSetup"));
    EXPECT_FALSE(Active("GamespyLobby"));
}

TEST_F(AutoMatchOptionsFormTest, TheScreenFileHoldsEveryWidgetTheFormBinds)
{
    // The screen is never opened here; the widgets are looked up on the loaded screen. The names
    // must match the screen file exactly, including "cmdRace" beside the "cmb" names.
    for (const char* widget :
         {"btnAutomatch", "btnTeam", "btnCancel", "grpAutomatch", "btnStart", "btnSetDefault", "btnUnitCustomization",
          "chkRanked", "cmbPlayers", "cmdRace", "artTeamColor", "artGameSpyLogo", "grpTeam", "btnCreateTeam",
          "btnLoadTeam", "txtTeamName", "cmbTeamPlayers"}) {
        EXPECT_NE(UI::ScreenManager::i().FindWidget("GameSpyAutoMatchOptions", widget), nullptr) << widget;
    }
    // The loop has shown that both widgets exist, so false here means hidden and not missing.
    EXPECT_FALSE(Visible("btnLoadTeam"));
    EXPECT_FALSE(Visible("artGameSpyLogo"));
}

} // namespace
