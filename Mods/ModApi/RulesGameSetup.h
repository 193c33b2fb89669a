#pragma once
// The game description as a game-rules library sees it, handed to
// ModDllInterface::CreateGameInterface when a game is loaded. The program
// builds it from its game description (GameInfo::BuildRulesGameSetup) and
// destroys it after the library has taken what it needs. Members, order and
// types are part of the library contract (both sides compile against this
// header with the same compiler).
#include <cstdint>
#include <string>
#include <vector>

struct RulesGamePlayer {
    bool human = true; // Human and Remote seats
    std::u16string name;
    int32_t team = 0;          // the entry's position in a single-player game
    std::string race;          // empty in a single-player game
    uint32_t seat = 0;         // index of the seat in the description
    int32_t aiDifficulty = -1; // -1: the default
    float metaMapRatios[2] = {0.0f, 0.0f};
    float metaMapExtras[2] = {0.0f, 0.0f};
    float metaMapScale = 1.0f;
    int32_t metaMapValues[4] = {0, 0, 0, 0};
};

struct RulesGameOption {
    int32_t id = 0;
    uint32_t choice = 0;
};

struct RulesGameSetup {
    int32_t kind = 0; // 0 single-player mission, 1 skirmish or multiplayer
    bool multiplayer = false;
    bool tutorial = false;
    bool campaignBattle = false;
    uint32_t campaignValue = 0; // 0 unless a campaign battle
    uint32_t seed = 0;
    std::u16string scenarioName;            // display name
    std::string scenarioFile;               // file base name
    std::vector<RulesGamePlayer> players;   // the player seats, in seat order
    uint32_t seatCount = 0;                 // every seat of the description
    std::vector<std::string> winConditions; // names
    std::vector<RulesGameOption> options;
};
