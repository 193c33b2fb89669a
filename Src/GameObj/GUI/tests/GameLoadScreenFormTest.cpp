// The load screen: the loading picture's search chain, the briefing or
// players' layout by game, the team and free-for-all rule, the loading
// music, the briefing speeches one after another, and the start button.
#include "Src/GameObj/GUI/GameLoadScreenForm.h"

#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/GameSetup/tests/NullRaces.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The race table as the rules would give it: one race, "zubr_herd", and
// the win condition "StrategicObjective" with id 77.
class TwoLineRaces final : public NullRaces {
public:
    // The table has a single win condition at index 0. The two Find methods answer that index, not
    // the id 77, and -1 for anything they don't know, so index and id can't be mixed up unnoticed.
    int32_t GetWinConditionCount() override { return 1; }
    const char* GetWinConditionName(int32_t) override { return "StrategicObjective"; }
    int32_t GetWinConditionID(int32_t) override { return 77; }
    int32_t FindWinConditionByID(int32_t id) override { return id == 77 ? 0 : -1; }
    int32_t FindWinConditionByName(const char* name) override
    {
        return std::string(name) == "StrategicObjective" ? 0 : -1;
    }
    int32_t GetRaceCount() override { return 1; }
    void GetRaceDisplayName(int32_t, LocString& out) override { out = LocString(u"Zubr Herd"); }
    // The name AddPlayer gives each player, "zubr_herd", leads to index 0 here, and index 0 leads
    // to the display name "Zubr Herd" that the players' lists are checked for.
    int32_t FindRaceByName(const char* name) override { return std::string(name) == "zubr_herd" ? 0 : -1; }
    const char* GetRaceName(int32_t) override { return "zubr_herd"; }
};

// The game description checks its win conditions against the same table.
class RacesServices final : public GameInfoServices {
public:
    // Keeps a reference only, so the race table must outlive this object.
    explicit RacesServices(RaceInterface& races) : m_races(races) {}
    RaceInterface* GetRaceInterface() override { return &m_races; }

private:
    RaceInterface& m_races;
};

