-- The race selection's movie: a button for each army of the campaign on
-- the left (the chosen one lit), the chosen army's name, and Start and
-- Back; the army's 3D model stands beneath it.
local fill, hover, pick = 0xFF2A4460, 0xFF3D6890, 0xFF5A7A3A
local races = { { "zubr_herd", "The Ford Herd" }, { "iron_march", "The Iron Column" } }
local elements = {
	{ name = "Root", kind = "panel", rect = { 0.0, 1.0, 0.0, 1.0 } },
	{ name = "Armies", kind = "panel", parent = "Root", rect = { 0.02, 0.30, 0.12, 0.50 }, fill = 0xC0141C24 },
	{ name = "txtTitle", kind = "text", parent = "Root", rect = { 0.02, 0.60, 0.02, 0.10 }, text = "Choose your army",
		font = "GillSans_16", colour = 0xFFFFD890, valign = "centre" },
	{ name = "txtSelected", kind = "text", parent = "Root", rect = { 0.40, 0.98, 0.80, 0.86 }, text = "",
		font = "GillSans_16", colour = 0xFFFFFFFF, align = "right", valign = "centre" },
}
local function unselectAll(actions)
	for i = 1, 2 do actions[#actions + 1] = { "unselect", races[i][1] } end
	return actions
end
for i = 1, 2 do
	local top = 0.14 + (i - 1) * 0.08
	local click = unselectAll({})
	click[#click + 1] = { "select", races[i][1] }
	click[#click + 1] = { "text", "txtSelected", races[i][2] }
	elements[#elements + 1] = { name = races[i][1], kind = "button", parent = "Armies",
		rect = { 0.04, 0.28, top, top + 0.06 }, text = races[i][2], font = "GillSans_16", fill = fill, hover = hover,
		select_fill = pick, on_click = click }
end
elements[#elements + 1] = { name = "Back", kind = "button", parent = "Root", rect = { 0.02, 0.18, 0.90, 0.96 },
	text = "Back", font = "GillSans_16", fill = fill, hover = hover, key = "escape" }
elements[#elements + 1] = { name = "Start", kind = "button", parent = "Root", rect = { 0.78, 0.98, 0.90, 0.96 },
	text = "Start", font = "GillSans_16", fill = 0xFF4A6A3A, hover = 0xFF6A9A50 }

local select = unselectAll({})
select[#select + 1] = { "select", "%1" }
for i = 1, 2 do
	select[#select + 1] = { "text", "txtSelected", races[i][2], when = { "%1", races[i][1] } }
end

movie = {
	elements = elements,
	functions = {
		OnScreenEnter = { { "show", "Root" } },
		OnScreenExit = { { "hide", "Root" }, { "event", "OnScreenExitEnd", delay = 0.3 } },
		SelectRace = select,
	},
}
