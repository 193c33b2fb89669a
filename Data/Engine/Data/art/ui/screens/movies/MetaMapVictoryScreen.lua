-- The outcome of a campaign battle: won or lost, what happened, and the
-- rewards, each with its picture; Continue.
local elements = {}
local function add(e) elements[#elements + 1] = e end
local function text(name, parent, rect, value, colour)
	add({ name = name, kind = "text", parent = parent, rect = rect, text = value, font = "GillSans_16",
		colour = colour or 0xFFE8E0D0, valign = "centre", wrap = true })
end
add({ name = "Root", kind = "panel", rect = { 0.10, 0.90, 0.06, 0.94 }, fill = 0xC0141C24 })
add({ name = "imgBanner", kind = "image", parent = "Root", rect = { 0.12, 0.30, 0.08, 0.22 }, fill = 0xFF40505C })
text("txtState", "Root", { 0.32, 0.88, 0.08, 0.14 }, "", 0xFFFFD890)
text("txtDescription", "Root", { 0.32, 0.88, 0.14, 0.26 }, "")
text("txtRewards", "Root", { 0.12, 0.88, 0.27, 0.31 }, "", 0xFFFFD890)
local functions = {
	OnScreenEnter = { { "show", "Root" } },
	OnScreenExit = { { "hide", "Root" }, { "event", "OnScreenExitEnd", delay = 0.3 } },
	SetTextState = { { "text", "txtState", "%1" } },
	SetTextDescription = { { "text", "txtDescription", "%1" } },
	SetBackground = { { "image", "imgBanner", "%1" } },
	SetRewardsNumber = { { "text", "txtRewards", "Rewards: %1", unless = { "%1", "0" } },
		{ "text", "txtRewards", "No rewards", when = { "%1", "0" } } },
}
local hide = functions.SetRewardsNumber
for k = 1, 6 do
	local top = 0.32 + (k - 1) * 0.095
	local slot = "Reward" .. k
	add({ name = slot, kind = "panel", parent = "Root", rect = { 0.12, 0.88, top, top + 0.09 }, fill = 0xC0202C38,
		visible = false })
	add({ name = "imgReward" .. k, kind = "image", parent = slot, rect = { 0.13, 0.18, top + 0.01, top + 0.08 },
		fill = 0xFF506070 })
	text("txtRewardTitle" .. k, slot, { 0.19, 0.60, top + 0.005, top + 0.035 }, "", 0xFFFFD890)
	text("txtRewardName" .. k, slot, { 0.60, 0.87, top + 0.005, top + 0.035 }, "", 0xFFA0D0A0)
	text("txtRewardText" .. k, slot, { 0.19, 0.87, top + 0.035, top + 0.088 }, "")
	functions["SetReward" .. k] = { { "show", slot }, { "text", "txtRewardTitle" .. k, "%1" },
		{ "text", "txtRewardText" .. k, "%2" }, { "image", "imgReward" .. k, "%4" },
		{ "text", "txtRewardName" .. k, "%5" } }
	hide[#hide + 1] = { "hide", slot }
end
add({ name = "Continue", kind = "button", parent = "Root", rect = { 0.70, 0.88, 0.87, 0.92 }, text = "Continue",
	font = "GillSans_16", fill = 0xFF4A6A3A, hover = 0xFF6A9A50 })
movie = { elements = elements, functions = functions }
