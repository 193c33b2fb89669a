// The load and save popup on temporary save and playback folders: what it
// lists for each kind, what loading, saving, overwriting and deleting hand
// to the application or do to the files, and the widgets of each mode.
#include "Src/FrontEnd/UIFrontEnd/Forms/LoadGamePopupForm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

namespace {

namespace stdfs = std::filesystem;

// The application's save side: saves write a small saved game (or fail
// after leaving a half-written temporary file, as a full disk does) and
// the requests are recorded.
class SaveApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    // Hands out the member itself, so a test switches the form's behaviour by changing info, for
    // instance with SetCampaignBattle, before it shows the popup.
    GameInfo* GetAppGameInfo() override { return &info; }
    // Replaces the caller's list with campaignSaves in the order the test wrote it; nothing is
    // sorted here.
    void ListSinglePlayerSaves(std::vector<SaveGameEntry>& list) override { list = campaignSaves; }
    bool LoadSinglePlayerSave(const char* fileName) override
    {
        campaignLoads.emplace_back(fileName);
        return true;
    }
    bool DeleteSinglePlayerSave(const char* fileName) override
    {
        campaignDeletes.emplace_back(fileName);
        return true;
    }
    bool SaveSinglePlayerGame(const char16_t* title, const char* previousName, char* out, size_t size) override
    {
        return Save("player:Singleplayer/SaveGames/", title, previousName, out, size);
    }
    bool SaveGame(const char16_t* title, const char* previousName, char* out, size_t size) override
    {
        // The call carries no kind, so the folder follows the game type: Skirmish goes to the
        // multiplayer folder, any other type to the campaign folder.
        const char* folder =
            info.GetGameType() == GameType::Skirmish ? LoadSaveForm::kMultiplayerFolder : LoadSaveForm::kCampaignFolder;
        return Save(folder, title, previousName, out, size);
    }
    bool SaveLastRecording(const char16_t* title, const char* source, char* out) override
    {
        saves.push_back({title, source ? source : ""});
        // The signature passes no buffer size, so the bound is fixed here. On failure out becomes
        // an empty string, and on success no recording file is written, just its name reported.
        std::snprintf(out, 260, "%s", failSaves ? "" : "playback:new.rec");
        return !failSaves;
    }
    void RequestLoadGame(const ScenarioInfo& savedGame) override { loads.emplace_back(savedGame.GetPath()); }
    bool RequestPlayback(const char* path) override
    {
        playbacks.emplace_back(path);
        return true;
    }

    struct SaveCall {
        std::u16string title;
        // A null previous name is stored as "", so a test checks for a new save by comparing with
        // an empty string.
        std::string previous;
    };
    bool Save(const char* folder, const char16_t* title, const char* previousName, char* out, size_t size)
    {
        // Recorded before the failure check, so failed saves count as well. The new name below
        // also relies on this order: the first call finds a size of 1 and becomes savegame1.
        // Overwrites raise the number too, so a new save after savegame1 and one overwrite is
        // savegame3.
        saves.push_back({title, previousName ? previousName : ""});
        const std::string name = previousName ? previousName : "savegame" + std::to_string(saves.size());
        const std::string path = std::string(folder) + name + ".sav";
        if (failSaves) {
            // The half-written data goes to a name ending in .sav.tmp and the function returns
            // before it touches the .sav itself, so a save that was to be replaced keeps its
            // bytes.
            WriteSave((path + ".tmp").c_str(), u"half", true);
            out[0] = '\0';
            return false;
        }
        WriteSave(path.c_str(), title, false);
        // Reports the bare name, without folder or extension; this is the string that a test sees
        // in its callback.
        std::snprintf(out, size, "%s", name.c_str());
        return true;
    }
    // A saved game whose header carries the display name (cut short: a
    // file the reader cannot take).
    static void WriteSave(const char* path, const std::u16string& name, bool cut)
    {
        // The file is built in memory first, so that its full size is known when a cut version is
        // wanted.
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        chunky.WriteFolderChunk(Chunky::MakeID("SVGM"), 2004);
        chunky.WriteDataChunk(Chunky::MakeID("WMHD"), WorldManager::kHeaderVersion);
        // The header is written by hand, field by field, so the order and the width of the fields
        // must keep matching what the reader expects at kHeaderVersion. The casts fix the width.
        // "zubr" is the mod name that the fixture's acceptor lets through; with another name the
        // acceptor would refuse the save.
        adapter.Write(uint32_t(2));
        adapter.Write(int32_t(64));
        adapter.WriteString(std::string("zubr"));
        adapter.WriteString(name);
        adapter.WriteString(std::u16string(u"about"));
        adapter.Write(int32_t(ScenarioInfo::Type_SinglePlayer));
        // Two chunks are open, the data chunk inside the folder chunk, so two pops are needed, the
        // inner one first.
        chunky.PopChunk();
        chunky.PopChunk();
        std::string os = path;
        // Turns os from an alias path into a real one in place, since std::ofstream knows nothing
        // of aliases. A failed ASSERT leaves just this function; the caller carries on with the
        // test marked as failed.
        ASSERT_TRUE(FilePath::ConvertFromAlias(os, FilePath::Mode_Write)) << path;
        std::ofstream file(os, std::ios::binary);
        // Integer division: a stream of 101 bytes is cut to 50.
        const size_t bytes = cut ? stream.GetSize() / 2 : stream.GetSize();
        file.write(reinterpret_cast<const char*>(stream.GetData()), static_cast<std::streamsize>(bytes));
    }

