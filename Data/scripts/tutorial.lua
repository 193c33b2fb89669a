-- The tutorial campaign's first mission, "zubr_first_steps", played headless
-- to its end with the computer in the player's seat: the mission's script
-- runs its opening (letterbox, camera glides, speech), its objectives, the
-- autosave once the ford is held and the choice of the campaign's next
-- mission; the game's rules decide the winner. The game is a campaign game
-- of the campaign state "Tutorial" (made when missing), so the autosave and
-- the next mission reach the campaign.
--   -mission <n>   the campaign's mission n instead (1 or 2: "zubr_far_bank")
-- Run it with: gravetide -dev -novsync -Init scripts/tutorial.lua [-mission 2]

CAMPAIGN = "zubr_tutorial"

function SCRIPT_Before()
    -- A fixed game time per frame (a developer-mode function).
    SendConsole("app_fixedframerate(8)")
    CreateSetCampaignState("Tutorial", CAMPAIGN)
    local mission = GetCommandLineOption("mission")
    local count = GetCampaignScenarioCount(CAMPAIGN)
    local index = 0
    if mission:match("^%d+$") ~= nil and tonumber(mission) >= 1 and tonumber(mission) <= count then
        index = tonumber(mission) - 1
    elseif mission ~= "" then
        print("tutorial.lua: -mission takes 1 to " .. count .. "; playing the first")
    end
    SetGameSinglePlayer(GetCampaignScenarioName(CAMPAIGN, index))
    SetRandomSeed(20261217)
    return true
end

function SCRIPT_Connect()
    -- The computer plays every seat, the player's too.
    for seat = 0, GetPlayerCount() - 1 do
        SetPlayerToAI(seat)
    end
end

function SCRIPT_GameStart()
end

function SCRIPT_After()
    -- One mission only.
    return false
end
