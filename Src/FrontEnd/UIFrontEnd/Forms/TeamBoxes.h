#pragma once
// The three small screens of the team automatch:
// - TeamNameBox ("GameSpyTeamPopup", entry 55): asks for a team name when a
//   loaded team's search starts and hands it to the lobby; it shows the
//   name last confirmed, never a cancelled entry.
// - GameSpyTeamInviteBox ("GameSpyTeamInviteBox", entry 53): the online
//   friends (not those offline or playing); choosing one invites them into
//   the place the team set-up remembered.
// - GameSpyTeamLoadBox ("GameSpyTeamLoadBox", entry 54): the saved teams the
//   player belongs to; loads or deletes one. Each entry of LOE_TA_TeamList's
//   list is one team: its name, then its members' names, each ended by a
//   line feed (the last may have none).
// The invite and load boxes listen to the lobby while their screens are
// active. Names from other machines are cleaned before they are drawn.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/Lobby/Lobby.h"

class TeamNameBox final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "GameSpyTeamPopup";

    TeamNameBox();
    ~TeamNameBox() override;

    const std::u16string& GetConfirmedName() const { return m_confirmed; }

private:
    UI::Button m_ok;
    UI::Button m_cancel;
    UI::EditText m_name;
    std::u16string m_confirmed;
};

class GameSpyTeamInviteBox final : public Lobby::LobbyListener, public FrontEndForm {
public:
    static constexpr const char* kScreenName = "GameSpyTeamInviteBox";

    GameSpyTeamInviteBox();
    ~GameSpyTeamInviteBox() override;
    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    // The friends a friend list offers, in order: names and status texts,
    // cleaned; those whose status is exactly the offline or playing text are
    // left out.
    static std::vector<std::pair<std::u16string, std::u16string>>
    InvitableFriends(const std::vector<std::u16string>& names, const std::vector<std::u16string>& statuses);

    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);

private:
    void Choose();

    UI::Button m_ok;
    UI::Button m_cancel;
    UI::CustomListBox m_list;
    UI::TextLabel m_rowName;
    UI::TextLabel m_rowStatus;
    std::vector<std::u16string> m_names;
    Lobby* m_listeningTo = nullptr;
};

class GameSpyTeamLoadBox final : public Lobby::LobbyListener, public FrontEndForm {
public:
    static constexpr const char* kScreenName = "GameSpyTeamLoadBox";

    GameSpyTeamLoadBox();
    ~GameSpyTeamLoadBox() override;
    void OnLobbyEvent(const LobbyOutputEvent& event) override;

    // The names of the teams with a member of the player's name (letter
    // case aside), in list order.
    static std::vector<std::u16string> TeamsOfPlayer(const std::vector<std::u16string>& teams,
                                                     const std::u16string& player);

    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);

private:
    void Load();
    const std::u16string* Selected() const;

    UI::Button m_ok;
    UI::Button m_cancel;
    UI::Button m_delete;
    UI::CustomListBox m_list;
    UI::TextLabel m_rowName;
    std::vector<std::u16string> m_teams;
    Lobby* m_listeningTo = nullptr;
};
