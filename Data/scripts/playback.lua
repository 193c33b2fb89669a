-- Replays the latest recording that scripts/skirmish.lua kept under the
-- title "Skirmish" (every run of it keeps one: the newest file is taken;
-- the log names it, "SFE -- replaying 'Skirmish' from playback:..."); the
-- log shows the same result as the recorded game.
-- Run it with: gravetide -dev -novsync -Init scripts/playback.lua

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
