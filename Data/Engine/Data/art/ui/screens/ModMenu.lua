-- The mod menu: the installed mods, Activate and Back, the mod's title art.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.25, 0.75, 0.15, 0.85 }, fill = 0xE0101010 },
		{ name = "artLogo", kind = "art", parent = "grpBox", rect = { 0.35, 0.65, 0.17, 0.30 } },
		{ name = "lstBoxMods", kind = "list", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.73, 0.32, 0.70 }, fill = 0xFF1C242E },
		{ name = "btnActivate", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.45, 0.74, 0.80 }, text = "Activate", fill = 0xFF2A3440 },
		{ name = "btnBack", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.55, 0.73, 0.74, 0.80 }, text = "Back", fill = 0xFF2A3440 },
	},
}
