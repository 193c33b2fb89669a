-- The pause dialog over a running battle: save, load, options, restart,
-- resume, quit to the menus and exit the game.
screen = {
	widgets = {
		{ name = "grpPause", kind = "group", rect = { 0.38, 0.62, 0.22, 0.80 }, fill = 0xE0101010 },
		{ name = "lblPaused", kind = "text", font = "GillSans_16", parent = "grpPause", rect = { 0.40, 0.60, 0.24, 0.30 }, text = "Paused" },
		{ name = "btnResume", kind = "button", font = "GillSans_16", parent = "grpPause", rect = { 0.40, 0.60, 0.32, 0.38 }, text = "Resume",
		  fill = 0xFF2A3440 },
		{ name = "btnSave", kind = "button", font = "GillSans_16", parent = "grpPause", rect = { 0.40, 0.60, 0.39, 0.45 }, text = "Save",
		  fill = 0xFF2A3440 },
		{ name = "btnLoad", kind = "button", font = "GillSans_16", parent = "grpPause", rect = { 0.40, 0.60, 0.46, 0.52 }, text = "Load",
		  fill = 0xFF2A3440 },
		{ name = "btnGameOptions", kind = "button", font = "GillSans_16", parent = "grpPause", rect = { 0.40, 0.60, 0.53, 0.59 }, text = "Options",
		  fill = 0xFF2A3440 },
		{ name = "btnRestart", kind = "button", font = "GillSans_16", parent = "grpPause", rect = { 0.40, 0.60, 0.60, 0.66 }, text = "Restart",
		  fill = 0xFF2A3440 },
		{ name = "btnQuit", kind = "button", font = "GillSans_16", parent = "grpPause", rect = { 0.40, 0.60, 0.67, 0.73 }, text = "Quit to menu",
		  fill = 0xFF2A3440 },
		{ name = "btnExit", kind = "button", font = "GillSans_16", parent = "grpPause", rect = { 0.40, 0.60, 0.74, 0.78 }, text = "Exit game",
		  fill = 0xFF2A3440 },
	},
}
