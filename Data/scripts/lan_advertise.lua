-- Walks a game advertised on the local network, without the online
-- service, between three games that play none; by "-lanRole":
--   host: hosts "Lan walk" on the sample map "zubr_four_rivers" and waits
--     in its set-up for whoever joins, until it is stopped.
--   join: joins the game at "-joinaddress HOST:PORT" (the host's session
--     port) and stays in its set-up until stopped.
--   list: follows the games the LAN announcements bring: the host's game
--     with one of its four places taken, then two once the joiner is in,
--     then none once the host has gone quiet; then quits with 0.
-- The lister's lines are "SFE -- LAN: ..."; a list that does not come
-- within "-lanWaitSeconds N" (60 by default) quits with -5.
--
-- The games must share one announcement port (lan_port in each run
-- folder's Local.ini) and each have a session port of its own:
--   gravetide -dev -novsync -port 6200 -lanRole host -Init scripts/lan_advertise.lua
--   gravetide -dev -novsync -port 6201 -lanRole list -Init scripts/lan_advertise.lua
-- once the lister's log shows the game:
--   gravetide -dev -novsync -port 6202 -lanRole join -joinaddress 127.0.0.1:6200 \
--             -Init scripts/lan_advertise.lua
-- and once it shows the second place taken, stop the host and the joiner.

local kGame = "Lan walk"

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

local function List(seconds)
    local expected = { 1, 1, 0 }
    for _, count in ipairs(expected) do
        if LanListGames(seconds) ~= count then
            return false
        end
    end
    return true
end

function SCRIPT_Before()
    local role = Option("lanRole", "list")
    if role == "host" then
        SetGameHost("zubr_four_rivers", kGame)
        return true
    end
    if role == "join" then
        SetGameJoinIP(Option("joinaddress", "127.0.0.1:6200"))
        return true
    end
    if not List(tonumber(Option("lanWaitSeconds", "60")) or 60) then
        return false
    end
    Quit()
    return true
end

function SCRIPT_Connect()
end

function SCRIPT_NetUpdate(seat, unused)
    return true
end

function SCRIPT_GameStart()
end

function SCRIPT_After()
    return false
end
