#pragma once
// The game join forms: GameJoinForm lists the games the current lobby
// reports, shows the chosen game's options and map, chats with the players
// in the room and joins a game, as an observer or with a password when
// asked. LanJoinForm ("LanJoinMenu", entry 22 of the front end's table) and
// GameSpyJoinForm ("GameSpyJoinMenu", entry 32) differ only in the screens
// they go back to and hand over to and in the ping column.
//
// While its screen is active a form listens to the application's lobby:
// on the first update after activation it signs on (LIE_Initialise) and
// asks for the games (LIE_ListGames 0), and asks again whenever more than
// 5 whole seconds of the platform clock have passed since the last request;
// deactivation stops the listing (LIE_StopListGames). The first game added
// to an empty list is selected; a selected game shows its options and, when
// a multiplayer scenario of that name is installed, its map. Join (or a
// double click on a row) joins the selected game: through the password box
// when the game has a password, else at once; the joining message stays
// until the lobby answers or Cancel leaves the game again. The game's
// description (LOE_GameUpdate with state 0) sets the local player up and
// opens the matching set-up form as a joining machine.
//
// Names other machines sent (a game's, its map's, its mod's) are cleaned of
// control characters and cut to their bounds before the list shows them.
//
// Back, and Escape unless the message box is up, close the form and open
// its return screen (the multiplayer menu over the main menu for the LAN
// form). The online forms are reached only once the online lobby form is
// built; until then the online form's ways out say so (MultiplayerMenuForm.h).
//
// The form binds its widgets when the front end makes it (the screen must
// exist: the front end loads or creates it); the destructor unbinds the
// screen's handlers and unloads it. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/FrontEnd/UIFrontEnd/Groups/GameListGroups.h"
#include "Src/FrontEnd/UIFrontEnd/Groups/MapGroups.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/ChatHandler.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyGameDescription.h"

class GameSetupForm;

class GameJoinForm : public Lobby::LobbyListener, public ChatHandlerWithPlayerList::ChatListener, public FrontEndForm {
public:
    // Whole seconds of the platform clock between two list requests.
    static constexpr uint32_t kRelistSeconds = 5;

    ~GameJoinForm() override;

    void OnLobbyEvent(const LobbyOutputEvent& event) override;
    // The screen Back opens.
    virtual const char* GetReturnScreen() const = 0;
    // The matching set-up screen; the form reaches it through GetSetupForm.
    virtual const char* GetSetupScreen() const = 0;
    // The matching set-up form of the front end's table; null while there
    // is none.
    virtual GameSetupForm* GetSetupForm() const = 0;
    virtual void Back();

    // Shows the joining message (Cancel leaves the game again) and asks the
    // lobby to join the game being joined with the password (at most 50
    // characters) and the observer flag. Called by the password box and by
    // the form itself.
    void JoinWithPassword(const std::u16string& password);

    const std::string& GetScreenName() const { return m_screenName; }
    // The game a join was last asked for (empty after activation).
    const LobbyGameDescription& GetJoiningGame() const { return m_joining; }
    bool IsJoiningAsObserver() const { return m_joinAsObserver != 0; }

    // The screen's handlers.
    void OnActivate(bool active);
    void OnTopMost(bool topMost);
    void OnUpdate(bool firstUpdate);
    bool OnInput(const Plat::InputEvent& event);

    // A chosen player of the chat panel's list: the join forms have no
    // list, so nothing happens.
    void OnPlayerActivated(UI::CustomListBox& list, const std::u16string& name) override;

protected:
    GameJoinForm(const char* screenName, bool showPing);

private:
    void OnGameSelected(const LobbyGameDescription* game);
    void JoinGame(const LobbyGameDescription& game);
    void OnJoinClicked();
    void OnCreateClicked();
    void OnRefreshClicked();
    void OnSortClicked();
    void RequestGames(bool refresh);
    void EnterSetup();

    // Escape reaches the form through an application-level hook while its
    // screen is the top-most active one: the chat entry may hold the
    // keyboard and would otherwise take the key.
    bool OnAppInput(const Plat::InputEvent& event);
    std::string HookName() const { return "GameJoinForm:" + m_screenName; }

    std::string m_screenName;
    GameListGroup m_games;
    GameDetailsGroup m_options;
    MapInfoGroup m_map;
    UI::Button m_join;
    UI::Button m_create;
    UI::Button m_back;
    UI::Button m_refresh;
    UI::Button m_sortGames;
    UI::CheckButton m_observer;
    ChatHandlerWithPlayerList m_chat;
    LobbyGameDescription m_joining;
    uint8_t m_joinAsObserver = 0;
    std::vector<ScenarioInfo> m_scenarios;
    Plat::ComboKey m_escape;
    // The platform clock's whole seconds at the last list request.
    uint32_t m_lastListSeconds = 0;
    // The game whose update was last asked for, so that the update's own
    // report of the selected game asks no more.
    uint64_t m_requestedGameId = 0;
    bool m_requestedGame = false;
    Lobby* m_listeningTo = nullptr; // the lobby this form registered with
};

class LanJoinForm final : public GameJoinForm {
public:
    static constexpr const char* kScreenName = "LanJoinMenu";
    LanJoinForm();
    const char* GetReturnScreen() const override { return "MultiplayerMenu"; }
    const char* GetSetupScreen() const override { return "LanGameSetup"; }
    GameSetupForm* GetSetupForm() const override;
};

class GameSpyJoinForm final : public GameJoinForm {
public:
    static constexpr const char* kScreenName = "GameSpyJoinMenu";
    GameSpyJoinForm();
    const char* GetReturnScreen() const override { return "GamespyLobby"; }
    const char* GetSetupScreen() const override { return "GameSpyGameSetup"; }
    GameSetupForm* GetSetupForm() const override;
    // Back opens the online lobby once its form is built.
    void Back() override;

private:
    UI::ArtLabel m_logo;
};

// A listed game as the join forms show it: the texts another machine sent
// (game, map and mod names) cleaned of control characters and cut to their
// bounds; everything else, and the joining, is the original's.
LobbyGameDescription MakeShownGame(const LobbyGameDescription& game);
// The description a shown game was made from (the game itself otherwise).
LobbyGameDescription SourceOfShownGame(const LobbyGameDescription& game);
