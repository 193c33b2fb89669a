-- Leaving the army painter with unsaved changes: Yes leaves, No stays.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.35, 0.65 }, fill = 0xE0101010 },
		{ name = "lblBack", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.37, 0.53 }, text = "Leave without saving?" },
		{ name = "btnYes", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.34, 0.48, 0.56, 0.62 }, text = "Yes", fill = 0xFF2A3440 },
		{ name = "btnNo", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.52, 0.66, 0.56, 0.62 }, text = "No", fill = 0xFF2A3440 },
	},
}
