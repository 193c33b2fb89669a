/*
 * Signs the player on through the application's lobby, or creates an account there, using three
 * forms that share one base. A form's activation handler fills its edits from the profile and
 * starts listening. Its main action then marks the form as waiting, puts up a Cancel box and posts
 * the sign-on request. The answer comes back through OnLobbyEvent: a failure is shown, while a
 * success is stored in the profile and leads to the patch check and on to the online lobby. The
 * creation form hands its entries to the nickname form through one static record, and the profile
 * carries the nickname from form to form.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/OnlineAccountForms.h"

#include <algorithm>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/EditBoxHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PatchForms.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/RememberedLogin.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"

namespace {

// Text ids for the message box. The last three, 22210 to 22212, are also the faults
// GameSpyCreateForm::Validate returns, so none of them may be 0, which means valid there.
constexpr uint32_t kAccountWaitingTitle = 22011;
constexpr uint32_t kAccountLogOnText = 22012;
constexpr uint32_t kAccountCreateText = 22013;
constexpr uint32_t kAccountPatchTitle = 22130;
constexpr uint32_t kAccountPatchCheckText = 22131;
constexpr uint32_t kAccountPatchRefusedText = 22134;
constexpr uint32_t kAccountBadEmail = 22210;
constexpr uint32_t kAccountNoNickName = 22211;
constexpr uint32_t kAccountBadPassword = 22212;
// This and the next constant are log-in result codes, compared with
// LobbyOutputEvent_LogInResult::value, and not text ids. A 6 on the creation form opens the
// nickname form; a 5 on the nickname form leads back to the creation form once its message is
// answered.
constexpr int32_t kAccountNickNameTaken = 6;
constexpr int32_t kAccountBackToCreate = 5;
constexpr const char* kAccountPlayerInfo = "player_info";
constexpr const char* kAccountMessageBox = "MessageBox";
constexpr const char* kAccountLobbyScreen = "GamespyLobby";

// The creation form's e-mail address, password and "Remember me", kept for
// the nickname form for the whole run.
struct AccountCreateEntries {
    // Filled when a creation attempt is answered with code 6. The password is held in memory here
    // and is not written to the profile from this record.
    std::u16string email;
    std::u16string password;
    bool remember = false;
};
// The static is built on the first call and the same object is returned by reference afterwards,
// so what the creation form writes is what the nickname form reads.
AccountCreateEntries& AccountEntries()
{
    static AccountCreateEntries entries;
    return entries;
}

// Gives an empty string without a profile, without the key, or when the value is longer than
// `limit`. An overlong value is dropped, not cut: with a limit of 20, a stored nickname of 21
// characters counts as none.
std::u16string AccountReadInfo(const char* key, size_t limit)
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    std::u16string value;
    if (config == nullptr) return value;
    config->PushTable(kAccountPlayerInfo);
    if (!LCGetWString(*config, key, value) || value.size() > limit) value.clear();
    // Pairs with the PushTable above. A failed read clears the value instead of returning early,
    // so the table is popped on that path too.
    config->PopTable();
    return value;
}

// Without a current profile the value is silently not stored.
void AccountWriteInfo(const char* key, const std::u16string& value)
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (config == nullptr) return;
    config->PushTable(kAccountPlayerInfo);
    LCSetWString(*config, key, value);
    config->PopTable();
}

// The stored nickname, or the profile's name when none is stored.
std::u16string AccountNickName()
{
    std::u16string nick = AccountReadInfo("nick_name", OnlineAccountForm::kNickNameLength);
    if (nick.empty()) nick = GameInfoServices::Get().GetCurrentProfileName();
    return nick;
}

// A plain-text password an older profile holds is removed as it is read;
// this one log-on may still use it. Otherwise the token kept for the
// nickname, if any.
std::u16string AccountStoredPassword(const std::u16string& nick)
{
    std::u16string password;
    if (LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig()) password = TakeProfilePassword(*config);
    // The token is looked up by nickname, so callers must settle the nickname first. A password
    // found in the profile wins, and the token is then not read.
    if (password.empty()) password = ReadRememberedToken(nick);
    return password;
}

// The account is stored: the nickname (and e-mail address), never the
// password; "Remember me" keeps a fresh token or forgets the kept one.
void AccountStore(const std::u16string& nick, const std::u16string* email, bool remember)
{
    // A null `email` leaves the stored address as it is. The log-on form passes null because it
    // has no e-mail edit.
    AccountWriteInfo("nick_name", nick);
    if (email != nullptr) AccountWriteInfo("email_address", *email);
    // Overwrites whatever the key held, so no password stays in the table after a store.
    AccountWriteInfo("password", u"");
    if (remember) {
        // A missing token is traced and nothing more: the sign-on that led here still counts as
        // successful.
        if (!RememberLogin(nick)) dbTracef("FE -- no log-on token to remember");
    } else {
        ForgetRememberedLogin();
    }
}

// `create` is 0 to sign on to an existing account and 1 to make one. The event is given pointers
// into the caller's strings, which stay alive for the length of this call.
void AccountSignOn(const std::u16string& nick, const std::u16string& email, const std::u16string& password,
                   int32_t create)
{
    PostToMultiplayerLobby(LobbyInputEvent_Initialise(nick.c_str(), email.c_str(), password.c_str(), create));
}

// Cancels a sign-on under way by having the application create the lobby anew. The log-on screen
// is activated after that, so that its Listen(true) finds the new lobby and not the one being
// dropped.
void AccountFreshLobbyToLogOn(const char* from)
{
    DeactivateScreenByName(from);
    if (ApplicationServices* app = ApplicationServices::Instance()) app->CreateLobby(Lobby::kGameSpy);
    ActivateScreenByName(GameSpyLogonForm::kScreenName, 0);
}

// A plain function without arguments, because ShowWaiting and RunPatchCheck take their cancel
// action as a function pointer.
void AccountCancelCreate()
{
    AccountFreshLobbyToLogOn(GameSpyCreateForm::kScreenName);
}

void AccountCancelNickName()
{
    DeactivateScreenByName(GameSpyNicknameTakenForm::kScreenName);
    if (ApplicationServices* app = ApplicationServices::Instance()) app->CreateLobby(Lobby::kGameSpy);
    ActivateScreenByName(GameSpyLogonForm::kScreenName, 0);
}

// The lobby screen is activated after the flush, so that the general deactivation cannot take it
// down again.
void AccountToOnlineLobby()
{
    HideMessageBox();
    DeactivateAllScreensAndFlush();
    ActivateScreenByName(kAccountLobbyScreen, 0);
}

} // namespace

// ---- shared

OnlineAccountForm::OnlineAccountForm(const char* screenName) : m_screenName(screenName) {}

OnlineAccountForm::~OnlineAccountForm()
{
    // The stored pointer may belong to a lobby that has since been replaced. It is therefore
    // compared with the current lobby first and followed only when the two match.
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    // The screen's handlers capture `this` and must not outlive the form.
    UnbindAndUnloadScreen(m_screenName.c_str());
}

// Called from the forms' activation handlers with both values, before they return early on
// deactivation; otherwise a hidden form would go on receiving lobby events.
void OnlineAccountForm::Listen(bool active)
{
    Lobby* lobby = GetMultiplayerLobby();
    if (!active) {
        // A lobby replaced meanwhile took its listeners with it.
        if (m_listeningTo != nullptr && m_listeningTo == lobby) m_listeningTo->RemoveListener(this);
        m_listeningTo = nullptr;
        return;
    }
    if (lobby == nullptr) return;
    lobby->AddListener(this);
    // Remembered so that a later Listen(false) or the destructor can tell whether this lobby is
    // still the current one.
    m_listeningTo = lobby;
}

void OnlineAccountForm::BindNickName(UI::Screen* screen)
{
    m_nickName.Bind(screen, "lblNickname");
    // The same limit of 20 is applied when the stored nickname is read back.
    LimitEditCharacters(m_nickName, kNickNameLength);
    m_nickName.BindEditTextChanged([this](const std::u16string& text, bool byUser) {
        // Only the player's own typing is validated: a text the form set
        // (the lobby's answer among them) is no change to answer again.
        if (!byUser) return;
        PostToMultiplayerLobby(LobbyInputEvent_ValidateNickName(text.c_str()));
        // Lets the form react to the typing at once, before the lobby has answered. The log-on
        // form uses it to refresh its Enter button.
        OnNickNameTyped();
    });
}

void OnlineAccountForm::OnNickNameValidation(const char16_t* name)
{
    // An answer naming no nickname leaves what the player typed.
    if (name == nullptr || *name == 0) return;
    const std::u16string answer(name);
    // An answer equal to the text changes nothing, so the edit and its caret are left alone.
    if (answer == m_nickName.GetText()) return;
    // The caret is read before the text is replaced and then limited to the new length. With the
    // caret at 8 and an answer of 5 characters it ends at 5; with the caret at 3 it stays at 3.
    const size_t caret = std::min(m_nickName.GetCaretPos(), answer.size());
    m_nickName.SetText(answer);
    m_nickName.SetCaretPos(caret);
}

// `from` and `next` are indexes into `edits`. One past the end is skipped, but the disabling and
// enabling still runs for the whole list.
void OnlineAccountForm::MoveFocus(std::vector<UI::EditText*> edits, size_t from, size_t next)
{
    for (UI::EditText* edit : edits) {
        edit->SetEnabled(false);
        edit->SetEnabled(true);
    }
    if (from < edits.size()) edits[from]->SetText(edits[from]->GetText());
    if (next < edits.size()) edits[next]->StartCapturing();
}

// The one text serves as both title and message.
void OnlineAccountForm::ShowIdMessage(uint32_t id)
{
    ShowMessageBoxLoc(id, id, UIMessageBox::Button_Ok);
}

// The button result is ignored because Cancel is the only button offered. `cancel` is a plain
// function, so the box's callback holds no pointer to the form.
void OnlineAccountForm::ShowWaiting(uint32_t textId, void (*cancel)())
{
    if (UIMessageBox* box = GetMessageBox()) {
        box->SetTitleLoc(kAccountWaitingTitle);
        box->SetMessageLoc(textId);
        box->Show([cancel](int32_t) { cancel(); }, UIMessageBox::Button_Cancel);
    }
}

void OnlineAccountForm::ShowLogInResult(int32_t code)
{
    const int32_t text = LogInResultText(code);
    if (UIMessageBox* box = GetMessageBox()) {
        box->SetTitleLoc(kLogInResultTitleText);
        // A negative text id means the code has no text. The test comes before the cast to
        // unsigned, which would turn -1 into a huge id. The empty message replaces the waiting
        // text set in the same box earlier.
        if (text < 0) {
            box->SetMessage(u"");
        } else {
            box->SetMessageLoc(static_cast<uint32_t>(text));
        }
        box->ShowButtons(UIMessageBox::Button_Ok);
    }
}

// Starts the check and returns. The answer arrives later as LOE_PatchQueryResult, so the form
// stays active and listening. Its m_waiting also stays set, so a disconnect during the check is
// still reported.
void OnlineAccountForm::RunPatchCheck(void (*cancel)())
{
    ApplicationServices* app = ApplicationServices::Instance();
    if (app != nullptr && app->HasProductRegistryValue("NoAutoPatch")) {
        AccountToOnlineLobby();
        return;
    }
    if (UIMessageBox* box = GetMessageBox()) {
        box->SetTitleLoc(kAccountPatchTitle);
        box->SetMessageLoc(kAccountPatchCheckText);
        box->Show([cancel](int32_t) { cancel(); }, UIMessageBox::Button_Cancel);
    }
    PostToMultiplayerLobby(LobbyInputEvent_CheckForPatch());
}

void OnlineAccountForm::OnPatchQueryResult(const LobbyOutputEvent_PatchQueryResult& result)
{
    HideMessageBox();
    if (result.available) {
        UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
        auto* list = frontEnd != nullptr ? frontEnd->GetFormAs<GameSpyPatchListForm>() : nullptr;
        // SetPatchUrl both takes the address and says whether it is acceptable. A null location is
        // passed as an empty string, and a missing patch list form is treated like a refused
        // address.
        if (list != nullptr && list->SetPatchUrl(result.location != nullptr ? result.location : u"")) {
            DeactivateScreenByName(m_screenName.c_str());
            ActivateScreenByName(GameSpyPatchListForm::kScreenName, 0);
            return;
        }
        // An update that does not check is not offered; the player goes on
        // to the lobby, told why.
        AccountToOnlineLobby();
        // Shown after the change of screens, because AccountToOnlineLobby hides the message box
        // and would take this message with it.
        ShowMessageBoxLoc(kAccountPatchTitle, kAccountPatchRefusedText, UIMessageBox::Button_Ok);
        return;
    }
    AccountToOnlineLobby();
}

// `ok` and `back` are methods of the derived forms cast to the base's pointer type. That is valid
// because they are called on the same object whose class declares them.
bool OnlineAccountForm::HandleKeys(const Plat::InputEvent& event, void (OnlineAccountForm::*ok)(),
                                   void (OnlineAccountForm::*back)(), bool consumeEscape)
{
    if (event.kind != Plat::InputEventKind::Press) return false;
    // While the message box is up, Enter and Escape are left to it. Otherwise Enter on an error
    // message would also start another sign-on.
    const bool boxUp = UI::ScreenManager::i().IsScreenActive(kAccountMessageBox);
    if (event.key == Plat::InputKey::Enter) {
        if (!boxUp) (this->*ok)();
        return false;
    }
    if (event.key == Plat::InputKey::Escape && !boxUp) {
        (this->*back)();
        return consumeEscape;
    }
    return false;
}

// ---- log-on form

GameSpyLogonForm::GameSpyLogonForm() : OnlineAccountForm(kScreenName)
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    // Without its screen the form stays unbound: no handler is registered, so neither activation
    // nor input reaches it.
    if (screen == nullptr) return;
    BindNickName(screen);
    m_password.Bind(screen, "lblPassword");
    m_password.SetMaxCharacters(kPasswordLength);
    m_enter.Bind(screen, "btnEnter");
    m_back.Bind(screen, "btnBack");
    m_create.Bind(screen, "btnCreate");
    m_remember.Bind(screen, "checkboxPassword");
    m_thought.Bind(screen, "txtThoughtQuit");
    SetRandomThoughtText(m_thought);
    // Runs for text set by the form as well as for typing, unlike the nickname's handler, which
    // ignores the form's own changes.
    m_password.BindEditTextChanged([this](const std::u16string&, bool) { UpdateEnterButton(); });
    // With two edits the next and the previous one are the same, so Shift is not looked at here.
    m_nickName.BindEditTextTabbed([this] { MoveFocus({&m_nickName, &m_password}, 0, 1); });
    m_password.BindEditTextTabbed([this] { MoveFocus({&m_nickName, &m_password}, 1, 0); });
    m_nickName.BindEditTextBeginCapture([this] { m_focus = 0; });
    m_password.BindEditTextBeginCapture([this] { m_focus = 1; });
    for (UI::EditText* edit : {&m_nickName, &m_password}) {
        BindEditOkCancel(
            *edit, [this] { OnEnter(); }, [this] { OnBack(); });
    }
    m_enter.BindButtonClicked([this](const std::string&) { OnEnter(); });
    m_back.BindButtonClicked([this](const std::string&) { OnBack(); });
    m_create.BindButtonClicked([this](const std::string&) { OnCreate(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

GameSpyLogonForm::~GameSpyLogonForm() = default;

void GameSpyLogonForm::OnActivate(bool active)
{
    Listen(active);
    if (!active) return;
    // The nickname comes first because the remembered token is kept per nickname.
    const std::u16string nick = AccountNickName();
    const std::u16string password = AccountStoredPassword(nick);
    m_nickName.SetText(nick);
    // The edit may now hold a token instead of a password. StoreAccountData later compares the
    // text with the token to tell the two apart.
    m_password.SetText(password);
    m_remember.SetChecked(!password.empty());
    // Needed here because setting the nickname from code does not reach OnNickNameTyped.
    UpdateEnterButton();
    m_nickName.SetEnabled(true);
    m_password.SetEnabled(true);
    m_create.SetEnabled(true);
    m_waiting = 0;
}

void GameSpyLogonForm::UpdateEnterButton()
{
    m_enter.SetEnabled(!m_nickName.GetText().empty() && !m_password.GetText().empty());
}

void GameSpyLogonForm::OnNickNameTyped()
{
    UpdateEnterButton();
}

bool GameSpyLogonForm::OnInput(const Plat::InputEvent& event)
{
    return HandleKeys(event, static_cast<void (OnlineAccountForm::*)()>(&GameSpyLogonForm::OnEnter),
                      static_cast<void (OnlineAccountForm::*)()>(&GameSpyLogonForm::OnBack), true);
}

void GameSpyLogonForm::OnEnter()
{
    // The Enter key and the edits' own OK get here without the button, so its disabled state does
    // not cover them and the test is repeated.
    if (m_nickName.GetText().empty() || m_password.GetText().empty()) return;
    // Set before the request is posted, so that a disconnect arriving at once is already treated
    // as the end of this attempt.
    m_waiting = 1;
    ShowWaiting(kAccountLogOnText, &CancelToMultiplayerMenu);
    AccountSignOn(m_nickName.GetText(), u"", m_password.GetText(), 0);
}

// Static so that it can serve as the cancel function of the waiting boxes. The main menu is
// activated first, which puts the multiplayer menu over it.
void GameSpyLogonForm::CancelToMultiplayerMenu()
{
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName("MainMenu", 0);
    ActivateScreenByName(MultiplayerMenu::kScreenName, 0);
}

void GameSpyLogonForm::OnBack()
{
    CancelToMultiplayerMenu();
}

void GameSpyLogonForm::OnCreate()
{
    // Stored before the creation form opens, because that form reads the nickname from the profile
    // when it is activated.
    StoreAccountData();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(GameSpyCreateForm::kScreenName, 0);
}

void GameSpyLogonForm::StoreAccountData()
{
    const std::u16string nick = m_nickName.GetText();
    // The first test keeps an empty edit from matching the empty string that stands for no kept
    // token.
    const bool usedToken = !m_password.GetText().empty() && m_password.GetText() == ReadRememberedToken(nick);
    // A log-on with the kept token keeps it; a typed password gets a new one.
    if (m_remember.GetChecked() && usedToken) {
        // AccountStore is passed over here because it would ask for a fresh token through
        // RememberLogin.
        AccountWriteInfo("nick_name", nick);
        AccountWriteInfo("password", u"");
        return;
    }
    AccountStore(nick, nullptr, m_remember.GetChecked());
}

void GameSpyLogonForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    switch (event.GetCode()) {
    case LOE_Disconnected:
        // A disconnect matters only while a sign-on or patch check is running; at other times the
        // form stays as it is.
        if (m_waiting != 0) {
            ReturnToMainMenuWithMessage(
                LobbyDisconnectReasonText(static_cast<const LobbyOutputEvent_Disconnected&>(event).reason));
        }
        return;
    case LOE_NickNameValidation:
        OnNickNameValidation(static_cast<const LobbyOutputEvent_NickNameValidation&>(event).name);
        // The answer may have replaced the nickname from code, which does not trigger the typing
        // hook, so the button is refreshed here.
        UpdateEnterButton();
        return;
    case LOE_LogInResult: {
        const int32_t code = static_cast<const LobbyOutputEvent_LogInResult&>(event).value;
        // 0 is success. Other codes leave the profile untouched in this handler and keep the
        // player on the form.
        if (code != 0) {
            HideMessageBox();
            ActivateScreenByName(kScreenName, 0);
            ShowLogInResult(code);
            // The attempt is over, so a later disconnect must not throw the player out of the
            // form.
            m_waiting = 0;
            return;
        }
        StoreAccountData();
        // Closes the log-on waiting box before RunPatchCheck, which may open the same box with its
        // own title, text and cancel function.
        HideMessageBox();
        RunPatchCheck(&CancelToMultiplayerMenu);
        return;
    }
    case LOE_PatchQueryResult: OnPatchQueryResult(static_cast<const LobbyOutputEvent_PatchQueryResult&>(event)); return;
    default: return;
    }
}

// ---- creation form

GameSpyCreateForm::GameSpyCreateForm() : OnlineAccountForm(kScreenName)
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    BindNickName(screen);
    m_email.Bind(screen, "lblEmail");
    m_email.SetMaxCharacters(kEmailLength);
    m_password.Bind(screen, "lblPassword");
    m_password.SetMaxCharacters(kPasswordLength);
    m_confirmation.Bind(screen, "lblPasswordConfirm");
    m_confirmation.SetMaxCharacters(kPasswordLength);
    m_back.Bind(screen, "btnBack");
    m_create.Bind(screen, "btnCreate");
    m_remember.Bind(screen, "btnRememberPassword");
    m_thought.Bind(screen, "txtThoughtQuit");
    SetRandomThoughtText(m_thought);
    const std::vector<UI::EditText*> edits = Edits();
    // `i` is a position in Edits(): 0 e-mail, 1 nickname, 2 password, 3 confirmation. Tab reads
    // m_focus in the same order, so reordering Edits() changes the tab order with it.
    for (size_t i = 0; i < edits.size(); ++i) {
        // Shift held: backwards.
        edits[i]->BindEditTextTabbed([this] { Tab(Plat::Input::IsKeyPressed(Plat::InputKey::Shift)); });
        edits[i]->BindEditTextBeginCapture([this, i] { m_focus = i; });
        BindEditOkCancel(
            *edits[i], [this] { OnCreate(); }, [this] { OnBack(); });
    }
    m_back.BindButtonClicked([this](const std::string&) { OnBack(); });
    m_create.BindButtonClicked([this](const std::string&) { OnCreate(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

GameSpyCreateForm::~GameSpyCreateForm() = default;

uint32_t GameSpyCreateForm::Validate(const std::u16string& email, const std::u16string& password,
                                     const std::u16string& confirmation, const std::u16string& nickName)
{
    const size_t at = email.find(u'@');
    const size_t stop = email.rfind(u'.');
    if (email.empty() || at == std::u16string::npos || at == 0 || stop == std::u16string::npos || stop == 0 ||
        stop < at) {
        return kAccountBadEmail;
    }
    // The order of the tests decides which message the player sees when several entries are wrong:
    // e-mail address, then password, then nickname.
    if (password.empty() || password != confirmation) return kAccountBadPassword;
    if (nickName.empty()) return kAccountNoNickName;
    return 0;
}

void GameSpyCreateForm::OnActivate(bool active)
{
    Listen(active);
    if (!active) return;
    m_waiting = 0;
    const std::u16string nick = AccountNickName();
    const std::u16string password = AccountStoredPassword(nick);
    // Back from the nickname form, the entries typed before are kept.
    const AccountCreateEntries& kept = AccountEntries();
    std::u16string email = AccountReadInfo("email_address", 200);
    // The address stored in the profile wins; the kept one fills in when none is stored.
    if (email.empty()) email = kept.email;
    m_nickName.SetText(nick);
    m_email.SetText(email);
    m_remember.SetChecked(!password.empty() || kept.remember);
    // A kept token is no password to create an account with.
    std::u16string typed = password == ReadRememberedToken(nick) ? std::u16string() : password;
    // If the stored value was a token, `typed` is empty by now and the password kept from the last
    // attempt is used; without one both password edits start empty.
    if (typed.empty()) typed = kept.password;
    m_password.SetText(typed);
    // Both edits get the same text, so a prefilled password already passes the confirmation test.
    m_confirmation.SetText(typed);
    m_email.StartCapturing();
}

void GameSpyCreateForm::Tab(bool backwards)
{
    const std::vector<UI::EditText*> edits = Edits();
    const size_t from = m_focus < edits.size() ? m_focus : 0;
    // Adding the size before taking 1 away keeps the unsigned value from dropping below zero. With
    // four edits, backwards from 0 gives (0 + 4 - 1) % 4 = 3, and forwards from 3 gives 4 % 4 = 0.
    const size_t next = backwards ? (from + edits.size() - 1) % edits.size() : (from + 1) % edits.size();
    MoveFocus(edits, from, next);
}

bool GameSpyCreateForm::OnInput(const Plat::InputEvent& event)
{
    return HandleKeys(event, static_cast<void (OnlineAccountForm::*)()>(&GameSpyCreateForm::OnCreate),
                      static_cast<void (OnlineAccountForm::*)()>(&GameSpyCreateForm::OnBack), true);
}

void GameSpyCreateForm::OnCreate()
{
    const uint32_t fault =
        Validate(m_email.GetText(), m_password.GetText(), m_confirmation.GetText(), m_nickName.GetText());
    // Nothing is sent and m_waiting stays as it was until the entries pass; the player sees the
    // first fault only.
    if (fault != 0) {
        ShowIdMessage(fault);
        return;
    }
    m_waiting = 1;
    ShowWaiting(kAccountCreateText, &AccountCancelCreate);
    AccountSignOn(m_nickName.GetText(), m_email.GetText(), m_password.GetText(), 1);
}

// Leaves the lobby in place, unlike AccountCancelCreate, which has a running sign-on to drop.
void GameSpyCreateForm::OnBack()
{
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(GameSpyLogonForm::kScreenName, 0);
}

void GameSpyCreateForm::Store()
{
    const std::u16string email = m_email.GetText();
    AccountStore(m_nickName.GetText(), &email, m_remember.GetChecked());
}

void GameSpyCreateForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    switch (event.GetCode()) {
    case LOE_Disconnected:
        if (m_waiting != 0) {
            ReturnToMainMenuWithMessage(
                LobbyDisconnectReasonText(static_cast<const LobbyOutputEvent_Disconnected&>(event).reason));
        }
        return;
    case LOE_NickNameValidation:
        OnNickNameValidation(static_cast<const LobbyOutputEvent_NickNameValidation&>(event).name);
        return;
    case LOE_LogInResult: {
        const int32_t code = static_cast<const LobbyOutputEvent_LogInResult&>(event).value;
        if (code != 0) {
            m_waiting = 0;
            HideMessageBox();
            // A taken nickname gets no error message here. The entries are saved before the change
            // of screens, because the nickname form has no e-mail or password edit and signs on
            // with these.
            if (code == kAccountNickNameTaken) {
                AccountCreateEntries& entries = AccountEntries();
                entries.email = m_email.GetText();
                entries.password = m_password.GetText();
                entries.remember = m_remember.GetChecked();
                DeactivateScreenByName(kScreenName);
                ActivateScreenByName(GameSpyNicknameTakenForm::kScreenName, 0);
                return;
            }
            ActivateScreenByName(kScreenName, 0);
            ShowLogInResult(code);
            return;
        }
        // Stored only after a success, so a refused creation does not put its address or nickname
        // into the profile.
        Store();
        HideMessageBox();
        RunPatchCheck(&AccountCancelCreate);
        return;
    }
    case LOE_PatchQueryResult: OnPatchQueryResult(static_cast<const LobbyOutputEvent_PatchQueryResult&>(event)); return;
    default: return;
    }
}

// ---- nickname form

GameSpyNicknameTakenForm::GameSpyNicknameTakenForm() : OnlineAccountForm(kScreenName)
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    BindNickName(screen);
    m_back.Bind(screen, "btnBack");
    m_create.Bind(screen, "btnCreate");
    m_moreSuggestions.Bind(screen, "btnMoreSuggestion");
    m_suggestionList.Bind(screen, "lstSuggestedNames");
    m_info.Bind(screen, "txtInfo");
    BindEditOkCancel(
        m_nickName, [this] { OnCreate(); }, [this] { OnBack(); });
    m_suggestionList.BindListBoxSelChanged([this](int32_t index) { OnSuggestionSelected(index); });
    m_back.BindButtonClicked([this](const std::string&) { OnBack(); });
    m_create.BindButtonClicked([this](const std::string&) { OnCreate(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

GameSpyNicknameTakenForm::~GameSpyNicknameTakenForm() = default;

void GameSpyNicknameTakenForm::OnActivate(bool active)
{
    Listen(active);
    if (!active) return;
    m_waiting = 0;
    m_nickName.SetEnabled(true);
    m_nickName.StartCapturing();
    // Suggestions from an earlier visit are removed from the list; new ones arrive with
    // LOE_SuggestNicknames.
    m_suggestionList.DeleteAllItems();
}

bool GameSpyNicknameTakenForm::OnInput(const Plat::InputEvent& event)
{
    return HandleKeys(event, static_cast<void (OnlineAccountForm::*)()>(&GameSpyNicknameTakenForm::OnCreate),
                      static_cast<void (OnlineAccountForm::*)()>(&GameSpyNicknameTakenForm::OnBack), false);
}

void GameSpyNicknameTakenForm::OnSuggestionSelected(int32_t index)
{
    // List rows and m_suggestions share their indexes because the rows are added in the vector's
    // order. With three names 0 to 2 are taken, while -1 and 3 are ignored.
    if (index < 0 || static_cast<size_t>(index) >= m_suggestions.size()) return;
    m_nickName.SetText(m_suggestions[static_cast<size_t>(index)]);
}

void GameSpyNicknameTakenForm::StoreNickName()
{
    AccountWriteInfo("nick_name", m_nickName.GetText());
}

void GameSpyNicknameTakenForm::OnCreate()
{
    // Stored before the test for empty text, so clearing the edit also clears the stored nickname;
    // AccountNickName then falls back to the profile's name.
    StoreNickName();
    if (m_nickName.GetText().empty()) {
        ShowIdMessage(kAccountNoNickName);
    } else {
        m_waiting = 1;
        // Cancel keeps the nickname as typed for the next try.
        ShowWaiting(kAccountCreateText, [] {
            // ShowWaiting takes a plain function pointer, so this lambda cannot capture `this` and
            // looks the form up through the front end instead.
            UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
            if (auto* form = frontEnd != nullptr ? frontEnd->GetFormAs<GameSpyNicknameTakenForm>() : nullptr) {
                form->StoreNickName();
            }
            AccountCancelNickName();
        });
        // The nickname is the only entry replaced on this form; the e-mail address and password
        // are those the creation form saved.
        const AccountCreateEntries& entries = AccountEntries();
        AccountSignOn(m_nickName.GetText(), entries.email, entries.password, 1);
    }
    m_nickName.SetEnabled(true);
}

void GameSpyNicknameTakenForm::OnBack()
{
    StoreNickName();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(GameSpyLogonForm::kScreenName, 0);
}

void GameSpyNicknameTakenForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    switch (event.GetCode()) {
    case LOE_Disconnected:
        if (m_waiting != 0) {
            ReturnToMainMenuWithMessage(
                LobbyDisconnectReasonText(static_cast<const LobbyOutputEvent_Disconnected&>(event).reason));
        }
        return;
    case LOE_NickNameValidation:
        OnNickNameValidation(static_cast<const LobbyOutputEvent_NickNameValidation&>(event).name);
        return;
    case LOE_SuggestNicknames: {
        const auto* names = static_cast<const LobbyOutputEvent_SuggestNicknames&>(event).names;
        // The names are copied because the selection handler needs them after the event is gone. A
        // null list counts as empty and clears the old suggestions.
        m_suggestions = names != nullptr ? *names : std::vector<std::u16string>();
        m_suggestionList.DeleteAllItems();
        for (const std::u16string& name : m_suggestions) {
            m_suggestionList.AddItem("", name, UI::TextListBox::NULLITEMDATA, false);
        }
        return;
    }
    case LOE_LogInResult: {
        const int32_t code = static_cast<const LobbyOutputEvent_LogInResult&>(event).value;
        if (code != 0) {
            m_waiting = 0;
            HideMessageBox();
            ActivateScreenByName(kScreenName, 0);
            // Kept in a member because the box's callback runs later, when the player answers, and
            // must then know which code was shown.
            m_lastResult = code;
            const int32_t text = LogInResultText(code);
            if (UIMessageBox* box = GetMessageBox()) {
                box->SetTitleLoc(kLogInResultTitleText);
                if (text < 0) {
                    box->SetMessage(u"");
                } else {
                    box->SetMessageLoc(static_cast<uint32_t>(text));
                }
                // Does the work of ShowLogInResult by hand, because this form needs a callback on
                // OK and that method shows the box without one.
                box->Show(
                    [this](int32_t) {
                        // Code 5 leads back to the creation form; after any other code the player
                        // stays here and can try another nickname.
                        if (m_lastResult != kAccountBackToCreate) return;
                        // Saved first, so that the creation form shows this nickname when its
                        // activation reads the profile.
                        StoreNickName();
                        DeactivateScreenByName(kScreenName);
                        ActivateScreenByName(GameSpyCreateForm::kScreenName, 0);
                    },
                    UIMessageBox::Button_Ok);
            }
            return;
        }
        // The e-mail address and the "Remember me" choice come from the creation form's saved
        // entries, as this form has neither.
        AccountStore(m_nickName.GetText(), &AccountEntries().email, AccountEntries().remember);
        HideMessageBox();
        RunPatchCheck(&AccountCancelNickName);
        return;
    }
    case LOE_PatchQueryResult: OnPatchQueryResult(static_cast<const LobbyOutputEvent_PatchQueryResult&>(event)); return;
    default: return;
    }
}
