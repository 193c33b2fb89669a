-- Joins the network game that scripts/host.lua hosts, by address, takes
-- the seat the host gives it, says it is ready and plays the game to its
-- end in lockstep; keeps its recording under the title "Network join".
--
-- The host's address comes from the option "-joinaddress host:port"; without
-- it the game on this machine's port 6200 is joined:
--   gravetide -dev -novsync -joinaddress 127.0.0.1:6200 -Init scripts/join.lua
-- When nobody hosts there, the game quits with a non-zero code after
-- "SFE -- quitting failed to connect".
--
-- A host started with "-matchpassword <password>" admits only joiners that
-- know it: give the joiner the same option,
--   gravetide -dev -novsync -joinaddress 127.0.0.1:6200 -matchpassword s3cret -Init scripts/join.lua
-- A wrong or missing password ends the same way as a join nobody answers.

--
-- Online: with "-onlineAccount NAME" (its password in the file
-- "-onlinePasswordFile" names) the joiner logs in, selects the account's
-- profile, waits up to a minute for a match another player has the
-- service host (scripts/host.lua online), has the service admit it and
-- joins through the service's relay; no address is needed:
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount watcher \
--             -onlinePasswordFile watcher.pw -Init scripts/join.lua

function SCRIPT_Before()
    -- The same fixed game time per frame as the host's.
    SendConsole("app_fixedframerate(8)")
    local address = GetCommandLineOption("joinaddress")
    if address == "" then
        address = "127.0.0.1:6200"
    end
    local account = GetCommandLineOption("onlineAccount")
    if account ~= "" then
        if not OnlineLogin(account) or not OnlineSelectProfile(account) then
            return false
        end
        address = OnlineJoinGame(60)
        if address == "" then
            return false
        end
    end
    -- Shows the password of "-matchpassword" when it is given.
    SetGameJoinIP(address)
    Record("Network join")
    return true
end

-- The host's game description has arrived: this machine's seat is known.
-- It joins the computer's side (team 0; the host's is team 1).
function SCRIPT_Connect()
    local me = GetPlayerLocalIndex()
    SetPlayerRace(me, "iron_march")
    SetPlayerTeam(me, 0)
    SetPlayerReady(me)
end

function SCRIPT_NetUpdate(seat, unused)
    return true
end

function SCRIPT_GameStart()
end

function SCRIPT_After()
    return false
end
