-- Walks the online account's session against the online service
-- (tools/OnlineService, the program gravetide_online) and plays no game: it
-- logs in with an account name, holds the long poll until the service
-- queues one notification for the account, logs out and quits with 0. Each
-- step leaves a line "SFE -- Online: ..." in the log; any step that fails
-- quits with -5.
--
-- The service on loopback, accounts made at their first login (a fixed port
-- so that the game can be told it):
--   gravetide_online --data run/online --port 6310 --create-accounts-on-login
-- then the game, with the password in a file (never on the command line):
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 \
--             -onlinePasswordFile run/walker.pw -Init scripts/online_login.lua
-- and, once its log says "SFE -- Online: polling", on the service's
-- standard input:
--   notify walker 7 hello
-- "-onlineAccount NAME" logs in as NAME instead of "walker".

local function Account()
    local name = GetCommandLineOption("onlineAccount")
    if name == "" then
        return "walker"
    end
    return name
end

function SCRIPT_Before()
    if not OnlineLogin(Account()) then
        return false
    end
    local notified = OnlineWaitForNotification(120)
    if not OnlineLogout() or not notified then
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