    // Not owned. The fixture points it at its own front end in SetUp and sets it back to null in
    // TearDown.
    FrontEnd* frontEnd = nullptr;
    GameInfo info;
    bool failSaves = false;
    std::vector<SaveGameEntry> campaignSaves;
    std::vector<std::string> campaignLoads, campaignDeletes, loads, playbacks;
    std::vector<SaveCall> saves;
};

class LoadSaveFormTest : public ProfileFolderTest {
protected:
    void SetUp() override
    {
        ProfileFolderTest::SetUp();
        // The directories are made before the aliases are set on them. The two SaveGames folders
        // lie under "player", so the single alias for that folder serves both.
        for (const char* folder :
             {"campaign", "player/Multiplayer/SaveGames", "player/Singleplayer/SaveGames", "playback"})
            MakeFolder(folder);
        FilePath::AddAlias("campaign", "test", 150, FilePathHD::Create((m_dir / "campaign").string().c_str(), 3));
        FilePath::AddAlias("player", "test", 150, FilePathHD::Create((m_dir / "player").string().c_str(), 3));
        FilePath::AddAlias("playback", "test", 150, FilePathHD::Create((m_dir / "playback").string().c_str(), 3));
        // Stricter than accepting everything: just the mod name that WriteSave puts in its headers
        // passes.
        GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
        // The titles the tests ask for come from this table: "Failed" is 1950, "Delete" is 23113
        // and "Overwrite" is 23115. Change a text here and the matching Asked calls have to change
        // as well.
        Write("loc/english/t.loc", "1950\tFailed\n1951\tNo recording\n1952\tNo save\n23113\tDelete\n"
                                   "23114\tDelete it?\n23115\tOverwrite\n23116\tOverwrite it?\n");
        ASSERT_FALSE(Localizer::ResLoadFolder((m_dir / "loc/english").string().c_str()).empty());
        app.frontEnd = &frontEnd;
        // The message box goes into the front end's table before the form is made; Box() fetches
        // it from this same entry.
        frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)] = MakeFrontEndMessageBox();
        form = std::make_unique<LoadSaveForm>();
    }
    void TearDown() override
    {
        // The form goes first, while the message box, the front end and the screens it works with
        // still exist. A test may have dropped the form already; resetting an empty unique_ptr
        // does nothing.
        form.reset();
        frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)].reset();
        app.frontEnd = nullptr;
        UI::ScreenManager::i().UnloadAllScreens();
        GetWorldManager().SetScenarioAcceptor(nullptr);
        ProfileFolderTest::TearDown();
    }

    // Saved games of the folder, the first newest.
    void WriteSaves(const char* folder, const std::vector<std::pair<std::string, std::u16string>>& saves)
    {
        // Files written one after another could share a timestamp, so the ages are set by hand:
        // the first entry is one hour old, the second two hours, and so on. One clock reading
        // serves the whole list, which keeps the steps exact.
        const auto now = stdfs::file_time_type::clock::now();
        for (size_t i = 0; i < saves.size(); ++i) {
            const std::string path = std::string(folder) + saves[i].first + ".sav";
            SaveApp::WriteSave(path.c_str(), saves[i].second, false);
            // A second copy, because ConvertFromAlias changes the string it is given and WriteSave
            // needed the alias form.
            std::string os = path;
            ASSERT_TRUE(FilePath::ConvertFromAlias(os, FilePath::Mode_Read));
            stdfs::last_write_time(os, now - std::chrono::hours(static_cast<int>(i) + 1));
        }
    }
    // Works just while the form's screen is loaded, since the result of FindScreen is dereferenced
    // directly. W, Rows, Type and the other helpers build on it and share that condition.
    static UI::Screen& Screen() { return *UI::ScreenManager::i().FindScreen(LoadSaveForm::kScreenName); }
    static UI::Widget& W(const char* name) { return *Screen().FindWidget(name); }
    // Reads the rows from the list widget on the screen rather than from the form, so tests
    // compare what a player would see. The keys behind the rows come from GetKeys.
    static std::vector<std::u16string> Rows()
    {
        UI::TextListBox list(&Screen(), "lstBoxGames");
        std::vector<std::u16string> rows;
        for (int32_t i = 0; i < list.GetItemCount(); ++i) rows.push_back(list.GetItemText(i));
        return rows;
    }
    static int32_t Selected() { return UI::TextListBox(&Screen(), "lstBoxGames").GetSelectedIndex(); }
    static void Pick(int32_t row) { ASSERT_TRUE(Screen().SelectListItem("lstBoxGames", row)); }
    static void Type(const std::u16string& name) { UI::EditText(&Screen(), "editTxtGameName").SetText(name); }
    static std::u16string Typed() { return UI::EditText(&Screen(), "editTxtGameName").GetText(); }
    static void Click(const char* button) { ASSERT_TRUE(Screen().ClickButton(button)); }
    UIMessageBox& Box() { return *frontEnd.GetFormAs<UIMessageBox>(UIFrontEnd::kMessageBoxScreen); }
    // Flushes before looking, so that a box requested by the last click counts. The title is what
    // tells the overwrite, delete and failure boxes apart, as they share one screen. It is read
    // after IsShown has passed, because the MessageBox screen may not be there otherwise.
    bool Asked(const std::u16string& title)
    {
        UI::ScreenManager::i().Flush();
        return Box().IsShown() &&
               UI::TextLabel(UI::ScreenManager::i().FindScreen("MessageBox"), "lblTitle").GetText() == title;
    }
    // Flushes on both sides: first so that the box is up before its button is clicked, then so
    // that the effects of the answer have settled when the test goes on. It also asserts that a
    // question was shown at all.
    void Answer(const char* button)
    {
        UI::ScreenManager::i().Flush();
        ASSERT_TRUE(Box().IsShown());
        ASSERT_TRUE(UI::ScreenManager::i().FindScreen("MessageBox")->ClickButton(button));
        UI::ScreenManager::i().Flush();
    }
    // A file that cannot be opened gives an empty string, so comparing with bytes read earlier
    // from a real save also catches a file that has vanished.
    std::string Bytes(const stdfs::path& path) const
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    SaveApp app;
    UIFrontEnd frontEnd;
    std::unique_ptr<LoadSaveForm> form;
};

