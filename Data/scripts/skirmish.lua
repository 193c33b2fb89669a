-- A skirmish of computer players on a sample map, played headless to its
-- end and recorded under the title "Skirmish". By default two computers
-- play "zubr_crossing" on the seed 20261217; three options change that:
--   -seed <number>   another seed, 0 to 2147483647: another game (the
--                    random generator of the game decides who strikes
--                    first and which strikes land)
--   -map <name>      another sample multiplayer map ("zubr_four_rivers":
--                    four computers)
--   -player local    the seat of this machine's player (seat 0) stays with
--                    that player, whose input ("-input <file>", or a
--                    window's keyboard and mouse) plays it; the other seats
--                    go to computers. The game then ends when one side is
--                    left, after 12 minutes, or when the player leaves it
--                    (alt+f4)
-- The console's lines of the run are in scripts/skirmish_console.lua (f9
-- notes itself in the named log LogFiles/skirmish.txt).
-- Run it with: gravetide -dev -novsync -Init scripts/skirmish.lua [-seed 7] [-map zubr_four_rivers] [-player local]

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
    -- The developer console, used as a developer would: a bound key, a
    -- timed command and a named log (scripts/skirmish_console.lua).
    SendConsole("dofile('scripts/skirmish_console.lua')")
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
    -- Every seat goes to the computer, but for the local player's when it
    -- plays.
    local player = GetPlayerLocalIndex()
    local option = GetCommandLineOption("player")
    if option ~= "local" then
        if option ~= "" then
            print("skirmish.lua: -player takes 'local'; every seat goes to a computer")
        end
        player = -1
    end
    for seat = 0, GetPlayerCount() - 1 do
        if seat ~= player then
            SetPlayerToAI(seat)
        end
    end
    if player >= 0 then
        SetPlayerRace(player, "zubr_herd")
        SetPlayerReady(player)
    end
end

function SCRIPT_GameStart()
end

function SCRIPT_After()
    -- One game only.
    return false
end
