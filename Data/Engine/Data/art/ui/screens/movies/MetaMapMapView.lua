-- The campaign map's movie: the sidebar (requisition, the selected
-- territory's or army's statistics, the actions, the end of the turn, the
-- turn's messages) and a button over each territory, which lets the map's
-- own button show through and lights up under the pointer.
local panel, inner = 0xD0141C24, 0xC0202C38
local fill, hover, off, flash, pick = 0xFF2A4460, 0xFF3D6890, 0xFF2A2E33, 0xFF9A6A2A, 0xFF4A6A3A
local elements = {}
local function add(e) elements[#elements + 1] = e end
local function button(name, parent, rect, text, extra)
	local e = { name = name, kind = "button", parent = parent, rect = rect, text = text, font = "GillSans_16",
		fill = fill, hover = hover, disabled_fill = off, flash_fill = flash, select_fill = pick }
	if extra then e.visible = extra.visible; e.enabled = extra.enabled end
	add(e)
end
local function text(name, parent, rect, value, colour)
	add({ name = name, kind = "text", parent = parent, rect = rect, text = value, font = "GillSans_16",
		colour = colour or 0xFFE8E0D0, valign = "centre", wrap = true })
end

-- The territories, where the map draws them (their ids in the campaign's order).
local territories = {
	{ "ford", { 0.24, 0.36, 0.44, 0.49 } }, { "meadow", { 0.64, 0.76, 0.44, 0.49 } },
	{ "ridge", { 0.20, 0.32, 0.70, 0.75 } }, { "ashfall", { 0.68, 0.80, 0.70, 0.75 } },
}
for i = 1, 4 do
	add({ name = territories[i][1], kind = "button", rect = territories[i][2], hover = 0x50FFFFFF })
end

add({ name = "Sidebar", kind = "panel", rect = { 0.81, 1.0, 0.0, 1.0 }, fill = panel })
text("txtTitle", "Sidebar", { 0.82, 0.99, 0.01, 0.05 }, "Campaign of Conquest", 0xFFFFD890)
text("txtRequisition", "Sidebar", { 0.82, 0.99, 0.05, 0.09 }, "Requisition: 0")
text("txtRequisitionRate", "Sidebar", { 0.82, 0.99, 0.09, 0.12 }, "+0 a turn", 0xFFB0B8C0)
button("OverlayOff", "Sidebar", { 0.82, 0.872, 0.13, 0.17 }, "None")
button("OverlayPlayer", "Sidebar", { 0.878, 0.932, 0.13, 0.17 }, "Mine")
button("OverlayAll", "Sidebar", { 0.938, 0.99, 0.13, 0.17 }, "All")
button("ToggleTerritory", "Sidebar", { 0.82, 0.902, 0.19, 0.23 }, "Territory")
button("ToggleArmy", "Sidebar", { 0.908, 0.99, 0.19, 0.23 }, "Army")

add({ name = "TerritoryStats", kind = "panel", parent = "Sidebar", rect = { 0.815, 0.995, 0.24, 0.52 }, fill = inner })
add({ name = "imgTerritory", kind = "image", parent = "TerritoryStats", rect = { 0.82, 0.86, 0.25, 0.31 }, fill = 0xFF40505C })
text("txtTerritoryName", "TerritoryStats", { 0.865, 0.99, 0.25, 0.31 }, "No territory", 0xFFFFD890)
text("txtTerritoryOwner", "TerritoryStats", { 0.82, 0.99, 0.31, 0.35 }, "")
text("txtTerritoryStrength", "TerritoryStats", { 0.82, 0.99, 0.35, 0.39 }, "")
text("txtTerritoryRequisition", "TerritoryStats", { 0.82, 0.99, 0.39, 0.43 }, "")
for i = 0, 2 do
	text("Bonus" .. i, "TerritoryStats", { 0.82, 0.99, 0.43 + i * 0.03, 0.46 + i * 0.03 }, "", 0xFFA0D0A0)
end

add({ name = "ArmyStats", kind = "panel", parent = "Sidebar", rect = { 0.815, 0.995, 0.24, 0.52 }, fill = inner,
	visible = false })
text("txtArmyName", "ArmyStats", { 0.82, 0.99, 0.25, 0.29 }, "", 0xFFFFD890)
text("txtArmyCommander", "ArmyStats", { 0.82, 0.99, 0.29, 0.33 }, "")
for i = 0, 15 do
	local column = i % 2
	local row = (i - column) / 2
	local left = 0.82 + column * 0.086
	text("Squad" .. i, "ArmyStats", { left, left + 0.084, 0.34 + row * 0.022, 0.362 + row * 0.022 }, "", 0xFFC8C8C8)
end

button("Attack", "Sidebar", { 0.82, 0.902, 0.54, 0.59 }, "Attack", { visible = false })
button("Move", "Sidebar", { 0.82, 0.902, 0.54, 0.59 }, "Move", { visible = false })
button("Inspect", "Sidebar", { 0.82, 0.902, 0.54, 0.59 }, "Inspect", { visible = false })
button("Reinforce", "Sidebar", { 0.908, 0.99, 0.54, 0.59 }, "Reinforce", { enabled = false })
button("EndTurn", "Sidebar", { 0.82, 0.99, 0.60, 0.65 }, "End Turn")
button("Commander", "Sidebar", { 0.82, 0.902, 0.66, 0.71 }, "Commander")
button("History", "Sidebar", { 0.908, 0.99, 0.66, 0.71 }, "History")
button("Quit", "Sidebar", { 0.82, 0.99, 0.72, 0.77 }, "Campaign Menu")
text("txtAITurn", "Sidebar", { 0.82, 0.99, 0.79, 0.83 }, "Your turn", 0xFFFFD890)
add({ name = "lstMessages", kind = "list", parent = "Sidebar", rect = { 0.82, 0.99, 0.83, 0.99 }, rows = 5,
	font = "GillSans_16", colour = 0xFFC8C8C8 })
add({ name = "Blackout", kind = "panel", rect = { 0.0, 1.0, 0.0, 1.0 }, fill = 0xFF000000, visible = false })

-- A button shown in one of its states.
local function state(name, how)
	if how == "hidden" then return { { "hide", name } } end
	local actions = { { "show", name }, { how == "disabled" and "disable" or "enable", name } }
	actions[3] = { how == "flashing" and "flash" or "steady", name }
	return actions
end
local function overlay(on)
	return { { on == "OverlayOff" and "select" or "unselect", "OverlayOff" },
		{ on == "OverlayPlayer" and "select" or "unselect", "OverlayPlayer" },
		{ on == "OverlayAll" and "select" or "unselect", "OverlayAll" } }
end

movie = {
	elements = elements,
	variables = { tname0 = "The Ford", tname1 = "Long Meadow", tname2 = "Grey Ridge", tname3 = "Ashfall" },
	functions = {
		SidebarShow = { { "show", "Sidebar" }, { "event", "OnSidebarEnterEnd", delay = 0.3 } },
		SidebarHide = { { "hide", "Sidebar" }, { "event", "OnSidebarExitEnd", delay = 0.3 } },
		BlackOutScreen = { { "show", "Blackout" } },
		SetOverlayOff = overlay("OverlayOff"),
		SetOverlayPlayer = overlay("OverlayPlayer"),
		SetOverlayAll = overlay("OverlayAll"),
		SetOverlayEnabled = { { "enabled", "OverlayPlayer", "%1" }, { "enabled", "OverlayAll", "%2" } },
		SetPlanetaryRequisition = { { "text", "txtRequisition", "Requisition: %1" } },
		SetPlanetaryRequisitionRate = { { "text", "txtRequisitionRate", "+%1 a turn" } },
		SetButtonAttackFlashing = state("Attack", "flashing"),
		SetButtonAttackHidden = state("Attack", "hidden"),
		SetButtonInspectFlashing = state("Inspect", "flashing"),
		SetButtonInspectHidden = state("Inspect", "hidden"),
		SetButtonMoveFlashing = state("Move", "flashing"),
		SetButtonMoveDisabled = state("Move", "disabled"),
		SetButtonMoveHidden = state("Move", "hidden"),
		SetButtonReinforceEnabled = state("Reinforce", "enabled"),
		SetButtonReinforceDisabled = state("Reinforce", "disabled"),
		SetButtonEndTurnEnabled = state("EndTurn", "enabled"),
		SetButtonEndTurnFlashing = state("EndTurn", "flashing"),
		ShowStatsTerritory = { { "show", "TerritoryStats" }, { "hide", "ArmyStats" }, { "select", "ToggleTerritory" },
			{ "unselect", "ToggleArmy" } },
		ShowStatsArmy = { { "show", "ArmyStats" }, { "hide", "TerritoryStats" }, { "select", "ToggleArmy" },
			{ "unselect", "ToggleTerritory" } },
		EnableStatsTransitions = { { "enable", "ToggleArmy" } },
		DisableStatsTransitions = { { "disable", "ToggleArmy" } },
		SetTerritoryStatsIcon = { { "image", "imgTerritory", "territory_icon_%1" } },
		SetTerritoryStatsName = { { "text", "txtTerritoryName", "%1" } },
		SetTerritoryStatsOwner = { { "text", "txtTerritoryOwner", "Held by %2" } },
		SetTerritoryStatsMilitaryStrength = { { "text", "txtTerritoryStrength", "Strength: %1" } },
		SetTerritoryStatsPlanetaryRequisition = { { "text", "txtTerritoryRequisition", "Requisition: %1" } },
		SetTerritoryStatsBonusIcon = { { "show", "Bonus%1" }, { "text", "Bonus%1", "%4" } },
		ClearTerritoryStatsBonusIcon = { { "hide", "Bonus%1" } },
		SetArmyStatsArmyName = { { "text", "txtArmyName", "%1" } },
		SetArmyStatsCommanderIcon = { { "text", "txtArmyCommander", "Led by %3" } },
		SetArmyStatsSquadIcon = { { "show", "Squad%1" }, { "text", "Squad%1", "%4" } },
		HideArmyStatsSquadIcon = { { "hide", "Squad%1" } },
		DeactivateTextToolTip = {},
		SetAIRace = {
			{ "text", "txtAITurn", "Your turn", when = { "%1", "none" } },
			{ "text", "txtAITurn", "The rival moves", unless = { "%1", "none" } },
			{ "add", "lstMessages", "%1: %2 %3", unless = { "%1", "none" } },
		},
		ShowWinArrow = { { "add", "lstMessages", "$(tname%1): the attacker won" } },
		ShowLoseArrow = { { "add", "lstMessages", "$(tname%1): the attack was beaten off" } },
	},
}
