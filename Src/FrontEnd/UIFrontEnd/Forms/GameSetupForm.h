#pragma once
// The game set-up screen: the map with its picture and description, the
// player slots (who plays, computer players, open, closed and observer
// places, race, team colours, team), the team mode, the game options and
// win conditions, and the start button, which in network games runs a
// six-second countdown announced in the chat.
//
// One form serves the skirmish on this machine and the games set up through
// a lobby: whatever differs is its strategy's (GameSetupLocal,
// GameSetupNetwork). The form edits the application's game description
// directly and asks the strategy to publish each change. The four variants
// below choose the screen, the strategy and where leaving goes.
//
// The form binds its widgets by screen and widget name when it is made (the
// screen must exist: the front end loads or creates it) and registers its
// activate, top-most, update and input handlers on the screen; the
// destructor unbinds them and unloads the screen. Main thread only.
//
// A failed start leaves the slots as they were before the attempt (the
// form keeps a copy of them while it checks and counts down).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/FrontEnd/UIFrontEnd/Groups/GameOptionGroups.h"
#include "Src/FrontEnd/UIFrontEnd/Groups/MapGroups.h"
#include "Src/FrontEnd/UIFrontEnd/Groups/PlayerListGroup.h"
#include "Src/FrontEnd/UIFrontEnd/Groups/TeamModeGroup.h"
#include "Src/GameSetup/GameInfo.h"

class GameSetup;
class GameSetupNetwork;
class ScenarioInfo;

class GameSetupForm : public FrontEndForm {
public:
    ~GameSetupForm() override;

    // Given by the create-game box before the screen opens: this machine
    // hosts the game of that name and password.
    void SetGameNameAndPassword(const std::u16string& name, const std::u16string& password);

    const char* GetScreenName() const { return m_screenName; }
    GameSetup& GetStrategy() { return *m_strategy; }
    // The network strategy; null for the skirmish.
    GameSetupNetwork* GetNetworkStrategy();
    const std::u16string& GetGameName() const { return m_gameName; }
    const std::u16string& GetGamePassword() const { return m_gamePassword; }

    // Leaving the set-up (Back, Escape, the strategy's own leaving); each
    // variant adds where it goes.
    virtual void OnBack();
    virtual void OnLeaveAsPeer();
    virtual void ReturnToMenus();

    // Message texts (the start check's title 1908 and its texts; the map
    // that has too few places; the team-colour editor without a choice).
    static constexpr uint32_t kStartCheckTitle = 1908;
    static constexpr uint32_t kTooManyWinConditionsText = 1907;
    static constexpr uint32_t kStartRefusedText = 1909;
    static constexpr uint32_t kNotReadyText = 1920;
    static constexpr uint32_t kNoWinConditionText = 1925;
    static constexpr uint32_t kNoCountedWinConditionText = 1939;
    static constexpr uint32_t kMapTooSmallTitle = 22050;
    static constexpr uint32_t kMapTooSmallText = 22051;
    static constexpr uint32_t kCountdownChatText = 23109;
    static constexpr uint32_t kCountdownCancelledChatText = 23122;
    static constexpr uint32_t kNoTeamColourTitle = 23201;
    static constexpr uint32_t kNoTeamColourText = 23202;
    // The countdown of a network start, and how long "btnStart" stays
    // hidden after the map list closed.
    static constexpr float kCountdownSeconds = 6.0f;
    static constexpr uint32_t kStartButtonDelayMs = 500;
    // The message text of a start-check reason code.
    static uint32_t StartReasonText(uint32_t reason);

    // The form's steps, as its widgets and its screen call them (public for
    // the tests, which drive the same steps by widget name as well).
    void OnMapButton();
    void OnCancelButton();
    void OnStartButton();
    void OnGameOptionsButton();
    void OnMapSelected(const ScenarioInfo* scenario);
    void OnMapChosen(const ScenarioInfo& scenario);
    void OnTeamModeChanged(int32_t mode, int32_t teams);
    void OnOptionsAccepted(const std::vector<GameOption>& options, const std::vector<int32_t>& winConditions);
    void OnPlayerEdited(uint32_t slot, const GameInfoPlayer& player);
    void OnPlayerCopied(uint32_t slot, const GameInfoPlayer& player);
    void OnSlotTypeChosen(uint32_t slot, int32_t choice);
    void OnCustomise(uint32_t slot);
    void OnStatistics(uint32_t slot);
    void OnBan(uint32_t slot);
    // The screen's handlers: per frame with the frame time in seconds; a
    // key (true when the form took it); the screen's top-most change.
    void OnUpdate(float frameTime);
    bool OnInput(const Plat::InputEvent& event);
    void OnTopMost(bool topMost);

