// The team mode group on the skirmish set-up screen file: the combo and the
// team count buttons drawn from the game description, and the host's
// choices reported as (mode, teams).
#include "Src/FrontEnd/UIFrontEnd/Groups/TeamModeGroup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/GameSetup/GameInfo.h"

namespace {

// The screen manager looks widgets up by this name, so it has to be the one the group is
// constructed with.
constexpr const char* kModeScreen = "SkirmishGameSetup";
// Ordered by team count: index i is the button for i + 2 teams, so index 1 is three teams.
// Buttons() prints its cells in this order and the cases below pick their button by this index.
constexpr const char* kTeamButtons[3] = {"btnNumTeams_2", "btnNumTeams_3", "btnNumTeams_4"};

class TeamModeGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The alias and the texts come before the group, because constructing the group already
        // brings up its screen: the tests look widgets up with no further call. If this assertion
        // fails, the test body is skipped but TearDown still runs, with group null.
        ASSERT_TRUE(FilePath::AddAlias("data", "teammodeengine", 100,
                                       FilePathHD::Create(GRAVETIDE_DATA_DIR "/Engine/Data", 1)));
        m_loc = Localizer::ResLoadFolder(GRAVETIDE_DATA_DIR "/Engine/Locale/english");
        group = std::make_unique<TeamModeGroup>(kModeScreen, "lblTeamMode", "comboBoxTeamMode", kTeamButtons[0],
                                                kTeamButtons[1], kTeamButtons[2]);
        // The callback keeps a pointer to this fixture. TearDown resets the group while reports
        // still exists.
        group->BindTeamModeChanged([this](int32_t mode, int32_t teams) { reports.emplace_back(mode, teams); });
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: first the group, then its screens, then the texts and the alias.
        // The last three are reached through static calls and would otherwise carry over into the
        // next test.
        group.reset();
        UI::ScreenManager::i().UnloadAllScreens();
        Localizer::ResUnload(m_loc);
        FilePath::RemoveAlias("data", "teammodeengine");
    }
    static UI::Widget* Find(const char* name) { return UI::ScreenManager::i().FindWidget(kModeScreen, name); }
    static UI::Screen* ModeScreen() { return UI::ScreenManager::i().FindScreen(kModeScreen); }
    // Puts the seat count and the team choice into the game description, then has the group redraw
    // from it. The description is kept between calls, so each call sets all of these values again.
    void Show(TeamType type, int32_t teams, uint32_t maxPlayers, bool locked)
    {
        ScenarioInfo scenario;
        scenario.SetMaxPlayers(maxPlayers);
        game.CopyScenarioInfo(scenario);
        game.SetTeamType(type, teams);
        group->Refresh(game, nullptr, locked);
    }
    static int32_t SelectedMode()
    {
        // Gives the data of the selected item, not its index. The check for a negative selection
        // also keeps it from being used as an index.
        const UI::Widget* combo = Find("comboBoxTeamMode");
        return combo->selected < 0 ? -1 : combo->items[static_cast<size_t>(combo->selected)].data;
    }
    // Per team count button: 'c' checked, 'e' enabled, '-' neither.
    static std::string Buttons()
    {
        // Two characters and a space per button make nine characters in all. With four teams
        // checked and all three enabled the result is "-e -e ce ", and expected strings need the
        // trailing space too.
        std::string out;
        for (const char* name : kTeamButtons) {
            const UI::Widget* w = Find(name);
            out += w->checked ? (w->enabled ? "ce" : "c-") : (w->enabled ? "-e" : "--");
            out += ' ';
        }
        return out;
    }

    Localizer::ResourceList m_loc;
    GameInfo game;
    std::unique_ptr<TeamModeGroup> group;
    std::vector<std::pair<int32_t, int32_t>> reports;
};

TEST_F(TeamModeGroupTest, StartsHiddenWithTheFourModesAndShowsOnRequest)
{
    const UI::Widget* combo = Find("comboBoxTeamMode");
    ASSERT_EQ(combo->items.size(), 4u);
    for (int32_t mode = 0; mode < 4; ++mode) {
        // Data and index agree, which lets the later tests select by index and expect the same
        // number as the mode.
        EXPECT_EQ(combo->items[static_cast<size_t>(mode)].data, mode);
        EXPECT_EQ(combo->items[static_cast<size_t>(mode)].text,
                  Localizer::GetString(TeamModeGroup::kModeTexts[mode]).text);
    }
    EXPECT_EQ(Find("btnNumTeams_3")->customData, 3);
    EXPECT_FALSE(combo->visible);
    EXPECT_FALSE(Find("lblTeamMode")->visible);
    group->SetVisible(true);
    EXPECT_TRUE(combo->visible);
    for (const char* name : kTeamButtons) EXPECT_TRUE(Find(name)->visible) << name;
    // Showing the group brings up the combo and the buttons, but not the label.
    EXPECT_FALSE(Find("lblTeamMode")->visible);
    group->SetVisible(false);
    EXPECT_FALSE(Find("btnNumTeams_4")->visible);
}

