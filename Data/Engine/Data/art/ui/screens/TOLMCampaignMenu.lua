-- The expansion's campaign menu: the scene of both sides behind, a button
-- per side and, for the side picked, a group of start, continue and load
-- buttons; the difficulty, back, and a hidden unlock-all button.
screen = {
	widgets = {
		{ name = "grpBackground", kind = "group", rect = { 0.0, 1.0, 0.0, 1.0 }, fill = 0xFF10161E },
		{ name = "sceneBackground", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "btnOrder", kind = "button", font = "GillSans_16", rect = { 0.08, 0.38, 0.20, 0.27 }, text = "The Order", fill = 0xFF2A3440 },
		{ name = "btnDisorder", kind = "button", font = "GillSans_16", rect = { 0.62, 0.92, 0.20, 0.27 }, text = "The Disorder", fill = 0xFF2A3440 },
		{ name = "grpButtonsOrder", kind = "group", rect = { 0.08, 0.38, 0.30, 0.52 }, fill = 0xC0101010 },
		{ name = "btnOrderStartCampaign", kind = "button", font = "GillSans_16", parent = "grpButtonsOrder",
		  rect = { 0.10, 0.36, 0.32, 0.37 }, text = "Choose Mission", fill = 0xFF2A3440 },
		{ name = "btnOrderContinueCampaign", kind = "button", font = "GillSans_16", parent = "grpButtonsOrder",
		  rect = { 0.10, 0.36, 0.39, 0.44 }, text = "Continue", fill = 0xFF2A3440 },
		{ name = "btnOrderLoadSaved", kind = "button", font = "GillSans_16", parent = "grpButtonsOrder",
		  rect = { 0.10, 0.36, 0.46, 0.51 }, text = "Load", fill = 0xFF2A3440 },
		{ name = "grpButtonsDisorder", kind = "group", rect = { 0.62, 0.92, 0.30, 0.52 }, fill = 0xC0101010 },
		{ name = "btnDisorderStartCampaign", kind = "button", font = "GillSans_16", parent = "grpButtonsDisorder",
		  rect = { 0.64, 0.90, 0.32, 0.37 }, text = "Choose Mission", fill = 0xFF2A3440 },
		{ name = "btnDisorderContinueCampaign", kind = "button", font = "GillSans_16", parent = "grpButtonsDisorder",
		  rect = { 0.64, 0.90, 0.39, 0.44 }, text = "Continue", fill = 0xFF2A3440 },
		{ name = "btnDisorderLoadSaved", kind = "button", font = "GillSans_16", parent = "grpButtonsDisorder",
		  rect = { 0.64, 0.90, 0.46, 0.51 }, text = "Load", fill = 0xFF2A3440 },
		{ name = "cmbDifficultyLabel", kind = "text", font = "GillSans_16", rect = { 0.38, 0.62, 0.78, 0.82 }, text = "Difficulty" },
		{ name = "cmbDifficulty", kind = "combo", font = "GillSans_16", rect = { 0.38, 0.62, 0.83, 0.88 }, fill = 0xFF1C242E },
		{ name = "btnBacktoMain", kind = "button", font = "GillSans_16", rect = { 0.04, 0.20, 0.90, 0.96 }, text = "Back", fill = 0xFF2A3440 },
		{ name = "btnCheat", kind = "button", font = "GillSans_16", rect = { 0.80, 0.96, 0.90, 0.96 }, text = "Unlock All", fill = 0xFF2A3440 },
	},
}
