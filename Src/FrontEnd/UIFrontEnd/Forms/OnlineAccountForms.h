#pragma once
// The online account forms, on the road from the connecting popup to the
// online lobby: the log-on form ("GamespyLoginPopup", entry 28 of the front
// end's table), the account-creation form ("GamespyCreatePopup", 29) and
// the form that offers other nicknames when the chosen one is taken
// ("GamespyNicknameTaken", 30). Each listens to the application's lobby
// while its screen is active and signs on through LIE_Initialise (create
// flag 1 to make an account). A successful log-on runs the patch check:
// straight to the online lobby when the installation says "NoAutoPatch",
// else LIE_CheckForPatch and, when a patch is offered and passes its checks
// (PatchOffer.h), the patch list form; otherwise the online lobby.
//
// The profile's "player_info" keeps the nickname and e-mail address; "Remember
// me" keeps a token the service issued (RememberedLogin.h), never the
// password. A nickname edit keeps what the player typed: the lobby's
// validation answer replaces the text only when it names a nickname, and
// the replacement is not taken for the player's own change.
//
// Back, Cancel and Escape (unless the message box is up) go back along the
// road: the creation and nickname forms to the log-on form, the log-on form
// to the multiplayer menu. Enter runs the form's main button. Main thread
// only; the forms bind their widgets when the front end makes them, and the
// destructors unbind the screens' handlers and unload them.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/Lobby/Lobby.h"

class LobbyOutputEvent_PatchQueryResult;

// What the three forms share: the lobby listening, the nickname edit's
// validation, the patch check and the log-on result message.
class OnlineAccountForm : public Lobby::LobbyListener, public FrontEndForm {
public:
    static constexpr size_t kNickNameLength = 20;
    static constexpr size_t kEmailLength = 50;
    static constexpr size_t kPasswordLength = 30;

    ~OnlineAccountForm() override;

    const std::string& GetScreenName() const { return m_screenName; }
    bool IsWaiting() const { return m_waiting != 0; }

protected:
    explicit OnlineAccountForm(const char* screenName);

    void Listen(bool active);
    // The nickname edit: typed changes are sent for validation.
    void BindNickName(UI::Screen* screen);
    void OnNickNameValidation(const char16_t* name);
    // Disables and enables every edit, sets the focused one's text again and
    // lets `next` capture the keyboard.
    void MoveFocus(std::vector<UI::EditText*> edits, size_t from, size_t next);
    // The patch check after a successful log-on; `cancel` is the form's own
    // Cancel.
    void RunPatchCheck(void (*cancel)());
    void OnPatchQueryResult(const LobbyOutputEvent_PatchQueryResult& result);
    void ShowWaiting(uint32_t textId, void (*cancel)());
    void ShowLogInResult(int32_t code);
    static void ShowIdMessage(uint32_t id);
    // Enter and Escape as the form handles them: Enter runs `ok` and is not
    // consumed; Escape (not over the message box) runs `back` and is
    // consumed when `consumeEscape`.
    bool HandleKeys(const Plat::InputEvent& event, void (OnlineAccountForm::*ok)(), void (OnlineAccountForm::*back)(),
                    bool consumeEscape);
    virtual void OnNickNameTyped() {}

    std::string m_screenName;
    UI::EditText m_nickName;
    uint8_t m_waiting = 0;
    Lobby* m_listeningTo = nullptr;
};

class GameSpyLogonForm final : public OnlineAccountForm {
public:
    static constexpr const char* kScreenName = "GamespyLoginPopup";

    GameSpyLogonForm();
    ~GameSpyLogonForm() override;
    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);
    void OnEnter();
    void OnBack();

private:
    void OnCreate();
    void StoreAccountData();
    void UpdateEnterButton();
    void OnNickNameTyped() override;
    static void CancelToMultiplayerMenu();

    UI::EditText m_password;
    UI::Button m_enter;
    UI::Button m_back;
    UI::Button m_create;
    UI::CheckButton m_remember;
    UI::TextLabel m_thought;
    size_t m_focus = 0;
};

class GameSpyCreateForm final : public OnlineAccountForm {
public:
    static constexpr const char* kScreenName = "GamespyCreatePopup";

    GameSpyCreateForm();
    ~GameSpyCreateForm() override;
    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    // 0 when the entries are valid, else the text id of the first fault:
    // 22210 e-mail address, 22212 password empty or not confirmed, 22211
    // nickname empty.
    static uint32_t Validate(const std::u16string& email, const std::u16string& password,
                             const std::u16string& confirmation, const std::u16string& nickName);

    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);
    void OnCreate();
    void OnBack();
    // Tab along "lblEmail", "lblNickname", "lblPassword", "lblPasswordConfirm",
    // wrapping; backwards the other way.
    void Tab(bool backwards);

private:
    void Store();
    std::vector<UI::EditText*> Edits() { return {&m_email, &m_nickName, &m_password, &m_confirmation}; }

    UI::EditText m_email;
    UI::EditText m_password;
    UI::EditText m_confirmation;
    UI::Button m_back;
    UI::Button m_create;
    UI::CheckButton m_remember;
    UI::TextLabel m_thought;
    size_t m_focus = 0;
};

class GameSpyNicknameTakenForm final : public OnlineAccountForm {
public:
    static constexpr const char* kScreenName = "GamespyNicknameTaken";

    GameSpyNicknameTakenForm();
    ~GameSpyNicknameTakenForm() override;
    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);
    void OnCreate();
    void OnBack();

    const std::vector<std::u16string>& GetSuggestions() const { return m_suggestions; }

private:
    void StoreNickName();
    void OnSuggestionSelected(int32_t index);

    UI::Button m_back;
    UI::Button m_create;
    UI::Button m_moreSuggestions;
    UI::TextListBox m_suggestionList;
    UI::TextLabel m_info;
    std::vector<std::u16string> m_suggestions;
    int32_t m_lastResult = 0;
};