TEST_F(TeamModeGroupTest, RefreshDrawsTheModeAndTheTeamCountsTheScenarioAllows)
{
    struct Case {
        TeamType type;
        int32_t teams;
        uint32_t maxPlayers;
        bool locked;
        // The combo data expected: 0 auto, 1 free for all, 2 chosen, 3 random.
        int32_t mode;
        const char* buttons;
        bool comboEnabled;
    } const cases[] = {
        // Four seats allow only two teams; six or seven three; eight four.
        {TeamType::AutoTeams, 2, 4, false, 0, "ce -- -- ", true},
        {TeamType::AutoTeams, 3, 7, false, 0, "-e ce -- ", true},
        {TeamType::RandomTeams, 4, 8, false, 3, "-e -e ce ", true},
        {TeamType::RandomTeams, 3, 6, true, 3, "-- c- -- ", false},
        // A count above what the scenario allows stays checked but cannot be picked.
        {TeamType::AutoTeams, 4, 5, false, 0, "-e -- c- ", true},
        {TeamType::FreeForAll, 3, 8, false, 1, "-- -- -- ", true},
        {TeamType::ChosenTeams, 2, 8, true, 2, "-- -- -- ", false},
    };
    // The cases share one group, so a redraw also has to undo the one before: the locked case with
    // six seats disables the combo and the next case expects it enabled again.
    for (const Case& c : cases) {
        Show(c.type, c.teams, c.maxPlayers, c.locked);
        const std::string label =
            "mode " + std::to_string(static_cast<int>(c.type)) + " of " + std::to_string(c.maxPlayers) + " seats";
        EXPECT_EQ(SelectedMode(), c.mode) << label;
        EXPECT_EQ(Buttons(), c.buttons) << label;
        EXPECT_EQ(Find("comboBoxTeamMode")->enabled, c.comboEnabled) << label;
    }
    // Seven redraws have moved the selection and the checks without a report, since only the
    // host's own choices may be passed on.
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(group->IsUpdating());
}

TEST_F(TeamModeGroupTest, ChoicesAreReportedAsModeAndTeamCount)
{
    // Beginning in free for all makes the first pick, auto, a real change of the selection.
    Show(TeamType::FreeForAll, 3, 8, false);
    group->SetVisible(true);
    struct Case {
        const char* what;
        bool mode;     // a combo item, else a team count button
        int32_t index; // combo item or button
        std::pair<int32_t, int32_t> report;
    } const cases[] = {
        // Mode 0 and 3 report two teams whatever the buttons show.
        {"auto", true, 0, {0, 2}},
        {"free for all", true, 1, {1, 0}},
        {"chosen", true, 2, {2, 0}},
        {"random", true, 3, {3, 2}},
        {"four random teams", false, 2, {3, 4}},
        {"auto again", true, 0, {0, 2}},
        {"three auto teams", false, 1, {0, 3}},
    };
    for (const Case& c : cases) {
        reports.clear();
        // Two teams with eight seats leave all three buttons enabled, and the button then clicked,
        // four or three teams, is not the one already checked.
        if (!c.mode) {
            // The form redraws after each report: the buttons are usable in
            // modes 0 and 3.
            Show(SelectedMode() == 3 ? TeamType::RandomTeams : TeamType::AutoTeams, 2, 8, false);
            ASSERT_TRUE(ModeScreen()->ClickRadioButton(kTeamButtons[c.index])) << c.what;
        } else {
            ASSERT_TRUE(ModeScreen()->SelectListItem("comboBoxTeamMode", c.index)) << c.what;
        }
        // Fatal, because the next line reads the first report and there may be none.
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0], c.report) << c.what;
    }
    // Refreshing while the user looks reports nothing either.
    reports.clear();
    Show(TeamType::AutoTeams, 4, 8, false);
    EXPECT_TRUE(reports.empty());
}

} // namespace
