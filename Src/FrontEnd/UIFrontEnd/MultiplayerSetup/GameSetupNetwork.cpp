/*
 * Runs the set-up of a lobby game: the form's actions go out as lobby requests, and the answers
 * arrive in OnLobbyEvent, which redraws rows, shows message boxes or leaves the screen through the
 * form's callbacks. The object listens to the lobby from activation to deactivation. It also keeps
 * two chats, for the lobby room and for the game, of which one shows at a time. Starting takes two
 * steps: StartGame asks, and the battle is launched when the lobby reports the start.
 */
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupNetwork.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"
#include "Src/Lobby/OnlineMatchContext.h"

#include <algorithm>
#include <utility>

namespace {

// Message boxes of the set-up (title, text).
constexpr uint32_t kNetHostingTitle = 22007;
constexpr uint32_t kNetHostingText = 22008;
constexpr uint32_t kNetLeavingTitle = 22009;
constexpr uint32_t kNetLeavingText = 22010;
constexpr uint32_t kNetKickedTitle = 22040;
constexpr uint32_t kNetStartingTitle = 22060;
constexpr uint32_t kNetStartingText = 22061;
constexpr uint32_t kNetMapTitle = 22150;
constexpr uint32_t kNetMapMissingText = 22151;
constexpr uint32_t kNetMapOtherText = 22152;
// The toggle's caption while the game chat, and the lobby chat, shows.
constexpr uint32_t kNetShowLobbyChatText = 23023;
constexpr uint32_t kNetShowGameChatText = 23024;

Lobby* NetSetupLobby()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetLobby() : nullptr;
}

// -1 stands for no lobby.
int32_t NetSetupLobbyType()
{
    const Lobby* lobby = NetSetupLobby();
    return lobby != nullptr ? lobby->GetType() : -1;
}

GameInfo* NetSetupGameInfo()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

// The slot of this machine's player: the one of the match's local profile.
int32_t NetSetupLocalSlot(const GameInfo& info)
{
    // Without a local profile in the match, the search falls back to the form that needs none.
    // Callers check the result with NetSetupValidSlot before they index with it.
    uint64_t profile = 0;
    if (OnlineMatchContext::Get().GetLocalProfileId(profile)) return FindLocalPlayerSlot(info, profile);
    return FindLocalPlayerSlot();
}

bool NetSetupValidSlot(const GameInfo& info, int32_t slot)
{
    return slot >= 0 && static_cast<uint32_t>(slot) < info.GetPlayerCount();
}

// A text id of the lobby's tables; -1 (no text) shows an empty text.
uint32_t NetSetupTextId(int32_t id)
{
    return static_cast<uint32_t>(id);
}

} // namespace

GameSetupNetwork::GameSetupNetwork(const char* screenName, Callbacks callbacks)
    : m_screenName(screenName), m_callbacks(std::move(callbacks)),
      m_lobbyChat(kLobbyChatRoom, screenName, "txtLobbyChatEntry", "lstLobbyChatDisplay", "btnLobbyChatMode", "", "",
                  "", "", "", "", "btnLobbySend", "", "", "", this),
      m_gameChat(kLobbyChatGame, screenName, "txtGameChatEntry", "lstGameChatDisplay", "", "btnGameSend")
{
    // Hides one of the two chats from the start, before Bind has connected the toggle.
    ShowChatSource();
}

GameSetupNetwork::~GameSetupNetwork()
{
    // Deactivation normally ends the listening; this covers an object destroyed while active,
    // which the lobby would otherwise still call.
    if (m_listening) {
        if (Lobby* lobby = NetSetupLobby()) lobby->RemoveListener(this);
    }
}

void GameSetupNetwork::Bind()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(m_screenName.c_str());
    // A missing screen or button is no error: the toggle stays unbound, and SetToggleText checks
    // for that.
    if (screen == nullptr || !m_chatSourceToggle.Bind(screen, "btnChatSourceToggle")) return;
    m_chatSourceToggle.BindButtonClicked([this](const std::string&) { ToggleChatSource(); });
}

bool GameSetupNetwork::ShowsStatistics() const
{
    return NetSetupLobbyType() == Lobby::kGameSpy;
}

bool GameSetupNetwork::AllowsObserverSlots() const
{
    return NetSetupLobbyType() != Lobby::kDirectConnection;
}

