// The player profiles screen on a temporary profiles folder: creating,
// deleting and accepting profiles as the player does, and what the list,
// the title and the profile manager show after each step.
#include "Src/FrontEnd/UIFrontEnd/Forms/PlayerProfileForm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

namespace {

// The application double hands out whatever front end the fixture stores in it. The pointer is
// null outside the span between SetUp and TearDown, and the application does not own it.
class ProfileScreenApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    FrontEnd* frontEnd = nullptr;
};

// Puts the real form, message box and profile manager on a temporary folder. The static helpers
// reach the screen through the ScreenManager singleton, so they work only after SetUp has created
// it; Box and Answer also need the fixture's own front end.
class PlayerProfileScreen : public ProfileFolderTest {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below write and read under m_dir.
        ProfileFolderTest::SetUp();
        // One text per line, number and text split by a tab. The tests compare 1683 to 1686 with
        // what the box shows; 22170 and 22171 are never compared.
        Write("loc/english/t.loc", "1683\tNo profiles\n1684\tNone chosen\n1685\tProfile\n1686\tCannot create\n"
                                   "22170\tDelete?\n22171\tReally delete?\n");
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with a null form.
        ASSERT_FALSE(Localizer::ResLoadFolder((m_dir / "loc/english").string().c_str()).empty());
        CreatePlayerProfileMan();
        app.frontEnd = &frontEnd;
        // The box goes into the table slot of its own screen id, which is where Box() looks it up
        // again.
        frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)] = MakeFrontEndMessageBox();
        form = std::make_unique<PlayerProfileForm>();
        // The screen gets a raw pointer; the fixture remains the owner of the form.
        ASSERT_NE(UI::ScreenManager::i().CreateScreen(PlayerProfileForm::kScreenName, form.get()), nullptr);
        // Accepting a profile leads to the main menu, so that screen has to be loaded before a
        // test can see it become active.
        UI::ScreenManager::i().LoadScreen("MainMenu");
    }
    void TearDown() override
    {
        // The form and the box go while the front end, the screens and the profile manager still
        // exist. The base comes last, mirroring SetUp.
        form.reset();
        frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)].reset();
        app.frontEnd = nullptr;
        UI::ScreenManager::i().UnloadAllScreens();
        DestroyPlayerProfileMan();
        ProfileFolderTest::TearDown();
    }

    static UI::Screen& Screen() { return *UI::ScreenManager::i().FindScreen(PlayerProfileForm::kScreenName); }
    static UI::Widget& W(const char* name) { return *Screen().FindWidget(name); }
    // Everything is deactivated first, so a main menu brought up by an earlier accept does not
    // still count as active after reopening.
    static void Open()
    {
        UI::ScreenManager::i().DeactivateAllScreens();
        ActivateScreenByName(PlayerProfileForm::kScreenName, 0);
    }
    // Types the name into the box as a player does (the box's own limit
    // applies) and ends with the Create button or with Enter.
    static void Type(const std::u16string& name, bool enter)
    {
        // A second EditText bound to the same widget name writes into the box the form reads. The
        // asserts below leave just this helper when they fail; the calling test goes on.
        UI::EditText box(&Screen(), "editNewProfileName");
        box.SetText(name);
        if (enter) {
            box.StartCapturing();
            ASSERT_TRUE(Screen().CompleteEdit("editNewProfileName", false));
        } else {
            ASSERT_TRUE(Screen().ClickButton("btnCreate"));
        }
    }
    // Sends a single key press to the profile screen. The form acts on Enter and Escape but still
    // reports them as not consumed, hence the expected false.
    static void Key(int32_t key)
    {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.key = key;
        EXPECT_FALSE(Screen().NotifyInput(event)) << "the keys are not consumed";
    }
    UIMessageBox& Box() { return *frontEnd.GetFormAs<UIMessageBox>(UIFrontEnd::kMessageBoxScreen); }
    // Flushes on both sides: before, so that the box asked for by the previous click is up; after,
    // so that the caller sees the result of the answer. It fails if no box is shown.
    void Answer(const char* button)
    {
        UI::ScreenManager::i().Flush();
        ASSERT_TRUE(Box().IsShown());
        ASSERT_TRUE(UI::ScreenManager::i().FindScreen("MessageBox")->ClickButton(button));
        UI::ScreenManager::i().Flush();
    }
    static std::vector<std::u16string> Rows()
    {
        std::vector<std::u16string> rows;
        for (const UI::ListItem& item : W("listBoxProfiles").items) rows.push_back(item.text);
        return rows;
    }
    // A negative index means no selection and gives "-", the same mark Current() uses for a null
    // name.
    static std::u16string Selected()
    {
        const UI::Widget& list = W("listBoxProfiles");
        return list.selected < 0 ? u"-" : list.items[static_cast<size_t>(list.selected)].text;
    }
    static std::u16string Current()
    {
        const char16_t* name = GetPlayerProfileMan()->GetCurrentProfileName();
        return name != nullptr ? name : u"-";
    }

    ProfileScreenApp app;
    UIFrontEnd frontEnd;
    std::unique_ptr<PlayerProfileForm> form;
};

