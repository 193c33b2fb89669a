-- The campaign's yes/no question.
local fill, hover = 0xFF2A4460, 0xFF3D6890
movie = {
	elements = {
		{ name = "Shade", kind = "panel", rect = { 0.0, 1.0, 0.0, 1.0 }, fill = 0x80000000 },
		{ name = "Box", kind = "panel", rect = { 0.28, 0.72, 0.34, 0.66 }, fill = 0xE0141C24 },
		{ name = "txtMessage", kind = "text", parent = "Box", rect = { 0.30, 0.70, 0.36, 0.55 }, text = "",
			font = "GillSans_16", align = "centre", valign = "centre", wrap = true },
		{ name = "Yes", kind = "button", parent = "Box", rect = { 0.32, 0.48, 0.57, 0.63 }, text = "Yes",
			font = "GillSans_16", fill = fill, hover = hover, key = "enter" },
		{ name = "No", kind = "button", parent = "Box", rect = { 0.52, 0.68, 0.57, 0.63 }, text = "No",
			font = "GillSans_16", fill = fill, hover = hover, key = "escape" },
	},
	functions = {
		SetMessage = { { "text", "txtMessage", "%1" } },
	},
}
