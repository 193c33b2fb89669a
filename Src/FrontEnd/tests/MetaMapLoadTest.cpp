// The campaign map's load screen, its save and load dialog and its main
// menu on the sample campaign, driven through their Flash movies; campaign
// saves go through the world manager into a profile folder of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Options.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapCampaignNuggetForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapSelectDifficultyLevelForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapLoadForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapSaveGameForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMainMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapRaceSelectionForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/tests/FakeMoviePlayer.h"
#include "Src/FrontEnd/tests/CampaignScreensTestSupport.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/ModWorldRules.h"

namespace mm_load_test {

// Activates the campaign screens by name, plays the part of their Flash movies by sending button
// and panel events, and reads back which screens are active and which calls a form made on its
// movie. A save travels from the dialog through the application object to the world manager, which
// writes it below the test's profile folder; the tests then list that folder to see what was
// really stored. The campaign and the active screens outlive a row of a case table, so the tables
// end the old campaign where they need to and take all screens down after a row. The last test
// uses the mouse instead of hand-sent events.
constexpr const char* kSaveFolder = "Player:Singleplayer/SaveGames/";
constexpr const char* kLoad = MetaMapLoad::kScreenName;
constexpr const char* kDialog = MetaMapLoadSave::kScreenName;
constexpr const char* kMenu = MetaMapMainMenu::kScreenName;
constexpr const char* kBox = MetaMapMessageBox::kScreenName;
using campaigntest::sample::kAshfall;
using campaigntest::sample::kColumn;
using campaigntest::sample::kHerd;
using campaigntest::sample::kMeadow;

// The application's campaign saves, as the application keeps them, with a
// switch that makes saving fail.
class SaveGameApp final : public RecordingApplication {
public:
    // Hands out the fixture's front end, which is set in SetUp and taken back to null in TearDown.
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    GameEndState* GetAppGameEndState() override { return &end; }
    void ListSinglePlayerSaves(std::vector<SaveGameEntry>& list) override
    {
        GetWorldManager().ListCampaignSaves(list, kSaveFolder, true);
    }
    bool LoadSinglePlayerSave(const char* fileName) override
    {
        return GetWorldManager().LoadCampaignByName(kSaveFolder, fileName);
    }
    bool DeleteSinglePlayerSave(const char* fileName) override
    {
        return GetWorldManager().DeleteCampaignSave(kSaveFolder, fileName);
    }
    // With failSaves set, the world manager is not called at all, so the files on disk stay as
    // they were. The out name is still terminated as an empty string, guarded by size because a
    // buffer of size 0 has no room for the terminator.
    bool SaveSinglePlayerGame(const char16_t* title, const char* previous, char* out, size_t size) override
    {
        if (failSaves) {
            if (size > 0) out[0] = '\0';
            return false;
        }
        return GetWorldManager().SaveCampaign(kSaveFolder, title, previous, out, size);
    }
    FrontEnd* frontEnd = nullptr;
    GameEndState end;
    bool failSaves = false;
};

// Owns the application, the front end and the movie log for one test, and offers helpers that act
// either as the movie (Click, Event) or as the player at a widget (TypeName, Select). The ASSERT
// macros in these helpers leave only the helper when they fail; the test itself runs on.
class MetaMapLoadTest : public SampleModFrontEndTest {
protected:
    // The base class comes first because the profile folder is made below m_dir. The folder exists
    // before the alias is added, and the alias is what turns kSaveFolder into
    // m_dir/profile/Singleplayer/SaveGames.
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        SetOptions({"-nomovies"});
        RegisterModWorldRules();
        std::filesystem::create_directories(m_dir / "profile" / "Singleplayer" / "SaveGames");
        ASSERT_TRUE(
            FilePath::AddAlias("player", "load test", 200,
                               FilePathHD::Create((m_dir / "profile").string().c_str(), FilePath::Mode_ReadWrite)));
        app.frontEnd = &frontEnd;
        movies.opens = false;
        // The factory's lambda holds this fixture, so TearDown has to replace it before the
        // fixture goes away.
        MovieWidget::SetPlayerFactory([this] { return std::make_unique<FakeMoviePlayer>(movies, 1.0f); });
        Register<MetaMapLoad>();
        Register<MetaMapLoadSave>();
        Register<MetaMapMainMenu>();
        Register<MetaMapMessageBox>();
        Register<MetaMapMovie>();
        Register<MetaMapSelectDifficulty>();
        Register<MetaMapCampaignNugget>();
        Register<MetaMapRaceSelection>();
        // The screens opened by name that are built elsewhere: empty ones.
        for (const char* name : {"MetaMapMapView", "MetaMapVictoryScreen", "MainMenu"}) {
            ASSERT_NE(LoadOrCreateScreen(name), nullptr);
        }
        // Campaign() dereferences this pointer unchecked, so the setup stops here if there is no
        // campaign interface.
        ASSERT_NE(MetaMapCampaign(), nullptr);
    }
    // Undoes SetUp while the members are still alive: the forms and screens go before the world
    // rules, and the base class is torn down last. The command line is set back too, or -nomovies
    // would carry over to the next test in the process.
    void TearDown() override
    {
        campaigntest::EndCampaignScreens(frontEnd);
        app.frontEnd = nullptr;
        MovieWidget::SetPlayerFactory({});
        UI::ScreenManager::i().UnloadAllScreens();
        UnregisterModWorldRules();
        SetOptions({});
        SampleModFrontEndTest::TearDown();
    }
    static void SetOptions(std::vector<const char*> args)
    {
        // The first argument of a command line is the program's name, so it is put in front of the
        // options: {"-nomovies"} becomes two arguments, and an empty list still gives one.
        args.insert(args.begin(), "gravetide");
        Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
        Plat::Options::Setup();
    }
    template <class Form>
    void Register()
    {
        campaigntest::RegisterForm<Form>(frontEnd);
    }
    CampaignInterface& Campaign() { return *MetaMapCampaign(); }
    MetaMapMainMenu& Menu() { return *frontEnd.GetFormAs<MetaMapMainMenu>(); }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    // Keeps the order of the names asked for, not the order in which the screens opened. Expected
    // lists must follow the query: asking for {kMenu, kDialog, ...} gives {kMenu, kDialog} even if
    // the dialog opened last.
    static std::vector<std::string> ActiveOf(std::initializer_list<const char*> screens)
    {
        std::vector<std::string> out;
        for (const char* s : screens) {
            if (Active(s)) out.emplace_back(s);
        }
        return out;
    }
    // Advances the screen manager alone; the front end's own update is not run. Forty default
    // frames make 0.4 seconds.
    static void Frame(float dt = 0.01f) { UI::ScreenManager::i().Update(dt); }
    static UI::SwfMovie& Movie(const char* screen) { return *UI::ScreenManager::i().FindSwfMovie(screen, "Swf"); }
    // Sends the command the movie would send for a pressed button. It goes past the movie's own
    // drawing and button states, so a button that the form has disabled there can still be clicked
    // here.
    static void Click(const char* screen, const char* button)
    {
        ASSERT_TRUE(UI::ScreenManager::i().SendSwfCommand(screen, "Swf", UI::SwfMovie::kButtonClicked, button))
            << screen << " " << button;
    }
    static void Event(const char* screen, const char* event)
    {
        ASSERT_TRUE(UI::ScreenManager::i().SendSwfCommand(screen, "Swf", event, "")) << screen << " " << event;
    }
    // Returns the methods that begin with the prefix, in call order, and then empties the whole
    // log, including calls that did not match. Asking for "_root.SetButton" therefore also drops
    // an earlier "_root.OnScreenExit", and a second query sees only what came after the first.
    static std::vector<std::string> Calls(const char* screen, const std::string& prefix = "_root.")
    {
        std::vector<std::string> out;
        for (const UI::SwfCall& call : Movie(screen).GetCalls()) {
            if (call.method.rfind(prefix, 0) == 0) out.push_back(call.method);
        }
        Movie(screen).ClearCalls();
        return out;
    }
    static bool Has(const std::vector<std::string>& calls, const char* call)
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    static std::u16string BoxText() { return UI::ScreenManager::i().FindScreen(kBox) ? Box().GetMessage() : u""; }
    static MetaMapMessageBox& Box() { return *static_cast<MetaMapMessageBox*>(FindCampaignForm<MetaMapMessageBox>()); }
    // Looks the text up by the same id the form uses, so the comparisons do not depend on the
    // wording in the language files.
    static std::u16string Text(uint32_t id) { return Localizer::GetString(id).text; }
    // Reads the save folder itself and not the dialog's list, so it shows what was stored. Sorting
    // makes the result independent of the listing order; it compares code units, which puts "Camp"
    // before "camp".
    static std::vector<std::u16string> SaveNames()
    {
        SaveGameList saves;
        GetWorldManager().ListCampaignSaves(saves, kSaveFolder, false);
        std::vector<std::u16string> names;
        for (const SaveGameEntry& save : saves) names.push_back(save.displayName);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The dialog, opened and its list shown.
    void OpenDialog(bool load, std::vector<int>* results)
    {
        // The callback keeps the pointer, not a copy of the vector, so the vector must live until
        // the dialog has closed. It adds 1 for done and 0 for cancelled; an empty vector means the
        // dialog has not finished.
        auto done = [results](bool d) { results->push_back(d ? 1 : 0); };
        ASSERT_TRUE(load ? ShowCampaignLoadScreen(done) : ShowCampaignSaveScreen(done));
        Event(kDialog, "OnTextPanelEnterEnd");
    }
    static void TypeName(const char16_t* name)
    {
        // Sets the edit field's text directly, without key events.
        UI::EditText edit(UI::ScreenManager::i().FindScreen(kDialog), "txtSaveGameName");
        edit.SetText(name);
    }
    static void Select(int32_t row)
    {
        // Rows count from 0.
        UI::TextListBox list(UI::ScreenManager::i().FindScreen(kDialog), "lstSaveGames");
        ASSERT_TRUE(list.SelectItem(row));
    }
    static int32_t ListedSaves()
    {
        UI::TextListBox list(UI::ScreenManager::i().FindScreen(kDialog), "lstSaveGames");
        return list.GetItemCount();
    }
    // Only for a name not yet in the folder: an existing one brings up the overwrite question, the
    // dialog stays open and the check for {1} fails. The exit event is sent by hand, in place of
    // the movie reporting that its exit has played.
    void SaveThroughDialog(const char16_t* name)
    {
        std::vector<int> results;
        OpenDialog(false, &results);
        TypeName(name);
        Click(kDialog, "Save");
        Event(kDialog, "OnScreenExitEnd");
        ASSERT_EQ(results, std::vector<int>{1});
    }
    // Any value other than kYes presses No.
    void Answer(int32_t answer) { Click(kBox, answer == MetaMapMessageBox::kYes ? "Yes" : "No"); }

    SaveGameApp app;
    UIFrontEnd frontEnd;
    MovieLog movies;
};

// ---- the load screen --------------------------------------------------------

TEST_F(MetaMapLoadTest, TheLoadScreenIsDrawnOnceAndThenOpensTheFirstScreenOfTheCampaignsState)
{
    // One battle outcome and the screen it must lead to. The story is expected only when three
    // things hold together: the battle is won, the territory has a story, and the winner is the
    // side it is meant for. The last three rows show this by changing the territory or the winner.
    struct Case {
        const char* name;
        bool campaign;
        int32_t battleAt; // -1: no battle played, the campaign goes on on the map
        bool won;
        int32_t winner;
        const char* first;
    };
    const Case cases[] = {
        {"no campaign", false, -1, false, kHerd, kMenu},
        {"a campaign that goes on on the map", true, -1, false, kHerd, "MetaMapMapView"},
        {"a lost battle", true, kAshfall, false, kColumn, "MetaMapVictoryScreen"},
        {"a won stronghold tells its story first", true, kAshfall, true, kHerd, "MetaMapCampaignNugget"},
        {"a won territory without a story", true, kMeadow, true, kHerd, "MetaMapVictoryScreen"},
        {"a story not meant for the winner", true, kAshfall, true, kColumn, "MetaMapVictoryScreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the row before left behind, so that the "no campaign" state and each new
        // start are real.
        Campaign().EndCampaign();
        if (c.campaign) {
            ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
        }
        if (c.battleAt >= 0) {
            // OnBattleResult takes no territory, so the place of the battle has to be set before
            // the result is reported.
            Campaign().SetBattleTerritory(c.battleAt);
            Campaign().OnBattleResult(c.won, 0);
        }
        // The end state carries the same outcome as the campaign: whether it was won, the winner
        // in id 0 and the territory in id 2, with -1 when no battle was played.
        app.end.SetWon(c.won);
        app.end.SetCampaignId0(c.winner);
        app.end.SetCampaignId2(c.battleAt);
        ActivateScreenByName(kLoad, 0);
        // The first update only counts, which leaves one frame for the screen to be seen; the
        // second does the work, closes the screen and puts the count back to 0, ready for the next
        // activation.
        Frame();
        EXPECT_TRUE(Active(kLoad)) << "drawn once before the work";
        EXPECT_EQ(MetaMapLoad::GetUpdateCount(), 1);
        Frame();
        EXPECT_EQ(MetaMapLoad::GetUpdateCount(), 0);
        const std::vector<std::string> shown =
            ActiveOf({kLoad, kMenu, "MetaMapMapView", "MetaMapVictoryScreen", "MetaMapCampaignNugget"});
        // The load screen is among the names asked for, so a list with one entry also proves that
        // it has closed.
        EXPECT_EQ(shown, std::vector<std::string>{c.first});
        if (std::string(c.first) == "MetaMapCampaignNugget") {
            const auto* nugget = frontEnd.GetFormAs<MetaMapCampaignNugget>();
            EXPECT_EQ(nugget->GetNuggetId(), kAshfall);
            // The way on from the story is a flag that asks for the victory screen, not a
            // completion callback.
            EXPECT_TRUE(nugget->IsVictoryScreenAfter());
            EXPECT_FALSE(nugget->HasCompletion());
        }
        DeactivateAllScreensAndFlush();
    }
}

// ---- the dialog -------------------------------------------------------------

TEST_F(MetaMapLoadTest, TheDialogsButtonsFollowItsStateOnlyOnceTheMovieShowedThem)
{
    ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
    // Gives the list its one row. No case below stores anything, so the count of 1 holds for every
    // row of the table.
    SaveThroughDialog(u"First");
    // The ready events tell the form which buttons have come in, and only those may be set. In the
    // row with a selected save the Save button never reports, so no call for it is expected,
    // though the row above it expects Save to be hidden.
    struct Case {
        const char* name;
        bool load;
        std::vector<const char*> ready;
        const char16_t* typed;
        int32_t select;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"nothing shown yet", true, {}, u"", 0, {}},
        {"load, nothing selected",
         true,
         {"OnButtonLoadEnterEnd", "OnButtonSaveEnterEnd", "OnButtonDeleteEnterEnd"},
         u"",
         -1,
         {"_root.SetButtonDeleteDisabled", "_root.SetButtonSaveHidden", "_root.SetButtonLoadDisabled"}},
        {"load, a save selected",
         true,
         {"OnButtonLoadEnterEnd", "OnButtonDeleteEnterEnd"},
         u"",
         0,
         {"_root.SetButtonDeleteEnabled", "_root.SetButtonLoadEnabled"}},
        {"save, no name",
         false,
         {"OnButtonLoadEnterEnd", "OnButtonSaveEnterEnd"},
         u"",
         -1,
         {"_root.SetButtonSaveDisabled", "_root.SetButtonLoadHidden"}},
        {"save, a name", false, {"OnButtonSaveEnterEnd"}, u"Second", -1, {"_root.SetButtonSaveEnabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> results;
        OpenDialog(c.load, &results);
        EXPECT_EQ(ListedSaves(), 1);
        for (const char* event : c.ready) Event(kDialog, event);
        if (c.select >= 0) Select(c.select);
        TypeName(c.typed);
        // Opening, selecting and typing may have called the movie already; clearing here leaves
        // only the calls of the single frame that follows.
        Movie(kDialog).ClearCalls();
        Frame();
        // The order of the calls counts as well: Delete, then Save, then Load.
        EXPECT_EQ(Calls(kDialog, "_root.SetButton"), c.buttons);
        // Load and delete without a selection do nothing.
        if (c.select < 0) {
            // Without a selection neither click may open the delete question or start the dialog's
            // exit. Rows with a selection are left out, since there the clicks would act.
            Click(kDialog, "Load");
            Click(kDialog, "Delete");
            EXPECT_FALSE(Active(kBox));
            EXPECT_TRUE(Calls(kDialog, "_root.OnScreenExit").empty());
        }
        Click(kDialog, "Cancel");
        Event(kDialog, "OnScreenExitEnd");
        EXPECT_FALSE(Active(kDialog));
        EXPECT_EQ(results, std::vector<int>{0});
    }
}

// Follows one name through refusal, replacement and a variant in another case, checking the folder
// after each save. Names are compared exactly, so "camp" does not meet the question that "Camp"
// does.
TEST_F(MetaMapLoadTest, SavingUnderAnExistingNameAsksAndReplacesItAnotherCaseIsANewSave)
{
    ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
    SaveThroughDialog(u"Camp");
    ASSERT_EQ(SaveNames(), std::vector<std::u16string>{u"Camp"});

    std::vector<int> results;
    OpenDialog(false, &results);
    TypeName(u"Camp");
    Click(kDialog, "Save");
    ASSERT_TRUE(Active(kBox));
    EXPECT_EQ(Box().GetMessage(), Text(MetaMapLoadSave::kOverwriteQuestion));
    Answer(MetaMapMessageBox::kNo);
    EXPECT_TRUE(Active(kDialog)) << "no keeps the dialog open";
    // The typed name is still in the field after No, so the same click asks again.
    Click(kDialog, "Save");
    Answer(MetaMapMessageBox::kYes);
    Event(kDialog, "OnScreenExitEnd");
    // A single 1 shows that the refused attempt did not report a result of its own.
    EXPECT_EQ(results, std::vector<int>{1});
    EXPECT_EQ(SaveNames(), std::vector<std::u16string>{u"Camp"}) << "replaced, not added";

    SaveThroughDialog(u"camp");
    EXPECT_FALSE(Active(kBox));
    EXPECT_EQ(SaveNames(), (std::vector<std::u16string>{u"Camp", u"camp"}));

    // Deleting asks first; yes removes the save and its row.
    OpenDialog(true, &results);
    // Either of the two saves may be in row 0; the checks below count only that one is left, so
    // the listing order does not matter.
    Select(0);
    Click(kDialog, "Delete");
    EXPECT_EQ(Box().GetMessage(), Text(MetaMapLoadSave::kDeleteQuestion));
    Answer(MetaMapMessageBox::kYes);
    EXPECT_EQ(ListedSaves(), 1);
    EXPECT_EQ(SaveNames().size(), 1u);
}

// Covers both ways into a failure: over an existing save, where the question comes first, and
// under a new name, where the failure message is the first box.
TEST_F(MetaMapLoadTest, AFailedSaveSaysSoKeepsTheDialogOpenAndTheOldSaveStands)
{
    ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
    SaveThroughDialog(u"Camp");
    // Set only after the first save is on disk, because that is the save which must survive.
    app.failSaves = true;
    struct Case {
        const char16_t* name;
        bool overwrite;
    };
    for (const Case& c : {Case{u"Camp", true}, Case{u"Other", false}}) {
        std::vector<int> results;
        OpenDialog(false, &results);
        Movie(kDialog).ClearCalls();
        TypeName(c.name);
        Click(kDialog, "Save");
        if (c.overwrite) Answer(MetaMapMessageBox::kYes);
        ASSERT_TRUE(Active(kBox));
        // Both the question and the failure use the same box screen, so the text is what tells
        // them apart.
        EXPECT_EQ(Box().GetMessage(), Text(MetaMapLoadSave::kSaveFailed));
        // Here the answer only dismisses the message; the dialog stays open and has reported
        // nothing until Cancel.
        Answer(MetaMapMessageBox::kYes);
        EXPECT_TRUE(Active(kDialog));
        EXPECT_TRUE(Calls(kDialog, "_root.OnScreenExit").empty());
        EXPECT_TRUE(results.empty());
        Click(kDialog, "Cancel");
        Event(kDialog, "OnScreenExitEnd");
        EXPECT_EQ(results, std::vector<int>{0});
    }
    EXPECT_EQ(SaveNames(), std::vector<std::u16string>{u"Camp"});
}

// ---- the main menu ----------------------------------------------------------

TEST_F(MetaMapLoadTest, EnteringTheMenuSetsItsButtonsFromTheCampaignAndTheSaves)
{
    struct Case {
        const char* name;
        bool campaign;
        bool save;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"nothing",
         false,
         false,
         {"_root.SetButtonContinueDisabled", "_root.SetButtonSaveDisabled", "_root.SetButtonLoadDisabled"}},
        {"a save",
         false,
         true,
         {"_root.SetButtonContinueEnabled", "_root.SetButtonSaveDisabled", "_root.SetButtonLoadEnabled"}},
        {"a campaign",
         true,
         false,
         {"_root.SetButtonContinueEnabled", "_root.SetButtonSaveEnabled", "_root.SetButtonLoadDisabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Campaign().EndCampaign();
        // Saves stay in the folder from row to row; without this the "a campaign" row would find
        // the file of the row before and expect the wrong Load button.
        for (const SaveGameEntry& save : ListCampaignMapSaves()) app.DeleteSinglePlayerSave(save.fileName.c_str());
        if (c.save) {
            ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
            char out[260];
            ASSERT_TRUE(app.SaveSinglePlayerGame(u"Saved", nullptr, out, sizeof out));
            // The campaign was needed only to write the file. Ending it leaves a save with no
            // campaign in progress.
            Campaign().EndCampaign();
        }
        if (c.campaign) {
            ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
        }
        ActivateScreenByName(kMenu, 0);
        // No frame is run first: the buttons are set by the activation itself.
        EXPECT_EQ(Calls(kMenu, "_root.SetButton"), c.buttons);
        // Continue has two sources. In the "a campaign" row the button is enabled although there
        // is no file, because the campaign in progress is enough; the file name is filled only
        // from a save.
        EXPECT_EQ(Menu().GetContinueFile().empty(), !c.save);
        // The menu starts out as unsaved in each row, even with no campaign; only a save made from
        // the menu changes that, as the round trip below shows.
        EXPECT_TRUE(Menu().IsUnsaved());
        DeactivateAllScreensAndFlush();
        // Leaving the menu forgets the file, so the next entry has to look for it again.
        EXPECT_TRUE(Menu().GetContinueFile().empty());
    }
}

// Each row clicks one button, answers the questions it raises, lets the menu finish its exit, and
// then compares the open screens and whether the campaign is still there. Answering No to saving
// ends the campaign; answering Yes keeps it and opens the dialog over the menu.
TEST_F(MetaMapLoadTest, TheMenusButtonsLeadWhereTheCampaignsStateSays)
{
    struct Case {
        const char* name;
        bool campaign;
        const char* button;
        std::vector<int32_t> answers; // the questions' answers, in order
        const char* question;         // the first question, or null for none
        std::vector<std::string> active;
        bool campaignAfter;
    };
    const Case cases[] = {
        {"back without a campaign", false, "Back", {}, nullptr, {"MainMenu"}, false},
        {"back over an unsaved campaign, not saving",
         true,
         "Back",
         {MetaMapMessageBox::kNo},
         "kSaveBeforeLeaving",
         {"MainMenu"},
         false},
        {"back over an unsaved campaign, saving",
         true,
         "Back",
         {MetaMapMessageBox::kYes},
         "kSaveBeforeLeaving",
         {kMenu, kDialog},
         true},
        {"new without a campaign", false, "NewCampaign", {}, nullptr, {"MetaMapSelectDifficultyLevel"}, false},
        {"new over a campaign, not saving",
         true,
         "NewCampaign",
         {MetaMapMessageBox::kNo},
         "kSaveBeforeNew",
         {"MetaMapSelectDifficultyLevel"},
         false},
        {"continue the campaign in progress", true, "ContinueCampaign", {}, nullptr, {"MetaMapMapView"}, true},
        {"save without a campaign does nothing", false, "SaveCampaign", {}, nullptr, {kMenu}, false},
        {"save a campaign", true, "SaveCampaign", {}, nullptr, {kMenu, kDialog}, true},
        {"load", false, "LoadCampaign", {}, nullptr, {kMenu, kDialog}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Campaign().EndCampaign();
        if (c.campaign) {
            ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
        }
        ActivateScreenByName(kMenu, 0);
        // The click reaches the form even where the movie would show the button disabled, so the
        // row that saves without a campaign tests the form's own check.
        Click(kMenu, c.button);
        if (c.question != nullptr) {
            ASSERT_TRUE(Active(kBox));
            const uint32_t id = std::string(c.question) == "kSaveBeforeNew" ? MetaMapMainMenu::kSaveBeforeNew
                                                                            : MetaMapMainMenu::kSaveBeforeLeaving;
            EXPECT_EQ(Box().GetMessage(), Text(id));
        }
        for (int32_t answer : c.answers) Answer(answer);
        // Sent in every row, also where the menu is to stay: without an exit under way the event
        // must change nothing.
        Event(kMenu, "OnScreenExitEnd");
        const std::vector<std::string> active =
            ActiveOf({kMenu, kDialog, "MainMenu", "MetaMapMapView", "MetaMapSelectDifficultyLevel", kBox});
        // The box is among the names asked for but in no expected list, so a question left open
        // fails the row.
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(Campaign().HasCampaign(), c.campaignAfter);
        DeactivateAllScreensAndFlush();
    }
}

// The next screen opens only after the current one reports the end of its exit, hence an exit
// event after each click. Back and a chosen difficulty must lead to exactly one of the two
// screens; Hard arrives at the race selection as 2.
TEST_F(MetaMapLoadTest, ANewCampaignGoesFromTheDifficultyToTheRaceSelectionOrBackToTheMenu)
{
    for (const char* button : {"Back", "Hard"}) {
        SCOPED_TRACE(button);
        ActivateScreenByName(kMenu, 0);
        Click(kMenu, "NewCampaign");
        Event(kMenu, "OnScreenExitEnd");
        Click("MetaMapSelectDifficultyLevel", button);
        Event("MetaMapSelectDifficultyLevel", "OnScreenExitEnd");
        const bool chosen = std::string(button) != "Back";
        EXPECT_EQ(Active("MetaMapRaceSelection"), chosen);
        EXPECT_EQ(Active(kMenu), !chosen);
        if (chosen) {
            EXPECT_EQ(frontEnd.GetFormAs<MetaMapRaceSelection>()->GetDifficulty(), 2);
        }
        DeactivateAllScreensAndFlush();
    }
}

// Stores a campaign, leaves it, and brings it back from the file alone. The owner of one territory
// is noted before the save and compared after the load.
TEST_F(MetaMapLoadTest, ACampaignSavedFromTheMenuLoadsBackThroughTheLoadScreen)
{
    ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
    Campaign().SetBattleTerritory(kMeadow);
    const int32_t owner = Campaign().GetTerritoryOwner(kMeadow);
    ActivateScreenByName(kMenu, 0);
    Click(kMenu, "SaveCampaign");
    Event(kMenu, "OnScreenExitEnd");
    Event(kDialog, "OnTextPanelEnterEnd");
    TypeName(u"Round trip");
    Click(kDialog, "Save");
    // Cleared before the dialog closes, so that the enter call found below can come only from the
    // menu being shown again afterwards.
    Movie(kMenu).ClearCalls();
    Event(kDialog, "OnScreenExitEnd");
    EXPECT_TRUE(Has(Calls(kMenu), "_root.OnScreenEnter"));
    EXPECT_FALSE(Menu().IsUnsaved());
    // Back right after the save asks nothing.
    Click(kMenu, "Back");
    EXPECT_FALSE(Active(kBox));
    Event(kMenu, "OnScreenExitEnd");
    EXPECT_TRUE(Active("MainMenu"));
    // With the campaign gone from memory, the one found after loading must have come from the
    // file.
    EXPECT_FALSE(Campaign().HasCampaign());
    DeactivateAllScreensAndFlush();

    // Entering the campaign map again: the menu, and the save to load.
    ActivateScreenByName(kLoad, 0);
    // Two frames, as the load screen spends the first on being drawn and does its work in the
    // second.
    Frame();
    Frame();
    ASSERT_TRUE(Active(kMenu));
    Click(kMenu, "LoadCampaign");
    Event(kMenu, "OnScreenExitEnd");
    Event(kDialog, "OnTextPanelEnterEnd");
    Select(0);
    Click(kDialog, "Load");
    Event(kDialog, "OnScreenExitEnd");
    EXPECT_TRUE(Campaign().HasCampaign());
    EXPECT_EQ(Campaign().GetTerritoryOwner(kMeadow), owner);
    EXPECT_EQ(ActiveOf({kMenu, kDialog, "MetaMapMapView"}), std::vector<std::string>{"MetaMapMapView"});
}

// A damaged save must be noticed at loading, not at listing: the menu still offers it, the attempt
// leaves no campaign, and the message opens over a menu that has not closed.
TEST_F(MetaMapLoadTest, ASaveThatCannotBeLoadedSaysSoAndTheMenuStays)
{
    ASSERT_TRUE(Campaign().StartCampaign(kHerd, 1));
    char out[260];
    ASSERT_TRUE(app.SaveSinglePlayerGame(u"Broken", nullptr, out, sizeof out));
    Campaign().EndCampaign();
    {
        // Cut the file short: its header stays listable, its state does not read.
        const std::filesystem::path file =
            m_dir / "profile" / "Singleplayer" / "SaveGames" / (std::string(out) + ".cmp");
        // Saving hands back the name without folder or extension, so the path is put together
        // here; the check stops the test before a wrong path is cut.
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    }
    ActivateScreenByName(kMenu, 0);
    // The shortened file is still found and offered, which proves that the failure below comes
    // from reading its state.
    ASSERT_FALSE(Menu().GetContinueFile().empty());
    Click(kMenu, "ContinueCampaign");
    Event(kMenu, "OnScreenExitEnd");
    EXPECT_FALSE(Campaign().HasCampaign());
    EXPECT_EQ(ActiveOf({kMenu, "MetaMapMapView", kBox}), (std::vector<std::string>{kMenu, kBox}));
    EXPECT_EQ(Box().GetMessage(), Text(MetaMapMainMenu::kLoadFailed));
}

} // namespace mm_load_test

namespace mm_load_test {

// The dialog as a player uses it with the mouse on its movie, which tells
// by itself when its panels have come in: a save typed and stored, then
// loaded from the list.
TEST_F(MetaMapLoadTest, APlayerSavesAndLoadsWithThePointerOnTheMovie)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    const auto click = [&](float x, float y) {
        // A click is a press and a release at the same point; the frame afterwards lets the
        // screens act on it.
        for (int32_t kind : {Plat::InputEventKind::Press, Plat::InputEventKind::Release}) {
            Plat::InputEvent event;
            event.kind = kind;
            event.key = Plat::InputKey::MouseLeft;
            event.x = x;
            event.y = y;
            screens.HandleInput(event);
        }
        Frame();
    };
    const auto clickButton = [&](const char* name) {
        // An element the movie does not show has no centre. The lambda then clicks nothing and
        // returns false, which the callers assert on.
        const std::optional<UI::Point2f> at = screens.GetMovieElementCentre(kDialog, name);
        if (at) click(at->x, at->y);
        return at.has_value();
    };
    std::vector<int> results;
    ASSERT_TRUE(ShowCampaignSaveScreen([&](bool done) { results.push_back(done ? 1 : 0); }));
    Frame();
    ASSERT_NE(Movie(kDialog).GetPlayer(), nullptr);
    // Gives the movie 0.4 seconds to bring its panels in and send its own events; no
    // OnTextPanelEnterEnd is sent by hand in this test.
    for (int i = 0; i < 40; ++i) Frame();
    TypeName(u"Meadow");
    // The dialog updates its buttons in a frame, so the typed name needs one before Save can be
    // clicked.
    Frame();
    ASSERT_TRUE(clickButton("Save"));
    // Time for the exit to play, since the result is checked right after.
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_EQ(results, std::vector<int>{1});
    EXPECT_EQ(SaveNames(), std::vector<std::u16string>{u"Meadow"});

    ASSERT_TRUE(ShowCampaignLoadScreen([&](bool done) { results.push_back(done ? 1 : 0); }));
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_EQ(ListedSaves(), 1);
    const UI::Rect2f list = *screens.GetWidgetRect(kDialog, "lstSaveGames");
    // Aims just below the top edge of the list, so that the click lands on its first row, the only
    // save there is.
    click(list.CentreX(), list.top + 0.015f);
    Frame();
    ASSERT_TRUE(clickButton("Load"));
    for (int i = 0; i < 40; ++i) Frame();
    // Both dialogs add to the same vector: the first 1 is the save, the second the load.
    EXPECT_EQ(results, (std::vector<int>{1, 1}));
}

} // namespace mm_load_test
