#pragma once
// The game set-up strategies: what differs between a skirmish set up on
// this machine and a game negotiated through the lobby. A set-up form owns
// one strategy; the strategy answers the form's questions (may this
// machine change the map, does the player list show ready boxes, does the
// start wait for a countdown) and carries out its actions, on the game
// description at once (GameSetupLocal) or as lobby requests whose answers
// come back as the lobby's own updates (GameSetupNetwork).
//
// Main thread only: the form calls from widget handlers and screen updates,
// the lobby reports from its per-frame think step.
#include <cstdint>
#include <string>

class GameInfo;
class LobbyInputEvent;
enum class PlayerType : int32_t;

class GameSetup {
public:
    virtual ~GameSetup() = default;
    GameSetup(const GameSetup&) = delete;
    GameSetup& operator=(const GameSetup&) = delete;

    // Connects the strategy's own widgets (once, after the screen exists).
    virtual void Bind() = 0;
    virtual bool IsHost() const = 0;
    virtual void SetHost(bool host) = 0;
    virtual void OnActivate(bool activated) = 0;
    virtual void OnTopMost(bool topMost) = 0;
    virtual void OnUpdate() = 0;
    // Leaving the set-up as its owner, and as a joined peer.
    virtual void QuitGame() = 0;
    virtual void QuitGamePeer() = 0;

    virtual bool CanChangeMap() const = 0;
    virtual bool UsesStartCountdown() const = 0;
    virtual bool LocksReadyPlayer() const = 0;
    virtual bool ShowsReady() const = 0;
    virtual bool ShowsStatistics() const = 0;
    virtual bool ShowsKick() const = 0;
    virtual bool AllowsOpenSlots() const = 0;
    virtual bool AllowsObserverSlots() const = 0;
    virtual bool IsGameCreated() const = 0;

    // The first map chosen: the game gets its name (and, in the lobby, its
    // password) and its slots.
    virtual void CreateGame(GameInfo& info, const std::u16string& gameName, const std::u16string& password) = 0;
    virtual bool CanStart(const GameInfo& info) const = 0;
    virtual void StartGame() = 0;
    virtual void PlayerChanged(GameInfo& info, int32_t slot, bool readyChanged) = 0;
    virtual void TeamColourToggled(GameInfo& info, int32_t slot) = 0;
    virtual void ChangeSlotType(GameInfo& info, int32_t slot, PlayerType type) = 0;
    virtual void ShowPlayerStats(GameInfo& info, int32_t slot) = 0;
    virtual void KickPlayer(GameInfo& info, int32_t slot) = 0;
    // The game description's scenario changed (after the first).
    virtual void ScenarioChanged(GameInfo& info) = 0;
    // Options or win conditions changed.
    virtual void SettingsChanged(GameInfo& info) = 0;
    virtual void SendChatLine(const std::u16string& text) = 0;

protected:
    GameSetup() = default;

    // Starts the battle on the application's game description: refused
    // (false, with the trace "Could not start game, validation failed" and
    // every screen as it was) when CanStart says no; else every screen goes,
    // the host keeps the game settings in the profile, the local slot its
    // preferences, each slot's random race pick moves on, the slots' badges
    // and banners are loaded and the application is asked to start.
    bool LaunchGame();
};

// Hands the request to the application's lobby; nothing without one.
void PostGameSetupLobbyEvent(const LobbyInputEvent& event);
