-- The campaign's own menu: a new campaign, continue, load, save, back.
local fill, hover, off = 0xFF2A4460, 0xFF3D6890, 0xFF2A2E33
local elements = {
	{ name = "Root", kind = "panel", rect = { 0.32, 0.68, 0.18, 0.82 }, fill = 0xD0141C24 },
	{ name = "txtTitle", kind = "text", parent = "Root", rect = { 0.34, 0.66, 0.20, 0.28 },
		text = "Campaign of Conquest", font = "GillSans_16", colour = 0xFFFFD890, align = "centre", valign = "centre" },
}
local buttons = { { "NewCampaign", "New Campaign" }, { "ContinueCampaign", "Continue" },
	{ "LoadCampaign", "Load Campaign" }, { "SaveCampaign", "Save Campaign" }, { "Back", "Main Menu" } }
for i = 1, 5 do
	local top = 0.31 + (i - 1) * 0.095
	elements[#elements + 1] = { name = buttons[i][1], kind = "button", parent = "Root",
		rect = { 0.36, 0.64, top, top + 0.075 }, text = buttons[i][2], font = "GillSans_16", fill = fill, hover = hover,
		disabled_fill = off, key = buttons[i][1] == "Back" and "escape" or nil }
end
movie = {
	elements = elements,
	functions = {
		OnScreenEnter = { { "show", "Root" } },
		OnScreenExit = { { "hide", "Root" }, { "event", "OnScreenExitEnd", delay = 0.3 } },
		SetButtonContinueEnabled = { { "enable", "ContinueCampaign" } },
		SetButtonContinueDisabled = { { "disable", "ContinueCampaign" } },
		SetButtonLoadEnabled = { { "enable", "LoadCampaign" } },
		SetButtonLoadDisabled = { { "disable", "LoadCampaign" } },
		SetButtonSaveEnabled = { { "enable", "SaveCampaign" } },
		SetButtonSaveDisabled = { { "disable", "SaveCampaign" } },
	},
}