TEST_F(LoadSaveFormTest, ListsEachKindsSavesNewestFirstWithTheirNames)
{
    WriteSaves("Campaign:", {{"c_new", u"Ford"}, {"c_old", u"Hill"}});
    // The file names are out of alphabetical order on purpose: sorting by name would put m_a
    // (Rout) ahead of m_b (Duel), while by age Duel comes first.
    WriteSaves(LoadSaveForm::kMultiplayerFolder, {{"m_b", u"Duel"}, {"m_a", u"Rout"}, {"m_c", u"Siege"}});
    app.campaignSaves = {{"map2", u"Second map"}, {"map1", u"First map"}};

    form->ShowLoad(LoadSaveForm::Kind_Campaign);
    EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive(LoadSaveForm::kScreenName));
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Ford", u"Hill"}));
    EXPECT_EQ(form->GetKeys(), (std::vector<std::string>{"c_new", "c_old"}));
    form->ShowLoad(LoadSaveForm::Kind_Skirmish);
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Duel", u"Rout", u"Siege"}));

    // A campaign-map game lists the campaign-map saves for kinds 0 and 1.
    app.info.SetCampaignBattle(true);
    // The save files written above are still on disk, so seeing just the two map entries shows
    // that the list now comes from the application. Its order is kept as given, Second map before
    // First map.
    for (int32_t kind : {LoadSaveForm::Kind_Campaign, LoadSaveForm::Kind_Skirmish}) {
        form->ShowLoad(kind);
        EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Second map", u"First map"}));
        EXPECT_EQ(form->GetKeys(), (std::vector<std::string>{"map2", "map1"}));
    }
}

