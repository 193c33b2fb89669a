/*
 * Applies the skirmish's set-up actions directly to the game description, with no request or
 * answer in between. Creating the game, changing a slot and changing the map all fill seats
 * through the same helper, so a computer player is set up alike wherever it comes from.
 */
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupLocal.h"

#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"

// Each activation starts without a created game; deactivation leaves the flag alone.
void GameSetupLocal::OnActivate(bool activated)
{
    if (activated) m_gameCreated = false;
}

void GameSetupLocal::MakeComputerPlayer(GameInfo& info, uint32_t slot)
{
    if (slot >= info.GetPlayerCount()) return;
    info.ResetPlayer(slot, PlayerType::Missing);
    info.GetPlayer(slot).type = PlayerType::AI;
    ApplicationServices* app = ApplicationServices::Instance();
    SlotRandomState* state = app != nullptr ? app->GetAppSlotRandomState(static_cast<int32_t>(slot)) : nullptr;
    // With no random state for the slot, the race is still drawn, but unseeded.
    if (state != nullptr) {
        info.PickRandomRace(*state, slot);
    } else {
        info.PickRandomRaceUnseeded(slot);
    }
    const int32_t team = info.FindFreeTeam();
    GameInfoPlayer& computer = info.GetPlayer(slot);
    computer.SetTeam(static_cast<uint32_t>(team));
    computer.ready = true;
    info.LoadPlayerPreferences(slot, false, true);
}

void GameSetupLocal::CreateGame(GameInfo& info, const std::u16string& gameName, const std::u16string&)
{
    info.SetGameName(gameName.c_str());
    info.SetGameType(GameType::Skirmish);
    // Slot 0 keeps its player and is just marked ready; the loop below therefore starts at 1.
    if (info.GetPlayerCount() > 0) info.GetPlayer(0).ready = true;
    for (uint32_t i = 1; i < info.GetPlayerCount(); ++i) MakeComputerPlayer(info, i);
    m_gameCreated = true;
}

void GameSetupLocal::StartGame()
{
    LaunchGame();
}

void GameSetupLocal::ChangeSlotType(GameInfo& info, int32_t slot, PlayerType type)
{
    if (slot < 0 || static_cast<uint32_t>(slot) >= info.GetPlayerCount()) return;
    const auto index = static_cast<uint32_t>(slot);
    if (type == PlayerType::AI) {
        MakeComputerPlayer(info, index);
    } else if (type == PlayerType::Closed) {
        info.ResetPlayer(index, PlayerType::Closed);
    }
}

void GameSetupLocal::ScenarioChanged(GameInfo& info)
{
    const uint32_t seats = info.GetScenarioInfo().GetMaxPlayers();
    // The count is set before the loop, so seats added by a larger map are visited too. Players,
    // computers and closed seats are left as they are.
    info.CompactSlots(seats);
    info.SetPlayerCount(seats);
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        if (info.GetPlayer(i).type == PlayerType::Missing) MakeComputerPlayer(info, i);
    }
}
