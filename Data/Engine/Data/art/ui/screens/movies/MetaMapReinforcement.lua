-- The attack, reinforcement and inspection screen over the zoomed map:
-- on the left the inventory (a tab of squads or buildings, each row with
-- its count, cost and add, remove and recall buttons), on the right the
-- territory's statistics, the requisition left and the buttons that
-- commit or leave; over the map, the armies' banners and the arrows.
local fill, hover, off, flash = 0xFF2A4460, 0xFF3D6890, 0xFF2A2E33, 0xFF9A6A2A
local elements = {}
local function add(e) elements[#elements + 1] = e end
local function text(name, parent, rect, value, colour, align)
	add({ name = name, kind = "text", parent = parent, rect = rect, text = value, font = "GillSans_16",
		colour = colour or 0xFFE8E0D0, valign = "centre", align = align, wrap = true })
end
local function button(name, parent, rect, value, extra)
	local e = { name = name, kind = "button", parent = parent, rect = rect, text = value, font = "GillSans_16",
		fill = fill, hover = hover, disabled_fill = off, flash_fill = flash }
	if extra then e.visible = extra.visible; e.enabled = extra.enabled; e.key = extra.key end
	add(e)
end

local places = { { 0.24, 0.36, 0.44, 0.49 }, { 0.64, 0.76, 0.44, 0.49 }, { 0.20, 0.32, 0.70, 0.75 },
	{ 0.68, 0.80, 0.70, 0.75 } }
for i = 0, 3 do
	local p = places[i + 1]
	add({ name = "Cmd" .. i, kind = "text", rect = { p[1], p[2], p[3] - 0.045, p[3] - 0.005 }, text = "",
		font = "GillSans_16", colour = 0xFFFFD890, align = "centre", valign = "centre", visible = false })
	add({ name = "Arrow" .. i, kind = "text", rect = { p[1], p[2], p[4] + 0.005, p[4] + 0.04 }, text = "",
		font = "GillSans_16", colour = 0xFFFF9060, align = "centre", valign = "centre", visible = false })
end
for i = 0, 1 do
	add({ name = "Stronghold" .. i, kind = "text", rect = { 0.40, 0.78, 0.02 + i * 0.04, 0.06 + i * 0.04 },
		text = "Army " .. (i + 1) .. " holds its stronghold", font = "GillSans_16", colour = 0xFFC8C8C8 })
end

-- The inventory.
add({ name = "Inventory", kind = "panel", rect = { 0.0, 0.38, 0.0, 1.0 }, fill = 0xD0141C24 })
button("TabPrev", "Inventory", { 0.01, 0.06, 0.02, 0.07 }, "<")
text("txtTabTitle", "Inventory", { 0.07, 0.31, 0.02, 0.07 }, "", 0xFFFFD890, "centre")
button("TabNext", "Inventory", { 0.32, 0.37, 0.02, 0.07 }, ">")
text("txtColumns", "Inventory", { 0.01, 0.37, 0.08, 0.11 }, "Unit              count   cost", 0xFFB0B8C0)
for i = 0, 11 do
	local top = 0.12 + i * 0.062
	local row = "Row" .. i
	add({ name = row, kind = "panel", parent = "Inventory", rect = { 0.005, 0.375, top, top + 0.056 }, fill = 0xC0202C38,
		visible = false })
	button("Icon.Units" .. i, row, { 0.01, 0.15, top + 0.004, top + 0.052 }, "", nil)
	text("txtCount" .. i, row, { 0.155, 0.205, top, top + 0.056 }, "", nil, "centre")
	text("txtCost" .. i, row, { 0.21, 0.25, top, top + 0.056 }, "", nil, "centre")
	button("Add.Units" .. i, row, { 0.255, 0.293, top + 0.006, top + 0.05 }, "+")
	button("Remove.Units" .. i, row, { 0.297, 0.335, top + 0.006, top + 0.05 }, "-")
	button("Recall.Units" .. i, row, { 0.339, 0.372, top + 0.006, top + 0.05 }, "R")
end

-- The territory and the buttons.
add({ name = "Sidebar", kind = "panel", rect = { 0.81, 1.0, 0.0, 1.0 }, fill = 0xD0141C24 })
text("txtMode", "Sidebar", { 0.82, 0.99, 0.01, 0.05 }, "", 0xFFFFD890)
text("txtPlanet", "Sidebar", { 0.82, 0.99, 0.05, 0.08 }, "", 0xFFB0B8C0)
text("txtRequisition", "Sidebar", { 0.82, 0.99, 0.08, 0.12 }, "Requisition: 0")
button("CommanderIcon", "Sidebar", { 0.82, 0.90, 0.13, 0.19 }, "Commander")
add({ name = "imgRace", kind = "image", parent = "Sidebar", rect = { 0.91, 0.99, 0.13, 0.19 }, fill = 0xFF40505C })
add({ name = "imgTerritory", kind = "image", parent = "Sidebar", rect = { 0.82, 0.86, 0.21, 0.27 }, fill = 0xFF40505C })
text("txtTerritoryName", "Sidebar", { 0.865, 0.99, 0.21, 0.27 }, "", 0xFFFFD890)
text("txtTerritoryOwner", "Sidebar", { 0.82, 0.99, 0.27, 0.31 }, "")
text("txtTerritoryCommander", "Sidebar", { 0.82, 0.99, 0.31, 0.35 }, "")
text("txtDefenderStrength", "Sidebar", { 0.82, 0.99, 0.35, 0.39 }, "")
text("txtTerritoryStrength", "Sidebar", { 0.82, 0.99, 0.39, 0.43 }, "")
text("txtTerritoryRequisition", "Sidebar", { 0.82, 0.99, 0.43, 0.47 }, "")
for i = 0, 2 do
	text("Bonus" .. i, "Sidebar", { 0.82, 0.99, 0.47 + i * 0.03, 0.50 + i * 0.03 }, "", 0xFFA0D0A0)
end
button("Attack", "Sidebar", { 0.82, 0.99, 0.60, 0.66 }, "Attack", { visible = false })
button("Reinforce", "Sidebar", { 0.82, 0.99, 0.60, 0.66 }, "Reinforce", { visible = false })
button("Back", "Sidebar", { 0.82, 0.99, 0.67, 0.73 }, "Back", { visible = false })
button("History", "Sidebar", { 0.82, 0.99, 0.74, 0.80 }, "History")
button("Quit", "Sidebar", { 0.82, 0.99, 0.81, 0.87 }, "Cancel", { key = "escape" })
add({ name = "ToolTip", kind = "panel", rect = { 0.40, 0.78, 0.84, 0.98 }, fill = 0xE0202830, visible = false })
text("txtToolTip", "ToolTip", { 0.41, 0.77, 0.85, 0.97 }, "")

local clearCommanders, clearArrows = {}, {}
for i = 0, 3 do
	clearCommanders[#clearCommanders + 1] = { "hide", "Cmd" .. i }
	clearArrows[#clearArrows + 1] = { "hide", "Arrow" .. i }
end
local function state(name, how)
	if how == "hidden" then return { { "hide", name } } end
	return { { "show", name }, { "enable", name }, { how == "flashing" and "flash" or "steady", name } }
end
local attackFlashing = state("Attack", "flashing")
attackFlashing[#attackFlashing + 1] = { "show", "Inventory" }
attackFlashing[#attackFlashing + 1] = { "set", "inventory", "1" }
local status = {}
local kinds = { { "AddButton", "Add.Units" }, { "RemoveButton", "Remove.Units" }, { "RecallButton", "Recall.Units" } }
for i = 1, 3 do
	status[i] = { "disabled", kinds[i][2] .. "%1", "%2", when = { "%3", kinds[i][1] } }
end

movie = {
	elements = elements,
	variables = { inventory = "1" },
	functions = {
		OnScreenEnter = { { "show", "Sidebar" }, { "visible", "Inventory", "$(inventory)" } },
		OnScreenExit = { { "hide", "Sidebar" }, { "hide", "Inventory" }, { "event", "OnSidebarExitEnd", delay = 0.3 } },
		SetScreenMode = {
			{ "text", "txtMode", "Attack", when = { "%1", "attack" } },
			{ "text", "txtMode", "Reinforce", when = { "%1", "reinforce" } },
			{ "show", "Sidebar" },
			{ "show", "Reinforce", when = { "%1", "reinforce" } },
			{ "hide", "Attack", when = { "%1", "reinforce" } },
			{ "hide", "Back", when = { "%1", "reinforce" } },
			{ "show", "Inventory", when = { "%1", "reinforce" } },
			{ "set", "inventory", "1", when = { "%1", "reinforce" } },
			{ "show", "Quit", when = { "%1", "reinforce" } },
			{ "hide", "Reinforce", when = { "%1", "attack" } },
		},
		SetLeftSidebarEnabled = { { "visible", "Inventory", "%1" }, { "set", "inventory", "%1" },
			{ "text", "txtMode", "Inspect" } },
		SetButtonAttackFlashing = attackFlashing,
		SetButtonAttackHidden = state("Attack", "hidden"),
		SetButtonBackFlashing = state("Back", "flashing"),
		SetButtonBackHidden = state("Back", "hidden"),
		SetButtonCancelEnabled = state("Quit", "enabled"),
		SetButtonCancelHidden = state("Quit", "hidden"),
		SetCommanderIcon = { { "text", "CommanderIcon", "%1" } },
		SetRaceIcon = { { "image", "imgRace", "race_icon_%1" } },
		SetPlanet = { { "text", "txtPlanet", "%1" } },
		SetRequisition = { { "text", "txtRequisition", "Requisition: %1" } },
		SetReinforceTabTitle = { { "text", "txtTabTitle", "%1" } },
		SetReinforceTabsStatus = { { "disabled", "TabPrev", "%1" }, { "disabled", "TabNext", "%1" } },
		SetInventoryWidgetStatus = { { "show", "Row%1", when = { "%2", "0" } }, { "hide", "Row%1", unless = { "%2", "0" } } },
		SetInventoryButtonDataCost = { { "text", "txtCost%1", "%2" } },
		SetInventoryButtonDataCounts = { { "text", "txtCount%1", "%2/%3" } },
		SetInventoryButtonStatus = status,
		SetInventoryButtonIcon = { { "text", "Icon.Units%1", "%2" } },
		SetToolTip = { { "show", "ToolTip" }, { "text", "txtToolTip", "%1 (%2): %3" } },
		HideToolTip = { { "hide", "ToolTip" } },
		DeactivateToolTip = { { "hide", "ToolTip" } },
		SetTerritoryStatsIcon = { { "image", "imgTerritory", "territory_icon_%1" } },
		SetTerritoryStatsOwnerIcon = { { "text", "txtTerritoryOwner", "Held by %1" } },
		SetTerritoryStatsCommanderIcon = { { "text", "txtTerritoryCommander", "Defended by %1" } },
		SetTerritoryStatsCommanderOwnerIcon = { { "text", "txtTerritoryCommander", "Garrison of %1" } },
		SetTerritoryStatsDefenderStrengthText = { { "text", "txtDefenderStrength", "%1" } },
		SetTerritoryStatsName = { { "text", "txtTerritoryName", "%1" } },
		SetTerritoryStatsMilitaryStrength = { { "text", "txtTerritoryStrength", "Strength: %1" } },
		SetTerritoryStatsPlanetaryRequisition = { { "text", "txtTerritoryRequisition", "Requisition: %1" } },
		SetTerritoryStatsBonusIcon = { { "show", "Bonus%1" }, { "text", "Bonus%1", "%4" } },
		ClearTerritoryStatsBonusIcon = { { "hide", "Bonus%1" } },
		ClearCommanderIcons = clearCommanders,
		SetTerritoryCommanderIcon = {
			{ "show", "Cmd%1" },
			{ "text", "Cmd%1", "%2", unless = { "%3", "1" } },
			{ "text", "Cmd%1", "%2 (you)", when = { "%3", "1" } },
		},
		SetArmyStrongholdState = { { "visible", "Stronghold%1", "%2" } },
		ClearArrows = clearArrows,
		ShowAttackArrow = { { "show", "Arrow%1" }, { "text", "Arrow%1", "attack" } },
		ShowMoveArrow = { { "show", "Arrow%1" }, { "text", "Arrow%1", "move" } },
	},
}
