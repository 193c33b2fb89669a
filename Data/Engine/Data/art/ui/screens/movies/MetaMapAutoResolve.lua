-- A rival's attack on a territory of the player: the sidebar with the
-- attacker and the defender, the territory's bonus, Resolve and Play; over
-- the map, each army's banner on its territory and the arrows of the
-- player's reach.
local fill, hover, off = 0xFF2A4460, 0xFF3D6890, 0xFF2A2E33
local elements = {}
local function add(e) elements[#elements + 1] = e end
local function text(name, rect, value, colour)
	add({ name = name, kind = "text", parent = "Sidebar", rect = rect, text = value, font = "GillSans_16",
		colour = colour or 0xFFE8E0D0, valign = "centre", wrap = true })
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
	add({ name = "Stronghold" .. i, kind = "text", rect = { 0.02, 0.30, 0.02 + i * 0.04, 0.06 + i * 0.04 },
		text = "Army " .. (i + 1) .. " holds its stronghold", font = "GillSans_16", colour = 0xFFC8C8C8 })
end
add({ name = "Sidebar", kind = "panel", rect = { 0.81, 1.0, 0.0, 1.0 }, fill = 0xD0141C24, visible = false })
text("txtTitle", { 0.82, 0.99, 0.01, 0.05 }, "Under attack!", 0xFFFF9060)
text("txtPlanet", { 0.82, 0.99, 0.05, 0.08 }, "", 0xFFB0B8C0)
add({ name = "imgTerritory", kind = "image", parent = "Sidebar", rect = { 0.82, 0.87, 0.09, 0.15 }, fill = 0xFF40505C })
text("txtTerritory", { 0.875, 0.99, 0.09, 0.15 }, "")
text("txtAttackerHead", { 0.82, 0.99, 0.17, 0.21 }, "Attacker", 0xFFFFD890)
add({ name = "imgAttackerCommander", kind = "image", parent = "Sidebar", rect = { 0.82, 0.86, 0.21, 0.27 },
	fill = 0xFF6A3030 })
text("txtAttackerRace", { 0.865, 0.99, 0.21, 0.24 }, "")
text("txtAttackerProvince", { 0.865, 0.99, 0.24, 0.27 }, "")
text("txtAttackerStrength", { 0.82, 0.99, 0.27, 0.31 }, "")
text("txtDefenderHead", { 0.82, 0.99, 0.33, 0.37 }, "Defender", 0xFFFFD890)
add({ name = "imgDefenderCommander", kind = "image", parent = "Sidebar", rect = { 0.82, 0.86, 0.37, 0.43 },
	fill = 0xFF30406A })
text("txtDefenderProvince", { 0.865, 0.99, 0.37, 0.43 }, "")
text("txtDefenderStrength", { 0.82, 0.99, 0.43, 0.47 }, "")
text("txtDefenderRequisition", { 0.82, 0.99, 0.47, 0.51 }, "")
text("txtBonus", { 0.82, 0.99, 0.52, 0.64 }, "", 0xFFA0D0A0)
add({ name = "Resolve", kind = "button", parent = "Sidebar", rect = { 0.82, 0.99, 0.70, 0.76 }, text = "Resolve",
	font = "GillSans_16", fill = fill, hover = hover, disabled_fill = off })
add({ name = "Play", kind = "button", parent = "Sidebar", rect = { 0.82, 0.99, 0.78, 0.84 }, text = "Fight the battle",
	font = "GillSans_16", fill = 0xFF4A6A3A, hover = 0xFF6A9A50 })

local clearCommanders, clearArrows = {}, {}
for i = 0, 3 do
	clearCommanders[#clearCommanders + 1] = { "hide", "Cmd" .. i }
	clearArrows[#clearArrows + 1] = { "hide", "Arrow" .. i }
end

movie = {
	elements = elements,
	functions = {
		SidebarShow = { { "show", "Sidebar" }, { "event", "OnSidebarEnterEnd", delay = 0.3 } },
		SidebarHide = { { "hide", "Sidebar" }, { "event", "OnSidebarExitEnd", delay = 0.3 } },
		SetTerritoryIcon = { { "image", "imgTerritory", "territory_icon_%1" } },
		SetAttackerCommanderIcon = { { "image", "imgAttackerCommander", "%1" } },
		SetAttackerRace = { { "text", "txtAttackerRace", "%1" } },
		SetAttackerProvinceName = { { "text", "txtAttackerProvince", "%1" } },
		SetAttackerMilitaryStrength = { { "text", "txtAttackerStrength", "Strength: %1" } },
		SetDefenderCommanderIcon = { { "image", "imgDefenderCommander", "%1" } },
		SetDefenderProvinceName = { { "text", "txtDefenderProvince", "%1" }, { "text", "txtTerritory", "%1" } },
		SetDefenderMilitaryStrength = { { "text", "txtDefenderStrength", "Strength: %1" } },
		SetDefenderPlanetaryRequisition = { { "text", "txtDefenderRequisition", "Requisition: %1" } },
		SetBonusIconSquad = { { "show", "txtBonus" }, { "text", "txtBonus", "Bonus: %2 - %3" } },
		SetBonusIconAbility = { { "show", "txtBonus" }, { "text", "txtBonus", "Bonus: %2 - %3" } },
		HideBonusIcon = { { "hide", "txtBonus" } },
		ButtonResolveEnable = { { "enable", "Resolve" } },
		ButtonResolveDisable = { { "disable", "Resolve" } },
		SetPlanet = { { "text", "txtPlanet", "%1" } },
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
