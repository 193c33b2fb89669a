-- Hosts a network game on the sample map "zubr_four_rivers" for two human
-- seats: this machine's and the one of a second game that joins by address
-- (scripts/join.lua). The other two seats go to computer players, one more
-- side each, so the game is fought out to its end although nobody gives
-- the humans' units an order. The host waits for the other machine, starts
-- once both humans are ready, plays the game to its end in lockstep and
-- keeps its recording under the title "Network host".
--
-- The joiner needs the port: start the host with the session port fixed,
--   gravetide -dev -novsync -port 6200 -Init scripts/host.lua
-- (its log shows "SFE -- Hosting '...' at '<address>'"), then the joiner
-- in a second terminal (see scripts/join.lua).

local started = false

function SCRIPT_Before()
    -- A fixed game time per frame (developer mode): the game takes seconds.
    SendConsole("app_fixedframerate(8)")
    SetGameHost("zubr_four_rivers", "Four Rivers by address")
    SetRandomSeed(20261218)
    SetFreeForAll(true)
    Record("Network host")
    return true
end

function SCRIPT_Connect()
    local me = GetPlayerLocalIndex()
    SetPlayerRace(me, "zubr_herd")
    SetPlayerReady(me)
    -- Seat 1 stays open for the joiner; the seats after it are computers.
    for seat = 2, GetPlayerCount() - 1 do
        SetPlayerToAI(seat)
    end
end

-- Starts the game once another machine is in and every human is ready.
local function StartWhenEveryoneIsReady()
    if started or GetClientCount() < 2 then
        return
    end
    for seat = 0, GetPlayerCount() - 1 do
        local kind = GetPlayerType(seat)
        if kind == PLAYERTYPE_Missing then
            return
        end
        if (kind == PLAYERTYPE_Human or kind == PLAYERTYPE_Remote) and not GetPlayerReady(seat) then
            return
        end
    end
    started = true
    StartMultiplayer()
end

function SCRIPT_NetUpdate(seat, unused)
    StartWhenEveryoneIsReady()
    return true
end

function SCRIPT_GameStart()
end

function SCRIPT_After()
    -- One game only.
    return false
end