// The form is built lazily by Form(), so a test first writes its files and fills `info` and
// `briefing`, then calls Activate() or Form(). Resetting m_form makes the next call build a fresh
// form, which the tests use to drop what the old one remembered.
class LoadScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Puts the test's temporary folder behind "Data:", so whatever Write() creates is found
        // under that prefix.
        ASSERT_TRUE(
            FilePath::AddAlias("Data", "loadscreen", 100, FilePathHD::Create(m_data.Path().string().c_str(), 1)));
        info.SetGameType(GameType::Skirmish);
        // A fixed seed, because the random loading picture is chosen from it; the seed test sets
        // its own values.
        info.SetRandomSeed(20261217);
        ScenarioInfo scenario;
        scenario.SetPath("Data:Scenarios/MP/river");
        scenario.SetName(u"River Crossing");
        scenario.SetFileKind(ScenarioInfo::Kind_Scenario);
        info.CopyScenarioInfo(scenario);
    }
    // The form goes before the screens are unloaded, since it was built on one of them. The cursor
    // is shown again because activation hides it and a test may end with the screen still active.
    void TearDown() override
    {
        m_form.reset();
        UI::ScreenManager::i().UnloadAllScreens();
        // Only a test that called StartSound has sound to shut down. The order is the reverse of
        // the start: the interface first, then the sound parameters.
        if (m_sound) {
            se::Interface::Shutdown();
            se::SoundParamManager::Shutdown();
        }
        FilePath::RemoveAllAliases();
        Plat::Input::ShowCursor();
    }

    // Write the sound files before calling this. A failing ASSERT leaves only this helper, not the
    // test, and m_sound is set last, so TearDown skips the shutdown after an incomplete start.
    void StartSound()
    {
        ASSERT_TRUE(se::SoundParamManager::Initialize("Data:Sound", false));
        ASSERT_TRUE(se::Interface::Setup(se::Interface::GetDevices().front(), nullptr, true, false));
        ASSERT_TRUE(se::Interface::SetMode(se::Interface::GetDevices().front().modes.front(), {true, 4}));
        m_sound = true;
    }

    GameLoadScreenForm& Form()
    {
        if (!m_form) {
            GameLoadScreenForm::Sources sources;
            // The sources capture the fixture and read its members when the form asks, so changes
            // to `info` or `briefing` made after the form was built still reach it.
            sources.gameInfo = [this]() -> const GameInfo* { return &info; };
            sources.races = [this]() -> RaceInterface* { return &races; };
            // Hands out a copy and always reports a briefing; a test that wants none shown sets
            // `briefing.skip`.
            sources.briefing = [this](GameLoadScreenForm::Briefing& out) {
                out = briefing;
                return true;
            };
            sources.setClearBackBuffer = [this](bool clear) { clears.push_back(clear); };
            // The volume that the music channel is later expected to have.
            sources.musicVolume = [] { return 0.5f; };
            // The form gets the loaded screen and a start callback that only counts, so `starts`
            // tells how often a start was let through.
            m_form = std::make_unique<GameLoadScreenForm>(
                UI::ScreenManager::i().LoadScreen(GameLoadScreenForm::kScreenName), [this] { ++starts; },
                std::move(sources));
        }
        return *m_form;
    }
    void Activate()
    {
        // Builds the form first if there is none, so it is already in place when its screen
        // becomes active.
        Form();
        UI::ScreenManager::i().ActivateScreen(GameLoadScreenForm::kScreenName, 1);
        UI::ScreenManager::i().Flush();
    }
    void Deactivate()
    {
        UI::ScreenManager::i().DeactivateScreen(GameLoadScreenForm::kScreenName);
        UI::ScreenManager::i().Flush();
    }
    // A missing name is a non-fatal failure, and the caller then gets a shared dummy widget
    // instead of a null reference, so the remaining checks of the test still run.
    static UI::Widget& Widget(const std::string& name)
    {
        UI::Widget* widget = UI::ScreenManager::i().FindWidget(GameLoadScreenForm::kScreenName, name.c_str());
        EXPECT_NE(widget, nullptr) << name;
        static UI::Widget missing("missing", UI::WidgetKind::Generic);
        return widget ? *widget : missing;
    }
    void AddPlayer(PlayerType type, uint32_t team, const std::u16string& name)
    {
        // The old count is the new player's slot, so players get slots 0, 1, 2 in the order they
        // are added. The count must grow before the slot is used, and the fields are set after the
        // reset so that it can't undo them.
        const uint32_t slot = info.GetPlayerCount();
        info.SetPlayerCount(slot + 1);
        info.ResetPlayer(slot, type);
        info.GetPlayer(slot).team = team;
        info.GetPlayer(slot).name = name;
        info.GetPlayer(slot).race = "zubr_herd";
    }
    // (item type, text) of each row of a list.
    static std::vector<std::pair<std::string, std::u16string>> Rows(const char* list)
    {
        std::vector<std::pair<std::string, std::u16string>> rows;
        for (const UI::ListItem& item : Widget(list).items) rows.emplace_back(item.name, item.text);
        return rows;
    }
    void Write(const std::string& relative, const std::string& text = "") const { m_data.Write(relative, text); }

    TempFolder m_data{"loadscreen"};
    GameInfo info;
    TwoLineRaces races;
    GameLoadScreenForm::Briefing briefing;
    std::vector<bool> clears;
    int starts = 0;
    bool m_sound = false;
    std::unique_ptr<GameLoadScreenForm> m_form;
};

