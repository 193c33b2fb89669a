#pragma once
// The skirmish strategy: every action changes the game description at
// once; computer players fill the seats nobody else can take.
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetup.h"

class GameSetupLocal final : public GameSetup {
public:
    GameSetupLocal() = default;

    void Bind() override {}
    bool IsHost() const override { return true; }
    void SetHost(bool) override {}
    void OnActivate(bool activated) override;
    void OnTopMost(bool) override {}
    void OnUpdate() override {}
    void QuitGame() override {}
    void QuitGamePeer() override {}

    bool CanChangeMap() const override { return true; }
    bool UsesStartCountdown() const override { return false; }
    bool LocksReadyPlayer() const override { return false; }
    bool ShowsReady() const override { return false; }
    bool ShowsStatistics() const override { return false; }
    bool ShowsKick() const override { return false; }
    bool AllowsOpenSlots() const override { return false; }
    bool AllowsObserverSlots() const override { return false; }
    bool IsGameCreated() const override { return m_gameCreated; }

    // A skirmish: slot 0 ready, every other slot a ready computer.
    void CreateGame(GameInfo& info, const std::u16string& gameName, const std::u16string& password) override;
    bool CanStart(const GameInfo&) const override { return true; }
    void StartGame() override;
    void PlayerChanged(GameInfo&, int32_t, bool) override {}
    void TeamColourToggled(GameInfo&, int32_t) override {}
    // A computer (its preferences from the profile) or a closed seat;
    // other types, and slots outside the list, are ignored.
    void ChangeSlotType(GameInfo& info, int32_t slot, PlayerType type) override;
    void ShowPlayerStats(GameInfo&, int32_t) override {}
    void KickPlayer(GameInfo&, int32_t) override {}
    // The seats follow the map's player count; new open seats become
    // computers.
    void ScenarioChanged(GameInfo& info) override;
    void SettingsChanged(GameInfo&) override {}
    void SendChatLine(const std::u16string&) override {}

    // Slot `slot` becomes a ready computer on the lowest free team, its race
    // drawn from the application's random state of the slot.
    static void MakeComputerPlayer(GameInfo& info, uint32_t slot);

private:
    bool m_gameCreated = false;
};
