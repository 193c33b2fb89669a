#pragma once
// How a game ended, as a run that asked for it to be played through reports
// it: the words that say what happened and the exit code that says it.
//
// Exit codes of a game that did not end as asked (the process's; the shell
// sees their low 8 bits):
//    0  the game was played to its end (game over; a replay to the end of
//       its recording)
//  -24  a synchronisation error stopped the game (end code 7)
//  -25  the game was aborted (end code 3)
//  -26  the connection to the other players was lost (end codes 4 and 8)
//  -27  the connection to the lobby was lost (end codes 5 and 9)
//  -28  the local player was kicked or terminated (end code 6)
//  -29  the game ended before its end: a quit, a drop for lag (end code 1;
//       unless the local player had been defeated: for this machine the
//       game ended with that defeat)
// The scripted front end's own codes (ScriptedFrontEnd2.h) and those of the
// program's start-up (AppMain.h) never take these values.
#include <cstdint>

#include "Src/GameObj/GameObj.h"
#include "Src/GameSetup/GameEndState.h"

inline constexpr int32_t kExitGamePlayedToItsEnd = 0;
inline constexpr int32_t kExitGameSyncError = -24;
inline constexpr int32_t kExitGameAborted = -25;
inline constexpr int32_t kExitGameConnectionLost = -26;
inline constexpr int32_t kExitGameLobbyLost = -27;
inline constexpr int32_t kExitGameKicked = -28;
inline constexpr int32_t kExitGameCutShort = -29;

struct GameEnding {
    const char* what; // null for a game played to its end
    int32_t exitCode;
};

// The ending of the game-end code `endCode` (GameEndState::reason). 0 (no
// game wrote the record) tells nothing; any other code no game writes counts
// as a game that ended before its end.
inline GameEnding DescribeGameEnd(int32_t endCode)
{
    switch (endCode) {
    case 0:
    case GameEnd_GameOver: return {nullptr, kExitGamePlayedToItsEnd};
    case GameEnd_SyncError: return {"a sync error stopped the game", kExitGameSyncError};
    case GameEnd_Abort: return {"the game was aborted", kExitGameAborted};
    case GameEnd_ConnectionLost:
    case GameEnd_ConnectionLostLoading:
        return {"the connection to the other players was lost", kExitGameConnectionLost};
    case GameEnd_LobbyLost:
    case GameEnd_LobbyLostLoading: return {"the connection to the lobby was lost", kExitGameLobbyLost};
    case GameEnd_Kicked: return {"the local player was kicked from the game", kExitGameKicked};
    default: return {"the game ended before its end", kExitGameCutShort};
    }
}

// The ending of the game `end` records: as its code says, except that a
// local player defeated while the others played on played the game to its
// end, whenever it left afterwards.
inline GameEnding DescribeGameEnd(const GameEndState& end)
{
    if (end.reason == GameEnd_InProgress && end.IsDefeated()) return {nullptr, kExitGamePlayedToItsEnd};
    return DescribeGameEnd(end.reason);
}