TEST_F(LoadScreen, ThePictureIsTheFirstOfTheSearchChainThatExists)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* picture;
        // For a numbered picture this is the number after the one shown, so river_0 gives 1. A
        // picture without a number gives -1, and finding nothing leaves 0.
        int32_t pictureNumber;
    };
    // The first three cases also hold a file from a later step of the chain, to prove the order.
    // In the second, Loading/river.tga wins over river_0.dds: the place in the chain counts before
    // the extension.
    const Case cases[] = {
        {"named after the scenario, .dds before .tga",
         {"Scenarios/MP/river_loading.tga", "Scenarios/MP/river_loading.dds", "Scenarios/MP/Loading/river.dds"},
         "Data:Scenarios/MP/river_loading.dds",
         -1},
        {"in the Loading folder",
         {"Scenarios/MP/Loading/river.tga", "Scenarios/MP/Loading/river_0.dds"},
         "Data:Scenarios/MP/Loading/river.tga",
         -1},
        {"numbered",
         {"Scenarios/MP/Loading/river_0.tga", "Scenarios/Loading/any.dds"},
         "Data:Scenarios/MP/Loading/river_0.tga",
         1},
        {"random, .dds before .tga",
         {"Scenarios/Loading/only.dds", "Scenarios/Loading/other.tga"},
         "Data:Scenarios/Loading/only.dds",
         -1},
        {"none", {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("loadpicture");
        // Each case has its own folder under a second "Data" alias, removed at the end of the
        // round; otherwise the next case would still find these files.
        ASSERT_TRUE(FilePath::AddAlias("Data", "case", 200, FilePathHD::Create(folder.Path().string().c_str(), 1)));
        // The files are empty: the choice depends on which of them exist, not on what they hold.
        for (const std::string& file : c.files) folder.Write(file, "");
        // A new form starts its numbering afresh, which the expected picture numbers rely on.
        m_form.reset();
        Activate();
        EXPECT_EQ(Widget("artPicture").textures[UI::kTextureNormal], c.picture);
        EXPECT_EQ(Form().GetPictureNumber(), c.pictureNumber);
        Deactivate();
        EXPECT_EQ(Widget("artPicture").textures[UI::kTextureNormal], "") << "let go on deactivation";
        ASSERT_TRUE(FilePath::RemoveAlias("Data", "case"));
    }
}

TEST_F(LoadScreen, NumberedPicturesTakeTurnsAndASavedGameLooksBesideItsScenario)
{
    // The middle file is a .tga between two .dds files, so the extension has to be looked up again
    // for each number.
    for (const char* file :
         {"Scenarios/MP/Loading/river_0.dds", "Scenarios/MP/Loading/river_1.tga", "Scenarios/MP/Loading/river_2.dds"})
        Write(file);
    std::vector<std::string> shown;
    // Four choices from three files: after river_2 no river_3 exists, so the fourth goes back to
    // river_0.
    for (int i = 0; i < 4; ++i) shown.push_back(Form().ChooseLoadingPicture());
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Data:Scenarios/MP/Loading/river_0.dds", "Data:Scenarios/MP/Loading/river_1.tga",
                         "Data:Scenarios/MP/Loading/river_2.dds", "Data:Scenarios/MP/Loading/river_0.dds"}));

    // A picture named after the scenario comes before the numbered ones, which are still there.
    // The saved game's own path has no picture beside it, so this one can only be found through
    // the original scenario's path.
    Write("Scenarios/MP/river_loading.tga");
    ScenarioInfo saved;
    saved.SetPath("Data:Saves/autosave");
    saved.SetOriginalScenarioPath("Data:Scenarios/MP/river");
    saved.SetFileKind(ScenarioInfo::Kind_SavedGame);
    info.CopyScenarioInfo(saved);
    EXPECT_EQ(Form().ChooseLoadingPicture(), "Data:Scenarios/MP/river_loading.tga");
    EXPECT_EQ(Form().GetPictureNumber(), -1);
}

TEST_F(LoadScreen, TheRandomPictureFollowsTheGamesSeedOnEveryMachine)
{
    for (int i = 0; i < 9; ++i) Write("Scenarios/Loading/picture" + std::to_string(i) + ".tga");
    // Each pick uses a new form, so nothing but the seed and the files can influence it. Two picks
    // with one seed then act as two machines in the same game.
    auto pick = [this](uint32_t seed) {
        info.SetRandomSeed(seed);
        m_form.reset();
        return Form().ChooseLoadingPicture();
    };
    std::vector<std::string> picks;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const std::string picture = pick(seed);
        EXPECT_EQ(pick(seed), picture) << "a second machine of the game";
        picks.push_back(picture);
    }
    // std::unique drops only neighbouring duplicates, hence the sort. The distance to its result
    // is the number of different pictures, and eight seeds must give at least two.
    std::sort(picks.begin(), picks.end());
    EXPECT_GT(std::unique(picks.begin(), picks.end()) - picks.begin(), 1) << "the seed chooses";
}

TEST(LoadScreenLayout, TeamsOrFreeForAll)
{
    using Teams = std::vector<std::vector<uint32_t>>;
    struct Case {
        const char* name;
        int32_t teamMode;
        Teams teams;
        bool freeForAll;
    };
    // Each inner list holds one team's players, and empty teams don't count. Two teams of three
    // still fit the team layout, and so do four teams of one. With three or four teams in use a
    // single team of two tips it over, as {0}, {1}, {2, 3} shows; so does any team of four, or a
    // fifth team.
    const Case cases[] = {
        {"two teams of three", 0, {{0, 1, 2}, {3, 4, 5}, {}, {}, {}, {}}, false},
        {"free-for-all chosen", 1, {{0}, {1}}, true},
        {"a team of four", 2, {{0, 1, 2, 3}, {4}, {}, {}, {}}, true},
        {"four teams of one", 0, {{0}, {1}, {2}, {3}}, false},
        {"four teams of two", 0, {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {}, {}, {}, {}}, true},
        {"three teams of one and two", 0, {{0}, {1}, {2, 3}, {}}, true},
        {"five teams", 0, {{0}, {1}, {2}, {3}, {4}}, true},
        {"one team", 0, {{0, 1}, {}}, false},
        {"nobody", 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GameLoadScreenForm::ChooseFreeForAll(c.teamMode, c.teams), c.freeForAll);
    }
}

