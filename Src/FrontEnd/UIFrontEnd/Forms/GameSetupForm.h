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
#include <cstdint>
#include <memory>
#include <string>

#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

class GameSetup;
class GameSetupNetwork;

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

protected:
    // `screenName` is a string literal of the variant's.
    GameSetupForm(const char* screenName, bool network);

    virtual void OnBeforeActivate() {}
    virtual void OnActivate(bool active);
    virtual void OnAfterActivate(bool /*active*/) {}

private:
    const char* m_screenName;
    bool m_network;
    std::u16string m_gameName;
    std::u16string m_gamePassword;
    std::unique_ptr<GameSetup> m_strategy;
};

// "SkirmishGameSetup": the local strategy; Back goes to "MainMenu".
class SkirmishSetupForm final : public GameSetupForm {
public:
    static constexpr const char* kScreenName = "SkirmishGameSetup";
    SkirmishSetupForm();
    void OnBack() override;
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