void GameSetupNetwork::OnActivate(bool activated)
{
    Lobby* lobby = NetSetupLobby();
    if (activated) {
        // The owner starts with its own map; a joined peer waits for the
        // lobby's word on it.
        m_mapReady = m_host;
        // A joined peer keeps the flag as it was; CreateGame sets it again for the host.
        if (m_host) m_hosted = false;
        if (lobby != nullptr) {
            lobby->AddListener(this);
            m_listening = true;
        }
        m_gameChat.Reset();
        m_lobbyChat.Reset();
        SetToggleText();
        ShowChatSource();
        // The host has no game to chat in yet: its game chat opens when the lobby reports
        // successful hosting. A joined peer can write at once.
        m_gameChat.SetDisabled(m_host);
        return;
    }
    m_gameChat.DisableInput();
    m_lobbyChat.DisableInput();
    PostGameSetupLobbyEvent(LobbyInputEvent_ClearBanList());
    if (lobby != nullptr) lobby->RemoveListener(this);
    // Tells the destructor that there is no listener left to remove.
    m_listening = false;
}

void GameSetupNetwork::OnTopMost(bool topMost)
{
    m_lobbyChat.SetActive(topMost);
    m_gameChat.SetActive(topMost);
}

void GameSetupNetwork::OnUpdate()
{
    m_gameChat.FocusInput();
    m_lobbyChat.FocusInput();
}

// The lobby handles the request within the call, so the box shows for just as long as that takes.
// It has no Ok button.
void GameSetupNetwork::QuitGame()
{
    ShowMessageBoxLoc(kNetLeavingTitle, kNetLeavingText, 0);
    PostGameSetupLobbyEvent(LobbyInputEvent_QuitGame());
    HideMessageBox();
}

void GameSetupNetwork::QuitGamePeer()
{
    ShowMessageBoxLoc(kNetLeavingTitle, kNetLeavingText, 0);
    PostGameSetupLobbyEvent(LobbyInputEvent_QuitGamePeer());
    HideMessageBox();
}

// Prepares the description first and then asks the lobby to host it, because the request carries
// the name and the slot count found here. Slot 0, the host's own, is not reset.
void GameSetupNetwork::CreateGame(GameInfo& info, const std::u16string& gameName, const std::u16string& password)
{
    info.SetGameType(GameType::Multi);
    info.SetGameName(gameName.c_str());
    for (uint32_t i = 1; i < info.GetPlayerCount(); ++i) info.ResetPlayer(i, PlayerType::Missing);
    if (AllowsObserverSlots()) {
        // The list keeps every row; the rows past the map's seats are shut.
        const uint32_t seats = info.GetPlayerCount();
        // `seats` must be read before the list grows. On a four-seat map rows 0 to 3 stay open,
        // and those from 4 on are closed.
        info.SetPlayerCount(GameInfo::kMaxSeats);
        for (uint32_t i = seats; i < info.GetPlayerCount(); ++i) info.ResetPlayer(i, PlayerType::Closed);
    }
    // Stays up after this method returns; the lobby's JoinHostResult event takes it down.
    ShowMessageBoxLoc(kNetHostingTitle, kNetHostingText, 0);
    const std::u16string hostName = info.GetPlayerCount() > 0 ? info.GetPlayerConst(0).name : std::u16string();
    // The count sent is that of the list's rows, so with observer slots it includes the closed
    // ones.
    PostGameSetupLobbyEvent(LobbyInputEvent_HostGame(hostName.c_str(), gameName.c_str(), password.c_str(),
                                                     static_cast<int32_t>(info.GetPlayerCount())));
    PostGameSetupLobbyEvent(LobbyInputEvent_ClearBanList());
    // Set on asking, not on the lobby's answer; a refusal leads back to the main menu.
    m_hosted = true;
}

// Nothing is launched here: the host, like the peers, waits for LOE_GameStart.
void GameSetupNetwork::StartGame()
{
    PostGameSetupLobbyEvent(LobbyInputEvent_StartGame());
}

// Tells the lobby about one changed slot. If local slot 0 turns ready and computers in slots 2 and
// 3 share its peer key, they are changed first, and updates go out for 2, 3 and then 0.
void GameSetupNetwork::PlayerChanged(GameInfo& info, int32_t slot, bool readyChanged)
{
    if (!NetSetupValidSlot(info, slot)) return;
    if (readyChanged && slot == NetSetupLocalSlot(info)) {
        // The other slots of this machine (its computers) follow its
        // player's readiness.
        const GameInfoPlayer& local = info.GetPlayerConst(static_cast<uint32_t>(slot));
        for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
            if (static_cast<int32_t>(i) == slot) continue;
            GameInfoPlayer& other = info.GetPlayer(i);
            if (other.peerKey != local.peerKey) continue;
            other.ready = local.ready;
            PostGameSetupLobbyEvent(LobbyInputEvent_PlayerUpdate(static_cast<int32_t>(i)));
        }
        RefreshAll(false);
    }
    PostGameSetupLobbyEvent(LobbyInputEvent_PlayerUpdate(slot));
}