TEST_F(LoadScreen, ThePlayersListsShowTeamsWithHeadingsWithoutTheWatchers)
{
    // The slots are Ann 0, Bot 1, Watcher 2 and Cid 3, so the random race set below is Cid's.
    AddPlayer(PlayerType::Human, 0, u"Ann");
    AddPlayer(PlayerType::AI, 1, u"Bot");
    AddPlayer(PlayerType::Observer, 0, u"Watcher");
    AddPlayer(PlayerType::Remote, 2, u"Cid");
    info.GetPlayer(3).randomRace = true;
    Activate();
    // The hidden briefing widget marks the players' layout.
    EXPECT_FALSE(Widget("Swf").visible);
    EXPECT_EQ(Widget("txtMapName").text, u"River Crossing");
    EXPECT_TRUE(Widget("artMap").visible);
    // Headings count teams from 1 while the game counts from 0, so Cid's team 2 is headed 3. One
    // digit is enough for the teams used here.
    auto heading = [](int team) { return Localizer::FormatText(23173, std::u16string(1, u'0' + team)).text; };
    using RowList = std::vector<std::pair<std::string, std::u16string>>;
    // Teams take turns between the lists: teams 0 and 2 stand in the first, team 1 in the second.
    EXPECT_EQ(Rows("lstBoxPlayers1"), (RowList{{"txtTeamName1", heading(1)},
                                               {"txtPlayerName1", u"Ann"},
                                               {"txtTeamName1", heading(3)},
                                               {"txtPlayerName1", u"Cid"}}));
    EXPECT_EQ(Rows("lstBoxPlayers2"), (RowList{{"txtTeamName2", heading(2)}, {"txtPlayerName2", u"Bot"}}));
    // The row number counts headings too: row 0 is the first heading, row 1 Ann, row 2 the next
    // heading and row 3 Cid.
    EXPECT_EQ(Widget(GameLoadScreenForm::RowWidgetName("lstBoxPlayers1", 1, "txtPlayerRace1")).text, u"Zubr Herd");
    EXPECT_EQ(Widget(GameLoadScreenForm::RowWidgetName("lstBoxPlayers1", 3, "txtPlayerRace1")).text,
              Localizer::FormatText(23108).text)
        << "a random race stays hidden";
    EXPECT_TRUE(Widget(GameLoadScreenForm::RowWidgetName("lstBoxPlayers2", 1, "artPlayerBackground22")).visible);

    // Free-for-all spreads the players over the two lists in turn.
    Deactivate();
    info.SetTeamType(TeamType::FreeForAll, 0);
    Activate();
    // There are no headings now, and the watcher takes no turn: if he did, Cid would be fourth and
    // land in the second list.
    EXPECT_EQ(Rows("lstBoxPlayers1"), (RowList{{"txtPlayerName1", u"Ann"}, {"txtPlayerName1", u"Cid"}}));
    EXPECT_EQ(Rows("lstBoxPlayers2"), (RowList{{"txtPlayerName2", u"Bot"}}));
}

TEST_F(LoadScreen, LayoutAndMusicFollowTheGame)
{
    Write("Sound/LoadingMusic/theme.fda");
    // At 100 seconds the music can't run out during the test, so a finished channel after
    // deactivation means it was stopped.
    Write("Sound/LoadingMusic/theme.snd.lua", "length = 100\n");
    StartSound();
    AddPlayer(PlayerType::Human, 0, u"Ann");
    struct Case {
        const char* name;
        GameType type;
        bool campaignBattle;
        bool briefingLayout;
        bool music;
    };
    // The campaign battle is the mixed case: it has the briefing layout of a mission but the music
    // of a skirmish.
    const Case cases[] = {
        {"single-player mission", GameType::SinglePlayer, false, true, false},
        {"campaign battle", GameType::Skirmish, true, true, true},
        {"skirmish", GameType::Skirmish, false, false, true},
        {"multiplayer", GameType::Multi, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        info.SetGameType(c.type);
        info.SetCampaignBattle(c.campaignBattle);
        m_form.reset();
        // Unloading makes the next Activate() load the screen anew, so no widget keeps the state
        // of the previous case. The form was reset first because it works on that screen.
        UI::ScreenManager::i().UnloadAllScreens();
        Activate();
        EXPECT_EQ(Widget("Swf").visible, c.briefingLayout);
        EXPECT_EQ(Widget("lstBoxPlayers1").items.empty(), c.briefingLayout);
        EXPECT_EQ(Widget("txtMapName").text, u"River Crossing");
        EXPECT_EQ(Form().GetMusicChannel().IsValid(), c.music);
        if (c.music) {
            EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(Form().GetMusicChannel()), 0.5f);
        }
        EXPECT_FALSE(Plat::Input::IsCursorVisible());
        // The handle is kept before deactivation, so the channel can still be asked about once the
        // form has let go of it.
        const se::ChannelHandle music = Form().GetMusicChannel();
        Deactivate();
        se::Interface::Update(0.1f);
        EXPECT_TRUE(se::Interface::ChannelIsDone(music)) << "stopped at once";
        EXPECT_TRUE(Plat::Input::IsCursorVisible());
    }
}