// The steps form one story on one fixture: each starts from the state the previous one left, so
// they cannot be reordered or run alone.
TEST_F(PlayerProfileScreen, CreateDeleteAndAcceptAsAPlayerDoes)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::u16string> rows;
        std::u16string selected; // "-" none
        // Stays empty while the selection has merely fallen back to row 0, as after creating Ann.
        // It fills once a row is picked or the current profile is selected on reopening.
        std::u16string title;
        std::u16string current; // "-" none
        bool menu;              // the main menu came up
    };
    const std::vector<Step> steps = {
        {"open with no profile", [] { Open(); }, {}, u"-", u"", u"-", false},
        {"an empty name creates nothing", [] { Type(u"", false); }, {}, u"-", u"", u"-", false},
        {"create Ann", [] { Type(u"Ann", false); }, {u"Ann"}, u"Ann", u"", u"-", false},
        // Not made current or selected: the selection falls back to row 0.
        {"create Bob with Enter", [] { Type(u"Bob", true); }, {u"Ann", u"Bob"}, u"Ann", u"", u"-", false},
        {"a taken name does nothing", [] { Type(u"Bob", false); }, {u"Ann", u"Bob"}, u"Ann", u"", u"-", false},
        {"21 characters are cut to 20",
         [] { Type(u"abcdefghijklmnopqrstu", false); },
         {u"Ann", u"Bob", u"abcdefghijklmnopqrst"},
         u"Ann",
         u"",
         u"-",
         false},
        {"pick Bob",
         [] { Screen().SelectListItem("listBoxProfiles", 1); },
         {u"Ann", u"Bob", u"abcdefghijklmnopqrst"},
         u"Bob",
         u"Bob",
         u"-",
         false},
        {"accept Bob",
         [] { Screen().ClickButton("btnAccept"); },
         {u"Ann", u"Bob", u"abcdefghijklmnopqrst"},
         u"Bob",
         u"Bob",
         u"Bob",
         true},
        {"reopen: the current profile is selected",
         [] { Open(); },
         {u"Ann", u"Bob", u"abcdefghijklmnopqrst"},
         u"Bob",
         u"Bob",
         u"Bob",
         false},
        {"delete Bob, answer No",
         [this] {
             // The click only raises the question. With No, Bob keeps his row, the selection and
             // his place as current profile.
             Screen().ClickButton("btnDelete");
             Answer("btnNo");
         },
         {u"Ann", u"Bob", u"abcdefghijklmnopqrst"},
         u"Bob",
         u"Bob",
         u"Bob",
         false},
        {"delete Bob, answer Yes: no profile is current, row 0 is selected",
         [this] {
             // Bob was both row 1 and the current profile, so Yes has to clear the title and the
             // current name as well as the row.
             Screen().ClickButton("btnDelete");
             Answer("btnYes");
         },
         {u"Ann", u"abcdefghijklmnopqrst"},
         u"Ann",
         u"",
         u"-",
         false},
        {"Escape accepts the selected row",
         [] { Key(Plat::InputKey::Escape); },
         {u"Ann", u"abcdefghijklmnopqrst"},
         u"Ann",
         u"",
         u"Ann",
         true},
        {"reopen and double-click the second row",
         [] {
             // Bob's deletion moved the 20-character name from row 2 to row 1. Reopening selects
             // Ann, made current by Escape, so the pick and the activation must both take effect
             // to replace her.
             Open();
             Screen().SelectListItem("listBoxProfiles", 1);
             Screen().ActivateListItem("listBoxProfiles", 1);
         },
         {u"Ann", u"abcdefghijklmnopqrst"},
         u"abcdefghijklmnopqrst",
         u"abcdefghijklmnopqrst",
         u"abcdefghijklmnopqrst",
         true},
    };
    UI::ScreenManager& screens = UI::ScreenManager::i();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        // Screen changes requested by the step have to be carried out before the active screens
        // are checked.
        screens.Flush();
        EXPECT_EQ(Rows(), s.rows);
        EXPECT_EQ(Selected(), s.selected);
        EXPECT_EQ(W("titlePlayerProfile").text, s.title);
        EXPECT_EQ(Current(), s.current);
        EXPECT_EQ(screens.IsScreenActive("MainMenu"), s.menu);
        EXPECT_EQ(screens.IsScreenActive(PlayerProfileForm::kScreenName), !s.menu);
        // The name box is emptied even when nothing was created, as with the taken name.
        EXPECT_TRUE(W("editNewProfileName").text.empty());
        // Compares the manager with the list, so a row without a profile, or the reverse, is
        // noticed.
        EXPECT_EQ(GetPlayerProfileMan()->GetProfileCount(), s.rows.size());
    }
}