// Translates a slot type into the number the lobby's slot request uses; types without a case pass
// as their own value.
int32_t GameSetupNetwork::SlotStateOf(PlayerType type)
{
    switch (type) {
    case PlayerType::AI: return 3;
    case PlayerType::Closed: return 2;
    case PlayerType::MissingObserver: return 1;
    case PlayerType::Missing: return 0;
    default: return static_cast<int32_t>(type);
    }
}

// Just the host may ask, and the description is not touched here, so the row shows the old type
// until the lobby's update arrives.
void GameSetupNetwork::ChangeSlotType(GameInfo& info, int32_t slot, PlayerType type)
{
    // The lobby answers with its own update of the slot.
    if (!m_host || !NetSetupValidSlot(info, slot)) return;
    PostGameSetupLobbyEvent(LobbyInputEvent_ChangePlayerSlotState(slot, SlotStateOf(type)));
}

void GameSetupNetwork::ShowPlayerStats(GameInfo& info, int32_t slot)
{
    if (!NetSetupValidSlot(info, slot)) return;
    const GameInfoPlayer& player = info.GetPlayerConst(static_cast<uint32_t>(slot));
    ActivateScreenByName("PlayerStats", 0);
    PostGameSetupLobbyEvent(LobbyInputEvent_GetPlayerCompleteStats(player.name.c_str(), player.userId));
}

void GameSetupNetwork::KickPlayer(GameInfo& info, int32_t slot)
{
    if (!NetSetupValidSlot(info, slot)) return;
    const GameInfoPlayer& player = info.GetPlayerConst(static_cast<uint32_t>(slot));
    // By the player's id: another player who takes the same name later is
    // not shut out, and a renamed one is.
    PostGameSetupLobbyEvent(LobbyInputEvent_Ban(true, player.name.c_str(), player.userId));
}

// Fits the slot list to the new map's seats, then tells the lobby. With observer slots the list
// keeps its length and surplus rows are closed; without them it is cut or extended to the seat
// count.
void GameSetupNetwork::ScenarioChanged(GameInfo& info)
{
    const uint32_t seats = info.GetScenarioInfo().GetMaxPlayers();
    info.CompactSlots(seats);
    if (AllowsObserverSlots()) {
        for (uint32_t i = seats; i < info.GetPlayerCount(); ++i) {
            // Rows that are not plainly open, such as those with a player or an open observer
            // place, stay as they are.
            if (info.GetPlayer(i).type == PlayerType::Missing) info.ResetPlayer(i, PlayerType::Closed);
        }
    } else {
        info.SetPlayerCount(seats);
    }
    // Going from four seats to six reopens rows 4 and 5, which the smaller map had closed. A seat
    // the host closed by hand is reopened as well. The smaller bound guards against a list shorter
    // than the map's seats.
    for (uint32_t i = 0; i < std::min(seats, info.GetPlayerCount()); ++i) {
        if (info.GetPlayer(i).type == PlayerType::Closed) info.ResetPlayer(i, PlayerType::Missing);
    }
    // 1 marks a change of scenario; SettingsChanged sends 0 for the rest.
    PostGameSetupLobbyEvent(LobbyInputEvent_GameSettingsUpdate(1));
}

void GameSetupNetwork::SettingsChanged(GameInfo&)
{
    PostGameSetupLobbyEvent(LobbyInputEvent_GameSettingsUpdate(0));
}

void GameSetupNetwork::SendChatLine(const std::u16string& text)
{
    m_gameChat.SendText(text);
}

void GameSetupNetwork::ToggleChatSource()
{
    m_chatSource = m_chatSource == kGameChatSource ? kLobbyChatSource : kGameChatSource;
    SetToggleText();
    ShowChatSource();
}

void GameSetupNetwork::SetToggleText()
{
    // The text can be asked for on activation even when Bind found no button.
    if (!m_chatSourceToggle.IsBound()) return;
    m_chatSourceToggle.SetText(
        Localizer::GetString(m_chatSource == kGameChatSource ? kNetShowLobbyChatText : kNetShowGameChatText));
}

void GameSetupNetwork::ShowChatSource()
{
    m_gameChat.SetHidden(m_chatSource != kGameChatSource);
    m_lobbyChat.SetHidden(m_chatSource != kLobbyChatSource);
}

void GameSetupNetwork::RefreshAll(bool reset) const
{
    // The form may leave a callback unset; the refresh is then skipped.
    if (m_callbacks.refreshAll) m_callbacks.refreshAll(reset);
}

void GameSetupNetwork::RefreshRow(int32_t slot) const
{
    if (m_callbacks.refreshRow) m_callbacks.refreshRow(slot);
}

