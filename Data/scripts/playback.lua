-- Replays the recording that scripts/skirmish.lua kept under the title
-- "Skirmish"; the log shows the same result as the recorded game.
-- Run it with: gravetide -dev -Init scripts/playback.lua

function SCRIPT_Before()
    SendConsole("app_fixedframerate(8)")
    SetGamePlayback("Skirmish")
    return true
end

function SCRIPT_Connect()
end

function SCRIPT_GameStart()
end

function SCRIPT_After()
    return false
end
