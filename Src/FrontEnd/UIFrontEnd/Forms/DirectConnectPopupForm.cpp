/*
 * Joins a game at a typed address through a direct-connection lobby. Opening the prompt creates
 * that lobby, registers this form as a listener and signs on; OK checks the address and posts a
 * join request. The outcome arrives later in OnLobbyEvent, which reports a failure or calls
 * EnterSetup once the game's description is there. Listening lasts only while the screen is
 * active, so leaving for the set-up form also ends it.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/DirectConnectPopupForm.h"

#include <cstdlib>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/Plat/Options.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/EditBoxHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CreateGameBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameSetupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupNetwork.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyGameDescription.h"
#include "Src/Lobby/LobbyTexts.h"

namespace {

// Joining, with Cancel.
constexpr uint32_t kDirectJoiningTitle = 22007;
constexpr uint32_t kDirectJoiningText = 22008;
constexpr uint32_t kDirectKickedTitle = 22040;
// An address that is not a dotted IPv4 address.
constexpr uint32_t kDirectBadAddressTitle = 23342;
constexpr uint32_t kDirectBadAddressText = 23343;
constexpr int32_t kDirectButtonOk = 4;
constexpr int32_t kDirectButtonCancel = 8;

void ShowDirectMessage(uint32_t titleId, int32_t textId)
{
    ShowMessageBoxLoc(titleId, static_cast<uint32_t>(textId), kDirectButtonOk);
}

} // namespace

EnterDirectConnectionGameBox::EnterDirectConnectionGameBox()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_ok.Bind(screen, "btnOK");
    m_cancel.Bind(screen, "btnCancel");
    m_address.Bind(screen, "editTxtIP");
    m_password.Bind(screen, "editTxtPass");
    LimitEditCharacters(m_address, kAddressLength);
    LimitEditCharacters(m_password, kPasswordLength);
    m_ok.BindButtonClicked([this](const std::string&) { OnOk(); });
    m_cancel.BindButtonClicked([this](const std::string&) { OnCancel(); });
    // The fields hold the keyboard while typing: Enter and Escape reach the
    // prompt through them.
    for (UI::EditText* edit : {&m_address, &m_password})
        BindEditOkCancel(
            *edit, [this] { OnOk(); }, [this] { OnCancel(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

EnterDirectConnectionGameBox::~EnterDirectConnectionGameBox()
{
    // The stored pointer is only compared until it proves to be the current lobby. A lobby that
    // has been replaced since is not touched through it.
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    UnbindAndUnloadScreen(kScreenName);
}

uint16_t EnterDirectConnectionGameBox::JoinPort()
{
    const char* text = Plat::Options::Get("port");
    const long port = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    // Only 1 to 65535 is accepted before the cast to 16 bits. "2300" gives 2300, while "70000",
    // "-1" and "abc" (read as 0) all give the default port.
    return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : kDirectConnectionDefaultPort;
}

void EnterDirectConnectionGameBox::OnActivate(bool active)
{
    if (!active) {
        // Reached by Cancel and by EnterSetup's closing of all screens, so the prompt hears no
        // lobby events while closed.
        if (Lobby* lobby = GetMultiplayerLobby()) lobby->RemoveListener(this);
        m_listeningTo = nullptr;
        return;
    }
    // Emptied before the lobby checks, so an earlier password does not reappear even when no lobby
    // can be had.
    m_address.SetText(u"");
    m_password.SetText(u"");
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr) return;
    app->CreateLobby(Lobby::kDirectConnection);
    m_listeningTo = app->GetLobby();
    if (m_listeningTo == nullptr) return;
    // Listening starts before the sign-on is sent, so that an answer to it finds this form
    // registered.
    m_listeningTo->AddListener(this);
    std::u16string name;
    GetLocalPlayerName(name);
    m_listeningTo->HandleInputEvent(LobbyInputEvent_Initialise(name.c_str(), u"", u"", 0));
    m_address.StartCapturing();
}

bool EnterDirectConnectionGameBox::OnInput(const Plat::InputEvent& event)
{
    // Enter is not handled here, unlike in the other boxes; it reaches OnOk through the edits.
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    // Leaves Escape unused while a message is up, so one key press does not also close the prompt
    // beneath it.
    if (UI::ScreenManager::i().IsScreenActive("MessageBox")) return false;
    OnCancel();
    return true;
}

void EnterDirectConnectionGameBox::OnOk()
{
    // The edits cut typing to their limits; a text set another way is
    // held to the same bounds here.
    const std::u16string address = m_address.GetText();
    // A shorter password is kept whole; one of 60 characters is cut to its first 50.
    const std::u16string password = m_password.GetText().substr(0, kPasswordLength);
    LobbyGameDescription game;
    // The address is checked before anything is shown or posted, so a refused one leaves the lobby
    // untouched.
    if (!MakeDirectConnectionGame(address, JoinPort(), game)) {
        dbTracef("FE -- '%s' is not a dotted IPv4 address", db::EscapeForLog(address).c_str());
        ShowDirectMessage(kDirectBadAddressTitle, static_cast<int32_t>(kDirectBadAddressText));
        return;
    }
    if (UIMessageBox* box = GetMessageBox()) {
        box->SetTitleLoc(kDirectJoiningTitle);
        box->SetMessageLoc(kDirectJoiningText);
        // The callback captures nothing, so it does not depend on this form. The box is shown
        // before the request is posted, so an answer finds it there to hide. Without a message box
        // the join still goes ahead, only without a Cancel.
        box->Show([](int32_t) { PostToMultiplayerLobby(LobbyInputEvent_QuitGame()); }, kDirectButtonCancel);
    }
    dbTracef("FE -- joining the game at %s", game.GetHostAddress().c_str());
    PostToMultiplayerLobby(LobbyInputEvent_JoinGame(game, password.c_str(), 0));
}

void EnterDirectConnectionGameBox::OnCancel()
{
    DeactivateScreenByName(kScreenName);
}

void EnterDirectConnectionGameBox::OnLobbyEvent(const LobbyOutputEvent& event)
{
    switch (event.GetCode()) {
    // Each cast below relies on the event's code naming its actual type.
    case LOE_Disconnected:
        ReturnToMainMenuWithMessage(
            LobbyDisconnectReasonText(static_cast<const LobbyOutputEvent_Disconnected&>(event).reason));
        break;
    case LOE_JoinHostResult: {
        const auto& result = static_cast<const LobbyOutputEvent_JoinHostResult&>(event);
        // A result of 0 is no refusal: the joining message stays up until the game update arrives.
        if (result.result == 0) break;
        // The joining message is hidden before the refusal is shown; hiding afterwards would take
        // the new message away.
        HideMessageBox();
        ShowDirectMessage(kJoinHostResultTitleText, JoinHostResultText(result.result, result.detail));
        break;
    }
    case LOE_GamePlayerDestroyed: {
        const auto& gone = static_cast<const LobbyOutputEvent_GamePlayerDestroyed&>(event);
        // Only the local player's removal is reported; other players leaving the game show nothing
        // here.
        if (gone.local) ShowDirectMessage(kDirectKickedTitle, LobbyKickReasonText(gone.reason));
        break;
    }
    case LOE_GameUpdate:
        if (static_cast<const LobbyOutputEvent_GameUpdate&>(event).state == 0) EnterSetup();
        break;
    default: break;
    }
}

void EnterDirectConnectionGameBox::EnterSetup()
{
    HideMessageBox();
    ApplicationServices* app = ApplicationServices::Instance();
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    const int32_t slot = FindLocalPlayerSlot();
    // The sign is tested before the cast, since a slot of -1 would become 4294967295 as an
    // unsigned number. Without a valid slot the player set-up is skipped, but the set-up screen
    // still opens.
    if (info != nullptr && slot >= 0 && static_cast<uint32_t>(slot) < info->GetPlayerCount()) {
        const auto index = static_cast<uint32_t>(slot);
        info->LoadPlayerPreferences(index, true, true);
        GameInfoPlayer& player = info->GetPlayer(index);
        // Name and ready flag are written after the preferences are loaded, so these values are
        // the ones that stand.
        GetLocalPlayerName(player.name);
        // A joining player takes a player's seat, not an observer's, and is
        // not ready yet.
        player.ready = false;
        // The event carries only the slot number, so the slot's fields are filled in before it is
        // posted.
        PostToMultiplayerLobby(LobbyInputEvent_PlayerUpdate(slot));
    }
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    DirectConnectionSetupForm* setup = frontEnd != nullptr ? frontEnd->GetFormAs<DirectConnectionSetupForm>() : nullptr;
    // Marks this machine as a joining one before the set-up screen is activated, so the screen
    // does not open in the host's role.
    if (setup != nullptr && setup->GetNetworkStrategy() != nullptr) setup->GetNetworkStrategy()->SetHost(false);
    DeactivateAllScreensAndFlush();
    ActivateScreenByName(DirectConnectionSetupForm::kScreenName, 0);
}
