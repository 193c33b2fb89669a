-- A skirmish of computer players on a sample map, played headless to its
-- end and recorded under the title "Skirmish". By default two computers
-- play "zubr_crossing" on the seed 20261217; two options change that:
--   -seed <number>   another seed, 0 to 2147483647: another game (the
--                    random generator of the game decides who strikes
--                    first and which strikes land)
--   -map <name>      another sample multiplayer map ("zubr_four_rivers":
--                    four computers); every seat goes to a computer
-- Run it with: gravetide -dev -novsync -Init scripts/skirmish.lua [-seed 7] [-map zubr_four_rivers]

function SCRIPT_Before()
    -- Game time advances by a fixed step per frame, however fast frames
    -- come: a headless game takes seconds (a developer-mode function: in
    -- a run without -dev the game runs in real time).
    SendConsole("app_fixedframerate(8)")
    -- The frame-rate graph with its label: text laid out and drawn every
    -- frame, through the typefaces of Data:Font.
    SendConsole("statgraph_channel('fps', true)")
    SendConsole("statgraph_show(true)")
    local map = GetCommandLineOption("map")
    if map == "" then
        map = "zubr_crossing"
    end
    SetGameSkirmishMP(map)
    -- The seed is a whole number from 0 to 2147483647 in decimal digits;
    -- anything else leaves the default (the game's log names the value
    -- that did not read).
    local seed = GetCommandLineOption("seed")
    if seed:match("^%d+$") == nil or tonumber(seed) > 2147483647 then
        seed = "20261217"
    end
    SetRandomSeed(tonumber(seed))
    SetFreeForAll(true)
    Record("Skirmish")
    return true
end

function SCRIPT_Connect()
    -- Every seat goes to the computer.
    for seat = 0, GetPlayerCount() - 1 do
        SetPlayerToAI(seat)
    end
end

function SCRIPT_GameStart()
end

function SCRIPT_After()
    -- One game only.
    return false
end
