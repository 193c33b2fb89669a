-- A piece of the campaign's story over its looping movie: the story's
-- text, the beaten army's picture, and Continue or Back.
local fill, hover = 0xFF2A4460, 0xFF3D6890
movie = {
	elements = {
		{ name = "Root", kind = "panel", rect = { 0.08, 0.92, 0.10, 0.90 }, fill = 0xC0141C24 },
		{ name = "txtTitle", kind = "text", parent = "Root", rect = { 0.10, 0.70, 0.12, 0.19 }, text = "The tale so far",
			font = "GillSans_16", colour = 0xFFFFD890, valign = "centre" },
		{ name = "imgDefeat", kind = "image", parent = "Root", rect = { 0.74, 0.90, 0.12, 0.34 }, fill = 0xFF40505C },
		{ name = "txtDefeat", kind = "text", parent = "Root", rect = { 0.74, 0.90, 0.34, 0.38 }, text = "",
			font = "GillSans_16", colour = 0xFFB0B8C0, align = "centre" },
		{ name = "txtNugget", kind = "text", parent = "Root", rect = { 0.10, 0.72, 0.20, 0.80 }, text = "",
			font = "GillSans_16", wrap = true },
		{ name = "Continue", kind = "button", parent = "Root", rect = { 0.72, 0.90, 0.82, 0.88 }, text = "Continue",
			font = "GillSans_16", fill = fill, hover = hover, visible = false },
		{ name = "Back", kind = "button", parent = "Root", rect = { 0.72, 0.90, 0.82, 0.88 }, text = "Back",
			font = "GillSans_16", fill = fill, hover = hover, visible = false },
	},
	functions = {
		OnScreenEnter = { { "show", "Root" } },
		OnScreenExit = { { "hide", "Root" }, { "event", "OnScreenExitEnd", delay = 0.3 } },
		ShowContinue = { { "show", "Continue" }, { "hide", "Back" } },
		ShowBack = { { "show", "Back" }, { "hide", "Continue" } },
		SetNugget = { { "text", "txtNugget", "%1" } },
		SetDefeatImage = { { "image", "imgDefeat", "race_icon_%1" }, { "text", "txtDefeat", "%1" } },
	},
}
