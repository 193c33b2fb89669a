-- Walks the item operations and the signed offline copy of the items, and
-- plays no game. The platform user is the platform stand-in's
-- (GRAVETIDE_STEAM_USER, its tickets signed with the key that
-- GRAVETIDE_STEAM_TICKET_KEY names); "-onlineItemKeyFile F" names the
-- service's public item key. Each step leaves a line "SFE -- Online: ..."
-- in the log; any step that fails quits with -5.
--
-- "-onlineItemsRole online" (the default): waits for the start-up's
-- platform login, holds the long poll until three items granted meanwhile
-- arrived (two of one definition, then a third: with the sample items,
-- "grant /steam/<ID> 101" twice and "grant /steam/<ID> 104" on the
-- service's standard input once the log says "SFE -- Online: polling"),
-- moves the first to location 3, moves the second's charge
-- into the first, sells the third into the first, has the offline copy
-- signed and written, logs out and quits with 0.
--
-- "-onlineItemsRole offline": with no service to reach, reads the offline
-- copy the platform login loaded and quits with 0 when it holds
-- "-onlineExpectItems N" items (-1: when it was refused).

local function Online()
    if not OnlinePlatformLogin() or OnlineInventory() ~= 0 then
        return false
    end
    local seconds = tonumber(GetCommandLineOption("onlinePollSeconds")) or 120
    for _ = 1, 3 do
        if not OnlineWaitForItem(seconds) then
            return false
        end
    end
    local walked = OnlineMoveItem(1, 3) and OnlineMoveCharges(1, 2, 1) and OnlineSellItem(3, 1)
        and OnlineInventory() == 1 and OnlineSaveOfflineItems()
    return OnlineLogout() and walked
end

local function Offline()
    local expected = tonumber(GetCommandLineOption("onlineExpectItems")) or 0
    -- The platform login fails with no service, and loads the copy.
    OnlinePlatformLogin()
    return OnlineOfflineItems() == expected
end

function SCRIPT_Before()
    local role = GetCommandLineOption("onlineItemsRole")
    local walked
    if role == "offline" then
        walked = Offline()
    else
        walked = Online()
    end
    if not walked then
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