TEST_F(LoadSaveFormTest, LoadHandsTheSelectionToTheApplication)
{
    WriteSaves("Campaign:", {{"c_one", u"One"}});
    WriteSaves(LoadSaveForm::kMultiplayerFolder, {{"m_one", u"Duel"}});
    app.campaignSaves = {{"map1", u"First map"}};

    form->ShowLoad(LoadSaveForm::Kind_Campaign);
    Click("btnLoad"); // nothing selected: nothing happens
    EXPECT_TRUE(app.loads.empty());
    Pick(0);
    // Selecting a row copies its display name into the name box, in load mode too.
    EXPECT_EQ(Typed(), u"One");
    Click("btnLoad");
    form->ShowLoad(LoadSaveForm::Kind_Skirmish);
    ASSERT_TRUE(Screen().ActivateListItem("lstBoxGames", 0)); // a double click loads too
    // Each path is the folder alias plus the key, without the .sav extension. The first came from
    // the button, the second from activating the row.
    EXPECT_EQ(app.loads,
              (std::vector<std::string>{"Campaign:c_one", std::string(LoadSaveForm::kMultiplayerFolder) + "m_one"}));
    EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive(LoadSaveForm::kScreenName)) << "the popup stays open";

    app.info.SetCampaignBattle(true);
    form->ShowLoad(LoadSaveForm::Kind_Campaign);
    Pick(0);
    Click("btnLoad");
    // A campaign-map save is passed on as its bare key, with no folder in front, and through
    // LoadSinglePlayerSave instead of RequestLoadGame.
    EXPECT_EQ(app.campaignLoads, std::vector<std::string>{"map1"});
}

