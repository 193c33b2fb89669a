-- Walks friends, presence and a clan on the online service (tools/
-- OnlineService, the program gravetide_online) between two games and plays
-- no game. Both log in with "-onlineAccount NAME" and the password in the
-- file "-onlinePasswordFile" names and select the account's profile; then,
-- by "-onlineRole":
--   asker: asks "-onlineFriend" (rook by default) to be friends, waits
--     until that friend shows presence 3 (in a game), then waits for an
--     offer of clan membership and joins the clan.
--   founder: waits for a friend request and accepts it, sets its presence
--     to 3, founds the clan "Tide" and invites "-onlineFriend" (walker by
--     default) into it.
-- Each step leaves a line "SFE -- Online: ..." in the log; any step that
-- fails quits with -5. "-onlineWaitSeconds N" bounds each wait (60 s by
-- default).
--
-- The service on loopback with both accounts made beforehand:
--   gravetide_online --data run/online --add-account walker --password-file run/walker.pw
--   gravetide_online --data run/online --add-account rook --password-file run/rook.pw
--   gravetide_online --data run/online --port 6310
-- then both games, in either order:
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount walker \
--             -onlinePasswordFile run/walker.pw -onlineRole asker -Init scripts/online_social.lua
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount rook \
--             -onlinePasswordFile run/rook.pw -onlineRole founder -Init scripts/online_social.lua

local kClan = "Tide"
local kInAGame = 3

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

local function Asker(seconds)
    return OnlineAddFriend(Option("onlineFriend", "rook")) and OnlineAwaitFriendPresence(kInAGame, seconds) and
        OnlineJoinClan(seconds)
end

local function Founder(seconds)
    return OnlineAcceptFriend(seconds) and OnlineSetPresence(kInAGame) and OnlineCreateClan(kClan) and
        OnlineInviteToClan(Option("onlineFriend", "walker"))
end

function SCRIPT_Before()
    local account = Option("onlineAccount", "walker")
    local seconds = tonumber(Option("onlineWaitSeconds", "60")) or 60
    if not OnlineLogin(account) then
        return false
    end
    local walked = OnlineSelectProfile(account)
    if walked then
        if Option("onlineRole", "asker") == "asker" then
            walked = Asker(seconds)
        else
            walked = Founder(seconds)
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
