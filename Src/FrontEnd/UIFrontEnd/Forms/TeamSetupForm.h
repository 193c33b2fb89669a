#pragma once
// The team set-up form ("GameSpyTeamSetup", entry 52 of the front end's
// table): a team of two to four players gets ready for a team automatch
// search. One row per place shows the member's name, race, colour scheme
// and ready state; the local player's row edits them. The leader starts
// and stops the search, kicks members and fills empty places with
// invitations. Two chats: the lobby's chat room and the team's own chat.
//
// The team lives in the lobby's team automatch: the form asks for it
// (LIE_TA_GetTeamStatus) and shows each LOE_TA_TeamStatus. Names other
// machines sent are cleaned (control characters dropped, bounded) before
// they are drawn. The form listens to the lobby only while its screen is
// active. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/ChatHandler.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/AnimatedArtLabel.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"

class GameSpyTeamSetupForm;

// The team set-up form of the front end's table; null without one.
GameSpyTeamSetupForm* GetTeamSetupForm();

class GameSpyTeamSetupForm final : public Lobby::LobbyListener,
                                   public ChatHandlerWithPlayerList::ChatListener,
                                   public FrontEndForm {
public:
    static constexpr const char* kScreenName = "GameSpyTeamSetup";
    static constexpr const char* kRowTemplate = "playerRow";
    static constexpr int32_t kRows = 4;
    // The swatch's colour indexes in colour order: primary, secondary,
    // trim, weapons, eyes.
    static constexpr uint32_t kSwatchIndexes[5] = {0x3C13E, 0x3C13F, 0x3C140, 0x3C142, 0x3C141};

    GameSpyTeamSetupForm();
    ~GameSpyTeamSetupForm() override;

    void OnLobbyEvent(const LobbyOutputEvent& event) override;
    void OnPlayerActivated(UI::CustomListBox& list, const std::u16string& name) override;

    // Invites the player into the remembered empty place.
    void InvitePlayer(const std::u16string& name);

    bool IsMatching() const { return m_matching; }
    int32_t GetLocalSlot() const { return m_localSlot; }
    int32_t GetInviteSlot() const { return m_inviteSlot; }
    int32_t GetChatSource() const { return m_chatSource; }
    const LobbyTeamMember& GetLocalMember() const { return m_local; }

    // The screen's handlers.
    void OnActivate(bool active);
    void OnTopMost(bool topMost);
    void OnUpdate();
    bool OnInput(const Plat::InputEvent& event);

private:
    struct Row;

    void ShowStatus(const LobbyTeamRecord& team, uint64_t localProfile);
    void FillRow(int32_t row, const LobbyTeamMember& member);
    void UpdateColourScheme(int32_t row);
    void UpdateSwatch(int32_t row);
    void UpdateMatching();
    void UpdateChatSource();
    void Leave();
    void StartGame();
    void LoadPreferences();
    void SavePreferences();
    void SendStatus();
    void OnRaceSelected(int32_t row, int32_t index);
    void OnColourSelected(int32_t row, int32_t index);
    void OnEditScheme(int32_t row);
    void OnReadyClicked(int32_t row, bool checked);
    void OnStatsClicked(int32_t row);
    void OnKickClicked(int32_t row);
    bool IsLocalRow(int32_t row) const { return row == m_localSlot; }

    UI::WidgetProxy m_playerGroup;
    UI::CustomListBox m_players;
    UI::TextLabel m_title;
    UI::WidgetProxy m_autoSearch;
    UI::Button m_stop;
    AnimatedArtLabel m_searchAnimation;
    UI::ArtLabel m_logo;
    UI::Button m_cancel;
    UI::Button m_start;
    UI::Button m_chatSourceToggle;
    ChatHandlerWithPlayerList m_lobbyChat;
    ChatHandler m_teamChat;
    std::array<std::unique_ptr<Row>, kRows> m_rows;

    int32_t m_localSlot = -1;
    LobbyTeamMember m_local;
    std::array<uint64_t, kRows> m_rowProfiles = {};
    std::array<std::u16string, kRows> m_rowNames;
    int32_t m_inviteSlot = 0;
    bool m_matching = false;
    bool m_firstStatus = false;
    int32_t m_chatSource = kLobbyChatTeam;
    std::u16string m_statusText;
    std::vector<std::u16string> m_schemes;
    Lobby* m_listeningTo = nullptr;
};
