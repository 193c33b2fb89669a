-- Walks the online account's session against the online service
-- (tools/OnlineService, the program gravetide_online) and plays no game: it
-- logs in with an account name, selects the account's profile (named as
-- the account), stores the profile's metadata when "-onlineMetadata TEXT"
-- is given, looks the player named by "-onlineOther NAME" up by name and
-- by ID and reads the metadata that player stored, holds the long poll
-- until the service queues one notification for the account (for up to
-- "-onlinePollSeconds N" seconds, 120 by default; 0 skips it), logs out and
-- quits with 0. Each step leaves a
-- line "SFE -- Online: ..." in the log; any step that fails quits with -5.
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
-- "-onlineAccount NAME" logs in as NAME instead of "walker". A second
-- player who sees the first one's metadata (its account made beforehand:
--   gravetide_online --data run/online --add-account watcher --password-file run/watcher.pw):
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 \
--             -onlineAccount watcher -onlinePasswordFile run/watcher.pw \
--             -onlineOther walker -onlinePollSeconds 0 -Init scripts/online_login.lua

local function Account()
    local name = GetCommandLineOption("onlineAccount")
    if name == "" then
        return "walker"
    end
    return name
end

-- The other player's profile by name, then by ID, and its metadata.
local function LookUp(other)
    local id = OnlineFindProfile(other)
    if id == "" or OnlineFindProfileName(id) == "" then
        return false
    end
    OnlineProfileMetadata(id)
    return true
end

local function Walk()
    if not OnlineSelectProfile(Account()) then
        return false
    end
    local metadata = GetCommandLineOption("onlineMetadata")
    if metadata ~= "" and not OnlineSetProfileMetadata(metadata) then
        return false
    end
    local other = GetCommandLineOption("onlineOther")
    if other ~= "" and not LookUp(other) then
        return false
    end
    local seconds = tonumber(GetCommandLineOption("onlinePollSeconds")) or 120
    if seconds <= 0 then
        return true
    end
    return OnlineWaitForNotification(seconds)
end

function SCRIPT_Before()
    if not OnlineLogin(Account()) then
        return false
    end
    local walked = Walk()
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
