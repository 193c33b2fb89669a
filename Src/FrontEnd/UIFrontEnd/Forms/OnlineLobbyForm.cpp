/*
 * Turns clicks and screen callbacks on the online lobby into input events posted to the lobby, and
 * turns the output events that come back into widget changes. The first update after opening asks
 * for rooms and news; arriving rooms fill the drop-down, the end of the list leads to one
 * automatic join, and a join that succeeds is stored in the profile for next time. The search is a
 * small state in m_searching and m_gameLaunched: while m_searching is set, OnLobbyEvent gives
 * certain events to the search first and they go no further. A launched game leaves both flags set
 * until the screen's next first update clears them.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/OnlineLobbyForm.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CreateGameBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameSetupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"
#include "Src/Lobby/Presence.h"

namespace {

// Text ids for the Localizer. The two totals are formatted with a number, the joined text with the
// room's name.
constexpr uint32_t kOnlineLobbyRoomSender = 23001;
constexpr uint32_t kOnlineLobbyRoomJoined = 23002;
constexpr uint32_t kOnlineLobbySearchStopped = 23014;
constexpr uint32_t kOnlineLobbyIdle = 23015;
constexpr uint32_t kOnlineLobbySearching = 23016;
constexpr uint32_t kOnlineLobbyPlayersTotal = 23021;
constexpr uint32_t kOnlineLobbyGamesTotal = 23022;
constexpr uint32_t kOnlineLobbyStarting = 23036;
// The automatch status value that ends the search; OnLobbyEvent lets other values pass without
// effect.
constexpr int32_t kOnlineLobbyStopStatus = 4;
// One more than the longest name kept: writing cuts to 199 characters and reading drops 200 or
// more, so a name written here can be read back.
constexpr size_t kOnlineLobbyRoomNameLength = 200;
constexpr const char* kOnlineLobbyInfoTable = "player_info";
constexpr const char* kOnlineLobbyLastRoom = "last_room";

// Whether this run's first automatic room choice is still to come.
bool g_onlineLobbyFirstChoice = true;

// Folds A to Z only, for example 'Q' as 81 - 65 + 97 = 113, 'q'. Accented and non-Latin letters
// are returned as they are, so they match only when identical.
char16_t OnlineLobbyLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool OnlineLobbySameName(std::u16string_view a, std::u16string_view b)
{
    // The loop indexes both names with one counter, so unequal lengths have to be ruled out first.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (OnlineLobbyLower(a[i]) != OnlineLobbyLower(b[i])) return false;
    }
    return true;
}

std::u16string OnlineLobbyFormat(uint32_t id, int32_t value)
{
    // A 32-bit value with its sign takes at most 11 characters as plain digits, so 16 leaves room
    // for the terminator and a few more.
    char16_t number[16] = {};
    Localizer::ConvertNumber2Localized("%d", value, number);
    return Localizer::FormatText(id, number).text;
}

// Empty stands for "no remembered room": it comes back without a profile configuration, without a
// stored value, or when the stored name is too long. ChooseRoomIndex relies on that meaning.
std::u16string OnlineLobbyReadLastRoom()
{
    std::u16string room;
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (config == nullptr) return room;
    config->PushTable(kOnlineLobbyInfoTable);
    if (!LCGetWString(*config, kOnlineLobbyLastRoom, room) || room.size() >= kOnlineLobbyRoomNameLength) room.clear();
    // Runs on both outcomes of the read, so that the table pushed above never stays on the
    // configuration's stack.
    config->PopTable();
    return room;
}

// Does nothing without a profile. An empty name is written too and replaces the remembered one,
// after which the next choice has no room to look for.
void OnlineLobbyWriteLastRoom(const std::u16string& room)
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (config == nullptr) return;
    config->PushTable(kOnlineLobbyInfoTable);
    LCSetWString(*config, kOnlineLobbyLastRoom, room.substr(0, kOnlineLobbyRoomNameLength - 1));
    config->PopTable();
}

} // namespace

GameSpyLobbyForm* GetGameSpyLobbyForm()
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    return frontEnd != nullptr ? frontEnd->GetFormAs<GameSpyLobbyForm>() : nullptr;
}

// Without the screen no widget or callback is bound here, yet the form still makes sure of a lobby
// and registers with it. Passing this to m_chat makes the form its listener, which is how
// OnPlayerActivated is reached.
GameSpyLobbyForm::GameSpyLobbyForm()
    : m_searchAnimation(kScreenName, "artAutoSearch"), m_rooms(kScreenName, "lstRoomsDropdown"),
      m_chat(kLobbyChatRoom, kScreenName, "txtChatEntry", "lstChat", "comboChatMode", "lstPlayers", "lblPlayerName",
             "lblIgnore", "lblWhisper", "btnIgnore", "btnWhisper", "btnSend", "btnSortName", "btnSortRank", "btnStats",
             this),
      m_chatModeKeys{Plat::Input::GetComboKeyFromName("control+a"), Plat::Input::GetComboKeyFromName("control+i"),
                     Plat::Input::GetComboKeyFromName("control+g")}
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen != nullptr) {
        m_joinGame.Bind(screen, "btnJoinGame");
        m_createGame.Bind(screen, "btnCreateGame");
        m_exit.Bind(screen, "btnExit");
        m_quickStart.Bind(screen, "btnQuickStart");
        m_playGame.Bind(screen, "btnPlayGame");
        m_info.Bind(screen, "btnInfo");
        m_reportBug.Bind(screen, "btnReportBug");
        m_news.Bind(screen, "lstNews");
        m_logo.Bind(screen, "artGameSpyLogo");
        m_title.Bind(screen, "txtTitle");
        m_autoSearch.Bind(screen, "grpAutoSearch");
        m_cancelSearch.Bind(screen, "btnCancelSearch");
        // The frame number is padded to two digits: frames 1 to 4 give art_autosearch_01.tga to
        // art_autosearch_04.tga.
        for (int32_t frame = 1; frame <= 4; ++frame) {
            char name[64];
            std::snprintf(name, sizeof(name), "%s%02d.tga", "Art/UI/Textures/art_autosearch_", frame);
            m_searchAnimation.AddFrame(name);
        }
        m_searchAnimation.SetDuration(0.4f);
        m_reportBug.SetVisible(false);
        m_logo.SetVisible(false);
        // Closing the screen does not end a search, because OnActivate(false) leaves m_searching
        // alone; so the buttons that lead away stop it themselves first.
        m_joinGame.BindButtonClicked([this](const std::string&) {
            StopAutoMatch();
            DeactivateScreenByName(kScreenName);
            ActivateScreenByName("GameSpyJoinMenu", 0);
        });
        m_createGame.BindButtonClicked([this](const std::string&) {
            StopAutoMatch();
            UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
            CreateGameBox* box = frontEnd != nullptr ? frontEnd->GetFormAs<CreateGameBox>("CreateGameBox") : nullptr;
            // The box gets its set-up form before its screen opens. The lobby screen is not closed
            // here, unlike on the way to the join menu or the main menu.
            if (box != nullptr && frontEnd != nullptr) box->SetSetupForm(frontEnd->GetFormAs<GameSpySetupForm>());
            ActivateScreenByName("CreateGameBox", 0);
        });
        m_exit.BindButtonClicked([this](const std::string&) {
            StopAutoMatch();
            DeactivateScreenByName(kScreenName);
            ActivateScreenByName("MainMenu", 0);
        });
        m_quickStart.BindButtonClicked([this](const std::string&) {
            // A second click during a search is ignored, so that the options request and the start
            // event are not posted again.
            if (m_searching) return;
            PostToMultiplayerLobby(LobbyInputEvent_AutoMatchGetOptions());
            StartAutoMatch();
        });
        m_playGame.BindButtonClicked([this](const std::string&) {
            StopAutoMatch();
            ActivateScreenByName("GameSpyAutoMatchOptions", 0);
        });
        m_cancelSearch.BindButtonClicked([this](const std::string&) { StopAutoMatch(); });
        m_info.BindButtonClicked([this](const std::string&) { OnInfo(); });
        m_reportBug.BindButtonClicked([](const std::string&) {});
        m_rooms.BindRoomSelected([this](const RoomRecord* room) { OnRoomPicked(room); });
        // These callbacks hold a bare this, so the screen must be unbound before the form is gone;
        // the destructor does that.
        screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
        screen->BindTopMost([this](UI::Screen*, bool topMost) { OnTopMost(topMost); });
        screen->BindUpdate([this](UI::Screen*, float, bool firstUpdate, bool) { OnUpdate(firstUpdate); });
        screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    }
    ApplicationServices* app = ApplicationServices::Instance();
    // Has to come before Listen, which gives up when there is no lobby.
    if (app != nullptr && app->GetLobby() == nullptr) app->CreateLobby(Lobby::kGameSpy);
    Listen();
}

GameSpyLobbyForm::~GameSpyLobbyForm()
{
    UnbindAndUnloadScreen(kScreenName);
    // m_listeningTo may point to a lobby that has since been replaced, so it is compared with the
    // current one before it is used.
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
}

void GameSpyLobbyForm::Listen()
{
    Lobby* lobby = GetMultiplayerLobby();
    if (lobby == nullptr) return;
    // Always asked: a replaced lobby may have been made where the old one
    // was, so the address says nothing; the lobby keeps a listener once.
    lobby->AddListener(this);
    m_listeningTo = lobby;
}

// ---- the search

void GameSpyLobbyForm::StartAutoMatch()
{
    PostToMultiplayerLobby(LobbyInputEvent_StartAutoMatch());
    // From here on OnLobbyEvent sends the search's events to its own switch. The flag also shows
    // the search group through UpdateSearchStatus.
    m_searching = true;
    m_statusText = Localizer::GetString(kOnlineLobbySearching).text;
    UpdateSearchStatus();
}

// Can be called with no search running: the stop event still goes out and the state returns to
// idle, but the chat line appears only when a search was really on. That is why the flag is tested
// before it is cleared.
void GameSpyLobbyForm::StopAutoMatch()
{
    if (m_searching) {
        const std::u16string text = Localizer::GetString(kOnlineLobbySearchStopped).text;
        PostToMultiplayerLobby(LobbyInputEvent_ChatInfoMessage(kLobbyChatRoom, u"", text.c_str()));
    }
    PostToMultiplayerLobby(LobbyInputEvent_StopAutoMatch());
    m_searching = false;
    m_gameLaunched = false;
    m_statusText = Localizer::GetString(kOnlineLobbyIdle).text;
    UpdateSearchStatus();
}

// Only copies state to the widgets, so m_searching and m_statusText must be set before the call.
void GameSpyLobbyForm::UpdateSearchStatus()
{
    m_autoSearch.SetVisible(m_searching);
    m_title.SetText(m_statusText);
}

void GameSpyLobbyForm::StartAutoMatchGame()
{
    dbTracef("AutoMatch: Starting game");
    m_statusText = Localizer::GetString(kOnlineLobbyStarting).text;
    UpdateSearchStatus();
    ApplicationServices* app = ApplicationServices::Instance();
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    // Starts as a refusal, so a missing application or game info ends in the branch below. Only
    // CheckCanStart can bring it to 0, which also proves that app is not null where the game start
    // is requested.
    uint32_t reason = 1;
    if (info != nullptr) (void)info->CheckCanStart(true, reason);
    if (reason != 0) {
        PostToMultiplayerLobby(LobbyInputEvent_QuitGame());
        // Also replaces the "starting" text set above with the idle one.
        StopAutoMatch();
        return;
    }
    UI::ScreenManager::i().DeactivateAllScreens();
    UI::ScreenManager::i().Flush();
    app->RequestGameStart();
    // Tells the next first update that the player is back from a game. m_searching is left as it
    // was, and OnUpdate clears both flags then.
    m_gameLaunched = true;
}

// ---- the screen

void GameSpyLobbyForm::OnActivate(bool active)
{
    // Closing silences the chat input and empties the rooms, but keeps the lobby registration and
    // the search flags, which outlive the screen.
    if (!active) {
        m_active = false;
        m_chat.DisableInput();
        m_rooms.Clear();
        return;
    }
    m_active = true;
    ApplicationServices* app = ApplicationServices::Instance();
    // The lobby made in the constructor may be gone by now, so it is made again if needed and
    // Listen registers with whichever one is current.
    if (app != nullptr && app->GetLobby() == nullptr) app->CreateLobby(Lobby::kGameSpy);
    Listen();
    m_chat.Reset();
    m_rooms.Clear();
    m_statusText = Localizer::GetString(kOnlineLobbyIdle).text;
    UpdateSearchStatus();
    PostToMultiplayerLobby(LobbyInputEvent_TA_Invitable(true));
}

void GameSpyLobbyForm::OnTopMost(bool topMost)
{
    m_chat.SetActive(topMost);
    // Another screen on top must not lose its keystrokes to the chat entry.
    if (!topMost) m_chat.DisableInput();
}

void GameSpyLobbyForm::OnUpdate(bool firstUpdate)
{
    if (firstUpdate) {
        // Back from a launched game: the search is ended by hand and not through StopAutoMatch,
        // which would add a "search stopped" line to the chat.
        if (m_gameLaunched) {
            PostToMultiplayerLobby(LobbyInputEvent_StopAutoMatch());
            m_searching = false;
            m_gameLaunched = false;
        }
        m_rooms.Clear();
        // Reset before the list is asked for, so that the answer gets one automatic choice of its
        // own.
        m_roomChosen = false;
        PostToMultiplayerLobby(LobbyInputEvent_ListRooms());
        PostToMultiplayerLobby(LobbyInputEvent_GetNews());
        UpdateSearchStatus();
    }
    m_chat.FocusInput();
}

// The position in m_chatModeKeys is the chat mode: control+a gives 0, control+i 1 and control+g 2.
// The first match ends the loop, and the result is false even then.
bool GameSpyLobbyForm::OnInput(const Plat::InputEvent& event)
{
    for (int32_t mode = 0; mode < 3; ++mode) {
        if (Plat::Input::IsComboKeyPressed(m_chatModeKeys[mode], event)) {
            m_chat.SetChatMode(mode);
            break;
        }
    }
    return false;
}

void GameSpyLobbyForm::OnPlayerActivated(UI::CustomListBox&, const std::u16string& name)
{
    // The statistics screen is activated before the request is posted, so that it is there when
    // the answer comes.
    ActivateScreenByName("PlayerStats", 0);
    PostToMultiplayerLobby(LobbyInputEvent_GetPlayerCompleteStats(name.c_str(), ~0ull));
}

// ---- the lobby

void GameSpyLobbyForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    const int32_t code = event.GetCode();
    // There is no return in this branch; the m_active test below decides whether the event goes
    // any further.
    if (code == LOE_TA_Invited) {
        DeactivateAllScreensAndFlush();
        ActivateScreenByName("GameSpyTeamSetup", 0);
    }
    if (!m_active) return;
    // Comes before the search branch, whose cases return early, so that the chat sees those events
    // as well.
    m_chat.OnLobbyEvent(event);
    // Five codes are used up here while a search runs. Anything else, such as a disconnect or a
    // room list, breaks out to the ordinary switch below.
    if (m_searching) {
        switch (code) {
        case LOE_JoinHostResult:
            // A failed join is only traced; the search goes on.
            if (static_cast<const LobbyOutputEvent_JoinHostResult&>(event).result != 0) {
                dbTracef("AutoMatch join fail");
            }
            return;
        case LOE_MapStatus: {
            const int32_t status = static_cast<const LobbyOutputEvent_MapStatus&>(event).value;
            if (status == 1 || status == 2) {
                PostToMultiplayerLobby(LobbyInputEvent_QuitGame());
                StopAutoMatch();
            }
            return;
        }
        // Returns, so the LOE_GameStart case further down, meant for a form that is not searching
        // itself, does not start the game a second time.
        case LOE_GameStart:
            HideMessageBox();
            StartAutoMatchGame();
            return;
        case LOE_AutoMatchStatus:
            if (static_cast<const LobbyOutputEvent_AutoMatchStatus&>(event).value == kOnlineLobbyStopStatus) {
                StopAutoMatch();
            }
            return;
        case LOE_AutoMatchInfo: {
            const char16_t* text = static_cast<const LobbyOutputEvent_AutoMatchInfo&>(event).text;
            // The text comes from the lobby, so it is cleaned under the chat's line limit before
            // it becomes the title. Null counts as empty.
            m_statusText = CleanLobbyText(text != nullptr ? text : u"", ChatHandler::kMaxLineCharacters);
            UpdateSearchStatus();
            return;
        }
        default: break;
        }
    }
    switch (code) {
    case LOE_Disconnected:
        ReturnToMainMenuWithMessage(
            LobbyDisconnectReasonText(static_cast<const LobbyOutputEvent_Disconnected&>(event).reason));
        break;
    case LOE_RoomAdded:
        if (const LobbyRoomRecord* record = static_cast<const LobbyOutputEvent_RoomAdded&>(event).record) {
            // The order must match RoomRecord's fields. value2 is the number OnInfo later adds up
            // as games.
            m_rooms.AddOrUpdateRoom({CleanLobbyText(record->name, kLobbyScenarioNameLength), record->id,
                                     record->playerCount, record->maxPlayers, record->value2, record->value3});
        }
        break;
    // The choice waits for the end of the list, so that it compares all the rooms and not just the
    // first to arrive.
    case LOE_RoomListFinished: ChooseRoom(); break;
    case LOE_RoomJoinResult: {
        const auto& joined = static_cast<const LobbyOutputEvent_RoomJoinResult&>(event);
        OnRoomJoinResult(joined.room, joined.result);
        break;
    }
    case LOE_News: ShowNews(static_cast<const LobbyOutputEvent_News&>(event).text); break;
    case LOE_TA_Kicked: HideMessageBox(); break;
    case LOE_GameStart:
        // A team's member comes back here from its team set-up when its
        // leader's search finds the match, and plays that match's game.
        HideMessageBox();
        StartAutoMatchGame();
        break;
    default: break;
    }
}

// ---- rooms

int32_t GameSpyLobbyForm::ChooseRoomIndex(const std::vector<RoomRecord>& rooms, std::u16string_view remembered,
                                          bool firstChoice, bool preferOpen)
{
    if (rooms.empty()) return -1;
    int32_t rememberedIndex = -1;
    int32_t fullestOpen = -1;
    for (size_t i = 0; i < rooms.size(); ++i) {
        const RoomRecord& room = rooms[i];
        // The test for an empty name keeps "nothing remembered" from matching a room that has no
        // name.
        if (!remembered.empty() && OnlineLobbySameName(room.name, remembered)) {
            rememberedIndex = static_cast<int32_t>(i);
        }
        // Full rooms are skipped, and the strict comparison keeps the earlier of two equals. With
        // A 5/10, B 9/10, C 10/10 and D 9/10 the result is B, index 1.
        if (room.playerCount < room.maxPlayers &&
            (fullestOpen < 0 || room.playerCount > rooms[static_cast<size_t>(fullestOpen)].playerCount)) {
            fullestOpen = static_cast<int32_t>(i);
        }
    }
    int32_t chosen = rememberedIndex;
    // With those rooms and C remembered, a first choice finds 10 >= 10 and moves to B, while a
    // later choice stays with C.
    if (chosen < 0 || (firstChoice && rooms[static_cast<size_t>(chosen)].playerCount >=
                                          rooms[static_cast<size_t>(chosen)].maxPlayers)) {
        chosen = fullestOpen;
    }
    if (preferOpen) chosen = fullestOpen;
    // Reached with -1 when no room is open and no remembered one was kept: if all are full, index
    // 0 is returned.
    return chosen >= 0 ? chosen : 0;
}

void GameSpyLobbyForm::ChooseRoom()
{
    // One choice for each opening: m_roomChosen stays set until the next first update. An empty
    // list returns before setting it, so a later list can still be used.
    if (m_roomChosen || m_rooms.GetRoomCount() == 0) return;
    m_roomChosen = true;
    std::vector<RoomRecord> rooms;
    for (size_t i = 0; i < m_rooms.GetRoomCount(); ++i) rooms.push_back(*m_rooms.GetRoom(i));
    const int32_t index = ChooseRoomIndex(rooms, OnlineLobbyReadLastRoom(), g_onlineLobbyFirstChoice, m_preferOpenRoom);
    m_preferOpenRoom = false;
    // The index is valid because the list was found non-empty above, and ChooseRoomIndex returns
    // -1 only for an empty one.
    const RoomRecord& room = rooms[static_cast<size_t>(index)];
    PostToMultiplayerLobby(LobbyInputEvent_JoinRoom(room.id));
    // Cleared only after ChooseRoomIndex has read it. It lives outside the form, so a form made
    // anew in the same run gets no second first choice.
    g_onlineLobbyFirstChoice = false;
    m_rooms.SelectRoom(room.id);
}

void GameSpyLobbyForm::OnRoomJoinResult(const std::u16string* room, int32_t result)
{
    if (result != 0) {
        // Kept until ChooseRoom next makes a choice, which uses it once and clears it.
        m_preferOpenRoom = true;
        ChooseRoom();
        return;
    }
    // Cut to 199 characters, the longest name OnlineLobbyReadLastRoom accepts. A null name becomes
    // an empty one.
    const std::u16string name = room != nullptr ? CleanLobbyText(*room, kOnlineLobbyRoomNameLength - 1) : u"";
    OnlineLobbyWriteLastRoom(name);
    const std::u16string sender = Localizer::GetString(kOnlineLobbyRoomSender).text;
    const std::u16string text = Localizer::FormatText(kOnlineLobbyRoomJoined, name.c_str()).text;
    PostToMultiplayerLobby(LobbyInputEvent_ChatInfoMessage(kLobbyChatRoom, sender.c_str(), text.c_str()));
    SetPresenceInOnlineLobby();
}

void GameSpyLobbyForm::OnRoomPicked(const RoomRecord* room)
{
    // Picking a room by hand ends a running search, even when the selection is null and nothing is
    // joined.
    StopAutoMatch();
    if (room != nullptr) PostToMultiplayerLobby(LobbyInputEvent_JoinRoom(room->id));
}

void GameSpyLobbyForm::OnInfo()
{
    m_chat.ReportPlayerCount();
    // The counts are the service's: summed wide and held to what the text
    // can show, so that large ones cannot overflow the sum.
    int64_t players = 0;
    int64_t games = 0;
    for (size_t i = 0; i < m_rooms.GetRoomCount(); ++i) {
        // A negative count adds nothing: rooms with 12, -3 and 5 players give 17.
        players += std::max(m_rooms.GetRoom(i)->playerCount, 0);
        games += std::max(m_rooms.GetRoom(i)->value2, 0);
    }
    // Two rooms of 2,000,000,000 players add up to 4,000,000,000 in 64 bits and are shown as
    // 2,147,483,647.
    constexpr int64_t kMostShown = std::numeric_limits<int32_t>::max();
    const std::u16string playersText =
        OnlineLobbyFormat(kOnlineLobbyPlayersTotal, static_cast<int32_t>(std::min(players, kMostShown)));
    const std::u16string gamesText =
        OnlineLobbyFormat(kOnlineLobbyGamesTotal, static_cast<int32_t>(std::min(games, kMostShown)));
    PostToMultiplayerLobby(LobbyInputEvent_ChatInfoMessage(kLobbyChatRoom, u"", playersText.c_str()));
    PostToMultiplayerLobby(LobbyInputEvent_ChatInfoMessage(kLobbyChatRoom, u"", gamesText.c_str()));
}

// ---- news

std::vector<std::u16string> GameSpyLobbyForm::NewsItems(std::u16string_view news)
{
    std::vector<std::u16string> items;
    size_t at = 0;
    while (at < news.size()) {
        // Each pass takes one line: end stops at a line break or at the end of the text, and at
        // then moves behind the break. "a\r\n\r\nb" gives "a", an empty item, "b" and the closing
        // empty item.
        size_t end = at;
        while (end < news.size() && news[end] != u'\r' && news[end] != u'\n') ++end;
        const std::u16string_view line = news.substr(at, end - at);
        if (line.empty()) {
            items.emplace_back();
        } else {
            // A line of 1200 characters becomes items of 511, 511 and 178.
            for (size_t from = 0; from < line.size(); from += kNewsItemCharacters) {
                items.emplace_back(line.substr(from, kNewsItemCharacters));
            }
        }
        // Steps over the first half of a pair; otherwise the line feed would be read as an empty
        // line of its own.
        if (end < news.size() && news[end] == u'\r' && end + 1 < news.size() && news[end + 1] == u'\n') ++end;
        at = end + 1;
    }
    // Added even for an empty text, so the result always has at least one item.
    items.emplace_back();
    return items;
}

void GameSpyLobbyForm::ShowNews(const char16_t* news)
{
    // New text replaces the old instead of being added to it. Null is shown as an empty text,
    // which is a single empty item.
    m_news.DeleteAllItems();
    for (const std::u16string& item : NewsItems(news != nullptr ? news : u"")) {
        m_news.AddItem("", item, UI::TextListBox::NULLITEMDATA, false);
    }
}
