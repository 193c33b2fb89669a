-- Walks an invitation into a party match on the online service
-- (tools/OnlineService, the program gravetide_online, started with a
-- relay) between two games and plays no game. Both log in with
-- "-onlineAccount NAME" and the password in the file "-onlinePasswordFile"
-- names and select the account's profile; then, by "-onlineRole":
--   host: asks "-onlineFriend" (rook by default) to be friends, hosts a
--     party match of two slots through the party service, invites the
--     friend into it and waits for the answer;
--   friend: accepts the friend request, waits for the invitation that
--     reaches it through the notification channel, accepts it and joins
--     the invited match through the party service.
-- Both then wait until the party's slots seat both players, and log the
-- slots they see ("SFE -- Online: party slot ..."). Any step that fails
-- quits with -5. "-onlineWaitSeconds N" bounds each wait (60 s by
-- default).
--
-- The service on loopback with both accounts made beforehand and a relay:
--   gravetide_relay 6320
--   gravetide_online --data run/online --add-account walker --password-file run/walker.pw
--   gravetide_online --data run/online --add-account rook --password-file run/rook.pw
--   gravetide_online --data run/online --port 6310 --relay 127.0.0.1:6320
-- then both games:
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount walker \
--             -onlinePasswordFile run/walker.pw -onlineRole host -Init scripts/online_invite.lua
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount rook \
--             -onlinePasswordFile run/rook.pw -onlineRole friend -Init scripts/online_invite.lua

local kName = "Invited party"
local kMap = "Ember Ford"

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

local function Host(seconds)
    local friend = Option("onlineFriend", "rook")
    if not OnlineAddFriend(friend) then
        return false
    end
    local id = OnlineHostParty(kName, kMap, 2)
    return id ~= "" and OnlineInviteToParty(id, friend, seconds) and OnlinePartySlots(id, 2, seconds) == 2
end

local function Friend(seconds)
    if not OnlineAcceptFriend(seconds) then
        return false
    end
    local id = OnlineAcceptPartyInvitation(seconds)
    return id ~= "" and OnlinePartySlots(id, 2, seconds) == 2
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
            walked = Friend(seconds)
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
