-- The tutorial box: the race to play the tutorial with, Ok and Cancel.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.30, 0.62 }, fill = 0xE0101010 },
		{ name = "lblChoose", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.32, 0.38 }, text = "Play the tutorial as" },
		{ name = "comboRace", kind = "combo", font = "GillSans_16", parent = "grpBox", rect = { 0.34, 0.66, 0.40, 0.46 }, fill = 0xFF1C242E },
		{ name = "btnOk", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.34, 0.48, 0.53, 0.59 }, text = "Ok", fill = 0xFF2A3440 },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.52, 0.66, 0.53, 0.59 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
