-- The campaign menu: the campaign and difficulty choices, the unlocked
-- missions, start and continue, the saved games and the way back. The
-- unlock-all button is never shown; the menu hides it.
screen = {
	widgets = {
		{ name = "grpBackground", kind = "group", rect = { 0.0, 1.0, 0.0, 1.0 }, fill = 0xFF10161E },
		{ name = "sceneBackground", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "artLogo", kind = "art", rect = { 0.25, 0.75, 0.03, 0.15 } },
		{ name = "txtThought", kind = "text", font = "GillSans_16", rect = { 0.20, 0.80, 0.16, 0.21 }, colour = 0xFFC8B070 },
		{ name = "grpBox", kind = "group", rect = { 0.20, 0.80, 0.23, 0.92 }, fill = 0xE0101010 },
		{ name = "lblCampaign", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.22, 0.40, 0.25, 0.30 }, text = "Campaign" },
		{ name = "cmbCampaigns", kind = "combo", font = "GillSans_16", parent = "grpBox", rect = { 0.42, 0.78, 0.25, 0.30 }, fill = 0xFF1C242E },
		{ name = "lblDifficulty", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.22, 0.40, 0.32, 0.37 }, text = "Difficulty" },
		{ name = "cmbDifficulty", kind = "combo", font = "GillSans_16", parent = "grpBox", rect = { 0.42, 0.78, 0.32, 0.37 }, fill = 0xFF1C242E },
		{ name = "lstBoxMissions", kind = "list", font = "GillSans_16", parent = "grpBox", rect = { 0.22, 0.78, 0.40, 0.70 }, fill = 0xFF1C242E },
		{ name = "btnStartCampaign", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.22, 0.49, 0.72, 0.78 }, text = "Start campaign", fill = 0xFF2A3440 },
		{ name = "btnContinueCampaign", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.22, 0.49, 0.72, 0.78 }, text = "Continue campaign", fill = 0xFF2A3440 },
		{ name = "btnStart", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.51, 0.78, 0.72, 0.78 }, text = "Start mission", fill = 0xFF2A3440 },
		{ name = "btnLoadSaved", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.22, 0.49, 0.80, 0.86 }, text = "Load", fill = 0xFF2A3440 },
		{ name = "btnBack", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.51, 0.78, 0.80, 0.86 }, text = "Back", fill = 0xFF2A3440 },
		{ name = "btnCheat", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.66, 0.78, 0.87, 0.91 }, text = "Unlock all", fill = 0xFF2A3440, visible = false },
	},
}