    // The start check: false at the first failure, shown in the message
    // box when `messages`; `finalise` assigns the teams, names the
    // computers and publishes the match's slots on success.
    bool CheckStart(bool finalise, bool messages);
    // Seconds left; negative while no countdown runs.
    float GetCountdown() const { return m_countdown; }
    bool IsMapListOpen() const { return m_mapList.IsShown(); }
    bool IsOptionsPopupOpen() const { return m_optionsPopup.IsOpen(); }
    bool IsCustomisationOpen() const { return m_customisationOpen; }

protected:
    // `screenName` is a string literal of the variant's.
    GameSetupForm(const char* screenName, bool network);

    virtual void OnBeforeActivate() {}
    virtual void OnActivate(bool active);
    virtual void OnAfterActivate(bool /*active*/) {}

    UI::Screen* GetScreen() const;

private:
    // What Leave does after the strategy's leave step.
    void Leave(bool asPeer);
    void BindHandlers();
    void ToggleMapList();
    void OpenMapList();
    void CloseMapList();
    void TakeScenario(const ScenarioInfo& scenario);
    void MakeGame(const ScenarioInfo& scenario);
    void TakeSnapshot();
    void RestoreSnapshot();
    void CancelCountdown();
    void RunCountdown(float frameTime);
    // A failed start check's message: title 1908, the text, an OK button.
    void ShowStartMessage(bool messages, uint32_t text) const;
    // Redraws after a failed start: player list, map panel, options
    // summary, team mode and buttons.
    void RefreshAfterFailedStart();

    // Refreshing.
    void RefreshAll(bool reset);
    void RefreshRow(int32_t slot);
    void RefreshPlayerList();
    void RefreshTeamMode();
    void RefreshButtons();
    void RefreshMapPanel();
    void RefreshOptionsSummary();
    // This machine's slot is ready while the strategy locks ready rows.
    bool IsLocalSlotLocked() const;
    bool IsHost() const;

    const char* m_screenName;
    UI::Button m_mapName;
    UI::Button m_cancel;
    UI::Button m_accept;
    UI::Button m_start;
    UI::GenericWidget m_optionsButtonGroup;
    UI::Button m_gameOptions;
    UI::TextLabel m_countDown;
    float m_countdown = -1.0f;
    std::u16string m_gameName;
    std::u16string m_gamePassword;
    std::vector<GameInfoPlayer> m_snapshot;
    std::unique_ptr<GameSetup> m_strategy;
    uint32_t m_mapListTime = 0;
    MapInfoGroup m_mapInfo;
    MapListGroup m_mapList;
    GameOptionsReadGroup m_optionsSummary;
    GameOptionsEditGroup m_optionsPopup;
    TeamModeGroup m_teamMode;
    PlayerListGroup m_players;
    bool m_customisationOpen = false;
    bool m_network;
    Plat::ComboKey m_escape;
};

// "SkirmishGameSetup": the local strategy; Back goes to "MainMenu".
// "btnTutorial" opens the tutorial offer (hidden when the rules have no
// tutorial) and "btnLoad" the load popup on the saved skirmishes.
class SkirmishSetupForm final : public GameSetupForm {
public:
    static constexpr const char* kScreenName = "SkirmishGameSetup";
    SkirmishSetupForm();
    void OnBack() override;

protected:
    void OnAfterActivate(bool active) override;

private:
    UI::Button m_tutorial;
    UI::Button m_load;
};

// "LanGameSetup": Back goes to "LanJoinMenu".
class LanSetupForm final : public GameSetupForm {
public:
    static constexpr const char* kScreenName = "LanGameSetup";
    LanSetupForm();
    void OnBack() override;
    void ReturnToMenus() override;
};

// "GameSpyGameSetup": Back goes to "GamespyLobby" for the host, else
// "GameSpyJoinMenu".
class GameSpySetupForm final : public GameSetupForm {
public:
    static constexpr const char* kScreenName = "GameSpyGameSetup";
    GameSpySetupForm();
    void OnBack() override;

private:
    UI::ArtLabel m_logo; // hidden
};

// "DirectConnectionGameSetup": makes the direct-connection lobby when the
// application has none; Back goes to "MainMenu" and "MultiplayerMenu".
class DirectConnectionSetupForm final : public GameSetupForm {
public:
    static constexpr const char* kScreenName = "DirectConnectionGameSetup";
    DirectConnectionSetupForm();
    void OnBack() override;

protected:
    void OnBeforeActivate() override;
};
