-- Two games meet in the internet lobby over the online service (the
-- program gravetide_online, started with a relay) and play one game on the
-- sample map "zubr_four_rivers" through the service's relay. Both log in
-- with "-onlineAccount NAME" and the password in the file
-- "-onlinePasswordFile" names, select the account's profile, open the
-- internet lobby and enter room 1; then, by "-onlineRole":
--   host: has the service host the game (its advertisement carries the
--     game's options and win conditions), hosts it in the lobby, starts
--     once both humans are ready and tells the service the match started
--     (the service takes the players' reports of started matches only);
--   join: waits for the host's game in the lobby's game list and traces its
--     description, has the service admit it and joins through the relay.
-- Both play the game to its end in lockstep (seats as scripts/host.lua and
-- scripts/join.lua give them; a side that falls while the others play on
-- has played it to its end, lost, and leaves) and report it; afterwards
-- each asks the lobby's statistics handler for its own record and that of
-- "-onlineOpponent NAME". Any step that fails ends the run with a non-zero code.
-- "-onlineWaitSeconds N" bounds each wait (60 s by default).
--
-- The service on loopback with both accounts made beforehand and a relay:
--   gravetide_relay 6320
--   gravetide_online --data run/online --add-account walker --password-file run/walker.pw
--   gravetide_online --data run/online --add-account watcher --password-file run/watcher.pw
--   gravetide_online --data run/online --port 6310 --relay 127.0.0.1:6320
-- the host, then the joiner:
--   gravetide -dev -novsync -port 6200 -onlineService http://127.0.0.1:6310 -onlineAccount walker \
--             -onlinePasswordFile run/walker.pw -onlineRole host -onlineOpponent watcher \
--             -Init scripts/online_lobby.lua
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount watcher \
--             -onlinePasswordFile run/watcher.pw -onlineRole join -onlineOpponent walker \
--             -Init scripts/online_lobby.lua

local kGame = "Four Rivers in the lobby"
local kMap = "zubr_four_rivers"
local kRoom = 1

local started = false
local hosting = true
local match = ""

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

local function Seconds()
    return tonumber(Option("onlineWaitSeconds", "60")) or 60
end

-- Logged in, the profile selected, in the internet lobby's room.
local function EnterLobby(account)
    return OnlineLogin(account) and OnlineSelectProfile(account) and LobbyOpenInternet() and
        LobbyEnterRoom(kRoom, Seconds())
end

function SCRIPT_Before()
    SendConsole("app_fixedframerate(8)")
    local account = Option("onlineAccount", "walker")
    if not EnterLobby(account) then
        return false
    end
    hosting = Option("onlineRole", "host") == "host"
    if hosting then
        match = OnlineHostGame(kGame, kMap, 4)
        if match == "" then
            return false
        end
        SetGameHost(kMap, kGame)
        SetRandomSeed(20261229)
        SetFreeForAll(false)
    else
        if not LobbyFindGame(kGame, Seconds()) then
            return false
        end
        local address = OnlineJoinGame(Seconds())
        if address == "" then
            return false
        end
        SetGameJoinIP(address)
    end
    return true
end

function SCRIPT_Connect()
    local me = GetPlayerLocalIndex()
    if hosting then
        SetPlayerRace(me, "zubr_herd")
        SetPlayerTeam(me, 1)
        SetPlayerReady(me)
        SetPlayerToAI(2)
        SetPlayerTeam(2, 0)
    else
        SetPlayerRace(me, "iron_march")
        SetPlayerTeam(me, 0)
        SetPlayerReady(me)
    end
end

local function StartWhenEveryoneIsReady()
    if not hosting or started or GetClientCount() < 2 then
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

-- The service takes the players' reports of a started match only.
function SCRIPT_GameStart()
    if hosting and not OnlineSetAdvertisementState(match, 1) then
        error("the service did not take the start of match " .. match)
    end
end

-- The statistics handler's records of both players; then the run ends.
function SCRIPT_After()
    local account = Option("onlineAccount", "walker")
    for _, name in ipairs({account, Option("onlineOpponent", "watcher")}) do
        local id = OnlineFindProfile(name)
        if id == "" or LobbyPlayerStatistics(id, Seconds()) < 0 then
            error("no statistics of " .. name)
        end
    end
    return false
end
