-- The expansion's mission popup over its campaign menu: the campaign, its
-- unlocked missions and the difficulty; Start and Back.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.25, 0.75, 0.15, 0.85 }, fill = 0xE0101010 },
		{ name = "cmbCampaigns", kind = "combo", font = "GillSans_16", parent = "grpBox", rect = { 0.28, 0.72, 0.18, 0.23 }, fill = 0xFF1C242E },
		{ name = "lstBoxMissions", kind = "list", font = "GillSans_16", parent = "grpBox", rect = { 0.28, 0.72, 0.25, 0.66 },
		  row_height = 0.04, fill = 0xFF1C242E },
		{ name = "cmbDifficulty", kind = "combo", font = "GillSans_16", parent = "grpBox", rect = { 0.28, 0.72, 0.68, 0.73 }, fill = 0xFF1C242E },
		{ name = "btnStart", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.52, 0.72, 0.76, 0.82 }, text = "Start", fill = 0xFF2A3440 },
		{ name = "btnBack", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.28, 0.48, 0.76, 0.82 }, text = "Back", fill = 0xFF2A3440 },
		{ name = "btnCheat", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.40, 0.60, 0.83, 0.85 }, text = "Unlock All", fill = 0xFF2A3440 },
	},
}
