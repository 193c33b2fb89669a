-- Walks a player's items on the online service (tools/OnlineService, the
-- program gravetide_online) and plays no game: logs in with
-- "-onlineAccount NAME" ("walker" by default) and the password in the file
-- "-onlinePasswordFile" names, selects the account's profile, reads its
-- inventory, then holds the long poll until an item granted meanwhile
-- arrives (for up to "-onlinePollSeconds N" seconds, 120 by default), reads
-- the inventory again, logs out and quits with 0. Each step leaves a line
-- "SFE -- Online: ..." in the log; any step that fails quits with -5.
--
-- The service on loopback with the sample items and the account made
-- beforehand:
--   gravetide_online --data run/online --add-account walker --password-file run/walker.pw
--   gravetide_online --data run/online --port 6310 --items-file tools/OnlineService/data/items.txt
-- the game:
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlinePasswordFile run/walker.pw \
--             -Init scripts/online_items.lua
-- and, once its log says "SFE -- Online: polling", on the service's
-- standard input:
--   grant walker 202

local function Walk(account)
    if not OnlineSelectProfile(account) or OnlineInventory() < 0 then
        return false
    end
    local seconds = tonumber(GetCommandLineOption("onlinePollSeconds")) or 120
    if not OnlineWaitForItem(seconds) then
        return false
    end
    return OnlineInventory() > 0
end

function SCRIPT_Before()
    local account = GetCommandLineOption("onlineAccount")
    if account == "" then
        account = "walker"
    end
    if not OnlineLogin(account) then
        return false
    end
    local walked = Walk(account)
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
