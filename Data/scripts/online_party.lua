-- Walks a party match on the online service (tools/OnlineService, the
-- program gravetide_online, started with a relay) between two games and
-- plays no game. Both log in with "-onlineAccount NAME" and the password
-- in the file "-onlinePasswordFile" names and select the account's
-- profile; then, by "-onlineRole":
--   host: hosts a party match of two slots through the party service and
--     waits until its slot manager has seated a second player;
--   join: joins the first open match another player hosts through the
--     party service and waits until the host's match info seats both.
-- Each logs the slots it sees ("SFE -- Online: party slot ..."); then the
-- host renames the match and the joiner sees the new name; both
-- mark their players ready, see every player ready, and the host starts
-- the match, which the joiner sees. Any step that fails quits with -5.
-- "-onlineWaitSeconds N" bounds each wait (60 s by default).
--
-- "-onlinePartyPlayers N" makes it a match of N players (2 or 3), the
-- host waiting for N - 1 joiners.
--
-- With "-onlinePartyGame 1" both then play the game of scripts/host.lua
-- and scripts/join.lua over the party's session (no second session is
-- made): the host hosts the game's lobby on the started party match and
-- seats the joiner, a computer player fights the host's side, and both
-- play in lockstep to the end, recording under "Party host" and
-- "Party join".
--
-- The service on loopback with both accounts made beforehand and a relay:
--   gravetide_relay 6320
--   gravetide_online --data run/online --add-account walker --password-file run/walker.pw
--   gravetide_online --data run/online --add-account rook --password-file run/rook.pw
--   gravetide_online --data run/online --port 6310 --relay 127.0.0.1:6320
-- the host, then the joiner once the host's log says "party service hosts":
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount walker \
--             -onlinePasswordFile run/walker.pw -onlineRole host -Init scripts/online_party.lua
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount rook \
--             -onlinePasswordFile run/rook.pw -onlineRole join -Init scripts/online_party.lua

local kName = "Party match"
local kMap = "Ember Ford"
local kRenamed = "Party match at dusk"

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

-- The players of the match: "-onlinePartyPlayers N" (2 by default).
local function Players()
    return tonumber(Option("onlinePartyPlayers", "2")) or 2
end

local hosting = false

-- In a match of two the players trade slots and trade back: the host
-- swaps its slot with the joiner's, each sees its player in the other's
-- slot, then in its own again.
local function Swapped(id, players, seconds)
    if players ~= 2 then
        return true
    end
    local mine = hosting and 0 or 1
    return OnlinePartyTakeSlot(id, 1 - mine, seconds) and OnlinePartyTakeSlot(id, mine, seconds)
end

-- All seated, the match renamed, the slots swapped and back, all ready,
-- started.
local function Walk(id, seconds)
    if id == "" then
        return false
    end
    local players = Players()
    return OnlinePartySlots(id, players, seconds) == players and OnlinePartyRename(id, kRenamed, seconds) and
        Swapped(id, players, seconds) and OnlinePartyReady(id, seconds) == players and OnlinePartyStart(id, seconds)
end

local started = false

-- The game over the started party match: the host hosts the game's lobby
-- on it, the joiner joins it (the party's session is joined already: the
-- address names nothing).
local function PlayOverTheParty()
    SendConsole("app_fixedframerate(8)")
    if hosting then
        -- The joiner is in the party already: the game's lobby welcomes it
        -- while SetGameHost hosts, with the settings made until then (the
        -- random seed SetGameHost draws among them).
        SetFreeForAll(false)
        SetGameHost("zubr_four_rivers", "Party game")
        Record("Party host")
    else
        SetGameJoinIP("127.0.0.1:1")
        Record("Party join")
    end
    return true
end

function SCRIPT_Before()
    local account = Option("onlineAccount", "walker")
    local seconds = tonumber(Option("onlineWaitSeconds", "60")) or 60
    if not OnlineLogin(account) then
        return false
    end
    local walked = OnlineSelectProfile(account)
    hosting = Option("onlineRole", "host") == "host"
    if walked then
        if hosting then
            walked = Walk(OnlineHostParty(kName, kMap, Players()), seconds)
        else
            walked = Walk(OnlineJoinParty(seconds), seconds)
        end
    end
    if walked and Option("onlinePartyGame", "") ~= "" then
        return PlayOverTheParty()
    end
    if not OnlineLogout() or not walked then
        return false
    end
    Quit()
    return true
end

function SCRIPT_Connect()
    if Option("onlinePartyGame", "") == "" then
        return
    end
    local me = GetPlayerLocalIndex()
    if hosting then
        -- The computer takes the seat after the joiners'.
        local computer = Players()
        SetPlayerRace(me, "zubr_herd")
        SetPlayerTeam(me, 1)
        SetPlayerReady(me)
        SetPlayerToAI(computer)
        SetPlayerTeam(computer, 0)
    else
        -- In a match of three the first joiner takes the host's side, so
        -- that a side is left to fight when the host goes.
        local team = 0
        if Players() > 2 and me == 1 then
            team = 1
        end
        SetPlayerRace(me, "iron_march")
        SetPlayerTeam(me, team)
        SetPlayerReady(me)
    end
end

-- The host starts once the joiner is in and every human is ready.
function SCRIPT_NetUpdate(seat, unused)
    if not hosting or started or GetClientCount() < Players() then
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
    if Option("onlinePartyGame", "") ~= "" then
        OnlineWaitForNotification(3)
    end
    return false
end