TEST_F(LoadSaveFormTest, WidgetsFollowModeKindAndCampaignMap)
{
    struct Case {
        bool save;
        int32_t kind;
        bool map;
        // grpSaveRecorded, grpLoadRecorded, grpSaveSP, grpLoadSP, grpSaveSkirmish,
        // grpLoadSkirmish, btnLoad/grpLoad, btnSave/grpSave, radios shown,
        // radioSkirmish checked, radioRecorded checked, name box enabled
        const char* expected;
    };
    // Kinds are 0 campaign, 1 skirmish and 2 recorded. Take loading kind 1 without a map,
    // "000001101100": the ones at places 6, 7, 9 and 10 are grpLoadSkirmish, the load button with
    // its group, the radios, and radioSkirmish checked. With a map the same kind gives
    // "000100100000": grpLoadSP replaces the skirmish group and the radios are hidden.
    const Case cases[] = {
        {false, 0, false, "000100100000"}, {false, 1, false, "000001101100"}, {false, 2, false, "010000101010"},
        {false, 0, true, "000100100000"},  {false, 1, true, "000100100000"},  {true, 0, false, "001000010001"},
        {true, 1, false, "000010010001"},  {true, 2, false, "100000010001"},  {true, 1, true, "001000010001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.save ? "save" : "load") + " kind " + std::to_string(c.kind) + (c.map ? " map" : ""));
        // Set before the popup is shown, so that the form picks its widgets with the flag already
        // in place.
        app.info.SetCampaignBattle(c.map);
        if (c.save) {
            form->ShowSave(c.kind, nullptr);
        } else {
            form->ShowLoad(c.kind);
        }
        // The order must stay that of the list in Case. Where two widgets share a place, a 1 needs
        // both visible, so a 0 there does not prove that both are hidden.
        const std::string got = {
            W("grpSaveRecorded").visible ? '1' : '0',
            W("grpLoadRecorded").visible ? '1' : '0',
            W("grpSaveSP").visible ? '1' : '0',
            W("grpLoadSP").visible ? '1' : '0',
            W("grpSaveSkirmish").visible ? '1' : '0',
            W("grpLoadSkirmish").visible ? '1' : '0',
            W("btnLoad").visible && W("grpLoad").visible ? '1' : '0',
            W("btnSave").visible && W("grpSave").visible ? '1' : '0',
            W("radioSkirmish").visible && W("radioRecorded").visible ? '1' : '0',
            UI::RadioButton(&Screen(), "radioSkirmish").GetChecked() ? '1' : '0',
            UI::RadioButton(&Screen(), "radioRecorded").GetChecked() ? '1' : '0',
            W("editTxtGameName").enabled ? '1' : '0',
        };
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(W("btnDelete").visible && W("btnCancel").visible && W("lstBoxGames").visible);
    }
}

TEST_F(LoadSaveFormTest, RadioButtonsSwitchTheSkirmishLoadsSource)
{
    WriteSaves(LoadSaveForm::kMultiplayerFolder, {{"m_one", u"Duel"}});
    form->ShowLoad(LoadSaveForm::Kind_Skirmish);
    // No recording was written to the playback folder, so the list must empty; a row left over
    // from the skirmish list would show that it was not refilled. The switch back has to bring
    // Duel in again.
    ASSERT_TRUE(Screen().ClickRadioButton("radioRecorded"));
    EXPECT_EQ(form->GetKind(), LoadSaveForm::Kind_Recorded);
    EXPECT_TRUE(Rows().empty());
    ASSERT_TRUE(Screen().ClickRadioButton("radioSkirmish"));
    EXPECT_EQ(form->GetKind(), LoadSaveForm::Kind_Skirmish);
    EXPECT_EQ(Rows(), std::vector<std::u16string>{u"Duel"});
}

TEST_F(LoadSaveFormTest, SavingANewNameAndTheNameLimit)
{
    std::vector<std::string> saved;
    // The callback gets the kind and the name the application reported. Joined they read "0
    // savegame1": 0 is Kind_Campaign, and savegame1 is the name SaveApp makes for its first save.
    form->ShowSave(LoadSaveForm::Kind_Campaign, [&saved](int32_t kind, const std::string& path) {
        saved.push_back(std::to_string(kind) + " " + path);
    });
    Click("btnSave"); // an empty name does nothing
    EXPECT_TRUE(app.saves.empty());

    UI::EditText box(&Screen(), "editTxtGameName");
    box.SetText(u"abcdefghijklmnopqrstuvwxy"); // 25: cut to 24
    EXPECT_EQ(Typed(), u"abcdefghijklmnopqrstuvwx");
    Click("btnSave");
    ASSERT_EQ(app.saves.size(), 1u);
    EXPECT_EQ(app.saves[0].title, u"abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(app.saves[0].previous, "") << "a new save replaces nothing";
    EXPECT_EQ(saved, std::vector<std::string>{"0 savegame1"});
    // The list was empty, so no existing name could match and no overwrite question may appear.
    EXPECT_FALSE(Box().IsShown());
}

TEST_F(LoadSaveFormTest, OverwriteAsksAndOnlyYesReplaces)
{
    WriteSaves("Campaign:", {{"c_ford", u"Ford"}});
    const stdfs::path old = m_dir / "campaign" / "c_ford.sav";
    const std::string oldBytes = Bytes(old);
    int closed = 0;
    // Counts successful saves: one for FORD and one for the confirmed overwrite of Ford, hence the
    // 2 at the end. The refused overwrite adds nothing.
    form->ShowSave(LoadSaveForm::Kind_Campaign, [&closed](int32_t, const std::string&) { ++closed; });

    // Another letter case is another name: a new save, no question.
    Type(u"FORD");
    Click("btnSave");
    EXPECT_FALSE(Asked(u"Overwrite"));
    ASSERT_EQ(app.saves.size(), 1u);
    EXPECT_EQ(app.saves[0].previous, "");

    Type(u"Ford");
    Click("btnSave");
    ASSERT_TRUE(Asked(u"Overwrite"));
    Answer("btnNo");
    EXPECT_EQ(app.saves.size(), 1u);
    EXPECT_EQ(Bytes(old), oldBytes);
    EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive(LoadSaveForm::kScreenName));

    // The name box still holds Ford after the No, so a second click asks again without any typing.
    Click("btnSave");
    ASSERT_TRUE(Asked(u"Overwrite"));
    Answer("btnYes");
    // The count went from 1 to 2, so the answer No sent nothing to the application. SaveApp reuses
    // the passed name for its file instead of making a new one.
    ASSERT_EQ(app.saves.size(), 2u);
    EXPECT_EQ(app.saves[1].previous, "c_ford") << "the old file's name is passed";
    EXPECT_EQ(closed, 2);
}

// A save that fails half way (the disk fills) keeps the save it was to
// replace; a failed save says so.
TEST_F(LoadSaveFormTest, AFailedOverwriteKeepsTheOldFile)
{
    WriteSaves("Campaign:", {{"c_ford", u"Ford"}});
    const stdfs::path old = m_dir / "campaign" / "c_ford.sav";
    const std::string oldBytes = Bytes(old);
    // Set after WriteSaves, which writes its file directly and is not affected by the flag. From
    // here on SaveApp records a request, leaves a temporary file and reports failure.
    app.failSaves = true;
    int closed = 0;
    form->ShowSave(LoadSaveForm::Kind_Campaign, [&closed](int32_t, const std::string&) { ++closed; });
    Type(u"Ford");
    Click("btnSave");
    Answer("btnYes");
    ASSERT_EQ(app.saves.size(), 1u);
    EXPECT_EQ(app.saves[0].previous, "c_ford");
    EXPECT_EQ(Bytes(old), oldBytes);
    EXPECT_EQ(closed, 0);
    // The question box closes after its answer; the failure shows next.
    UI::ScreenManager::i().Update(0.016f);
    EXPECT_TRUE(Asked(u"Failed"));
    // Hidden by hand so that the last check of this test cannot pass on the box that is still up
    // from this failure.
    Box().Hide();
    form->ShowLoad(LoadSaveForm::Kind_Campaign);
    // Exactly one row is expected, so a leftover of the failed save must not turn up as a second
    // entry.
    EXPECT_EQ(Rows(), std::vector<std::u16string>{u"Ford"}) << "the old save is still listed";

    // A failed save of a new name says so at once.
    form->ShowSave(LoadSaveForm::Kind_Recorded, nullptr);
    Type(u"Morning");
    Click("btnSave");
    EXPECT_TRUE(Asked(u"Failed"));
}

TEST_F(LoadSaveFormTest, DeleteAsksAndKeepsTheRowBeforeSelected)
{
    WriteSaves(LoadSaveForm::kMultiplayerFolder,
               {{"m_1", u"One"}, {"m_2", u"Two"}, {"m_3", u"Three"}, {"m_4", u"Four"}});
    form->ShowLoad(LoadSaveForm::Kind_Skirmish);
    Click("btnDelete"); // nothing selected: no question
    EXPECT_FALSE(Box().IsShown());

    // Row 2 is Three, the save in m_3.sav.
    Pick(2);
    Click("btnDelete");
    ASSERT_TRUE(Asked(u"Delete"));
    Answer("btnNo");
    EXPECT_EQ(Rows().size(), 4u);

    // No new Pick: the selection has to survive the answer No, or this click would ask nothing and
    // Answer would fail.
    Click("btnDelete");
    Answer("btnYes");
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"One", u"Two", u"Four"}));
    EXPECT_FALSE(stdfs::exists(m_dir / "player" / "Multiplayer" / "SaveGames" / "m_3.sav"));
    // Row 2 was removed, so the selection moves to row 2 - 1 = 1, which is Two. Checking the file
    // as well as the rows shows that the save is gone from the disk, not just from the list.
    EXPECT_EQ(Selected(), 1) << "the third deleted selects the second";

    Pick(0);
    Click("btnDelete");
    Answer("btnYes");
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Two", u"Four"}));
    // There is no row before row 0, so the selection is cleared instead of moving to the new first
    // row.
    EXPECT_EQ(Selected(), UI::TextListBox::LBI_Null) << "the first deleted selects nothing";

    app.info.SetCampaignBattle(true);
    app.campaignSaves = {{"map1", u"First map"}};
    form->ShowLoad(LoadSaveForm::Kind_Campaign);
    Pick(0);
    Click("btnDelete");
    Answer("btnYes");
    // For a campaign map the form hands the key to the application, which owns those saves,
    // instead of removing a file itself.
    EXPECT_EQ(app.campaignDeletes, std::vector<std::string>{"map1"});
}

