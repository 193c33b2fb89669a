-- Two skirmishes of computer players in a row, on different seeds; the
-- second is recorded under the title "Second".
-- Run it with: gravetide -dev -Init scripts/two_games.lua

games_played = 0

function SCRIPT_Before()
    SendConsole("app_fixedframerate(8)")
    SetGameSkirmishMP("zubr_crossing")
    SetRandomSeed(1000 + games_played)
    SetFreeForAll(true)
    if games_played == 1 then
        Record("Second")
    end
    return true
end

function SCRIPT_Connect()
    SetPlayerToAI(0)
    SetPlayerToAI(1)
end

function SCRIPT_GameStart()
end

function SCRIPT_After()
    games_played = games_played + 1
    -- Another game follows the first; none follows the second.
    return games_played < 2
end
