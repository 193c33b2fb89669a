-- A territory's history over the campaign map.
movie = {
	elements = {
		{ name = "Box", kind = "panel", rect = { 0.20, 0.80, 0.14, 0.86 }, fill = 0xE0141C24, visible = false },
		{ name = "txtTerritory", kind = "text", parent = "Box", rect = { 0.22, 0.78, 0.16, 0.23 }, text = "",
			font = "GillSans_16", colour = 0xFFFFD890, valign = "centre" },
		{ name = "txtText", kind = "text", parent = "Box", rect = { 0.22, 0.78, 0.24, 0.76 }, text = "",
			font = "GillSans_16", wrap = true },
		{ name = "Back", kind = "button", parent = "Box", rect = { 0.42, 0.58, 0.78, 0.84 }, text = "Back",
			font = "GillSans_16", fill = 0xFF2A4460, hover = 0xFF3D6890, key = "escape" },
	},
	functions = {
		SetTerritory = { { "text", "txtTerritory", "%2" } },
		SetText = { { "text", "txtText", "%1\n%2" } },
		OnDisplay = { { "show", "Box" } },
	},
}
