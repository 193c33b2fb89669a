-- The briefing: the mission's title, its description and facts, the
-- looping mission and map movies, and start, back and replay.
screen = {
	widgets = {
		{ name = "grpBackground", kind = "group", rect = { 0.0, 1.0, 0.0, 1.0 }, fill = 0xFF10161E },
		{ name = "txtTitle", kind = "text", font = "GillSans_16", rect = { 0.05, 0.95, 0.03, 0.09 }, colour = 0xFFF0C060 },
		{ name = "customVideo", kind = "custom", rect = { 0.05, 0.55, 0.12, 0.62 } },
		{ name = "customMinimap", kind = "custom", rect = { 0.60, 0.95, 0.12, 0.47 } },
		{ name = "listboxInformation", kind = "list", font = "GillSans_16", rect = { 0.05, 0.95, 0.65, 0.86 }, fill = 0xFF1C242E },
		{ name = "btnReplay", kind = "button", font = "GillSans_16", rect = { 0.60, 0.95, 0.50, 0.56 }, text = "Replay briefing", fill = 0xFF2A3440 },
		{ name = "btnBack", kind = "button", font = "GillSans_16", rect = { 0.05, 0.25, 0.89, 0.95 }, text = "Back", fill = 0xFF2A3440 },
		{ name = "btnStart", kind = "button", font = "GillSans_16", rect = { 0.75, 0.95, 0.89, 0.95 }, text = "Start", fill = 0xFF2A3440 },
	},
}
