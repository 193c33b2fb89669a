// The online account forms against a lobby that writes down its requests:
// the log-on, creation and nickname forms' ways through the screens (the
// lobby's results, the patch check, Back and Cancel), the creation form's
// checks, the nickname edit keeping what the player typed, and "Remember
// me" keeping a token from the lobby in a file of the user's own, never the
// password.
#include "Src/FrontEnd/tests/MultiplayerFormsTestSupport.h"

#include <sys/stat.h>

#include <fstream>

#include "Engine/Script/LuaConfigHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/OnlineAccountForms.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/RememberedLogin.h"

namespace {

using AccountPosts = std::vector<std::string>;
using AccountScreens = std::vector<std::string>;

// The lobby's token calls: tokens issued in order, and the revoked ones.
class AccountTokens final : public OnlineLoginTokens {
public:
    // Each call is recorded, even when no token is given out. The number in the token is the count
    // after recording, so the first is tok1 and the second tok2; one digit is enough for up to
    // nine. An empty string stands for a refusal.
    std::u16string IssueToken(const std::u16string& nick) override
    {
        issued.push_back(nick);
        return issue ? u"tok" + std::u16string(1, static_cast<char16_t>(u'0' + issued.size())) : u"";
    }
    void RevokeToken(const std::u16string& token) override { revoked.push_back(mptest::Narrow(token.c_str())); }
    // Set to false, this makes the lobby refuse every token asked for.
    bool issue = true;
    std::vector<std::u16string> issued;
    std::vector<std::string> revoked;
};

// Fixture that runs the account forms against a recording lobby and its own source of tokens.
// Tests put values in the profile, open a form, act on its widgets, report the lobby's answer, and
// then compare the requests, the screens and the messages.
class OnlineAccountFormsTest : public mptest::MultiplayerFormsTest {
protected:
    void SetUp() override
    {
        // The base comes first, since the directory, the profile and the application used here are
        // its own.
        MultiplayerFormsTest::SetUp();
        // The token file is placed in the test's directory, so a run neither reads nor overwrites
        // one the user really has.
        SetRememberedLoginPath((m_dir / "online_login.token").string());
        SetOnlineLoginTokens(&tokens);
        // No menu is passed on the way to these forms, so the online lobby they talk to is made
        // here.
        app.CreateLobby(Lobby::kGameSpy);
        DeactivateAllScreensAndFlush();
    }
    void TearDown() override
    {
        // The forms' code holds a plain pointer to the fixture's token source. It is withdrawn
        // here, while the fixture still exists, so that later code cannot call into a destroyed
        // object.
        SetOnlineLoginTokens(nullptr);
        SetRememberedLoginPath("");
        MultiplayerFormsTest::TearDown();
    }
    // Writes one text into the profile's player_info table. Each push is matched by a pop, which
    // leaves the profile at its former level for the code that uses it next.
    void SetInfo(const char* key, const std::u16string& value)
    {
        profile.PushTable("player_info");
        LCSetWString(profile, key, value);
        profile.PopTable();
    }
    std::u16string Info(const char* key)
    {
        std::u16string value;
        profile.PushTable("player_info");
        LCGetWString(profile, key, value);
        profile.PopTable();
        return value;
    }
    static std::u16string Edit(const char* screen, const char* edit)
    {
        return UI::EditText(Screen(screen), edit).GetText();
    }
    // Sets the whole text at once, without going through the keyboard as Type does.
    static void SetEdit(const char* screen, const char* edit, const std::u16string& text)
    {
        UI::EditText(Screen(screen), edit).SetText(text);
    }
    // Types lowercase letters and digits into the edit as the player does.
    static void Type(const char* screen, const char* edit, const std::string& text)
    {
        // One key press for each character, so the form sees every state in between: typing "ab"
        // makes it ask about "a" and then about "ab". The characters are added to what the edit
        // already holds.
        for (char c : text) Press(c, screen, edit);
    }
    static bool Checked(const char* screen, const char* check)
    {
        return UI::CheckButton(Screen(screen), check).GetChecked();
    }
    // The active screens once the pending switches are made.
    static AccountScreens Screens()
    {
        // A form's switch of screens takes effect at the flush. Reading the list without it could
        // still give the screens from before the switch.
        UI::ScreenManager::i().Flush();
        return ActiveScreens();
    }
    // The last LIE_Initialise in full; empty for none.
    std::string LastSignOn() const
    {
        // A sign-on is written as nickname, e-mail address, password and a final 1 for creating an
        // account or 0 for logging on, with bars between them: "Ann||pw|0" is a log-on without an
        // address.
        return app.Current()->signOns.empty() ? std::string() : app.Current()->signOns.back();
    }
    std::string TokenFile() const
    {
        // A missing file reads as an empty string, so a test that needs the file to be there has
        // to check that separately.
        std::ifstream in(m_dir / "online_login.token");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The log-on form opens over the main menu, and the requests sent while opening are dropped,
    // so that a test sees only what its own actions cause.
    void OpenLogOn()
    {
        Open("MainMenu");
        Open("GamespyLoginPopup");
        ClearPosted();
    }

    // Given to the forms' code by address in SetUp, so it has to live as long as the fixture does.
    AccountTokens tokens;
};

TEST_F(OnlineAccountFormsTest, LogOnFillsItselfFromTheProfile)
{
    // Each row pairs what is stored with what the form must show. A token counts only for the
    // nickname it was issued to: kept for "Kept", it fills the form for that name and leaves the
    // password empty for "Other".
    struct Case {
        const char* why;
        std::u16string nick;
        std::u16string password; // in the profile
        bool remembered;         // a token is kept for "Kept"
        std::u16string shownNick;
        std::u16string shownPassword;
        bool ticked;
        bool enter;
    };
    const std::u16string token = u"tok1";
    const Case cases[] = {
        {"nothing stored: the profile's name", u"", u"", false, u"Tester", u"", false, false},
        {"an older profile's plain password", u"Old", u"secret", false, u"Old", u"secret", true, true},
        {"a kept token for the nickname", u"Kept", u"", true, u"Kept", token, true, true},
        {"a kept token for another nickname", u"Other", u"", true, u"Other", u"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Any token kept by an earlier row goes first, so that the rows without one really start
        // with nothing stored.
        ForgetRememberedLogin();
        if (c.remembered) {
            ASSERT_TRUE(RememberLogin(u"Kept"));
            // With the list emptied the numbering starts over, so the next token issued is tok1
            // again whatever the order of the rows.
            tokens.issued.clear();
        }
        // Both values are written in every row, even when empty, because the profile still holds
        // those of the row before.
        SetInfo("nick_name", c.nick);
        SetInfo("password", c.password);
        // The form fills its fields as it opens, so it must be closed before it can pick up the
        // new profile.
        DeactivateAllScreensAndFlush();
        OpenLogOn();
        EXPECT_EQ(Edit("GamespyLoginPopup", "lblNickname"), c.shownNick);
        // A kept token appears in the password field itself, and that is how it is later sent in
        // the password's place.
        EXPECT_EQ(Edit("GamespyLoginPopup", "lblPassword"), c.shownPassword);
        EXPECT_EQ(Checked("GamespyLoginPopup", "checkboxPassword"), c.ticked);
        // Enter is enabled only in the rows that end up with something in the password field.
        EXPECT_EQ(UI::Button(Screen("GamespyLoginPopup"), "btnEnter").GetEnabled(), c.enter);
        // A plain password is gone from the profile once read.
        EXPECT_EQ(Info("password"), u"");
    }
}

TEST_F(OnlineAccountFormsTest, LogOnResults)
{
    // Each row is a result code with the requests, screens and message that must follow it. A
    // title of 0 stands for no message, and a text of -1 skips the check of the text.
    struct Case {
        const char* why;
        int32_t code;
        bool noAutoPatch;
        AccountPosts posted; // after the result
        AccountScreens screens;
        uint32_t title;
        int32_t text; // -1: none checked
    };
    const Case cases[] = {
        {"wrong password", 2, false, {}, {"MainMenu", "GamespyLoginPopup", "MessageBox"}, 22011, 22016},
        {"service away", 3, false, {}, {"MainMenu", "GamespyLoginPopup", "MessageBox"}, 22011, 22017},
        {"signed on: the patch check",
         0,
         false,
         {"CheckForPatch"},
         {"MainMenu", "GamespyLoginPopup", "MessageBox"},
         22130,
         22131},
        // The online lobby, as it opens, makes the player invitable to a team.
        {"signed on, no automatic patch", 0, true, {"Invitable 1"}, {"GamespyLobby"}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HideMessageBox();
        DeactivateAllScreensAndFlush();
        // The same code 0 leads two ways. With automatic patching the form asks for the patch
        // check and waits in a message; without it the player goes straight to the online lobby.
        app.noAutoPatch = c.noAutoPatch;
        SetInfo("nick_name", u"Ann");
        OpenLogOn();
        Type("GamespyLoginPopup", "lblPassword", "pw");
        Click("GamespyLoginPopup", "btnEnter");
        // Exactly "pw" must arrive in every row. As typing adds to the field, this also shows that
        // nothing was left in it from the row before.
        EXPECT_EQ(LastSignOn(), "Ann||pw|0");
        EXPECT_EQ(BoxText(), Loc(22012));
        // The sign-on is dropped here, so that the list below holds only what the result itself
        // caused.
        ClearPosted();
        Report(LobbyOutputEvent_LogInResult(c.code));
        EXPECT_EQ(Posted(), c.posted);
        EXPECT_EQ(Screens(), c.screens);
        EXPECT_EQ(BoxTitle(), c.title == 0 ? u"" : Loc(c.title));
        if (c.text >= 0) {
            EXPECT_EQ(BoxText(), Loc(static_cast<uint32_t>(c.text)));
        }
        // A failed log-on is no longer waited for: a lost connection then
        // changes nothing.
        if (c.code != 0) {
            EXPECT_FALSE(fe.GetFormAs<GameSpyLogonForm>()->IsWaiting());
        }
    }
    app.noAutoPatch = false;
}

TEST_F(OnlineAccountFormsTest, ThePatchCheckLeadsToTheLobbyOrItsCancel)
{
    // Three runs through the same log-on, which part after result 0: no update is offered, an
    // update is offered but not accepted, and the player cancels while waiting for the answer.
    SetInfo("nick_name", u"Ann");
    OpenLogOn();
    Type("GamespyLoginPopup", "lblPassword", "pw");
    Click("GamespyLoginPopup", "btnEnter");
    Report(LobbyOutputEvent_LogInResult(0));
    Report(LobbyOutputEvent_PatchQueryResult(false));
    EXPECT_EQ(Screens(), AccountScreens{"GamespyLobby"});

    // An offered update that does not check is not offered.
    DeactivateAllScreensAndFlush();
    OpenLogOn();
    Type("GamespyLoginPopup", "lblPassword", "pw");
    Click("GamespyLoginPopup", "btnEnter");
    Report(LobbyOutputEvent_LogInResult(0));
    Report(LobbyOutputEvent_PatchQueryResult(true, u"1.1", u"http://patches.example/update.bin"));
    // The faulty offer does not keep the player out: the lobby opens as it does without an update,
    // with a message over it.
    EXPECT_EQ(Screens(), (AccountScreens{"GamespyLobby", "MessageBox"}));
    EXPECT_EQ(BoxText(), Loc(22134));

    // Cancel while the check runs goes back to the multiplayer menu.
    HideMessageBox();
    DeactivateAllScreensAndFlush();
    OpenLogOn();
    Type("GamespyLoginPopup", "lblPassword", "pw");
    Click("GamespyLoginPopup", "btnEnter");
    Report(LobbyOutputEvent_LogInResult(0));
    AnswerBox("btnCancel");
    // The multiplayer menu was not open before the log-on, so Cancel has to bring it up itself and
    // not merely uncover it.
    EXPECT_EQ(Screens(), (AccountScreens{"MainMenu", "MultiplayerMenu"}));
}

TEST_F(OnlineAccountFormsTest, RememberMeKeepsAServiceTokenInAPrivateFileNeverThePassword)
{
    SetInfo("nick_name", u"Ann");
    OpenLogOn();
    // An unusual word, so that finding it anywhere in the token file could only mean that the
    // password was written there.
    Type("GamespyLoginPopup", "lblPassword", "hunter2");
    UI::CheckButton(Screen("GamespyLoginPopup"), "checkboxPassword").SetChecked(true);
    Click("GamespyLoginPopup", "btnEnter");
    Report(LobbyOutputEvent_LogInResult(0));
    // The token is asked for under the nickname signed on with, once the lobby has accepted the
    // log-on.
    EXPECT_EQ(tokens.issued, std::vector<std::u16string>{u"Ann"});
    EXPECT_EQ(Info("password"), u"");
    EXPECT_EQ(TokenFile().find("hunter2"), std::string::npos);
    struct stat status = {};
    // The search above would also pass on a missing file, which reads as empty. Requiring stat to
    // succeed proves that a token file was written.
    ASSERT_EQ(::stat((m_dir / "online_login.token").c_str(), &status), 0);
    // Mode 0600 lets the owner read and write and gives no access to the group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // No temporary file may be left beside the real one, as it could hold a second copy of the
    // token.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "online_login.token.tmp"));

    // The next log-on sends the kept token, and keeps it.
    HideMessageBox();
    DeactivateAllScreensAndFlush();
    OpenLogOn();
    // Nothing is typed this time: the kept token already fills the password field, so Enter can be
    // pressed at once.
    Click("GamespyLoginPopup", "btnEnter");
    EXPECT_EQ(LastSignOn(), "Ann||tok1|0");
    Report(LobbyOutputEvent_LogInResult(0));
    // Still the single token from the first log-on. Signing on with a kept one must not ask for
    // another, which would leave the old one valid but forgotten.
    EXPECT_EQ(tokens.issued.size(), 1u);

    // Unticked, the token is revoked and the file goes.
    HideMessageBox();
    DeactivateAllScreensAndFlush();
    OpenLogOn();
    UI::CheckButton(Screen("GamespyLoginPopup"), "checkboxPassword").SetChecked(false);
    Click("GamespyLoginPopup", "btnEnter");
    Report(LobbyOutputEvent_LogInResult(0));
    // Deleting the file alone would not be enough, as the token would still be good at the
    // service, so both the revocation and the deletion are checked.
    EXPECT_EQ(tokens.revoked, std::vector<std::string>{"tok1"});
    EXPECT_FALSE(std::filesystem::exists(m_dir / "online_login.token"));

    // No token issued: nothing is kept, the password least of all.
    tokens.issue = false;
    // The caller is told of the refusal through the false result, and no file may appear in its
    // place.
    EXPECT_FALSE(RememberLogin(u"Ann"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "online_login.token"));
}

TEST_F(OnlineAccountFormsTest, ACreationFormTakesNoKeptTokenForItsPassword)
{
    SetInfo("nick_name", u"Ann");
    // A token is kept for the very nickname in the profile, the case in which the log-on form
    // would show tok1 as its password.
    ASSERT_TRUE(RememberLogin(u"Ann"));
    Open("GamespyCreatePopup");
    // Both fields stay empty because a token stands for an existing account. Taken over here, it
    // would become the new account's password.
    EXPECT_EQ(Edit("GamespyCreatePopup", "lblPassword"), u"");
    EXPECT_EQ(Edit("GamespyCreatePopup", "lblPasswordConfirm"), u"");
    // The tick is carried over even so: it reflects the player's wish to be remembered, not the
    // contents of the field.
    EXPECT_TRUE(Checked("GamespyCreatePopup", "btnRememberPassword"));
}

TEST_F(OnlineAccountFormsTest, TheNicknameEditKeepsWhatThePlayerTyped)
{
    SetInfo("nick_name", u"");
    OpenLogOn();
    // With no stored nickname the form shows the profile's name, so the field is emptied before
    // typing starts.
    SetEdit("GamespyLoginPopup", "lblNickname", u"");
    Type("GamespyLoginPopup", "lblNickname", "ab");
    // Every key sends the whole text so far to be checked, not just the new character.
    EXPECT_EQ(Posted(), (AccountPosts{"ValidateNickName a", "ValidateNickName ab"}));
    ClearPosted();
    struct Case {
        const char* why;
        const char16_t* answer;
        std::u16string shown;
    };
    // The rows share one open form and build on each other. The edit holds "ab" until the last row
    // replaces it, so the row that changes the text has to come last.
    const Case cases[] = {
        {"an empty answer leaves the edit", u"", u"ab"},
        {"the same name leaves it", u"ab", u"ab"},
        {"another name replaces it", u"ab_1", u"ab_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Report(LobbyOutputEvent_NickNameValidation(c.answer, 1));
        EXPECT_EQ(Edit("GamespyLoginPopup", "lblNickname"), c.shown);
        // The answer is not the player's change: nothing is asked again.
        EXPECT_TRUE(Posted().empty());
    }
}

TEST_F(OnlineAccountFormsTest, CreationChecksItsEntries)
{
    struct Case {
        const char16_t* email;
        const char16_t* password;
        const char16_t* confirmation;
        const char16_t* nick;
        uint32_t fault;
    };
    // The address needs something before the @ and a dot after it; the dot may come last, so
    // "a@b." passes while "a.b@c" does not. Passwords must match exactly, including case, and two
    // empty ones are refused although they are equal. The last row is wrong in every field and
    // yields 22210, so the address is judged first.
    const Case cases[] = {
        {u"a@b.c", u"pw", u"pw", u"Ann", 0},     {u"a@b.", u"pw", u"pw", u"Ann", 0},
        {u"", u"pw", u"pw", u"Ann", 22210},      {u"@b.c", u"pw", u"pw", u"Ann", 22210},
        {u"a@bc", u"pw", u"pw", u"Ann", 22210},  {u"a.b@c", u"pw", u"pw", u"Ann", 22210},
        {u".@", u"pw", u"pw", u"Ann", 22210},    {u"a@b.c", u"", u"", u"Ann", 22212},
        {u"a@b.c", u"pw", u"pW", u"Ann", 22212}, {u"a@b.c", u"pw", u"pw", u"", 22211},
        {u"bad", u"", u"x", u"", 22210},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameSpyCreateForm::Validate(c.email, c.password, c.confirmation, c.nick), c.fault)
            << mptest::Narrow(c.email) << " " << mptest::Narrow(c.password) << "/" << mptest::Narrow(c.confirmation)
            << " " << mptest::Narrow(c.nick);
    }
    // The form shows the fault as title and text and sends nothing.
    Open("GamespyCreatePopup");
    ClearPosted();
    SetEdit("GamespyCreatePopup", "lblEmail", u"a@b.c");
    SetEdit("GamespyCreatePopup", "lblPassword", u"pw");
    SetEdit("GamespyCreatePopup", "lblPasswordConfirm", u"other");
    Click("GamespyCreatePopup", "btnCreate");
    // The fault's number serves for both the title and the text, hence the same number twice.
    EXPECT_EQ(BoxTitle(), Loc(22212));
    EXPECT_EQ(BoxText(), Loc(22212));
    // An empty string here means that no sign-on was sent in this test at all.
    EXPECT_EQ(LastSignOn(), "");
}

TEST_F(OnlineAccountFormsTest, CreationAndTheTakenNickname)
{
    // The nickname is never typed on the creation form below; it has to come from the profile.
    SetInfo("nick_name", u"Ann");
    OpenLogOn();
    Click("GamespyLoginPopup", "btnCreate");
    EXPECT_EQ(Screens(), (AccountScreens{"MainMenu", "GamespyCreatePopup"}));
    EXPECT_TRUE(UI::EditText(Screen("GamespyCreatePopup"), "lblEmail").IsCapturing());
    SetEdit("GamespyCreatePopup", "lblEmail", u"ann@example.org");
    SetEdit("GamespyCreatePopup", "lblPassword", u"pw");
    SetEdit("GamespyCreatePopup", "lblPasswordConfirm", u"pw");
    Click("GamespyCreatePopup", "btnCreate");
    EXPECT_EQ(LastSignOn(), "Ann|ann@example.org|pw|1");
    EXPECT_EQ(BoxText(), Loc(22013));

    // Taken: the nickname form, with the lobby's suggestions to pick from.
    Report(LobbyOutputEvent_LogInResult(6));
    // Code 6 takes the waiting message down as well: the nickname form stands directly over the
    // main menu.
    EXPECT_EQ(Screens(), (AccountScreens{"MainMenu", "GamespyNicknameTaken"}));
    // The event carries only a pointer to the names, so they live in a local that outlasts the
    // report.
    const std::vector<std::u16string> names = {u"Ann1", u"Ann_x"};
    Report(LobbyOutputEvent_SuggestNicknames(&names));
    // List positions count from zero, so 1 is the second suggestion, and picking it copies the
    // name into the edit.
    ASSERT_TRUE(Screen("GamespyNicknameTaken")->SelectListItem("lstSuggestedNames", 1));
    EXPECT_EQ(Edit("GamespyNicknameTaken", "lblNickname"), u"Ann_x");
    Click("GamespyNicknameTaken", "btnCreate");
    // The e-mail address and password typed before go with the new name.
    EXPECT_EQ(LastSignOn(), "Ann_x|ann@example.org|pw|1");

    // Code 5 goes back to the creation form once the message is read.
    Report(LobbyOutputEvent_LogInResult(5));
    EXPECT_EQ(BoxTitle(), Loc(22011));
    AnswerBox("btnOk");
    EXPECT_EQ(Screens(), (AccountScreens{"MainMenu", "GamespyCreatePopup"}));
    // The profile takes the new name at this point already, although no account has been created
    // yet.
    EXPECT_EQ(Info("nick_name"), u"Ann_x");

    // Another refusal stays on the creation form with its message.
    Click("GamespyCreatePopup", "btnCreate");
    Report(LobbyOutputEvent_LogInResult(2));
    EXPECT_EQ(Screens(), (AccountScreens{"MainMenu", "MessageBox", "GamespyCreatePopup"}));
    EXPECT_EQ(BoxText(), Loc(22016));
    AnswerBox("btnOk");

    // Created: stored, then the patch check.
    app.noAutoPatch = true;
    // Nothing is typed again: the creation form must still hold its entries after both refusals
    // for this request to go out.
    Click("GamespyCreatePopup", "btnCreate");
    Report(LobbyOutputEvent_LogInResult(0));
    EXPECT_EQ(Screens(), AccountScreens{"GamespyLobby"});
    // The address is stored once the account exists. The password is not, which the next check
    // makes sure of.
    EXPECT_EQ(Info("email_address"), u"ann@example.org");
    EXPECT_EQ(Info("password"), u"");
    app.noAutoPatch = false;
}

TEST_F(OnlineAccountFormsTest, WaysBack)
{
    // Each row leaves one form in one way and names the screens that must result. The log-on form
    // leads back to the multiplayer menu; the creation and nickname forms lead back to the log-on
    // form.
    struct Case {
        const char* why;
        const char* screen;
        const char* button; // null: Escape
        bool cancelWait;    // Cancel on the waiting message instead
        AccountScreens screens;
        // Cancelling a pending creation must make one fresh lobby. Cancelling a log-on, or leaving
        // by Back or Escape with no request under way, must make none.
        size_t lobbies; // lobbies made
    };
    const Case cases[] = {
        {"log-on Back", "GamespyLoginPopup", "btnBack", false, {"MainMenu", "MultiplayerMenu"}, 0},
        {"log-on Escape", "GamespyLoginPopup", nullptr, false, {"MainMenu", "MultiplayerMenu"}, 0},
        {"log-on Cancel", "GamespyLoginPopup", "btnEnter", true, {"MainMenu", "MultiplayerMenu"}, 0},
        {"creation Back", "GamespyCreatePopup", "btnBack", false, {"MainMenu", "GamespyLoginPopup"}, 0},
        {"creation Escape", "GamespyCreatePopup", nullptr, false, {"MainMenu", "GamespyLoginPopup"}, 0},
        {"creation Cancel", "GamespyCreatePopup", "btnCreate", true, {"MainMenu", "GamespyLoginPopup"}, 1},
        {"nickname Back", "GamespyNicknameTaken", "btnBack", false, {"MainMenu", "GamespyLoginPopup"}, 0},
        {"nickname Cancel", "GamespyNicknameTaken", "btnCreate", true, {"MainMenu", "GamespyLoginPopup"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HideMessageBox();
        DeactivateAllScreensAndFlush();
        SetInfo("nick_name", u"Ann");
        SetInfo("email_address", u"ann@example.org");
        Open("MainMenu");
        // The form is opened directly and not by way of the screen it returns to, so the way back
        // cannot depend on that screen lying beneath.
        Open(c.screen);
        SetEdit(c.screen, "lblNickname", u"Ann");
        // Enter stays disabled while the password is empty, so the log-on rows need one before the
        // button can be pressed.
        if (std::string(c.screen) == "GamespyLoginPopup") {
            Type(c.screen, "lblPassword", "pw");
        }
        if (std::string(c.screen) == "GamespyCreatePopup") {
            SetEdit(c.screen, "lblPassword", u"pw");
            SetEdit(c.screen, "lblPasswordConfirm", u"pw");
        }
        // The list of lobbies grows across the rows, so each row compares the growth and not the
        // total.
        const size_t before = app.lobbies.size();
        if (c.button != nullptr) {
            Click(c.screen, c.button);

        } else {
            Escape();
        }
        if (c.cancelWait) AnswerBox("btnCancel");
        EXPECT_EQ(Screens(), c.screens);
        EXPECT_EQ(app.lobbies.size() - before, c.lobbies);
    }
}

TEST_F(OnlineAccountFormsTest, TabMovesAlongTheCreationFormsEdits)
{
    Open("GamespyCreatePopup");
    auto* form = fe.GetFormAs<GameSpyCreateForm>();
    // The last entry repeats the first: after the confirmation the focus must wrap round to the
    // e-mail address. The loop starts at index 1 because the form opens with the address already
    // holding the keyboard.
    const char* order[] = {"lblEmail", "lblNickname", "lblPassword", "lblPasswordConfirm", "lblEmail"};
    for (size_t i = 1; i < std::size(order); ++i) {
        form->Tab(false);
        EXPECT_TRUE(UI::EditText(Screen("GamespyCreatePopup"), order[i]).IsCapturing()) << order[i];
    }
    // The loop ends on the address, so one step backwards has to wrap the other way, to the
    // confirmation.
    form->Tab(true);
    EXPECT_TRUE(UI::EditText(Screen("GamespyCreatePopup"), "lblPasswordConfirm").IsCapturing());
    // The Tab key in an edit that holds the keyboard, on both forms.
    Press(Plat::InputKey::Tab, "GamespyCreatePopup", "lblEmail");
    EXPECT_TRUE(UI::EditText(Screen("GamespyCreatePopup"), "lblNickname").IsCapturing());
    DeactivateAllScreensAndFlush();
    OpenLogOn();
    // The log-on form has two edits, so Tab moves from the password to the nickname and the next
    // press moves back. That second press names no edit and relies on the one now holding the
    // keyboard.
    Press(Plat::InputKey::Tab, "GamespyLoginPopup", "lblPassword");
    EXPECT_TRUE(UI::EditText(Screen("GamespyLoginPopup"), "lblNickname").IsCapturing());
    Press(Plat::InputKey::Tab);
    EXPECT_TRUE(UI::EditText(Screen("GamespyLoginPopup"), "lblPassword").IsCapturing());
}

TEST_F(OnlineAccountFormsTest, ALostConnectionWhileWaitingReturnsToTheMainMenu)
{
    SetInfo("nick_name", u"Ann");
    OpenLogOn();
    Report(LobbyOutputEvent_Disconnected(1)); // not waiting: ignored
    EXPECT_EQ(Screens(), (AccountScreens{"MainMenu", "GamespyLoginPopup"}));
    Type("GamespyLoginPopup", "lblPassword", "pw");
    Click("GamespyLoginPopup", "btnEnter");
    // The same report as before, but now a log-on is pending, so the form gives up and closes. The
    // waiting message must go with it, as the main menu has to be the only screen left.
    Report(LobbyOutputEvent_Disconnected(1));
    // The disconnection's message is the application's to show.
    EXPECT_EQ(Screens(), AccountScreens{"MainMenu"});
}

} // namespace

namespace {

// Every widget the online forms bind is laid out in its screen file: a
// missing one would leave its proxy unbound and the form silently short.
TEST_F(OnlineAccountFormsTest, TheScreenFilesHoldEveryWidgetTheFormsBind)
{
    // A screen with the names of the widgets looked up in it. A widget newly bound by one of the
    // forms needs its name added here to be covered.
    struct Case {
        const char* screen;
        std::vector<const char*> widgets;
    };
    const Case cases[] = {
        {"GamespyLoginPopup",
         {"lblNickname", "lblPassword", "btnEnter", "btnBack", "btnCreate", "checkboxPassword", "txtThoughtQuit"}},
        {"GamespyCreatePopup",
         {"lblNickname", "lblEmail", "lblPassword", "lblPasswordConfirm", "btnBack", "btnCreate", "btnRememberPassword",
          "txtThoughtQuit"}},
        {"GamespyNicknameTaken",
         {"lblNickname", "btnBack", "btnCreate", "btnMoreSuggestion", "lstSuggestedNames", "txtInfo"}},
        {"GamespyPatchList", {"listBoxStats", "btnOK", "btnCancel"}},
        {"GameSpyPatchDownLoad", {"btnOK", "lblPercent"}},
        {"PlayerStats", {"btnOK", "titlePlayerProfile", "listBoxStats", "artGameSpyLogo"}},
    };
    for (const Case& c : cases) {
        for (const char* widget : c.widgets) {
            // The screen and the widget are printed on failure, and the loop goes on, so one run
            // names everything that is absent.
            EXPECT_NE(UI::ScreenManager::i().FindWidget(c.screen, widget), nullptr) << c.screen << "/" << widget;
        }
    }
}

} // namespace
