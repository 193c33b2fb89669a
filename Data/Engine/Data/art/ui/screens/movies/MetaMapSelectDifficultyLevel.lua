-- The difficulty of a new campaign: Easy, Normal, Hard, or Back.
local fill, hover = 0xFF2A4460, 0xFF3D6890
local elements = {
	{ name = "Root", kind = "panel", rect = { 0.34, 0.66, 0.24, 0.76 }, fill = 0xD0141C24 },
	{ name = "txtTitle", kind = "text", parent = "Root", rect = { 0.36, 0.64, 0.26, 0.33 }, text = "Difficulty",
		font = "GillSans_16", colour = 0xFFFFD890, align = "centre", valign = "centre" },
}
local buttons = { { "Easy", "Easy" }, { "Normal", "Normal" }, { "Hard", "Hard" }, { "Back", "Back" } }
for i = 1, 4 do
	local top = 0.36 + (i - 1) * 0.095
	elements[#elements + 1] = { name = buttons[i][1], kind = "button", parent = "Root",
		rect = { 0.38, 0.62, top, top + 0.075 }, text = buttons[i][2], font = "GillSans_16", fill = fill, hover = hover,
		key = buttons[i][1] == "Back" and "escape" or nil }
end
movie = {
	elements = elements,
	functions = {
		OnScreenEnter = { { "show", "Root" } },
		OnScreenExit = { { "hide", "Root" }, { "event", "OnScreenExitEnd", delay = 0.3 } },
	},
}
