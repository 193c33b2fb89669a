#pragma once
// A player's statistics as the online lobby reports them
// (LOE_PlayerStats, LOE_PlayerCompleteStats): the names, the level (0 to 5,
// shown as stars), the rating and the game counts. A fresh record has
// empty texts, 0 counts and the default rating.
#include <cstddef>
#include <cstdint>
#include <string>

class GameSpyPlayerStats {
public:
    static constexpr int32_t kDefaultRating = 1000;
    static constexpr size_t kRaceNameBytes = 128;

    std::u16string firstName;
    // The name the lobby reports the player under (its lookup name).
    std::u16string secondName;
    int32_t id = 0;
    int32_t level = 0;
    int32_t rating = kDefaultRating;
    int32_t games = 0;
    int32_t wins = 0;
    int32_t draws = 0;
    int32_t best = 0;
    // The favourite race's name, at most kRaceNameBytes - 1 bytes.
    std::string raceName;
    int32_t losses = 0;
    int32_t bestSecond = 0;
};
