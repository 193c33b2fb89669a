-- The main menu: the title, a thought line, the build, the profile's name
-- and a column of buttons. The tutorial and the two demo battles are never
-- shown; the menu hides them.
screen = {
	widgets = {
		{ name = "grpBackground", kind = "group", rect = { 0.0, 1.0, 0.0, 1.0 }, fill = 0xFF10161E },
		{ name = "sceneBackground", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "artTitle", kind = "art", rect = { 0.25, 0.75, 0.04, 0.18 } },
		{ name = "txtThought", kind = "text", font = "GillSans_16", rect = { 0.20, 0.80, 0.19, 0.24 }, colour = 0xFFC8B070 },
		{ name = "txtBuildNumber", kind = "text", font = "GillSans_16", rect = { 0.02, 0.60, 0.95, 0.99 }, colour = 0xFF808080 },
		{ name = "btnProfileName", kind = "button", font = "GillSans_16", rect = { 0.70, 0.98, 0.02, 0.07 }, text = "", fill = 0xFF2A3440 },
		{ name = "btnSinglePlayer", kind = "button", font = "GillSans_16", rect = { 0.38, 0.62, 0.27, 0.32 }, text = "Campaign", fill = 0xFF2A3440 },
		{ name = "btnQuickBattle", kind = "button", font = "GillSans_16", rect = { 0.38, 0.62, 0.33, 0.38 }, text = "Skirmish", fill = 0xFF2A3440 },
		{ name = "btnMultiplayer", kind = "button", font = "GillSans_16", rect = { 0.38, 0.62, 0.39, 0.44 }, text = "Multiplayer", fill = 0xFF2A3440 },
		{ name = "btnPaint", kind = "button", font = "GillSans_16", rect = { 0.38, 0.62, 0.45, 0.50 }, text = "Army Painter", fill = 0xFF2A3440 },
		{ name = "btnMod", kind = "button", font = "GillSans_16", rect = { 0.38, 0.62, 0.51, 0.56 }, text = "Mods", fill = 0xFF2A3440 },
		{ name = "btnOptions", kind = "button", font = "GillSans_16", rect = { 0.38, 0.62, 0.57, 0.62 }, text = "Options", fill = 0xFF2A3440 },
		{ name = "btnCredits", kind = "button", font = "GillSans_16", rect = { 0.38, 0.62, 0.63, 0.68 }, text = "Credits", fill = 0xFF2A3440 },
		{ name = "btnQuit", kind = "button", font = "GillSans_16", rect = { 0.38, 0.62, 0.70, 0.75 }, text = "Quit", fill = 0xFF2A3440 },
		{ name = "btnTutorial", kind = "button", font = "GillSans_16", rect = { 0.70, 0.90, 0.80, 0.84 }, text = "Tutorial", fill = 0xFF2A3440 },
		{ name = "btnBattle1", kind = "button", font = "GillSans_16", rect = { 0.70, 0.90, 0.85, 0.89 }, text = "Battle 1", fill = 0xFF2A3440 },
		{ name = "btnBattle2", kind = "button", font = "GillSans_16", rect = { 0.70, 0.90, 0.90, 0.94 }, text = "Battle 2", fill = 0xFF2A3440 },
	},
}
