#pragma once
// The online lobby form ("GamespyLobby", entry 31 of the front end's table),
// home of online play after logging on: the chat room with its player list,
// the room drop-down, the news, the automatch search (quick start with the
// stored options, the options form, cancel) and the ways to the game list,
// the create-game box, a player's statistics and the main menu.
//
// The form registers with the application's lobby when it is made and when
// its screen opens, and stays registered while other screens show: a team
// invitation (LOE_TA_Invited) switches to the team set-up from any screen.
// Every other event is handled only while the screen is active.
//
// Rooms: after each room list the form joins one room by itself (the room
// last joined, kept in the profile's "player_info" "last_room", else the
// fullest open room, else the first); a failed join prefers the fullest
// open room at the next list. The search state (searching, game launched)
// lasts for the whole run. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/FrontEnd/UIFrontEnd/Groups/RoomListCombo.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/ChatHandler.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/AnimatedArtLabel.h"
#include "Src/Lobby/Lobby.h"

class GameSpyLobbyForm;

// The online lobby form of the front end's table; null without one.
GameSpyLobbyForm* GetGameSpyLobbyForm();

class GameSpyLobbyForm final : public Lobby::LobbyListener,
                               public ChatHandlerWithPlayerList::ChatListener,
                               public FrontEndForm {
public:
    static constexpr const char* kScreenName = "GamespyLobby";
    // A news line longer than this is shown as several items.
    static constexpr size_t kNewsItemCharacters = 511;

    GameSpyLobbyForm();
    ~GameSpyLobbyForm() override;

    void OnLobbyEvent(const LobbyOutputEvent& event) override;
    void OnPlayerActivated(UI::CustomListBox& list, const std::u16string& name) override;

    void StartAutoMatch();
    void StopAutoMatch();
    bool IsSearching() const { return m_searching; }
    bool IsGameLaunched() const { return m_gameLaunched; }
    const std::u16string& GetStatusText() const { return m_statusText; }

    // The items "lstNews" shows for a news text: a line ends at a carriage
    // return, a line feed or the pair of both; every line gives at least
    // one item and long lines several of at most kNewsItemCharacters; one
    // empty item closes the list.
    static std::vector<std::u16string> NewsItems(std::u16string_view news);

    // The automatic room choice over the rooms in list order: the
    // remembered room (a name equal ignoring case; the last such), unless
    // there is none or it is full on the run's first choice; the fullest
    // open room instead (the first of equals), always when `preferOpen`;
    // the first room when nothing else. -1 for an empty list.
    static int32_t ChooseRoomIndex(const std::vector<RoomRecord>& rooms, std::u16string_view remembered,
                                   bool firstChoice, bool preferOpen);

    // The screen's handlers.
    void OnActivate(bool active);
    void OnTopMost(bool topMost);
    void OnUpdate(bool firstUpdate);
    bool OnInput(const Plat::InputEvent& event);

private:
    void UpdateSearchStatus();
    void ChooseRoom();
    void OnRoomJoinResult(const std::u16string* room, int32_t result);
    void ShowNews(const char16_t* news);
    void StartAutoMatchGame();
    void OnRoomPicked(const RoomRecord* room);
    void OnInfo();
    void Listen();

    UI::Button m_joinGame;
    UI::Button m_createGame;
    UI::Button m_exit;
    UI::Button m_quickStart;
    UI::Button m_playGame;
    UI::Button m_info;
    UI::Button m_reportBug;
    UI::TextListBox m_news;
    UI::ArtLabel m_logo;
    UI::TextLabel m_title;
    UI::WidgetProxy m_autoSearch;
    UI::Button m_cancelSearch;
    AnimatedArtLabel m_searchAnimation;
    RoomListCombo m_rooms;
    ChatHandlerWithPlayerList m_chat;
    Plat::ComboKey m_chatModeKeys[3];

    bool m_active = false;
    std::u16string m_statusText;
    bool m_roomChosen = false;
    bool m_preferOpenRoom = false;
    bool m_searching = false;
    bool m_gameLaunched = false;
    Lobby* m_listeningTo = nullptr;
};
