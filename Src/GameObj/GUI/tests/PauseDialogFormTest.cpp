// The pause dialog's offer per game, its pause while open, the keys that
// close it and its buttons; the in-game message box.
#include "Src/GameObj/GUI/BasicMessageBox.h"
#include "Src/GameObj/GUI/PauseDialogForm.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture that runs one real PauseDialogForm on a screen of the shared ScreenManager, with the
// game behind it replaced by hooks. The hooks answer questions from the fixture's fields and write
// each request to calls as text, so a test sets the fields, opens the dialog and compares the log.
// The form lives for the whole test and is opened again for each table row, so fields and log
// carry over unless a row resets them.
class PauseDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI::ScreenManager& screens = UI::ScreenManager::i();
        m_form = std::make_unique<PauseDialogForm>(screens.LoadScreen(PauseDialogForm::kScreenName), Hooks());
    }
    void TearDown() override
    {
        // The form was built on a screen that the manager hands out, so it goes before the screens
        // are unloaded.
        m_form.reset();
        UI::ScreenManager::i().UnloadAllScreens();
    }

    PauseDialogForm::Hooks Hooks()
    {
        PauseDialogForm::Hooks hooks;
        // The question hooks capture this and read the field at each call, so a change made after
        // SetUp still reaches the form.
        hooks.gameType = [this] { return gameType; };
        hooks.isPlayback = [this] { return playback; };
        hooks.isCampaignBattle = [this] { return campaignBattle; };
        hooks.savePermission = [this] { return savePermission; };
        hooks.setPausedByDialog = [this](bool pause) { calls.push_back(pause ? "pause" : "resume"); };
        hooks.showCursor = [this](bool show) { calls.push_back(show ? "cursor on" : "cursor off"); };
        hooks.showMessage = [this](uint32_t title, uint32_t text, int32_t buttons) {
            calls.push_back("message " + std::to_string(title) + " " + std::to_string(text) + " " +
                            std::to_string(buttons));
        };
        hooks.openSave = [this](int32_t list, std::function<void()> closed) {
            calls.push_back("save " + std::to_string(list));
            // Kept rather than run, so that a test decides when the save pop-up counts as closed.
            saveClosed = std::move(closed);
        };
        hooks.openLoad = [this](int32_t list) { calls.push_back("load " + std::to_string(list)); };
        hooks.openOptions = [this] { calls.push_back("options in game"); };
        hooks.requestQuit = [this] { calls.push_back("quit"); };
        hooks.requestExit = [this] { calls.push_back("exit"); };
        hooks.requestRestart = [this] { calls.push_back("restart"); };
        return hooks;
    }

    // The name must exist on the screen, since the lookup's result is dereferenced at once.
    static UI::Widget& Button(const char* name)
    {
        return *UI::ScreenManager::i().FindWidget(PauseDialogForm::kScreenName, name);
    }
    static void Open()
    {
        UI::ScreenManager::i().ActivateScreen(PauseDialogForm::kScreenName, 0);
        // Finishes what the activation left pending, so callers can check the dialog straight
        // away.
        UI::ScreenManager::i().Flush();
    }
    static bool IsOpen() { return UI::ScreenManager::i().IsScreenActive(PauseDialogForm::kScreenName); }
    static void Close()
    {
        UI::ScreenManager::i().DeactivateScreen(PauseDialogForm::kScreenName);
        UI::ScreenManager::i().Flush();
    }
    // The click's result is dropped: a refused click shows up as a missing entry in calls.
    static void Press(const char* name)
    {
        UI::ScreenManager::i().FindScreen(PauseDialogForm::kScreenName)->ClickButton(name);
        UI::ScreenManager::i().Flush();
    }

    // The default is a skirmish with saving allowed, which the key test uses unchanged.
    int32_t gameType = 2;
    bool playback = false;
    bool campaignBattle = false;
    int32_t savePermission = 0;
    std::vector<std::string> calls;
    std::function<void()> saveClosed;
    std::unique_ptr<PauseDialogForm> m_form;
};

TEST_F(PauseDialog, WhatItOffersAndWhetherItPausesFollowTheGame)
{
    struct Case {
        const char* name;
        int32_t gameType;
        bool playback;
        bool campaignBattle;
        int32_t savePermission;
        bool restart, load, save, pauses;
    };
    // Type 3 alone offers nothing and runs on, but with campaignBattle set it offers load and
    // pauses. Permission 1 still offers save, as the refusal comes only on the press; every row
    // with permission 2 goes without it.
    const Case cases[] = {
        {"single-player mission", 1, false, false, 0, true, true, true, true},
        {"skirmish", 2, false, false, 0, true, true, true, true},
        {"skirmish during a script event", 2, false, false, 1, true, true, true, true},
        {"multiplayer: the game runs on", 3, false, false, 2, false, false, false, false},
        {"playback", 2, true, false, 2, false, true, false, true},
        {"campaign battle", 3, false, true, 2, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gameType = c.gameType;
        playback = c.playback;
        campaignBattle = c.campaignBattle;
        savePermission = c.savePermission;
        // Cleared before opening, because the entries that opening makes are part of what is
        // compared.
        calls.clear();
        Open();
        for (const auto& [name, offered] :
             {std::pair{"btnRestart", c.restart}, std::pair{"btnLoad", c.load}, std::pair{"btnSave", c.save}}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Button(name).visible, offered);
            EXPECT_EQ(Button(name).enabled, offered);
        }
        // Asked while the dialog is open, since closing it gives the pause back.
        EXPECT_EQ(m_form->IsPausedByDialog(), c.pauses);
        Close();
        // The whole log is compared, so order counts, and a game that was not paused must not get
        // a "resume" either.
        const std::vector<std::string> paused = {"pause", "cursor on", "resume", "cursor off"};
        const std::vector<std::string> runsOn = {"cursor on", "cursor off"};
        EXPECT_EQ(calls, c.pauses ? paused : runsOn);
    }
}

