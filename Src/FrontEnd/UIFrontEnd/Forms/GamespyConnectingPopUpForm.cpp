/*
 * Turns a lobby connection event into a change of screen, in two steps. The event handler only
 * stores the result, and the per-frame update later reads it and decides where to go. Activation
 * resets that shared state before it registers the listener, so a result from an earlier showing
 * is not acted on.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/GamespyConnectingPopUpForm.h"

#include <string>

#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/Lobby/LobbyEvents.h"

namespace {

constexpr const char* kConnectingLoginScreen = "GamespyLoginPopup";
// The lobby system did not connect: result 1 or 2.
constexpr uint32_t kConnectFailedTitle = 22220;
constexpr uint32_t kConnectFailedText1 = 22221;
constexpr uint32_t kConnectFailedText2 = 22222;
constexpr int32_t kConnectingButtonOk = 4;

void BackToMultiplayerMenu()
{
    // Everything is cleared first, so a message box meant to stay up must be shown after this
    // call.
    DeactivateAllScreensAndFlush();
    ActivateScreenByName("MainMenu", 0);
    ActivateScreenByName(MultiplayerMenu::kScreenName, 0);
}

} // namespace

EnterMultiplayerForm::EnterMultiplayerForm() = default;

EnterMultiplayerForm::~EnterMultiplayerForm()
{
    // The stored pointer is only compared until it matches the current lobby, so a lobby that has
    // since been replaced is not dereferenced.
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    UnbindAndUnloadScreen(kScreenName);
}

void EnterMultiplayerForm::OnCreate(UI::Screen* screen)
{
    if (screen == nullptr) return;
    m_cancel.Bind(screen, "btnCancel");
    m_cancel.BindButtonClicked([this](const std::string&) { OnCancel(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindUpdate([this](UI::Screen*, float seconds, bool, bool) { OnUpdate(seconds); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

void EnterMultiplayerForm::OnActivate(bool active)
{
    if (!active) {
        if (Lobby* lobby = GetMultiplayerLobby()) lobby->RemoveListener(this);
        m_listeningTo = nullptr;
        return;
    }
    m_elapsed = 0.0f;
    m_received = 0;
    m_result = 0;
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr) return;
    app->CreateLobby(Lobby::kGameSpy);
    m_listeningTo = app->GetLobby();
    if (m_listeningTo != nullptr) m_listeningTo->AddListener(this);
}

void EnterMultiplayerForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    // This check is what makes the downcast below valid.
    if (event.GetCode() != LOE_LobbySystemConnectionResult) return;
    m_result = static_cast<const LobbyOutputEvent_LobbySystemConnectionResult&>(event).result;
    m_received = 1;
}

void EnterMultiplayerForm::OnUpdate(float seconds)
{
    m_elapsed += seconds;
    // A result that arrives at 0.4 s waits until the sum reaches 3.0; one that arrives at 5 s is
    // handled by the next update.
    if (m_elapsed < kMinimumSeconds || m_received == 0) return;
    switch (m_result) {
    case 0:
        if (!IsMultiplayerFormBuilt(kConnectingLoginScreen)) {
            ReturnWithOnlineUnavailable();
            return;
        }
        DeactivateScreenByName(kScreenName);
        ActivateScreenByName(kConnectingLoginScreen, 0);
        return;
    case 1:
    case 2:
        BackToMultiplayerMenu();
        ShowMessageBoxLoc(kConnectFailedTitle, m_result == 1 ? kConnectFailedText1 : kConnectFailedText2,
                          kConnectingButtonOk);
        return;
    // m_received stays 1, so later updates come back here, and a newer event with result 0, 1 or 2
    // still takes effect.
    default: return; // the popup stays until Cancel
    }
}

bool EnterMultiplayerForm::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    // Returning false reports Escape as not taken, so the popup stays under the message box.
    if (UI::ScreenManager::i().IsScreenActive("MessageBox")) return false;
    OnCancel();
    return true;
}

void EnterMultiplayerForm::OnCancel()
{
    BackToMultiplayerMenu();
}
