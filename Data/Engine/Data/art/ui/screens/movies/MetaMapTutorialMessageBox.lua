-- One campaign tutorial: the army's word on it, its text, and the answer.
local fill, hover = 0xFF2A4460, 0xFF3D6890
movie = {
	elements = {
		{ name = "Box", kind = "panel", rect = { 0.22, 0.78, 0.28, 0.72 }, fill = 0xE0141C24 },
		{ name = "txtTitle", kind = "text", parent = "Box", rect = { 0.24, 0.76, 0.30, 0.38 }, text = "",
			font = "GillSans_16", colour = 0xFFFFD890, valign = "centre", wrap = true },
		{ name = "txtText", kind = "text", parent = "Box", rect = { 0.24, 0.76, 0.39, 0.62 }, text = "",
			font = "GillSans_16", wrap = true },
		{ name = "Yes", kind = "button", parent = "Box", rect = { 0.26, 0.46, 0.64, 0.70 }, text = "Understood",
			font = "GillSans_16", fill = fill, hover = hover },
		{ name = "No", kind = "button", parent = "Box", rect = { 0.54, 0.74, 0.64, 0.70 }, text = "No more hints",
			font = "GillSans_16", fill = fill, hover = hover },
	},
	functions = {
		Initialize = { { "text", "txtTitle", "%2" }, { "text", "txtText", "%3" } },
	},
}