TEST_F(PauseDialog, EnterEscapeAndF10CloseItOtherKeysDoNot)
{
    struct Case {
        int32_t kind;
        int32_t key;
        bool closes;
    };
    // The last row uses a key that closes on a press, so it shows that the event's kind matters as
    // well as the key.
    const Case cases[] = {
        {Plat::InputEventKind::Press, Plat::InputKey::Enter, true},
        {Plat::InputEventKind::Press, Plat::InputKey::Escape, true},
        {Plat::InputEventKind::Press, Plat::InputKey::F10, true},
        {Plat::InputEventKind::Press, 'A', false},
        {Plat::InputEventKind::Release, Plat::InputKey::Escape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Open();
        Plat::InputEvent event;
        event.kind = c.kind;
        event.key = c.key;
        event.state = 1;
        // The event goes straight to the form, whose return value must agree with whether the
        // dialog closes.
        EXPECT_EQ(m_form->OnInput(event), c.closes);
        UI::ScreenManager::i().Flush();
        EXPECT_EQ(IsOpen(), !c.closes);
        // Rows that leave the dialog open need this, so that the next row starts from a closed
        // one.
        Close();
    }
}

TEST_F(PauseDialog, ButtonsAskTheGameWithTheListOfTheGameType)
{
    struct Case {
        const char* name;
        int32_t gameType;
        bool playback;
        int32_t savePermission;
        const char* button;
        std::vector<std::string> calls;
    };
    // Type 1 uses list 0 and type 2 list 1; a playback uses list 1 even with type 3. With
    // permission 1 the save press gives a message and opens no list.
    const Case cases[] = {
        {"save a mission", 1, false, 0, "btnSave", {"save 0"}},
        {"save a skirmish", 2, false, 0, "btnSave", {"save 1"}},
        {"save during a script event", 1, false, 1, "btnSave", {"message 22240 22241 4"}},
        {"load in a mission", 1, false, 0, "btnLoad", {"load 0"}},
        {"load in a skirmish", 2, false, 0, "btnLoad", {"load 1"}},
        {"load in a playback", 3, true, 2, "btnLoad", {"load 1"}},
        {"options", 2, false, 0, "btnGameOptions", {"options in game"}},
        {"quit", 2, false, 0, "btnQuit", {"quit"}},
        {"exit", 2, false, 0, "btnExit", {"exit"}},
        {"restart", 2, false, 0, "btnRestart", {"restart"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gameType = c.gameType;
        playback = c.playback;
        savePermission = c.savePermission;
        Open();
        // Cleared after opening, so only the press is logged. The exact match also shows that the
        // press leaves the dialog open: closing would add "resume" and "cursor off".
        calls.clear();
        Press(c.button);
        EXPECT_EQ(calls, c.calls);
        Close();
    }
    // Options open over the dialog; Resume closes it; a closed save pop-up
    // closes the dialog too.
    gameType = 2;
    // The last row left playback off and the save permission at 0, so the save press below reaches
    // openSave.
    Open();
    // The openOptions hook only logs, so if this screen becomes active, the form itself did it.
    UI::ScreenManager::i().LoadScreen("OptionsPopup");
    Press("btnGameOptions");
    EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive("OptionsPopup"));
    Press("btnResume");
    EXPECT_FALSE(IsOpen());
    Open();
    Press("btnSave");
    ASSERT_TRUE(saveClosed);
    // Plays the part of the pop-up closing, through the callback the form passed to openSave.
    saveClosed();
    UI::ScreenManager::i().Flush();
    EXPECT_FALSE(IsOpen());
}

// The in-game box is the shared box on the screen of the same name, shown
// as the pause dialog shows its notices (no callback).
TEST(BasicMessageBoxTest, ShowsTheButtonsOfTheMaskAndAClickHidesIt)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    {
        // The inner scope destroys the box before the screens are unloaded.
        BasicMessageBox box;
        EXPECT_STREQ(box.GetScreenName(), "MessageBox");
        box.SetTitleLoc(22240);
        box.SetMessageLoc(22241);
        box.ShowButtons(BasicMessageBox::Button_Ok);
        screens.Flush();
        EXPECT_TRUE(screens.IsScreenActive("MessageBox"));
        // Compared with the localizer's own result, so the test does not depend on the wording.
        EXPECT_EQ(screens.FindWidget("MessageBox", "lblTitle")->text, Localizer::FormatText(22240).text);
        EXPECT_EQ(screens.FindWidget("MessageBox", "lblMsg")->text, Localizer::FormatText(22241).text);
        UI::Screen* screen = screens.FindScreen("MessageBox");
        // Tried before OK, because the OK click hides the whole box and a refusal would then prove
        // nothing about the mask.
        EXPECT_FALSE(screen->ClickButton("btnYes")) << "a hidden button";
        EXPECT_TRUE(screen->ClickButton("btnOk"));
        screens.Flush();
        EXPECT_FALSE(box.IsShown());
    }
    screens.UnloadAllScreens();
}

} // namespace