TEST_F(LoadScreen, ABattlesBriefingShowsItsTextAndSpeaksItsLinesInTurn)
{
    for (const char* id : {"5", "6"}) Write(std::string("Sound/Speech/Briefing/") + id + ".snd.lua", "length = 1\n");
    StartSound();
    info.SetGameType(GameType::SinglePlayer);
    info.SetCampaignBattle(true);
    briefing.lines = {u"Hold the ford.", u"Burn the totems."};
    briefing.speeches = {5, 6, 7, 5}; // no speech 7: the chain ends there
    // SetWinConditions checks the ids against the race table it reaches through these services.
    // They are set for that one call and cleared again, because the object is local to this test.
    RacesServices services(races);
    GameInfoServices::Set(&services);
    info.SetWinConditions({77});
    GameInfoServices::Set(nullptr);
    // If 77 had been dropped here, the check of the objective's widget below would fail for the
    // wrong reason, so the test stops at once.
    ASSERT_EQ(info.GetWinConditions(), std::vector<int32_t>{77});
    Activate();
    EXPECT_EQ(Widget("Swf").text, u"Hold the ford.\nBurn the totems.\n");
    EXPECT_TRUE(Widget("txtWarpGates1").visible) << "the strategic objective is a win condition";
    int played = 0;
    // The limit of 40 frames, 10 seconds in all, makes a chain that never ends fail instead of
    // hanging; two speeches of one second need far less.
    for (int frame = 0; frame < 40 && Form().GetSpeechChannel().IsValid(); ++frame) {
        const se::ChannelHandle now = Form().GetSpeechChannel();
        // Sound moves on before the screen, so the form can notice a speech that ended in the same
        // frame.
        se::Interface::Update(0.25f);
        UI::ScreenManager::i().Update(0.25f);
        // Counts changes of the channel, not speeches started: 5 to 6 is one, 6 to an invalid
        // channel is the other. The last 5 in the list is never reached.
        if (Form().GetSpeechChannel() != now) ++played;
    }
    EXPECT_EQ(played, 2) << "5, then 6, then the missing 7 ends it";
    EXPECT_FALSE(Form().GetSpeechChannel().IsValid());

    // A briefing the rules skip shows nothing.
    Deactivate();
    m_form.reset();
    UI::ScreenManager::i().UnloadAllScreens();
    // The lines and speeches are still in the briefing, so the flag alone must keep them away.
    briefing.skip = true;
    Activate();
    EXPECT_EQ(Widget("Swf").text, u"");
    EXPECT_FALSE(Form().GetSpeechChannel().IsValid());
}

TEST_F(LoadScreen, TheStartButtonAndItsKeysStartOnlyOnceOffered)
{
    Activate();
    Plat::InputEvent enter;
    enter.kind = Plat::InputEventKind::Press;
    enter.key = Plat::InputKey::Enter;
    enter.state = 1;
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(GameLoadScreenForm::kScreenName);
    // False means the screen did not take the key; the button's click is refused in the same way,
    // and neither reaches the callback.
    EXPECT_FALSE(screen->NotifyInput(enter)) << "before loading has finished";
    EXPECT_FALSE(screen->ClickButton("btnStart"));
    EXPECT_EQ(starts, 0);
    Form().SetLoadProgress(0.6f);
    EXPECT_EQ(clears.back(), false) << "progress draws over the last frame";
    Form().ShowStartButton();
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
    EXPECT_FALSE(Widget("loadProgress").visible);
    EXPECT_TRUE(screen->NotifyInput(enter));
    EXPECT_TRUE(screen->ClickButton("btnStart"));
    // The key and the click each ran the callback. The form holds starts back until the button is
    // offered, but does not limit them to one afterwards.
    EXPECT_EQ(starts, 2);
}

} // namespace
