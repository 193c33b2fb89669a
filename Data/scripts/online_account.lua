-- Walks a new player's first visit to the online service
-- (tools/OnlineService, the program gravetide_online) and plays no game:
-- reads the service's news and tips (no login needed), makes a new account
-- named by "-onlineAccount NAME" ("newcomer" by default) with the password
-- in the file "-onlinePasswordFile" names, logs in, renames the account's
-- profile (named as the account) to "-onlineProfileName NAME" (the account's
-- name with "_renamed" by default), selects it, sends one telemetry report,
-- changes the password to the one in the file "-onlineNewPasswordFile"
-- names, logs out, logs in again with the new password, logs out and quits
-- with 0. Each step leaves a line "SFE -- Online: ..." in the log; any step
-- that fails quits with -5.
--
-- The service on loopback with news and tips (a fixed port so that the game
-- can be told it):
--   gravetide_online --data run/online --port 6310 --news-file news.txt --tips-file tips.txt
-- then the game, with the passwords in files (never on the command line):
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 \
--             -onlinePasswordFile run/first.pw -onlineNewPasswordFile run/second.pw \
--             -Init scripts/online_account.lua

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

local function Walk(account, profile)
    if not OnlineRenameProfile(account, profile) or not OnlineSelectProfile(profile) then
        return false
    end
    if not OnlineReportTelemetry("first_visit", "step", "renamed") then
        return false
    end
    return OnlineChangePassword("onlineNewPasswordFile")
end

function SCRIPT_Before()
    if OnlineNews() < 0 or OnlineTips() < 0 then
        return false
    end
    local account = Option("onlineAccount", "newcomer")
    local profile = Option("onlineProfileName", account .. "_renamed")
    if not OnlineCreateAccount(account) or not OnlineLogin(account) then
        return false
    end
    local walked = Walk(account, profile)
    if not OnlineLogout() or not walked then
        return false
    end
    -- The new password signs in; the account keeps its renamed profile.
    if not OnlineLogin(account) then
        return false
    end
    local selected = OnlineSelectProfile(profile)
    if not OnlineLogout() or not selected then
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