TEST_F(PlayerProfileScreen, AcceptWithoutAChoiceOnlyTellsThePlayer)
{
    struct Case {
        const char* what;
        bool withProfile;
        bool clearSelection;
        const char16_t* message;
    };
    // The order matters: the first case needs an empty manager, and the profile made for the
    // second one stays.
    const Case cases[] = {
        {"no profile at all", false, false, u"No profiles"},
        {"a profile but the selection cleared", true, true, u"None chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made directly through the manager, so it has to exist before Open for the list to pick
        // it up.
        if (c.withProfile) GetPlayerProfileMan()->CreateProfile(u"Cy");
        Open();
        // Written straight into the widget, since the screen would otherwise select a row by
        // itself.
        if (c.clearSelection) W("listBoxProfiles").selected = -1;
        Key(Plat::InputKey::Enter);
        UI::ScreenManager::i().Flush();
        EXPECT_TRUE(Box().IsShown());
        EXPECT_EQ(Box().GetTitle(), u"Profile");
        EXPECT_EQ(Box().GetMessage(), c.message);
        EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive(PlayerProfileForm::kScreenName));
        EXPECT_FALSE(UI::ScreenManager::i().IsScreenActive("MainMenu"));
        EXPECT_FALSE(GetPlayerProfileMan()->HasCurrentProfile());
        // Closes the box so that the next case does not find it still shown.
        Answer("btnOk");
    }
}

// A profile the manager cannot make on disk (a Profiles folder that cannot
// be written: a file in its place here) is told in the box and in the log;
// a name the manager holds equal in another case stays silent. Nothing else
// changes: no row, no current profile, the screen stays.
TEST_F(PlayerProfileScreen, AProfileThatCannotBeMadeIsTold)
{
    // Ann takes the first place, which is why the log line below names Profile2 as the folder for
    // Bob.
    GetPlayerProfileMan()->CreateProfile(u"Ann");
    struct Case {
        const char* what;
        const char16_t* name;
        bool blockFolder;
        bool told;
    };
    // The blocking case must stay last, because the file put in place of the folder is not removed
    // again.
    const Case cases[] = {
        {"taken in another case", u"ann", false, false},
        {"no folder can be made", u"Bob", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.blockFolder) {
            // This also wipes Ann's folder, yet her row is still expected below: the list follows
            // the manager's profiles, not a new look at the disk. With a plain file named
            // Profiles, making Profiles/Profile2 fails with "Not a directory".
            std::filesystem::remove_all(m_dir / "Profiles");
            Write("Profiles", "not a folder");
        }
        Open();
        // Starts capturing after Open, so the log holds what the attempt to create writes and
        // nothing from opening the screen.
        db::CaptureSink log;
        Type(c.name, false);
        UI::ScreenManager::i().Flush();
        EXPECT_EQ(Box().IsShown(), c.told);
        EXPECT_EQ(log.Count("GAME -- Failed to create player profile Bob: cannot make the folder '" +
                            (m_dir / "Profiles/Profile2").string() + "': Not a directory"),
                  c.told ? 1u : 0u)
            << testing::PrintToString(log.Texts());
        if (c.told) {
            EXPECT_EQ(Box().GetTitle(), u"Profile");
            EXPECT_EQ(Box().GetMessage(), u"Cannot create");
            // Kept inside the condition because Answer fails when no box is up.
            Answer("btnOk");
        }
        EXPECT_EQ(Rows(), std::vector<std::u16string>{u"Ann"});
        EXPECT_EQ(Current(), u"-");
        EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive(PlayerProfileForm::kScreenName));
        EXPECT_FALSE(UI::ScreenManager::i().IsScreenActive("MainMenu"));
    }
}

} // namespace
