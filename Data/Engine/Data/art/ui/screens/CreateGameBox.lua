-- A new game's name and password, with OK and Cancel.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.34, 0.66 }, fill = 0xFF101010 },
		{ name = "lblHeading", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.36, 0.41 }, text = "Create a game" },
		{ name = "lblGameName", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.46, 0.43, 0.49 }, text = "Name" },
		{ name = "editTxtGameName", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.47, 0.68, 0.43, 0.49 }, max = 25, fill = 0xFF1C242E },
		{ name = "lblPass", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.46, 0.51, 0.57 }, text = "Password" },
		{ name = "editTxtPass", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.47, 0.68, 0.51, 0.57 }, max = 50, password = true, fill = 0xFF1C242E },
		{ name = "btnOK", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.36, 0.49, 0.59, 0.64 }, text = "OK", fill = 0xFF2A3440 },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.51, 0.64, 0.59, 0.64 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
