-- Walks the statistics of a finished one-against-one game against the
-- online service (tools/OnlineService, the program gravetide_online) and
-- plays no game: logs in with "-onlineAccount NAME" ("walker" by default)
-- and the password in the file "-onlinePasswordFile" names, selects the
-- account's profile, posts the statistics report the game's end makes for
-- the match "-onlineMatch ID" that the service recorded, with
-- "-onlineOutcome won|lost" against the player "-onlineOther NAME", then,
-- with "-onlineReadStats 1", reads the one-against-one leaderboard and both
-- players' ratings, logs out and quits with 0. Each step leaves a line
-- "SFE -- Online: ..." in the log; any step that fails quits with -5.
--
-- The service on loopback with both accounts made beforehand:
--   gravetide_online --data run/online --add-account walker --password-file run/walker.pw
--   gravetide_online --data run/online --add-account rook --password-file run/rook.pw
--   gravetide_online --data run/online --port 6310
-- the match on its standard input (profile IDs 1 and 2):
--   match 77 1 2
-- then each player's game, the loser reading the statistics once both
-- have reported:
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlinePasswordFile run/walker.pw \
--             -onlineMatch 77 -onlineOutcome won -onlineOther rook -Init scripts/online_stats.lua
--   gravetide -dev -novsync -onlineService http://127.0.0.1:6310 -onlineAccount rook \
--             -onlinePasswordFile run/rook.pw -onlineMatch 77 -onlineOutcome lost -onlineOther walker \
--             -onlineReadStats 1 -Init scripts/online_stats.lua

local kOneAgainstOne = 1

local function Option(name, default)
    local value = GetCommandLineOption(name)
    if value == "" then
        return default
    end
    return value
end

local function Walk(account)
    if not OnlineSelectProfile(account) then
        return false
    end
    local other = Option("onlineOther", "rook")
    if not OnlineReportMatch(Option("onlineMatch", "1"), Option("onlineOutcome", "won"), other) then
        return false
    end
    if Option("onlineReadStats", "0") ~= "1" then
        return true
    end
    if OnlineLeaderboard(kOneAgainstOne) < 2 then
        return false
    end
    return OnlinePlayerRating(account, kOneAgainstOne) > 0 and OnlinePlayerRating(other, kOneAgainstOne) > 0
end

function SCRIPT_Before()
    local account = Option("onlineAccount", "walker")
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
