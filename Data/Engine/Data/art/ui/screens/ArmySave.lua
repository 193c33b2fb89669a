-- The army painter's saved notice: the force name and Ok.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.35, 0.65 }, fill = 0xE0101010 },
		{ name = "lblSaved", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.37, 0.43 }, text = "Army saved" },
		{ name = "lblSavedName", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.44, 0.52 }, colour = 0xFFC8B070 },
		{ name = "btnOK", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.43, 0.57, 0.56, 0.62 }, text = "Ok", fill = 0xFF2A3440 },
	},
}