// Both chats get every event before the switch, whichever is showing, so the hidden one keeps up
// and neither misses an event that makes the player leave.
void GameSetupNetwork::OnLobbyEvent(const LobbyOutputEvent& event)
{
    m_gameChat.OnLobbyEvent(event);
    m_lobbyChat.OnLobbyEvent(event);
    switch (event.GetCode()) {
    case LOE_Disconnected:
        ReturnToMainMenuWithMessage(
            LobbyDisconnectReasonText(static_cast<const LobbyOutputEvent_Disconnected&>(event).reason));
        break;
    case LOE_JoinHostResult: {
        const auto& result = static_cast<const LobbyOutputEvent_JoinHostResult&>(event);
        // Ends the hosting box before either outcome is shown.
        HideMessageBox();
        if (result.result == 0) {
            m_gameChat.SetDisabled(false);
            RefreshAll(false);
        } else {
            ReturnToMainMenuWithMessage(JoinHostResultText(result.result, result.detail));
        }
        break;
    }
    case LOE_ServerListError: {
        const int32_t error = static_cast<const LobbyOutputEvent_ServerListError&>(event).value;
        // Leaves first and shows the box afterwards, so the message is still up once the set-up
        // has gone.
        if (m_callbacks.leaveAsPeer) m_callbacks.leaveAsPeer();
        ShowMessageBoxLoc(kServerListErrorTitleText, NetSetupTextId(ServerListErrorText(error)),
                          UIMessageBox::Button_Ok);
        break;
    }
    case LOE_GamePlayerUpdate: RefreshRow(static_cast<const LobbyOutputEvent_GamePlayerUpdate&>(event).slot); break;
    case LOE_GamePlayerDestroyed: {
        const auto& gone = static_cast<const LobbyOutputEvent_GamePlayerDestroyed&>(event);
        // The local player's own removal ends the set-up here and shows the reason; for another
        // player a redrawn row is enough.
        if (gone.local) {
            if (m_callbacks.leaveToPreviousMenu) m_callbacks.leaveToPreviousMenu();
            ShowMessageBoxLoc(kNetKickedTitle, NetSetupTextId(LobbyKickReasonText(gone.reason)),
                              UIMessageBox::Button_Ok);
        } else {
            RefreshRow(gone.slot);
        }
        break;
    }
    case LOE_GameUpdate: RefreshAll(false); break;
    case LOE_MapStatus: OnMapStatus(static_cast<const LobbyOutputEvent_MapStatus&>(event).value); break;
    // This box has no button either: it stays until LOE_GameStart hides it.
    case LOE_GameStarting: ShowMessageBoxLoc(kNetStartingTitle, kNetStartingText, 0); break;
    case LOE_GameStart:
        // Must come before OnGameStart, which may put up a box of its own that would be hidden
        // here.
        HideMessageBox();
        OnGameStart();
        break;
    default: break;
    }
}

// Takes the lobby's word on this machine's map: 0 makes it ready, 1 and 2 make it unready, each
// with its own message. Another status keeps the earlier answer, but the steps below still run on
// it.
void GameSetupNetwork::OnMapStatus(int32_t status)
{
    switch (status) {
    case 0: m_mapReady = true; break;
    case 1:
        m_mapReady = false;
        ShowMessageBoxLoc(kNetMapTitle, kNetMapMissingText, UIMessageBox::Button_Ok);
        break;
    case 2:
        m_mapReady = false;
        ShowMessageBoxLoc(kNetMapTitle, kNetMapOtherText, UIMessageBox::Button_Ok);
        break;
    default: break;
    }
    if (!m_mapReady) {
        // A player without the map cannot stay ready.
        if (GameInfo* info = NetSetupGameInfo()) {
            const int32_t local = NetSetupLocalSlot(*info);
            // Only a player who was ready is changed and reported, so a repeated bad status sends
            // no further updates.
            if (NetSetupValidSlot(*info, local) && info->GetPlayer(static_cast<uint32_t>(local)).ready) {
                info->GetPlayer(static_cast<uint32_t>(local)).ready = false;
                PostGameSetupLobbyEvent(LobbyInputEvent_PlayerUpdate(local));
            }
        }
    }
    RefreshAll(true);
}

// Launches the battle on the lobby's word. A refusal by LaunchGame has changed nothing on this
// machine, so it can still leave in the ordinary way.
void GameSetupNetwork::OnGameStart()
{
    if (LaunchGame()) return;
    // The other machines go on into the battle: this one must leave the
    // match, or they would wait for it for ever.
    dbTracef("Lobby - leaving the game this machine cannot start");
    // Leaves as a peer even when this machine is the host. The explaining box must come last,
    // since QuitGamePeer hides the message box when it is done.
    QuitGamePeer();
    if (m_callbacks.leaveAsPeer) m_callbacks.leaveAsPeer();
    ShowMessageBoxLoc(kNetMapTitle, kNetMapMissingText, UIMessageBox::Button_Ok);
}
