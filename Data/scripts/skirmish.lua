-- A skirmish of two computer players on the sample map "zubr_crossing",
-- played headless to its end and recorded under the title "Skirmish".
-- Run it with: gravetide -dev -Init scripts/skirmish.lua

function SCRIPT_Before()
    -- Game time advances by a fixed step per frame, however fast frames
    -- come: a headless game takes seconds (a developer-mode function: in
    -- a run without -dev the game runs in real time).
    SendConsole("app_fixedframerate(8)")
    SetGameSkirmishMP("zubr_crossing")
    SetRandomSeed(20261217)
    SetFreeForAll(true)
    Record("Skirmish")
    return true
end

function SCRIPT_Connect()
    -- Both seats go to the computer.
    SetPlayerToAI(0)
    SetPlayerToAI(1)
end

function SCRIPT_GameStart()
end

function SCRIPT_After()
    -- One game only.
    return false
end
