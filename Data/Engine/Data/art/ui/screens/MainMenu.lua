-- The main menu: the title, a thought line, the build and a column of
-- buttons.
screen = {
	widgets = {
		{ name = "grpBackground", kind = "group", rect = { 0.0, 1.0, 0.0, 1.0 }, fill = 0xFF10161E },
		{ name = "artTitle", kind = "art", rect = { 0.25, 0.75, 0.08, 0.24 } },
		{ name = "txtThought", kind = "text", font = "GillSans_16", rect = { 0.20, 0.80, 0.26, 0.32 }, colour = 0xFFC8B070 },
		{ name = "txtBuildNumber", kind = "text", font = "GillSans_16", rect = { 0.02, 0.40, 0.95, 0.99 }, colour = 0xFF808080 },
		{ name = "btnTutorial", kind = "button", font = "GillSans_16", rect = { 0.38, 0.62, 0.40, 0.46 }, text = "Tutorial", fill = 0xFF2A3440 },
		{ name = "btnQuit", kind = "button", font = "GillSans_16", rect = { 0.38, 0.62, 0.70, 0.76 }, text = "Quit", fill = 0xFF2A3440 },
	},
}
