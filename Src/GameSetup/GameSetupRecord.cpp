// The record handed to the game-rules library when a game is loaded.
#include "Src/GameSetup/GameInfo.h"

#include "Engine/Loc/LocString.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Mods/ModApi/RulesGameSetup.h"
#include "Src/GameSetup/GameInfoServices.h"

// Expects a fresh setup: the kind is left alone for a game type other than the three tested, and
// win conditions and options are appended.
void GameInfo::BuildRulesGameSetup(const GameInfo& info, RulesGameSetup& setup)
{
    if (info.m_gameType == GameType::SinglePlayer) setup.kind = 0;
    if (info.m_gameType == GameType::Skirmish || info.m_gameType == GameType::Multi) setup.kind = 1;
    setup.multiplayer = info.m_gameType == GameType::Multi;
    setup.tutorial = info.m_tutorial;
    setup.campaignBattle = info.m_campaignBattle;
    setup.campaignValue = info.m_campaignBattle ? info.m_campaignValue : 0;
    setup.seed = info.m_randomSeed;
    setup.scenarioName = info.m_scenario.GetName();
    setup.scenarioFile = info.m_scenario.GetFileName();

    uint32_t playerSeats = 0;
    for (const GameInfoPlayer& player : info.m_players) playerSeats += player.IsPlayer() ? 1 : 0;
    // The player list is dense while seatCount counts all seats. Seats Human, Closed, AI give two
    // entries, whose seat fields are 0 and 2, with a seatCount of 3.
    setup.players.assign(playerSeats, RulesGamePlayer());
    setup.seatCount = info.GetPlayerCount();

    const bool singlePlayer = info.m_gameType == GameType::SinglePlayer;
    size_t position = 0;
    for (uint32_t seat = 0; seat < info.GetPlayerCount(); ++seat) {
        const GameInfoPlayer& player = info.m_players[seat];
        if (!player.IsPlayer()) continue;
        RulesGamePlayer& entry = setup.players[position];
        entry.human = player.type == PlayerType::Human || player.type == PlayerType::Remote;
        entry.name = LocString(player.name).text;
        // In single player each player gets a team of its own from its place in the dense list,
        // and the race stays empty. With seats Human, Closed, AI the computer gets team 1,
        // although it sits in seat 2.
        entry.team = singlePlayer ? static_cast<int32_t>(position) : static_cast<int32_t>(player.team);
        if (!singlePlayer) entry.race = player.race;
        entry.seat = seat;
        entry.aiDifficulty = player.aiDifficulty;
        entry.metaMapRatios[0] = player.metaMapRatios[0];
        entry.metaMapRatios[1] = player.metaMapRatios[1];
        entry.metaMapExtras[0] = player.metaMapExtras[0];
        entry.metaMapExtras[1] = player.metaMapExtras[1];
        entry.metaMapScale = player.metaMapScale;
        for (int i = 0; i < 4; ++i) entry.metaMapValues[i] = player.metaMapValues[i];
        ++position;
    }

    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    for (int32_t id : info.m_winConditions) {
        if (id == 0 || !races) continue;
        // Win conditions are handed over by name. The lookup result is not tested itself; a null
        // or empty name marks an id the library does not know, and that id is dropped.
        const char* name = races->GetWinConditionName(races->FindWinConditionByID(id));
        if (name && *name) setup.winConditions.emplace_back(name);
    }
    for (const GameOption& option : info.m_options) {
        // Options travel as id and choice, and an id of 0 means no option.
        if (option.id != 0) setup.options.push_back({option.id, option.choice});
    }
}
