-- The campaign's load and save dialog: its panel under the list of saves
-- and the name box (the screen's own widgets), and its buttons, each
-- telling the program when it has come in.
local fill, hover, off = 0xFF2A4460, 0xFF3D6890, 0xFF2A2E33
local function button(name, left, text)
	return { name = name, kind = "button", parent = "Box", rect = { left, left + 0.09, 0.78, 0.84 }, text = text,
		font = "GillSans_16", fill = fill, hover = hover, disabled_fill = off, enabled = false }
end
movie = {
	elements = {
		{ name = "Box", kind = "panel", rect = { 0.26, 0.74, 0.14, 0.88 }, fill = 0xE0141C24 },
		{ name = "txtTitle", kind = "text", parent = "Box", rect = { 0.30, 0.70, 0.17, 0.25 }, text = "",
			font = "GillSans_16", colour = 0xFFFFD890, align = "centre", valign = "centre" },
		button("Save", 0.30, "Save"),
		button("Load", 0.40, "Load"),
		button("Delete", 0.50, "Delete"),
		{ name = "Cancel", kind = "button", parent = "Box", rect = { 0.61, 0.70, 0.78, 0.84 }, text = "Cancel",
			font = "GillSans_16", fill = fill, hover = hover, key = "escape" },
	},
	functions = {
		SetSave = { { "text", "txtTitle", "Save the campaign" } },
		SetLoad = { { "text", "txtTitle", "Load a campaign" } },
		OnScreenEnter = {
			{ "show", "Box" },
			{ "event", "OnTextPanelEnterEnd", delay = 0.2 },
			{ "event", "OnButtonSaveEnterEnd", delay = 0.3 },
			{ "event", "OnButtonLoadEnterEnd", delay = 0.3 },
			{ "event", "OnButtonDeleteEnterEnd", delay = 0.3 },
		},
		OnScreenExit = { { "hide", "Box" }, { "event", "OnScreenExitEnd", delay = 0.3 } },
		SetButtonSaveEnabled = { { "show", "Save" }, { "enable", "Save" } },
		SetButtonSaveDisabled = { { "show", "Save" }, { "disable", "Save" } },
		SetButtonSaveHidden = { { "hide", "Save" } },
		SetButtonLoadEnabled = { { "show", "Load" }, { "enable", "Load" } },
		SetButtonLoadDisabled = { { "show", "Load" }, { "disable", "Load" } },
		SetButtonLoadHidden = { { "hide", "Load" } },
		SetButtonDeleteEnabled = { { "enable", "Delete" } },
		SetButtonDeleteDisabled = { { "disable", "Delete" } },
	},
}
