#pragma once
// The strategy of every game set up through the lobby (LAN, online, direct
// connection). Actions become lobby requests; the game description changes
// when the lobby answers with its updates, which the strategy hands back to
// the form through its callbacks. It owns the screen's two chat panels:
// the game's own chat and the lobby's, one shown at a time.
//
// A listener of the application's lobby from OnActivate(true) to
// OnActivate(false) (and never past its destruction).
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/ChatHandler.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetup.h"
#include "Src/Lobby/Lobby.h"

class GameSetupNetwork final : public GameSetup,
                               public Lobby::LobbyListener,
                               public ChatHandlerWithPlayerList::ChatListener {
public:
    // The form's side; an empty callback is skipped.
    struct Callbacks {
        std::function<void(bool reset)> refreshAll;
        std::function<void(int32_t slot)> refreshRow;
        std::function<void()> leaveToPreviousMenu;
        std::function<void()> leaveAsPeer;
    };

    // Chat sources of the toggle.
    static constexpr int32_t kLobbyChatSource = 0;
    static constexpr int32_t kGameChatSource = 1;

    GameSetupNetwork(const char* screenName, Callbacks callbacks);
    ~GameSetupNetwork() override;

    void Bind() override;
    bool IsHost() const override { return m_host; }
    void SetHost(bool host) override { m_host = host; }
    void OnActivate(bool activated) override;
    void OnTopMost(bool topMost) override;
    void OnUpdate() override;
    void QuitGame() override;
    void QuitGamePeer() override;

    bool CanChangeMap() const override { return m_host && m_hosted; }
    bool UsesStartCountdown() const override { return true; }
    bool LocksReadyPlayer() const override { return true; }
    bool ShowsReady() const override { return true; }
    bool ShowsStatistics() const override;
    bool ShowsKick() const override { return true; }
    bool AllowsOpenSlots() const override { return true; }
    bool AllowsObserverSlots() const override;
    bool IsGameCreated() const override { return m_hosted; }

    void CreateGame(GameInfo& info, const std::u16string& gameName, const std::u16string& password) override;
    bool CanStart(const GameInfo&) const override { return m_mapReady; }
    void StartGame() override;
    void PlayerChanged(GameInfo& info, int32_t slot, bool readyChanged) override;
    void TeamColourToggled(GameInfo&, int32_t) override {}
    void ChangeSlotType(GameInfo& info, int32_t slot, PlayerType type) override;
    void ShowPlayerStats(GameInfo& info, int32_t slot) override;
    void KickPlayer(GameInfo& info, int32_t slot) override;
    void ScenarioChanged(GameInfo& info) override;
    void SettingsChanged(GameInfo& info) override;
    void SendChatLine(const std::u16string& text) override;

    void OnLobbyEvent(const LobbyOutputEvent& event) override;
    void OnPlayerActivated(UI::CustomListBox&, const std::u16string&) override {}

    // The lobby's slot state for a slot type (1 computer, 7 closed, 5 open
    // observer, 6 open player; any other value passes unchanged).
    static int32_t SlotStateOf(PlayerType type);

    bool IsHosted() const { return m_hosted; }
    bool IsMapReady() const { return m_mapReady; }
    int32_t GetChatSource() const { return m_chatSource; }
    const ChatHandler& GetGameChat() const { return m_gameChat; }
    const ChatHandler& GetLobbyChat() const { return m_lobbyChat; }

private:
    void ToggleChatSource();
    void ShowChatSource();
    void SetToggleText();
    // The lobby's game started: launches, or leaves when this machine
    // cannot start.
    void OnGameStart();
    void OnMapStatus(int32_t status);
    void RefreshAll(bool reset) const;
    void RefreshRow(int32_t slot) const;

    std::string m_screenName;
    Callbacks m_callbacks;
    bool m_hosted = false;
    bool m_host = true;
    bool m_mapReady = false;
    bool m_listening = false;
    UI::Button m_chatSourceToggle;
    int32_t m_chatSource = kGameChatSource;
    ChatHandlerWithPlayerList m_lobbyChat;
    ChatHandler m_gameChat;
};
