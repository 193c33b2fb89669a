-- The password of a protected game, with OK and Cancel.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.32, 0.68, 0.38, 0.62 }, fill = 0xFF101010 },
		{ name = "lblPassword", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.34, 0.66, 0.40, 0.45 }, text = "This game has a password:" },
		{ name = "editTxtPass", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.34, 0.66, 0.46, 0.52 }, max = 50, password = true, fill = 0xFF1C242E },
		{ name = "btnOK", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.36, 0.49, 0.54, 0.60 }, text = "OK", fill = 0xFF2A3440 },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.51, 0.64, 0.54, 0.60 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
