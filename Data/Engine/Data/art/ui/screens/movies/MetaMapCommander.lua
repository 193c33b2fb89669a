-- The commander's screen beside the commander's model: requisition and
-- statistics, the starting squads (owned, or for sale: a click buys), the
-- abilities and the strongholds' race powers (a click tells the
-- stronghold's story), War Gear and Back.
local fill, hover, off, pick = 0xFF2A4460, 0xFF3D6890, 0xFF2A2E33, 0xFF4A6A3A
local elements = {}
local function add(e) elements[#elements + 1] = e end
local function text(name, parent, rect, value, colour)
	add({ name = name, kind = "text", parent = parent, rect = rect, text = value, font = "GillSans_16",
		colour = colour or 0xFFE8E0D0, valign = "centre", wrap = true })
end
add({ name = "Root", kind = "panel", rect = { 0.48, 0.99, 0.02, 0.98 }, fill = 0xD0141C24 })
text("txtTitle", "Root", { 0.50, 0.80, 0.03, 0.07 }, "Commander", 0xFFFFD890)
add({ name = "imgRace", kind = "image", parent = "Root", rect = { 0.90, 0.97, 0.03, 0.09 }, fill = 0xFF40505C })
text("txtRequisition", "Root", { 0.50, 0.74, 0.08, 0.12 }, "Requisition: 0")
text("txtRequisitionRate", "Root", { 0.74, 0.97, 0.08, 0.12 }, "+0 a turn", 0xFFB0B8C0)
text("txtStats", "Root", { 0.50, 0.97, 0.12, 0.19 }, "", 0xFFC8C8C8)
text("txtSquads", "Root", { 0.50, 0.97, 0.19, 0.22 }, "Starting squads", 0xFFFFD890)
for i = 0, 15 do
	local column = i % 2
	local row = (i - column) / 2
	local left = 0.50 + column * 0.24
	local top = 0.22 + row * 0.045
	local two = i < 10 and ("0" .. i) or ("" .. i)
	add({ name = "BonusUnit" .. i, kind = "button", parent = "Root", rect = { left, left + 0.23, top, top + 0.04 },
		text = "", font = "GillSans_16", fill = fill, hover = hover, disabled_fill = off, select_fill = pick,
		send = "BonusUnit" .. two, visible = false })
end
text("txtAbilities", "Root", { 0.50, 0.97, 0.59, 0.62 }, "Abilities", 0xFFFFD890)
for i = 0, 1 do
	text("Ability" .. i, "Root", { 0.50, 0.97, 0.62 + i * 0.035, 0.655 + i * 0.035 }, "", 0xFFA0D0A0)
end
text("txtPowers", "Root", { 0.50, 0.97, 0.70, 0.73 }, "Strongholds", 0xFFFFD890)
for i = 0, 7 do
	local column = i % 2
	local row = (i - column) / 2
	local left = 0.50 + column * 0.24
	local top = 0.73 + row * 0.04
	add({ name = "RacePower" .. i, kind = "button", parent = "Root", rect = { left, left + 0.23, top, top + 0.036 },
		text = "", font = "GillSans_16", fill = fill, hover = hover, disabled_fill = off, send = "" .. i,
		visible = false })
end
add({ name = "Wargear", kind = "button", parent = "Root", rect = { 0.50, 0.73, 0.90, 0.96 }, text = "War Gear",
	font = "GillSans_16", fill = fill, hover = hover })
add({ name = "Back", kind = "button", parent = "Root", rect = { 0.74, 0.97, 0.90, 0.96 }, text = "Back",
	font = "GillSans_16", fill = fill, hover = hover, key = "escape" })

movie = {
	elements = elements,
	functions = {
		OnScreenEnter = { { "show", "Root" } },
		OnScreenExit = { { "hide", "Root" }, { "event", "OnScreenExitEnd", delay = 0.3 } },
		SetRequisition = { { "text", "txtRequisition", "Requisition: %1" } },
		SetRequisitionRate = { { "text", "txtRequisitionRate", "+%1 a turn" } },
		SetStats = { { "text", "txtStats", "Battles %1, won %2, territories %3\nHealth %4  Damage %5  Morale %6" } },
		SetRaceIcon = { { "image", "imgRace", "race_icon_%1" } },
		ShowStartingSquad = { { "show", "BonusUnit%1" }, { "select", "BonusUnit%1" }, { "text", "BonusUnit%1", "%4" } },
		DisableStartingSquad = { { "show", "BonusUnit%1" }, { "unselect", "BonusUnit%1" },
			{ "text", "BonusUnit%1", "%4: buy for %5" } },
		HideStartingSquad = { { "hide", "BonusUnit%1" } },
		ShowAbility = { { "show", "Ability%1" }, { "text", "Ability%1", "%4: %3" } },
		HideAbility = { { "hide", "Ability%1" } },
		ShowRacePower = { { "show", "RacePower%1" }, { "enable", "RacePower%1" }, { "text", "RacePower%1", "%4" } },
		ShowRacePowerDisabled = { { "show", "RacePower%1" }, { "enable", "RacePower%1" },
			{ "text", "RacePower%1", "%4 (locked)" } },
		HideRacePower = { { "hide", "RacePower%1" } },
	},
}
