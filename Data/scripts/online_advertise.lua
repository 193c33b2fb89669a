-- Walks a match advertisement on the online service (tools/OnlineService,
-- the program gravetide_online) between two games and plays no game. Both
-- log in with "-onlineAccount NAME" and the password in the file
-- "-onlinePasswordFile" names and select the account's profile; then, by
-- "-onlineRole":
--   host: advertises a match of two slots, and after each notification
--     the service queues for it (each "notify <account> ..." on the
--     service's standard input) takes the next step: three slots with the
--     last one closed, started, not started again, left; then logs out.
--   list: follows the open matches (and once the observable ones) as each
--     of those steps reaches it, until the list is empty again; logs out.
-- Each step leaves a line "SFE -- Online: ..." in the log; any step that
-- fails quits with -5. "-onlineWaitSeconds N" bounds each wait (60 s by
-- default).
--
-- The service on loopback with both accounts made beforehand:
--   gravetide_online --data run/online --add-account walker --password-file run/walker.pw
--   gravetide_online --data run/online --add-account rook --password-file run/rook.pw
--   gravetide_online --data run/online --port 6310
-- the host, then the lister once the host's log says "advertised match":
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlinePasswordFile run/walker.pw \
--             -onlineRole host -Init scripts/online_advertise.lua
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount rook \
--             -onlinePasswordFile run/rook.pw -onlineRole list -Init scripts/online_advertise.lua
-- and after each list the lister traces, on the service's standard input:
--   notify walker 1 next

local kName = "Walk match"
local kMap = "Ember Ford"

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

local function Host(seconds)
    local id = OnlineAdvertise(kName, kMap, 2)
    if id == "" then
        return false
    end
    local steps = {
        function() return OnlineUpdateAdvertisement(id, kName, kMap, 3, 1) end,
        function() return OnlineSetAdvertisementState(id, 1) end,
        function() return OnlineSetAdvertisementState(id, 0) end,
        function() return OnlineLeaveAdvertisement(id) end,
    }
    for _, step in ipairs(steps) do
        if not OnlineWaitForNotification(seconds) or not step() then
            return false
        end
    end
    return true
end

local function List(seconds)
    -- The advertised match, then three slots, then started (gone from the
    -- open list, among the observable ones), back, and left.
    local expected = { 1, 1, 0, 1, 0 }
    for index, count in ipairs(expected) do
        if OnlineListAdvertisements(seconds) ~= count then
            return false
        end
        if index == 3 and OnlineListObservableAdvertisements(seconds) ~= 1 then
            return false
        end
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
    if walked then
        if Option("onlineRole", "host") == "host" then
            walked = Host(seconds)
        else
            walked = List(seconds)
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
