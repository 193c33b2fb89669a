-- Observes a started online match through the online service (tools/
-- OnlineService, the program gravetide_online, started with its relay)
-- and plays no game. Both games log in with "-onlineAccount NAME" and the
-- password in the file "-onlinePasswordFile" names and select the
-- account's profile; then, by "-onlineRole":
--   host: advertises a match of four slots, marks it started and waits for
--     a notification the service queues for it (a "notify <account> ..."
--     on the service's standard input: the observer is done), then leaves
--     the match and logs out.
--   observer (the default): waits for a started match another player
--     hosts, has the service admit this machine as its observer and the
--     match's relay come up, and logs out. The observer session that would
--     take the relay and the match's stream over is the party service's,
--     which does not host one yet: the observe stops there and says so.
-- Each step leaves a line "SFE -- Online: ..." in the log; any step that
-- fails quits with -5. "-onlineWaitSeconds N" bounds each wait (60 s by
-- default).
--
-- The service on loopback with its relay, both accounts made beforehand:
--   gravetide_relay 6311 &
--   gravetide_online --data run/online --port 6310 --relay 127.0.0.1:6311
-- the host, then the observer once the host's log says "now in state 1":
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount walker \
--             -onlinePasswordFile run/walker.pw -onlineRole host -Init scripts/observe.lua
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount rook \
--             -onlinePasswordFile run/rook.pw -Init scripts/observe.lua
-- and once the observer has logged out, on the service's standard input:
--   notify walker 1 done

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

local function Host(seconds)
    local id = OnlineAdvertise("Observed match", "zubr_four_rivers", 4)
    return id ~= "" and OnlineSetAdvertisementState(id, 1) and OnlineWaitForNotification(seconds)
        and OnlineLeaveAdvertisement(id)
end

function SCRIPT_Before()
    local account = Option("onlineAccount", "rook")
    local seconds = tonumber(Option("onlineWaitSeconds", "60")) or 60
    if not OnlineLogin(account) then
        return false
    end
    local walked = OnlineSelectProfile(account)
    if walked then
        if Option("onlineRole", "observer") == "host" then
            walked = Host(seconds)
        else
            walked = OnlineObserveGame(seconds)
        end
    end
    if not OnlineLogout() or not walked then
        return false
    end
    Quit()
    return true
end

function SCRIPT_Connect()
end

function SCRIPT_After()
    return false
end
