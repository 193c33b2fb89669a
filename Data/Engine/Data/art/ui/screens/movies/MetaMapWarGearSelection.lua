-- The war gear beside the commander's model: up to ten items (a click
-- picks one and shows what it is), each with its state, the button that
-- adds or removes the picked one, the commander's statistics, Continue.
local fill, hover, off, pick = 0xFF2A4460, 0xFF3D6890, 0xFF2A2E33, 0xFF4A6A3A
local elements = {}
local function add(e) elements[#elements + 1] = e end
local function text(name, parent, rect, value, colour)
	add({ name = name, kind = "text", parent = parent, rect = rect, text = value, font = "GillSans_16",
		colour = colour or 0xFFE8E0D0, valign = "centre", wrap = true })
end
add({ name = "Root", kind = "panel", rect = { 0.48, 0.99, 0.02, 0.98 }, fill = 0xD0141C24 })
text("txtTitle", "Root", { 0.50, 0.85, 0.03, 0.08 }, "War Gear", 0xFFFFD890)
add({ name = "imgRace", kind = "image", parent = "Root", rect = { 0.90, 0.97, 0.03, 0.09 }, fill = 0xFF40505C })
local unpickAll = {}
for i = 0, 9 do unpickAll[#unpickAll + 1] = { "unselect", "Item" .. i } end
for i = 0, 9 do
	local top = 0.10 + i * 0.05
	local click = {}
	for k = 1, 10 do click[k] = unpickAll[k] end
	click[11] = { "select", "Item" .. i }
	click[12] = { "set", "selected", "$(id" .. i .. ")" }
	add({ name = "Item" .. i, kind = "button", parent = "Root", rect = { 0.50, 0.80, top, top + 0.044 }, text = "",
		font = "GillSans_16", fill = fill, hover = hover, select_fill = pick, send = "HighlightedItem",
		on_click = click })
	text("txtStatus" .. i, "Root", { 0.81, 0.97, top, top + 0.044 }, "", 0xFFB0B8C0)
end
add({ name = "AddRemoveItem", kind = "button", parent = "Root", rect = { 0.50, 0.70, 0.61, 0.66 }, text = "Add",
	font = "GillSans_16", fill = fill, hover = hover, disabled_fill = off, enabled = false })
text("txtInfoTitle", "Root", { 0.50, 0.97, 0.67, 0.71 }, "", 0xFFFFD890)
text("txtInfo", "Root", { 0.50, 0.97, 0.71, 0.81 }, "")
text("txtCommander", "Root", { 0.50, 0.97, 0.82, 0.88 }, "", 0xFFC8C8C8)
add({ name = "Continue", kind = "button", parent = "Root", rect = { 0.74, 0.97, 0.90, 0.96 }, text = "Continue",
	font = "GillSans_16", fill = 0xFF4A6A3A, hover = 0xFF6A9A50 })

local enter = { { "show", "Root" }, { "set", "selected", "-1" } }
for i = 1, 10 do enter[#enter + 1] = unpickAll[i] end
local function status(word)
	return { { "text", "txtStatus%1", word } }
end
local function addRemove(label, enabled)
	return { { "text", "AddRemoveItem", label }, { enabled and "enable" or "disable", "AddRemoveItem" } }
end

movie = {
	elements = elements,
	variables = { selected = "-1" },
	functions = {
		OnScreenEnter = enter,
		OnScreenExit = { { "hide", "Root" }, { "event", "OnScreenExitEnd", delay = 0.3 } },
		SetCommanderRaceIcon = { { "image", "imgRace", "race_icon_%1" } },
		SetItemEntryWidgetData = { { "set", "id%1", "%4" }, { "text", "Item%1", "%2" }, { "show", "Item%1" },
			{ "show", "txtStatus%1" } },
		SetItemEntryWidgetHighlightState = { { "selected", "Item%1", "%2" } },
		SetItemEntryWidgetVisibleState = { { "visible", "Item%1", "%2" }, { "visible", "txtStatus%1", "%2" } },
		SetItemEntryWidgetStatusExisting = status("owned"),
		SetItemEntryWidgetStatusPurchase = status("to buy"),
		SetItemEntryWidgetStatusAvailable = status("available"),
		SetItemEntryWidgetStatusUnavailable = status("unavailable"),
		SetAddRemoveButtonEnabledAdd = addRemove("Add", true),
		SetAddRemoveButtonDisabledAdd = addRemove("Add", false),
		SetAddRemoveButtonEnabledRemove = addRemove("Remove", true),
		SetAddRemoveButtonDisabledRemove = addRemove("Remove", false),
		SetWargearInformation = { { "text", "txtInfoTitle", "%1" }, { "text", "txtInfo", "%2" } },
		SetCommanderStatusInformation = { { "text", "txtCommander", "Health %1  Damage %2  Morale %3\n%4 places left" } },
		GetSelectedWargearID = { { "return", "$(selected)" } },
	},
}
