-- Walks chat on the online service (tools/OnlineService, the program
-- gravetide_online) between two games and plays no game. Both log in with
-- "-onlineAccount NAME" and the password in the file "-onlinePasswordFile"
-- names and select the account's profile; then, by "-onlineRole":
--   first: joins channel 1, waits for a line there, whispers rook and logs
--     out.
--   second: joins channel 1, says a line there, waits for the whisper,
--     leaves walker an offline message and logs out.
--   mail: reads the offline messages, deleting each, and logs out.
-- Each step leaves a line "SFE -- Online: ..." in the log; any step that
-- fails quits with -5. "-onlineWaitSeconds N" bounds each wait (60 s by
-- default).
--
-- The service on loopback with both accounts made beforehand:
--   gravetide_online --data run/online --add-account walker --password-file run/walker.pw
--   gravetide_online --data run/online --add-account rook --password-file run/rook.pw
--   gravetide_online --data run/online --port 6310
-- walker, then rook once walker's log says "joined channel", then walker
-- again once both ended:
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlinePasswordFile run/walker.pw \
--             -onlineRole first -Init scripts/online_chat.lua
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount rook \
--             -onlinePasswordFile run/rook.pw -onlineRole second -Init scripts/online_chat.lua
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlinePasswordFile run/walker.pw \
--             -onlineRole mail -Init scripts/online_chat.lua

local kChannel = 1

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

local function First(seconds)
    return OnlineJoinChannel(kChannel) and OnlineWaitForChannelLine(seconds) and OnlineWhisper("rook", "psst, rook")
end

local function Second(seconds)
    return OnlineJoinChannel(kChannel) and OnlineSay(kChannel, "hello walker") and OnlineWaitForWhisper(seconds)
        and OnlineSendOfflineMessage("walker", "later", "see you at the ford")
end

local function Mail(seconds)
    return OnlineReadOfflineMessages(seconds) == 1
end

function SCRIPT_Before()
    local account = Option("onlineAccount", "walker")
    local seconds = tonumber(Option("onlineWaitSeconds", "60")) or 60
    if not OnlineLogin(account) then
        return false
    end
    local walked = OnlineSelectProfile(account)
    if walked then
        local role = Option("onlineRole", "first")
        if role == "first" then
            walked = First(seconds)
        elseif role == "second" then
            walked = Second(seconds)
        else
            walked = Mail(seconds)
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