TEST_F(LoadSaveFormTest, EscapeAndCancelClose)
{
    // Both ways run on the same form, so the second pass also shows that a popup closed once can
    // be opened again.
    for (bool escape : {true, false}) {
        form->ShowLoad(LoadSaveForm::Kind_Campaign);
        ASSERT_TRUE(UI::ScreenManager::i().IsScreenActive(LoadSaveForm::kScreenName));
        if (escape) {
            Plat::InputEvent event;
            event.kind = Plat::InputEventKind::Press;
            event.key = Plat::InputKey::Escape;
            // The event goes straight to the form, past any input routing. True means that the
            // form took the key.
            EXPECT_TRUE(form->OnInput(event));
        } else {
            Click("btnCancel");
        }
        // Closing is checked after a Flush, as the screen may stay active until the manager has
        // handled the request.
        UI::ScreenManager::i().Flush();
        EXPECT_FALSE(UI::ScreenManager::i().IsScreenActive(LoadSaveForm::kScreenName));
    }
}

// The game's own popup (what GameUI makes through the maker): Load opens
// it to load, Save to save, and a successful save calls `closed`.
TEST_F(LoadSaveFormTest, TheGamesPopupOpensInEachModeAndTellsASave)
{
    form.reset(); // the game's popup takes the screen
    // A local, so the popup is destroyed at the end of the test body, before TearDown unloads the
    // screens.
    std::unique_ptr<GameUILoadSavePopup> popup = MakeInGameLoadSavePopup();
    UI::ScreenManager& screens = UI::ScreenManager::i();
    popup->ShowLoad(LoadSaveForm::Kind_Skirmish);
    screens.Flush();
    EXPECT_TRUE(screens.IsScreenActive(LoadSaveForm::kScreenName));
    EXPECT_TRUE(W("btnLoad").visible && W("grpLoadSkirmish").visible && !W("btnSave").visible);

    int closed = 0;
    // This callback takes no arguments, unlike the form's own, which gets the kind and the path.
    // The popup is switched from load to save while still open, so the load button has to
    // disappear.
    popup->ShowSave(LoadSaveForm::Kind_Campaign, [&closed] { ++closed; });
    screens.Flush();
    EXPECT_TRUE(W("btnSave").visible && W("grpSaveSP").visible && !W("btnLoad").visible);
    Type(u"Dusk");
    Click("btnSave");
    ASSERT_EQ(app.saves.size(), 1u);
    EXPECT_EQ(closed, 1);
    // The popup is used on after its first save without being shown again. The failed one must
    // leave closed at 1.
    app.failSaves = true;
    Type(u"Night");
    Click("btnSave");
    EXPECT_EQ(closed, 1) << "a failed save does not close";
}

} // namespace
