-- Hosts a network game on the sample map "zubr_four_rivers" for two human
-- seats: this machine's (seat 0) and the one of a second game that joins by
-- address (scripts/join.lua), which the host admits to seat 1. Nobody gives
-- the humans' units an order, so a computer player does the fighting: seat
-- 2 is a computer on the joiner's side (team 0), the host's side is team 1,
-- and seat 3 stays open, so the map's fourth party stands there without
-- orders (on team 0 too). The computer raises warriors and goes for the
-- host's units, which nobody defends; the game is over on both machines in
-- the frame the host's last unit falls (team 0 wins), or at the rules' time
-- limit. The host starts once both humans are ready, plays the game to its
-- end in lockstep and keeps its recording under the title "Network host".
--
-- The joiner needs the port: start the host with the session port fixed,
--   gravetide -dev -novsync -port 6200 -Init scripts/host.lua
-- (its log shows "SFE -- Hosting '...' at '<address>'"), then the joiner
-- in a second terminal (see scripts/join.lua).
--
-- A password keeps strangers out of the game: give both the host and the
-- joiner the option "-matchpassword <password>",
--   gravetide -dev -novsync -port 6200 -matchpassword s3cret -Init scripts/host.lua
-- and SetGameHost hosts with it (its log says that a password is in use,
-- never which). A joiner without it is refused.

--
-- Online, through the online service and its relay: with "-onlineAccount
-- NAME" (and the password in the file "-onlinePasswordFile" names) the
-- host logs in, selects the account's profile and has the service host the
-- match, which the service's relay then carries; scripts/join.lua given an
-- account of its own finds the match through the service and joins it:
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount walker \
--             -onlinePasswordFile walker.pw -Init scripts/host.lua

local started = false

-- The online host's part: false when a step failed.
local function HostOnline(account)
    return OnlineLogin(account) and OnlineSelectProfile(account)
        and OnlineHostGame("Four Rivers online", "zubr_four_rivers", 4) ~= ""
end

function SCRIPT_Before()
    -- A fixed game time per frame (developer mode): the game takes seconds.
    SendConsole("app_fixedframerate(8)")
    local account = GetCommandLineOption("onlineAccount")
    if account ~= "" and not HostOnline(account) then
        return false
    end
    -- Takes the password of "-matchpassword" when it is given.
    SetGameHost("zubr_four_rivers", "Four Rivers by address")
    SetRandomSeed(20261218)
    -- The sides are the teams the seats are given.
    SetFreeForAll(false)
    Record("Network host")
    return true
end

function SCRIPT_Connect()
    local me = GetPlayerLocalIndex()
    SetPlayerRace(me, "zubr_herd")
    SetPlayerTeam(me, 1)
    SetPlayerReady(me)
    -- Seat 1 stays open for the joiner, seat 3 for the map's fourth party.
    SetPlayerToAI(2)
    SetPlayerTeam(2, 0)
end

-- Starts the game once another machine is in and every human is ready.
local function StartWhenEveryoneIsReady()
    if started or GetClientCount() < 2 then
        return
    end
    for seat = 0, GetPlayerCount() - 1 do
        local kind = GetPlayerType(seat)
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
