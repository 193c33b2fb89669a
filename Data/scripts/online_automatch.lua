-- Plays a game found by automatch on the online service (tools/OnlineService,
-- the program gravetide_online, started with a relay and an automatch
-- password): every player runs this script; it logs in with
-- "-onlineAccount NAME" and the password in the file "-onlinePasswordFile"
-- names, selects the account's profile and has the automatch search a
-- match of two a side ("-onlineAutomatchType N" for N a side). The service
-- pairs the searches and names one player host: its game hosts the match,
-- the others join it, and each is readied. The host then starts the match,
-- hosts the game's lobby on it (on the map the service chose) and starts
-- the game once every player is in and ready; the others join the lobby.
-- Each player takes the team the service gave it in the match (two a
-- side) and nobody gives an order, so the rules' time limit ends the
-- game, which every
-- machine plays in lockstep through the relay to the same end, recording
-- it under "Automatch host" or "Automatch join". Any step that fails quits
-- with -5. "-onlineWaitSeconds N" bounds each wait (120 s by default).
-- With "-onlineAutomatchStop 1" the player stops its search as soon as the
-- service has taken it, logs out and quits without a game.
--
-- The service on loopback with the accounts made beforehand and a relay:
--   gravetide_relay 6320
--   gravetide_online --data run/online --add-account walker --password-file run/walker.pw
--   (and so on for rook, crow and wren)
--   gravetide_online --data run/online --port 6310 --relay 127.0.0.1:6320 \
--                    --automatch-password-file run/automatch.pw --automatch-maps zubr_four_rivers
-- then four games, one an account:
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount walker \
--             -onlinePasswordFile run/walker.pw -Init scripts/online_automatch.lua

local role = ""
local started = false

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

local function Players()
    return 2 * (tonumber(Option("onlineAutomatchType", "2")) or 2)
end

function SCRIPT_Before()
    local account = Option("onlineAccount", "walker")
    local seconds = tonumber(Option("onlineWaitSeconds", "120")) or 120
    if not OnlineLogin(account) or not OnlineSelectProfile(account) then
        return false
    end
    if not OnlineStartAutomatch(Players() / 2, 0, seconds) then
        return false
    end
    if Option("onlineAutomatchStop", "") ~= "" then
        if not OnlineStopAutomatch(seconds) or not OnlineLogout() then
            return false
        end
        Quit()
        return true
    end
    role = OnlineAutomatchState(seconds)
    if role == "" or OnlineAutomatchTeam() < 0 then
        return false
    end
    -- A fixed game time per frame (developer mode): the game takes seconds.
    SendConsole("app_fixedframerate(8)")
    if role == "hosting" then
        -- The others are in the match already: the game's lobby welcomes
        -- them while SetGameHost hosts.
        SetFreeForAll(false)
        SetGameHost(OnlineAutomatchMap(), "Automatch game")
        Record("Automatch host")
    else
        -- The match is joined already: the address names nothing.
        SetGameJoinIP("127.0.0.1:1")
        Record("Automatch join")
    end
    return true
end

function SCRIPT_Connect()
    local me = GetPlayerLocalIndex()
    local team = OnlineAutomatchTeam()
    if team == 0 then
        SetPlayerRace(me, "zubr_herd")
    else
        SetPlayerRace(me, "iron_march")
    end
    SetPlayerTeam(me, team)
    SetPlayerReady(me)
end

-- The host starts once every player is in and ready.
function SCRIPT_NetUpdate(seat, unused)
    if role ~= "hosting" or started or GetClientCount() < Players() then
        return true
    end
    for s = 0, GetPlayerCount() - 1 do
        local kind = GetPlayerType(s)
        if (kind == PLAYERTYPE_Human or kind == PLAYERTYPE_Remote) and not GetPlayerReady(s) then
            return true
        end
    end
    started = true
    StartMultiplayer()
    return true
end

function SCRIPT_GameStart()
end

function SCRIPT_After()
    -- The game's statistics go to the service while the online client
    -- still runs: a few seconds of it before the game quits.
    OnlineWaitForNotification(3)
    return false
end
